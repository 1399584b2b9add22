#include "media_engine/video_jitter_buffer/nbr_net_h264_sprop_parameter_sets.h"

#include "base/rtc/base64.h"
#include "base/rtc/logging.h"

namespace nbr {

bool NBRNetH264SpropParameterSets::ParseSprop(const std::string& text) {
  const size_t comma = text.find(',');
  RTC_LOG_M(LM_NETWORK, LS_INFO) << "Parsing sprop \"" << text << "\"";
  if (comma == std::string::npos || comma == 0 || comma >= text.size() - 1) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Invalid seperator position " << static_cast<uint64_t>(comma) << " *"
        << text << "*";
    return false;
  }
  sps_.clear();
  pps_.clear();
  if (!rtc::Base64::DecodeFromArray(text.data(), comma, rtc::Base64::DO_STRICT,
                                    &sps_, nullptr)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Failed to decode sprop/sps *" << text << "*";
    return false;
  }
  if (!rtc::Base64::DecodeFromArray(text.data() + comma + 1,
                                    text.size() - comma - 1,
                                    rtc::Base64::DO_STRICT, &pps_, nullptr)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Failed to decode sprop/pps *" << text << "*";
    return false;
  }
  return true;
}

}  // namespace nbr
