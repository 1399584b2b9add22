#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

// Limits of the largest sequences the parser accepts (64x64 CTBs, 8x8
// minimum coding blocks, 16-bit samples); the sequence's own limits are
// checked when a slice activates the set.
constexpr uint32_t kPpsMaxCtbLog2 = 6;
constexpr uint32_t kPpsMaxCodingTreeDepth = 3;
constexpr int32_t kPpsMaxQpBdOffset = 48;
constexpr uint32_t kPpsMaxSaoOffsetScale = 6;

int PpsFail(PictureParameterSet* pps, const char* message) {
  if (message)
    vexovc1_log("vexovc1", kLogError, "%s", message);
  kq_free(pps, "PPS");
  return 1;
}

uint8_t ReadEntry(BitReader* reader, uint32_t bits) {
  if (bits > 32) {
    reader->Skip(bits - 32);
    bits = 32;
  }
  return static_cast<uint8_t>(reader->Read(static_cast<int>(bits)));
}

// pps_range_extension(); returns a failure message or null.
const char* PpsParseRangeExtension(BitReader* reader,
                                   PictureParameterSet* pps) {
  if (pps->transform_skip_enabled_flag) {
    uint64_t size = reader->ReadUe() + 2ull;
    // Transform tables exist up to 32x32: a larger size is refused rather
    // than kept and used as an index.
    if (size > 5) {
      vexovc1_log("vexovc1", kLogError,
                  "pps log2_max_transform_skip_block_size exceed 5");
      return "";
    }
    pps->log2_max_transform_skip_size = static_cast<uint32_t>(size);
  }
  reader->ReadFlag();        // cross_component_prediction_enabled_flag
  if (reader->ReadFlag()) {  // chroma_qp_offset_list_enabled_flag
    // diff_cu_chroma_qp_offset_depth: at most the coding tree's depth.
    if (reader->ReadUe() > kPpsMaxCodingTreeDepth)
      return "diff_cu_chroma_qp_offset_depth out of range\n";
    uint32_t len_minus1 = reader->ReadUe();
    if (len_minus1 > 5)
      return "chroma_qp_offset_list_len out of range\n";
    for (uint32_t i = 0; i <= len_minus1; ++i) {
      int32_t cb = reader->ReadSe();
      int32_t cr = reader->ReadSe();
      if (cb < -12 || cb > 12 || cr < -12 || cr > 12)
        return "chroma qp offset list out of range\n";
    }
  }
  // log2_sao_offset_scale_luma and _chroma: at most bit depth - 10.
  uint32_t sao_luma = reader->ReadUe();
  uint32_t sao_chroma = reader->ReadUe();
  if (sao_luma > kPpsMaxSaoOffsetScale || sao_chroma > kPpsMaxSaoOffsetScale)
    return "log2_sao_offset_scale out of range\n";
  return nullptr;
}

const char* PpsParseSccExtension(BitReader* reader, PictureParameterSet* pps) {
  pps->pps_curr_pic_ref_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (pps->pps_scc_own_extension_flag) {
    pps->pps_two_colour_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
    pps->pps_scc_ref_pic_flag_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    reader->Skip(4);
  }
  pps->residual_adaptive_colour_transform_enabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (pps->residual_adaptive_colour_transform_enabled_flag) {
    pps->pps_slice_act_qp_offsets_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    pps->pps_act_y_qp_offset = static_cast<int32_t>(reader->ReadSe() - 5ll);
    pps->pps_act_cb_qp_offset = static_cast<int32_t>(reader->ReadSe() - 5ll);
    pps->pps_act_cr_qp_offset = static_cast<int32_t>(reader->ReadSe() - 3ll);
    if (pps->pps_act_y_qp_offset < -12 || pps->pps_act_y_qp_offset > 12 ||
        pps->pps_act_cb_qp_offset < -12 || pps->pps_act_cb_qp_offset > 12 ||
        pps->pps_act_cr_qp_offset < -12 || pps->pps_act_cr_qp_offset > 12)
      return "pps act qp offset out of range\n";
  }
  pps->pps_palette_predictor_initializers_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (pps->pps_palette_predictor_initializers_present_flag) {
    uint32_t count = reader->ReadUe();
    // The record holds 128 initialisers per component.
    if (count > static_cast<uint32_t>(kMaxPaletteInitializers))
      return "palette_predictor_initilizers exceed maximum 128\n";
    pps->pps_num_palette_predictor_initializers = count;
    if (count > 0) {
      pps->monochrome_palette_flag = static_cast<uint8_t>(reader->ReadFlag());
      pps->luma_bit_depth_entry = reader->ReadUe() + 8;
      if (!pps->monochrome_palette_flag)
        pps->chroma_bit_depth_entry = reader->ReadUe() + 8;
      // Equal to the sequence's bit depths, checked when a slice uses it.
      if (pps->luma_bit_depth_entry > 16 || pps->chroma_bit_depth_entry > 16)
        return "palette entry bit depth out of range\n";
      int components = pps->monochrome_palette_flag ? 1 : 3;
      for (int comp = 0; comp < components; ++comp) {
        uint32_t depth =
            comp == 0 ? pps->luma_bit_depth_entry : pps->chroma_bit_depth_entry;
        for (uint32_t i = 0; i < count; ++i)
          pps->pps_palette_predictor_initializer[comp][i] =
              ReadEntry(reader, depth);
      }
    }
  }
  return nullptr;
}

}  // namespace

int parse_picture_parameter_set(PictureParameterSet* pps,
                                int variant,
                                BitReader* reader) {
  pps->pps_pic_parameter_set_id = reader->ReadUe();
  if (pps->pps_pic_parameter_set_id > 63)
    return PpsFail(pps, "pps id out of range\n");
  pps->pps_seq_parameter_set_id = reader->ReadUe();
  if (pps->pps_seq_parameter_set_id > 15)
    return PpsFail(pps, "sps_id out of range\n");
  pps->dependent_slice_segments_enabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  pps->output_flag_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->num_extra_slice_header_bits = static_cast<uint8_t>(reader->Read(3));
  pps->sign_data_hiding_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->cabac_init_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  uint64_t l0 = reader->ReadUe() + 1ull;
  if (l0 > 15)
    return PpsFail(pps, "num_ref_idx_l0_default_active out of range\n");
  uint64_t l1 = reader->ReadUe() + 1ull;
  if (l1 > 15)
    return PpsFail(pps, "num_ref_idx_l1_default_active out of range\n");
  pps->num_ref_idx_l0_default_active = static_cast<uint32_t>(l0);
  pps->num_ref_idx_l1_default_active = static_cast<uint32_t>(l1);
  pps->init_qp =
      static_cast<int32_t>(static_cast<int64_t>(reader->ReadSe()) + 26);
  // -QpBdOffsetY..51; the bound below is that of the deepest samples, the
  // sequence's own is checked when a slice uses the set.
  if (pps->init_qp < -kPpsMaxQpBdOffset || pps->init_qp > 51)
    return PpsFail(pps, "init_qp out of range\n");
  pps->constrained_intra_pred_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->transform_skip_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->cu_qp_delta_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (pps->cu_qp_delta_enabled_flag) {
    pps->diff_cu_qp_delta_depth = reader->ReadUe();
    if (pps->diff_cu_qp_delta_depth > kPpsMaxCodingTreeDepth)
      return PpsFail(pps, "diff_cu_qp_delta_depth out of range\n");
  }
  pps->pps_cb_qp_offset = reader->ReadSe();
  if (pps->pps_cb_qp_offset < -12 || pps->pps_cb_qp_offset > 12)
    return PpsFail(pps, "cb_qp_offset out of range\n");
  pps->pps_cr_qp_offset = reader->ReadSe();
  if (pps->pps_cr_qp_offset < -12 || pps->pps_cr_qp_offset > 12)
    return PpsFail(pps, "cr_qp_offset out of range\n");
  pps->pps_slice_chroma_qp_offsets_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  pps->weighted_pred_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->weighted_bipred_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->transquant_bypass_enabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  pps->tiles_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->entropy_coding_sync_enabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  pps->num_tile_columns = 1;
  pps->num_tile_rows = 1;
  if (pps->tiles_enabled_flag) {
    if (variant == 0) {
      uint64_t columns = reader->ReadUe() + 1ull;
      uint64_t rows = reader->ReadUe() + 1ull;
      pps->uniform_spacing_flag = static_cast<uint8_t>(reader->ReadFlag());
      if (columns > static_cast<uint64_t>(kMaxTileColumns) ||
          rows > static_cast<uint64_t>(kMaxTileRows))
        return PpsFail(pps, "tile column or row too large\n");
      if (columns == 1 && rows == 1)
        return PpsFail(pps, "tiles enabled with a single tile\n");
      pps->num_tile_columns = static_cast<uint32_t>(columns);
      pps->num_tile_rows = static_cast<uint32_t>(rows);
      if (!pps->uniform_spacing_flag) {
        for (uint32_t i = 0; i + 1 < pps->num_tile_columns; ++i)
          pps->column_width[i] = reader->ReadUe() + 1;
        for (uint32_t i = 0; i + 1 < pps->num_tile_rows; ++i)
          pps->row_height[i] = reader->ReadUe() + 1;
      }
      pps->loop_filter_across_tiles_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
    } else {
      reader->ReadUe();
      reader->ReadUe();
      reader->ReadFlag();
      pps->tiles_enabled_flag = 0;
    }
  }
  pps->pps_loop_filter_across_slices_enabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  pps->deblocking_filter_control_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (pps->deblocking_filter_control_present_flag) {
    pps->deblocking_filter_override_enabled_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    pps->pps_deblocking_filter_disabled_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (!pps->pps_deblocking_filter_disabled_flag) {
      int32_t beta_div2 = reader->ReadSe();
      int32_t tc_div2 = reader->ReadSe();
      if (beta_div2 < -6 || beta_div2 > 6 || tc_div2 < -6 || tc_div2 > 6)
        return PpsFail(pps, "pps beta or tc offset out of range\n");
      pps->pps_beta_offset = beta_div2 * 2;
      pps->pps_tc_offset = tc_div2 * 2;
    }
  }
  pps->pps_scaling_list_data_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (pps->pps_scaling_list_data_present_flag) {
    reset_scaling_lists(&pps->scaling_list);
    if (parse_scaling_list_data(reader, &pps->scaling_list))
      return PpsFail(pps, nullptr);
  }
  pps->lists_modification_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  pps->log2_parallel_merge_level = reader->ReadUe() + 2;
  // At most the CTB size (checked against the sequence's at use).
  if (pps->log2_parallel_merge_level > kPpsMaxCtbLog2)
    return PpsFail(pps, "log2_parallel_merge_level out of range\n");
  pps->slice_segment_header_extension_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  pps->log2_max_transform_skip_size = 2;
  pps->pps_extension_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (!pps->pps_extension_present_flag)
    return 0;
  uint32_t range_flag = reader->ReadFlag();
  uint32_t multilayer_flag = reader->ReadFlag();
  uint32_t three_d_flag = reader->ReadFlag();
  if (multilayer_flag || three_d_flag) {
    return PpsFail(pps,
                   "not support pps with pps 3d extension or multilayer "
                   "extension\n");
  }
  pps->pps_scc_extension_flag = static_cast<uint8_t>(reader->ReadFlag());
  pps->pps_scc_own_extension_flag = static_cast<uint8_t>(reader->Read(4) >> 3);
  if (range_flag) {
    const char* failure = PpsParseRangeExtension(reader, pps);
    if (failure)
      return PpsFail(pps, failure[0] ? failure : nullptr);
  }
  if (pps->pps_scc_extension_flag) {
    const char* failure = PpsParseSccExtension(reader, pps);
    if (failure)
      return PpsFail(pps, failure);
  }
  return 0;
}

}  // namespace vexovc1
