#include "media_engine/video/nbr_vexovc1_vps_sps_pps_parser.h"

#include <string>
#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "gtest/gtest.h"
#include "tests/video/vexovc1_test_streams.h"

namespace nbr {
namespace nbr_vexovc1_vps_sps_pps_parser_test {

using vexovc1_test_streams::ExplicitSet;
using vexovc1_test_streams::Octets;
using vexovc1_test_streams::PpsParams;
using vexovc1_test_streams::PpsPayload;
using vexovc1_test_streams::RbspBuilder;
using vexovc1_test_streams::SpsParams;
using vexovc1_test_streams::SpsPayload;
using vexovc1_test_streams::VpsPayload;

std::vector<int32_t> Deltas(const ShortTermRefPicSet& set) {
  return std::vector<int32_t>(set.delta_poc,
                              set.delta_poc + set.number_of_pictures);
}

std::vector<bool> Used(const ShortTermRefPicSet& set) {
  return std::vector<bool>(set.used, set.used + set.number_of_pictures);
}

TEST(VexoVC1VpsParserTest, ProfileOnlyWithNinetySixBitsLeft) {
  const Octets bare = VpsPayload(5, false);
  auto vps = VexoVC1VpsParser::ParseVps(bare.data(), bare.size());
  ASSERT_TRUE(vps);
  EXPECT_EQ(5u, vps->vps_id);
  EXPECT_EQ(0u, vps->general_profile_idc);
  EXPECT_EQ(0u, vps->general_level_idc);

  const Octets full = VpsPayload(3, true);
  vps = VexoVC1VpsParser::ParseVps(full.data(), full.size());
  ASSERT_TRUE(vps);
  EXPECT_EQ(3u, vps->vps_id);
  EXPECT_EQ(1u, vps->general_profile_space);
  EXPECT_EQ(1u, vps->general_tier_flag);
  EXPECT_EQ(1u, vps->general_profile_idc);
  EXPECT_EQ(0x60000000u, vps->general_profile_compatibility_flags);
  EXPECT_EQ((uint64_t{0x9000} << 32) | 1, vps->general_constraint_flags);
  EXPECT_EQ(93u, vps->general_level_idc);

  // Shorter than the fixed 32 bits: absent.
  EXPECT_FALSE(VexoVC1VpsParser::ParseVps(full.data(), 3));
}

TEST(VexoVC1VpsParserTest, VpsIdTakesTheHighNibbleWithoutUnescaping) {
  uint32_t id = 99;
  EXPECT_FALSE(VexoVC1VpsParser::ParseVpsId(nullptr, 4, &id));
  const Octets data = {0xA0, 0x00, 0x03};
  EXPECT_FALSE(VexoVC1VpsParser::ParseVpsId(data.data(), 0, &id));
  EXPECT_EQ(99u, id);
  ASSERT_TRUE(VexoVC1VpsParser::ParseVpsId(data.data(), 1, &id));
  EXPECT_EQ(10u, id);
}

TEST(VexoVC1SpsParserTest, CroppedTo1080WithSubLayersAndScalingLists) {
  struct Case {
    const char* name;
    uint32_t sub_layers;
    bool scaling_lists;
    bool pcm;
    uint32_t chroma;
    uint32_t expected_height;
  } cases[] = {
      {"plain", 0, false, false, 1, 1080},
      {"sub_layers", 3, false, false, 1, 1080},
      {"scaling_lists_pcm", 6, true, true, 1, 1080},
      // 4:4:4 does not scale the window offsets.
      {"chroma444", 0, false, false, 3, 1084},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpsParams p;
    p.vps_id = 2;
    p.sps_id = 7;
    p.max_sub_layers_minus1 = c.sub_layers;
    p.scaling_lists = c.scaling_lists;
    p.pcm = c.pcm;
    p.chroma_format_idc = c.chroma;
    p.sets = {{{-1, -3}, {2}, {true, false}, {true}}, {{-2}, {}, {true}, {}}};
    p.long_term = true;
    p.lt_lsb = {5, 17};
    p.lt_used = {true, false};
    const Octets payload = SpsPayload(p);
    const auto sps = VexoVC1SpsParser::ParseSps(payload.data(), payload.size());
    ASSERT_TRUE(sps);
    EXPECT_EQ(1920, sps->width);
    EXPECT_EQ(static_cast<int32_t>(c.expected_height), sps->height);
    EXPECT_EQ(1088, sps->pic_height_in_luma_samples);
    EXPECT_EQ(4, sps->conf_win_bottom_offset);
    EXPECT_EQ(2, sps->vps_id);
    EXPECT_EQ(7, sps->sps_id);
    EXPECT_EQ(static_cast<int32_t>(c.chroma), sps->chroma_format_idc);
    EXPECT_EQ(c.pcm ? 1 : 0, sps->pcm_enabled_flag);
    EXPECT_EQ(1, sps->sample_adaptive_offset_enabled_flag);
    EXPECT_EQ(4, sps->log2_max_pic_order_cnt_lsb_minus4);
    ASSERT_EQ(2, sps->num_short_term_ref_pic_sets);
    ASSERT_EQ(2u, sps->short_term_ref_pic_sets.size());
    EXPECT_EQ((std::vector<int32_t>{-1, -3, 2}),
              Deltas(sps->short_term_ref_pic_sets[0]));
    EXPECT_EQ((std::vector<bool>{true, false, true}),
              Used(sps->short_term_ref_pic_sets[0]));
    EXPECT_EQ(2, sps->short_term_ref_pic_sets[0].number_of_negative_pictures);
    EXPECT_EQ(std::vector<int32_t>{-2},
              Deltas(sps->short_term_ref_pic_sets[1]));
    EXPECT_EQ(1, sps->long_term_ref_pics_present_flag);
    EXPECT_EQ(2, sps->num_long_term_ref_pics_sps);
    EXPECT_EQ(5, sps->lt_ref_pic_poc_lsb_sps[0]);
    EXPECT_EQ(17, sps->lt_ref_pic_poc_lsb_sps[1]);
    EXPECT_EQ(1, sps->used_by_curr_pic_lt_sps_flag[0]);
    EXPECT_EQ(0, sps->used_by_curr_pic_lt_sps_flag[1]);
    EXPECT_EQ(1, sps->sps_temporal_mvp_enabled_flag);
    EXPECT_EQ(1, sps->vui_parameters_present_flag);
  }
}

TEST(VexoVC1SpsParserTest, IdsOnlyModeStopsBehindTheSpsId) {
  SpsParams p;
  p.vps_id = 9;
  p.sps_id = 12;
  p.max_sub_layers_minus1 = 2;
  p.ids_only = true;
  const Octets payload = SpsPayload(p);
  uint32_t sps_id = 0;
  uint32_t vps_id = 0;
  ASSERT_TRUE(VexoVC1SpsParser::ParseSpsIds(payload.data(), payload.size(),
                                            &sps_id, &vps_id));
  EXPECT_EQ(12u, sps_id);
  EXPECT_EQ(9u, vps_id);
  EXPECT_FALSE(VexoVC1SpsParser::ParseSps(payload.data(), payload.size()));
  EXPECT_FALSE(
      VexoVC1SpsParser::ParseSpsIds(nullptr, payload.size(), &sps_id, &vps_id));
}

TEST(VexoVC1SpsParserTest, RangeErrorsKeepTheFieldsReadBefore) {
  {
    SpsParams p;
    p.raw_num_sets = 65;
    const Octets payload = SpsPayload(p);
    const auto sps = VexoVC1SpsParser::ParseSps(payload.data(), payload.size());
    ASSERT_TRUE(sps);
    EXPECT_EQ(1080, sps->height);
    EXPECT_EQ(1, sps->sample_adaptive_offset_enabled_flag);
    EXPECT_EQ(0, sps->num_short_term_ref_pic_sets);
    EXPECT_TRUE(sps->short_term_ref_pic_sets.empty());
    EXPECT_EQ(0, sps->sps_temporal_mvp_enabled_flag);
  }
  {
    // The second set declares 17 pictures: the first stays, the second and
    // third are left empty, and nothing behind the sets is read.
    SpsParams p;
    ExplicitSet big;
    for (int i = 1; i <= 17; ++i)
      big.negatives.push_back(-i);
    p.sets = {{{-1}, {}, {true}, {}}, big, {{-4}, {}, {true}, {}}};
    const Octets payload = SpsPayload(p);
    const auto sps = VexoVC1SpsParser::ParseSps(payload.data(), payload.size());
    ASSERT_TRUE(sps);
    ASSERT_EQ(3u, sps->short_term_ref_pic_sets.size());
    EXPECT_EQ(1, sps->short_term_ref_pic_sets[0].number_of_pictures);
    EXPECT_EQ(0, sps->short_term_ref_pic_sets[2].number_of_pictures);
    EXPECT_EQ(0, sps->sps_temporal_mvp_enabled_flag);
  }
  {
    SpsParams p;
    p.long_term = true;
    p.lt_lsb.assign(33, 1);
    p.lt_used.assign(33, true);
    const Octets payload = SpsPayload(p);
    const auto sps = VexoVC1SpsParser::ParseSps(payload.data(), payload.size());
    ASSERT_TRUE(sps);
    EXPECT_EQ(1, sps->long_term_ref_pics_present_flag);
    EXPECT_EQ(0, sps->num_long_term_ref_pics_sps);
    EXPECT_EQ(0, sps->lt_ref_pic_poc_lsb_sps[0]);
  }
  // A cut SPS is absent.
  const Octets payload = SpsPayload(SpsParams());
  EXPECT_FALSE(VexoVC1SpsParser::ParseSps(payload.data(), 12));
}

TEST(VexoVC1PpsParserTest, FieldsAndRangeErrors) {
  PpsParams good;
  good.pps_id = 3;
  good.sps_id = 1;
  good.dependent_slices = 1;
  good.output_flag_present = 1;
  good.extra_bits = 2;
  good.l0_default_minus1 = 3;
  good.l1_default_minus1 = 1;
  good.init_qp_minus26 = -4;
  good.weighted_pred = 1;
  good.weighted_bipred = 1;
  good.tiles = 1;
  good.scaling_lists = true;
  good.lists_modification = 1;
  auto payload = PpsPayload(good);
  auto pps = VexoVC1PpsParser::ParsePps(payload.data(), payload.size());
  ASSERT_TRUE(pps);
  EXPECT_EQ(3, pps->pps_id);
  EXPECT_EQ(1, pps->sps_id);
  EXPECT_EQ(1, pps->dependent_slice_segments_enabled_flag);
  EXPECT_EQ(1, pps->output_flag_present_flag);
  EXPECT_EQ(2, pps->num_extra_slice_header_bits);
  EXPECT_EQ(1, pps->cabac_init_present_flag);
  EXPECT_EQ(3, pps->num_ref_idx_l0_default_active_minus1);
  EXPECT_EQ(1, pps->num_ref_idx_l1_default_active_minus1);
  EXPECT_EQ(-4, pps->init_qp_minus26);
  EXPECT_EQ(1, pps->weighted_pred_flag);
  EXPECT_EQ(1, pps->weighted_bipred_flag);
  EXPECT_EQ(1, pps->lists_modification_present_flag);

  struct Case {
    const char* name;
    PpsParams params;
    int32_t l0;
    int32_t init_qp;
    int32_t weighted_pred;
  } cases[] = {
      {"l0_15",
       [] {
         PpsParams p = PpsParams();
         p.l0_default_minus1 = 15;
         p.init_qp_minus26 = 5;
         p.weighted_pred = 1;
         return p;
       }(),
       0, 0, 0},
      {"l1_15",
       [] {
         PpsParams p = PpsParams();
         p.l0_default_minus1 = 14;
         p.l1_default_minus1 = 15;
         p.init_qp_minus26 = 5;
         return p;
       }(),
       14, 0, 0},
      {"cb_13",
       [] {
         PpsParams p = PpsParams();
         p.cb_qp_offset = 13;
         p.init_qp_minus26 = 5;
         p.weighted_pred = 1;
         return p;
       }(),
       0, 5, 0},
      {"tiles_1x1",
       [] {
         PpsParams p = PpsParams();
         p.tiles = 1;
         p.tile_columns_minus1 = 0;
         p.tile_rows_minus1 = 0;
         p.weighted_pred = 1;
         p.lists_modification = 1;
         return p;
       }(),
       0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    payload = PpsPayload(c.params);
    pps = VexoVC1PpsParser::ParsePps(payload.data(), payload.size());
    ASSERT_TRUE(pps);
    EXPECT_EQ(1, pps->cabac_init_present_flag);
    EXPECT_EQ(c.l0, pps->num_ref_idx_l0_default_active_minus1);
    EXPECT_EQ(c.init_qp, pps->init_qp_minus26);
    EXPECT_EQ(c.weighted_pred, pps->weighted_pred_flag);
    EXPECT_EQ(0, pps->lists_modification_present_flag);
  }

  uint32_t pps_id = 0;
  uint32_t sps_id = 0;
  payload = PpsPayload(good);
  ASSERT_TRUE(VexoVC1PpsParser::ParsePpsIds(payload.data(), payload.size(),
                                            &pps_id, &sps_id));
  EXPECT_EQ(3u, pps_id);
  EXPECT_EQ(1u, sps_id);
  const Octets zeros = {0, 0, 0};
  EXPECT_FALSE(VexoVC1PpsParser::ParsePpsIds(zeros.data(), zeros.size(),
                                             &pps_id, &sps_id));
}

TEST(VexoVC1PpsParserTest, PpsIdFromSliceSegmentByNalType) {
  // 1 | 0 | 00110 | stop bit: IRAP types skip the 0 flag and read the id 5;
  // the others read 0001101 as the id 12.
  const Octets data = RbspBuilder().U(1, 1).U(0, 1).Ue(5).Finish();
  ASSERT_EQ(Octets{0x8D}, data);
  const struct {
    uint8_t type;
    uint32_t expected;
  } cases[] = {{1, 12}, {15, 12}, {16, 5}, {19, 5}, {21, 5}, {23, 5}, {24, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(c.expected, VexoVC1PpsParser::ParsePpsIdFromSliceSegment(
                              data.data(), data.size(), c.type));
  }
  const Octets two_zeros = {0, 0};
  EXPECT_EQ(0xFFFFFFFFu, VexoVC1PpsParser::ParsePpsIdFromSliceSegment(
                             two_zeros.data(), two_zeros.size(), 1));
  EXPECT_EQ(0xFFFFFFFFu, VexoVC1PpsParser::ParsePpsIdFromSliceSegment(
                             two_zeros.data(), two_zeros.size(), 19));
}

// Parses the sets into a vector the way an SPS does and returns the results.
std::vector<int> ParseSets(const Octets& rbsp,
                           int count,
                           std::vector<ShortTermRefPicSet>* sets) {
  NbrBitReader reader(rbsp.data(), rbsp.size());
  sets->assign(static_cast<size_t>(count), ShortTermRefPicSet());
  ShortTermRefPicSetContext context;
  context.num_short_term_ref_pic_sets = count;
  context.sets = sets;
  std::vector<int> results;
  for (int i = 0; i < count; ++i)
    results.push_back(
        parseShortTermRefPicSet(&context, &reader, &(*sets)[i], i));
  return results;
}

TEST(ShortTermRefPicSetTest, PredictedSetRunsFromClosestNegative) {
  // Set 0: -1, -3 (both used). Set 1 predicted from it with delta_rps -1
  // and every flag used: -2, -4 and the reference picture itself, -1.
  RbspBuilder b;
  b.Ue(2).Ue(0).Ue(0).U(1, 1).Ue(1).U(1, 1);
  b.U(1, 1).U(1, 1).Ue(0).U(1, 1).U(1, 1).U(1, 1);
  const Octets rbsp = b.Finish();
  std::vector<ShortTermRefPicSet> sets;
  EXPECT_EQ((std::vector<int>{0, 0}), ParseSets(rbsp, 2, &sets));
  const ShortTermRefPicSet& set = sets[1];
  EXPECT_TRUE(set.inter_rps_prediction);
  EXPECT_EQ(-1, set.delta_rps);
  EXPECT_EQ(3, set.num_ref_idc);
  EXPECT_EQ((std::vector<int32_t>{-1, -2, -4}), Deltas(set));
  EXPECT_EQ(3, set.number_of_negative_pictures);
  EXPECT_EQ(0, set.number_of_positive_pictures);
}

TEST(ShortTermRefPicSetTest, PredictionKeepsFlagsWithTheirPictures) {
  // Set 0: -2 (used), +1 (used), +3 (unused). Set 1 predicted with
  // delta_rps +1: -2 → -1 unused-but-kept (ref_idc 2), +1 → +2 used,
  // +3 dropped (ref_idc 0), and the reference picture itself → +1 used.
  RbspBuilder b;
  b.Ue(1).Ue(2).Ue(1).U(1, 1).Ue(0).U(1, 1).Ue(1).U(0, 1);
  b.U(1, 1).U(0, 1).Ue(0);
  b.U(0, 1).U(1, 1);  // j 0: unused, kept
  b.U(1, 1);          // j 1: used
  b.U(0, 1).U(0, 1);  // j 2: dropped
  b.U(1, 1);          // j 3 (the reference picture): used
  const Octets rbsp = b.Finish();
  std::vector<ShortTermRefPicSet> sets;
  EXPECT_EQ((std::vector<int>{0, 0}), ParseSets(rbsp, 2, &sets));
  const ShortTermRefPicSet& set = sets[1];
  EXPECT_EQ((std::vector<int32_t>{-1, 1, 2}), Deltas(set));
  EXPECT_EQ((std::vector<bool>{false, true, true}), Used(set));
  EXPECT_EQ(2, set.get_ref_idc(0));
  EXPECT_EQ(1, set.get_ref_idc(1));
  EXPECT_EQ(0, set.get_ref_idc(2));
  EXPECT_EQ(1, set.get_ref_idc(3));
  EXPECT_EQ(4, set.num_ref_idc);
  EXPECT_EQ(1, set.number_of_negative_pictures);
  EXPECT_EQ(2, set.number_of_positive_pictures);
}

TEST(ShortTermRefPicSetTest, SixteenPictureBoundAndBadReferences) {
  std::vector<ShortTermRefPicSet> sets;
  {
    // 16 pictures fit; 17 are refused with 2.
    RbspBuilder b;
    b.Ue(10).Ue(6);
    for (int i = 0; i < 16; ++i)
      b.Ue(0).U(1, 1);
    b.U(0, 1).Ue(16).Ue(1);
    for (int i = 0; i < 17; ++i)
      b.Ue(0).U(1, 1);
    EXPECT_EQ((std::vector<int>{0, 2}), ParseSets(b.Finish(), 2, &sets));
    EXPECT_EQ(16, sets[0].number_of_pictures);
  }
  {
    // A predicted set from 16 pictures that keeps all 17 entries.
    RbspBuilder b;
    b.Ue(16).Ue(0);
    for (int i = 0; i < 16; ++i)
      b.Ue(0).U(1, 1);
    b.U(1, 1).U(1, 1).Ue(0);
    for (int i = 0; i < 17; ++i)
      b.U(1, 1);
    EXPECT_EQ((std::vector<int>{0, 2}), ParseSets(b.Finish(), 2, &sets));
  }
  {
    // From a slice (index = count): delta_idx_minus1 beyond the sets.
    RbspBuilder b;
    b.Ue(1).Ue(0).Ue(0).U(1, 1);
    const Octets sps_sets = b.Finish();
    ParseSets(sps_sets, 1, &sets);
    const Octets slice = RbspBuilder().U(1, 1).Ue(1).U(0, 1).Ue(0).Finish();
    NbrBitReader reader(slice.data(), slice.size());
    ShortTermRefPicSetContext context;
    context.num_short_term_ref_pic_sets = 1;
    context.sets = &sets;
    ShortTermRefPicSet set;
    EXPECT_EQ(2, parseShortTermRefPicSet(&context, &reader, &set, 1));
    EXPECT_EQ(2, parseShortTermRefPicSet(nullptr, &reader, &set, 1));
    EXPECT_EQ(2, parseShortTermRefPicSet(&context, &reader, nullptr, 1));
  }
  {
    // A cut set is a failed read.
    const Octets cut = {0x20};
    NbrBitReader reader(cut.data(), 0);
    ShortTermRefPicSetContext context;
    ShortTermRefPicSet set;
    EXPECT_EQ(1, parseShortTermRefPicSet(&context, &reader, &set, 0));
  }
}

}  // namespace nbr_vexovc1_vps_sps_pps_parser_test
}  // namespace nbr
