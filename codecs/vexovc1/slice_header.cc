#include "codecs/vexovc1/slice_header.h"

#include <cstring>

#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

int SliceFail(const char* message) {
  vexovc1_log("vexovc1", kLogError, "%s", message);
  return 1;
}

uint32_t CeilLog2(uint64_t value) {
  uint32_t bits = 0;
  while ((1ull << bits) < value)
    ++bits;
  return bits;
}

// The limits of a picture parameter set that depend on its sequence
// parameter set. Checked at every use: the sequence parameter set of an
// identifier can be replaced after the picture parameter set was read.
int CheckPpsAgainstSps(const PictureParameterSet* pps,
                       const SequenceParameterSet* sps) {
  const int64_t qp_bd_offset =
      6 * (static_cast<int64_t>(sps->bit_depth_luma) - 8);
  if (pps->init_qp < -qp_bd_offset)
    return SliceFail("init_qp out of range\n");
  if (pps->cu_qp_delta_enabled_flag &&
      pps->diff_cu_qp_delta_depth >
          sps->log2_diff_max_min_luma_coding_block_size)
    return SliceFail("diff_cu_qp_delta_depth out of range\n");
  if (pps->log2_parallel_merge_level > sps->ctb_log2_size_y)
    return SliceFail("log2_parallel_merge_level out of range\n");
  if (pps->transform_skip_enabled_flag &&
      pps->log2_max_transform_skip_size > sps->max_tb_log2_size_y)
    return SliceFail("log2_max_transform_skip_block_size out of range\n");
  if (pps->pps_palette_predictor_initializers_present_flag) {
    if (pps->pps_num_palette_predictor_initializers >
        sps->palette_max_predictor_size)
      return SliceFail("pps palette predictor initializers out of range\n");
    if (pps->pps_num_palette_predictor_initializers > 0 &&
        (pps->luma_bit_depth_entry != sps->bit_depth_luma ||
         (!pps->monochrome_palette_flag &&
          pps->chroma_bit_depth_entry != sps->bit_depth_chroma[0])))
      return SliceFail("palette entry bit depth differs from the sps\n");
  }
  return 0;
}

// Resolves the parameter sets of the slice and prepares the tile layout of
// the picture parameter set at its first use.
int ResolveParameterSets(VideoParameterSet* const* vps_table,
                         SequenceParameterSet* const* sps_table,
                         PictureParameterSet* const* pps_table,
                         uint32_t pps_id,
                         SliceHeader* header,
                         PictureParameterSet** pps_out,
                         SequenceParameterSet** sps_out) {
  PictureParameterSet* pps =
      pps_id < static_cast<uint32_t>(kMaxPps) ? pps_table[pps_id] : nullptr;
  if (!pps)
    return SliceFail("no pps\n");
  SequenceParameterSet* sps = nullptr;
  if (!pps->prepared) {
    if (pps->pps_seq_parameter_set_id > 15)
      return SliceFail("sps_id out of range\n");
    sps = sps_table[pps->pps_seq_parameter_set_id];
    if (!sps)
      return SliceFail("no sps\n");
    uint32_t width = sps->pic_width_in_ctbs_y;
    uint32_t height = sps->pic_height_in_ctbs_y;
    if (pps->tiles_enabled_flag) {
      // Compared with the picture size in CTBs: a tile holds at least one.
      if (pps->num_tile_columns > width)
        return SliceFail("num_tile_columns out of range\n");
      if (pps->num_tile_rows > height)
        return SliceFail("num_tile_rows out of range\n");
    }
    uint32_t columns = pps->tiles_enabled_flag ? pps->num_tile_columns : 1;
    uint32_t rows = pps->tiles_enabled_flag ? pps->num_tile_rows : 1;
    if (!pps->tiles_enabled_flag || pps->uniform_spacing_flag) {
      for (uint32_t i = 0; i < columns; ++i)
        pps->col_width[i] =
            static_cast<uint32_t>(((i + 1ull) * width) / columns -
                                  (static_cast<uint64_t>(i) * width) / columns);
      for (uint32_t i = 0; i < rows; ++i)
        pps->row_heights[i] =
            static_cast<uint32_t>(((i + 1ull) * height) / rows -
                                  (static_cast<uint64_t>(i) * height) / rows);
    } else {
      uint64_t sum = 0;
      for (uint32_t i = 0; i + 1 < columns; ++i) {
        pps->col_width[i] = pps->column_width[i];
        sum += pps->column_width[i];
      }
      if (sum >= width)
        return SliceFail("num_tile_columns out of range\n");
      pps->col_width[columns - 1] = static_cast<uint32_t>(width - sum);
      sum = 0;
      for (uint32_t i = 0; i + 1 < rows; ++i) {
        pps->row_heights[i] = pps->row_height[i];
        sum += pps->row_height[i];
      }
      if (sum >= height)
        return SliceFail("num_tile_rows out of range\n");
      pps->row_heights[rows - 1] = static_cast<uint32_t>(height - sum);
    }
    pps->prepared = 1;
  } else {
    sps = sps_table[pps->pps_seq_parameter_set_id];
    if (!sps)
      return SliceFail("no sps\n");
  }
  if (CheckPpsAgainstSps(pps, sps))
    return 1;
  if (sps->sps_video_parameter_set_id > 15)
    return SliceFail("vps_id out of range\n");
  VideoParameterSet* vps = vps_table[sps->sps_video_parameter_set_id];
  if (!vps)
    return SliceFail("no vps\n");
  header->pps_id = pps_id;
  header->vps_id = vps->vps_video_parameter_set_id;
  header->sps_id = sps->sps_seq_parameter_set_id;
  *pps_out = pps;
  *sps_out = sps;
  return 0;
}

// pred_weight_table() of one list.
int ParseWeights(BitReader* reader, SliceHeader* header, int list) {
  uint32_t count = header->num_ref_idx_active[list];
  uint8_t luma_flags[kMaxRefIdx];
  uint8_t chroma_flags[kMaxRefIdx];
  for (uint32_t i = 0; i < count; ++i)
    luma_flags[i] = static_cast<uint8_t>(reader->ReadFlag());
  for (uint32_t i = 0; i < count; ++i)
    chroma_flags[i] = static_cast<uint8_t>(reader->ReadFlag());
  const int luma_denom = header->luma_log2_weight_denom;
  const int chroma_denom = header->chroma_log2_weight_denom;
  for (uint32_t i = 0; i < count; ++i) {
    header->luma_weight[list][i] = static_cast<int16_t>(1 << luma_denom);
    header->luma_offset[list][i] = 0;
    if (luma_flags[i]) {
      int32_t delta = reader->ReadSe();
      int32_t offset = reader->ReadSe();
      if (delta < -128 || delta > 127 || offset < -128 || offset > 127)
        return SliceFail("invalid weight or offset\n");
      header->luma_weight[list][i] =
          static_cast<int16_t>((1 << luma_denom) + delta);
      header->luma_offset[list][i] = static_cast<int16_t>(offset);
    }
    for (int j = 0; j < 2; ++j) {
      header->chroma_weight[list][i][j] =
          static_cast<int16_t>(1 << chroma_denom);
      header->chroma_offset[list][i][j] = 0;
    }
    if (chroma_flags[i]) {
      for (int j = 0; j < 2; ++j) {
        int32_t delta = reader->ReadSe();
        int32_t delta_offset = reader->ReadSe();
        if (delta < -128 || delta > 127 || delta_offset < -512 ||
            delta_offset > 511)
          return SliceFail("invalid weight or offset\n");
        int32_t weight = (1 << chroma_denom) + delta;
        int32_t offset = delta_offset - ((128 * weight) >> chroma_denom) + 128;
        if (offset < -128)
          offset = -128;
        if (offset > 127)
          offset = 127;
        header->chroma_weight[list][i][j] = static_cast<int16_t>(weight);
        header->chroma_offset[list][i][j] = static_cast<int16_t>(offset);
      }
    }
  }
  return 0;
}

}  // namespace

const StRps* active_st_rps(const SliceHeader* header,
                           const SequenceParameterSet* sps) {
  if (header->active_st_rps_idx < 0 || !sps)
    return &header->own_st_rps;
  return &sps->st_rps[header->active_st_rps_idx];
}

void release_slice_header(SliceHeader* header) {
  kq_free(header->entry_point_offset, "ENTRY_POINT_OFFSET");
  header->entry_point_offset = nullptr;
  header->entry_point_capacity = 0;
  header->num_entry_point_offsets = 0;
}

int parse_slice_segment_header(VideoParameterSet* const* vps_table,
                               SequenceParameterSet* const* sps_table,
                               PictureParameterSet* const* pps_table,
                               int variant,
                               int32_t pictures_decoded,
                               BitReader* reader,
                               SliceHeader* header,
                               int32_t nal_unit_type,
                               int32_t temporal_id,
                               int32_t* prev_tid0_poc) {
  uint32_t first = reader->ReadFlag();
  if (first) {
    release_slice_header(header);
    memset(header, 0, sizeof(*header));
    header->first_slice_segment_in_pic_flag = 1;
  } else {
    header->first_slice_segment_in_pic_flag = 0;
  }
  if (nal_unit_type >= 16 && nal_unit_type <= 23)
    header->no_output_of_prior_pics_flag =
        static_cast<uint8_t>(reader->ReadFlag());
  uint32_t pps_id = reader->ReadUe();
  PictureParameterSet* pps = nullptr;
  SequenceParameterSet* sps = nullptr;
  if (ResolveParameterSets(vps_table, sps_table, pps_table, pps_id, header,
                           &pps, &sps)) {
    return SliceFail("parameter set error\n");
  }
  const uint64_t pic_size_in_ctbs =
      static_cast<uint64_t>(sps->pic_width_in_ctbs_y) *
      sps->pic_height_in_ctbs_y;

  header->dependent_slice_segment_flag = 0;
  if (!first) {
    if (pps->dependent_slice_segments_enabled_flag)
      header->dependent_slice_segment_flag =
          static_cast<uint8_t>(reader->ReadFlag());
    header->slice_segment_address =
        reader->ReadWide(CeilLog2(pic_size_in_ctbs));
    // An address outside the picture cannot start a slice.
    if (header->slice_segment_address >= pic_size_in_ctbs)
      return SliceFail("slice_segment_address out of range\n");
  } else {
    header->slice_segment_address = 0;
  }
  if (!header->dependent_slice_segment_flag)
    header->slice_addr_rs = header->slice_segment_address;

  if (!header->dependent_slice_segment_flag) {
    reader->Skip(pps->num_extra_slice_header_bits);
    if (variant == 1)
      reader->Skip(10);
    uint32_t slice_type = reader->ReadUe();
    if (slice_type > 2)
      return SliceFail("slice type unrecognizable\n");
    header->slice_type = static_cast<int32_t>(slice_type);
    header->pic_output_flag = 1;
    if (pps->output_flag_present_flag)
      header->pic_output_flag = static_cast<uint8_t>(reader->ReadFlag());
    if (sps->separate_colour_plane_flag) {
      header->colour_plane_id = static_cast<uint8_t>(reader->Read(2));
      if (header->colour_plane_id > 2)
        return SliceFail("colour_plane_id out of range\n");
    }

    if (nal_unit_type != 19 && nal_unit_type != 20) {
      const uint32_t lsb_bits = sps->log2_max_pic_order_cnt_lsb;
      header->slice_pic_order_cnt_lsb = reader->ReadWide(lsb_bits);
      // Picture order count (H.265 8.3.1).
      const int64_t max_lsb = lsb_bits >= 32 ? (1ll << 32) : (1ll << lsb_bits);
      const int64_t prev = *prev_tid0_poc;
      const int64_t prev_lsb = ((prev % max_lsb) + max_lsb) % max_lsb;
      const int64_t prev_msb = prev - prev_lsb;
      const int64_t lsb = header->slice_pic_order_cnt_lsb;
      int64_t msb = prev_msb;
      if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2)
        msb = prev_msb + max_lsb;
      else if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2)
        msb = prev_msb - max_lsb;
      if ((nal_unit_type >= 16 && nal_unit_type <= 18) ||
          (nal_unit_type == 21 && pictures_decoded == 0))
        msb = 0;
      header->pic_order_cnt_val = static_cast<int32_t>(msb + lsb);

      header->short_term_ref_pic_set_sps_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      const uint32_t num_sets = sps->num_short_term_ref_pic_sets;
      if (!header->short_term_ref_pic_set_sps_flag) {
        memset(&header->own_st_rps, 0, sizeof(header->own_st_rps));
        if (parse_st_ref_pic_set(reader, &header->own_st_rps, sps, num_sets, 1))
          return SliceFail("decode_short_term_rps failed!");
        header->active_st_rps_idx = -1;
      } else {
        if (num_sets == 0)
          return SliceFail("No ref pic set list in sps\n");
        uint32_t idx = reader->ReadWide(CeilLog2(num_sets));
        if (idx >= num_sets)
          return SliceFail("short_term_ref_pic_set_idx out of range\n");
        header->short_term_ref_pic_set_idx = idx;
        header->active_st_rps_idx = static_cast<int32_t>(idx);
      }

      uint32_t num_lt_sps = 0;
      uint32_t num_lt_pics = 0;
      if (sps->long_term_ref_pics_present_flag) {
        if (sps->num_long_term_ref_pics_sps > 0)
          num_lt_sps = reader->ReadUe();
        num_lt_pics = reader->ReadUe();
        if (num_lt_sps > sps->num_long_term_ref_pics_sps)
          return SliceFail("num_long_term_sps out of range\n");
        if (static_cast<uint64_t>(num_lt_sps) + num_lt_pics > 32) {
          vexovc1_log("vexovc1", kLogError, "too many long term ref pics\n");
          return SliceFail("invalid long term rps\n");
        }
      }
      const uint32_t num_lt = num_lt_sps + num_lt_pics;
      header->num_long_term = static_cast<uint8_t>(num_lt);
      header->num_long_term_sps = static_cast<uint8_t>(num_lt_sps);
      int64_t msb_cycle = 0;
      for (uint32_t i = 0; i < num_lt; ++i) {
        if (i < num_lt_sps) {
          uint32_t lt_idx = 0;
          if (sps->num_long_term_ref_pics_sps > 1)
            lt_idx = reader->Read(
                static_cast<int>(CeilLog2(sps->num_long_term_ref_pics_sps)));
          if (lt_idx >= sps->num_long_term_ref_pics_sps)
            return SliceFail("invalid long term rps\n");
          header->poc_lt[i] = sps->lt_ref_pic_poc_lsb_sps[lt_idx];
          header->used_by_curr_pic_lt[i] =
              sps->used_by_curr_pic_lt_sps_flag[lt_idx];
        } else {
          header->poc_lt[i] = static_cast<int32_t>(reader->ReadWide(lsb_bits));
          header->used_by_curr_pic_lt[i] =
              static_cast<uint8_t>(reader->ReadFlag());
        }
        header->delta_poc_msb_present_flag[i] =
            static_cast<uint8_t>(reader->ReadFlag());
        if (i == 0 || i == num_lt_sps)
          msb_cycle = 0;
        if (header->delta_poc_msb_present_flag[i]) {
          const uint32_t cycle = reader->ReadUe();
          if (cycle > (1ull << (32 - lsb_bits)))
            return SliceFail("delta_poc_msb_cycle_lt out of range\n");
          msb_cycle += cycle;
          header->poc_lt[i] = static_cast<int32_t>(
              header->poc_lt[i] +
              static_cast<int64_t>(header->pic_order_cnt_val) -
              msb_cycle * max_lsb - lsb);
        }
      }
      if (sps->sps_temporal_mvp_enabled_flag)
        header->slice_temporal_mvp_enabled_flag =
            static_cast<uint8_t>(reader->ReadFlag());
      if (temporal_id == 0 && !(nal_unit_type <= 9 && nal_unit_type % 2 == 0) &&
          nal_unit_type != 7 && nal_unit_type != 9)
        *prev_tid0_poc = header->pic_order_cnt_val;
    } else {
      header->pic_order_cnt_val = 0;
      memset(&header->own_st_rps, 0, sizeof(header->own_st_rps));
      header->active_st_rps_idx = -1;
      header->num_long_term = 0;
      header->num_long_term_sps = 0;
      *prev_tid0_poc = 0;
    }

    if (sps->sample_adaptive_offset_enabled_flag) {
      header->slice_sao_luma_flag = static_cast<uint8_t>(reader->ReadFlag());
      if (sps->chroma_array_type != 0)
        header->slice_sao_chroma_flag =
            static_cast<uint8_t>(reader->ReadFlag());
    }

    // NumPicTotalCurr.
    const StRps* rps = active_st_rps(header, sps);
    uint32_t total = 0;
    for (int i = 0; i < rps->num_delta_pocs && i < kMaxStRpsEntries; ++i)
      total += rps->used_by_curr_pic[i];
    for (uint32_t i = 0; i < header->num_long_term; ++i)
      total += header->used_by_curr_pic_lt[i];
    if (pps->pps_curr_pic_ref_enabled_flag)
      ++total;
    header->num_pic_total_curr = total;

    header->num_ref_idx_active[0] = 0;
    header->num_ref_idx_active[1] = 0;
    if (header->slice_type != kSliceI) {
      const bool is_b = header->slice_type == kSliceB;
      header->num_ref_idx_active[0] = pps->num_ref_idx_l0_default_active;
      if (is_b)
        header->num_ref_idx_active[1] = pps->num_ref_idx_l1_default_active;
      if (reader->ReadFlag()) {
        header->num_ref_idx_active[0] = reader->ReadUe() + 1;
        if (is_b)
          header->num_ref_idx_active[1] = reader->ReadUe() + 1;
      }
      if (header->num_ref_idx_active[0] > 16 ||
          header->num_ref_idx_active[1] > 16 ||
          header->num_ref_idx_active[0] == 0 ||
          (is_b && header->num_ref_idx_active[1] == 0))
        return SliceFail("too many ref pics\n");
      if (total == 0)
        return SliceFail("no ref frames\n");
      header->ref_pic_list_modification_flag[0] = 0;
      header->ref_pic_list_modification_flag[1] = 0;
      if (pps->lists_modification_present_flag && total > 1) {
        const int bits = static_cast<int>(CeilLog2(total));
        for (int list = 0; list < (is_b ? 2 : 1); ++list) {
          header->ref_pic_list_modification_flag[list] =
              static_cast<uint8_t>(reader->ReadFlag());
          if (!header->ref_pic_list_modification_flag[list])
            continue;
          for (uint32_t i = 0; i < header->num_ref_idx_active[list]; ++i) {
            header->list_entry[list][i] = reader->Read(bits);
            if (header->list_entry[list][i] >= total)
              return SliceFail("invalid list_entry\n");
          }
        }
      }
      if (is_b)
        header->mvd_l1_zero_flag = static_cast<uint8_t>(reader->ReadFlag());
      if (pps->cabac_init_present_flag)
        header->cabac_init_flag = static_cast<uint8_t>(reader->ReadFlag());
      header->collocated_from_l0_flag = 1;
      header->collocated_ref_idx = 0;
      if (header->slice_temporal_mvp_enabled_flag) {
        if (is_b)
          header->collocated_from_l0_flag =
              static_cast<uint8_t>(reader->ReadFlag());
        uint32_t count =
            header->num_ref_idx_active[header->collocated_from_l0_flag ? 0 : 1];
        if (count > 1) {
          header->collocated_ref_idx = reader->ReadUe();
          if (header->collocated_ref_idx >= count)
            return SliceFail("invalid collocated_ref_idx\n");
        }
      }
      if ((pps->weighted_pred_flag && header->slice_type == kSliceP) ||
          (pps->weighted_bipred_flag && is_b)) {
        uint32_t luma_denom = reader->ReadUe();
        int64_t chroma_denom =
            static_cast<int64_t>(luma_denom) + reader->ReadSe();
        if (luma_denom > 7 || chroma_denom < 0 || chroma_denom > 7)
          return SliceFail("invalid weight denominator\n");
        header->luma_log2_weight_denom = static_cast<uint8_t>(luma_denom);
        header->chroma_log2_weight_denom = static_cast<uint16_t>(chroma_denom);
        if (ParseWeights(reader, header, 0))
          return 1;
        if (is_b && ParseWeights(reader, header, 1))
          return 1;
      }
      uint32_t five_minus = reader->ReadUe();
      if (five_minus > 4)
        return SliceFail("invalid number of merging MVP candidates\n");
      header->max_num_merge_cand = static_cast<int32_t>(5 - five_minus);
      if (sps->motion_vector_resolution_control_idc == 2)
        header->use_integer_mv_flag = static_cast<int32_t>(reader->ReadFlag());
      else
        header->use_integer_mv_flag =
            sps->motion_vector_resolution_control_idc != 0;
    } else {
      header->use_integer_mv_flag = 0;
    }

    header->slice_qp_delta = reader->ReadSe();
    header->slice_cb_qp_offset = 0;
    header->slice_cr_qp_offset = 0;
    if (pps->pps_slice_chroma_qp_offsets_present_flag) {
      header->slice_cb_qp_offset = reader->ReadSe();
      header->slice_cr_qp_offset = reader->ReadSe();
      const int64_t cb = header->slice_cb_qp_offset;
      const int64_t cr = header->slice_cr_qp_offset;
      if (cb < -12 || cb > 12 || cr < -12 || cr > 12 ||
          cb + pps->pps_cb_qp_offset < -12 || cb + pps->pps_cb_qp_offset > 12 ||
          cr + pps->pps_cr_qp_offset < -12 || cr + pps->pps_cr_qp_offset > 12)
        return SliceFail("slice chroma qp offset out of range\n");
    }
    header->deblocking_filter_override_flag = 0;
    if (pps->deblocking_filter_control_present_flag &&
        pps->deblocking_filter_override_enabled_flag)
      header->deblocking_filter_override_flag =
          static_cast<uint8_t>(reader->ReadFlag());
    if (header->deblocking_filter_override_flag) {
      header->slice_deblocking_filter_disabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
      header->beta_offset = 0;
      header->tc_offset = 0;
      if (!header->slice_deblocking_filter_disabled_flag) {
        const int32_t beta_div2 = reader->ReadSe();
        const int32_t tc_div2 = reader->ReadSe();
        if (beta_div2 < -6 || beta_div2 > 6 || tc_div2 < -6 || tc_div2 > 6)
          return SliceFail("slice beta or tc offset out of range\n");
        header->beta_offset = beta_div2 * 2;
        header->tc_offset = tc_div2 * 2;
      }
    } else if (pps->deblocking_filter_control_present_flag) {
      header->slice_deblocking_filter_disabled_flag =
          pps->pps_deblocking_filter_disabled_flag;
      header->beta_offset = pps->pps_beta_offset;
      header->tc_offset = pps->pps_tc_offset;
    } else {
      header->slice_deblocking_filter_disabled_flag = 0;
      header->beta_offset = 0;
      header->tc_offset = 0;
    }
    if (pps->pps_loop_filter_across_slices_enabled_flag &&
        (header->slice_sao_luma_flag || header->slice_sao_chroma_flag ||
         !header->slice_deblocking_filter_disabled_flag))
      header->slice_loop_filter_across_slices_enabled_flag =
          static_cast<uint8_t>(reader->ReadFlag());
    else
      header->slice_loop_filter_across_slices_enabled_flag =
          pps->pps_loop_filter_across_slices_enabled_flag;
  }

  header->num_entry_point_offsets = 0;
  header->offset_len = 0;
  if (pps->tiles_enabled_flag || pps->entropy_coding_sync_enabled_flag) {
    uint32_t count = reader->ReadUe();
    if (!pps->tiles_enabled_flag && count >= sps->pic_height_in_ctbs_y)
      return SliceFail("num_entry_point_offset out of range\n");
    if (!pps->entropy_coding_sync_enabled_flag && count >= pic_size_in_ctbs)
      return SliceFail("num_entry_point_offset out of range\n");
    if (pps->tiles_enabled_flag && pps->entropy_coding_sync_enabled_flag &&
        static_cast<uint64_t>(count) + 1 >
            static_cast<uint64_t>(pps->num_tile_columns) *
                sps->pic_height_in_ctbs_y)
      return SliceFail("num_entry_point_offset out of range\n");
    if (count > 0) {
      uint32_t offset_len = reader->ReadUe() + 1;
      if (offset_len > 32 || offset_len == 0)
        return SliceFail("offset_len out of range\n");
      header->offset_len = offset_len;
      if (header->entry_point_capacity < count) {
        kq_free(header->entry_point_offset, "ENTRY_POINT_OFFSET");
        header->entry_point_capacity = 0;
        header->entry_point_offset =
            static_cast<uint32_t*>(kq_malloc(count * 4u, "ENTRY_POINT_OFFSET"));
        if (!header->entry_point_offset)
          return SliceFail("kq_malloc entry point offsets failed\n");
        header->entry_point_capacity = count;
      }
      for (uint32_t i = 0; i < count; ++i)
        header->entry_point_offset[i] =
            reader->Read(static_cast<int>(offset_len)) + 1;
      header->num_entry_point_offsets = count;
    }
  }
  if (pps->slice_segment_header_extension_present_flag) {
    uint32_t length = reader->ReadUe();
    if (length > 256)
      return SliceFail("slice_segment_header_extension_length out of range\n");
    reader->Skip(8 * length);
  }
  if (pps->pps_scc_extension_flag && pps->pps_scc_ref_pic_flag_present_flag)
    header->slice_scc_ref_pic_flag = static_cast<uint8_t>(reader->ReadFlag());
  if (pps->pps_scc_extension_flag && pps->pps_two_colour_enabled_flag &&
      !header->slice_scc_ref_pic_flag) {
    for (int c = 0; c < 3; ++c) {
      header->two_colour_value[c][0] =
          static_cast<uint8_t>(reader->ReadUe() & 0xFF);
      header->two_colour_value[c][1] =
          static_cast<uint8_t>(reader->ReadUe() & 0xFF);
    }
  }
  // byte_alignment()
  if (reader->ReadFlag() != 1 || reader->overrun)
    return SliceFail("byte align failed\n");
  while (!reader->ByteAligned()) {
    if (reader->ReadFlag() != 0)
      return SliceFail("byte align failed\n");
  }
  if (reader->overrun)
    return SliceFail("byte align failed\n");
  header->slice_data_offset = reader->pos >> 3;

  const int64_t qp =
      static_cast<int64_t>(pps->init_qp) + header->slice_qp_delta;
  const int64_t qp_bd_offset =
      6 * (static_cast<int64_t>(sps->bit_depth_luma) - 8);
  if (qp > 51 || qp < -qp_bd_offset)
    return SliceFail("slice_qp out of range\n");
  header->slice_qp_y = static_cast<int32_t>(qp);
  header->unfiltered_copy_flag =
      pps->pps_curr_pic_ref_enabled_flag &&
      (header->slice_sao_luma_flag || header->slice_sao_chroma_flag ||
       !header->slice_deblocking_filter_disabled_flag);
  return 0;
}

}  // namespace vexovc1
