#include "video/vexovc1_parameter_sets.h"

#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "video/nbr_nalu.h"

namespace nbr {

namespace {

// profile_tier_level(1, max_sub_layers_minus1) of H.265 7.3.3.
bool VexoVC1SkipProfileTierLevel(NbrBitReader* r,
                                 uint32_t max_sub_layers_minus1) {
  // General profile (88 bits) and level (8 bits).
  if (!r->ConsumeBits(96))
    return false;
  std::vector<uint32_t> profile_present(max_sub_layers_minus1);
  std::vector<uint32_t> level_present(max_sub_layers_minus1);
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    if (!r->ReadBits(&profile_present[i], 1) ||
        !r->ReadBits(&level_present[i], 1)) {
      return false;
    }
  }
  if (max_sub_layers_minus1 > 0 &&
      !r->ConsumeBits(2 * (8 - max_sub_layers_minus1))) {
    return false;
  }
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile_present[i] && !r->ConsumeBits(88))
      return false;
    if (level_present[i] && !r->ConsumeBits(8))
      return false;
  }
  return true;
}

// The SPS up to and including its id.
bool VexoVC1ReadSpsStart(NbrBitReader* r, uint32_t* vps_id, uint32_t* sps_id) {
  uint32_t max_sub_layers_minus1 = 0;
  if (!r->ReadBits(vps_id, 4) || !r->ReadBits(&max_sub_layers_minus1, 3) ||
      max_sub_layers_minus1 > 6 || !r->ConsumeBits(1) ||
      !VexoVC1SkipProfileTierLevel(r, max_sub_layers_minus1) ||
      !r->ReadExpGolomb(sps_id) || *sps_id > 15) {
    return false;
  }
  return true;
}

}  // namespace

int32_t VexoVC1PpsIdFromSlice(const uint8_t* data,
                              size_t length,
                              uint8_t nalu_type) {
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  uint32_t first_slice = 0, pps_id = 0;
  if (!r.ReadBits(&first_slice, 1))
    return -1;
  // IRAP pictures carry no_output_of_prior_pics_flag first.
  if (nalu_type >= 16 && nalu_type <= 23 && !r.ConsumeBits(1))
    return -1;
  if (!r.ReadExpGolomb(&pps_id) || pps_id > 63)
    return -1;
  return static_cast<int32_t>(pps_id);
}

bool VexoVC1VpsId(const uint8_t* data, size_t length, uint32_t* vps_id) {
  if (length < 1)
    return false;
  *vps_id = data[0] >> 4;
  return true;
}

bool VexoVC1SpsAndVpsIds(const uint8_t* data,
                         size_t length,
                         uint32_t* sps_id,
                         uint32_t* vps_id) {
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  uint32_t vps = 0, sps = 0;
  if (!VexoVC1ReadSpsStart(&r, &vps, &sps))
    return false;
  *sps_id = sps;
  *vps_id = vps;
  return true;
}

std::optional<VexoVC1SpsInfo> VexoVC1ParseSps(const uint8_t* data,
                                              size_t length) {
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  VexoVC1SpsInfo info;
  if (!VexoVC1ReadSpsStart(&r, &info.vps_id, &info.sps_id))
    return std::nullopt;
  uint32_t chroma_format_idc = 0, separate_planes = 0;
  if (!r.ReadExpGolomb(&chroma_format_idc) || chroma_format_idc > 3)
    return std::nullopt;
  if (chroma_format_idc == 3 && !r.ReadBits(&separate_planes, 1))
    return std::nullopt;
  uint32_t width = 0, height = 0, window = 0;
  if (!r.ReadExpGolomb(&width) || !r.ReadExpGolomb(&height) ||
      !r.ReadBits(&window, 1)) {
    return std::nullopt;
  }
  uint64_t crop_w = 0, crop_h = 0;
  if (window) {
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (!r.ReadExpGolomb(&left) || !r.ReadExpGolomb(&right) ||
        !r.ReadExpGolomb(&top) || !r.ReadExpGolomb(&bottom)) {
      return std::nullopt;
    }
    uint32_t chroma = separate_planes ? 0 : chroma_format_idc;
    uint64_t sub_w = (chroma == 1 || chroma == 2) ? 2 : 1;
    uint64_t sub_h = chroma == 1 ? 2 : 1;
    crop_w = sub_w * (uint64_t{left} + right);
    crop_h = sub_h * (uint64_t{top} + bottom);
  }
  if (width == 0 || height == 0 || crop_w >= width || crop_h >= height ||
      width - crop_w > 0xFFFF || height - crop_h > 0xFFFF) {
    return std::nullopt;
  }
  info.width = static_cast<uint16_t>(width - crop_w);
  info.height = static_cast<uint16_t>(height - crop_h);
  return info;
}

bool VexoVC1PpsAndSpsIds(const uint8_t* data,
                         size_t length,
                         uint32_t* pps_id,
                         uint32_t* sps_id) {
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader r(rbsp.data(), rbsp.size());
  uint32_t pps = 0, sps = 0;
  if (!r.ReadExpGolomb(&pps) || !r.ReadExpGolomb(&sps) || pps > 63 || sps > 15)
    return false;
  *pps_id = pps;
  *sps_id = sps;
  return true;
}

std::optional<VexoVC1VpsInfo> ParseVexoVC1Vps(const uint8_t* data,
                                              size_t length) {
  VexoVC1VpsInfo info;
  if (!VexoVC1VpsId(data, length, &info.vps_id))
    return std::nullopt;
  return info;
}

std::optional<VexoVC1SpsInfo> ParseVexoVC1Sps(const uint8_t* data,
                                              size_t length) {
  return VexoVC1ParseSps(data, length);
}

std::optional<VexoVC1PpsInfo> ParseVexoVC1Pps(const uint8_t* data,
                                              size_t length) {
  VexoVC1PpsInfo info;
  if (!VexoVC1PpsAndSpsIds(data, length, &info.pps_id, &info.sps_id))
    return std::nullopt;
  return info;
}

}  // namespace nbr
