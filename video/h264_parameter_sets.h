// Readers of H.264 parameter sets and slice headers (ITU-T H.264 7.3): the
// PPS id of a slice, the PPS and SPS ids of a PPS, and the picture size, SPS
// id and colour description of an SPS. Each takes the octets after the
// one-octet NAL unit header, removes emulation prevention itself and never
// reads past the given size.
#ifndef VIDEO_H264_PARAMETER_SETS_H_
#define VIDEO_H264_PARAMETER_SETS_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <vector>

namespace nbr {

struct H264VideoSignal {
  bool present = false;
  bool full_range = false;
  uint8_t colour_primaries = 2;
  uint8_t transfer_characteristics = 2;
  uint8_t matrix_coefficients = 2;
};

struct H264SpsInfo {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t sps_id = 0;
  H264VideoSignal video_signal;
};

// The RBSP of a NAL unit payload: every 00 00 03 becomes 00 00.
std::vector<uint8_t> H264UnescapeRbsp(const uint8_t* data, size_t length);

// Negative on failure.
int32_t H264PpsIdFromSlice(const uint8_t* data, size_t length);
bool H264PpsAndSpsIds(const uint8_t* data,
                      size_t length,
                      uint32_t* pps_id,
                      uint32_t* sps_id);
std::optional<H264SpsInfo> H264ParseSps(const uint8_t* data, size_t length);

struct H264PpsInfo {
  uint32_t pps_id = 0;
  uint32_t sps_id = 0;
};

// The parameter-set parsers the video jitter buffer uses: an SPS or PPS
// without its one-octet NAL header; empty when it cannot be parsed.
std::optional<H264SpsInfo> ParseH264Sps(const uint8_t* data, size_t length);
std::optional<H264PpsInfo> ParseH264Pps(const uint8_t* data, size_t length);

}  // namespace nbr

#endif  // VIDEO_H264_PARAMETER_SETS_H_
