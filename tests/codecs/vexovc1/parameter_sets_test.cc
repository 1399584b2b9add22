#include "codecs/vexovc1/parameter_sets.h"

#include <functional>
#include <string>
#include <vector>

#include "codecs/vexovc1/scan_order.h"
#include "codecs/vexovc1/vexovc1_log.h"
#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

using vexovc1_test::BitWriter;

// Knobs of a hand-made VPS, SPS or PPS; defaults make a valid 64x64 Main
// stream.
struct PsOptions {
  int vps_max_sub_layers_minus1 = 0;
  uint32_t vps_dec_minus1 = 4;
  uint32_t vps_reorder = 2;
  bool profile_constraint_bit = false;
  bool vps_extension = false;
  bool vps_extension2 = false;
  uint32_t sps_id = 0;
  uint32_t width = 64;
  uint32_t height = 64;
  bool conf_window = false;
  uint32_t conf_left = 0, conf_right = 0, conf_top = 0, conf_bottom = 0;
  uint32_t sps_dec_minus1 = 4;
  uint32_t sps_reorder = 2;
  uint32_t min_cb_minus3 = 0;
  uint32_t diff_cb = 3;
  uint32_t min_tb_minus2 = 0;
  uint32_t num_st_rps = 1;  // coded value
  uint32_t long_term_count = 0;
  bool long_term = false;
  bool multilayer_ext = false;
  bool scc_ext = false;
  uint32_t palette_max_size = 8;
  uint32_t delta_palette_pred = 8;
  uint32_t palette_init_minus1 = 3;
  int sps_max_sub_layers_minus1 = 0;
  // PPS
  uint32_t pps_id = 0;
  uint32_t l0_default_minus1 = 0;
  int32_t cb_qp_offset = 0;
  bool tiles = false;
  uint32_t tile_cols_minus1 = 0;
  bool pps_range_ext = false;
  uint32_t ts_size_minus2 = 0;
  bool pps_scc_ext = false;
  bool pps_scc_own = false;
  uint32_t pps_palette_inits = 0;
  bool deblock_disabled = false;
};

void WriteProfile(BitWriter* w, const PsOptions& o) {
  w->U(0, 2);
  w->U(0, 1);
  w->U(1, 5);
  for (int j = 0; j < 32; ++j)
    w->Flag(j == 1 || j == 2);
  w->U(0b1001, 4);
  w->U(o.profile_constraint_bit ? 1 : 0, 16);
  w->U(0, 16);
  w->U(0, 12);
}

void WritePtl(BitWriter* w, const PsOptions& o, int sub_layers) {
  WriteProfile(w, o);
  w->U(93, 8);
  if (sub_layers == 1)
    return;
  for (int i = 0; i < sub_layers - 1; ++i) {
    w->Flag(false);
    w->Flag(false);
  }
  w->U(0, 2 * (9 - sub_layers));
}

std::vector<uint8_t> MakeVps(const PsOptions& o) {
  BitWriter w;
  w.U(0, 4);
  w.U(3, 2);
  w.U(0, 6);
  w.U(o.vps_max_sub_layers_minus1, 3);
  w.Flag(true);
  w.U(0xFFFF, 16);
  WritePtl(&w, o, o.vps_max_sub_layers_minus1 + 1);
  w.Flag(true);
  for (int i = 0; i <= o.vps_max_sub_layers_minus1; ++i) {
    w.Ue(o.vps_dec_minus1);
    w.Ue(o.vps_reorder);
    w.Ue(0);
  }
  w.U(0, 6);
  w.Ue(0);
  w.Flag(false);
  w.Flag(o.vps_extension);
  if (o.vps_extension) {
    while (w.bit_count() % 8)
      w.Flag(true);
    // Single-layer extension: no splitting, no dimensions.
    w.Flag(false);  // splitting_flag
    w.U(0, 16);     // scalability_mask_flag
    w.Flag(false);  // vps_nuh_layer_id_present_flag
    w.Flag(false);  // view identifier flag
    w.Flag(false);  // vps_sub_layers_max_minus1_present_flag
    w.Flag(false);  // max_tid_ref_present_flag
    w.Flag(false);  // default_ref_layers_active_flag
    w.Ue(0);        // vps_num_profile_tier_level_minus1
    w.Ue(0);        // vps_num_rep_formats_minus1
    w.U(0, 34);     // rep_format()
    w.Flag(false);  // max_one_active_ref_layer_flag
    w.Flag(false);  // vps_poc_lsb_aligned_flag
    w.Ue(0);        // direct_dep_type_len_minus2
    w.Flag(false);  // direct_dependency_all_layers_flag
    w.Ue(0);        // vps_non_vui_extension_length
    w.Ue(0);        // vps_vui_present_flag
    w.Flag(o.vps_extension2);
  }
  w.Trailing();
  return w.bytes();
}

std::vector<uint8_t> MakeSps(const PsOptions& o, int variant = 0) {
  BitWriter w;
  w.U(0, 4);
  w.U(o.sps_max_sub_layers_minus1, 3);
  w.Flag(true);
  WritePtl(
      &w, o,
      o.sps_max_sub_layers_minus1 > 6 ? 7 : o.sps_max_sub_layers_minus1 + 1);
  w.Ue(o.sps_id);
  w.Ue(1);
  w.Ue(o.width);
  w.Ue(o.height);
  w.Flag(o.conf_window);
  if (o.conf_window) {
    w.Ue(o.conf_left);
    w.Ue(o.conf_right);
    w.Ue(o.conf_top);
    w.Ue(o.conf_bottom);
  }
  w.Ue(0);
  w.Ue(0);
  w.Ue(4);  // log2_max_pic_order_cnt_lsb_minus4
  w.Flag(true);
  for (int i = 0; i <= o.sps_max_sub_layers_minus1; ++i) {
    w.Ue(o.sps_dec_minus1);
    w.Ue(o.sps_reorder);
    w.Ue(0);
  }
  w.Ue(o.min_cb_minus3);
  w.Ue(o.diff_cb);
  w.Ue(o.min_tb_minus2);
  w.Ue(3);
  w.Ue(1);
  w.Ue(1);
  w.Flag(false);  // scaling lists
  w.Flag(false);  // amp
  w.Flag(true);   // sao
  w.Flag(false);  // pcm
  uint32_t coded_sets = o.num_st_rps;
  if (variant == 1)
    coded_sets = (o.num_st_rps << kScStRpsCountShift) + kScStRpsCountOffset;
  w.Ue(coded_sets);
  for (uint32_t i = 0; i < o.num_st_rps && i < 70; ++i) {
    if (i > 0)
      w.Flag(false);  // inter_ref_pic_set_prediction_flag
    w.Ue(1);
    w.Ue(0);
    w.Ue(0);
    w.Flag(true);
  }
  w.Flag(o.long_term);
  if (o.long_term) {
    w.Ue(o.long_term_count);
    for (uint32_t i = 0; i < o.long_term_count && i < 40; ++i) {
      w.U(i, 8);
      w.Flag(true);
    }
  }
  w.Flag(true);   // temporal mvp
  w.Flag(true);   // strong intra smoothing
  w.Flag(false);  // vui
  bool ext = o.multilayer_ext || o.scc_ext;
  w.Flag(ext);
  if (ext) {
    w.Flag(false);
    w.Flag(o.multilayer_ext);
    w.Flag(false);
    w.Flag(o.scc_ext);
    w.U(0, 4);
    if (o.scc_ext) {
      w.Flag(false);  // sps_curr_pic_ref_enabled_flag
      w.Flag(true);   // palette_mode_enabled_flag
      w.Ue(o.palette_max_size);
      w.Ue(o.delta_palette_pred);
      w.Flag(true);
      w.Ue(o.palette_init_minus1);
      for (int c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i <= o.palette_init_minus1 && i < 200; ++i)
          w.U(i & 0xFF, 8);
      }
      w.U(0, 2);
      w.Flag(false);
    }
  }
  w.Trailing();
  return w.bytes();
}

std::vector<uint8_t> MakePps(const PsOptions& o, int variant = 0) {
  BitWriter w;
  w.Ue(o.pps_id);
  w.Ue(0);
  w.Flag(false);
  w.Flag(false);
  w.U(0, 3);
  w.Flag(false);
  w.Flag(false);
  w.Ue(o.l0_default_minus1);
  w.Ue(0);
  w.Se(0);
  w.Flag(false);
  w.Flag(o.pps_range_ext);  // transform skip goes with the range test
  w.Flag(false);
  w.Se(o.cb_qp_offset);
  w.Se(0);
  w.U(0, 4);
  w.Flag(o.tiles);
  w.Flag(false);
  if (o.tiles) {
    w.Ue(o.tile_cols_minus1);
    w.Ue(0);
    w.Flag(true);
    if (variant == 0)
      w.Flag(true);
  }
  w.Flag(true);
  w.Flag(true);  // deblocking_filter_control_present_flag
  w.Flag(false);
  w.Flag(o.deblock_disabled);
  if (!o.deblock_disabled) {
    w.Se(1);
    w.Se(-2);
  }
  w.Flag(false);
  w.Flag(false);
  w.Ue(0);
  w.Flag(false);
  bool ext = o.pps_range_ext || o.pps_scc_ext;
  w.Flag(ext);
  if (ext) {
    w.Flag(o.pps_range_ext);
    w.Flag(false);
    w.Flag(false);
    w.Flag(o.pps_scc_ext);
    w.U(o.pps_scc_own ? 8 : 0, 4);
    if (o.pps_range_ext) {
      w.Ue(o.ts_size_minus2);
      w.Flag(false);
      w.Flag(false);
      w.Ue(0);
      w.Ue(0);
    }
    if (o.pps_scc_ext) {
      w.Flag(false);
      if (o.pps_scc_own) {
        w.Flag(true);
        w.Flag(true);
        w.U(0, 4);
      }
      w.Flag(false);
      w.Flag(o.pps_palette_inits > 0);
      if (o.pps_palette_inits > 0) {
        w.Ue(o.pps_palette_inits);
        w.Flag(false);
        w.Ue(0);
        w.Ue(0);
        for (int c = 0; c < 3; ++c) {
          for (uint32_t i = 0; i < o.pps_palette_inits && i < 200; ++i)
            w.U(i & 0xFF, 8);
        }
      }
    }
  }
  w.Trailing();
  return w.bytes();
}

struct ParseResult {
  int result;
  std::string log;
};

template <typename Record, typename Parse>
ParseResult RunParse(const std::vector<uint8_t>& rbsp,
                     Parse parse,
                     Record* keep = nullptr) {
  vexovc1_test::LogCapture capture;
  BitReader reader;
  reader.Init(rbsp.data(), static_cast<uint32_t>(rbsp.size()));
  auto* record = static_cast<Record*>(kq_mallocz(sizeof(Record), "TEST"));
  int result = parse(record, &reader);
  if (result == 0) {
    if (keep)
      *keep = *record;
    kq_free(record, "TEST");
  }
  return {result, capture.All()};
}

ParseResult ParseVps(const PsOptions& o, VideoParameterSet* keep = nullptr) {
  return RunParse<VideoParameterSet>(
      MakeVps(o),
      [](VideoParameterSet* r, BitReader* b) {
        return parse_video_parameter_set(r, b);
      },
      keep);
}

ParseResult ParseSps(const PsOptions& o,
                     int variant = 0,
                     SequenceParameterSet* keep = nullptr) {
  return RunParse<SequenceParameterSet>(
      MakeSps(o, variant),
      [variant](SequenceParameterSet* r, BitReader* b) {
        return parse_sequence_parameter_set(r, variant, b);
      },
      keep);
}

ParseResult ParsePps(const PsOptions& o,
                     int variant = 0,
                     PictureParameterSet* keep = nullptr) {
  return RunParse<PictureParameterSet>(
      MakePps(o, variant),
      [variant](PictureParameterSet* r, BitReader* b) {
        return parse_picture_parameter_set(r, variant, b);
      },
      keep);
}

struct RangeCase {
  const char* what;
  std::function<void(PsOptions*)> change;
  int kind;             // 0 VPS, 1 SPS, 2 PPS
  const char* message;  // null: accepted
};

TEST(ParameterSetsTest, RangeChecksAndTheirMessages) {
  const RangeCase cases[] = {
      {"vps 7 sub-layers",
       [](PsOptions* o) { o->vps_max_sub_layers_minus1 = 6; }, 0, nullptr},
      {"vps 8 sub-layers",
       [](PsOptions* o) { o->vps_max_sub_layers_minus1 = 7; }, 0,
       "vps_max_sub_layers out of range\n"},
      {"vps dpb 16", [](PsOptions* o) { o->vps_dec_minus1 = 15; }, 0, nullptr},
      {"vps dpb 17", [](PsOptions* o) { o->vps_dec_minus1 = 16; }, 0,
       "max_dec_pic_buffering out of range\n"},
      {"vps reorder = dpb", [](PsOptions* o) { o->vps_reorder = 5; }, 0,
       nullptr},
      {"vps reorder > dpb", [](PsOptions* o) { o->vps_reorder = 6; }, 0,
       "max_num_reorder_pics > max_dec_pic_buffering\n"},
      {"vps constraint bit",
       [](PsOptions* o) { o->profile_constraint_bit = true; }, 0,
       "decode general ptl error\n"},
      {"vps extension", [](PsOptions* o) { o->vps_extension = true; }, 0,
       nullptr},
      {"vps extension2",
       [](PsOptions* o) { o->vps_extension = o->vps_extension2 = true; }, 0,
       "extension flag 2 is not 0"},
      {"sps 8 sub-layers",
       [](PsOptions* o) { o->sps_max_sub_layers_minus1 = 7; }, 1,
       "sps_max_sub_layers out of range\n"},
      {"sps id 16", [](PsOptions* o) { o->sps_id = 16; }, 1,
       "sps_id out of range\n"},
      {"sps width 0", [](PsOptions* o) { o->width = 0; }, 1,
       "pic_width_in_luma_samples or pic_height_in_luma_samples is 0\n"},
      {"window = width",
       [](PsOptions* o) {
         o->conf_window = true;
         o->conf_left = 32;
         o->conf_right = 32;
       },
       1, "window offset too large\n"},
      {"window < width",
       [](PsOptions* o) {
         o->conf_window = true;
         o->conf_left = 31;
         o->conf_right = 32;
       },
       1, nullptr},
      {"sps reorder = dpb", [](PsOptions* o) { o->sps_reorder = 5; }, 1,
       "max_num_reorder_pics out of range\n"},
      {"tb = cb", [](PsOptions* o) { o->min_tb_minus2 = 1; }, 1,
       "invalid log2_min_luma_tb_size\n"},
      {"ctb 128", [](PsOptions* o) { o->diff_cb = 4; }, 1,
       "log2_luma_ctb_size larger than 6\n"},
      {"64 st sets", [](PsOptions* o) { o->num_st_rps = 64; }, 1, nullptr},
      {"65 st sets", [](PsOptions* o) { o->num_st_rps = 65; }, 1,
       "num_short_term_ref_pic_sets out of range\n"},
      {"32 lt",
       [](PsOptions* o) {
         o->long_term = true;
         o->long_term_count = 32;
       },
       1, nullptr},
      {"33 lt",
       [](PsOptions* o) {
         o->long_term = true;
         o->long_term_count = 33;
       },
       1, "num of long ref pics larger than 32\n"},
      {"multilayer", [](PsOptions* o) { o->multilayer_ext = true; }, 1,
       "current not support extensions other than scc"},
      {"palette 128",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->palette_init_minus1 = 127;
       },
       1, nullptr},
      {"palette 129",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->palette_init_minus1 = 128;
       },
       1, "palette_predictor_initilizers exceed maximum 128"},
      {"pps id 63", [](PsOptions* o) { o->pps_id = 63; }, 2, nullptr},
      {"pps id 64", [](PsOptions* o) { o->pps_id = 64; }, 2,
       "pps id out of range\n"},
      {"l0 15", [](PsOptions* o) { o->l0_default_minus1 = 14; }, 2, nullptr},
      {"l0 16", [](PsOptions* o) { o->l0_default_minus1 = 15; }, 2,
       "num_ref_idx_l0_default_active out of range\n"},
      {"cb 12", [](PsOptions* o) { o->cb_qp_offset = 12; }, 2, nullptr},
      {"cb -12", [](PsOptions* o) { o->cb_qp_offset = -12; }, 2, nullptr},
      {"cb 13", [](PsOptions* o) { o->cb_qp_offset = 13; }, 2,
       "cb_qp_offset out of range\n"},
      {"32 tile columns",
       [](PsOptions* o) {
         o->tiles = true;
         o->tile_cols_minus1 = 31;
       },
       2, nullptr},
      {"33 tile columns",
       [](PsOptions* o) {
         o->tiles = true;
         o->tile_cols_minus1 = 32;
       },
       2, "tile column or row too large\n"},
      {"ts 32",
       [](PsOptions* o) {
         o->pps_range_ext = true;
         o->ts_size_minus2 = 3;
       },
       2, nullptr},
      {"ts 64",
       [](PsOptions* o) {
         o->pps_range_ext = true;
         o->ts_size_minus2 = 4;
       },
       2, "pps log2_max_transform_skip_block_size exceed 5"},
      {"pps palette 128",
       [](PsOptions* o) {
         o->pps_scc_ext = true;
         o->pps_palette_inits = 128;
       },
       2, nullptr},
      {"pps palette 129",
       [](PsOptions* o) {
         o->pps_scc_ext = true;
         o->pps_palette_inits = 129;
       },
       2, "palette_predictor_initilizers exceed maximum 128"},
  };
  for (const RangeCase& c : cases) {
    PsOptions o;
    c.change(&o);
    ParseResult r = c.kind == 0   ? ParseVps(o)
                    : c.kind == 1 ? ParseSps(o)
                                  : ParsePps(o);
    if (!c.message) {
      EXPECT_EQ(r.result, 0) << c.what << ": " << r.log;
    } else {
      EXPECT_EQ(r.result, 1) << c.what;
      EXPECT_NE(r.log.find(std::string("vexovc1 [error]: ") + c.message),
                std::string::npos)
          << c.what << ": " << r.log;
    }
  }
}

TEST(ParameterSetsTest, SpsGeometryAndPaletteLimits) {
  PsOptions o;
  o.width = 1920;
  o.height = 1080;
  o.scc_ext = true;
  o.palette_max_size = 80;
  o.delta_palette_pred = 100;
  SequenceParameterSet sps = {};
  ASSERT_EQ(ParseSps(o, 0, &sps).result, 0);
  EXPECT_EQ(sps.ctb_log2_size_y, 6u);
  EXPECT_EQ(sps.pic_width_in_ctbs_y, 30u);
  EXPECT_EQ(sps.pic_height_in_ctbs_y, 17u);
  EXPECT_EQ(sps.palette_max_size, 64u);
  EXPECT_EQ(sps.palette_max_predictor_size, 128u);
  EXPECT_EQ(sps.sps_num_palette_predictor_initializers, 4u);
  EXPECT_EQ(sps.sps_palette_predictor_initializer[2][3], 3u);
}

TEST(ParameterSetsTest, ScreenContentCodingOfTheSetCount) {
  PsOptions o;
  o.num_st_rps = 3;
  SequenceParameterSet sps = {};
  ASSERT_EQ(ParseSps(o, 1, &sps).result, 0);
  EXPECT_EQ(sps.num_short_term_ref_pic_sets, 3u);
  // A coded value below the offset gives a huge count: refused.
  o.num_st_rps = 0;
  std::vector<uint8_t> rbsp = MakeSps(o, 0);  // codes 0 sets
  ParseResult r = RunParse<SequenceParameterSet>(
      rbsp, [](SequenceParameterSet* s, BitReader* b) {
        return parse_sequence_parameter_set(s, 1, b);
      });
  EXPECT_EQ(r.result, 1);
  EXPECT_NE(r.log.find("num_short_term_ref_pic_sets out of range"),
            std::string::npos);
}

TEST(ParameterSetsTest, PpsVariantsAndDefaults) {
  PsOptions o;
  PictureParameterSet pps = {};
  ASSERT_EQ(ParsePps(o, 0, &pps).result, 0);
  EXPECT_EQ(pps.log2_max_transform_skip_size, 2u);
  EXPECT_EQ(pps.pps_beta_offset, 2);
  EXPECT_EQ(pps.pps_tc_offset, -4);
  EXPECT_EQ(pps.num_tile_columns, 1u);
  o.deblock_disabled = true;
  ASSERT_EQ(ParsePps(o, 0, &pps).result, 0);
  EXPECT_EQ(pps.pps_beta_offset, 0);
  EXPECT_EQ(pps.pps_tc_offset, 0);
  // The screen-content variant reads two values and a flag and keeps tiles
  // off.
  o = PsOptions();
  o.tiles = true;
  o.tile_cols_minus1 = 3;
  ASSERT_EQ(ParsePps(o, 1, &pps).result, 0);
  EXPECT_EQ(pps.tiles_enabled_flag, 0);
  EXPECT_EQ(pps.num_tile_columns, 1u);
  ASSERT_EQ(ParsePps(o, 0, &pps).result, 0);
  EXPECT_EQ(pps.num_tile_columns, 4u);
  EXPECT_EQ(pps.uniform_spacing_flag, 1);
  o = PsOptions();
  o.pps_range_ext = true;
  o.ts_size_minus2 = 1;
  ASSERT_EQ(ParsePps(o, 0, &pps).result, 0);
  EXPECT_EQ(pps.log2_max_transform_skip_size, 3u);
  o = PsOptions();
  o.pps_scc_ext = true;
  ASSERT_EQ(ParsePps(o, 0, &pps).result, 0);
  EXPECT_EQ(pps.pps_two_colour_enabled_flag, 0);
  o.pps_scc_own = true;
  ASSERT_EQ(ParsePps(o, 0, &pps).result, 0);
  EXPECT_EQ(pps.pps_scc_own_extension_flag, 1);
  EXPECT_EQ(pps.pps_two_colour_enabled_flag, 1);
  EXPECT_EQ(pps.pps_scc_ref_pic_flag_present_flag, 1);
}

TEST(ParameterSetsTest, HrdCpbCountBeyondTheRecordIsRefused) {
  for (uint32_t cpb_minus1 : {31u, 32u}) {
    BitWriter w;
    w.Flag(true);   // nal_hrd_parameters_present_flag
    w.Flag(false);  // vcl_hrd_parameters_present_flag
    w.Flag(false);  // sub_pic_hrd_params_present_flag
    w.U(4, 4);
    w.U(4, 4);
    w.U(23, 5);
    w.U(23, 5);
    w.U(23, 5);
    w.Flag(false);  // fixed_pic_rate_general_flag
    w.Flag(false);  // fixed_pic_rate_within_cvs_flag
    w.Flag(false);  // low_delay_hrd_flag
    w.Ue(cpb_minus1);
    for (uint32_t i = 0; i <= cpb_minus1; ++i) {
      w.Ue(1000 + i);
      w.Ue(2000 + i);
      w.Flag(i & 1);
    }
    w.Trailing();
    BitReader reader;
    reader.Init(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
    auto* hrd =
        static_cast<HrdParameters*>(kq_mallocz(sizeof(HrdParameters), "TEST"));
    vexovc1_test::LogCapture capture;
    int result = parse_hrd_parameters(&reader, hrd, 1, 1);
    if (cpb_minus1 == 31) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(hrd->sub_layer[0].cpb_cnt, 32u);
      EXPECT_EQ(hrd->sub_layer[0].nal.bit_rate_value[31], 1032u);
      EXPECT_EQ(hrd->sub_layer[0].nal.cbr_flag[31], 1);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(capture.Contains("cpb_cnt out of range"));
    }
    kq_free(hrd, "TEST");
  }
}

TEST(ScalingListTest, DefaultsInRasterOrder) {
  ScalingList list;
  reset_scaling_lists(&list);
  const uint8_t first_row[8] = {16, 16, 16, 16, 17, 18, 21, 24};
  const uint8_t last_row[8] = {24, 25, 29, 36, 47, 65, 88, 115};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(list.factors[1][0][i], first_row[i]);
    EXPECT_EQ(list.factors[3][2][56 + i], last_row[i]);
  }
  EXPECT_EQ(list.factors[0][5][15], 16);
  EXPECT_EQ(list.dc[1][4], 16);
  EXPECT_EQ(list.factors[2][3][63], 91);
}

TEST(ScalingListTest, DiagonalScansFollowTheStandardWalk) {
  for (int size : {4, 8}) {
    std::vector<int> expected;
    int x = 0, y = 0;
    while (static_cast<int>(expected.size()) < size * size) {
      while (y >= 0) {
        if (x < size && y < size)
          expected.push_back(y * size + x);
        --y;
        ++x;
      }
      y = x;
      x = 0;
    }
    const uint8_t* scan = size == 4 ? kDiagScan4x4 : kDiagScan8x8;
    for (int i = 0; i < size * size; ++i)
      EXPECT_EQ(scan[i], expected[i]) << size << " " << i;
  }
}

TEST(ScalingListTest, PredictionCopiesAndWrapsAndRefusesNegativeReferences) {
  // All lists predicted with delta 0 except sizeId 3 matrixId 3: delta 1
  // copies matrixId 0.
  auto write = [](uint32_t delta_32x32_inter) {
    BitWriter w;
    for (int size_id = 0; size_id < 4; ++size_id) {
      for (int m = 0; m < 6; m += size_id == 3 ? 3 : 1) {
        if (size_id == 0 && m == 0) {
          w.Flag(true);  // coded 4x4 list
          const int deltas[16] = {127, 127, 10, 0, 0, 0, 0, 0,
                                  0,   0,   0,  0, 0, 0, 0, 0};
          for (int d : deltas)
            w.Se(d);
          continue;
        }
        if (size_id == 3 && m == 0) {
          w.Flag(true);
          w.Se(2);  // DC 10
          for (int i = 0; i < 64; ++i)
            w.Se(i == 0 ? 1 : 0);
          continue;
        }
        w.Flag(false);
        w.Ue(size_id == 3 && m == 3 ? delta_32x32_inter : 0);
      }
    }
    w.Trailing();
    return w.bytes();
  };
  std::vector<uint8_t> ok = write(1);
  ScalingList list;
  reset_scaling_lists(&list);
  BitReader reader;
  reader.Init(ok.data(), static_cast<uint32_t>(ok.size()));
  ASSERT_EQ(parse_scaling_list_data(&reader, &list), 0);
  EXPECT_EQ(list.factors[0][0][kDiagScan4x4[0]], 135);
  EXPECT_EQ(list.factors[0][0][kDiagScan4x4[1]], 6);
  EXPECT_EQ(list.factors[0][0][kDiagScan4x4[2]], 16);
  EXPECT_EQ(list.dc[1][0], 10);
  EXPECT_EQ(list.dc[1][3], 10);
  EXPECT_EQ(list.factors[3][3][0], 11);
  std::vector<uint8_t> bad = write(2);
  vexovc1_test::LogCapture capture;
  reset_scaling_lists(&list);
  reader.Init(bad.data(), static_cast<uint32_t>(bad.size()));
  EXPECT_EQ(parse_scaling_list_data(&reader, &list), 1);
  EXPECT_TRUE(capture.Contains("invalid delta in scaling list data"));
}

TEST(ShortTermRpsTest, ExplicitPredictedAndRefusedSets) {
  SequenceParameterSet* sps = static_cast<SequenceParameterSet*>(
      kq_mallocz(sizeof(SequenceParameterSet), "SPS"));
  sps->num_short_term_ref_pic_sets = 3;
  // Set 0: (-1, -3, 2).
  sps->st_rps[0] = {};
  sps->st_rps[0].num_negative_pics = 2;
  sps->st_rps[0].num_delta_pocs = 3;
  sps->st_rps[0].delta_poc[0] = -1;
  sps->st_rps[0].delta_poc[1] = -3;
  sps->st_rps[0].delta_poc[2] = 2;
  {
    // Predicted from set 0 in the SPS (stRpsIdx 1): deltaRps -1, all used.
    BitWriter w;
    w.Flag(true);
    w.Flag(true);  // sign
    w.Ue(0);       // abs_delta_rps_minus1
    for (int j = 0; j <= 3; ++j)
      w.Flag(true);
    w.Trailing();
    BitReader reader;
    reader.Init(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
    StRps rps = {};
    ASSERT_EQ(parse_st_ref_pic_set(&reader, &rps, sps, 1, 0), 0);
    EXPECT_EQ(rps.num_negative_pics, 3);
    ASSERT_EQ(rps.num_delta_pocs, 4);
    EXPECT_EQ(rps.delta_poc[0], -1);
    EXPECT_EQ(rps.delta_poc[1], -2);
    EXPECT_EQ(rps.delta_poc[2], -4);
    EXPECT_EQ(rps.delta_poc[3], 1);
  }
  {
    // Slice form: delta_idx_minus1 2 refers to set 0, 3 is refused.
    vexovc1_test::LogCapture capture;
    for (uint32_t delta : {2u, 3u}) {
      BitWriter w;
      w.Flag(true);
      w.Ue(delta);
      w.Flag(false);
      w.Ue(0);
      for (int j = 0; j <= 3; ++j)
        w.Flag(true);
      w.Trailing();
      BitReader reader;
      reader.Init(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
      StRps rps = {};
      EXPECT_EQ(parse_st_ref_pic_set(&reader, &rps, sps, 3, 1),
                delta == 2 ? 0 : 1);
    }
    EXPECT_TRUE(capture.Contains("Invalid delta_idx"));
  }
  {
    // 15 + 15 pictures pass, 16 negative ones fail.
    vexovc1_test::LogCapture capture;
    for (uint32_t negatives : {15u, 16u}) {
      BitWriter w;
      w.Ue(negatives);
      w.Ue(15);
      for (uint32_t i = 0; i < negatives + 15; ++i) {
        w.Ue(0);
        w.Flag(true);
      }
      w.Trailing();
      BitReader reader;
      reader.Init(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
      StRps rps = {};
      EXPECT_EQ(parse_st_ref_pic_set(&reader, &rps, sps, 0, 0),
                negatives == 15 ? 0 : 1);
      if (negatives == 15) {
        EXPECT_EQ(rps.delta_poc[29], 15);
      }
    }
    EXPECT_TRUE(capture.Contains("Too many ref pics in short term RPS"));
  }
  {
    // A chain of predictions that grows past 32 entries is refused.
    sps->st_rps[1] = {};
    sps->st_rps[1].num_negative_pics = 32;
    sps->st_rps[1].num_delta_pocs = 32;
    for (int i = 0; i < 32; ++i)
      sps->st_rps[1].delta_poc[i] = -1 - i;
    BitWriter w;
    w.Flag(true);
    w.Flag(true);
    w.Ue(0);
    for (int j = 0; j <= 32; ++j)
      w.Flag(true);
    w.Trailing();
    BitReader reader;
    reader.Init(w.bytes().data(), static_cast<uint32_t>(w.bytes().size()));
    StRps rps = {};
    vexovc1_test::LogCapture capture;
    EXPECT_EQ(parse_st_ref_pic_set(&reader, &rps, sps, 2, 0), 1);
  }
  kq_free(sps, "SPS");
}

}  // namespace
}  // namespace vexovc1
