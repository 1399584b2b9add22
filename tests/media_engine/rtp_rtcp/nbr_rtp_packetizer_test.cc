#include <string.h>

#include <numeric>
#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/rtp_rtcp/rtp_format_h264.h"
#include "media_engine/rtp_rtcp/rtp_format_video_generic.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_rtp_packetizer_test {

NBRPacketizerLimits PzLimits(int32_t max,
                             int32_t first = 0,
                             int32_t last = 0,
                             int32_t single = 0,
                             uint64_t target = 0,
                             int32_t min_packets = 1) {
  NBRPacketizerLimits limits;
  limits.max_payload_len = max;
  limits.first_packet_reduction = first;
  limits.last_packet_reduction = last;
  limits.single_packet_reduction = single;
  limits.split_target_octets = target;
  limits.split_min_packets = min_packets;
  return limits;
}

struct SplitCase {
  int32_t payload;
  NBRPacketizerLimits limits;
  size_t pieces;  // 0: refused
  int32_t first_at_most;
};

TEST(NBRRtpPacketizerTest, SplitPayloadEvenlyTable) {
  const SplitCase cases[] = {
      {1000, PzLimits(1200), 1, 1000},
      {2500, PzLimits(1200, 10, 20, 30), 3, 1190},
      {1, PzLimits(10, 5, 5, 10), 0, 0},
      {600, PzLimits(1200, 0, 0, 0, 900), 2, 300},
      {10000, PzLimits(1200, 0, 0, 0, 900), 9, 1112},
      {100, PzLimits(10, 10, 0, 0), 0, 0},  // max not above first reduction
      {1201, PzLimits(1200), 2, 601},
  };
  for (const SplitCase& c : cases) {
    std::vector<int32_t> pieces = SplitPayloadEvenly(c.payload, c.limits);
    ASSERT_EQ(c.pieces, pieces.size()) << c.payload;
    if (pieces.empty())
      continue;
    EXPECT_EQ(c.payload, std::accumulate(pieces.begin(), pieces.end(), 0));
    EXPECT_LE(pieces[0], c.first_at_most);
    for (size_t i = 0; i < pieces.size(); ++i) {
      int32_t limit = c.limits.max_payload_len;
      if (i == 0)
        limit -= c.limits.first_packet_reduction;
      if (i + 1 == pieces.size())
        limit -= c.limits.last_packet_reduction;
      EXPECT_LE(pieces[i], limit) << c.payload << " piece " << i;
      EXPECT_GT(pieces[i], 0);
    }
  }
  std::vector<int32_t> even =
      SplitPayloadEvenly(600, PzLimits(1200, 0, 0, 0, 900));
  EXPECT_EQ((std::vector<int32_t>{300, 300}), even);
}

// A frame buffer of kind 2 holding NAL units of the given sizes.
std::unique_ptr<NBRBuffer> PzFrame(const std::vector<size_t>& nal_sizes,
                                   uint8_t codec = 0,
                                   uint8_t first_type = 5) {
  size_t total = 0;
  for (size_t s : nal_sizes)
    total += s;
  auto memory = std::make_unique<StreamMemory>(total);
  size_t offset = 0;
  for (size_t k = 0; k < nal_sizes.size(); ++k) {
    std::vector<uint8_t> nal(nal_sizes[k]);
    for (size_t j = 0; j < nal.size(); ++j)
      nal[j] = static_cast<uint8_t>(j * 7 + k);
    nal[0] = static_cast<uint8_t>(0x60 | (k == 0 ? first_type : 1));
    memory->append(nal.data(), nal.size());
    memory->add_fragment(offset, nal.size());
    offset += nal.size();
  }
  auto frame = NBRBuffer::Create(kEncodedVideo);
  frame->encoded_video_info()->codec_type = codec;
  frame->encoded_video_info()->picture_type = 1;
  frame->append_memory(std::move(memory));
  return frame;
}

std::vector<NBRNetRtpPacket> PzWriteAll(NBRRtpPacketizer* packetizer) {
  std::vector<NBRNetRtpPacket> packets;
  size_t count = packetizer->PacketCount();
  for (size_t i = 0; i < count; ++i) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
    EXPECT_TRUE(packetizer->WriteNextPacket(packet));
    packets.push_back(std::move(packet));
  }
  NBRNetRtpPacket extra = NBRNetRtpPacket::Create();
  EXPECT_FALSE(packetizer->WriteNextPacket(extra));
  return packets;
}

// Depacketizes packets and rebuilds the NAL units of the frame.
std::vector<std::vector<uint8_t>> PzDepacketize(
    const std::vector<NBRNetRtpPacket>& packets) {
  NBRH264Depacketizer depacketizer;
  std::vector<std::vector<uint8_t>> nal_units;
  for (const NBRNetRtpPacket& packet : packets) {
    NBRDepacketizedPayload out;
    EXPECT_TRUE(depacketizer.ParsePayload(out, packet.payload(),
                                          packet.payload_size()));
    const NBRNalCodecHeader& header = *out.h264_header;
    if (header.packetization_type == 1) {
      size_t pos = 1;
      while (pos + 2 <= out.payload_length) {
        size_t size = out.payload[pos] << 8 | out.payload[pos + 1];
        nal_units.emplace_back(out.payload + pos + 2,
                               out.payload + pos + 2 + size);
        pos += 2 + size;
      }
    } else if (header.packetization_type == 2 &&
               !out.is_first_packet_in_frame) {
      nal_units.back().insert(nal_units.back().end(), out.payload,
                              out.payload + out.payload_length);
    } else {
      nal_units.emplace_back(out.payload, out.payload + out.payload_length);
    }
  }
  return nal_units;
}

std::vector<std::vector<uint8_t>> PzSourceNals(const NBRBuffer& frame) {
  const StreamMemory* memory = frame.memory(0)->as_stream_memory();
  std::vector<std::vector<uint8_t>> out;
  for (const auto& f : memory->fragments())
    out.emplace_back(memory->data() + f.offset,
                     memory->data() + f.offset + f.length);
  return out;
}

TEST(NBRRtpPacketizerTest, H264StapA) {
  auto frame = PzFrame({20, 30, 40});
  auto packetizer = CreatePacketizer(*frame, PzLimits(1200));
  ASSERT_EQ(1u, packetizer->PacketCount());
  std::vector<NBRNetRtpPacket> packets = PzWriteAll(packetizer.get());
  ASSERT_EQ(1u, packets.size());
  EXPECT_EQ(97u, packets[0].payload_size());
  EXPECT_TRUE(packets[0].Marker());
  EXPECT_EQ(0x60 | 24, packets[0].payload()[0]);
  EXPECT_EQ(PzSourceNals(*frame), PzDepacketize(packets));
}

TEST(NBRRtpPacketizerTest, H264FuAAtCapacity) {
  auto frame = PzFrame({1200});
  auto packetizer = CreatePacketizer(*frame, PzLimits(1200));
  std::vector<NBRNetRtpPacket> packets = PzWriteAll(packetizer.get());
  ASSERT_EQ(2u, packets.size());
  for (const auto& packet : packets) {
    EXPECT_EQ(28, packet.payload()[0] & 0x1F);
    EXPECT_LE(packet.payload_size(), 1200u);
  }
  EXPECT_EQ(0x80 | 5, packets[0].payload()[1]);
  EXPECT_EQ(0x40 | 5, packets[1].payload()[1]);
  EXPECT_FALSE(packets[0].Marker());
  EXPECT_TRUE(packets[1].Marker());
  EXPECT_EQ(PzSourceNals(*frame), PzDepacketize(packets));
}

TEST(NBRRtpPacketizerTest, H264SplitTarget) {
  NBRPacketizerLimits limits = PzLimits(1200, 0, 0, 0, 300);
  auto big = PzFrame({250});
  EXPECT_EQ(2u, CreatePacketizer(*big, limits)->PacketCount());
  auto small = PzFrame({150});
  auto packetizer = CreatePacketizer(*small, limits);
  std::vector<NBRNetRtpPacket> packets = PzWriteAll(packetizer.get());
  ASSERT_EQ(1u, packets.size());
  // An aggregation of one NAL unit goes out as a single NAL unit packet.
  EXPECT_EQ(150u, packets[0].payload_size());
}

TEST(NBRRtpPacketizerTest, H264MixedFrameRoundTrip) {
  auto frame = PzFrame({10, 3000, 20, 30, 1500, 5});
  auto packetizer = CreatePacketizer(*frame, PzLimits(1000, 50, 30, 60));
  std::vector<NBRNetRtpPacket> packets = PzWriteAll(packetizer.get());
  ASSERT_GT(packets.size(), 5u);
  for (size_t i = 0; i < packets.size(); ++i)
    EXPECT_EQ(i + 1 == packets.size(), packets[i].Marker());
  EXPECT_LE(packets.front().payload_size(), 950u);
  EXPECT_LE(packets.back().payload_size(), 970u);
  EXPECT_EQ(PzSourceNals(*frame), PzDepacketize(packets));
}

TEST(NBRRtpPacketizerTest, H264SingleNaluMode) {
  test::LogCapture log;
  NBRPacketizerLimits limits = PzLimits(1200);
  limits.packetization_mode = SingleNalUnit;
  auto fits = PzFrame({100, 1200});
  EXPECT_EQ(2u, CreatePacketizer(*fits, limits)->PacketCount());
  auto too_big = PzFrame({100, 1201});
  auto packetizer = CreatePacketizer(*too_big, limits);
  EXPECT_EQ(0u, packetizer->PacketCount());
  EXPECT_TRUE(log.Contains("fragment length 1201, packet capacity 1200"));
}

TEST(NBRRtpPacketizerTest, H264DepacketizerErrors) {
  struct Row {
    std::vector<uint8_t> payload;
    const char* log;
  };
  const Row rows[] = {
      {{0x1C}, "FU-A NAL units truncated."},
      {{0x18, 0x00, 0x02}, "StapA header truncated."},
      {{0x18, 0x00, 0x05, 0x41, 0x00},
       "StapA packet with incorrect NALU packet lengths."},
      {{0x18, 0x00, 0x01, 0x41, 0x00},
       "StapA packet with incorrect NALU packet lengths."},
      {{0x18, 0x00, 0x01, 0x41, 0x00, 0x00}, "STAP-A packet too short"},
      {{0x18, 0x00, 0x01, 0x18}, "Unexpected STAP-A or FU-A received."},
  };
  for (const Row& row : rows) {
    test::LogCapture log;
    NBRH264Depacketizer depacketizer;
    NBRDepacketizedPayload out;
    EXPECT_FALSE(
        depacketizer.ParsePayload(out, row.payload.data(), row.payload.size()))
        << row.log;
    EXPECT_TRUE(log.Contains(row.log)) << row.log << "\n" << log.All();
  }
  // A FU-A start whose slice data is too short still parses.
  test::LogCapture log;
  NBRH264Depacketizer depacketizer;
  NBRDepacketizedPayload out;
  const uint8_t fu_start[] = {0x7C, 0x85, 0x00};
  ASSERT_TRUE(depacketizer.ParsePayload(out, fu_start, sizeof(fu_start)));
  EXPECT_TRUE(log.Contains("Failed to parse PPS from first fragment of FU-A"));
  EXPECT_EQ(-1, out.h264_header->nal_units[0].pps_id);
  EXPECT_EQ(0x65, out.payload[0]);
  EXPECT_EQ(2u, out.payload_length);
  EXPECT_EQ(1, out.frame_type);
}

TEST(NBRRtpPacketizerTest, H264StapAWithTwelveNalUnits) {
  test::LogCapture log;
  std::vector<uint8_t> payload = {0x18};
  for (int i = 0; i < 12; ++i) {
    payload.push_back(0);
    payload.push_back(2);
    payload.push_back(0x06);  // SEI
    payload.push_back(0x80);
  }
  NBRH264Depacketizer depacketizer;
  NBRDepacketizedPayload out;
  ASSERT_TRUE(depacketizer.ParsePayload(out, payload.data(), payload.size()));
  EXPECT_EQ(10u, out.h264_header->nal_unit_count);
  EXPECT_EQ(2, log.Count("Received packet containing more than 10 NAL units."));
}

// SPS of 1920x1080 (cropped from 1088) with BT.709 full-range colour.
std::vector<uint8_t> PzSps() {
  std::vector<uint8_t> sps(32, 0);
  NbrBitWriter w(sps.data(), sps.size());
  w.WriteBits(66, 8);
  w.WriteBits(0, 8);
  w.WriteBits(40, 8);
  w.WriteExpGolomb(0);    // sps id
  w.WriteExpGolomb(0);    // log2_max_frame_num - 4
  w.WriteExpGolomb(2);    // poc type
  w.WriteExpGolomb(1);    // max refs
  w.WriteBits(0, 1);      // gaps
  w.WriteExpGolomb(119);  // width in mbs - 1
  w.WriteExpGolomb(67);   // height in map units - 1
  w.WriteBits(1, 1);      // frame_mbs_only
  w.WriteBits(1, 1);      // direct_8x8
  w.WriteBits(1, 1);      // cropping
  w.WriteExpGolomb(0);
  w.WriteExpGolomb(0);
  w.WriteExpGolomb(0);
  w.WriteExpGolomb(4);
  w.WriteBits(1, 1);  // vui
  w.WriteBits(0, 1);  // aspect
  w.WriteBits(0, 1);  // overscan
  w.WriteBits(1, 1);  // video signal
  w.WriteBits(5, 3);
  w.WriteBits(1, 1);  // full range
  w.WriteBits(1, 1);  // colour description
  w.WriteBits(1, 8);
  w.WriteBits(1, 8);
  w.WriteBits(1, 8);
  w.WriteBits(1, 1);  // rbsp stop bit region
  sps.insert(sps.begin(), 0x67);
  return sps;
}

TEST(NBRRtpPacketizerTest, H264SpsGivesSizeAndColour) {
  std::vector<uint8_t> sps = PzSps();
  NBRH264Depacketizer depacketizer;
  NBRDepacketizedPayload out;
  ASSERT_TRUE(depacketizer.ParsePayload(out, sps.data(), sps.size()));
  EXPECT_EQ(1920, out.width);
  EXPECT_EQ(1080, out.height);
  EXPECT_EQ(1, out.frame_type);
  EXPECT_EQ(4, out.colour_format);
  EXPECT_EQ(0, out.h264_header->nal_units[0].sps_id);
  // Later payloads keep the colour format.
  const uint8_t slice[] = {0x41, 0x9A, 0x00};
  NBRDepacketizedPayload next;
  ASSERT_TRUE(depacketizer.ParsePayload(next, slice, sizeof(slice)));
  EXPECT_EQ(4, next.colour_format);
  EXPECT_EQ(2, next.frame_type);
}

TEST(NBRRtpPacketizerTest, GenericPackets) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i);
  NBRGenericVideoPacketizer packetizer(data.data(), data.size(), std::nullopt,
                                       1, PzLimits(1200));
  std::vector<NBRNetRtpPacket> packets = PzWriteAll(&packetizer);
  ASSERT_EQ(3u, packets.size());
  const uint8_t expected_first[] = {0x03, 0x01, 0x01};
  std::vector<uint8_t> rebuilt;
  NBRGenericVideoDepacketizer depacketizer;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(1001u, packets[i].payload_size());
    EXPECT_EQ(expected_first[i], packets[i].payload()[0]);
    EXPECT_EQ(i == 2, packets[i].Marker());
    NBRDepacketizedPayload out;
    ASSERT_TRUE(depacketizer.ParsePayload(out, packets[i].payload(),
                                          packets[i].payload_size()));
    EXPECT_EQ(i == 0, out.is_first_packet_in_frame);
    EXPECT_EQ(1, out.frame_type);
    rebuilt.insert(rebuilt.end(), out.payload,
                   out.payload + out.payload_length);
  }
  EXPECT_EQ(data, rebuilt);

  NBRGenericVideoPacketizer with_id(data.data(), 10, uint16_t{0x8123}, 2,
                                    PzLimits(1200));
  std::vector<NBRNetRtpPacket> one = PzWriteAll(&with_id);
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ(0x06, one[0].payload()[0]);
  NBRDepacketizedPayload out;
  ASSERT_TRUE(
      depacketizer.ParsePayload(out, one[0].payload(), one[0].payload_size()));
  ASSERT_TRUE(out.generic_descriptor);
  EXPECT_EQ(0x0123, out.generic_descriptor->frame_id);
  EXPECT_EQ(2, out.frame_type);

  test::LogCapture log;
  const uint8_t short_header[] = {0x04, 0x01};
  EXPECT_FALSE(depacketizer.ParsePayload(out, short_header, 2));
  EXPECT_TRUE(log.Contains("Too short payload for generic header."));
  const uint8_t only_header[] = {0x02};
  ASSERT_TRUE(depacketizer.ParsePayload(out, only_header, 1));
  EXPECT_EQ(0u, out.payload_length);
}

TEST(NBRRtpPacketizerTest, Factories) {
  auto frame = PzFrame({3000}, 7);
  auto generic = CreatePacketizer(*frame, PzLimits(1200));
  ASSERT_TRUE(generic);
  EXPECT_EQ(3u, generic->PacketCount());
  frame->encoded_video_info()->codec_type = 0;
  frame->encoded_video_info()->generic_packetization = 1;
  EXPECT_NE(nullptr, dynamic_cast<NBRGenericVideoPacketizer*>(
                         CreatePacketizer(*frame, PzLimits(1200)).get()));
  EXPECT_NE(nullptr, dynamic_cast<NBRGenericVideoDepacketizer*>(
                         CreateDepacketizer(5).get()));
  EXPECT_NE(nullptr,
            dynamic_cast<NBRH264Depacketizer*>(CreateDepacketizer(0).get()));
}

TEST(NBRRtpPacketizerTest, StreamMemoryFromAnnexB) {
  const uint8_t stream[] = {0,    0, 0, 1, 0x67, 1, 2,    0, 0, 1,
                            0x68, 3, 0, 0, 0,    1, 0x65, 4, 5, 6};
  auto memory = StreamMemory::FromAnnexB(stream, sizeof(stream));
  ASSERT_TRUE(memory);
  std::vector<StreamMemory::Fragment> expected = {{4, 3}, {10, 2}, {16, 4}};
  EXPECT_EQ(expected, memory->fragments());
}

}  // namespace nbr_rtp_packetizer_test
}  // namespace nbr
