#include "codecs/vexovc1/slice_header.h"

#include <functional>
#include <string>
#include <vector>

#include "codecs/vexovc1/vexovc1_log.h"
#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

using vexovc1_test::BitWriter;

// Parameter sets made as records: 128x64 luma, CTB 16 (8 x 4 CTBs), POC
// LSBs of 8 bits, two SPS short-term sets.
class SliceHeaderFixture {
 public:
  SliceHeaderFixture() {
    vps_ = static_cast<VideoParameterSet*>(
        kq_mallocz(sizeof(VideoParameterSet), "VPS"));
    sps_ = static_cast<SequenceParameterSet*>(
        kq_mallocz(sizeof(SequenceParameterSet), "SPS"));
    pps_ = static_cast<PictureParameterSet*>(
        kq_mallocz(sizeof(PictureParameterSet), "PPS"));
    vps_table_[0] = vps_;
    sps_table_[0] = sps_;
    pps_table_[0] = pps_;
    sps_->chroma_format_idc = sps_->chroma_array_type = 1;
    sps_->pic_width_in_luma_samples = 128;
    sps_->pic_height_in_luma_samples = 64;
    sps_->ctb_log2_size_y = 4;
    sps_->pic_width_in_ctbs_y = 8;
    sps_->pic_height_in_ctbs_y = 4;
    sps_->bit_depth_luma = 8;
    sps_->log2_max_pic_order_cnt_lsb = 8;
    sps_->num_short_term_ref_pic_sets = 2;
    sps_->st_rps[0].num_negative_pics = 1;
    sps_->st_rps[0].num_delta_pocs = 1;
    sps_->st_rps[0].delta_poc[0] = -1;
    sps_->st_rps[0].used_by_curr_pic[0] = 1;
    sps_->st_rps[1] = sps_->st_rps[0];
    sps_->st_rps[1].num_delta_pocs = 2;
    sps_->st_rps[1].delta_poc[1] = 1;
    sps_->st_rps[1].used_by_curr_pic[1] = 1;
    sps_->long_term_ref_pics_present_flag = 1;
    pps_->num_ref_idx_l0_default_active = 1;
    pps_->num_ref_idx_l1_default_active = 1;
    pps_->init_qp = 26;
    pps_->num_tile_columns = pps_->num_tile_rows = 1;
  }
  ~SliceHeaderFixture() {
    release_slice_header(&header_);
    kq_free(vps_, "VPS");
    kq_free(sps_, "SPS");
    kq_free(pps_, "PPS");
  }

  // A P or B slice of a TRAIL_R picture; `body` writes from
  // num_ref_idx_active_override_flag up to, not including,
  // five_minus_max_num_merge_cand.
  struct Slice {
    bool first = true;
    uint32_t address = 0;
    int type = 1;
    int st_rps_idx = 1;
    uint32_t lt_pics = 0;
    std::function<void(BitWriter*)> body;
    int32_t qp_delta = 0;
    uint32_t entry_points = 0;
    bool bad_alignment = false;
  };

  std::vector<uint8_t> Write(const Slice& s, int variant = 0) {
    BitWriter w;
    w.Flag(s.first);
    w.Ue(0);  // pps id
    if (!s.first) {
      if (pps_->dependent_slice_segments_enabled_flag)
        w.Flag(false);
      w.U(s.address, 5);
    }
    w.U(0, pps_->num_extra_slice_header_bits);
    if (variant == 1)
      w.U(0x3FF, 10);
    w.Ue(s.type);
    w.U(5, 8);  // POC LSB
    w.Flag(true);
    w.U(s.st_rps_idx, 1);
    w.Ue(s.lt_pics);
    for (uint32_t i = 0; i < s.lt_pics; ++i) {
      w.U(i, 8);
      w.Flag(false);
      w.Flag(false);
    }
    if (s.type != 2) {
      if (s.body) {
        s.body(&w);
      } else {
        w.Flag(false);
      }
      if (s.type == 0)
        w.Flag(false);  // mvd_l1_zero_flag
      w.Ue(0);          // five_minus_max_num_merge_cand
    }
    w.Se(s.qp_delta);
    if (pps_->tiles_enabled_flag || pps_->entropy_coding_sync_enabled_flag) {
      w.Ue(s.entry_points);
      if (s.entry_points) {
        w.Ue(7);
        for (uint32_t i = 0; i < s.entry_points; ++i)
          w.U(i, 8);
      }
    }
    w.Flag(!s.bad_alignment);
    w.AlignZero();
    w.U(0xAB, 8);  // slice data
    return w.bytes();
  }

  int Parse(const std::vector<uint8_t>& rbsp, int variant = 0) {
    reader_.Init(rbsp.data(), static_cast<uint32_t>(rbsp.size()));
    return parse_slice_segment_header(vps_table_, sps_table_, pps_table_,
                                      variant, 3, &reader_, &header_, 1, 0,
                                      &prev_tid0_);
  }

  VideoParameterSet* vps_table_[kMaxVps] = {};
  SequenceParameterSet* sps_table_[kMaxSps] = {};
  PictureParameterSet* pps_table_[kMaxPps] = {};
  VideoParameterSet* vps_;
  SequenceParameterSet* sps_;
  PictureParameterSet* pps_;
  SliceHeader header_ = {};
  BitReader reader_;
  int32_t prev_tid0_ = 0;
};

class SliceHeaderTest : public ::testing::Test, public SliceHeaderFixture {};
using Slice = SliceHeaderFixture::Slice;

TEST_F(SliceHeaderTest, ValidSliceAndPictureOrderCount) {
  prev_tid0_ = 250;  // MSB 0, LSB 250: LSB 5 wraps to POC 261
  ASSERT_EQ(Parse(Write(Slice())), 0);
  EXPECT_EQ(header_.pic_order_cnt_val, 261);
  EXPECT_EQ(prev_tid0_, 261);
  EXPECT_EQ(header_.num_pic_total_curr, 2u);
  EXPECT_EQ(header_.slice_qp_y, 26);
  EXPECT_EQ(header_.max_num_merge_cand, 5);
  EXPECT_EQ(header_.slice_data_offset + 1,
            Write(Slice()).size());  // stands on the slice data
}

struct HeaderCase {
  const char* what;
  std::function<void(Slice*, PictureParameterSet*, SequenceParameterSet*)>
      change;
  const char* message;  // null: accepted
};

TEST_F(SliceHeaderTest, RangeChecksAndTheirMessages) {
  const HeaderCase cases[] = {
      // Limits of the picture parameter set that depend on the sequence's
      // (8-bit samples, CTB 16, so the coding tree is one level deep here).
      {"init_qp 0",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet*) {
         p->init_qp = 0;
       },
       nullptr},
      {"init_qp -1 at 8 bits",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet*) {
         p->init_qp = -1;
       },
       "init_qp out of range\n"},
      {"qp delta depth = tree depth",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet* q) {
         q->log2_diff_max_min_luma_coding_block_size = 1;
         p->cu_qp_delta_enabled_flag = 1;
         p->diff_cu_qp_delta_depth = 1;
       },
       nullptr},
      {"qp delta depth > tree depth",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet* q) {
         q->log2_diff_max_min_luma_coding_block_size = 1;
         p->cu_qp_delta_enabled_flag = 1;
         p->diff_cu_qp_delta_depth = 2;
       },
       "diff_cu_qp_delta_depth out of range\n"},
      {"merge level = ctb",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet*) {
         p->log2_parallel_merge_level = 4;
       },
       nullptr},
      {"merge level > ctb",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet*) {
         p->log2_parallel_merge_level = 5;
       },
       "log2_parallel_merge_level out of range\n"},
      {"transform skip = max tb",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet* q) {
         q->max_tb_log2_size_y = 4;
         p->transform_skip_enabled_flag = 1;
         p->log2_max_transform_skip_size = 4;
       },
       nullptr},
      {"transform skip > max tb",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet* q) {
         q->max_tb_log2_size_y = 4;
         p->transform_skip_enabled_flag = 1;
         p->log2_max_transform_skip_size = 5;
       },
       "log2_max_transform_skip_block_size out of range\n"},
      {"pps palette = predictor size",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet* q) {
         q->palette_max_predictor_size = 4;
         p->pps_palette_predictor_initializers_present_flag = 1;
         p->pps_num_palette_predictor_initializers = 4;
         p->luma_bit_depth_entry = p->chroma_bit_depth_entry = 8;
         q->bit_depth_chroma[0] = q->bit_depth_chroma[1] = 8;
       },
       nullptr},
      {"pps palette > predictor size",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet* q) {
         q->palette_max_predictor_size = 4;
         p->pps_palette_predictor_initializers_present_flag = 1;
         p->pps_num_palette_predictor_initializers = 5;
         p->luma_bit_depth_entry = p->chroma_bit_depth_entry = 8;
         q->bit_depth_chroma[0] = q->bit_depth_chroma[1] = 8;
       },
       "pps palette predictor initializers out of range\n"},
      {"pps palette entry depth 10 at 8 bits",
       [](Slice*, PictureParameterSet* p, SequenceParameterSet* q) {
         q->palette_max_predictor_size = 4;
         p->pps_palette_predictor_initializers_present_flag = 1;
         p->pps_num_palette_predictor_initializers = 4;
         p->luma_bit_depth_entry = 10;
         p->chroma_bit_depth_entry = 8;
         q->bit_depth_chroma[0] = q->bit_depth_chroma[1] = 8;
       },
       "palette entry bit depth differs from the sps\n"},
      {"16 refs",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->body = [](BitWriter* w) {
           w->Flag(true);
           w->Ue(15);
         };
       },
       nullptr},
      {"17 refs",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->body = [](BitWriter* w) {
           w->Flag(true);
           w->Ue(16);
         };
       },
       "too many ref pics\n"},
      {"32 long-term",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->lt_pics = 32;
       },
       nullptr},
      {"33 long-term",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->lt_pics = 33;
       },
       "invalid long term rps\n"},
      {"set index beyond the sets",
       [](Slice*, PictureParameterSet*, SequenceParameterSet* sps) {
         sps->num_short_term_ref_pic_sets = 3;
       },
       nullptr},
      {"qp 51",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->qp_delta = 25;
       },
       nullptr},
      {"qp 52",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->qp_delta = 26;
       },
       "slice_qp out of range\n"},
      {"qp 0",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->qp_delta = -26;
       },
       nullptr},
      {"qp -1",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->qp_delta = -27;
       },
       "slice_qp out of range\n"},
      {"alignment",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->bad_alignment = true;
       },
       "byte align failed\n"},
      {"slice type 3",
       [](Slice* s, PictureParameterSet*, SequenceParameterSet*) {
         s->type = 3;
       },
       "slice type unrecognizable\n"},
      {"no ref frames",
       [](Slice*, PictureParameterSet*, SequenceParameterSet* sps) {
         sps->st_rps[1].used_by_curr_pic[0] = 0;
         sps->st_rps[1].used_by_curr_pic[1] = 0;
       },
       "no ref frames\n"},
      {"current picture as reference",
       [](Slice*, PictureParameterSet* pps, SequenceParameterSet* sps) {
         sps->st_rps[1].used_by_curr_pic[0] = 0;
         sps->st_rps[1].used_by_curr_pic[1] = 0;
         pps->pps_curr_pic_ref_enabled_flag = 1;
       },
       nullptr},
      {"list entry beyond NumPicTotalCurr",
       [](Slice* s, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->lists_modification_present_flag = 1;
         s->body = [](BitWriter* w) {
           w->Flag(false);
           w->Flag(true);
           w->U(1, 1);  // entry 1 of 2: fine
         };
       },
       nullptr},
      {"weight denominator 8",
       [](Slice* s, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->weighted_pred_flag = 1;
         s->body = [](BitWriter* w) {
           w->Flag(false);
           w->Ue(8);
           w->Se(0);
           w->Flag(false);
           w->Flag(false);
         };
       },
       "invalid weight denominator\n"},
      {"luma offset 128",
       [](Slice* s, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->weighted_pred_flag = 1;
         s->body = [](BitWriter* w) {
           w->Flag(false);
           w->Ue(6);
           w->Se(0);
           w->Flag(true);
           w->Flag(false);
           w->Se(3);
           w->Se(128);
         };
       },
       "invalid weight or offset\n"},
      {"wavefront entry points 3",
       [](Slice* s, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->entropy_coding_sync_enabled_flag = 1;
         s->entry_points = 3;
       },
       nullptr},
      {"wavefront entry points 4",
       [](Slice* s, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->entropy_coding_sync_enabled_flag = 1;
         s->entry_points = 4;
       },
       "num_entry_point_offset out of range\n"},
      {"tiles and wavefronts, 2 columns x 4 rows - 1 entry points",
       [](Slice* s, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->entropy_coding_sync_enabled_flag = 1;
         pps->tiles_enabled_flag = 1;
         pps->uniform_spacing_flag = 1;
         pps->num_tile_columns = 2;
         s->entry_points = 7;
       },
       nullptr},
      {"tiles and wavefronts, one entry point too many",
       [](Slice* s, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->entropy_coding_sync_enabled_flag = 1;
         pps->tiles_enabled_flag = 1;
         pps->uniform_spacing_flag = 1;
         pps->num_tile_columns = 2;
         s->entry_points = 8;
       },
       "num_entry_point_offset out of range\n"},
      {"9 tile columns over 8 CTB columns",
       [](Slice*, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->tiles_enabled_flag = 1;
         pps->uniform_spacing_flag = 1;
         pps->num_tile_columns = 9;
       },
       "num_tile_columns out of range\n"},
      {"explicit widths leave no last column",
       [](Slice*, PictureParameterSet* pps, SequenceParameterSet*) {
         pps->tiles_enabled_flag = 1;
         pps->num_tile_columns = 2;
         pps->column_width[0] = 8;
       },
       "num_tile_columns out of range\n"},
  };
  for (const HeaderCase& c : cases) {
    SliceHeaderFixture fresh;  // fresh records per case
    Slice slice;
    c.change(&slice, fresh.pps_, fresh.sps_);
    std::vector<uint8_t> rbsp;
    if (std::string(c.what) == "set index beyond the sets") {
      // Two index bits: 2 is the last set, 3 lies beyond.
      for (int idx : {2, 3}) {
        BitWriter w;
        w.Flag(true);
        w.Ue(0);
        w.Ue(2);  // I slice
        w.U(5, 8);
        w.Flag(true);
        w.U(idx, 2);
        w.Ue(0);
        w.Se(0);
        w.Flag(true);
        w.AlignZero();
        vexovc1_test::LogCapture capture;
        EXPECT_EQ(fresh.Parse(w.bytes()), idx == 2 ? 0 : 1) << c.what;
        if (idx == 3) {
          EXPECT_TRUE(
              capture.Contains("short_term_ref_pic_set_idx out of range"));
        }
      }
      continue;
    }
    rbsp = fresh.Write(slice);
    vexovc1_test::LogCapture capture;
    int result = fresh.Parse(rbsp);
    if (!c.message) {
      EXPECT_EQ(result, 0) << c.what << ": " << capture.All();
    } else {
      EXPECT_EQ(result, 1) << c.what;
      EXPECT_TRUE(
          capture.Contains(std::string("vexovc1 [error]: ") + c.message))
          << c.what << ": " << capture.All();
    }
  }
}

TEST_F(SliceHeaderTest, ListEntriesBeyondTheReferenceCountAreRefused) {
  pps_->lists_modification_present_flag = 1;
  sps_->st_rps[1].num_delta_pocs = 3;  // three used pictures
  sps_->st_rps[1].delta_poc[2] = 2;
  sps_->st_rps[1].used_by_curr_pic[2] = 1;
  Slice slice;
  slice.body = [](BitWriter* w) {
    w->Flag(false);
    w->Flag(true);
    w->U(3, 2);  // entry 3 of 3 pictures
  };
  vexovc1_test::LogCapture capture;
  EXPECT_EQ(Parse(Write(slice)), 1);
  EXPECT_TRUE(capture.Contains("invalid list_entry"));
}

TEST_F(SliceHeaderTest, DependentSegmentsInheritAndFirstSegmentsClear) {
  pps_->dependent_slice_segments_enabled_flag = 1;
  pps_->pps_scc_extension_flag = 1;
  pps_->pps_two_colour_enabled_flag = 1;
  Slice first;
  first.qp_delta = 4;
  // The first segment codes two-colour values after the header fields.
  std::vector<uint8_t> rbsp;
  {
    BitWriter w;
    w.Flag(true);
    w.Ue(0);
    w.Ue(2);
    w.U(5, 8);
    w.Flag(true);
    w.U(0, 1);
    w.Ue(0);
    w.Se(4);
    for (int i = 0; i < 6; ++i)
      w.Ue(10 + i);
    w.Flag(true);
    w.AlignZero();
    rbsp = w.bytes();
  }
  ASSERT_EQ(Parse(rbsp), 0);
  EXPECT_EQ(header_.two_colour_value[2][1], 15);
  EXPECT_EQ(header_.slice_qp_y, 30);
  // A dependent segment reads the address and the tail only.
  {
    BitWriter w;
    w.Flag(false);
    w.Ue(0);
    w.Flag(true);  // dependent_slice_segment_flag
    w.U(9, 5);
    for (int i = 0; i < 6; ++i)
      w.Ue(20 + i);
    w.Flag(true);
    w.AlignZero();
    ASSERT_EQ(Parse(w.bytes()), 0);
  }
  EXPECT_EQ(header_.slice_qp_y, 30);
  EXPECT_EQ(header_.slice_type, 2);
  EXPECT_EQ(header_.slice_segment_address, 9u);
  EXPECT_EQ(header_.slice_addr_rs, 0u);
  EXPECT_EQ(header_.two_colour_value[0][0], 20);
  // A new first segment clears everything.
  vexovc1_test::LogCapture capture;
  ASSERT_EQ(Parse(Write(Slice())), 1);  // 6 colour values missing: misaligned
  pps_->pps_two_colour_enabled_flag = 0;
  ASSERT_EQ(Parse(Write(Slice())), 0);
  EXPECT_EQ(header_.two_colour_value[0][0], 0);
}

TEST_F(SliceHeaderTest, ScreenContentVariantSkipsTenBits) {
  Slice slice;
  ASSERT_EQ(Parse(Write(slice, 1), 1), 0);
  EXPECT_EQ(header_.slice_type, 1);
  vexovc1_test::LogCapture capture;
  EXPECT_EQ(Parse(Write(slice, 1), 0), 1);
}

TEST_F(SliceHeaderTest, ParameterSetResolution) {
  vexovc1_test::LogCapture capture;
  pps_table_[0] = nullptr;
  EXPECT_EQ(Parse(Write(Slice())), 1);
  EXPECT_TRUE(capture.Contains("no pps"));
  EXPECT_TRUE(capture.Contains("parameter set error"));
  pps_table_[0] = pps_;
  vps_table_[0] = nullptr;
  EXPECT_EQ(Parse(Write(Slice())), 1);
  EXPECT_TRUE(capture.Contains("no vps"));
  vps_table_[0] = vps_;
  EXPECT_EQ(Parse(Write(Slice())), 0);
  EXPECT_EQ(pps_->prepared, 1);
  EXPECT_EQ(pps_->col_width[0], 8u);
  EXPECT_EQ(pps_->row_heights[0], 4u);
}

}  // namespace
}  // namespace vexovc1
