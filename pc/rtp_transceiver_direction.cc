#include "pc/rtp_transceiver_direction.h"

namespace vexo {

bool RtpTransceiverDirectionHasSend(MediaDirection direction) {
  return direction == MD_SENDRECV || direction == MD_SENDONLY;
}

bool RtpTransceiverDirectionHasRecv(MediaDirection direction) {
  return direction == MD_SENDRECV || direction == MD_RECVONLY;
}

MediaDirection RtpTransceiverDirectionReversed(MediaDirection direction) {
  switch (direction) {
    case MD_SENDONLY:
      return MD_RECVONLY;
    case MD_RECVONLY:
      return MD_SENDONLY;
    default:
      return direction;
  }
}

MediaDirection RtpTransceiverDirectionFromSendRecv(bool send, bool recv) {
  if (send && recv)
    return MD_SENDRECV;
  if (send)
    return MD_SENDONLY;
  if (recv)
    return MD_RECVONLY;
  return MD_INACTIVE;
}

}  // namespace vexo
