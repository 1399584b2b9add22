// The wire size of an RTP packet unit as the media engine counts it for
// pacing, FEC, congestion control and the jitter buffers: the header block,
// the payload size recorded in the packet info (unless the unit is one
// single block that already holds everything) and the padding block.
// Touches only its argument; callable from any thread.
#ifndef MEDIA_ENGINE_RTP_RTCP_MEDIA_UNIT_RTP_PACKET_SIZE_H_
#define MEDIA_ENGINE_RTP_RTCP_MEDIA_UNIT_RTP_PACKET_SIZE_H_

#include <stddef.h>

#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

// 0 for a unit without a buffer.
size_t MediaUnitRtpPacketSize(const NBRNetRtpPacket& packet);

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_MEDIA_UNIT_RTP_PACKET_SIZE_H_
