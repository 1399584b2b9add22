#include "media_engine/video/nbr_h264_sps_pps_parser.h"

#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "media_engine/video/nbr_nalu.h"

namespace nbr {

namespace {

bool H264SpsSkipScalingList(NbrBitReader* reader, int size) {
  int32_t last_scale = 8, next_scale = 8;
  for (int j = 0; j < size; ++j) {
    if (next_scale != 0) {
      int32_t delta = 0;
      if (!reader->ReadSignedExpGolomb(&delta) || delta < -128 || delta > 127)
        return false;
      next_scale = (last_scale + delta + 256) % 256;
    }
    last_scale = next_scale == 0 ? last_scale : next_scale;
  }
  return true;
}

bool H264SpsHasChromaInfo(uint32_t profile_idc) {
  switch (profile_idc) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<H264SpsState> H264SpsParser::ParseSps(const uint8_t* data,
                                                    size_t length) {
  if (data == nullptr)
    return std::nullopt;
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader reader(rbsp.data(), rbsp.size());
  return ParseSpsUpToVui(&reader);
}

std::optional<H264SpsState> H264SpsParser::ParseSpsUpToVui(
    NbrBitReader* reader) {
  NbrBitReader& r = *reader;
  H264SpsState sps;
  uint32_t profile_idc = 0, bits = 0, value = 0;
  if (!r.ReadBits(&profile_idc, 8) || !r.ConsumeBits(16) ||
      !r.ReadExpGolomb(&sps.id)) {
    return std::nullopt;
  }
  if (H264SpsHasChromaInfo(profile_idc)) {
    if (!r.ReadExpGolomb(&sps.chroma_format_idc))
      return std::nullopt;
    if (sps.chroma_format_idc == 3 &&
        !r.ReadBits(&sps.separate_colour_plane_flag, 1)) {
      return std::nullopt;
    }
    if (!r.ReadExpGolomb(&value) || !r.ReadExpGolomb(&value) ||
        !r.ConsumeBits(1) || !r.ReadBits(&bits, 1)) {
      return std::nullopt;
    }
    if (bits) {
      const int lists = sps.chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists; ++i) {
        uint32_t present = 0;
        if (!r.ReadBits(&present, 1))
          return std::nullopt;
        if (present && !H264SpsSkipScalingList(&r, i < 6 ? 16 : 64))
          return std::nullopt;
      }
    }
  }
  if (!r.ReadExpGolomb(&value) || value > 28)
    return std::nullopt;
  sps.log2_max_frame_num = value + 4;
  if (!r.ReadExpGolomb(&sps.pic_order_cnt_type))
    return std::nullopt;
  if (sps.pic_order_cnt_type == 0) {
    if (!r.ReadExpGolomb(&value) || value > 28)
      return std::nullopt;
    sps.log2_max_pic_order_cnt_lsb = value + 4;
  } else if (sps.pic_order_cnt_type == 1) {
    int32_t signed_value = 0;
    uint32_t cycle = 0;
    if (!r.ReadBits(&sps.delta_pic_order_always_zero_flag, 1) ||
        !r.ReadSignedExpGolomb(&signed_value) ||
        !r.ReadSignedExpGolomb(&signed_value) || !r.ReadExpGolomb(&cycle)) {
      return std::nullopt;
    }
    for (uint32_t i = 0; i < cycle; ++i) {
      // Each offset needs at least one bit: a huge count fails at the end.
      if (!r.ReadSignedExpGolomb(&signed_value))
        return std::nullopt;
    }
  }
  uint32_t width_mbs = 0, height_map_units = 0;
  if (!r.ReadExpGolomb(&sps.max_num_ref_frames) || !r.ConsumeBits(1) ||
      !r.ReadExpGolomb(&width_mbs) || !r.ReadExpGolomb(&height_map_units) ||
      !r.ReadBits(&sps.frame_mbs_only_flag, 1)) {
    return std::nullopt;
  }
  if (!sps.frame_mbs_only_flag && !r.ConsumeBits(1))
    return std::nullopt;
  uint32_t cropping = 0;
  if (!r.ConsumeBits(1) || !r.ReadBits(&cropping, 1))
    return std::nullopt;
  uint32_t crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
  if (cropping &&
      (!r.ReadExpGolomb(&crop_left) || !r.ReadExpGolomb(&crop_right) ||
       !r.ReadExpGolomb(&crop_top) || !r.ReadExpGolomb(&crop_bottom))) {
    return std::nullopt;
  }
  if (!r.ReadBits(&sps.vui_params_present, 1))
    return std::nullopt;

  const uint64_t frame_factor = 2 - sps.frame_mbs_only_flag;
  uint64_t crop_unit_x = 1;
  uint64_t crop_unit_y = frame_factor;
  if (sps.chroma_format_idc != 0 && sps.separate_colour_plane_flag == 0) {
    const uint32_t c = sps.chroma_format_idc;
    crop_unit_x = (c == 1 || c == 2) ? 2 : 1;
    crop_unit_y = (c == 1 ? 2 : 1) * frame_factor;
  }
  const uint64_t width = (uint64_t{width_mbs} + 1) * 16;
  const uint64_t height = (uint64_t{height_map_units} + 1) * 16 * frame_factor;
  const uint64_t crop_w = (uint64_t{crop_left} + crop_right) * crop_unit_x;
  const uint64_t crop_h = (uint64_t{crop_top} + crop_bottom) * crop_unit_y;
  // Cropping that removes the whole picture, or sizes that do not fit 32
  // bits, would give wrapped sizes: such an SPS is refused.
  if (crop_w >= width || crop_h >= height || width - crop_w > UINT32_MAX ||
      height - crop_h > UINT32_MAX) {
    return std::nullopt;
  }
  sps.width = static_cast<uint32_t>(width - crop_w);
  sps.height = static_cast<uint32_t>(height - crop_h);
  return sps;
}

std::optional<H264PpsState> H264PpsParser::ParsePps(const uint8_t* data,
                                                    size_t length) {
  if (data == nullptr)
    return std::nullopt;
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  H264PpsState pps;
  uint32_t bit = 0, slice_groups_minus1 = 0, value = 0;
  if (!r.ReadExpGolomb(&pps.id) || !r.ReadExpGolomb(&pps.sps_id) ||
      !r.ReadBits(&bit, 1)) {
    return std::nullopt;
  }
  pps.entropy_coding_mode_flag = bit != 0;
  if (!r.ReadBits(&bit, 1))
    return std::nullopt;
  pps.bottom_field_pic_order_in_frame_present_flag = bit != 0;
  if (!r.ReadExpGolomb(&slice_groups_minus1))
    return std::nullopt;
  if (slice_groups_minus1 > 0) {
    uint32_t map_type = 0;
    if (!r.ReadExpGolomb(&map_type))
      return std::nullopt;
    if (map_type == 0) {
      for (uint64_t i = 0; i <= slice_groups_minus1; ++i) {
        if (!r.ReadExpGolomb(&value))
          return std::nullopt;
      }
    } else if (map_type == 2) {
      for (uint64_t i = 0; i < slice_groups_minus1; ++i) {
        if (!r.ReadExpGolomb(&value) || !r.ReadExpGolomb(&value))
          return std::nullopt;
      }
    } else if (map_type >= 3 && map_type <= 5) {
      if (!r.ReadBits(&bit, 1) || !r.ReadExpGolomb(&value))
        return std::nullopt;
    } else if (map_type == 6) {
      uint32_t map_units_minus1 = 0;
      if (!r.ReadExpGolomb(&map_units_minus1))
        return std::nullopt;
      // Ceil(Log2(num_slice_groups_minus1 + 1)) bits per id.
      uint32_t id_bits = 0;
      while ((uint64_t{1} << id_bits) < uint64_t{slice_groups_minus1} + 1)
        ++id_bits;
      const uint64_t total = (uint64_t{map_units_minus1} + 1) * id_bits;
      if (total > r.RemainingBits() || !r.ConsumeBits(total))
        return std::nullopt;
    }
  }
  int32_t signed_value = 0;
  if (!r.ReadExpGolomb(&pps.num_ref_idx_l0_default_active_minus1) ||
      !r.ReadExpGolomb(&pps.num_ref_idx_l1_default_active_minus1) ||
      !r.ReadBits(&bit, 1)) {
    return std::nullopt;
  }
  pps.weighted_pred_flag = bit != 0;
  if (!r.ReadBits(&pps.weighted_bipred_idc, 2) ||
      !r.ReadSignedExpGolomb(&pps.pic_init_qp_minus26) ||
      pps.pic_init_qp_minus26 < -26 || pps.pic_init_qp_minus26 > 25 ||
      !r.ReadSignedExpGolomb(&signed_value) ||
      !r.ReadSignedExpGolomb(&signed_value) || !r.ConsumeBits(2) ||
      !r.ReadBits(&pps.redundant_pic_cnt_present_flag, 1)) {
    return std::nullopt;
  }
  return pps;
}

bool H264PpsParser::ParsePpsIds(const uint8_t* data,
                                size_t length,
                                uint32_t* pps_id,
                                uint32_t* sps_id) {
  if (data == nullptr || pps_id == nullptr || sps_id == nullptr)
    return false;
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  return r.ReadExpGolomb(pps_id) && r.ReadExpGolomb(sps_id);
}

uint32_t H264PpsParser::ParsePpsIdFromSlice(const uint8_t* data,
                                            size_t length) {
  if (data == nullptr)
    return 0xFFFFFFFFu;
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  uint32_t first_mb = 0, slice_type = 0, pps_id = 0;
  if (!r.ReadExpGolomb(&first_mb) || !r.ReadExpGolomb(&slice_type) ||
      !r.ReadExpGolomb(&pps_id)) {
    return 0xFFFFFFFFu;
  }
  return pps_id;
}

}  // namespace nbr
