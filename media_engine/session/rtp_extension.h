// An RTP header extension as negotiated in SDP (RFC 8285 extmap, RFC 6904
// encryption), and the URI sets of the extensions that audio streams, video
// streams and encryption support. URIs are compared as exact text.
#ifndef MEDIA_ENGINE_SESSION_RTP_EXTENSION_H_
#define MEDIA_ENGINE_SESSION_RTP_EXTENSION_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

struct RtpExtension {
  RtpExtension() = default;
  RtpExtension(const std::string& uri, int id) : uri(uri), id(id) {}
  RtpExtension(const std::string& uri, int id, bool encrypt)
      : uri(uri), id(id), encrypt(encrypt) {}

  bool operator==(const RtpExtension& o) const {
    return uri == o.uri && id == o.id && encrypt == o.encrypt;
  }
  bool operator!=(const RtpExtension& o) const { return !(*this == o); }

  // "{uri: <uri>, id: <id>[, encrypt]}", at most 255 characters.
  std::string ToString() const;

  static bool IsSupportedForAudio(const std::string& uri);
  static bool IsSupportedForVideo(const std::string& uri);
  static bool IsEncryptionSupported(const std::string& uri);
  // The first extension with that URI, or null.
  static const RtpExtension* FindByUri(const std::vector<RtpExtension>& list,
                                       const std::string& uri);
  // Each URI at most once as a plain extension; a plain extension gives way
  // to an encrypted one with the same URI; encrypted ones are all kept.
  static std::vector<RtpExtension> FilterDuplicateNonEncrypted(
      const std::vector<RtpExtension>& extensions);

  static constexpr char kEncryptHeaderExtensionsUri[] =
      "urn:ietf:params:rtp-hdrext:encrypt";
  static constexpr char kAudioLevelUri[] =
      "urn:ietf:params:rtp-hdrext:ssrc-audio-level";
  static constexpr char kTimestampOffsetUri[] =
      "urn:ietf:params:rtp-hdrext:toffset";
  static constexpr char kAbsSendTimeUri[] =
      "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time";
  static constexpr char kVideoRotationUri[] = "urn:3gpp:video-orientation";
  static constexpr char kTransportSequenceNumberUri[] =
      "http://www.ietf.org/id/"
      "draft-holmer-rmcat-transport-wide-cc-extensions-01";
  static constexpr char kPlayoutDelayUri[] =
      "http://www.webrtc.org/experiments/rtp-hdrext/playout-delay";
  static constexpr char kVideoContentTypeUri[] =
      "http://www.webrtc.org/experiments/rtp-hdrext/video-content-type";
  static constexpr char kFrameMarkingUri[] =
      "http://tools.ietf.org/html/draft-ietf-avtext-framemarking-07";
  static constexpr char kVideoTimingUri[] =
      "http://www.webrtc.org/experiments/rtp-hdrext/video-timing";
  static constexpr char kMidUri[] = "urn:ietf:params:rtp-hdrext:sdes:mid";
  static constexpr char kDecodingTimestampUri[] =
      "http://www.webrtc.org/experiments/rtp-hdrext/decoding-timestamp";
  static constexpr char kCompositionTimeUri[] =
      "uri:webrtc:rtc:rtp-hdrext:video:CompositionTime";
  static constexpr char kGenericFrameDescriptorUri[] =
      "http://www.webrtc.org/experiments/rtp-hdrext/"
      "generic-frame-descriptor-00";
  static constexpr char kColorSpaceUri[] =
      "http://www.webrtc.org/experiments/rtp-hdrext/color-space";
  static constexpr char kRidUri[] =
      "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id";
  static constexpr char kRepairedRidUri[] =
      "urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id";
  static constexpr char kFrameDescriptorUri[] =
      "urn:nimbra:frame-descriptor-01";
  static constexpr char kStreamStartInfoUri[] = "urn:nimbra:stream-start-info";
  static constexpr char kStreamEventSessionIdUri[] =
      "urn:nimbra:stream-event-session-id";
  static constexpr char kReferenceFrameTimestampUri[] =
      "uri:webrtc:rtc:rtp-hdrext:video:reference-frame-timestamp";
  static constexpr char kFrameTypeUri[] =
      "uri:webrtc:rtc:rtp-hdrext:video:frame-type";
  static constexpr char kFrameSeqRangeUri[] =
      "uri:webrtc:rtc:rtp-hdrext:video:frame-seq-range";
  static constexpr char kTarsiUri[] = "urn:nimbra:tarsi";
  static constexpr char kStreamSyncInfoUri[] = "urn:nimbra:stream-sync-info";

  std::string uri;
  int id = 0;
  bool encrypt = false;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_RTP_EXTENSION_H_
