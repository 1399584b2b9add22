#include "media_engine/session/rtc_error.h"

namespace vexo {

std::string_view ToString(RTCErrorType type) {
  switch (type) {
    case RTCErrorType::NONE:
      return "NONE";
    case RTCErrorType::UNSUPPORTED_OPERATION:
      return "UNSUPPORTED_OPERATION";
    case RTCErrorType::UNSUPPORTED_PARAMETER:
      return "UNSUPPORTED_PARAMETER";
    case RTCErrorType::INVALID_PARAMETER:
      return "INVALID_PARAMETER";
    case RTCErrorType::INVALID_RANGE:
      return "INVALID_RANGE";
    case RTCErrorType::SYNTAX_ERROR:
      return "SYNTAX_ERROR";
    case RTCErrorType::INVALID_STATE:
      return "INVALID_STATE";
    case RTCErrorType::INVALID_MODIFICATION:
      return "INVALID_MODIFICATION";
    case RTCErrorType::NETWORK_ERROR:
      return "NETWORK_ERROR";
    case RTCErrorType::RESOURCE_EXHAUSTED:
      return "RESOURCE_EXHAUSTED";
    case RTCErrorType::INTERNAL_ERROR:
      return "INTERNAL_ERROR";
  }
  return "";
}

}  // namespace vexo
