// Header-extension types of the media engine, the per-stream map of
// negotiated ids and the entry record of an extension inside a packet.
#ifndef MEDIA_ENGINE_RTP_RTCP_RTP_EXTENSION_TYPE_H_
#define MEDIA_ENGINE_RTP_RTCP_RTP_EXTENSION_TYPE_H_

#include <stdint.h>

#include <utility>
#include <vector>

namespace nbr {

enum RtpExtensionType : uint8_t {
  kRtpExtensionTransmissionTimeOffset = 1,
  kRtpExtensionAudioLevel = 2,
  kRtpExtensionAbsoluteSendTime = 3,
  kRtpExtensionVideoRotation = 4,
  kRtpExtensionTransportSequenceNumber = 5,
  kRtpExtensionPlayoutDelay = 6,
  kRtpExtensionVideoContentType = 7,
  kRtpExtensionVideoTiming = 8,
  kRtpExtensionFrameMarking = 9,
  kRtpExtensionDecodingTimestamp = 10,
  kRtpExtensionCompositionTime = 11,
  kRtpExtensionRtpStreamId = 12,
  kRtpExtensionRepairedRtpStreamId = 13,
  kRtpExtensionMid = 14,
  kRtpExtensionColorSpace = 16,
  kRtpExtensionStreamStartInfo = 20,
  kRtpExtensionFrameSequenceRange = 21,
  kRtpExtensionFrameType = 22,
  kRtpExtensionReferenceFrameTimestamp = 23,
  kRtpExtensionTarsiCodec = 28,
  kRtpExtensionStreamSyncInfo = 29,
  kRtpExtensionStreamEventSessionId = 58,
  kRtpExtensionFrameDescriptor = 59,
  kRtpExtensionNone = 60,
};

// (type, id) pairs of a stream; the first pair of a type decides, id 0 means
// not negotiated.
using RtpExtensionMap = std::vector<std::pair<RtpExtensionType, uint8_t>>;

// Whether any pair has the type, whatever its id.
bool IsExtensionRegistered(const RtpExtensionMap& map, RtpExtensionType type);
// The id of the first pair of the type, 0 when absent.
uint8_t RtpExtensionIdOf(const RtpExtensionMap& map, RtpExtensionType type);

// One extension element inside a packet: the value's length and its offset
// from the start of the header block.
struct RtpExtensionEntry {
  uint8_t id = 0;
  uint8_t length = 0;
  uint16_t offset = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTP_EXTENSION_TYPE_H_
