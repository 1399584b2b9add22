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
  uint32_t vps_max_layers_minus1 = 0;
  uint32_t vps_max_layer_id = 0;
  uint32_t chroma_format_idc = 1;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint32_t poc_lsb_minus4 = 4;
  uint32_t diff_tb = 3;
  uint32_t depth_inter = 1;
  uint32_t depth_intra = 1;
  bool pcm = false;
  uint32_t pcm_depth_y_minus1 = 7;
  uint32_t pcm_min_minus3 = 0;
  uint32_t pcm_diff = 1;
  bool vui = false;
  uint32_t chroma_loc = 0;
  uint32_t units_in_tick = 1;
  uint32_t max_bytes_denom = 2;
  uint32_t mv_resolution_idc = 0;
  // PPS
  int32_t init_qp_minus26 = 0;
  bool cu_qp_delta = false;
  uint32_t qp_delta_depth = 0;
  int32_t beta_div2 = 1;
  int32_t tc_div2 = -2;
  uint32_t merge_level_minus2 = 0;
  uint32_t tile_rows_minus1 = 0;
  uint32_t sao_scale_luma = 0;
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
  w.U(o.vps_max_layers_minus1, 6);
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
  w.U(o.vps_max_layer_id, 6);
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
  w.Ue(o.chroma_format_idc);
  if (o.chroma_format_idc == 3)
    w.Flag(false);
  w.Ue(o.width);
  w.Ue(o.height);
  w.Flag(o.conf_window);
  if (o.conf_window) {
    w.Ue(o.conf_left);
    w.Ue(o.conf_right);
    w.Ue(o.conf_top);
    w.Ue(o.conf_bottom);
  }
  w.Ue(o.bit_depth_luma_minus8);
  w.Ue(o.bit_depth_chroma_minus8);
  w.Ue(o.poc_lsb_minus4);
  w.Flag(true);
  for (int i = 0; i <= o.sps_max_sub_layers_minus1; ++i) {
    w.Ue(o.sps_dec_minus1);
    w.Ue(o.sps_reorder);
    w.Ue(0);
  }
  w.Ue(o.min_cb_minus3);
  w.Ue(o.diff_cb);
  w.Ue(o.min_tb_minus2);
  w.Ue(o.diff_tb);
  w.Ue(o.depth_inter);
  w.Ue(o.depth_intra);
  w.Flag(false);  // scaling lists
  w.Flag(false);  // amp
  w.Flag(true);   // sao
  w.Flag(o.pcm);
  if (o.pcm) {
    w.U(o.pcm_depth_y_minus1, 4);
    w.U(7, 4);
    w.Ue(o.pcm_min_minus3);
    w.Ue(o.pcm_diff);
    w.Flag(false);
  }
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
  w.Flag(true);  // temporal mvp
  w.Flag(true);  // strong intra smoothing
  w.Flag(o.vui);
  if (o.vui) {
    w.Flag(false);  // aspect_ratio_info_present_flag
    w.Flag(false);  // overscan_info_present_flag
    w.Flag(false);  // video_signal_type_present_flag
    w.Flag(true);   // chroma_loc_info_present_flag
    w.Ue(o.chroma_loc);
    w.Ue(0);
    w.Flag(false);  // neutral_chroma_indication_flag
    w.Flag(false);  // field_seq_flag
    w.Flag(false);  // frame_field_info_present_flag
    w.Flag(false);  // default_display_window_flag
    w.Flag(true);   // vui_timing_info_present_flag
    w.U(o.units_in_tick, 32);
    w.U(25, 32);
    w.Flag(false);  // vui_poc_proportional_to_timing_flag
    w.Flag(false);  // vui_hrd_parameters_present_flag
    w.Flag(true);   // bitstream_restriction_flag
    w.U(0, 3);
    w.Ue(0);  // min_spatial_segmentation_idc
    w.Ue(o.max_bytes_denom);
    w.Ue(1);
    w.Ue(15);
    w.Ue(15);
  }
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
      w.U(o.mv_resolution_idc, 2);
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
  w.Se(o.init_qp_minus26);
  w.Flag(false);
  w.Flag(o.pps_range_ext);  // transform skip goes with the range test
  w.Flag(o.cu_qp_delta);
  if (o.cu_qp_delta)
    w.Ue(o.qp_delta_depth);
  w.Se(o.cb_qp_offset);
  w.Se(0);
  w.U(0, 4);
  w.Flag(o.tiles);
  w.Flag(false);
  if (o.tiles) {
    w.Ue(o.tile_cols_minus1);
    w.Ue(o.tile_rows_minus1);
    w.Flag(true);
    if (variant == 0)
      w.Flag(true);
  }
  w.Flag(true);
  w.Flag(true);  // deblocking_filter_control_present_flag
  w.Flag(false);
  w.Flag(o.deblock_disabled);
  if (!o.deblock_disabled) {
    w.Se(o.beta_div2);
    w.Se(o.tc_div2);
  }
  w.Flag(false);
  w.Flag(false);
  w.Ue(o.merge_level_minus2);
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
      w.Ue(o.sao_scale_luma);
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
      // Offsets count chroma samples: 4:2:0 halves the window's room.
      {"window < width",
       [](PsOptions* o) {
         o->conf_window = true;
         o->conf_left = 15;
         o->conf_right = 16;
       },
       1, nullptr},
      {"window = width in chroma units",
       [](PsOptions* o) {
         o->conf_window = true;
         o->conf_left = 16;
         o->conf_right = 16;
       },
       1, "window offset too large\n"},
      {"window = height in chroma units",
       [](PsOptions* o) {
         o->conf_window = true;
         o->conf_top = 31;
         o->conf_bottom = 1;
       },
       1, "window offset too large\n"},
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
         o->palette_max_size = 64;
         o->delta_palette_pred = 64;
         o->palette_init_minus1 = 127;
       },
       1, nullptr},
      {"palette 129",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->palette_init_minus1 = 128;
       },
       1, "palette_predictor_initilizers exceed maximum 128"},
      {"vps 63 layers", [](PsOptions* o) { o->vps_max_layers_minus1 = 62; }, 0,
       nullptr},
      {"vps 64 layers", [](PsOptions* o) { o->vps_max_layers_minus1 = 63; }, 0,
       "vps_max_layers out of range\n"},
      {"vps layer id 62", [](PsOptions* o) { o->vps_max_layer_id = 62; }, 0,
       nullptr},
      {"vps layer id 63", [](PsOptions* o) { o->vps_max_layer_id = 63; }, 0,
       "vps_max_layer_id out of range\n"},
      {"chroma 4:4:4", [](PsOptions* o) { o->chroma_format_idc = 3; }, 1,
       nullptr},
      {"chroma format 4", [](PsOptions* o) { o->chroma_format_idc = 4; }, 1,
       "chroma_format_idc out of range\n"},
      {"luma 16 bits", [](PsOptions* o) { o->bit_depth_luma_minus8 = 8; }, 1,
       nullptr},
      {"luma 17 bits", [](PsOptions* o) { o->bit_depth_luma_minus8 = 9; }, 1,
       "bit depth out of range\n"},
      {"chroma 17 bits", [](PsOptions* o) { o->bit_depth_chroma_minus8 = 9; },
       1, "bit depth out of range\n"},
      {"poc lsb 16 bits", [](PsOptions* o) { o->poc_lsb_minus4 = 12; }, 1,
       nullptr},
      {"poc lsb 17 bits", [](PsOptions* o) { o->poc_lsb_minus4 = 13; }, 1,
       "log2_max_pic_order_cnt_lsb out of range\n"},
      // The largest transform is min(CTB, 32).
      {"tb 64 in ctb 64", [](PsOptions* o) { o->diff_tb = 4; }, 1,
       "log2_max_luma_tb_size out of range\n"},
      {"tb 16 in ctb 16",
       [](PsOptions* o) {
         o->diff_cb = 1;
         o->diff_tb = 2;
         o->depth_inter = o->depth_intra = 2;
       },
       1, nullptr},
      {"tb 32 in ctb 16",
       [](PsOptions* o) {
         o->diff_cb = 1;
         o->diff_tb = 3;
       },
       1, "log2_max_luma_tb_size out of range\n"},
      {"intra depth 4", [](PsOptions* o) { o->depth_intra = 4; }, 1, nullptr},
      {"intra depth 5", [](PsOptions* o) { o->depth_intra = 5; }, 1,
       "max_transform_hierarchy_depth out of range\n"},
      {"inter depth 5", [](PsOptions* o) { o->depth_inter = 5; }, 1,
       "max_transform_hierarchy_depth out of range\n"},
      // Picture sizes are whole minimum coding blocks.
      {"width 72 with 8x8 blocks", [](PsOptions* o) { o->width = 72; }, 1,
       nullptr},
      {"width 68 with 8x8 blocks", [](PsOptions* o) { o->width = 68; }, 1,
       "picture size not a multiple of the minimum coding block size\n"},
      {"128x64 with 64x64 blocks",
       [](PsOptions* o) {
         o->width = 128;
         o->min_cb_minus3 = 3;
         o->diff_cb = 0;
       },
       1, nullptr},
      {"128x4 with 64x64 blocks",
       [](PsOptions* o) {
         o->width = 128;
         o->height = 4;
         o->min_cb_minus3 = 3;
         o->diff_cb = 0;
       },
       1, "picture size not a multiple of the minimum coding block size\n"},
      {"127x64 with 64x64 blocks",
       [](PsOptions* o) {
         o->width = 127;
         o->min_cb_minus3 = 3;
         o->diff_cb = 0;
       },
       1, "picture size not a multiple of the minimum coding block size\n"},
      {"pcm 8 bits 8x8..16x16", [](PsOptions* o) { o->pcm = true; }, 1,
       nullptr},
      {"pcm 9 bits",
       [](PsOptions* o) {
         o->pcm = true;
         o->pcm_depth_y_minus1 = 8;
       },
       1, "pcm sample bit depth out of range\n"},
      {"pcm up to 32x32",
       [](PsOptions* o) {
         o->pcm = true;
         o->pcm_diff = 2;
       },
       1, nullptr},
      {"pcm up to 64x64",
       [](PsOptions* o) {
         o->pcm = true;
         o->pcm_diff = 3;
       },
       1, "pcm coding block size out of range\n"},
      {"pcm 8x8 with 16x16 blocks",
       [](PsOptions* o) {
         o->pcm = true;
         o->min_cb_minus3 = 1;
         o->diff_cb = 2;
       },
       1, "pcm coding block size out of range\n"},
      {"vui in range", [](PsOptions* o) { o->vui = true; }, 1, nullptr},
      {"vui chroma location 5",
       [](PsOptions* o) {
         o->vui = true;
         o->chroma_loc = 5;
       },
       1, nullptr},
      {"vui chroma location 6",
       [](PsOptions* o) {
         o->vui = true;
         o->chroma_loc = 6;
       },
       1, "vui chroma_sample_loc_type out of range\n"},
      {"vui zero tick",
       [](PsOptions* o) {
         o->vui = true;
         o->units_in_tick = 0;
       },
       1, "vui_num_units_in_tick or vui_time_scale is 0\n"},
      {"vui bytes denom 16",
       [](PsOptions* o) {
         o->vui = true;
         o->max_bytes_denom = 16;
       },
       1, nullptr},
      {"vui bytes denom 17",
       [](PsOptions* o) {
         o->vui = true;
         o->max_bytes_denom = 17;
       },
       1, "vui bitstream restriction out of range\n"},
      {"mv resolution 2",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->mv_resolution_idc = 2;
       },
       1, nullptr},
      {"mv resolution 3",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->mv_resolution_idc = 3;
       },
       1, "motion_vector_resolution_control_idc out of range\n"},
      {"palette initializers = predictor size",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->palette_init_minus1 = 15;
       },
       1, nullptr},
      {"palette initializers > predictor size",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->palette_init_minus1 = 16;
       },
       1, "palette predictor initializers exceed the predictor size\n"},
      {"no palette, predictor",
       [](PsOptions* o) {
         o->scc_ext = true;
         o->palette_max_size = 0;
       },
       1, "delta_palette_max_predictor_size out of range\n"},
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
      {"init_qp 51", [](PsOptions* o) { o->init_qp_minus26 = 25; }, 2, nullptr},
      {"init_qp 52", [](PsOptions* o) { o->init_qp_minus26 = 26; }, 2,
       "init_qp out of range\n"},
      {"init_qp -48", [](PsOptions* o) { o->init_qp_minus26 = -74; }, 2,
       nullptr},
      {"init_qp -49", [](PsOptions* o) { o->init_qp_minus26 = -75; }, 2,
       "init_qp out of range\n"},
      {"qp delta depth 3",
       [](PsOptions* o) {
         o->cu_qp_delta = true;
         o->qp_delta_depth = 3;
       },
       2, nullptr},
      {"qp delta depth 4",
       [](PsOptions* o) {
         o->cu_qp_delta = true;
         o->qp_delta_depth = 4;
       },
       2, "diff_cu_qp_delta_depth out of range\n"},
      {"beta 6 tc -6",
       [](PsOptions* o) {
         o->beta_div2 = 6;
         o->tc_div2 = -6;
       },
       2, nullptr},
      {"beta 7", [](PsOptions* o) { o->beta_div2 = 7; }, 2,
       "pps beta or tc offset out of range\n"},
      {"tc -7", [](PsOptions* o) { o->tc_div2 = -7; }, 2,
       "pps beta or tc offset out of range\n"},
      {"merge level 64", [](PsOptions* o) { o->merge_level_minus2 = 4; }, 2,
       nullptr},
      {"merge level 128", [](PsOptions* o) { o->merge_level_minus2 = 5; }, 2,
       "log2_parallel_merge_level out of range\n"},
      {"1x2 tiles",
       [](PsOptions* o) {
         o->tiles = true;
         o->tile_rows_minus1 = 1;
       },
       2, nullptr},
      {"1x1 tiles", [](PsOptions* o) { o->tiles = true; }, 2,
       "tiles enabled with a single tile\n"},
      {"sao offset scale 6",
       [](PsOptions* o) {
         o->pps_range_ext = true;
         o->sao_scale_luma = 6;
       },
       2, nullptr},
      {"sao offset scale 7",
       [](PsOptions* o) {
         o->pps_range_ext = true;
         o->sao_scale_luma = 7;
       },
       2, "log2_sao_offset_scale out of range\n"},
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
