// The video receive path against ffmpeg: ffmpeg's RTP muxer sends a libx264
// stream (STAP-A and FU-A, or single NAL units) to a socket of the test; the
// packets go through our depacketizer, the H.264 parameter-set tracker and
// the packet buffer, in arrival order and reordered. The frames handed out,
// written one after the other, must decode to the source's frames
// (framemd5).
#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_format_h264.h"
#include "media_engine/video_jitter_buffer/nbr_net_h264_sprop_parameter_sets.h"
#include "media_engine/video_jitter_buffer/nbr_net_h264_sps_pps_tracker.h"
#include "media_engine/video_jitter_buffer/nbr_net_packet_buffer.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"
#include "tests/media_engine/video_jitter_buffer/vjb_manual_clock.h"

namespace nbr {
namespace packet_buffer_ffmpeg_oracle_test {

struct PbOracleCase {
  const char* name;
  const char* x264_params;
  const char* rtp_flags;
  bool reorder;
  // In-band SPS and PPS are dropped; they come from the SDP's
  // sprop-parameter-sets only.
  bool sprop_only;
};

const PbOracleCase kPbOracleCases[] = {
    {"AggregatedAndFragmented", "slices=2:keyint=10", "", false, false},
    {"AggregatedAndFragmentedReordered", "slices=2:keyint=10", "", true, false},
    // One slice per picture: the sets go in front of every packet that starts
    // an IDR slice.
    {"ParameterSetsFromSprop", "slices=1:keyint=10", "", false, true},
    // Slices of at most 500 octets fit one packet each; mode 0 sends every
    // NAL unit alone.
    {"SingleNalMode", "slice-max-size=500:keyint=10", "-rtpflags h264_mode0 ",
     false, false},
};

class PbFrameFile : public OnAssembledFrameCallback {
 public:
  void OnAssembledFrame(std::unique_ptr<AssembledFrame> frame) override {
    frames.push_back(std::move(frame));
  }
  // The frames in RTP timestamp order (as the frame buffer would hand them
  // to the decoder), one after the other.
  std::vector<uint8_t> Stream() {
    const uint32_t base = frames.empty() ? 0 : frames[0]->timestamp;
    std::stable_sort(frames.begin(), frames.end(),
                     [base](const std::unique_ptr<AssembledFrame>& a,
                            const std::unique_ptr<AssembledFrame>& b) {
                       return static_cast<int32_t>(a->timestamp - base) <
                              static_cast<int32_t>(b->timestamp - base);
                     });
    std::vector<uint8_t> bytes;
    for (const auto& f : frames)
      bytes.insert(bytes.end(), f->data(), f->data() + f->size());
    return bytes;
  }
  std::vector<std::unique_ptr<AssembledFrame>> frames;
};

// The frame digests of a decoded stream, without the header comments.
std::string PbFrameMd5(const std::string& path) {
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
      digests += line.substr(line.rfind(',') + 1) + "\n";
  }
  return digests;
}

class PacketBufferFfmpegOracleTest
    : public ::testing::TestWithParam<PbOracleCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtp_oracle::HaveTool("ffmpeg"))
        << "ffmpeg is missing: run scripts/install_deps.sh";
    dir_ = rtp_oracle::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    source_ = dir_ + "/source.h264";
    std::string log;
    ASSERT_TRUE(rtp_oracle::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=size=320x240:rate=30 -frames:v 20 -c:v libx264 -preset "
        "ultrafast -bf 0 -x264-params " +
            std::string(GetParam().x264_params) + " -f h264 '" + source_ + "'",
        &log))
        << log;
  }
  void TearDown() override { rtp_oracle::RemoveDir(dir_); }

  std::string dir_;
  std::string source_;
};

TEST_P(PacketBufferFfmpegOracleTest, FramesDecodeLikeTheSource) {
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
  if (GetParam().reorder) {
    // Swap neighbours within small windows, never the very first packet.
    std::mt19937 random(7);
    for (size_t i = 1; i + 3 < datagrams.size(); i += 3)
      std::shuffle(datagrams.begin() + i, datagrams.begin() + i + 3, random);
  }

  auto clock = std::make_shared<test::VjbManualClock>();
  PbFrameFile file;
  auto buffer = PacketBuffer::Create(clock, 512, 2048, &file);
  NBRNetH264SpsPpsTracker tracker;
  if (GetParam().sprop_only) {
    std::string sdp;
    {
      std::ifstream in(dir_ + "/out.sdp");
      std::stringstream text;
      text << in.rdbuf();
      sdp = text.str();
    }
    const std::string key = "sprop-parameter-sets=";
    size_t begin = sdp.find(key);
    ASSERT_NE(std::string::npos, begin) << sdp;
    begin += key.size();
    const size_t end = sdp.find_first_of(";\r\n", begin);
    NBRNetH264SpropParameterSets sprop;
    ASSERT_TRUE(sprop.ParseSprop(sdp.substr(begin, end - begin)));
    tracker.StoreParameterSets(sprop.sps(), sprop.pps());
  }
  NBRH264Depacketizer depacketizer;
  size_t dropped = 0;
  for (const auto& datagram : datagrams) {
    NBRNetRtpPacket rtp = NBRNetRtpPacket::Create();
    ASSERT_TRUE(rtp.Parse(datagram.data(), datagram.size()));
    NBRDepacketizedPayload out;
    ASSERT_TRUE(
        depacketizer.ParsePayload(out, rtp.payload(), rtp.payload_size()));
    VideoPacket packet;
    packet.seq_num = rtp.SequenceNumber();
    packet.rtp_seq_num = rtp.SequenceNumber();
    packet.timestamp = rtp.Timestamp();
    packet.marker = rtp.Marker();
    packet.codec = kVideoCodecFamilyH264;
    packet.frame_type = out.frame_type == 1 ? kVideoFrameKey : kVideoFrameDelta;
    packet.is_first_packet_in_frame = out.is_first_packet_in_frame;
    packet.is_last_packet_in_frame = rtp.Marker();
    packet.width = out.width;
    packet.height = out.height;
    packet.video_header.codec = kVideoCodecFamilyH264;
    packet.video_header.is_first_packet_in_frame = out.is_first_packet_in_frame;
    packet.video_header.is_last_packet_in_frame = rtp.Marker();
    ASSERT_TRUE(out.h264_header);
    packet.video_header.h264 =
        std::make_shared<NBRNalCodecHeader>(*out.h264_header);
    packet.payload.assign(out.payload, out.payload + out.payload_length);
    if (GetParam().sprop_only) {
      const NBRNalCodecHeader& nalus = *packet.video_header.h264;
      bool only_sets = nalus.nal_unit_count > 0;
      for (size_t i = 0; i < nalus.nal_unit_count; ++i) {
        const uint8_t type = nalus.nal_units[i].type;
        only_sets = only_sets && (type == 7 || type == 8);
      }
      if (only_sets) {
        ++dropped;
        continue;
      }
    }
    ASSERT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&packet));
    buffer->InsertPacket(&packet, 0);
    clock->AdvanceMs(1);
  }
  if (GetParam().sprop_only) {
    EXPECT_GT(dropped, 0u);
  }
  ASSERT_EQ(20u, file.frames.size());
  const std::vector<uint8_t> bytes = file.Stream();
  int keyframes = 0;
  for (const auto& f : file.frames)
    keyframes += f->is_keyframe() ? 1 : 0;
  EXPECT_EQ(2, keyframes);
  EXPECT_TRUE(file.frames[0]->is_keyframe());
  EXPECT_TRUE(file.frames[10]->is_keyframe());
  EXPECT_EQ(320, file.frames[0]->sps_width);

  const std::string received = dir_ + "/received.h264";
  std::ofstream(received, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::string want = PbFrameMd5(source_);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, PbFrameMd5(received));
}

INSTANTIATE_TEST_SUITE_P(
    Modes,
    PacketBufferFfmpegOracleTest,
    ::testing::ValuesIn(kPbOracleCases),
    [](const ::testing::TestParamInfo<PbOracleCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace packet_buffer_ffmpeg_oracle_test
}  // namespace nbr
