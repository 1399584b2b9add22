// Names of media and session-description types, quick checks of raw RTP and
// RTCP packets, the default codec name lists the room announces, and the
// description observers' failure callbacks.
#ifndef MEDIA_ENGINE_SESSION_MEDIA_TYPES_H_
#define MEDIA_ENGINE_SESSION_MEDIA_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media_engine/session/rtc_error.h"
#include "media_engine/session/rtp_parameters.h"

namespace vexo {

enum class SdpType : int32_t { kOffer = 0, kPrAnswer = 1, kAnswer = 2 };

// "audio", "video", "data"; any other value is a fatal check failure.
std::string MediaTypeToString(MediaType type);
// "offer", "pranswer", "answer"; empty for any other value.
std::string SdpTypeToString(SdpType type);
// Exact, case-sensitive.
std::optional<SdpType> SdpTypeFromString(const std::string& text);

bool RtpSequenceNumberOf(const void* data, size_t len, int* value);
bool RtpSsrcOf(const void* data, size_t len, uint32_t* value);
bool RtcpTypeOf(const void* data, size_t len, int* value);
bool LooksLikeRtp(const void* data, size_t len);
bool LooksLikeRtcp(const void* data, size_t len);
bool IsValidRtpPayloadType(int payload_type);
bool IsValidRtpRtcpPacketSize(bool rtcp, size_t size);
const char* RtpRtcpName(bool rtcp);

struct SupportedCodecNames {
  std::vector<std::string> video;
  std::vector<std::string> audio;
};
// Video "VexoVC1", "VexoVC1Scc", "H264"; audio "opus".
SupportedCodecNames DefaultSupportedCodecNames();

// The failure callbacks of the create- and set-description observers.
// Override at least one form: the error form's default passes the message
// to the text form, and the text form's default logs the failure and
// returns (it does not call back into the error form, so an observer that
// overrides neither cannot recurse).
class DescriptionFailureCallbacks {
 public:
  virtual ~DescriptionFailureCallbacks() = default;
  virtual void OnFailure(RTCError error);
  virtual void OnFailure(const std::string& error);
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_MEDIA_TYPES_H_
