#include "video/h264_parameter_sets.h"

#include "base/media/nbr_bit_reader.h"

namespace nbr {

std::vector<uint8_t> H264UnescapeRbsp(const uint8_t* data, size_t length) {
  std::vector<uint8_t> out;
  out.reserve(length);
  size_t zeros = 0;
  for (size_t i = 0; i < length; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

int32_t H264PpsIdFromSlice(const uint8_t* data, size_t length) {
  std::vector<uint8_t> rbsp = H264UnescapeRbsp(data, length);
  NbrBitReader reader(rbsp.data(), rbsp.size());
  uint32_t first_mb = 0, slice_type = 0, pps_id = 0;
  if (!reader.ReadExpGolomb(&first_mb) || !reader.ReadExpGolomb(&slice_type) ||
      !reader.ReadExpGolomb(&pps_id) || pps_id > 255) {
    return -1;
  }
  return static_cast<int32_t>(pps_id);
}

bool H264PpsAndSpsIds(const uint8_t* data,
                      size_t length,
                      uint32_t* pps_id,
                      uint32_t* sps_id) {
  std::vector<uint8_t> rbsp = H264UnescapeRbsp(data, length);
  NbrBitReader reader(rbsp.data(), rbsp.size());
  uint32_t pps = 0, sps = 0;
  if (!reader.ReadExpGolomb(&pps) || !reader.ReadExpGolomb(&sps) || pps > 255 ||
      sps > 31) {
    return false;
  }
  *pps_id = pps;
  *sps_id = sps;
  return true;
}

namespace {

bool H264SkipScalingList(NbrBitReader* reader, int size) {
  int32_t last_scale = 8, next_scale = 8;
  for (int j = 0; j < size; ++j) {
    if (next_scale != 0) {
      int32_t delta = 0;
      if (!reader->ReadSignedExpGolomb(&delta))
        return false;
      next_scale = (last_scale + delta + 256) % 256;
    }
    last_scale = next_scale == 0 ? last_scale : next_scale;
  }
  return true;
}

}  // namespace

std::optional<H264SpsInfo> H264ParseSps(const uint8_t* data, size_t length) {
  std::vector<uint8_t> rbsp = H264UnescapeRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  H264SpsInfo info;
  uint32_t profile_idc = 0, bits = 0, value = 0;
  if (!r.ReadBits(&profile_idc, 8) || !r.ConsumeBits(16) ||
      !r.ReadExpGolomb(&info.sps_id) || info.sps_id > 31) {
    return std::nullopt;
  }
  uint32_t chroma_format_idc = 1;
  if (profile_idc == 100 || profile_idc == 110 || profile_idc == 122 ||
      profile_idc == 244 || profile_idc == 44 || profile_idc == 83 ||
      profile_idc == 86 || profile_idc == 118 || profile_idc == 128 ||
      profile_idc == 138 || profile_idc == 139 || profile_idc == 134 ||
      profile_idc == 135) {
    if (!r.ReadExpGolomb(&chroma_format_idc) || chroma_format_idc > 3)
      return std::nullopt;
    if (chroma_format_idc == 3 && !r.ConsumeBits(1))
      return std::nullopt;
    // bit depths and the transform bypass flag
    if (!r.ReadExpGolomb(&value) || !r.ReadExpGolomb(&value) ||
        !r.ConsumeBits(1) || !r.ReadBits(&bits, 1)) {
      return std::nullopt;
    }
    if (bits) {
      int lists = chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists; ++i) {
        uint32_t present = 0;
        if (!r.ReadBits(&present, 1))
          return std::nullopt;
        if (present && !H264SkipScalingList(&r, i < 6 ? 16 : 64))
          return std::nullopt;
      }
    }
  }
  uint32_t log2_max_frame_num = 0, poc_type = 0;
  if (!r.ReadExpGolomb(&log2_max_frame_num) || !r.ReadExpGolomb(&poc_type))
    return std::nullopt;
  if (poc_type == 0) {
    if (!r.ReadExpGolomb(&value))
      return std::nullopt;
  } else if (poc_type == 1) {
    int32_t signed_value = 0;
    uint32_t cycle = 0;
    if (!r.ConsumeBits(1) || !r.ReadSignedExpGolomb(&signed_value) ||
        !r.ReadSignedExpGolomb(&signed_value) || !r.ReadExpGolomb(&cycle) ||
        cycle > 255) {
      return std::nullopt;
    }
    for (uint32_t i = 0; i < cycle; ++i) {
      if (!r.ReadSignedExpGolomb(&signed_value))
        return std::nullopt;
    }
  } else if (poc_type != 2) {
    return std::nullopt;
  }
  uint32_t width_mbs = 0, height_map_units = 0, frame_mbs_only = 0;
  if (!r.ReadExpGolomb(&value) || !r.ConsumeBits(1) ||
      !r.ReadExpGolomb(&width_mbs) || !r.ReadExpGolomb(&height_map_units) ||
      !r.ReadBits(&frame_mbs_only, 1)) {
    return std::nullopt;
  }
  if (!frame_mbs_only && !r.ConsumeBits(1))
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
  uint64_t width = (uint64_t{width_mbs} + 1) * 16;
  uint64_t height =
      (uint64_t{height_map_units} + 1) * 16 * (2 - frame_mbs_only);
  uint64_t crop_unit_x =
      chroma_format_idc == 0 ? 1 : (chroma_format_idc == 3 ? 1 : 2);
  uint64_t crop_unit_y =
      (chroma_format_idc == 1 ? 2 : 1) * (2 - frame_mbs_only);
  uint64_t crop_w = (uint64_t{crop_left} + crop_right) * crop_unit_x;
  uint64_t crop_h = (uint64_t{crop_top} + crop_bottom) * crop_unit_y;
  if (crop_w >= width || crop_h >= height || width - crop_w > 0xFFFF ||
      height - crop_h > 0xFFFF) {
    return std::nullopt;
  }
  info.width = static_cast<uint16_t>(width - crop_w);
  info.height = static_cast<uint16_t>(height - crop_h);

  uint32_t vui_present = 0;
  if (!r.ReadBits(&vui_present, 1) || !vui_present)
    return info;
  uint32_t aspect_present = 0;
  if (!r.ReadBits(&aspect_present, 1))
    return info;
  if (aspect_present) {
    uint32_t aspect_idc = 0;
    if (!r.ReadBits(&aspect_idc, 8))
      return info;
    if (aspect_idc == 255 && !r.ConsumeBits(32))
      return info;
  }
  uint32_t overscan = 0;
  if (!r.ReadBits(&overscan, 1))
    return info;
  if (overscan && !r.ConsumeBits(1))
    return info;
  uint32_t signal_present = 0;
  if (!r.ReadBits(&signal_present, 1) || !signal_present)
    return info;
  uint32_t full_range = 0, colour_present = 0;
  if (!r.ConsumeBits(3) || !r.ReadBits(&full_range, 1) ||
      !r.ReadBits(&colour_present, 1)) {
    return info;
  }
  H264VideoSignal signal;
  signal.full_range = full_range != 0;
  if (colour_present) {
    uint32_t primaries = 0, transfer = 0, matrix = 0;
    if (!r.ReadBits(&primaries, 8) || !r.ReadBits(&transfer, 8) ||
        !r.ReadBits(&matrix, 8)) {
      return info;
    }
    signal.present = true;
    signal.colour_primaries = static_cast<uint8_t>(primaries);
    signal.transfer_characteristics = static_cast<uint8_t>(transfer);
    signal.matrix_coefficients = static_cast<uint8_t>(matrix);
  }
  info.video_signal = signal;
  return info;
}

std::optional<H264SpsInfo> ParseH264Sps(const uint8_t* data, size_t length) {
  return H264ParseSps(data, length);
}

std::optional<H264PpsInfo> ParseH264Pps(const uint8_t* data, size_t length) {
  H264PpsInfo info;
  if (!H264PpsAndSpsIds(data, length, &info.pps_id, &info.sps_id))
    return std::nullopt;
  return info;
}

}  // namespace nbr
