#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_engine/video_jitter_buffer/nbr_net_h264_sprop_parameter_sets.h"
#include "media_engine/video_jitter_buffer/nbr_net_h264_sps_pps_tracker.h"
#include "media_engine/video_jitter_buffer/nbr_net_vexovc1_vps_sps_pps_tracker.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

// Writes Exp-Golomb coded fields MSB first.
class PstBitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
      Bit((value >> i) & 1);
  }
  void Ue(uint32_t value) {
    const uint32_t v = value + 1;
    int len = 0;
    while ((v >> len) > 1)
      ++len;
    Bits(0, len);
    Bits(v, len + 1);
  }
  std::vector<uint8_t> Finish() {
    Bit(1);  // rbsp stop bit
    while (bits_ % 8)
      Bit(0);
    return out_;
  }

 private:
  void Bit(uint32_t b) {
    if (bits_ % 8 == 0)
      out_.push_back(0);
    if (b)
      out_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
  std::vector<uint8_t> out_;
  size_t bits_ = 0;
};

// A baseline SPS (with its NAL header) for a 320x240 picture, padded with
// zero octets to `size`.
std::vector<uint8_t> PstBaselineSps(uint32_t sps_id, size_t size) {
  PstBitWriter w;
  w.Bits(66, 8);  // profile_idc
  w.Bits(0, 8);   // constraint flags
  w.Bits(30, 8);  // level_idc
  w.Ue(sps_id);
  w.Ue(0);  // log2_max_frame_num_minus4
  w.Ue(2);  // pic_order_cnt_type
  w.Ue(1);  // max_num_ref_frames
  w.Bits(0, 1);
  w.Ue(19);      // pic_width_in_mbs_minus1
  w.Ue(14);      // pic_height_in_map_units_minus1
  w.Bits(1, 1);  // frame_mbs_only_flag
  w.Bits(1, 1);  // direct_8x8_inference_flag
  w.Bits(0, 1);  // frame_cropping_flag
  w.Bits(0, 1);  // vui_parameters_present_flag
  std::vector<uint8_t> sps = {0x67};
  const std::vector<uint8_t> body = w.Finish();
  sps.insert(sps.end(), body.begin(), body.end());
  sps.resize(std::max(size, sps.size()), 0);
  return sps;
}

std::vector<uint8_t> PstPps(uint32_t pps_id, uint32_t sps_id) {
  PstBitWriter w;
  w.Ue(pps_id);
  w.Ue(sps_id);
  w.Bits(0, 1);  // entropy_coding_mode_flag
  w.Bits(0, 1);  // bottom_field_pic_order_in_frame_present_flag
  w.Ue(0);       // num_slice_groups_minus1
  w.Ue(0);       // num_ref_idx_l0_default_active_minus1
  w.Ue(0);       // num_ref_idx_l1_default_active_minus1
  w.Bits(0, 1);  // weighted_pred_flag
  w.Bits(0, 2);  // weighted_bipred_idc
  w.Ue(0);       // pic_init_qp_minus26 (se 0)
  w.Ue(0);       // pic_init_qs_minus26 (se 0)
  w.Ue(0);       // chroma_qp_index_offset (se 0)
  w.Bits(1, 1);  // deblocking_filter_control_present_flag
  w.Bits(0, 1);  // constrained_intra_pred_flag
  w.Bits(0, 1);  // redundant_pic_cnt_present_flag
  std::vector<uint8_t> pps = {0x68};
  const std::vector<uint8_t> body = w.Finish();
  pps.insert(pps.end(), body.begin(), body.end());
  return pps;
}

VideoPacket PstH264Packet(std::vector<uint8_t> payload,
                          bool first,
                          std::vector<VideoNaluInfo> nalus,
                          bool aggregation = false) {
  VideoPacket p;
  p.codec = kVideoCodecFamilyH264;
  p.video_header.codec = kVideoCodecFamilyH264;
  p.video_header.is_first_packet_in_frame = first;
  p.payload = std::move(payload);
  auto list = std::make_shared<VideoNaluList>();
  list->packetization_type = aggregation ? kNaluAggregationPacket : 0;
  for (const auto& n : nalus)
    AppendNalu(list.get(), n);
  p.video_header.h264 = list;
  return p;
}

VideoNaluInfo PstNalu(uint8_t type, int32_t sps_id, int32_t pps_id) {
  VideoNaluInfo n;
  n.type = type;
  n.sps_id = sps_id;
  n.pps_id = pps_id;
  return n;
}

TEST(H264SpsPpsTrackerTest, StartCodeOnlyOnFirstPacketOfFrame) {
  NBRNetH264SpsPpsTracker tracker;
  VideoPacket first = PstH264Packet({0x41, 0xaa}, true, {PstNalu(1, -1, -1)});
  ASSERT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&first));
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1, 0x41, 0xaa}), first.payload);
  VideoPacket later = PstH264Packet({0x05, 0x06}, false, {});
  ASSERT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&later));
  EXPECT_EQ((std::vector<uint8_t>{0x05, 0x06}), later.payload);
}

struct StapCase {
  std::vector<uint8_t> payload;
  PacketVerdict verdict;
  std::vector<uint8_t> out;
};

TEST(H264SpsPpsTrackerTest, StapAIsSplitIntoNalUnits) {
  const StapCase cases[] = {
      {{0x18, 0x00, 0x02, 0x67, 0x42, 0x00, 0x01, 0x68},
       PacketVerdict::kInsert,
       {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68}},
      {{0x18}, PacketVerdict::kInsert, {}},
      // The last segment announces more octets than remain.
      {{0x18, 0x00, 0x01, 0x67, 0x00, 0x05, 0x68}, PacketVerdict::kDrop, {}},
      // A single octet where a length is due is not read as one.
      {{0x18, 0x00, 0x01, 0x67, 0x00},
       PacketVerdict::kInsert,
       {0, 0, 0, 1, 0x67}},
      {{0x18, 0x00}, PacketVerdict::kInsert, {}},
  };
  for (const auto& c : cases) {
    NBRNetH264SpsPpsTracker tracker;
    VideoPacket p = PstH264Packet(c.payload, true, {}, /*aggregation=*/true);
    EXPECT_EQ(c.verdict, tracker.ConvertPacket(&p));
    EXPECT_EQ(c.verdict == PacketVerdict::kInsert ? c.out : c.payload,
              p.payload);
  }
}

// Out-of-band sets go in front of the first packet of an IDR frame.
TEST(H264SpsPpsTrackerTest, OutOfBandSetsPrecedeIdr) {
  const std::vector<uint8_t> sps = PstBaselineSps(0, 10);
  const std::vector<uint8_t> pps = PstPps(0, 0);
  ASSERT_EQ(10u, sps.size());
  for (int existing : {1, 9}) {
    SCOPED_TRACE(existing);
    test::LogCapture logs;
    NBRNetH264SpsPpsTracker tracker;
    tracker.StoreParameterSets(sps, pps);
    ASSERT_TRUE(logs.Contains("Inserted SPS id 0 and PPS id 0"));
    std::vector<VideoNaluInfo> nalus(existing - 1, PstNalu(6, -1, -1));
    nalus.push_back(PstNalu(5, -1, 0));
    std::vector<uint8_t> idr(500, 0x11);
    idr[0] = 0x65;
    VideoPacket p = PstH264Packet(idr, true, nalus);
    ASSERT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&p));
    EXPECT_EQ(4 + sps.size() + 4 + pps.size() + 4 + 500, p.payload.size());
    EXPECT_EQ(std::vector<uint8_t>(sps.begin(), sps.end()),
              std::vector<uint8_t>(p.payload.begin() + 4,
                                   p.payload.begin() + 4 + sps.size()));
    EXPECT_EQ(320, p.width);
    EXPECT_EQ(240, p.height);
    const VideoNaluList& list = *p.video_header.h264;
    if (existing == 1) {
      ASSERT_EQ(3u, list.nal_unit_count);
      EXPECT_EQ(7, list.nal_units[1].type);
      EXPECT_EQ(8, list.nal_units[2].type);
      EXPECT_EQ(0, list.nal_units[2].pps_id);
    } else {
      EXPECT_EQ(9u, list.nal_unit_count);
      EXPECT_TRUE(logs.Contains("Not enough space in H.264 codec header"));
    }
  }
}

// An IDR whose PPS or SPS was never seen cannot start a decoder: a key
// frame is requested. Sets carried in the same packet count.
TEST(H264SpsPpsTrackerTest, IdrWithoutKnownParameterSetsRequestsKeyFrame) {
  {
    test::LogCapture logs;
    NBRNetH264SpsPpsTracker tracker;
    VideoPacket p = PstH264Packet({0x65, 1}, true, {PstNalu(5, -1, 0)});
    EXPECT_EQ(PacketVerdict::kRequestKeyFrame, tracker.ConvertPacket(&p));
    EXPECT_EQ((std::vector<uint8_t>{0x65, 1}), p.payload);
    EXPECT_TRUE(logs.Contains("No PPS with id << 0 received"));
  }
  {
    test::LogCapture logs;
    NBRNetH264SpsPpsTracker tracker;
    VideoPacket pps_only = PstH264Packet({0x68}, true, {PstNalu(8, 3, 0)});
    EXPECT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&pps_only));
    VideoPacket p = PstH264Packet({0x65, 1}, true, {PstNalu(5, -1, 0)});
    EXPECT_EQ(PacketVerdict::kRequestKeyFrame, tracker.ConvertPacket(&p));
    EXPECT_TRUE(logs.Contains("No SPS with id << 3 received"));
  }
  {
    NBRNetH264SpsPpsTracker tracker;
    VideoPacket p = PstH264Packet({0x65, 1}, true, {PstNalu(5, -1, -1)});
    EXPECT_EQ(PacketVerdict::kRequestKeyFrame, tracker.ConvertPacket(&p));
  }
  {
    // In-band sets ahead of the IDR in one STAP-A.
    NBRNetH264SpsPpsTracker tracker;
    VideoPacket p = PstH264Packet(
        {0x18, 0x00, 0x01, 0x67, 0x00, 0x01, 0x68, 0x00, 0x01, 0x65}, true,
        {PstNalu(7, 0, -1), PstNalu(8, 0, 0), PstNalu(5, -1, 0)}, true);
    p.width = 640;
    p.height = 480;
    EXPECT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&p));
    EXPECT_EQ(15u, p.payload.size());
    // A later IDR uses the recorded sets and size.
    VideoPacket idr = PstH264Packet({0x65, 1}, true, {PstNalu(5, -1, 0)});
    EXPECT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&idr));
    EXPECT_EQ(640, idr.width);
    // A later packet of the IDR frame is not checked.
    VideoPacket tail = PstH264Packet({0x65, 2}, false, {PstNalu(5, -1, 9)});
    EXPECT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&tail));
  }
}

TEST(H264SpsPpsTrackerTest, StoreParameterSetsRejectsBadInput) {
  const struct {
    std::vector<uint8_t> sps, pps;
    const char* log;
  } cases[] = {
      {{}, {0x68, 0xce}, "SPS size 0 is smaller than 1"},
      {{0x68, 0x42}, {0x68, 0xce}, "SPS Nalu header missing"},
      {PstBaselineSps(0, 0), {}, "PPS size 0 is smaller than 1"},
      {PstBaselineSps(0, 0), {0x67, 0x80}, "PPS Nalu header missing"},
      {{0x67}, PstPps(0, 0), "Failed to parse SPS."},
  };
  for (const auto& c : cases) {
    test::LogCapture logs;
    NBRNetH264SpsPpsTracker tracker;
    tracker.StoreParameterSets(c.sps, c.pps);
    EXPECT_TRUE(logs.Contains(c.log)) << c.log << "\n" << logs.All();
    EXPECT_FALSE(logs.Contains("Inserted SPS"));
  }
}

VideoPacket PstVc1Packet(bool first, std::vector<VideoNaluInfo> nalus) {
  VideoPacket p;
  p.codec = kVideoCodecFamilyVexoVC1;
  p.video_header.codec = kVideoCodecFamilyVexoVC1;
  p.video_header.is_first_packet_in_frame = first;
  p.payload = {0x26, 0x01, 0xaf};
  auto list = std::make_shared<VideoNaluList>();
  for (const auto& n : nalus)
    AppendNalu(list.get(), n);
  p.video_header.vexovc1 = list;
  return p;
}

VideoNaluInfo PstVc1Nalu(uint8_t type,
                         int32_t vps_id,
                         int32_t sps_id,
                         int32_t pps_id) {
  VideoNaluInfo n = PstNalu(type, sps_id, pps_id);
  n.vps_id = vps_id;
  return n;
}

TEST(VexoVC1TrackerTest, IrapNeedsKnownSetsWithLastInBandFallback) {
  test::LogCapture logs;
  NBRNetVexoVC1VpsSpsPpsTracker tracker;
  VideoPacket unknown = PstVc1Packet(true, {PstVc1Nalu(19, -1, -1, 0)});
  EXPECT_EQ(PacketVerdict::kRequestKeyFrame, tracker.ConvertPacket(&unknown));
  EXPECT_TRUE(logs.Contains("No PPS with id << 0 received"));

  // Sets seen in band; an IRAP naming an unknown PPS id falls back to the
  // last in-band one.
  VideoPacket sets =
      PstVc1Packet(true, {PstVc1Nalu(32, 0, -1, -1), PstVc1Nalu(33, 0, 1, -1),
                          PstVc1Nalu(34, -1, 1, 2)});
  sets.width = 1280;
  sets.height = 720;
  EXPECT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&sets));
  VideoPacket irap = PstVc1Packet(true, {PstVc1Nalu(19, -1, -1, 7)});
  EXPECT_EQ(PacketVerdict::kInsert, tracker.ConvertPacket(&irap));
  EXPECT_EQ(1280, irap.width);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1, 0x26, 0x01, 0xaf}), irap.payload);

  // An SPS naming a VPS never seen.
  NBRNetVexoVC1VpsSpsPpsTracker no_vps;
  VideoPacket partial =
      PstVc1Packet(true, {PstVc1Nalu(33, 4, 0, -1), PstVc1Nalu(34, -1, 0, 0),
                          PstVc1Nalu(20, -1, -1, 0)});
  EXPECT_EQ(PacketVerdict::kRequestKeyFrame, no_vps.ConvertPacket(&partial));
  EXPECT_TRUE(logs.Contains("No VPS with id << 4 received"));
}

TEST(VexoVC1TrackerTest, AggregationPacketWalk) {
  const StapCase cases[] = {
      {{0x60, 0x01, 0x00, 0x02, 0x40, 0x01},
       PacketVerdict::kInsert,
       {0, 0, 0, 1, 0x40, 0x01}},
      {{0x60, 0x01}, PacketVerdict::kInsert, {}},
      {{0x60, 0x01, 0x00}, PacketVerdict::kInsert, {}},
      {{0x60, 0x01, 0x00, 0x03, 0x40}, PacketVerdict::kDrop, {}},
  };
  for (const auto& c : cases) {
    NBRNetVexoVC1VpsSpsPpsTracker tracker;
    VideoPacket p = PstVc1Packet(true, {});
    p.video_header.vexovc1->packetization_type = kNaluAggregationPacket;
    p.payload = c.payload;
    EXPECT_EQ(c.verdict, tracker.ConvertPacket(&p));
    EXPECT_EQ(c.verdict == PacketVerdict::kInsert ? c.out : c.payload,
              p.payload);
  }
}

TEST(VexoVC1TrackerTest, ShortOutOfBandSetsAreRejected) {
  test::LogCapture logs;
  NBRNetVexoVC1VpsSpsPpsTracker tracker;
  tracker.StoreParameterSets({0x40, 0x01}, {0x42}, {0x44, 0x01});
  EXPECT_TRUE(logs.Contains("SPS size  1 is smaller than 2"));
  tracker.StoreParameterSets({0x40, 0x01}, {0x42, 0x01}, {0x44, 0x01});
  EXPECT_TRUE(logs.Contains("Failed to parse SPS."));
}

TEST(SpropParameterSetsTest, ParsesStrictBase64Halves) {
  NBRNetH264SpropParameterSets sprop;
  ASSERT_TRUE(sprop.ParseSprop("Z0IAHg==,aM48gA=="));
  EXPECT_EQ((std::vector<uint8_t>{0x67, 0x42, 0x00, 0x1e}), sprop.sps());
  EXPECT_EQ((std::vector<uint8_t>{0x68, 0xce, 0x3c, 0x80}), sprop.pps());

  const struct {
    const char* text;
    const char* log;
  } failures[] = {
      {",aM48gA==", "Invalid seperator position 0 *,aM48gA==*"},
      {"Z0IAHg==aM48gA==", "Invalid seperator position 18446744073709551615"},
      {"Z0IAHg==,", "Invalid seperator position 8"},
      {"Z0IAHg,aM48gA==", "Failed to decode sprop/sps *Z0IAHg,aM48gA==*"},
      {"Z0IA Hg==,aM48gA==", "Failed to decode sprop/sps"},
      {"Z0IAHg==,aM4*gA==", "Failed to decode sprop/pps"},
  };
  for (const auto& f : failures) {
    test::LogCapture logs;
    NBRNetH264SpropParameterSets parser;
    EXPECT_FALSE(parser.ParseSprop(f.text)) << f.text;
    EXPECT_TRUE(logs.Contains(f.log)) << logs.All();
  }
}

}  // namespace
}  // namespace nbr
