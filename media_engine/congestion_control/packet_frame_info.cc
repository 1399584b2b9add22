#include "media_engine/congestion_control/packet_frame_info.h"

#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"

namespace nbr {

PacketFrameInfo GetPacketFrameInfo(const NBRNetRtpPacket& packet) {
  PacketFrameInfo result;
  const NBRRtpPacketInfo* info = packet.valid() ? packet.info() : nullptr;
  if (info != nullptr) {
    result.key_frame = info->is_key != 0;
    result.frame_flag = info->is_sp;
  }
  NBRVideoFrameDescriptor descriptor;
  if (info == nullptr || !packet.GetFrameDescriptorInfo(&descriptor))
    return result;
  result.start_of_frame = descriptor.start_of_frame ? 1 : 0;
  // The frame-descriptor reader already took the end flag from the marker.
  result.end_of_frame = (packet.Marker() || descriptor.end_of_frame) ? 1 : 0;
  result.temporal_layer = descriptor.temporal_layer_id;
  result.key_frame =
      descriptor.descriptor_kind == 4 || descriptor.descriptor_kind == 5;
  result.frame_id = static_cast<int32_t>(descriptor.frame_number);
  return result;
}

}  // namespace nbr
