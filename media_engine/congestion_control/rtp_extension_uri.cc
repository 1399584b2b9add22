#include "media_engine/congestion_control/rtp_extension_uri.h"

#include <cstddef>
#include <cstring>

namespace nbr {
namespace rtp_extension_uri {

struct UriRow {
  RtpExtensionType type;
  const char* uri;
};

// Searched in this order.
constexpr UriRow kUriRows[] = {
    {kRtpExtensionTransmissionTimeOffset, "urn:ietf:params:rtp-hdrext:toffset"},
    {kRtpExtensionAudioLevel, "urn:ietf:params:rtp-hdrext:ssrc-audio-level"},
    {kRtpExtensionAbsoluteSendTime,
     "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time"},
    {kRtpExtensionVideoRotation, "urn:3gpp:video-orientation"},
    {kRtpExtensionTransportSequenceNumber,
     "http://www.ietf.org/id/"
     "draft-holmer-rmcat-transport-wide-cc-extensions-01"},
    {kRtpExtensionPlayoutDelay,
     "http://www.webrtc.org/experiments/rtp-hdrext/playout-delay"},
    {kRtpExtensionVideoContentType,
     "http://www.webrtc.org/experiments/rtp-hdrext/video-content-type"},
    {kRtpExtensionFrameMarking,
     "http://tools.ietf.org/html/draft-ietf-avtext-framemarking-07"},
    {kRtpExtensionVideoTiming,
     "http://www.webrtc.org/experiments/rtp-hdrext/video-timing"},
    {kRtpExtensionRtpStreamId, "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id"},
    {kRtpExtensionRepairedRtpStreamId,
     "urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id"},
    {kRtpExtensionMid, "urn:ietf:params:rtp-hdrext:sdes:mid"},
    {kRtpExtensionDecodingTimestamp,
     "http://www.webrtc.org/experiments/rtp-hdrext/decoding-timestamp"},
    {kRtpExtensionCompositionTime,
     "uri:webrtc:rtc:rtp-hdrext:video:CompositionTime"},
    {kRtpExtensionColorSpace,
     "http://www.webrtc.org/experiments/rtp-hdrext/color-space"},
    {kRtpExtensionStreamStartInfo, "urn:nimbra:stream-start-info"},
    {kRtpExtensionReferenceFrameTimestamp,
     "uri:webrtc:rtc:rtp-hdrext:video:reference-frame-timestamp"},
    {kRtpExtensionFrameSequenceRange,
     "uri:webrtc:rtc:rtp-hdrext:video:frame-seq-range"},
    {kRtpExtensionFrameType, "uri:webrtc:rtc:rtp-hdrext:video:frame-type"},
    {kRtpExtensionTarsiCodec, "urn:nimbra:tarsi"},
    {kRtpExtensionStreamSyncInfo, "urn:nimbra:stream-sync-info"},
    {kRtpExtensionFrameDescriptor, "urn:nimbra:frame-descriptor-01"},
    {kRtpExtensionStreamEventSessionId, "urn:nimbra:stream-event-session-id"},
};

}  // namespace rtp_extension_uri

RtpExtensionType RtpExtensionTypeFromUri(const std::string& uri) {
  for (const rtp_extension_uri::UriRow& row : rtp_extension_uri::kUriRows) {
    if (uri.size() == std::strlen(row.uri) &&
        std::memcmp(uri.data(), row.uri, uri.size()) == 0)
      return row.type;
  }
  return kRtpExtensionNone;
}

std::string RtpExtensionUriFromType(int type) {
  const uint8_t octet = static_cast<uint8_t>(type & 0xFF);
  for (const rtp_extension_uri::UriRow& row : rtp_extension_uri::kUriRows) {
    if (row.type == octet)
      return row.uri;
  }
  return std::string();
}

}  // namespace nbr
