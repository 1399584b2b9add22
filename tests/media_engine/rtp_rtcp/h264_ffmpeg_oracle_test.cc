// H.264 against ffmpeg: ffmpeg's RTP muxer sends a libx264 stream (BT.709
// full-range VUI, several slices per frame, or slices capped in size and sent
// in single-NAL mode) to a socket of the test; our
// depacketizer must give back the source NAL units and the SPS values. The
// reverse direction writes our packets as an RTP dump that ffmpeg reads back
// through an SDP file.
#include <signal.h>
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/rtp_rtcp/rtp_format_h264.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"

namespace nbr {
namespace h264_ffmpeg_oracle_test {

using rtp_oracle::HaveTool;

// The x264 slicing and the RTP muxer flags ffmpeg sends with.
struct H264FfmpegOracleCase {
  const char* name;
  const char* x264_params;
  const char* rtp_flags;
  bool single_nal_only;
};

const H264FfmpegOracleCase kH264FfmpegOracleCases[] = {
    {"FourSlices", "slices=4:keyint=6", "", false},
    // Slices of at most 1000 octets fit one packet each; mode 0 sends every
    // NAL unit alone.
    {"SingleNalMode", "slice-max-size=1000:keyint=6", "-rtpflags h264_mode0 ",
     true},
};

class H264FfmpegOracleTest
    : public ::testing::TestWithParam<H264FfmpegOracleCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTool("ffmpeg"))
        << "ffmpeg is missing: run scripts/install_deps.sh";
    dir_ = rtp_oracle::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    source_ = dir_ + "/source.h264";
    std::string log;
    ASSERT_TRUE(rtp_oracle::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=size=640x360:rate=30 -frames:v 12 -c:v libx264 -preset "
        "ultrafast -x264-params " +
            std::string(GetParam().x264_params) +
            " -colorspace bt709 "
            "-color_primaries bt709 -color_trc bt709 -color_range pc -pix_fmt "
            "yuvj420p -bsf:v h264_metadata=video_full_range_flag=1 -f h264 '" +
            source_ + "'",
        &log))
        << log;
  }
  void TearDown() override { rtp_oracle::RemoveDir(dir_); }

  std::string dir_;
  std::string source_;
};

TEST_P(H264FfmpegOracleTest, DepacketizesFfmpegRtp) {
  std::vector<uint8_t> stream = rtp_oracle::ReadFile(source_);
  auto source = StreamMemory::FromAnnexB(stream.data(), stream.size());
  ASSERT_TRUE(source);
  std::vector<std::vector<uint8_t>> expected;
  for (const auto& f : source->fragments()) {
    expected.emplace_back(source->data() + f.offset,
                          source->data() + f.offset + f.length);
  }

  rtp_oracle::UdpReceiver receiver;
  ASSERT_GT(receiver.port(), 0);
  std::string command =
      "ffmpeg -hide_banner -loglevel error -re -i \"" + source_ +
      "\" -c copy -f rtp -payload_type 96 -pkt_size 1200 " +
      GetParam().rtp_flags +
      "\"rtp://127.0.0.1:" + std::to_string(receiver.port()) + "\"";
  pid_t sender = rtp_oracle::StartInBackground(command, dir_ + "/sender.pid");
  ASSERT_GT(sender, 0);
  std::vector<std::vector<uint8_t>> datagrams =
      receiver.ReceiveUntilExit(sender);
  ASSERT_FALSE(datagrams.empty()) << "ffmpeg sent nothing";

  NBRH264Depacketizer depacketizer;
  std::vector<std::vector<uint8_t>> received;
  bool saw_sps = false;
  uint16_t last_sequence = 0;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
    ASSERT_TRUE(packet.Parse(datagrams[i].data(), datagrams[i].size()));
    if (i > 0) {
      ASSERT_EQ(static_cast<uint16_t>(last_sequence + 1),
                packet.SequenceNumber())
          << "a datagram was lost on loopback";
    }
    last_sequence = packet.SequenceNumber();
    NBRDepacketizedPayload out;
    ASSERT_TRUE(depacketizer.ParsePayload(out, packet.payload(),
                                          packet.payload_size()));
    const NBRNalCodecHeader& header = *out.h264_header;
    if (GetParam().single_nal_only) {
      EXPECT_EQ(0, header.packetization_type) << "packet " << i;
    }
    if (out.width != 0) {
      EXPECT_EQ(640, out.width);
      EXPECT_EQ(360, out.height);
      saw_sps = true;
    }
    if (header.packetization_type == 1) {
      size_t pos = 1;
      while (pos + 2 <= out.payload_length) {
        size_t size = out.payload[pos] << 8 | out.payload[pos + 1];
        received.emplace_back(out.payload + pos + 2,
                              out.payload + pos + 2 + size);
        pos += 2 + size;
      }
    } else if (header.packetization_type == 2 &&
               !out.is_first_packet_in_frame) {
      ASSERT_FALSE(received.empty());
      received.back().insert(received.back().end(), out.payload,
                             out.payload + out.payload_length);
    } else {
      received.emplace_back(out.payload, out.payload + out.payload_length);
    }
  }
  EXPECT_TRUE(saw_sps);
  // BT.709 full range from the VUI.
  NBRDepacketizedPayload last;
  const uint8_t slice[] = {0x41, 0x9A, 0x00};
  ASSERT_TRUE(depacketizer.ParsePayload(last, slice, sizeof(slice)));
  EXPECT_EQ(4, last.colour_format);
  // ffmpeg drops access unit delimiters and may repeat nothing else.
  std::vector<std::vector<uint8_t>> expected_without_aud;
  for (const auto& nal : expected) {
    if ((nal[0] & 0x1F) != 9)
      expected_without_aud.push_back(nal);
  }
  EXPECT_EQ(expected_without_aud.size(), received.size());
  EXPECT_TRUE(expected_without_aud == received);
}

// True once some socket is bound to the UDP port (ffmpeg is listening).
bool H264UdpPortBound(int port) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  char needle[16];
  snprintf(needle, sizeof(needle), ":%04X ", port);
  while (std::getline(in, line)) {
    if (line.find(needle) != std::string::npos)
      return true;
  }
  return false;
}

// Our packets into ffmpeg's SDP input: the written stream has the source's
// NAL units and decodes to the same frames (framemd5).
TEST_P(H264FfmpegOracleTest, FfmpegReadsOurPackets) {
  std::vector<uint8_t> stream = rtp_oracle::ReadFile(source_);
  auto source = StreamMemory::FromAnnexB(stream.data(), stream.size());
  ASSERT_TRUE(source);
  // Access units: a new one starts at a parameter set or SEI after a slice,
  // or at a slice whose first_mb_in_slice is 0 (first bit 1) after a slice.
  std::vector<std::vector<std::pair<size_t, size_t>>> frames;
  bool last_was_slice = false;
  for (const auto& f : source->fragments()) {
    const uint8_t* nal = source->data() + f.offset;
    uint8_t type = nal[0] & 0x1F;
    bool slice = type == 1 || type == 5;
    bool first_slice = slice && f.length > 1 && (nal[1] & 0x80);
    if (frames.empty() || (last_was_slice && (!slice || first_slice)))
      frames.emplace_back();
    frames.back().emplace_back(f.offset, f.length);
    last_was_slice = slice;
  }
  ASSERT_EQ(12u, frames.size());

  // A free port for ffmpeg.
  int port = 0;
  {
    rtp_oracle::UdpReceiver probe;
    port = probe.port();
  }
  std::string sdp = dir_ + "/in.sdp";
  std::ofstream(sdp) << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=rtp\r\n"
                        "c=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video "
                     << port
                     << " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                        "a=fmtp:96 packetization-mode=1\r\n";
  std::string out_path = dir_ + "/out.h264";
  std::string pid_path = dir_ + "/ffmpeg.pid";
  std::string command =
      "sh -c 'echo $$ > \"" + pid_path +
      "\"; exec ffmpeg -hide_banner -loglevel info -analyzeduration 200000 "
      "-protocol_whitelist "
      "file,udp,rtp -i \"" +
      sdp + "\" -c copy -f h264 -y \"" + out_path + "\"' > \"" + dir_ +
      "/ffmpeg.log\" 2>&1 &";
  ASSERT_EQ(0, system(command.c_str()));
  // Readiness: ffmpeg has bound its port (checked without a deadline of
  // ours; ctest's timeout ends a stuck run).
  while (!H264UdpPortBound(port))
    usleep(20000);

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint16_t sequence = 1000;
  NBRPacketizerLimits limits;
  limits.max_payload_len = 1100;
  // The stream goes out twice: ffmpeg's probing takes the first pass, the
  // second is written once its output is open.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < frames.size(); ++i) {
      NBRH264Packetizer packetizer(source->data(), source->size(), frames[i],
                                   limits);
      ASSERT_GT(packetizer.PacketCount(), 0u);
      while (packetizer.PacketCount() > 0) {
        NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
        packet.SetPayloadType(96);
        packet.SetSsrc(0x1234);
        packet.SetTimestamp(
            static_cast<uint32_t>((pass * frames.size() + i) * 3000));
        packet.SetSequenceNumber(sequence++);
        ASSERT_TRUE(packetizer.WriteNextPacket(packet));
        std::vector<uint8_t> wire = packet.Serialize();
        sendto(fd, wire.data(), wire.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof(to));
      }
      // Paces the frames so the reader's socket buffer keeps up.
      usleep(5000);
    }
    if (pass == 0) {
      std::string log;
      while (log.find("Stream mapping") == std::string::npos) {
        usleep(20000);
        std::vector<uint8_t> octets =
            rtp_oracle::ReadFile(dir_ + "/ffmpeg.log");
        log.assign(octets.begin(), octets.end());
      }
    }
  }
  // A BYE on the RTCP port ends ffmpeg's input; it then writes its file.
  Bye bye;
  bye.SetSenderSsrc(0x1234);
  rtc::CopyOnWriteBuffer bye_octets = bye.BuildBuffer();
  to.sin_port = htons(static_cast<uint16_t>(port + 1));
  sendto(fd, bye_octets.data(), bye_octets.size(), 0,
         reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(fd);
  pid_t pid = 0;
  std::ifstream(pid_path) >> pid;
  ASSERT_GT(pid, 0);
  // Should the BYE be lost, interrupt ffmpeg after a while (it still writes
  // what it has).
  for (int i = 0; i < 150 && kill(pid, 0) == 0; ++i)
    usleep(20000);
  if (kill(pid, 0) == 0)
    kill(pid, SIGINT);
  while (kill(pid, 0) == 0)
    usleep(20000);

  std::vector<uint8_t> written = rtp_oracle::ReadFile(out_path);
  auto result = StreamMemory::FromAnnexB(written.data(), written.size());
  ASSERT_TRUE(result);
  std::vector<std::vector<uint8_t>> expected, got;
  for (const auto& f : source->fragments())
    expected.emplace_back(source->data() + f.offset,
                          source->data() + f.offset + f.length);
  for (const auto& f : result->fragments())
    got.emplace_back(result->data() + f.offset,
                     result->data() + f.offset + f.length);
  // The written stream ends with the second pass: compare its tail.
  if (got.size() > expected.size())
    got.erase(got.begin(), got.end() - expected.size());
  EXPECT_EQ(expected.size(), got.size()) << "ffmpeg said:\n"
                                         <<
      [&] {
        std::vector<uint8_t> log = rtp_oracle::ReadFile(dir_ + "/ffmpeg.log");
        return std::string(log.begin(), log.end());
      }();
  EXPECT_TRUE(expected == got);

  std::string md5_source, md5_written;
  ASSERT_TRUE(
      rtp_oracle::RunCommand("ffmpeg -hide_banner -loglevel error -i '" +
                                 source_ + "' -f framemd5 - | grep -v '^#'",
                             &md5_source));
  ASSERT_TRUE(
      rtp_oracle::RunCommand("ffmpeg -hide_banner -loglevel error -i '" +
                                 out_path + "' -f framemd5 - | grep -v '^#'",
                             &md5_written));
  EXPECT_FALSE(md5_source.empty());
  // Same frames in the same order: compare the hashes column.
  auto hashes = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      size_t comma = line.rfind(',');
      if (comma != std::string::npos)
        out.push_back(line.substr(comma + 1));
    }
    return out;
  };
  std::vector<std::string> source_hashes = hashes(md5_source);
  std::vector<std::string> written_hashes = hashes(md5_written);
  ASSERT_GE(written_hashes.size(), source_hashes.size());
  written_hashes.erase(written_hashes.begin(),
                       written_hashes.end() - source_hashes.size());
  EXPECT_EQ(source_hashes, written_hashes);
}

INSTANTIATE_TEST_SUITE_P(
    Slicing,
    H264FfmpegOracleTest,
    ::testing::ValuesIn(kH264FfmpegOracleCases),
    [](const ::testing::TestParamInfo<H264FfmpegOracleCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace h264_ffmpeg_oracle_test
}  // namespace nbr
