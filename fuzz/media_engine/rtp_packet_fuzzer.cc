// Parses one datagram as an RTP packet with every extension type registered,
// reads its header, frame descriptor and routes it through a demuxer. What
// parses is serialised, parsed again and must serialise to the same octets.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"

namespace {

class FuzzSink : public nbr::RtpPacketSink {
 public:
  void OnRtpPacket(nbr::NBRNetRtpPacket packet) override {
    received += packet.size();
  }
  bool IsReceivePortActive() const override { return true; }
  size_t received = 0;
};

nbr::RtpExtensionMap FuzzExtensionMap() {
  using namespace nbr;  // NOLINT: local to this function
  return {{kRtpExtensionTransmissionTimeOffset, 1},
          {kRtpExtensionAudioLevel, 2},
          {kRtpExtensionAbsoluteSendTime, 3},
          {kRtpExtensionVideoRotation, 4},
          {kRtpExtensionTransportSequenceNumber, 5},
          {kRtpExtensionPlayoutDelay, 6},
          {kRtpExtensionVideoContentType, 7},
          {kRtpExtensionVideoTiming, 8},
          {kRtpExtensionFrameMarking, 9},
          {kRtpExtensionRtpStreamId, 10},
          {kRtpExtensionRepairedRtpStreamId, 11},
          {kRtpExtensionMid, 12},
          {kRtpExtensionColorSpace, 13},
          {kRtpExtensionStreamSyncInfo, 14},
          {kRtpExtensionFrameDescriptor, 15},
          {kRtpExtensionStreamStartInfo, 16},
          {kRtpExtensionFrameSequenceRange, 200}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const nbr::RtpExtensionMap kMap = FuzzExtensionMap();
  nbr::NBRNetRtpPacket packet =
      nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(kMap);
  if (!packet.Parse(data, size))
    return 0;
  nbr::RtpHeaderRecord header;
  packet.GetHeader(&header);
  nbr::NBRVideoFrameDescriptor descriptor;
  packet.GetFrameDescriptorInfo(&descriptor);

  std::vector<uint8_t> first = packet.Serialize();
  if (first.size() != size)
    abort();
  nbr::NBRNetRtpPacket again =
      nbr::NBRNetRtpPacket::CreateWithDefaultCapacity(kMap);
  if (!again.Parse(first.data(), first.size()))
    abort();
  if (again.Serialize() != first)
    abort();
  if (again.info()->extension_entries.size() !=
      packet.info()->extension_entries.size())
    abort();

  // A clone survives writes to the original.
  nbr::NBRNetRtpPacket clone = nbr::NBRNetRtpPacket::Create();
  clone.CopyFrom(packet);
  packet.SetSequenceNumber(static_cast<uint16_t>(packet.SequenceNumber() + 1));
  if (clone.Serialize() != first)
    abort();

  FuzzSink by_mid, by_ssrc;
  nbr::RtpDemuxer demuxer;
  nbr::RtpDemuxerCriteria criteria;
  criteria.mid = "0";
  demuxer.AddSink(criteria, &by_mid);
  demuxer.AddSink(again.Ssrc(), &by_ssrc);
  demuxer.OnRtpPacket(&again);
  return 0;
}
