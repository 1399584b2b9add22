// Records of the VexoVC1 parameter sets and their parsers.
//
// Records are flat values (no pointers), allocated zero-filled by kq_mallocz
// with the tags "VPS", "SPS" and "PPS", so frame contexts can copy them octet
// for octet. Each parser returns 0 on success; on failure it logs one line
// (module "vexovc1", level error), releases the record and returns 1.
#ifndef CODECS_VEXOVC1_PARAMETER_SETS_H_
#define CODECS_VEXOVC1_PARAMETER_SETS_H_

#include <cstdint>

#include "codecs/vexovc1/bit_reader.h"

namespace vexovc1 {

constexpr int kMaxSubLayers = 7;
constexpr int kMaxVps = 16;
constexpr int kMaxSps = 16;
constexpr int kMaxPps = 64;
constexpr int kMaxShortTermRpsSets = 64;
constexpr int kMaxStRpsEntries = 32;
constexpr int kMaxLongTermRefPicsSps = 32;
constexpr int kMaxHrdCpb = 32;
constexpr int kMaxHrdLayerSetIdx = 10;
constexpr int kMaxVpsPtl = 16;
constexpr int kMaxVpsLayers = 64;
constexpr int kMaxTileColumns = 32;
constexpr int kMaxTileRows = 32;
constexpr int kMaxPaletteInitializers = 128;

// The screen-content variant codes num_short_term_ref_pic_sets as
// (count << kScStRpsCountShift) + kScStRpsCountOffset; the decoder subtracts
// the offset and shifts back in unsigned arithmetic. Shared with the
// variant's encoder.
constexpr uint32_t kScStRpsCountOffset = 1;
constexpr uint32_t kScStRpsCountShift = 1;

// Scaling factors of one parameter set, raster order of an 8x8 grid (4x4 for
// sizeId 0); DC factors of sizeId 2 and 3.
struct ScalingList {
  uint8_t factors[4][6][64];
  uint8_t dc[2][6];
};

void reset_scaling_lists(ScalingList* list);
int parse_scaling_list_data(BitReader* reader, ScalingList* list);

struct StRps {
  int32_t num_negative_pics;
  int32_t num_delta_pocs;
  int32_t delta_poc[kMaxStRpsEntries];
  uint8_t used_by_curr_pic[kMaxStRpsEntries];
};

struct ProfileBlock {
  uint8_t profile_space;
  uint8_t tier_flag;
  uint8_t profile_idc;
  uint8_t profile_compatibility_flag[32];
  uint8_t progressive_source_flag;
  uint8_t interlaced_source_flag;
  uint8_t non_packed_constraint_flag;
  uint8_t frame_only_constraint_flag;
  uint8_t level_idc;
};

struct ProfileTierLevel {
  ProfileBlock general;
  ProfileBlock sub_layer[kMaxSubLayers];
  uint8_t sub_layer_profile_present_flag[kMaxSubLayers];
  uint8_t sub_layer_level_present_flag[kMaxSubLayers];
};

struct HrdSubLayerSet {
  uint32_t bit_rate_value[kMaxHrdCpb];
  uint32_t cpb_size_value[kMaxHrdCpb];
  uint32_t cpb_size_du_value[kMaxHrdCpb];
  uint32_t bit_rate_du_value[kMaxHrdCpb];
  uint8_t cbr_flag[kMaxHrdCpb];
};

struct HrdSubLayer {
  uint8_t fixed_pic_rate_general_flag;
  uint8_t fixed_pic_rate_within_cvs_flag;
  uint32_t elemental_duration_in_tc;
  uint8_t low_delay_hrd_flag;
  uint32_t cpb_cnt;
  HrdSubLayerSet nal;
  HrdSubLayerSet vcl;
};

struct HrdParameters {
  uint8_t nal_hrd_parameters_present_flag;
  uint8_t vcl_hrd_parameters_present_flag;
  uint8_t sub_pic_hrd_params_present_flag;
  uint32_t tick_divisor;
  uint32_t du_cpb_removal_delay_increment_length;
  uint8_t sub_pic_cpb_params_in_pic_timing_sei_flag;
  uint32_t dpb_output_delay_du_length;
  uint32_t bit_rate_scale;
  uint32_t cpb_size_scale;
  uint32_t cpb_size_du_scale;
  uint32_t initial_cpb_removal_delay_length;
  uint32_t au_cpb_removal_delay_length;
  uint32_t dpb_output_delay_length;
  HrdSubLayer sub_layer[kMaxSubLayers];
};

struct VideoParameterSet {
  uint32_t vps_video_parameter_set_id;
  uint32_t vps_max_layers_minus1;
  uint32_t vps_max_sub_layers;
  uint8_t vps_temporal_id_nesting_flag;
  uint8_t vps_sub_layer_ordering_info_present_flag;
  int32_t max_dec_pic_buffering[kMaxSubLayers];
  int32_t max_num_reorder_pics[kMaxSubLayers];
  int32_t max_latency_increase_plus1[kMaxSubLayers];
  uint32_t vps_max_layer_id;
  uint32_t vps_num_layer_sets;
  uint8_t vps_extension_flag;
  uint32_t vps_num_units_in_tick;
  uint32_t vps_time_scale;
  uint8_t vps_poc_proportional_to_timing_flag;
  uint32_t vps_num_ticks_poc_diff_one;
  uint32_t vps_num_hrd_parameters;
  uint32_t hrd_layer_set_idx[kMaxHrdLayerSetIdx];
  uint8_t cprms_present_flag;
  ProfileTierLevel ptl[kMaxVpsPtl];  // 0 base, 1 extension's first, 2.. more
  // Multi-layer extension.
  uint8_t splitting_flag;
  uint8_t scalability_mask_flag[16];
  uint32_t num_scalability_types;
  uint8_t dimension_id_len_minus1[16];
  uint8_t vps_nuh_layer_id_present_flag;
  uint8_t layer_id_in_nuh[kMaxVpsLayers];
  uint32_t dimension_id[kMaxVpsLayers][16];
  uint8_t view_id_flag;
  uint32_t view_id_value;
  uint8_t direct_dependency_flag[kMaxVpsLayers][kMaxVpsLayers];
  uint32_t num_direct_ref_layers[kMaxVpsLayers];
  uint32_t num_independent_layers;
  uint32_t num_add_layer_sets;
  uint32_t highest_layer_idx_plus1[kMaxVpsLayers][kMaxVpsLayers];
  uint8_t vps_sub_layers_max_minus1_present_flag;
  uint8_t sub_layers_vps_max_minus1[kMaxVpsLayers];
  uint8_t max_tid_ref_present_flag;
  uint8_t max_tid_il_ref_pics_plus1[kMaxVpsLayers][kMaxVpsLayers];
  uint8_t default_ref_layers_active_flag;
  uint32_t vps_num_profile_tier_level_minus1;
  uint8_t vps_profile_present_flag[kMaxVpsPtl];
  uint32_t num_add_olss;
  uint8_t default_output_layer_idc;
  uint32_t layer_set_idx_for_ols_minus1[kMaxVpsLayers];
  uint8_t output_layer_flag[kMaxVpsLayers][kMaxVpsLayers];
  uint8_t profile_tier_level_idx[kMaxVpsLayers][kMaxVpsLayers];
  uint8_t alt_output_layer_flag[kMaxVpsLayers];
  uint32_t vps_num_rep_formats_minus1;
  uint8_t rep_format_idx_present_flag;
  uint32_t vps_rep_format_idx[kMaxVpsLayers];
  uint8_t max_one_active_ref_layer_flag;
  uint8_t vps_poc_lsb_aligned_flag;
  uint8_t poc_lsb_not_present_flag[kMaxVpsLayers];
  uint32_t direct_dep_type_len_minus2;
  uint8_t direct_dependency_all_layers_flag;
  uint32_t direct_dependency_all_layers_type;
  uint32_t direct_dependency_type[kMaxVpsLayers][kMaxVpsLayers];
  uint32_t vps_non_vui_extension_length;
  uint8_t vps_non_vui_extension_data_byte;
  uint8_t vps_vui_present_flag;
};

struct SequenceParameterSet {
  uint32_t sps_video_parameter_set_id;
  uint32_t sps_max_sub_layers;
  uint8_t sps_temporal_id_nesting_flag;
  uint8_t separate_colour_plane_flag;
  uint32_t sps_seq_parameter_set_id;
  uint32_t chroma_format_idc;
  uint32_t chroma_array_type;
  uint32_t pic_width_in_luma_samples;
  uint32_t pic_height_in_luma_samples;
  uint8_t conformance_window_flag;
  uint32_t conf_win_left_offset;
  uint32_t conf_win_right_offset;
  uint32_t conf_win_top_offset;
  uint32_t conf_win_bottom_offset;
  uint32_t bit_depth_luma;
  uint32_t bit_depth_chroma[2];
  uint32_t log2_max_pic_order_cnt_lsb;
  uint8_t sps_sub_layer_ordering_info_present_flag;
  int32_t max_dec_pic_buffering[kMaxSubLayers];
  int32_t max_num_reorder_pics[kMaxSubLayers];
  int32_t max_latency_increase[kMaxSubLayers];
  uint32_t min_cb_log2_size_y;
  uint32_t log2_diff_max_min_luma_coding_block_size;
  uint32_t ctb_log2_size_y;
  uint32_t pic_width_in_ctbs_y;
  uint32_t pic_height_in_ctbs_y;
  uint32_t min_tb_log2_size_y;
  uint32_t log2_diff_max_min_luma_transform_block_size;
  uint32_t max_tb_log2_size_y;
  uint32_t max_transform_hierarchy_depth_inter;
  uint32_t max_transform_hierarchy_depth_intra;
  uint8_t scaling_list_enabled_flag;
  uint8_t sps_scaling_list_data_present_flag;
  ScalingList scaling_list;
  uint8_t amp_enabled_flag;
  uint8_t sample_adaptive_offset_enabled_flag;
  uint8_t pcm_enabled_flag;
  uint8_t pcm_bit_depth_y;
  uint8_t pcm_bit_depth_c;
  uint8_t log2_min_ipcm_cb_size_y;
  uint8_t log2_max_ipcm_cb_size_y;
  uint8_t pcm_loop_filter_disabled_flag;
  uint32_t num_short_term_ref_pic_sets;
  StRps st_rps[kMaxShortTermRpsSets];
  uint8_t long_term_ref_pics_present_flag;
  uint32_t num_long_term_ref_pics_sps;
  uint16_t lt_ref_pic_poc_lsb_sps[kMaxLongTermRefPicsSps];
  uint8_t used_by_curr_pic_lt_sps_flag[kMaxLongTermRefPicsSps];
  uint8_t sps_temporal_mvp_enabled_flag;
  uint8_t strong_intra_smoothing_enabled_flag;
  uint8_t vui_parameters_present_flag;
  // VUI.
  uint16_t sar_width;
  uint16_t sar_height;
  uint8_t overscan_info_present_flag;
  uint8_t overscan_appropriate_flag;
  uint8_t video_signal_type_present_flag;
  uint8_t video_format;
  uint8_t video_full_range_flag;
  uint8_t colour_description_present_flag;
  uint8_t colour_primaries;
  uint8_t transfer_characteristics;
  uint8_t matrix_coeffs;
  uint8_t chroma_loc_info_present_flag;
  uint32_t chroma_sample_loc_type_top_field;
  uint32_t chroma_sample_loc_type_bottom_field;
  uint8_t neutral_chroma_indication_flag;
  uint8_t field_seq_flag;
  uint8_t frame_field_info_present_flag;
  uint8_t default_display_window_flag;
  uint32_t def_disp_win_left_offset;
  uint32_t def_disp_win_right_offset;
  uint32_t def_disp_win_top_offset;
  uint32_t def_disp_win_bottom_offset;
  uint8_t vui_timing_info_present_flag;
  uint8_t vui_hrd_parameters_present_flag;
  uint8_t bitstream_restriction_flag;
  uint8_t tiles_fixed_structure_flag;
  uint8_t motion_vectors_over_pic_boundaries_flag;
  uint8_t restricted_ref_pic_lists_flag;
  uint32_t min_spatial_segmentation_idc;
  uint32_t max_bytes_per_pic_denom;
  uint32_t max_bits_per_min_cu_denom;
  uint32_t log2_max_mv_length_horizontal;
  uint32_t log2_max_mv_length_vertical;
  uint8_t vui_poc_proportional_to_timing_flag;
  uint32_t vui_num_units_in_tick;
  uint32_t vui_time_scale;
  uint32_t vui_num_ticks_poc_diff_one;
  HrdParameters hrd;
  // Extensions.
  uint8_t sps_extension_present_flag;
  uint8_t sps_scc_extension_flag;
  uint8_t sps_scc_own_extension_flag;
  uint8_t transform_skip_rotation_enabled_flag;
  uint8_t transform_skip_context_enabled_flag;
  uint8_t implicit_rdpcm_enabled_flag;
  uint8_t explicit_rdpcm_enabled_flag;
  uint8_t extended_precision_processing_flag;
  uint8_t intra_smoothing_disabled_flag;
  uint8_t high_precision_offsets_enabled_flag;
  uint8_t persistent_rice_adaptation_enabled_flag;
  uint8_t cabac_bypass_alignment_enabled_flag;
  uint8_t sps_curr_pic_ref_enabled_flag;
  uint8_t palette_mode_enabled_flag;
  uint32_t palette_max_size;
  uint32_t palette_max_predictor_size;
  uint8_t sps_palette_predictor_initializers_present_flag;
  uint32_t sps_num_palette_predictor_initializers;
  uint32_t sps_palette_predictor_initializer[3][kMaxPaletteInitializers];
  uint32_t motion_vector_resolution_control_idc;
  uint8_t intra_boundary_filtering_disabled_flag;
  ProfileTierLevel ptl;
};

struct PictureParameterSet {
  uint32_t pps_pic_parameter_set_id;
  uint32_t pps_seq_parameter_set_id;
  uint8_t dependent_slice_segments_enabled_flag;
  uint8_t output_flag_present_flag;
  uint8_t num_extra_slice_header_bits;
  uint8_t sign_data_hiding_enabled_flag;
  uint8_t cabac_init_present_flag;
  uint32_t num_ref_idx_l0_default_active;
  uint32_t num_ref_idx_l1_default_active;
  int32_t init_qp;
  uint8_t constrained_intra_pred_flag;
  uint8_t transform_skip_enabled_flag;
  uint8_t cu_qp_delta_enabled_flag;
  uint32_t diff_cu_qp_delta_depth;
  int32_t pps_cb_qp_offset;
  int32_t pps_cr_qp_offset;
  uint8_t pps_slice_chroma_qp_offsets_present_flag;
  uint8_t weighted_pred_flag;
  uint8_t weighted_bipred_flag;
  uint8_t transquant_bypass_enabled_flag;
  uint8_t tiles_enabled_flag;
  uint8_t entropy_coding_sync_enabled_flag;
  uint32_t num_tile_columns;
  uint32_t num_tile_rows;
  uint8_t uniform_spacing_flag;
  uint32_t column_width[kMaxTileColumns];
  uint32_t row_height[kMaxTileRows];
  uint8_t loop_filter_across_tiles_enabled_flag;
  uint8_t pps_loop_filter_across_slices_enabled_flag;
  uint8_t deblocking_filter_control_present_flag;
  uint8_t deblocking_filter_override_enabled_flag;
  uint8_t pps_deblocking_filter_disabled_flag;
  int32_t pps_beta_offset;
  int32_t pps_tc_offset;
  uint8_t pps_scaling_list_data_present_flag;
  ScalingList scaling_list;
  uint8_t lists_modification_present_flag;
  uint32_t log2_parallel_merge_level;
  uint8_t slice_segment_header_extension_present_flag;
  uint32_t log2_max_transform_skip_size;
  uint8_t pps_extension_present_flag;
  uint8_t pps_scc_extension_flag;
  uint8_t pps_curr_pic_ref_enabled_flag;
  uint8_t residual_adaptive_colour_transform_enabled_flag;
  uint8_t pps_two_colour_enabled_flag;
  uint8_t pps_scc_ref_pic_flag_present_flag;
  uint8_t pps_slice_act_qp_offsets_present_flag;
  int32_t pps_act_y_qp_offset;
  int32_t pps_act_cb_qp_offset;
  int32_t pps_act_cr_qp_offset;
  uint8_t pps_palette_predictor_initializers_present_flag;
  uint32_t pps_num_palette_predictor_initializers;
  uint8_t monochrome_palette_flag;
  uint32_t luma_bit_depth_entry;
  uint32_t chroma_bit_depth_entry;
  uint8_t pps_palette_predictor_initializer[3][kMaxPaletteInitializers];
  uint8_t pps_scc_own_extension_flag;
  // Tile layout derived at the first use by a slice (in CTBs).
  uint8_t prepared;
  uint32_t col_width[kMaxTileColumns];
  uint32_t row_heights[kMaxTileRows];
};

int parse_profile(BitReader* reader, ProfileBlock* block);
int parse_profile_tier_level(BitReader* reader,
                             ProfileTierLevel* ptl,
                             uint32_t num_sub_layers);
// 0, or 1 after logging when a sub-layer has more than 32 CPBs.
int parse_hrd_parameters(BitReader* reader,
                         HrdParameters* hrd,
                         int common_inf_present,
                         uint32_t num_sub_layers);
int parse_st_ref_pic_set(BitReader* reader,
                         StRps* rps,
                         const SequenceParameterSet* sps,
                         uint32_t st_rps_idx,
                         int in_slice_header);
int parse_video_parameter_set(VideoParameterSet* vps, BitReader* reader);
int parse_sequence_parameter_set(SequenceParameterSet* sps,
                                 int variant,
                                 BitReader* reader);
int parse_picture_parameter_set(PictureParameterSet* pps,
                                int variant,
                                BitReader* reader);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_PARAMETER_SETS_H_
