// Candidate text from signaling through the candidate reader, both forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/rtc/logging.h"
#include "pc/sdp/webrtc_sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    rtc::LogMessage::SetLogToStderr(false);
    rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  vexo::Candidate candidate;
  vexo::SdpParseError error;
  if (vexo::ParseCandidate(text, &candidate, &error, true))
    vexo::SdpSerializeCandidate(candidate);
  vexo::ParseCandidate(text, &candidate, &error, false);
  return 0;
}
