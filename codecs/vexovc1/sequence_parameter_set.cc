#include <cstring>

#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

int SpsFail(SequenceParameterSet* sps, const char* message) {
  if (message)
    vexovc1_log("vexovc1", kLogError, "%s", message);
  kq_free(sps, "SPS");
  return 1;
}

const uint16_t kSarTable[17][2] = {
    {0, 1},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
    {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
    {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

bool VuiFail(const char* message) {
  vexovc1_log("vexovc1", kLogError, "%s", message);
  return false;
}

bool ParseVui(BitReader* reader, SequenceParameterSet* sps) {
  if (reader->ReadFlag()) {  // aspect_ratio_info_present_flag
    uint32_t idc = reader->Read(8);
    if (idc == 255) {
      sps->sar_width = static_cast<uint16_t>(reader->Read(16));
      sps->sar_height = static_cast<uint16_t>(reader->Read(16));
    } else if (idc <= 16) {
      sps->sar_width = kSarTable[idc][0];
      sps->sar_height = kSarTable[idc][1];
    }
  }
  sps->overscan_info_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->overscan_info_present_flag)
    sps->overscan_appropriate_flag = static_cast<uint8_t>(reader->ReadFlag());
  sps->video_signal_type_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (sps->video_signal_type_present_flag) {
    sps->video_format = static_cast<uint8_t>(reader->Read(3));
    sps->video_full_range_flag = static_cast<uint8_t>(reader->ReadFlag());
    sps->colour_description_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (sps->colour_description_present_flag) {
      sps->colour_primaries = static_cast<uint8_t>(reader->Read(8));
      sps->transfer_characteristics = static_cast<uint8_t>(reader->Read(8));
      sps->matrix_coeffs = static_cast<uint8_t>(reader->Read(8));
    }
  }
  sps->chroma_loc_info_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->chroma_loc_info_present_flag) {
    sps->chroma_sample_loc_type_top_field = reader->ReadUe();
    sps->chroma_sample_loc_type_bottom_field = reader->ReadUe();
    if (sps->chroma_sample_loc_type_top_field > 5 ||
        sps->chroma_sample_loc_type_bottom_field > 5)
      return VuiFail("vui chroma_sample_loc_type out of range\n");
  }
  sps->neutral_chroma_indication_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  sps->field_seq_flag = static_cast<uint8_t>(reader->ReadFlag());
  sps->frame_field_info_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  sps->default_display_window_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->default_display_window_flag) {
    sps->def_disp_win_left_offset = reader->ReadUe();
    sps->def_disp_win_right_offset = reader->ReadUe();
    sps->def_disp_win_top_offset = reader->ReadUe();
    sps->def_disp_win_bottom_offset = reader->ReadUe();
  }
  sps->vui_timing_info_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->vui_timing_info_present_flag) {
    sps->vui_num_units_in_tick = reader->Read(32);
    sps->vui_time_scale = reader->Read(32);
    if (sps->vui_num_units_in_tick == 0 || sps->vui_time_scale == 0)
      return VuiFail("vui_num_units_in_tick or vui_time_scale is 0\n");
    sps->vui_poc_proportional_to_timing_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (sps->vui_poc_proportional_to_timing_flag)
      sps->vui_num_ticks_poc_diff_one = reader->ReadUe() + 1;
    sps->vui_hrd_parameters_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (sps->vui_hrd_parameters_present_flag)
      if (parse_hrd_parameters(reader, &sps->hrd, 1, sps->sps_max_sub_layers))
        return false;
  }
  sps->bitstream_restriction_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->bitstream_restriction_flag) {
    sps->tiles_fixed_structure_flag = static_cast<uint8_t>(reader->ReadFlag());
    sps->motion_vectors_over_pic_boundaries_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    sps->restricted_ref_pic_lists_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    sps->min_spatial_segmentation_idc = reader->ReadUe();
    sps->max_bytes_per_pic_denom = reader->ReadUe();
    sps->max_bits_per_min_cu_denom = reader->ReadUe();
    sps->log2_max_mv_length_horizontal = reader->ReadUe();
    sps->log2_max_mv_length_vertical = reader->ReadUe();
    if (sps->min_spatial_segmentation_idc > 4095 ||
        sps->max_bytes_per_pic_denom > 16 ||
        sps->max_bits_per_min_cu_denom > 16 ||
        sps->log2_max_mv_length_horizontal > 15 ||
        sps->log2_max_mv_length_vertical > 15)
      return VuiFail("vui bitstream restriction out of range\n");
  }
  return true;
}

// sps_scc_extension(); returns a failure message or null.
const char* SpsParseSccExtension(BitReader* reader, SequenceParameterSet* sps) {
  sps->sps_curr_pic_ref_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  sps->palette_mode_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->palette_mode_enabled_flag) {
    uint32_t max_size = reader->ReadUe();
    if (max_size > 64)
      max_size = 64;
    sps->palette_max_size = max_size;
    uint64_t predictor = static_cast<uint64_t>(max_size) + reader->ReadUe();
    sps->palette_max_predictor_size =
        predictor > 128 ? 128u : static_cast<uint32_t>(predictor);
    // Without a palette there is nothing to predict from.
    if (max_size == 0 && predictor != 0)
      return "delta_palette_max_predictor_size out of range\n";
    sps->sps_palette_predictor_initializers_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (sps->sps_palette_predictor_initializers_present_flag) {
      if (max_size == 0)
        return "palette predictor initializers without a palette\n";
      uint64_t count = reader->ReadUe() + 1ull;
      if (count > static_cast<uint64_t>(kMaxPaletteInitializers))
        return "palette_predictor_initilizers exceed maximum 128";
      if (count > sps->palette_max_predictor_size)
        return "palette predictor initializers exceed the predictor size\n";
      sps->sps_num_palette_predictor_initializers =
          static_cast<uint32_t>(count);
      int components = sps->chroma_format_idc == 0 ? 1 : 3;
      for (int comp = 0; comp < components; ++comp) {
        uint32_t depth =
            comp == 0 ? sps->bit_depth_luma : sps->bit_depth_chroma[comp - 1];
        for (uint32_t i = 0; i < count; ++i)
          sps->sps_palette_predictor_initializer[comp][i] =
              reader->ReadWide(depth);
      }
    }
  }
  sps->motion_vector_resolution_control_idc = reader->Read(2);
  if (sps->motion_vector_resolution_control_idc == 3)
    return "motion_vector_resolution_control_idc out of range\n";
  sps->intra_boundary_filtering_disabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  return nullptr;
}

}  // namespace

int parse_sequence_parameter_set(SequenceParameterSet* sps,
                                 int variant,
                                 BitReader* reader) {
  sps->sps_video_parameter_set_id = reader->Read(4);
  sps->sps_max_sub_layers = reader->Read(3) + 1;
  // The record holds seven sub-layers.
  if (sps->sps_max_sub_layers > static_cast<uint32_t>(kMaxSubLayers))
    return SpsFail(sps, "sps_max_sub_layers out of range\n");
  sps->sps_temporal_id_nesting_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (parse_profile_tier_level(reader, &sps->ptl, sps->sps_max_sub_layers))
    return SpsFail(sps, nullptr);
  sps->sps_seq_parameter_set_id = reader->ReadUe();
  if (sps->sps_seq_parameter_set_id > 15)
    return SpsFail(sps, "sps_id out of range\n");
  sps->chroma_format_idc = reader->ReadUe();
  if (sps->chroma_format_idc > 3)
    return SpsFail(sps, "chroma_format_idc out of range\n");
  if (sps->chroma_format_idc == 3)
    sps->separate_colour_plane_flag = static_cast<uint8_t>(reader->ReadFlag());
  sps->chroma_array_type =
      sps->separate_colour_plane_flag ? 0 : sps->chroma_format_idc;
  sps->pic_width_in_luma_samples = reader->ReadUe();
  sps->pic_height_in_luma_samples = reader->ReadUe();
  if (sps->pic_width_in_luma_samples == 0 ||
      sps->pic_height_in_luma_samples == 0) {
    return SpsFail(
        sps, "pic_width_in_luma_samples or pic_height_in_luma_samples is 0\n");
  }
  sps->conformance_window_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->conformance_window_flag) {
    sps->conf_win_left_offset = reader->ReadUe();
    sps->conf_win_right_offset = reader->ReadUe();
    sps->conf_win_top_offset = reader->ReadUe();
    sps->conf_win_bottom_offset = reader->ReadUe();
    // The offsets count chroma samples: the output window is cut with them
    // scaled by the chroma subsampling, so they are compared scaled.
    const uint32_t sub_width =
        sps->chroma_array_type == 1 || sps->chroma_array_type == 2 ? 2 : 1;
    const uint32_t sub_height = sps->chroma_array_type == 1 ? 2 : 1;
    uint64_t horizontal = (static_cast<uint64_t>(sps->conf_win_left_offset) +
                           sps->conf_win_right_offset) *
                          sub_width;
    uint64_t vertical = (static_cast<uint64_t>(sps->conf_win_top_offset) +
                         sps->conf_win_bottom_offset) *
                        sub_height;
    if (horizontal >= sps->pic_width_in_luma_samples ||
        vertical >= sps->pic_height_in_luma_samples)
      return SpsFail(sps, "window offset too large\n");
  }
  sps->bit_depth_luma = reader->ReadUe() + 8;
  sps->bit_depth_chroma[0] = reader->ReadUe() + 8;
  sps->bit_depth_chroma[1] = sps->bit_depth_chroma[0];
  if (sps->bit_depth_luma > 16 || sps->bit_depth_chroma[0] > 16)
    return SpsFail(sps, "bit depth out of range\n");
  sps->log2_max_pic_order_cnt_lsb = reader->ReadUe() + 4;
  if (sps->log2_max_pic_order_cnt_lsb > 16)
    return SpsFail(sps, "log2_max_pic_order_cnt_lsb out of range\n");
  sps->sps_sub_layer_ordering_info_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  uint32_t first = sps->sps_sub_layer_ordering_info_present_flag
                       ? 0
                       : sps->sps_max_sub_layers - 1;
  for (uint32_t i = first; i < sps->sps_max_sub_layers; ++i) {
    uint64_t dec = reader->ReadUe() + 1ull;
    uint32_t reorder = reader->ReadUe();
    uint32_t latency_plus1 = reader->ReadUe();
    if (dec > 16)
      return SpsFail(sps, "max_dec_pic_buffering out of range\n");
    if (reorder >= dec)
      return SpsFail(sps, "max_num_reorder_pics out of range\n");
    // A higher sub-layer never needs fewer pictures than a lower one.
    if (i > first &&
        (dec < static_cast<uint64_t>(sps->max_dec_pic_buffering[i - 1]) ||
         reorder < static_cast<uint32_t>(sps->max_num_reorder_pics[i - 1])))
      return SpsFail(sps, "sub-layer ordering info decreases\n");
    sps->max_dec_pic_buffering[i] = static_cast<int32_t>(dec);
    sps->max_num_reorder_pics[i] = static_cast<int32_t>(reorder);
    sps->max_latency_increase[i] = static_cast<int32_t>(latency_plus1 - 1);
  }
  sps->min_cb_log2_size_y = reader->ReadUe() + 3;
  sps->log2_diff_max_min_luma_coding_block_size = reader->ReadUe();
  sps->min_tb_log2_size_y = reader->ReadUe() + 2;
  sps->log2_diff_max_min_luma_transform_block_size = reader->ReadUe();
  sps->max_transform_hierarchy_depth_inter = reader->ReadUe();
  sps->max_transform_hierarchy_depth_intra = reader->ReadUe();
  if (sps->min_tb_log2_size_y >= sps->min_cb_log2_size_y)
    return SpsFail(sps, "invalid log2_min_luma_tb_size\n");
  sps->scaling_list_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->scaling_list_enabled_flag) {
    reset_scaling_lists(&sps->scaling_list);
    sps->sps_scaling_list_data_present_flag =
        static_cast<uint8_t>(reader->ReadFlag());
    if (sps->sps_scaling_list_data_present_flag &&
        parse_scaling_list_data(reader, &sps->scaling_list))
      return SpsFail(sps, "decoding scaling list error\n");
  }
  sps->amp_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  sps->sample_adaptive_offset_enabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  sps->pcm_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->pcm_enabled_flag) {
    sps->pcm_bit_depth_y = static_cast<uint8_t>(reader->Read(4) + 1);
    sps->pcm_bit_depth_c = static_cast<uint8_t>(reader->Read(4) + 1);
    if (sps->pcm_bit_depth_y > sps->bit_depth_luma ||
        sps->pcm_bit_depth_c > sps->bit_depth_chroma[0])
      return SpsFail(sps, "pcm sample bit depth out of range\n");
    uint64_t min_pcm = reader->ReadUe() + 3ull;
    uint64_t max_pcm = min_pcm + reader->ReadUe();
    // Checked against the coding block sizes once those are known.
    if (max_pcm > 5)
      return SpsFail(sps, "pcm coding block size out of range\n");
    sps->log2_min_ipcm_cb_size_y = static_cast<uint8_t>(min_pcm);
    sps->log2_max_ipcm_cb_size_y = static_cast<uint8_t>(max_pcm);
    sps->pcm_loop_filter_disabled_flag =
        static_cast<uint8_t>(reader->ReadFlag());
  }
  uint32_t num_sets = reader->ReadUe();
  if (variant == 1)
    num_sets = (num_sets - kScStRpsCountOffset) >> kScStRpsCountShift;
  // The record holds 64 sets.
  if (num_sets > static_cast<uint32_t>(kMaxShortTermRpsSets))
    return SpsFail(sps, "num_short_term_ref_pic_sets out of range\n");
  sps->num_short_term_ref_pic_sets = num_sets;
  for (uint32_t i = 0; i < num_sets; ++i) {
    if (parse_st_ref_pic_set(reader, &sps->st_rps[i], sps, i, 0))
      return SpsFail(sps, "decode_short_term_rps failed!");
  }
  sps->long_term_ref_pics_present_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  if (sps->long_term_ref_pics_present_flag) {
    sps->num_long_term_ref_pics_sps = reader->ReadUe();
    if (sps->num_long_term_ref_pics_sps >
        static_cast<uint32_t>(kMaxLongTermRefPicsSps))
      return SpsFail(sps, "num of long ref pics larger than 32\n");
    for (uint32_t i = 0; i < sps->num_long_term_ref_pics_sps; ++i) {
      sps->lt_ref_pic_poc_lsb_sps[i] = static_cast<uint16_t>(
          reader->ReadWide(sps->log2_max_pic_order_cnt_lsb));
      sps->used_by_curr_pic_lt_sps_flag[i] =
          static_cast<uint8_t>(reader->ReadFlag());
    }
  }
  sps->sps_temporal_mvp_enabled_flag = static_cast<uint8_t>(reader->ReadFlag());
  sps->strong_intra_smoothing_enabled_flag =
      static_cast<uint8_t>(reader->ReadFlag());
  sps->vui_parameters_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->vui_parameters_present_flag)
    if (!ParseVui(reader, sps))
      return SpsFail(sps, nullptr);
  sps->sps_extension_present_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (sps->sps_extension_present_flag) {
    uint32_t range_flag = reader->ReadFlag();
    uint32_t multilayer_flag = reader->ReadFlag();
    uint32_t three_d_flag = reader->ReadFlag();
    sps->sps_scc_extension_flag = static_cast<uint8_t>(reader->ReadFlag());
    uint32_t four_bits = reader->Read(4);
    sps->sps_scc_own_extension_flag = static_cast<uint8_t>(four_bits >> 3);
    if (range_flag) {
      sps->transform_skip_rotation_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->transform_skip_context_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->implicit_rdpcm_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->explicit_rdpcm_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->extended_precision_processing_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->intra_smoothing_disabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->high_precision_offsets_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->persistent_rice_adaptation_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      sps->cabac_bypass_alignment_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
    }
    if (multilayer_flag || three_d_flag)
      return SpsFail(sps, "current not support extensions other than scc");
    if (sps->sps_scc_extension_flag) {
      const char* failure = SpsParseSccExtension(reader, sps);
      if (failure)
        return SpsFail(sps, failure);
      if (sps->sps_scc_own_extension_flag)
        reader->Skip(4);
    }
  }
  uint64_t ctb_log2 = static_cast<uint64_t>(sps->min_cb_log2_size_y) +
                      sps->log2_diff_max_min_luma_coding_block_size;
  if (ctb_log2 >= 7)
    return SpsFail(sps, "log2_luma_ctb_size larger than 6\n");
  if (sps->min_tb_log2_size_y >= 6)
    return SpsFail(sps, "log2_min_luma_tb_size larger than 5\n");
  sps->ctb_log2_size_y = static_cast<uint32_t>(ctb_log2);
  // Transform blocks go up to 32x32 and never beyond the CTB; the intra
  // and transform kernels exist for exactly those sizes.
  uint64_t max_tb_log2 = static_cast<uint64_t>(sps->min_tb_log2_size_y) +
                         sps->log2_diff_max_min_luma_transform_block_size;
  if (max_tb_log2 > 5 || max_tb_log2 > ctb_log2)
    return SpsFail(sps, "log2_max_luma_tb_size out of range\n");
  const uint32_t max_depth = sps->ctb_log2_size_y - sps->min_tb_log2_size_y;
  if (sps->max_transform_hierarchy_depth_inter > max_depth ||
      sps->max_transform_hierarchy_depth_intra > max_depth)
    return SpsFail(sps, "max_transform_hierarchy_depth out of range\n");
  // The picture is tiled by minimum coding blocks: picture buffers and the
  // block grid are sized in them.
  const uint32_t min_cb_mask = (1u << sps->min_cb_log2_size_y) - 1;
  if ((sps->pic_width_in_luma_samples & min_cb_mask) ||
      (sps->pic_height_in_luma_samples & min_cb_mask))
    return SpsFail(sps,
                   "picture size not a multiple of the minimum coding block "
                   "size\n");
  if (sps->pcm_enabled_flag) {
    const uint32_t pcm_low =
        sps->min_cb_log2_size_y < 5 ? sps->min_cb_log2_size_y : 5;
    const uint32_t pcm_high =
        sps->ctb_log2_size_y < 5 ? sps->ctb_log2_size_y : 5;
    if (sps->log2_min_ipcm_cb_size_y < pcm_low ||
        sps->log2_max_ipcm_cb_size_y > pcm_high)
      return SpsFail(sps, "pcm coding block size out of range\n");
  }
  uint32_t ctb_size = 1u << sps->ctb_log2_size_y;
  sps->pic_width_in_ctbs_y = static_cast<uint32_t>(
      (static_cast<uint64_t>(sps->pic_width_in_luma_samples) + ctb_size - 1) >>
      sps->ctb_log2_size_y);
  sps->pic_height_in_ctbs_y = static_cast<uint32_t>(
      (static_cast<uint64_t>(sps->pic_height_in_luma_samples) + ctb_size - 1) >>
      sps->ctb_log2_size_y);
  sps->max_tb_log2_size_y = static_cast<uint32_t>(max_tb_log2);
  return 0;
}

}  // namespace vexovc1
