// The log lines of the session-description layer: module "Webrtc" and the
// source name the caller gives ("webrtc_sdp", "codec", ...).
#ifndef BASE_RTC_PC_LOG_H_
#define BASE_RTC_PC_LOG_H_

#include "base/rtc/logging.h"

#define PC_LOG(source, sev) \
  RTC_LOG_FILE_LINE_M(::rtc::LM_WEBRTC, ::rtc::sev, source, __LINE__)

#endif  // BASE_RTC_PC_LOG_H_
