#include "stats/rtcstats_objects.h"

namespace vexo {

const char RTCCertificateStats::kType[] = "certificate";
const char RTCCodecStats::kType[] = "codec";
const char RTCDataChannelStats::kType[] = "data-channel";
const char RTCIceCandidatePairStats::kType[] = "candidate-pair";
const char RTCLocalIceCandidateStats::kType[] = "local-candidate";
const char RTCRemoteIceCandidateStats::kType[] = "remote-candidate";
const char RTCMediaStreamStats::kType[] = "stream";
const char RTCMediaStreamTrackStats::kType[] = "track";
const char RTCPeerConnectionStats::kType[] = "peer-connection";
const char RTCInboundRTPStreamStats::kType[] = "inbound-rtp";
const char RTCOutboundRTPStreamStats::kType[] = "outbound-rtp";
const char RTCTransportStats::kType[] = "transport";

}  // namespace vexo
