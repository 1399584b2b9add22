#include <string>
#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/rtp_rtcp/rtp_format_vexovc1.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/rtp_rtcp/rtp_oracle_util.h"
#include "tests/video/vexovc1_test_streams.h"

namespace nbr {
namespace rtp_format_vexovc1_test {

std::vector<uint8_t> Vc1Nal(uint8_t type, std::vector<uint8_t> body) {
  std::vector<uint8_t> nal = {static_cast<uint8_t>(type << 1), 0x01};
  nal.insert(nal.end(), body.begin(), body.end());
  return nal;
}

// A whole SPS (VPS 0, SPS 0) of 1280x720 without a conformance window.
std::vector<uint8_t> Vc1Sps() {
  vexovc1_test_streams::SpsParams params;
  params.width = 1280;
  params.height = 720;
  params.window = false;
  return Vc1Nal(33, vexovc1_test_streams::SpsPayload(params));
}

std::vector<uint8_t> Vc1Pps() {
  std::vector<uint8_t> body(2, 0);
  NbrBitWriter w(body.data(), body.size());
  w.WriteExpGolomb(3);  // pps id
  w.WriteExpGolomb(0);  // sps id
  w.WriteBits(1, 1);
  return Vc1Nal(34, body);
}

TEST(RtpFormatVexoVC1Test, ApWithParameterSets) {
  std::vector<uint8_t> vps = Vc1Nal(32, {0x0C, 0x01, 0xFF});
  std::vector<uint8_t> sps = Vc1Sps();
  std::vector<uint8_t> pps = Vc1Pps();
  std::vector<uint8_t> ap = {0x60, 0x01};
  for (const auto* nal : {&vps, &sps, &pps}) {
    ap.push_back(static_cast<uint8_t>(nal->size() >> 8));
    ap.push_back(static_cast<uint8_t>(nal->size()));
    ap.insert(ap.end(), nal->begin(), nal->end());
  }
  NBRVexoVC1Depacketizer depacketizer;
  NBRDepacketizedPayload out;
  ASSERT_TRUE(depacketizer.ParsePayload(out, ap.data(), ap.size()));
  EXPECT_EQ(4, out.codec);
  EXPECT_EQ(1, out.frame_type);
  EXPECT_EQ(1280, out.width);
  EXPECT_EQ(720, out.height);
  const NBRNalCodecHeader& h = *out.vexovc1_header;
  ASSERT_EQ(3u, h.nal_unit_count);
  EXPECT_EQ(1, h.packetization_type);
  EXPECT_EQ(32, h.nalu_type);
  EXPECT_EQ(0, h.nal_units[0].vps_id);
  EXPECT_EQ(-1, h.nal_units[0].sps_id);
  EXPECT_EQ(0, h.nal_units[1].vps_id);
  EXPECT_EQ(0, h.nal_units[1].sps_id);
  EXPECT_EQ(-1, h.nal_units[2].vps_id);
  EXPECT_EQ(0, h.nal_units[2].sps_id);
  EXPECT_EQ(3, h.nal_units[2].pps_id);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(2, h.nal_units[i].codec_tag);
}

TEST(RtpFormatVexoVC1Test, SingleAndFuReceive) {
  NBRVexoVC1Depacketizer depacketizer;
  NBRDepacketizedPayload out;
  std::vector<uint8_t> slice = Vc1Nal(1, {0x80, 0x00});
  ASSERT_TRUE(depacketizer.ParsePayload(out, slice.data(), slice.size()));
  EXPECT_EQ(2, out.frame_type);
  EXPECT_EQ(1u, out.vexovc1_header->nal_unit_count);
  EXPECT_EQ(-1, out.vexovc1_header->nal_units[0].pps_id);

  // FU start of an IDR (type 19): handed-out payload begins 0x26, 0x01.
  const uint8_t fu[] = {0x62, 0x01, 0x80 | 19, 0xE0, 0x11, 0x22};
  ASSERT_TRUE(depacketizer.ParsePayload(out, fu, sizeof(fu)));
  EXPECT_TRUE(out.is_first_packet_in_frame);
  EXPECT_EQ(1, out.frame_type);
  ASSERT_EQ(5u, out.payload_length);
  EXPECT_EQ(0x26, out.payload[0]);
  EXPECT_EQ(0x01, out.payload[1]);
  EXPECT_EQ(0, out.vexovc1_header->nal_units[0].pps_id);

  test::LogCapture log;
  const std::vector<uint8_t> short_nal = {0x60, 0x01, 0x00, 0x01, 0x02};
  EXPECT_FALSE(
      depacketizer.ParsePayload(out, short_nal.data(), short_nal.size()));
  EXPECT_TRUE(log.Contains("STAP-A packet too short"));
  const uint8_t short_fu[] = {0x62, 0x01};
  EXPECT_FALSE(depacketizer.ParsePayload(out, short_fu, 2));
  EXPECT_TRUE(log.Contains("FU-A NAL units truncated."));
}

TEST(RtpFormatVexoVC1Test, PacketizeRoundTrip) {
  std::vector<std::vector<uint8_t>> nals = {Vc1Nal(32, {0x0C, 1}), Vc1Sps(),
                                            Vc1Pps()};
  std::vector<uint8_t> big(5000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>(i * 31 + 7);
  std::vector<uint8_t> idr = {static_cast<uint8_t>(19 << 1), 0x03};  // TID 3
  idr.insert(idr.end(), big.begin(), big.end());
  nals.push_back(idr);
  std::vector<uint8_t> annexb;
  for (const auto& nal : nals) {
    annexb.insert(annexb.end(), {0, 0, 0, 1});
    annexb.insert(annexb.end(), nal.begin(), nal.end());
  }
  auto frame = NBRBuffer::Create(kEncodedVideo);
  frame->encoded_video_info()->codec_type = 5;
  frame->append_memory(StreamMemory::FromAnnexB(annexb.data(), annexb.size()));
  NBRPacketizerLimits limits;
  limits.max_payload_len = 1200;
  limits.packetization_mode = SingleNalUnit;  // ignored for VexoVC1
  auto packetizer = CreatePacketizer(*frame, limits);
  ASSERT_NE(nullptr, dynamic_cast<NBRVexoVC1Packetizer*>(packetizer.get()));
  size_t count = packetizer->PacketCount();
  ASSERT_EQ(6u, count);  // one AP and five FU packets
  NBRVexoVC1Depacketizer depacketizer;
  std::vector<std::vector<uint8_t>> rebuilt;
  for (size_t i = 0; i < count; ++i) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
    ASSERT_TRUE(packetizer->WriteNextPacket(packet));
    EXPECT_EQ(i + 1 == count, packet.Marker());
    EXPECT_LE(packet.payload_size(), 1200u);
    if (i > 0) {
      EXPECT_EQ(0x62, packet.payload()[0]);
      EXPECT_EQ(0x03, packet.payload()[1]);  // the NAL unit's TID
    }
    NBRDepacketizedPayload out;
    ASSERT_TRUE(depacketizer.ParsePayload(out, packet.payload(),
                                          packet.payload_size()));
    if (out.vexovc1_header->packetization_type == 1) {
      size_t pos = 2;
      while (pos + 2 <= out.payload_length) {
        size_t size = out.payload[pos] << 8 | out.payload[pos + 1];
        rebuilt.emplace_back(out.payload + pos + 2,
                             out.payload + pos + 2 + size);
        pos += 2 + size;
      }
    } else if (!out.is_first_packet_in_frame) {
      rebuilt.back().insert(rebuilt.back().end(), out.payload,
                            out.payload + out.payload_length);
    } else {
      rebuilt.emplace_back(out.payload, out.payload + out.payload_length);
    }
  }
  EXPECT_EQ(nals, rebuilt);
}

// x265 through ffmpeg's HEVC RTP muxer on loopback.
TEST(RtpFormatVexoVC1Test, DepacketizesFfmpegHevcRtp) {
  ASSERT_TRUE(rtp_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is missing: run scripts/install_deps.sh";
  std::string dir = rtp_oracle::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  std::string source = dir + "/source.hevc";
  std::string log;
  ASSERT_TRUE(rtp_oracle::RunCommand(
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
      "testsrc=size=640x360:rate=30 -frames:v 8 -c:v libx265 -preset "
      "ultrafast -x265-params log-level=error:keyint=4 -f hevc '" +
          source + "'",
      &log))
      << log;
  std::vector<uint8_t> stream = rtp_oracle::ReadFile(source);
  auto memory = StreamMemory::FromAnnexB(stream.data(), stream.size());
  ASSERT_TRUE(memory);
  std::vector<std::vector<uint8_t>> expected;
  for (const auto& f : memory->fragments()) {
    uint8_t type = (memory->data()[f.offset] >> 1) & 0x3F;
    if (type != 35)  // access unit delimiters are not sent
      expected.emplace_back(memory->data() + f.offset,
                            memory->data() + f.offset + f.length);
  }
  rtp_oracle::UdpReceiver receiver;
  std::string command = "ffmpeg -hide_banner -loglevel error -re -i \"" +
                        source +
                        "\" -c copy -f rtp -payload_type 96 -pkt_size 1200 "
                        "\"rtp://127.0.0.1:" +
                        std::to_string(receiver.port()) + "\"";
  pid_t sender = rtp_oracle::StartInBackground(command, dir + "/sender.pid");
  ASSERT_GT(sender, 0);
  std::vector<std::vector<uint8_t>> datagrams =
      receiver.ReceiveUntilExit(sender);
  rtp_oracle::RemoveDir(dir);
  ASSERT_FALSE(datagrams.empty());
  NBRVexoVC1Depacketizer depacketizer;
  std::vector<std::vector<uint8_t>> received;
  bool saw_size = false;
  for (const auto& datagram : datagrams) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
    ASSERT_TRUE(packet.Parse(datagram.data(), datagram.size()));
    NBRDepacketizedPayload out;
    ASSERT_TRUE(depacketizer.ParsePayload(out, packet.payload(),
                                          packet.payload_size()));
    if (out.width) {
      EXPECT_EQ(640, out.width);
      EXPECT_EQ(360, out.height);
      saw_size = true;
    }
    int kind = out.vexovc1_header->packetization_type;
    if (kind == 1) {
      size_t pos = 2;
      while (pos + 2 <= out.payload_length) {
        size_t size = out.payload[pos] << 8 | out.payload[pos + 1];
        received.emplace_back(out.payload + pos + 2,
                              out.payload + pos + 2 + size);
        pos += 2 + size;
      }
    } else if (kind == 2 && !out.is_first_packet_in_frame) {
      ASSERT_FALSE(received.empty());
      received.back().insert(received.back().end(), out.payload,
                             out.payload + out.payload_length);
    } else {
      received.emplace_back(out.payload, out.payload + out.payload_length);
    }
  }
  EXPECT_TRUE(saw_size);
  // ffmpeg's muxer keeps the zero octet of a following four-octet start
  // code (trailing_zero_8bits of the byte stream); compare without it.
  for (auto* list : {&expected, &received}) {
    for (auto& nal : *list) {
      while (nal.size() > 2 && nal.back() == 0)
        nal.pop_back();
    }
  }
  EXPECT_EQ(expected.size(), received.size());
  for (size_t i = 0; i < expected.size() && i < received.size(); ++i) {
    EXPECT_TRUE(expected[i] == received[i])
        << "NAL unit " << i << ": " << expected[i].size() << " octets sent, "
        << received[i].size() << " received, first octets "
        << int(expected[i][0]) << "/" << int(received[i][0]) << " "
        << int(expected[i][1]) << "/" << int(received[i][1]);
  }
}

}  // namespace rtp_format_vexovc1_test
}  // namespace nbr
