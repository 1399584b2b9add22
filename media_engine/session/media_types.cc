#include "media_engine/session/media_types.h"

#include "base/rtc/checks.h"
#include "base/rtc/pc_log.h"

namespace vexo {

std::string MediaTypeToString(MediaType type) {
  switch (type) {
    case MEDIA_TYPE_AUDIO:
      return "audio";
    case MEDIA_TYPE_VIDEO:
      return "video";
    case MEDIA_TYPE_DATA:
      return "data";
  }
  RTC_FATAL() << "Unknown media type " << static_cast<int>(type);
  return std::string();
}

std::string SdpTypeToString(SdpType type) {
  switch (type) {
    case SdpType::kOffer:
      return "offer";
    case SdpType::kPrAnswer:
      return "pranswer";
    case SdpType::kAnswer:
      return "answer";
  }
  return std::string();
}

std::optional<SdpType> SdpTypeFromString(const std::string& text) {
  if (text == "offer")
    return SdpType::kOffer;
  if (text == "pranswer")
    return SdpType::kPrAnswer;
  if (text == "answer")
    return SdpType::kAnswer;
  return std::nullopt;
}

bool RtpSequenceNumberOf(const void* data, size_t len, int* value) {
  if (!data || len < 12)
    return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  *value = (p[2] << 8) | p[3];
  return true;
}

bool RtpSsrcOf(const void* data, size_t len, uint32_t* value) {
  if (!data || len < 12)
    return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  *value = (static_cast<uint32_t>(p[8]) << 24) |
           (static_cast<uint32_t>(p[9]) << 16) |
           (static_cast<uint32_t>(p[10]) << 8) | p[11];
  return true;
}

bool RtcpTypeOf(const void* data, size_t len, int* value) {
  if (!data || len < 4)
    return false;
  *value = static_cast<const uint8_t*>(data)[1];
  return true;
}

bool LooksLikeRtp(const void* data, size_t len) {
  if (!data || len < 12)
    return false;
  return (static_cast<const uint8_t*>(data)[0] & 0xC0) == 0x80;
}

bool LooksLikeRtcp(const void* data, size_t len) {
  if (!data || len < 2)
    return false;
  const int type = static_cast<const uint8_t*>(data)[1] & 0x7F;
  return type >= 64 && type <= 95;
}

bool IsValidRtpPayloadType(int payload_type) {
  return static_cast<unsigned>(payload_type) < 128;
}

bool IsValidRtpRtcpPacketSize(bool rtcp, size_t size) {
  return size >= (rtcp ? 4u : 12u) && size <= 2048;
}

const char* RtpRtcpName(bool rtcp) {
  return rtcp ? "RTCP" : "RTP";
}

SupportedCodecNames DefaultSupportedCodecNames() {
  SupportedCodecNames names;
  names.video = {"VexoVC1", "VexoVC1Scc", "H264"};
  names.audio = {"opus"};
  return names;
}

void DescriptionFailureCallbacks::OnFailure(RTCError error) {
  OnFailure(std::string(error.message()));
}

void DescriptionFailureCallbacks::OnFailure(const std::string& error) {
  PC_LOG("media_types", LS_ERROR)
      << "Session description failure: " << error << " ("
      << ToString(RTCErrorType::INTERNAL_ERROR) << ")";
}

}  // namespace vexo
