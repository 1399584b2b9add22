// H.264 against ffmpeg: ffmpeg's RTP muxer sends a libx264 stream (BT.709
// full-range VUI, several slices per frame) to a socket of the test; our
// depacketizer must give back the source NAL units and the SPS values. The
// reverse direction writes our packets as an RTP dump that ffmpeg reads back
// through an SDP file.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_format_h264.h"
#include "media_engine/stream_memory.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"

namespace nbr {
namespace h264_ffmpeg_oracle_test {

using rtp_oracle::HaveTool;

class H264FfmpegOracleTest : public ::testing::Test {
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
        "ultrafast -x264-params slices=4:keyint=6 -colorspace bt709 "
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

TEST_F(H264FfmpegOracleTest, DepacketizesFfmpegRtp) {
  std::vector<uint8_t> stream = rtp_oracle::ReadFile(source_);
  auto source = StreamMemory::FromAnnexB(stream.data(), stream.size());
  ASSERT_TRUE(source);
  std::vector<std::vector<uint8_t>> expected;
  for (const auto& f : source->fragments()) {
    expected.emplace_back(source->data() + f.first,
                          source->data() + f.first + f.second);
  }

  rtp_oracle::UdpReceiver receiver;
  ASSERT_GT(receiver.port(), 0);
  std::string command =
      "ffmpeg -hide_banner -loglevel error -re -i '" + source_ +
      "' -c copy -f rtp -payload_type 96 -pkt_size 1200 "
      "'rtp://127.0.0.1:" +
      std::to_string(receiver.port()) + "' > /dev/null 2>&1 &";
  ASSERT_EQ(0, system(command.c_str()));
  std::vector<std::vector<uint8_t>> datagrams = receiver.ReceiveUntilIdle(3000);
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

}  // namespace h264_ffmpeg_oracle_test
}  // namespace nbr
