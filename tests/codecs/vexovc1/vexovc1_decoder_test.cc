#include "codecs/vexovc1/vexovc1_decoder.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/ref_manager.h"
#include "codecs/vexovc1/slice_data.h"
#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

using vexovc1_test::LogCapture;
using vexovc1_test::ReadFixture;
using vexovc1_test::SplitAccessUnits;

class DecoderHarness {
 public:
  explicit DecoderHarness(int variant = 0, int resync = 0, int wpp = 0) {
    INTERFACE_VC1_PARAM* param =
        variant ? vexovc1s_param_new() : vexovc1_param_new();
    vexovc1_param_set_frame_parallel(param, 0, 0);
    vexovc1_param_set_resync(param, resync);
    if (wpp)
      vexovc1_param_set_wpp(param, 1, wpp);
    decoder_ = variant ? vexovc1s_dec_open(param) : vexovc1_dec_open(param);
    vexovc1_param_free(param);
    frame_ = vexovc1_frame_new();
    packet_ = vexovc1_packet_new();
  }
  ~DecoderHarness() {
    vexovc1_packet_free(packet_);
    vexovc1_frame_free(frame_);
    vexovc1_dec_close(decoder_);
  }
  int32_t Decode(const std::vector<uint8_t>& unit,
                 int drop_non_ref = 0,
                 float drop_ratio = 0.0f) {
    vexovc1_packet_set(packet_, unit.empty() ? nullptr : unit.data(),
                       static_cast<int32_t>(unit.size()), drop_non_ref, 7, 7,
                       drop_ratio);
    return vexovc1_dec_decode(decoder_, packet_, frame_);
  }
  FrameContext* context() { return &decoder_->thread->frames[0]; }
  DEC_CONTEXT* decoder() { return decoder_; }
  INTERFACE_KQFRAME* frame() { return frame_; }

 private:
  DEC_CONTEXT* decoder_ = nullptr;
  INTERFACE_KQFRAME* frame_ = nullptr;
  INTERFACE_VC1_KQPACKET* packet_ = nullptr;
};

int NalType(const std::vector<uint8_t>& unit, int index) {
  auto spans = vexovc1_test::FindNalUnits(unit);
  return spans[index].type;
}

// Type of the first slice of an access unit.
int SliceType(const std::vector<uint8_t>& unit) {
  for (const auto& span : vexovc1_test::FindNalUnits(unit)) {
    if (span.type < 32)
      return span.type;
  }
  return -1;
}

TEST(VexoVc1DecoderTest, ParameterDefaultsVersionAndStrides) {
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->wpp_enable, 0);
  EXPECT_EQ(param->wpp_threads, 4);
  EXPECT_EQ(param->frame_parallel_enable, 1);
  EXPECT_EQ(param->frame_parallel_threads, 8);
  EXPECT_EQ(param->error_resync, 0);
  EXPECT_EQ(param->reserved1, 0);
  vexovc1_param_set_frame_parallel(param, 1, -3);
  DEC_CONTEXT* decoder = vexovc1_dec_open(param);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->frame_parallel_enable, 0);
  vexovc1_dec_close(decoder);
  vexovc1_param_set_frame_parallel(param, 1, 0);
  decoder = vexovc1_dec_open(param);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->frame_parallel_enable, 1);
  EXPECT_EQ(decoder->frame_parallel_threads, 1);
  vexovc1_dec_close(decoder);
  vexovc1_param_free(param);
  vexovc1_dec_close(nullptr);
  char version[16];
  memset(version, 'x', sizeof(version));
  vexovc1_get_version(version);
  EXPECT_STREQ(version, "dev2.0.0.3");
  EXPECT_EQ(version[11], 'x');
  EXPECT_EQ(vexovc1_luma_stride(1280), 1344);
  EXPECT_EQ(vexovc1_chroma_stride(1280), 672);
  EXPECT_EQ(vexovc1_frame_query(), 1);
  EXPECT_EQ(vexovc1_dec_decode(nullptr, nullptr, nullptr), 1);
}

TEST(VexoVc1DecoderTest, ConformanceWindowCropping) {
  INTERFACE_INNER_FRAME picture = {};
  std::vector<uint8_t> samples(100000);
  picture.width = 208;
  picture.height = 120;
  picture.chroma_format_idc = 1;
  picture.strides[0] = 272;
  picture.strides[1] = picture.strides[2] = 136;
  picture.planes[0] = samples.data() + 1000;
  picture.planes[1] = samples.data() + 50000;
  picture.planes[2] = samples.data() + 70000;
  picture.conf_win_left = 0;
  picture.conf_win_right = 2;
  picture.conf_win_top = 0;
  picture.conf_win_bottom = 4;
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  fill_output_frame(&picture, nullptr, frame);
  EXPECT_EQ(frame->width, 204);
  EXPECT_EQ(frame->height, 112);
  EXPECT_EQ(frame->plane[0], picture.planes[0]);
  EXPECT_EQ(frame->plane[1], picture.planes[1]);
  EXPECT_EQ(frame->plane_width[1], 102);
  picture.conf_win_left = 3;
  picture.conf_win_top = 1;
  fill_output_frame(&picture, nullptr, frame);
  EXPECT_EQ(frame->plane[0], picture.planes[0] + 272 * 2 + 6);
  EXPECT_EQ(frame->plane[1], picture.planes[1] + 136 + 3);
  EXPECT_EQ(frame->inner->width, 208);
  vexovc1_frame_free(frame);
}

// Both variants' getters copy the output frame's fields; the props getter
// returns the slice type and the planes getter clears the fourth entries.
TEST(VexoVc1DecoderTest, FrameGettersOfBothVariants) {
  struct Variant {
    INTERFACE_KQFRAME* (*frame_new)();
    void (*get_info)(const INTERFACE_KQFRAME*, int32_t*, int32_t*, int64_t*);
    int32_t (*get_props)(const INTERFACE_KQFRAME*,
                         int32_t*,
                         int32_t*,
                         int64_t*,
                         int64_t*,
                         int32_t*,
                         int32_t*,
                         int32_t*,
                         int32_t*,
                         int32_t*,
                         int32_t*);
    void (*get_planes)(const INTERFACE_KQFRAME*,
                       int32_t[4],
                       int32_t[4],
                       uint8_t* [4]);
    void (*frame_free)(INTERFACE_KQFRAME*);
  };
  const Variant kVariants[] = {
      {vexovc1_frame_new, vexovc1_frame_get_info, vexovc1_frame_get_props,
       vexovc1_frame_get_planes, vexovc1_frame_free},
      {vexovc1s_frame_new, vexovc1s_frame_get_info, vexovc1s_frame_get_props,
       vexovc1s_frame_get_planes, vexovc1s_frame_free}};
  uint8_t samples[3] = {};
  for (const Variant& v : kVariants) {
    INTERFACE_KQFRAME* frame = v.frame_new();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->inner, nullptr);
    frame->width = 204;
    frame->height = 112;
    frame->pts = 9000;
    frame->dts = 8000;
    frame->bit_depth = 8;
    frame->colour_primaries = 1;
    frame->transfer_characteristics = 13;
    frame->matrix_coeffs = 6;
    frame->chroma_format_idc = 1;
    frame->slice_type = 1;
    for (int i = 0; i < 3; ++i) {
      frame->plane_width[i] = i ? 102 : 204;
      frame->stride[i] = i ? 136 : 272;
      frame->plane[i] = samples + i;
    }
    int32_t width = 0, height = 0;
    int64_t pts = 0, dts = 0;
    v.get_info(frame, &width, &height, &pts);
    EXPECT_EQ(width, 204);
    EXPECT_EQ(height, 112);
    EXPECT_EQ(pts, 9000);
    int32_t depth = 0, primaries = 0, transfer = 0, matrix = 0, chroma = 0,
            type = -1;
    EXPECT_EQ(v.get_props(frame, &width, &height, &pts, &dts, &depth,
                          &primaries, &transfer, &matrix, &chroma, &type),
              1);
    EXPECT_EQ(dts, 8000);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(transfer, 13);
    EXPECT_EQ(matrix, 6);
    EXPECT_EQ(chroma, 1);
    EXPECT_EQ(type, 1);
    int32_t widths[4] = {-1, -1, -1, -1}, strides[4] = {-1, -1, -1, -1};
    uint8_t* planes[4] = {samples, samples, samples, samples};
    v.get_planes(frame, widths, strides, planes);
    EXPECT_EQ(widths[1], 102);
    EXPECT_EQ(strides[0], 272);
    EXPECT_EQ(planes[2], samples + 2);
    EXPECT_EQ(widths[3], 0);
    EXPECT_EQ(strides[3], 0);
    EXPECT_EQ(planes[3], nullptr);
    v.frame_free(frame);
  }
  INTERFACE_VC1_KQPACKET* packet = vexovc1s_packet_new();
  ASSERT_NE(packet, nullptr);
  vexovc1s_packet_set(packet, samples, 3, 1, 5, 4, 0.5f);
  EXPECT_EQ(packet->size, 3);
  EXPECT_EQ(packet->drop_ratio, 0.5f);
  vexovc1s_packet_free(packet);
  INTERFACE_VC1_PARAM* param = vexovc1s_param_new();
  vexovc1s_param_set_reserved(param, 7);
  EXPECT_EQ(param->reserved1, 7);
  vexovc1s_param_free(param);
}

TEST(VexoVc1DecoderTest, ScreenContentDecoderRefusesNormalStreams) {
  std::vector<uint8_t> stream = ReadFixture("basic_wpp.hevc");
  auto units = SplitAccessUnits(stream);
  ASSERT_FALSE(units.empty());
  LogCapture capture;
  DecoderHarness screen(1);
  EXPECT_EQ(screen.Decode(units[0]), 1);
  EXPECT_TRUE(capture.Contains(
      "vexovc1 [error]: kq_vc1_decode_frame():7077, NAL Fbit wrong"));
  EXPECT_EQ(screen.frame()->ready, 0);
}

TEST(VexoVc1DecoderTest, UnsupportedFormatsFailBeforeAnyPicture) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"main10.hevc", "unsupported stream: bit depth 10, chroma format 1"},
      {"main444.hevc", "decode vps failed"},
      {"main422_10.hevc", "decode vps failed"},
  };
  for (const Case& c : cases) {
    auto units = SplitAccessUnits(ReadFixture(c.file));
    ASSERT_FALSE(units.empty()) << c.file;
    LogCapture capture;
    DecoderHarness harness;
    for (const auto& unit : units)
      EXPECT_EQ(harness.Decode(unit), 1) << c.file;
    EXPECT_TRUE(capture.Contains(c.message)) << c.file << capture.All();
    EXPECT_EQ(harness.frame()->ready, 0);
    EXPECT_EQ(harness.Decode({}), 0);  // flush: nothing to output
    EXPECT_EQ(harness.frame()->ready, 0);
  }
}

TEST(VexoVc1DecoderTest, EveryPictureDecodesAndFlushOutputsTheRest) {
  auto units = SplitAccessUnits(ReadFixture("basic_wpp.hevc"));
  ASSERT_GE(units.size(), 10u);
  LogCapture capture;
  DecoderHarness harness;
  size_t output = 0;
  for (const auto& unit : units) {
    EXPECT_EQ(harness.Decode(unit), 0);
    output += harness.frame()->ready ? 1 : 0;
  }
  EXPECT_EQ(harness.context()->pictures_started,
            static_cast<int32_t>(units.size()));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(harness.Decode({}), 0);
    if (!harness.frame()->ready)
      break;
    ++output;
  }
  EXPECT_EQ(output, units.size());
  EXPECT_FALSE(capture.Contains("error")) << capture.All();
}

TEST(VexoVc1DecoderTest, DropNonReferencePictures) {
  auto units = SplitAccessUnits(ReadFixture("basic_wpp.hevc"));
  LogCapture capture;
  DecoderHarness harness;
  int skipped = 0;
  for (const auto& unit : units) {
    int type = SliceType(unit);
    int32_t result = harness.Decode(unit, 1);
    if (type == kNalTrailN) {
      EXPECT_EQ(result, 0);  // skipped, nothing decoded
      ++skipped;
    } else {
      EXPECT_EQ(result, 0);  // decoded
    }
  }
  EXPECT_GE(skipped, 2);
  EXPECT_EQ(harness.context()->skipped_count, skipped);
}

TEST(VexoVc1DecoderTest, DropRatioSkipsTheConfiguredShare) {
  auto units = SplitAccessUnits(ReadFixture("basic_wpp.hevc"));
  LogCapture capture;
  DecoderHarness harness;
  std::vector<int> results;
  for (const auto& unit : units) {
    if (SliceType(unit) == kNalTrailN)
      results.push_back(harness.Decode(unit, 0, 0.5f));
    else
      harness.Decode(unit, 0, 0.5f);
  }
  ASSERT_GE(results.size(), 2u);
  // The share of skipped pictures stays at or below the ratio: a TRAIL_N is
  // skipped only when skipping it keeps the share at most 0.5.
  const FrameContext* c = harness.context();
  EXPECT_GT(c->skipped_count, 0);
  EXPECT_LE(
      static_cast<float>(c->skipped_count),
      0.5f * static_cast<float>(c->skipped_count + c->decoded_count) + 0.5f);
  // Changing the ratio resets both counts.
  harness.Decode(units[0], 0, 0.25f);
  EXPECT_EQ(harness.context()->skipped_count, 0);
}

TEST(VexoVc1DecoderTest, RaslPicturesAfterAFirstCraAreSkipped) {
  auto units = SplitAccessUnits(ReadFixture("open_gop.hevc"));
  // Start at the first CRA, with the parameter sets of the first unit.
  size_t cra = 0;
  while (cra < units.size() && SliceType(units[cra]) != kNalCraNut)
    ++cra;
  ASSERT_LT(cra, units.size());
  std::vector<uint8_t> parameter_sets;
  for (const auto& span : vexovc1_test::FindNalUnits(units[0])) {
    if (span.type >= 32 && span.type <= 34) {
      parameter_sets.insert(parameter_sets.end(), {0, 0, 0, 1});
      parameter_sets.insert(parameter_sets.end(),
                            units[0].begin() + span.offset,
                            units[0].begin() + span.offset + span.size);
    }
  }
  std::vector<uint8_t> first = parameter_sets;
  first.insert(first.end(), units[cra].begin(), units[cra].end());
  LogCapture capture;
  DecoderHarness harness;
  EXPECT_EQ(harness.Decode(first), 0);
  // A CRA that starts decoding discards nothing but is marked so.
  EXPECT_EQ(harness.context()->irap_poc, harness.context()->current->poc);
  int rasl = 0;
  for (size_t i = cra + 1; i < units.size(); ++i) {
    int type = SliceType(units[i]);
    if (type == kNalCraNut || type == kNalIdrWRadl || type == kNalIdrNLp)
      break;
    int32_t result = harness.Decode(units[i]);
    if (type == kNalRaslN || type == kNalRaslR) {
      EXPECT_EQ(result, 0) << "RASL picture " << i;
      ++rasl;
    }
  }
  EXPECT_GE(rasl, 1);
}

TEST(VexoVc1DecoderTest, LostFirstSliceSegmentFailsTheAccessUnit) {
  auto units = SplitAccessUnits(ReadFixture("bpyramid_weightp.hevc"));
  LogCapture capture;
  DecoderHarness harness;
  harness.Decode(units[0]);
  // The second picture without its first slice segment.
  const std::vector<uint8_t>& unit = units[1];
  auto spans = vexovc1_test::FindNalUnits(unit);
  std::vector<uint8_t> damaged;
  bool dropped = false;
  for (const auto& span : spans) {
    if (span.type < 32 && !dropped) {
      dropped = true;
      continue;
    }
    damaged.insert(damaged.end(), {0, 0, 0, 1});
    damaged.insert(damaged.end(), unit.begin() + span.offset,
                   unit.begin() + span.offset + span.size);
  }
  ASSERT_TRUE(dropped);
  EXPECT_EQ(harness.Decode(damaged), 1);
  EXPECT_TRUE(capture.Contains(
      "frame_ctx is not initialized, maybe first slice is lost."));
}

TEST(VexoVc1DecoderTest, ResyncWaitsForAParameterSet) {
  auto units = SplitAccessUnits(ReadFixture("basic_wpp.hevc"));
  // The first access unit with its slice data cut short fails.
  auto spans = vexovc1_test::FindNalUnits(units[0]);
  std::vector<uint8_t> damaged;
  for (const auto& span : spans) {
    damaged.insert(damaged.end(), {0, 0, 0, 1});
    const size_t size = span.type < 32 ? 12 : span.size;
    damaged.insert(damaged.end(), units[0].begin() + span.offset,
                   units[0].begin() + span.offset + size);
  }
  LogCapture capture;
  DecoderHarness harness(0, 1);
  EXPECT_EQ(harness.Decode(damaged), 1);  // fails, enters resync
  EXPECT_EQ(harness.decoder()->state, kDecoderResync);
  size_t lines = LogCapture::Lines().size();
  harness.frame()->width = 1234;
  EXPECT_EQ(harness.Decode(units[1]), 1);  // a slice: dropped untouched
  EXPECT_EQ(LogCapture::Lines().size(), lines);
  EXPECT_EQ(harness.frame()->width, 1234);
  EXPECT_EQ(NalType(units[0], 0), kNalVps);
  EXPECT_EQ(harness.Decode(units[0]), 0);  // decoded again
  EXPECT_NE(harness.decoder()->state, kDecoderResync);
}

TEST(VexoVc1DecoderTest, DamagedPacketsAreErrors) {
  LogCapture capture;
  DecoderHarness harness;
  std::vector<uint8_t> junk = {0, 0, 1, 0x40, 0x01, 0xFF, 0xFF};
  INTERFACE_VC1_KQPACKET packet = {junk.data(), -5, 0, 0.0f, 0, 0};
  EXPECT_EQ(vexovc1_dec_decode(harness.decoder(), &packet, harness.frame()), 1);
  EXPECT_EQ(harness.Decode(junk), 1);
  EXPECT_TRUE(capture.Contains("decode vps failed"));
  // An active_parameter_sets SEI naming SPS 16.
  vexovc1_test::BitWriter sei;
  sei.U(129, 8);
  sei.U(3, 8);
  sei.U(0, 4);
  sei.Flag(false);
  sei.Flag(false);
  sei.Ue(0);
  sei.Ue(16);
  sei.Trailing();
  std::vector<uint8_t> unit = {0, 0, 1, 0x4E, 0x01};
  unit.insert(unit.end(), sei.bytes().begin(), sei.bytes().end());
  EXPECT_EQ(harness.Decode(unit), 1);
  EXPECT_TRUE(capture.Contains("invalid active_sps_id"));
  EXPECT_TRUE(capture.Contains("decode sei failed"));
  EXPECT_EQ(harness.Decode({0, 0}), 0);  // two octets hold nothing
}

// Reference manager: flush order, cyclic lists, bumping with no reordering.
class RefManagerTest : public ::testing::Test {
 protected:
  RefManagerTest() { memset(&manager_, 0, sizeof(manager_)); }
  DPB_PICTURE* Add(int32_t poc, int32_t flags, int32_t sequence = 0) {
    DPB_PICTURE* p = ref_manger_get_availbale_frame(&manager_);
    p->frame.pixel_buffer = &dummy_;  // occupied, never freed here
    p->frame.ref_count = 100;
    p->poc = poc;
    p->flags = flags;
    p->sequence = sequence;
    return p;
  }
  ref_manager manager_;
  uint8_t dummy_ = 0;
};

TEST_F(RefManagerTest, FlushOutputsInPocOrderOldestSequenceFirst) {
  Add(8, kPicNeededForOutput, 1);
  Add(4, kPicNeededForOutput, 0);
  Add(2, kPicNeededForOutput, 0);
  Add(0, kPicNeededForOutput, 1);
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < 5; ++i) {
    ref_manger_flush_output(&manager_, 1);
    if (!manager_.output_picture)
      break;
    order.push_back(
        {manager_.output_picture->sequence, manager_.output_picture->poc});
  }
  std::vector<std::pair<int, int>> expected = {{0, 2}, {0, 4}, {1, 0}, {1, 8}};
  EXPECT_EQ(order, expected);
}

TEST_F(RefManagerTest, ListsRepeatCyclicallyAndMissingUnusedReferencesPass) {
  SequenceParameterSet* sps = static_cast<SequenceParameterSet*>(
      kq_mallocz(sizeof(SequenceParameterSet), "SPS"));
  sps->log2_max_pic_order_cnt_lsb = 8;
  sps->sps_max_sub_layers = 1;
  PictureParameterSet pps = {};
  SliceHeader header = {};
  header.pic_order_cnt_val = 10;
  header.active_st_rps_idx = -1;
  header.own_st_rps.num_negative_pics = 3;
  header.own_st_rps.num_delta_pocs = 3;
  header.own_st_rps.delta_poc[0] = -1;
  header.own_st_rps.delta_poc[1] = -2;
  header.own_st_rps.delta_poc[2] = -5;  // missing, not used
  header.own_st_rps.used_by_curr_pic[0] = 1;
  header.own_st_rps.used_by_curr_pic[1] = 1;
  header.num_ref_idx_active[0] = 4;
  Add(9, kPicShortTermRef);
  Add(8, kPicShortTermRef);
  DPB_PICTURE* current = Add(10, kPicShortTermRef | kPicNeededForOutput);
  ASSERT_EQ(
      kq_vc1_make_ref_pic_lists_t(&manager_, 0, sps, &pps, &header, current),
      0);
  ASSERT_EQ(kq_vc1_ref_pic_lists_modification_t(&manager_, sps, &pps, &header,
                                                current),
            0);
  EXPECT_EQ(current->ref_poc[0][0], 9);
  EXPECT_EQ(current->ref_poc[0][1], 8);
  EXPECT_EQ(current->ref_poc[0][2], 9);
  EXPECT_EQ(current->ref_poc[0][3], 8);
  // A reference of another size is never used.
  LogCapture capture;
  manager_.initial_list[0][1]->frame.width = 64;
  EXPECT_EQ(kq_vc1_ref_pic_lists_modification_t(&manager_, sps, &pps, &header,
                                                current),
            1);
  EXPECT_TRUE(capture.Contains("reference picture (poc = 8) has another size"));
  manager_.initial_list[0][1]->frame.width = 0;
  // A used reference that is missing fails the picture.
  header.own_st_rps.used_by_curr_pic[2] = 1;
  EXPECT_EQ(
      kq_vc1_make_ref_pic_lists_t(&manager_, 0, sps, &pps, &header, current),
      1);
  EXPECT_TRUE(capture.Contains("reference picture (poc = 5) not found"));
  kq_free(sps, "SPS");
}

TEST_F(RefManagerTest, BumpingWithoutReorderingAndAFullDpb) {
  SequenceParameterSet* sps = static_cast<SequenceParameterSet*>(
      kq_mallocz(sizeof(SequenceParameterSet), "SPS"));
  sps->sps_max_sub_layers = 1;
  sps->max_num_reorder_pics[0] = 0;
  SliceHeader header = {};
  DPB_PICTURE* current = Add(3, kPicNeededForOutput | kPicShortTermRef);
  ref_manger_bump_output(&manager_, 0, sps, &header, current);
  ASSERT_NE(manager_.output_picture, nullptr);
  EXPECT_EQ(manager_.output_picture->poc, 3);
  // The picture output last survives removal marking.
  current->flags = 0;
  ref_manger_mark_removable(&manager_, 0, nullptr);
  EXPECT_EQ(current->removal_mark, 0);
  for (int i = 1; i < kDpbSlots; ++i)
    Add(100 + i, 0);
  LogCapture capture;
  EXPECT_EQ(ref_manger_get_availbale_frame(&manager_), nullptr);
  EXPECT_TRUE(capture.Contains(
      "ref  [error]: ref_manger_get_availbale_frame():40, no place in DPB"));
  kq_free(sps, "SPS");
}

}  // namespace
}  // namespace vexovc1

namespace vexovc1 {
namespace {

// Every CTU of every slice of the x265 streams parses to its
// end_of_slice_segment_flag (and wavefront substreams to their ends): this
// checks the context tables, the engine and the coding-tree syntax on real
// data.
class SliceSyntaxTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SliceSyntaxTest, EverySliceParsesToItsEnd) {
  auto units = SplitAccessUnits(ReadFixture(GetParam()));
  ASSERT_FALSE(units.empty());
  LogCapture capture;
  DecoderHarness harness;
  int parsed = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    harness.Decode(units[i]);
    ASSERT_FALSE(capture.Contains("slice data error"))
        << GetParam() << " unit " << i << ": " << capture.All();
    if (SliceType(units[i]) < 0)
      continue;
    // The last slice segment ends with the picture's last CTB, right at the
    // end of its data.
    const FrameContext* c = harness.context();
    const SequenceParameterSet* sps = c->active_sps;
    ASSERT_NE(sps, nullptr);
    EXPECT_EQ(c->local.last_ctb_addr + 1,
              sps->pic_width_in_ctbs_y * sps->pic_height_in_ctbs_y)
        << GetParam() << " unit " << i;
    EXPECT_LE(c->local.trailing_octets, 1) << GetParam() << " unit " << i;
    ++parsed;
  }
  EXPECT_FALSE(capture.Contains("decode slice header failed"));
  EXPECT_GT(parsed, 0);
}

INSTANTIATE_TEST_SUITE_P(X265Streams,
                         SliceSyntaxTest,
                         ::testing::Values("basic_wpp.hevc",
                                           "bpyramid_weightp.hevc",
                                           "tools_ctu16.hevc",
                                           "lossless_ctu64.hevc",
                                           "open_gop.hevc",
                                           "rows65_ctu16.hevc"));

}  // namespace
}  // namespace vexovc1

namespace vexovc1 {
namespace {

TEST(SaoSyntaxTest, RecordsAreFilledAndMergesCopy) {
  auto units = SplitAccessUnits(ReadFixture("tools_ctu16.hevc"));
  LogCapture capture;
  DecoderHarness harness;
  int applied = 0, merged = 0;
  for (const auto& unit : units) {
    harness.Decode(unit);
    const FrameContext* c = harness.context();
    ASSERT_NE(c->active_sps, nullptr);
    const uint32_t width = c->active_sps->pic_width_in_ctbs_y;
    const uint32_t total = width * c->active_sps->pic_height_in_ctbs_y;
    for (uint32_t a = 0; a < total; ++a) {
      const SaoParams* r =
          reinterpret_cast<const SaoParams*>(c->sao_param + 72u * a);
      if (r->type_idx[0] || r->type_idx[1])
        ++applied;
      if (r->merge_left || r->merge_up) {
        ++merged;
        const SaoParams* from = reinterpret_cast<const SaoParams*>(
            c->sao_param + 72u * (r->merge_left ? a - 1 : a - width));
        EXPECT_EQ(memcmp(r->type_idx, from->type_idx,
                         offsetof(SaoParams, merge_left)),
                  0)
            << a;
      }
      for (int comp = 0; comp < 3; ++comp) {
        if (r->type_idx[comp] == 2) {
          // Edge offsets: the first two positive, the last two negative.
          EXPECT_GE(r->offset_val[comp][1], 0);
          EXPECT_LE(r->offset_val[comp][4], 0);
        }
      }
      // The left neighbour of a CTB in the middle of a row is usable.
      if (a % width > 0 && (r->neighbours & 1u)) {
        const SaoParams* left =
            reinterpret_cast<const SaoParams*>(c->sao_param + 72u * (a - 1));
        EXPECT_TRUE(left->neighbours & 2u) << a;
      }
    }
  }
  EXPECT_GT(applied, 0);
  EXPECT_GT(merged, 0);
}

// Runs `decode` on a thread of its own and fails the test program when it
// does not return within a minute: a decoder that waits for ever would
// otherwise hold the test until CTest's time-out.
void ReturnsWithinAMinute(const std::function<void()>& decode) {
  std::packaged_task<void()> task(decode);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    fprintf(stderr, "the decoder did not return within 60 s\n");
    std::_Exit(1);
  }
  worker.join();
}

// Decodes `packets` and then flushes with `frame_threads` frame contexts
// (0: single-threaded); the results of the calls, flush steps included.
std::vector<int32_t> DecodeAll(const std::vector<std::vector<uint8_t>>& packets,
                               int frame_threads,
                               int drop_non_ref = 0,
                               float drop_ratio = 0.0f) {
  std::vector<int32_t> results;
  ReturnsWithinAMinute([&] {
    INTERFACE_VC1_PARAM* param = vexovc1_param_new();
    vexovc1_param_set_frame_parallel(param, frame_threads > 0, frame_threads);
    DEC_CONTEXT* decoder = vexovc1_dec_open(param);
    vexovc1_param_free(param);
    ASSERT_NE(decoder, nullptr);
    INTERFACE_KQFRAME* frame = vexovc1_frame_new();
    INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
    int64_t pts = 0;
    for (const auto& unit : packets) {
      vexovc1_packet_set(packet, unit.data(), static_cast<int32_t>(unit.size()),
                         drop_non_ref, pts, pts, drop_ratio);
      results.push_back(vexovc1_dec_decode(decoder, packet, frame));
      ++pts;
    }
    vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
    for (int i = 0; i < 40; ++i) {
      const int32_t result = vexovc1_dec_decode(decoder, packet, frame);
      results.push_back(result);
      if (result != 0 || !frame->ready)
        break;
    }
    vexovc1_packet_free(packet);
    vexovc1_frame_free(frame);
    vexovc1_dec_close(decoder);
  });
  return results;
}

// An access unit holding several pictures: the pictures it abandons stay in
// the DPB, where later pictures of other frame contexts name them (as
// references and co-located pictures) and wait on their rows. Each such
// unit is an error; the decoder returns from every call.
TEST(VexoVc1DecoderTest, AccessUnitsOfSeveralPicturesAreErrorsNotHangs) {
  LogCapture capture;
  for (const char* file : {"basic_wpp.hevc", "bpyramid_weightp.hevc"}) {
    auto units = SplitAccessUnits(ReadFixture(file));
    ASSERT_GE(units.size(), 8u) << file;
    // The first unit alone, then pairs of units merged into one packet.
    std::vector<std::vector<uint8_t>> packets = {units[0]};
    for (size_t i = 1; i + 1 < units.size(); i += 2) {
      std::vector<uint8_t> merged = units[i];
      merged.insert(merged.end(), units[i + 1].begin(), units[i + 1].end());
      packets.push_back(merged);
    }
    for (int threads : {0, 1, 3, 8}) {
      const std::vector<int32_t> results = DecodeAll(packets, threads);
      int errors = 0;
      for (int32_t result : results)
        errors += result != 0 ? 1 : 0;
      EXPECT_GE(errors, 1) << file << ", " << threads << " frame threads";
    }
  }
  EXPECT_TRUE(capture.Contains("another picture starts in the access unit"));
}

// The damaged stream the decoder's fuzzer found: three frame contexts,
// non-reference pictures dropped, a drop ratio of 0.5 and two packets, the
// first holding several pictures.
TEST(VexoVc1DecoderTest, FuzzedStreamOfSeveralPicturesReturns) {
  std::ifstream in(std::string(VEXO_TEST_DATA_DIR) +
                       "/../../fuzz/corpus/vexovc1_decode/"
                       "several_pictures_frame_threads.bin",
                   std::ios::binary);
  const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  ASSERT_GT(input.size(), 3u);
  ASSERT_EQ(input[0], 0x6c);  // the fuzzer's option octet
  const size_t chunk = (static_cast<size_t>(input[1]) << 8) | input[2];
  std::vector<std::vector<uint8_t>> packets;
  for (size_t at = 3; at < input.size(); at += chunk)
    packets.emplace_back(input.begin() + at,
                         input.begin() + std::min(input.size(), at + chunk));
  LogCapture capture;
  const std::vector<int32_t> results = DecodeAll(packets, 3, 1, 0.5f);
  EXPECT_FALSE(results.empty());
}

// The next frame context takes over the pictures, not the ones the previous
// context removed (it frees those itself) and not the output state.
TEST(VexoVc1DecoderTest, CopiedDpbLeavesRemovedPicturesToTheirContext) {
  static ref_manager from, to;
  memset(&from, 0, sizeof(from));
  memset(&to, 0, sizeof(to));
  uint8_t pixels[2][16];
  from.slots[0].frame.pixel_buffer = pixels[0];
  from.slots[0].poc = 8;
  from.slots[0].flags = kPicShortTermRef | kPicNeededForOutput;
  from.slots[3].frame.pixel_buffer = pixels[1];
  from.slots[3].poc = 4;
  from.slots[3].removal_mark = 1;
  from.output_picture = &from.slots[0];
  from.output = &from.slots[0].frame;
  from.last_output_poc = 2;
  from.num_pic_total_curr = 2;
  from.initial_list[0][0] = &from.slots[0];
  to.slots[5].poc = 99;  // stale copy from an earlier picture
  ref_manger_copy_dpb(&to, &from);
  EXPECT_EQ(to.slots[0].frame.pixel_buffer, pixels[0]);
  EXPECT_EQ(to.slots[0].poc, 8);
  EXPECT_EQ(to.slots[0].flags, kPicShortTermRef | kPicNeededForOutput);
  EXPECT_EQ(to.slots[3].frame.pixel_buffer, nullptr);
  EXPECT_EQ(to.slots[3].removal_mark, 0);
  EXPECT_EQ(to.slots[5].poc, 0);
  EXPECT_EQ(to.output, nullptr);
  EXPECT_EQ(to.output_picture, nullptr);
  EXPECT_EQ(to.initial_list[0][0], nullptr);
  EXPECT_EQ(to.num_pic_total_curr, 0);
  EXPECT_EQ(to.last_output_poc, 2);
  // The source keeps its removed slot for its own release.
  EXPECT_EQ(from.slots[3].frame.pixel_buffer, pixels[1]);
}

}  // namespace
}  // namespace vexovc1

namespace vexovc1 {
namespace {

// The access unit without the slice NAL units whose index (among the
// unit's slices) is in `drop`.
std::vector<uint8_t> WithoutSlices(const std::vector<uint8_t>& unit,
                                   const std::vector<int>& drop) {
  std::vector<uint8_t> out;
  int slice = 0;
  for (const auto& span : vexovc1_test::FindNalUnits(unit)) {
    if (span.type < 32 &&
        std::find(drop.begin(), drop.end(), slice++) != drop.end())
      continue;
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin() + span.offset,
               unit.begin() + span.offset + span.size);
  }
  return out;
}

// The block records and coding-unit grid of the frame context's last
// picture (cells of the CTB-aligned picture).
struct PictureRecords {
  std::vector<uint8_t> blocks;
  std::vector<uint8_t> grid;
};

PictureRecords Snapshot(const FrameContext* c) {
  const SequenceParameterSet* sps = c->local.sps;
  const size_t w4 = (sps->pic_width_in_ctbs_y << sps->ctb_log2_size_y) >> 2;
  const size_t h4 = (sps->pic_height_in_ctbs_y << sps->ctb_log2_size_y) >> 2;
  const uint8_t* blocks = reinterpret_cast<const uint8_t*>(c->blocks);
  PictureRecords r;
  r.blocks.assign(blocks, blocks + w4 * h4 * sizeof(BlockInfo));
  r.grid.assign(c->cu_grid, c->cu_grid + 3 * w4 * h4);
  return r;
}

struct LostSliceCase {
  const char* name;
  std::vector<int> drop;  // slice indices of the first picture
  int wpp_threads;
};

class LostSliceRecordsTest : public ::testing::TestWithParam<LostSliceCase> {};

// Records are not cleared per picture: the CTBs of lost slices must still
// read as cleared (block records 0, depth and skip 0, intra mode DC), also
// when the frame context decoded other pictures before, and the picture's
// records must not depend on what was decoded before it.
TEST_P(LostSliceRecordsTest, LostCtbsReadAsCleared) {
  const LostSliceCase& param = GetParam();
  auto units = SplitAccessUnits(ReadFixture("tools_ctu16.hevc"));
  ASSERT_GE(units.size(), 4u);
  // An IDR picture: its records do not depend on the pictures before it.
  ASSERT_TRUE(SliceType(units[0]) == kNalIdrWRadl ||
              SliceType(units[0]) == kNalIdrNLp);
  const std::vector<uint8_t> damaged = WithoutSlices(units[0], param.drop);
  LogCapture capture;
  DecoderHarness fresh(0, 0, param.wpp_threads);
  const int32_t fresh_result = fresh.Decode(damaged);
  const PictureRecords expected = Snapshot(fresh.context());

  DecoderHarness used(0, 0, param.wpp_threads);
  for (size_t i = 0; i < 4; ++i)
    ASSERT_EQ(used.Decode(units[i]), 0) << i;
  EXPECT_EQ(used.Decode(damaged), fresh_result);
  const PictureRecords got = Snapshot(used.context());
  EXPECT_TRUE(got.blocks == expected.blocks);
  EXPECT_TRUE(got.grid == expected.grid);

  // The slices of the fixture cover two CTB rows each.
  const FrameContext* c = used.context();
  const SequenceParameterSet* sps = c->local.sps;
  const uint32_t width = sps->pic_width_in_ctbs_y;
  const uint32_t side = 1u << (sps->ctb_log2_size_y - 2);
  const size_t w4 = width * side;
  const size_t cells = got.grid.size() / 3;
  for (int slice : param.drop) {
    for (uint32_t rs = slice * 2 * width; rs < (slice + 1) * 2 * width; ++rs) {
      for (uint32_t j = 0; j < side; ++j) {
        for (uint32_t i = 0; i < side; ++i) {
          const size_t cell =
              (rs / width * side + j) * w4 + rs % width * side + i;
          const uint8_t* b = got.blocks.data() + cell * sizeof(BlockInfo);
          EXPECT_TRUE(std::all_of(b, b + sizeof(BlockInfo),
                                  [](uint8_t v) { return v == 0; }))
              << "CTB " << rs;
          EXPECT_EQ(got.grid[cell], 0) << "CTB " << rs;
          EXPECT_EQ(got.grid[cells + cell], 0) << "CTB " << rs;
          EXPECT_EQ(got.grid[2 * cells + cell], 1) << "CTB " << rs;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slices,
    LostSliceRecordsTest,
    ::testing::Values(LostSliceCase{"Middle", {1}, 0},
                      LostSliceCase{"Last", {2}, 0},
                      LostSliceCase{"MiddleAndLast", {1, 2}, 0},
                      LostSliceCase{"MiddleOnWavefrontPool", {1}, 2},
                      LostSliceCase{"LastOnWavefrontPool", {2}, 2}),
    [](const ::testing::TestParamInfo<LostSliceCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace vexovc1
