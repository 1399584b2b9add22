/*
 * NBRNetH264SpropParameterSets parses the "sprop-parameter-sets" format
 * parameter of an H.264 payload type: "<base64 SPS>,<base64 PPS>", each half
 * strict Base64 with padding. A temporary: the node parses once per payload
 * type change and hands the octets to the H.264 parameter-set tracker.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_H264_SPROP_PARAMETER_SETS_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_H264_SPROP_PARAMETER_SETS_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace nbr {

class NBRNetH264SpropParameterSets {
 public:
  // False (with a warning) when the text has no usable comma or either half
  // is not strict Base64.
  bool ParseSprop(const std::string& text);
  const std::vector<uint8_t>& sps() const { return sps_; }
  const std::vector<uint8_t>& pps() const { return pps_; }

 private:
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_H264_SPROP_PARAMETER_SETS_H_
