// Remote SDP text through the reader, and what it accepts through the
// writer and the reader again.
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
  vexo::JsepSessionDescription jdesc(vexo::SdpType::kOffer);
  vexo::SdpParseError error;
  if (!vexo::SdpDeserialize(text, &jdesc, &error))
    return 0;
  const std::string written = vexo::SdpSerialize(jdesc);
  vexo::JsepSessionDescription again(vexo::SdpType::kAnswer);
  vexo::SdpDeserialize(written, &again, &error);
  return 0;
}
