#include "media_engine/video/nbr_vexovc1_vps_sps_pps_parser.h"

#include <algorithm>
#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "base/rtc/logging.h"
#include "media_engine/video/nbr_nalu.h"

namespace nbr {

namespace nbr_vexovc1_vps_sps_pps_parser {

// H.265 bounds delta_poc_s0/s1_minus1 and abs_delta_rps_minus1 to 2^15 - 1;
// larger values would overflow the 32-bit delta POCs.
constexpr uint32_t kMaxDeltaPocMinus1 = (1u << 15) - 1;

// Every read is checked before its value is used; a failed one ends the
// reader with `ret`.
#define VEXOVC1_READ_OR_RETURN(x, ret) \
  do {                                 \
    if (!(x))                          \
      return ret;                      \
  } while (0)

// profile_tier_level(1, max_sub_layers_minus1) without keeping anything.
bool SkipProfileTierLevel(NbrBitReader* r, uint32_t max_sub_layers_minus1) {
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(96), false);
  if (max_sub_layers_minus1 == 0)
    return true;
  uint32_t profile_present[8] = {};
  uint32_t level_present[8] = {};
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&profile_present[i], 1), false);
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&level_present[i], 1), false);
  }
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(2 * (8 - max_sub_layers_minus1)),
                         false);
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile_present[i])
      VEXOVC1_READ_OR_RETURN(r->ConsumeBits(88), false);
    if (level_present[i])
      VEXOVC1_READ_OR_RETURN(r->ConsumeBits(8), false);
  }
  return true;
}

// scaling_list_data() of an SPS, read as H.265 lays it out and dropped.
bool SkipSpsScalingListData(NbrBitReader* r) {
  uint32_t bits = 0;
  uint32_t golomb = 0;
  int32_t signed_golomb = 0;
  for (int size_id = 0; size_id < 4; ++size_id) {
    for (int matrix_id = 0; matrix_id < 6;
         matrix_id += (size_id == 3) ? 3 : 1) {
      VEXOVC1_READ_OR_RETURN(r->ReadBits(&bits, 1), false);
      if (bits == 0) {
        VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&golomb), false);
        continue;
      }
      const int coefficients = size_id == 0 ? 16 : 64;
      if (size_id > 1)
        VEXOVC1_READ_OR_RETURN(r->ReadSignedExpGolomb(&signed_golomb), false);
      for (int i = 0; i < coefficients; ++i)
        VEXOVC1_READ_OR_RETURN(r->ReadSignedExpGolomb(&signed_golomb), false);
    }
  }
  return true;
}

// The SPS reader; in ids-only mode it stops behind sps_seq_parameter_set_id.
std::optional<VexoVC1SpsState> ParseSpsRbsp(NbrBitReader* r, bool ids_only) {
  VexoVC1SpsState sps;
  uint32_t value = 0;
  uint32_t max_sub_layers_minus1 = 0;
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 4), std::nullopt);
  sps.vps_id = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&max_sub_layers_minus1, 3), std::nullopt);
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
  VEXOVC1_READ_OR_RETURN(SkipProfileTierLevel(r, max_sub_layers_minus1),
                         std::nullopt);
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  sps.sps_id = static_cast<int32_t>(value);
  if (ids_only)
    return sps;

  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  sps.chroma_format_idc = static_cast<int32_t>(value);
  if (sps.chroma_format_idc == 3) {
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
    sps.separate_colour_plane_flag = static_cast<int32_t>(value);
  }
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  sps.pic_width_in_luma_samples = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  sps.pic_height_in_luma_samples = static_cast<int32_t>(value);
  uint32_t conformance_window_flag = 0;
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&conformance_window_flag, 1),
                         std::nullopt);
  if (conformance_window_flag) {
    int32_t* offsets[4] = {&sps.conf_win_left_offset,
                           &sps.conf_win_right_offset, &sps.conf_win_top_offset,
                           &sps.conf_win_bottom_offset};
    for (int32_t* offset : offsets) {
      VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
      *offset = static_cast<int32_t>(value);
    }
  }
  // SubWidthC and SubHeightC of H.265 Table 6-1.
  int64_t sub_width = 1;
  int64_t sub_height = 1;
  if (sps.separate_colour_plane_flag == 0) {
    if (sps.chroma_format_idc == 1) {
      sub_width = 2;
      sub_height = 2;
    } else if (sps.chroma_format_idc == 2) {
      sub_width = 2;
    }
  }
  // Computed wide: the values come from the stream unchecked.
  sps.width = static_cast<int32_t>(
      int64_t{sps.pic_width_in_luma_samples} -
      sub_width * (int64_t{static_cast<uint32_t>(sps.conf_win_left_offset)} +
                   int64_t{static_cast<uint32_t>(sps.conf_win_right_offset)}));
  sps.height = static_cast<int32_t>(
      int64_t{sps.pic_height_in_luma_samples} -
      sub_height *
          (int64_t{static_cast<uint32_t>(sps.conf_win_top_offset)} +
           int64_t{static_cast<uint32_t>(sps.conf_win_bottom_offset)}));

  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  sps.bit_depth_luma_minus8 = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  sps.bit_depth_chroma_minus8 = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  sps.log2_max_pic_order_cnt_lsb_minus4 = static_cast<int32_t>(value);

  uint32_t ordering_info_present = 0;
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&ordering_info_present, 1), std::nullopt);
  for (uint32_t i = ordering_info_present ? 0 : max_sub_layers_minus1;
       i <= max_sub_layers_minus1; ++i) {
    for (int k = 0; k < 3; ++k)
      VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  }
  // Coding block and transform sizes and depths.
  for (int k = 0; k < 6; ++k)
    VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);

  uint32_t flag = 0;
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&flag, 1), std::nullopt);
  if (flag) {
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&flag, 1), std::nullopt);
    if (flag)
      VEXOVC1_READ_OR_RETURN(SkipSpsScalingListData(r), std::nullopt);
  }
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);  // amp
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  sps.sample_adaptive_offset_enabled_flag = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  sps.pcm_enabled_flag = static_cast<int32_t>(value);
  if (sps.pcm_enabled_flag) {
    VEXOVC1_READ_OR_RETURN(r->ConsumeBits(8), std::nullopt);
    VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
    VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
    VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
  }

  uint32_t num_sets = 0;
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&num_sets), std::nullopt);
  if (num_sets > VexoVC1SpsState::kMaxShortTermRefPicSets) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << " error numShortTermRefPicSets:" << num_sets;
    return sps;
  }
  sps.num_short_term_ref_pic_sets = static_cast<int32_t>(num_sets);
  sps.short_term_ref_pic_sets.resize(num_sets);
  ShortTermRefPicSetContext context;
  context.num_short_term_ref_pic_sets = sps.num_short_term_ref_pic_sets;
  context.sets = &sps.short_term_ref_pic_sets;
  for (uint32_t i = 0; i < num_sets; ++i) {
    if (parseShortTermRefPicSet(&context, r, &sps.short_term_ref_pic_sets[i],
                                static_cast<int32_t>(i)) != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "parse short term ref error";
      return sps;
    }
  }

  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  sps.long_term_ref_pics_present_flag = static_cast<int32_t>(value);
  if (sps.long_term_ref_pics_present_flag) {
    uint32_t num_long_term = 0;
    VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&num_long_term), std::nullopt);
    if (num_long_term > VexoVC1SpsState::kMaxLongTermRefPicsSps) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "numLongTermRefPicSps:" << num_long_term;
      return sps;
    }
    sps.num_long_term_ref_pics_sps = static_cast<int32_t>(num_long_term);
    const uint64_t lsb_bits =
        uint64_t{static_cast<uint32_t>(sps.log2_max_pic_order_cnt_lsb_minus4)} +
        4;
    for (uint32_t i = 0; i < num_long_term; ++i) {
      VEXOVC1_READ_OR_RETURN(
          lsb_bits <= 32 && r->ReadBits(&value, static_cast<size_t>(lsb_bits)),
          std::nullopt);
      sps.lt_ref_pic_poc_lsb_sps[i] = static_cast<int32_t>(value);
      VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
      sps.used_by_curr_pic_lt_sps_flag[i] = static_cast<int32_t>(value);
    }
  }
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  sps.sps_temporal_mvp_enabled_flag = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);  // strong intra

  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  sps.vui_parameters_present_flag = static_cast<int32_t>(value);
  if (sps.vui_parameters_present_flag) {
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&flag, 1), std::nullopt);
    if (flag) {
      VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 8), std::nullopt);
      if (value == 255)
        VEXOVC1_READ_OR_RETURN(r->ConsumeBits(32), std::nullopt);
    }
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&flag, 1), std::nullopt);
    if (flag)
      VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
    VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
  }
  return sps;
}

std::optional<VexoVC1PpsState> ParsePpsRbsp(NbrBitReader* r) {
  VexoVC1PpsState pps;
  uint32_t value = 0;
  int32_t signed_value = 0;
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  pps.pps_id = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  pps.sps_id = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  pps.dependent_slice_segments_enabled_flag = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  pps.output_flag_present_flag = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 3), std::nullopt);
  pps.num_extra_slice_header_bits = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);  // sign hiding
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  pps.cabac_init_present_flag = static_cast<int32_t>(value);

  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  if (value >= 15) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << " error l0 uiCode:" << value;
    return pps;
  }
  pps.num_ref_idx_l0_default_active_minus1 = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
  if (value >= 15) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << " error l1 uiCode:" << value;
    return pps;
  }
  pps.num_ref_idx_l1_default_active_minus1 = static_cast<int32_t>(value);

  VEXOVC1_READ_OR_RETURN(r->ReadSignedExpGolomb(&signed_value), std::nullopt);
  pps.init_qp_minus26 = signed_value;
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(2), std::nullopt);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  if (value)
    VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);

  VEXOVC1_READ_OR_RETURN(r->ReadSignedExpGolomb(&signed_value), std::nullopt);
  if (signed_value < -12 || signed_value > 12) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << " pps_cb_qp_offset:" << signed_value;
    return pps;
  }
  VEXOVC1_READ_OR_RETURN(r->ReadSignedExpGolomb(&signed_value), std::nullopt);
  if (signed_value < -12 || signed_value > 12) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << " pps_cr_qp_offset:" << signed_value;
    return pps;
  }

  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  pps.weighted_pred_flag = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  pps.weighted_bipred_flag = static_cast<int32_t>(value);
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
  uint32_t tiles_enabled = 0;
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&tiles_enabled, 1), std::nullopt);
  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);

  if (tiles_enabled) {
    uint32_t columns_minus1 = 0;
    uint32_t rows_minus1 = 0;
    uint32_t uniform = 0;
    VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&columns_minus1), std::nullopt);
    VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&rows_minus1), std::nullopt);
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&uniform, 1), std::nullopt);
    if (!uniform) {
      // Each width or height takes at least one bit: a count beyond the
      // remaining bits fails like the read that would run out.
      for (uint64_t i = 0; i < uint64_t{columns_minus1} + rows_minus1; ++i)
        VEXOVC1_READ_OR_RETURN(r->ReadExpGolomb(&value), std::nullopt);
    }
    if (columns_minus1 == 0 && rows_minus1 == 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << " num_tile_columns_minus1:" << columns_minus1
          << " num_tile_rows_minus1:" << rows_minus1;
      return pps;
    }
    VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
  }

  VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  if (value) {
    VEXOVC1_READ_OR_RETURN(r->ConsumeBits(1), std::nullopt);
    uint32_t disabled = 0;
    VEXOVC1_READ_OR_RETURN(r->ReadBits(&disabled, 1), std::nullopt);
    if (!disabled) {
      VEXOVC1_READ_OR_RETURN(r->ReadSignedExpGolomb(&signed_value),
                             std::nullopt);
      VEXOVC1_READ_OR_RETURN(r->ReadSignedExpGolomb(&signed_value),
                             std::nullopt);
    }
  }
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  if (value)
    SkipScalingListData(r);
  VEXOVC1_READ_OR_RETURN(r->ReadBits(&value, 1), std::nullopt);
  pps.lists_modification_present_flag = static_cast<int32_t>(value);
  return pps;
}

}  // namespace nbr_vexovc1_vps_sps_pps_parser

namespace vsp = nbr_vexovc1_vps_sps_pps_parser;

std::optional<VexoVC1VpsState> VexoVC1VpsParser::ParseVps(const uint8_t* data,
                                                          size_t length) {
  if (data == nullptr)
    return std::nullopt;
  const std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  VexoVC1VpsState vps;
  uint32_t value = 0;
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&vps.vps_id, 4), std::nullopt);
  // Base-layer flags, max layers, max sub-layers, temporal id nesting and
  // the reserved 16 bits.
  VEXOVC1_READ_OR_RETURN(r.ConsumeBits(1 + 1 + 6 + 3 + 1 + 16), std::nullopt);
  if (r.RemainingBits() < 96) {
    r.ConsumeBits(r.RemainingBits());
    return vps;
  }
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&vps.general_profile_space, 2),
                         std::nullopt);
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&vps.general_tier_flag, 1), std::nullopt);
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&vps.general_profile_idc, 5), std::nullopt);
  VEXOVC1_READ_OR_RETURN(
      r.ReadBits(&vps.general_profile_compatibility_flags, 32), std::nullopt);
  uint32_t high = 0;
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&high, 16), std::nullopt);
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&value, 32), std::nullopt);
  vps.general_constraint_flags = (uint64_t{high} << 32) | value;
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&vps.general_level_idc, 8), std::nullopt);
  return vps;
}

bool VexoVC1VpsParser::ParseVpsId(const uint8_t* data,
                                  size_t length,
                                  uint32_t* vps_id) {
  if (data == nullptr || length == 0)
    return false;
  *vps_id = data[0] >> 4;
  return true;
}

std::optional<VexoVC1SpsState> VexoVC1SpsParser::ParseSps(const uint8_t* data,
                                                          size_t length) {
  if (data == nullptr)
    return std::nullopt;
  const std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  return vsp::ParseSpsRbsp(&r, /*ids_only=*/false);
}

bool VexoVC1SpsParser::ParseSpsIds(const uint8_t* data,
                                   size_t length,
                                   uint32_t* sps_id,
                                   uint32_t* vps_id) {
  if (data == nullptr)
    return false;
  const std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  const std::optional<VexoVC1SpsState> sps =
      vsp::ParseSpsRbsp(&r, /*ids_only=*/true);
  if (!sps)
    return false;
  *sps_id = static_cast<uint32_t>(sps->sps_id);
  *vps_id = static_cast<uint32_t>(sps->vps_id);
  return true;
}

std::optional<VexoVC1PpsState> VexoVC1PpsParser::ParsePps(const uint8_t* data,
                                                          size_t length) {
  if (data == nullptr)
    return std::nullopt;
  const std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  return vsp::ParsePpsRbsp(&r);
}

bool VexoVC1PpsParser::ParsePpsIds(const uint8_t* data,
                                   size_t length,
                                   uint32_t* pps_id,
                                   uint32_t* sps_id) {
  if (data == nullptr)
    return false;
  const std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  uint32_t pps = 0;
  uint32_t sps = 0;
  if (!r.ReadExpGolomb(&pps) || !r.ReadExpGolomb(&sps))
    return false;
  *pps_id = pps;
  *sps_id = sps;
  return true;
}

uint32_t VexoVC1PpsParser::ParsePpsIdFromSliceSegment(const uint8_t* data,
                                                      size_t length,
                                                      uint8_t nal_unit_type) {
  constexpr uint32_t kFailed = 0xFFFFFFFF;
  if (data == nullptr)
    return kFailed;
  const std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  uint32_t value = 0;
  VEXOVC1_READ_OR_RETURN(r.ReadBits(&value, 1), kFailed);
  if (nal_unit_type >= 16 && nal_unit_type <= 23)
    VEXOVC1_READ_OR_RETURN(r.ReadBits(&value, 1), kFailed);
  VEXOVC1_READ_OR_RETURN(r.ReadExpGolomb(&value), kFailed);
  return value;
}

void SkipScalingListData(NbrBitReader* reader) {
  uint32_t value = 0;
  for (int size_id = 0; size_id < 4; ++size_id) {
    for (int matrix_id = 0; matrix_id < 6;
         matrix_id += (size_id == 3) ? 3 : 1) {
      if (!reader->ReadBits(&value, 1))
        return;
      if (value == 0) {
        if (!reader->ReadExpGolomb(&value))
          return;
        continue;
      }
      const int coefficients = size_id == 0 ? 16 : 64;
      if (size_id > 1 && !reader->ReadExpGolomb(&value))
        return;
      for (int i = 0; i < coefficients; ++i) {
        if (!reader->ReadExpGolomb(&value))
          return;
      }
    }
  }
}

#define VEXOVC1_RPS_READ(x)                                      \
  do {                                                           \
    if (!(x)) {                                                  \
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "parseShortTermRefPicSet" \
                                    << ": "                      \
                                    << "FAILED!";                \
      return kShortTermRefPicSetReadFailed;                      \
    }                                                            \
  } while (0)

int parseShortTermRefPicSet(const ShortTermRefPicSetContext* context,
                            NbrBitReader* reader,
                            ShortTermRefPicSet* set,
                            int32_t index) {
  if (context == nullptr || reader == nullptr || set == nullptr || index < 0)
    return kShortTermRefPicSetInvalid;
  *set = ShortTermRefPicSet();
  uint32_t value = 0;
  uint32_t inter_rps_prediction = 0;
  if (index != 0)
    VEXOVC1_RPS_READ(reader->ReadBits(&inter_rps_prediction, 1));
  set->inter_rps_prediction = inter_rps_prediction != 0;

  if (inter_rps_prediction) {
    uint32_t delta_idx_minus1 = 0;
    if (index == context->num_short_term_ref_pic_sets) {
      VEXOVC1_RPS_READ(reader->ReadExpGolomb(&delta_idx_minus1));
      if (delta_idx_minus1 > static_cast<uint32_t>(index - 1))
        return kShortTermRefPicSetInvalid;
    }
    set->delta_ridx_minus1 = static_cast<int32_t>(delta_idx_minus1);
    const int64_t ref_index = int64_t{index} - (int64_t{delta_idx_minus1} + 1);
    if (ref_index < 0 || context->sets == nullptr ||
        ref_index >= static_cast<int64_t>(context->sets->size())) {
      return kShortTermRefPicSetInvalid;
    }
    const ShortTermRefPicSet& ref =
        (*context->sets)[static_cast<size_t>(ref_index)];
    const int32_t ref_pictures = ref.number_of_pictures;
    if (ref_pictures < 0 || ref_pictures > ShortTermRefPicSet::kMaxPictures)
      return kShortTermRefPicSetInvalid;
    uint32_t sign = 0;
    uint32_t abs_delta_rps_minus1 = 0;
    VEXOVC1_RPS_READ(reader->ReadBits(&sign, 1));
    VEXOVC1_RPS_READ(reader->ReadExpGolomb(&abs_delta_rps_minus1));
    if (abs_delta_rps_minus1 > vsp::kMaxDeltaPocMinus1)
      return kShortTermRefPicSetInvalid;
    const int32_t delta_rps = (1 - 2 * static_cast<int32_t>(sign)) *
                              (static_cast<int32_t>(abs_delta_rps_minus1) + 1);
    set->delta_rps = delta_rps;
    int entries = 0;
    int negatives = 0;
    int positives = 0;
    for (int32_t j = 0; j <= ref_pictures; ++j) {
      uint32_t used_by_curr = 0;
      int32_t ref_idc = 1;
      VEXOVC1_RPS_READ(reader->ReadBits(&used_by_curr, 1));
      if (used_by_curr == 0) {
        uint32_t use_delta = 0;
        VEXOVC1_RPS_READ(reader->ReadBits(&use_delta, 1));
        ref_idc = static_cast<int32_t>(2 * use_delta);
      }
      set->ref_idc[j] = ref_idc;
      if (ref_idc != 1 && ref_idc != 2)
        continue;
      // The records hold 16 pictures.
      if (entries == ShortTermRefPicSet::kMaxPictures)
        return kShortTermRefPicSetInvalid;
      const int32_t delta =
          (j < ref_pictures ? ref.delta_poc[j] : 0) + delta_rps;
      set->delta_poc[entries] = delta;
      set->used[entries] = ref_idc == 1;
      if (delta < 0)
        ++negatives;
      else
        ++positives;
      ++entries;
    }
    set->num_ref_idc = ref_pictures + 1;
    set->number_of_pictures = entries;
    set->number_of_negative_pictures = negatives;
    set->number_of_positive_pictures = positives;
    // Ascending by delta POC, the used flags moving along.
    for (int i = 1; i < entries; ++i) {
      const int32_t delta = set->delta_poc[i];
      const bool used = set->used[i];
      int k = i - 1;
      for (; k >= 0 && set->delta_poc[k] > delta; --k) {
        set->delta_poc[k + 1] = set->delta_poc[k];
        set->used[k + 1] = set->used[k];
      }
      set->delta_poc[k + 1] = delta;
      set->used[k + 1] = used;
    }
    // Negatives from the closest to the farthest.
    std::reverse(set->delta_poc, set->delta_poc + negatives);
    std::reverse(set->used, set->used + negatives);
    return kShortTermRefPicSetOk;
  }

  uint32_t num_negative = 0;
  uint32_t num_positive = 0;
  VEXOVC1_RPS_READ(reader->ReadExpGolomb(&num_negative));
  VEXOVC1_RPS_READ(reader->ReadExpGolomb(&num_positive));
  if (num_negative > ShortTermRefPicSet::kMaxPictures ||
      num_positive > ShortTermRefPicSet::kMaxPictures - num_negative) {
    return kShortTermRefPicSetInvalid;
  }
  int32_t poc = 0;
  for (uint32_t i = 0; i < num_negative; ++i) {
    VEXOVC1_RPS_READ(reader->ReadExpGolomb(&value));
    if (value > vsp::kMaxDeltaPocMinus1)
      return kShortTermRefPicSetInvalid;
    poc -= static_cast<int32_t>(value) + 1;
    set->delta_poc[i] = poc;
    VEXOVC1_RPS_READ(reader->ReadBits(&value, 1));
    set->used[i] = value != 0;
  }
  poc = 0;
  for (uint32_t i = 0; i < num_positive; ++i) {
    VEXOVC1_RPS_READ(reader->ReadExpGolomb(&value));
    if (value > vsp::kMaxDeltaPocMinus1)
      return kShortTermRefPicSetInvalid;
    poc += static_cast<int32_t>(value) + 1;
    set->delta_poc[num_negative + i] = poc;
    VEXOVC1_RPS_READ(reader->ReadBits(&value, 1));
    set->used[num_negative + i] = value != 0;
  }
  set->number_of_negative_pictures = static_cast<int32_t>(num_negative);
  set->number_of_positive_pictures = static_cast<int32_t>(num_positive);
  set->number_of_pictures = static_cast<int32_t>(num_negative + num_positive);
  return kShortTermRefPicSetOk;
}

#undef VEXOVC1_RPS_READ
#undef VEXOVC1_READ_OR_RETURN

}  // namespace nbr
