// Readers of VexoVC1 (H.265 syntax) parameter sets and slice headers: the PPS
// id of a slice, the VPS id of a VPS, the SPS and VPS ids of an SPS, the
// picture size of an SPS and the PPS and SPS ids of a PPS. Each takes the
// octets after the two-octet NAL unit header, removes emulation prevention
// and never reads past the given size.
#ifndef VIDEO_VEXOVC1_PARAMETER_SETS_H_
#define VIDEO_VEXOVC1_PARAMETER_SETS_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>

namespace nbr {

struct VexoVC1SpsInfo {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t vps_id = 0;
  uint32_t sps_id = 0;
};

// Negative on failure.
int32_t VexoVC1PpsIdFromSlice(const uint8_t* data,
                              size_t length,
                              uint8_t nalu_type);
bool VexoVC1VpsId(const uint8_t* data, size_t length, uint32_t* vps_id);
bool VexoVC1SpsAndVpsIds(const uint8_t* data,
                         size_t length,
                         uint32_t* sps_id,
                         uint32_t* vps_id);
std::optional<VexoVC1SpsInfo> VexoVC1ParseSps(const uint8_t* data,
                                              size_t length);
bool VexoVC1PpsAndSpsIds(const uint8_t* data,
                         size_t length,
                         uint32_t* pps_id,
                         uint32_t* sps_id);

struct VexoVC1VpsInfo {
  uint32_t vps_id = 0;
};

struct VexoVC1PpsInfo {
  uint32_t pps_id = 0;
  uint32_t sps_id = 0;
};

// The parameter-set parsers the video jitter buffer uses: a VPS, SPS or PPS
// without its two-octet NAL header; empty when it cannot be parsed.
std::optional<VexoVC1VpsInfo> ParseVexoVC1Vps(const uint8_t* data,
                                              size_t length);
std::optional<VexoVC1SpsInfo> ParseVexoVC1Sps(const uint8_t* data,
                                              size_t length);
std::optional<VexoVC1PpsInfo> ParseVexoVC1Pps(const uint8_t* data,
                                              size_t length);

}  // namespace nbr

#endif  // VIDEO_VEXOVC1_PARAMETER_SETS_H_
