#include "pc/rtp/rtp_transceiver_direction.h"

namespace vexo {

RtpTransceiverDirection RtpTransceiverDirectionFromSendRecv(bool send,
                                                            bool recv) {
  if (send && recv)
    return MD_SENDRECV;
  if (send)
    return MD_SENDONLY;
  if (recv)
    return MD_RECVONLY;
  return MD_INACTIVE;
}

bool RtpTransceiverDirectionHasSend(RtpTransceiverDirection direction) {
  return direction == MD_SENDRECV || direction == MD_SENDONLY;
}

bool RtpTransceiverDirectionHasRecv(RtpTransceiverDirection direction) {
  return direction == MD_SENDRECV || direction == MD_RECVONLY;
}

RtpTransceiverDirection RtpTransceiverDirectionReversed(
    RtpTransceiverDirection direction) {
  switch (direction) {
    case MD_SENDONLY:
      return MD_RECVONLY;
    case MD_RECVONLY:
      return MD_SENDONLY;
    default:
      return direction;
  }
}

RtpTransceiverDirection RtpTransceiverDirectionWithSendSet(
    RtpTransceiverDirection direction,
    bool send) {
  return RtpTransceiverDirectionFromSendRecv(
      send, RtpTransceiverDirectionHasRecv(direction));
}

RtpTransceiverDirection RtpTransceiverDirectionWithRecvSet(
    RtpTransceiverDirection direction,
    bool recv) {
  return RtpTransceiverDirectionFromSendRecv(
      RtpTransceiverDirectionHasSend(direction), recv);
}

std::string RtpTransceiverDirectionToString(RtpTransceiverDirection direction) {
  switch (static_cast<int32_t>(direction)) {
    case MD_SENDRECV:
      return "kSendRecv";
    case MD_SENDONLY:
      return "kSendOnly";
    case MD_RECVONLY:
      return "kRecvOnly";
    case MD_INACTIVE:
      return "kInactive";
    default:
      return std::string();
  }
}

RtpTransceiverDirection RtpTransceiverDirectionIntersection(
    RtpTransceiverDirection a,
    RtpTransceiverDirection b) {
  return RtpTransceiverDirectionFromSendRecv(
      RtpTransceiverDirectionHasSend(a) && RtpTransceiverDirectionHasSend(b),
      RtpTransceiverDirectionHasRecv(a) && RtpTransceiverDirectionHasRecv(b));
}

}  // namespace vexo
