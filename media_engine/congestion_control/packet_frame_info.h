// The frame an outgoing RTP packet belongs to, as the send-side congestion
// controller's sending path reads it for every packet it paces.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_PACKET_FRAME_INFO_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_PACKET_FRAME_INFO_H_

#include <cstdint>

namespace nbr {

class NBRNetRtpPacket;

struct PacketFrameInfo {
  uint8_t start_of_frame = 1;
  uint8_t end_of_frame = 1;
  uint8_t temporal_layer = 0;
  bool key_frame = false;
  // The packetizer's second frame flag (frames of the encoder's type 5 with
  // its extra flag).
  uint8_t frame_flag = 0;
  int32_t frame_id = 0;
};

// Reads the packet's frame-descriptor extension, else its frame-marking
// extension. Without either the packet counts as a whole frame of layer 0,
// with the key-frame and frame flags of its packet info (false and 0 when it
// has none). An invalid packet gives the same defaults.
PacketFrameInfo GetPacketFrameInfo(const NBRNetRtpPacket& packet);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_PACKET_FRAME_INFO_H_
