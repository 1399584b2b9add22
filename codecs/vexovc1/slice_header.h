// The slice segment header of VexoVC1 and its parser.
//
// One record is kept per access unit and handed to every slice segment of it,
// so a dependent segment inherits what it does not code. The record owns its
// entry point table (kq_malloc, tag "ENTRY_POINT_OFFSET"); release it with
// `release_slice_header`.
#ifndef CODECS_VEXOVC1_SLICE_HEADER_H_
#define CODECS_VEXOVC1_SLICE_HEADER_H_

#include <cstdint>

#include "codecs/vexovc1/bit_reader.h"
#include "codecs/vexovc1/parameter_sets.h"

namespace vexovc1 {

constexpr int kMaxLongTermEntries = 32;
constexpr int kMaxRefIdx = 16;

enum SliceType : int32_t { kSliceB = 0, kSliceP = 1, kSliceI = 2 };

struct SliceHeader {
  uint32_t pps_id;
  uint32_t vps_id;
  uint32_t sps_id;
  uint32_t slice_segment_address;
  uint32_t slice_addr_rs;
  int32_t pic_order_cnt_val;
  uint8_t slice_scc_ref_pic_flag;
  uint8_t first_slice_segment_in_pic_flag;
  uint8_t no_output_of_prior_pics_flag;
  uint8_t dependent_slice_segment_flag;
  int32_t slice_type;
  uint8_t pic_output_flag;
  uint8_t colour_plane_id;
  uint32_t slice_pic_order_cnt_lsb;
  uint8_t short_term_ref_pic_set_sps_flag;
  uint32_t short_term_ref_pic_set_idx;
  StRps own_st_rps;
  // Index of the active set in the SPS's table, or -1 for `own_st_rps`.
  int32_t active_st_rps_idx;
  int32_t poc_lt[kMaxLongTermEntries];
  uint8_t used_by_curr_pic_lt[kMaxLongTermEntries];
  uint8_t delta_poc_msb_present_flag[kMaxLongTermEntries];
  uint8_t num_long_term;
  uint8_t num_long_term_sps;
  uint8_t slice_temporal_mvp_enabled_flag;
  uint8_t slice_sao_luma_flag;
  uint8_t slice_sao_chroma_flag;
  uint8_t unfiltered_copy_flag;
  uint32_t num_ref_idx_active[2];
  uint32_t num_pic_total_curr;
  uint8_t ref_pic_list_modification_flag[2];
  uint32_t list_entry[2][kMaxRefIdx];
  uint8_t mvd_l1_zero_flag;
  uint8_t cabac_init_flag;
  uint8_t collocated_from_l0_flag;
  uint32_t collocated_ref_idx;
  uint8_t luma_log2_weight_denom;
  uint16_t chroma_log2_weight_denom;
  int16_t luma_weight[2][kMaxRefIdx];
  int16_t chroma_weight[2][kMaxRefIdx][2];
  int16_t luma_offset[2][kMaxRefIdx];
  int16_t chroma_offset[2][kMaxRefIdx][2];
  int32_t max_num_merge_cand;
  int32_t use_integer_mv_flag;
  int32_t slice_qp_delta;
  int32_t slice_qp_y;
  int32_t slice_cb_qp_offset;
  int32_t slice_cr_qp_offset;
  uint8_t cu_chroma_qp_offset_enabled_flag;
  uint8_t deblocking_filter_override_flag;
  uint8_t slice_deblocking_filter_disabled_flag;
  int32_t beta_offset;
  int32_t tc_offset;
  uint8_t slice_loop_filter_across_slices_enabled_flag;
  uint8_t two_colour_value[3][2];
  uint32_t num_entry_point_offsets;
  uint32_t offset_len;
  uint32_t* entry_point_offset;
  uint32_t entry_point_capacity;
  // Octet offset of the slice data in the RBSP.
  uint32_t slice_data_offset;
};

// The short-term set the slice uses.
const StRps* active_st_rps(const SliceHeader* header,
                           const SequenceParameterSet* sps);

void release_slice_header(SliceHeader* header);

// Parses one slice segment header; 0 on success, 1 after logging.
int parse_slice_segment_header(VideoParameterSet* const* vps_table,
                               SequenceParameterSet* const* sps_table,
                               PictureParameterSet* const* pps_table,
                               int variant,
                               int32_t pictures_decoded,
                               BitReader* reader,
                               SliceHeader* header,
                               int32_t nal_unit_type,
                               int32_t temporal_id,
                               int32_t* prev_tid0_poc);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_SLICE_HEADER_H_
