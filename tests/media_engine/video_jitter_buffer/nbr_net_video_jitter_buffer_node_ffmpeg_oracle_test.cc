// The whole video receive chain against ffmpeg: ffmpeg's RTP muxer sends a
// libx264 stream to a socket of the test; the datagrams are pushed into the
// video jitter buffer node on a virtual clock, loss-free or with packets
// lost and resent later, and the node is pulled like a decoder. The frames
// handed out, one after the other, must decode to the source's frames
// (framemd5), also when the parameter sets come only from the SDP.
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"
#include "tests/media_engine/video_jitter_buffer/vjb_manual_clock.h"

namespace nbr {
namespace vjb_node_ffmpeg_oracle_test {

struct NoCase {
  const char* name;
  const char* x264_params;
  const char* rtp_flags;
  // Every n-th datagram (0: none) is lost and resent `resend_after`
  // datagrams later.
  int loss_every;
  int resend_after;
  // In-band SPS and PPS are dropped; the SDP's sprop-parameter-sets give
  // them.
  bool sprop_only;
};

const NoCase kNoCases[] = {
    {"BaselineLossFree", "slices=2:keyint=10", "", 0, 0, false},
    {"BaselineEveryLossResent", "slices=2:keyint=10", "", 5, 3, false},
    {"SingleNalEveryLossResent", "slice-max-size=500:keyint=10",
     "-rtpflags h264_mode0 ", 4, 3, false},
    {"ParameterSetsFromSprop", "slices=1:keyint=10", "", 0, 0, true},
};

// True for a payload that holds only SPS and PPS NAL units (alone or in a
// STAP-A).
bool NoOnlyParameterSets(const uint8_t* payload, size_t size) {
  if (size == 0)
    return false;
  const uint8_t type = payload[0] & 0x1F;
  if (type == 7 || type == 8)
    return true;
  if (type != 24)
    return false;
  size_t pos = 1;
  bool any = false;
  while (pos + 2 <= size) {
    const size_t length =
        (static_cast<size_t>(payload[pos]) << 8) | payload[pos + 1];
    pos += 2;
    if (length == 0 || pos + length > size)
      return false;
    const uint8_t inner = payload[pos] & 0x1F;
    if (inner != 7 && inner != 8)
      return false;
    any = true;
    pos += length;
  }
  return any;
}

std::string NoFrameMd5(const std::string& path) {
  std::string out;
  if (!rtp_oracle::RunCommand(
          "ffmpeg -hide_banner -loglevel error -i '" + path + "' -f framemd5 -",
          &out)) {
    return "ffmpeg failed: " + out;
  }
  std::istringstream lines(out);
  std::string line, digests;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#')
      digests += line + "\n";
  }
  return digests;
}

class VideoJitterBufferNodeFfmpegOracleTest
    : public ::testing::TestWithParam<NoCase> {
 protected:
  VideoJitterBufferNodeFfmpegOracleTest()
      : clock_(std::make_shared<test::VjbManualClock>()),
        context_(0),
        description_{41, 6},
        pipeline_(&registry_, &context_, "video", &manager_, &description_) {}

  void SetUp() override {
    if (!rtp_oracle::HaveTool("ffmpeg"))
      FAIL() << "ffmpeg is missing: install it (scripts/install_deps.sh)";
    dir_ = rtp_oracle::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    source_ = dir_ + "/source.h264";
    std::string log;
    ASSERT_TRUE(rtp_oracle::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=size=320x240:rate=30 -frames:v 30 -c:v libx264 -preset "
        "ultrafast -bf 0 -x264-params " +
            std::string(GetParam().x264_params) + " -f h264 '" + source_ + "'",
        &log))
        << log;
  }
  void TearDown() override {
    node_.reset();
    rtp_oracle::RemoveDir(dir_);
  }

  void Push(const std::vector<uint8_t>& datagram, uint32_t origin) {
    NBRNetRtpPacket rtp = NBRNetRtpPacket::Create();
    ASSERT_TRUE(rtp.Parse(datagram.data(), datagram.size()));
    rtp.info()->packet_type = origin;
    std::unique_ptr<NBRBuffer> buffer = rtp.Release();
    ASSERT_EQ(0, node_->on_push(nullptr, buffer));
  }

  // Pulls like a decoder that peeks first: every frame that is due comes
  // out; the clock moves on to frames due soon.
  void PullDue() {
    for (int guard = 0; guard < 100; ++guard) {
      VideoPullRequest request;
      request.peek = true;
      request.peek_now = true;
      std::unique_ptr<NBRBuffer> out;
      const int32_t result = node_->on_pull(nullptr, out, request);
      if (out && !out->memories().empty()) {
        const StreamMemory* memory = out->memory(0)->as_stream_memory();
        bytes_.insert(bytes_.end(), memory->data(),
                      memory->data() + memory->size());
        ++frames_;
        // The SEI payloads travel with the unit.
        if (const auto& metadata = out->encoded_video_info()->metadata) {
          ++sei_frames_;
          for (const std::vector<uint8_t>& other : metadata->others)
            sei_others_.emplace_back(other.begin(), other.end());
        }
        continue;
      }
      if (result == 1003 && request.wait_ms <= 100) {
        clock_->AdvanceMs(request.wait_ms);
        continue;
      }
      return;
    }
  }

  std::shared_ptr<test::VjbManualClock> clock_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::unique_ptr<NBRNetVideoJitterBufferNode> node_;
  std::string dir_;
  std::string source_;
  std::vector<uint8_t> bytes_;
  int frames_ = 0;
  int sei_frames_ = 0;
  std::vector<std::string> sei_others_;
};

TEST_P(VideoJitterBufferNodeFfmpegOracleTest, PulledFramesDecodeLikeTheSource) {
  rtp_oracle::UdpReceiver receiver;
  ASSERT_GT(receiver.port(), 0);
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -re -i \"" + source_ +
      "\" -c copy -f rtp -payload_type 96 -pkt_size 600 " +
      GetParam().rtp_flags + "-sdp_file \"" + dir_ + "/out.sdp\" " +
      "\"rtp://127.0.0.1:" + std::to_string(receiver.port()) + "\"";
  pid_t sender = rtp_oracle::StartInBackground(command, dir_ + "/sender.pid");
  ASSERT_GT(sender, 0);
  std::vector<std::vector<uint8_t>> datagrams =
      receiver.ReceiveUntilExit(sender);
  ASSERT_FALSE(datagrams.empty()) << "ffmpeg sent nothing";

  std::map<std::string, std::string> params;
  if (GetParam().sprop_only) {
    std::ifstream in(dir_ + "/out.sdp");
    std::stringstream text;
    text << in.rdbuf();
    const std::string sdp = text.str();
    const std::string key = "sprop-parameter-sets=";
    size_t begin = sdp.find(key);
    ASSERT_NE(std::string::npos, begin) << sdp;
    begin += key.size();
    params["sprop-parameter-sets"] =
        sdp.substr(begin, sdp.find_first_of(";\r\n", begin) - begin);
  }

  VideoJitterBufferParams settings;
  node_ = std::make_unique<NBRNetVideoJitterBufferNode>(
      nullptr, settings, clock_, [this](rtc::Event*, int64_t wait_ms) {
        clock_->AdvanceMs(wait_ms);
        return false;
      });
  node_->set_pipeline(&pipeline_);
  node_->AddPayloadType(96, 3, params);
  ASSERT_EQ(0, node_->set_state(kReady));
  ASSERT_EQ(0, node_->set_state(kPlaying));

  std::vector<std::pair<size_t, std::vector<uint8_t>>> lost;
  uint32_t last_timestamp = 0;
  bool first = true;
  size_t dropped_sets = 0;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    const std::vector<uint8_t>& datagram = datagrams[i];
    NBRNetRtpPacket probe = NBRNetRtpPacket::Create();
    ASSERT_TRUE(probe.Parse(datagram.data(), datagram.size()));
    if (GetParam().sprop_only &&
        NoOnlyParameterSets(probe.payload(), probe.payload_size())) {
      ++dropped_sets;
      continue;
    }
    if (!first && probe.Timestamp() != last_timestamp) {
      clock_->AdvanceMs((probe.Timestamp() - last_timestamp) / 90);
      PullDue();
    }
    first = false;
    last_timestamp = probe.Timestamp();
    const int every = GetParam().loss_every;
    if (every > 0 && i > 0 && i % static_cast<size_t>(every) == 0) {
      lost.emplace_back(i + GetParam().resend_after, datagram);
    } else {
      Push(datagram, 4);
    }
    for (auto it = lost.begin(); it != lost.end();) {
      if (it->first <= i) {
        Push(it->second, 6);
        it = lost.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& late : lost)
    Push(late.second, 6);
  clock_->AdvanceMs(33);
  PullDue();
  clock_->AdvanceMs(500);
  PullDue();
  if (GetParam().sprop_only) {
    EXPECT_GT(dropped_sets, 0u);
  }

  EXPECT_EQ(30, frames_);
  EXPECT_EQ(0, node_->keyframe_requests());
  // x264's own SEI (user data with its version text) rides on the first
  // frame only (a lost SEI packet that comes back after its frame left is
  // not in it).
  if (GetParam().loss_every == 0) {
    EXPECT_EQ(1, sei_frames_);
  }
  EXPECT_LE(sei_frames_, 1);
  EXPECT_EQ(static_cast<size_t>(sei_frames_), sei_others_.size());
  for (const std::string& other : sei_others_)
    EXPECT_NE(std::string::npos, other.find("x264"));
  const std::string received = dir_ + "/received.h264";
  std::ofstream(received, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes_.data()),
             static_cast<std::streamsize>(bytes_.size()));
  const std::string want = NoFrameMd5(source_);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, NoFrameMd5(received));
}

INSTANTIATE_TEST_SUITE_P(Streams,
                         VideoJitterBufferNodeFfmpegOracleTest,
                         ::testing::ValuesIn(kNoCases),
                         [](const ::testing::TestParamInfo<NoCase>& info) {
                           return std::string(info.param.name);
                         });

// x265 (main, 8-bit, no B-frames) cut into access units, sent through our
// VexoVC1 packetizer (aggregation and fragmentation packets) into the node,
// loss-free and with every fourth packet lost and resent after the next
// one: the frames pulled
// decode with ffmpeg's HEVC decoder to the source's frames.
class VideoJitterBufferNodeX265OracleTest
    : public VideoJitterBufferNodeFfmpegOracleTest {
 protected:
  void SetUp() override {
    if (!rtp_oracle::HaveTool("ffmpeg"))
      FAIL() << "ffmpeg is missing: install it (scripts/install_deps.sh)";
    dir_ = rtp_oracle::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    source_ = dir_ + "/source.hevc";
    std::string log;
    ASSERT_TRUE(rtp_oracle::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=size=320x240:rate=30 -frames:v 24 -pix_fmt yuv420p -c:v "
        "libx265 -preset ultrafast -x265-params "
        "log-level=error:keyint=12:bframes=0 -f hevc '" +
            source_ + "'",
        &log))
        << log;
  }
};

// The access units of an HEVC byte stream, each as its NAL units. A new
// unit starts at a parameter set, an access unit delimiter, a prefix SEI or
// a slice whose first_slice_segment_in_pic_flag is set, once the current
// unit holds a slice.
std::vector<std::vector<std::vector<uint8_t>>> NoAccessUnits(
    const std::vector<uint8_t>& stream) {
  std::vector<std::vector<std::vector<uint8_t>>> units;
  auto memory = StreamMemory::FromAnnexB(stream.data(), stream.size());
  if (!memory)
    return units;
  bool has_slice = false;
  for (const auto& f : memory->fragments()) {
    const uint8_t* nal = memory->data() + f.offset;
    if (f.length < 3)
      continue;
    const int type = (nal[0] >> 1) & 0x3F;
    const bool slice = type < 32;
    const bool starts =
        slice ? (nal[2] & 0x80) != 0 : (type >= 32 && type <= 35) || type == 39;
    if (units.empty() || (starts && has_slice)) {
      units.emplace_back();
      has_slice = false;
    }
    if (type == 35)
      continue;  // delimiters are not sent
    units.back().emplace_back(nal, nal + f.length);
    has_slice = has_slice || slice;
  }
  return units;
}

TEST_P(VideoJitterBufferNodeX265OracleTest, PulledFramesDecodeLikeTheSource) {
  const auto units = NoAccessUnits(rtp_oracle::ReadFile(source_));
  ASSERT_EQ(24u, units.size());
  VideoJitterBufferParams settings;
  node_ = std::make_unique<NBRNetVideoJitterBufferNode>(
      nullptr, settings, clock_, [this](rtc::Event*, int64_t wait_ms) {
        clock_->AdvanceMs(wait_ms);
        return false;
      });
  node_->set_pipeline(&pipeline_);
  node_->AddPayloadType(97, 4, {});
  ASSERT_EQ(0, node_->set_state(kReady));
  ASSERT_EQ(0, node_->set_state(kPlaying));

  const int every = GetParam().loss_every;
  uint16_t seq = 4000;
  size_t sent = 0;
  std::vector<std::pair<size_t, std::vector<uint8_t>>> lost;
  for (size_t u = 0; u < units.size(); ++u) {
    std::vector<uint8_t> annexb;
    for (const auto& nal : units[u]) {
      annexb.insert(annexb.end(), {0, 0, 0, 1});
      annexb.insert(annexb.end(), nal.begin(), nal.end());
    }
    auto frame = NBRBuffer::Create(kEncodedVideo);
    frame->encoded_video_info()->codec_type = 5;
    frame->append_memory(
        StreamMemory::FromAnnexB(annexb.data(), annexb.size()));
    NBRPacketizerLimits limits;
    limits.max_payload_len = 700;
    auto packetizer = CreatePacketizer(*frame, limits);
    ASSERT_TRUE(packetizer);
    if (u > 0) {
      clock_->AdvanceMs(33);
      PullDue();
    }
    while (packetizer->PacketCount() > 0) {
      NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
      ASSERT_TRUE(packetizer->WriteNextPacket(packet));
      packet.SetPayloadType(97);
      packet.SetSequenceNumber(seq++);
      packet.SetTimestamp(90000u + 3000u * static_cast<uint32_t>(u));
      packet.SetSsrc(0x2468);
      const std::vector<uint8_t> datagram = packet.Serialize();
      if (every > 0 && sent > 0 && sent % static_cast<size_t>(every) == 0)
        lost.emplace_back(sent + GetParam().resend_after, datagram);
      else
        Push(datagram, 4);
      for (auto it = lost.begin(); it != lost.end();) {
        if (it->first <= sent) {
          Push(it->second, 6);
          it = lost.erase(it);
        } else {
          ++it;
        }
      }
      ++sent;
    }
  }
  for (const auto& late : lost)
    Push(late.second, 6);
  clock_->AdvanceMs(33);
  PullDue();
  clock_->AdvanceMs(500);
  PullDue();

  EXPECT_EQ(24, frames_);
  EXPECT_EQ(0, node_->keyframe_requests());
  const std::string received = dir_ + "/received.hevc";
  std::ofstream(received, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes_.data()),
             static_cast<std::streamsize>(bytes_.size()));
  const std::string want = NoFrameMd5(source_);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, NoFrameMd5(received));
}

// Delta frames are one packet each: a packet resent after the next one
// repairs its frame within a frame interval, before the next key frame
// could let the decoder skip it.
const NoCase kX265Cases[] = {
    {"LossFree", "", "", 0, 0, false},
    {"EveryLossResent", "", "", 4, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Streams,
                         VideoJitterBufferNodeX265OracleTest,
                         ::testing::ValuesIn(kX265Cases),
                         [](const ::testing::TestParamInfo<NoCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace vjb_node_ffmpeg_oracle_test
}  // namespace nbr
