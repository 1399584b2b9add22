// Helpers over the four media directions of a transceiver: sendrecv 0,
// sendonly 1, recvonly 2 and inactive 3. Pure functions; only
// RtpTransceiverDirectionToString checks that a value is one of the four.
#ifndef PC_RTP_RTP_TRANSCEIVER_DIRECTION_H_
#define PC_RTP_RTP_TRANSCEIVER_DIRECTION_H_

#include <string>

#include "media_engine/session/session_description.h"

namespace vexo {

using RtpTransceiverDirection = MediaDirection;

RtpTransceiverDirection RtpTransceiverDirectionFromSendRecv(bool send,
                                                            bool recv);
bool RtpTransceiverDirectionHasSend(RtpTransceiverDirection direction);
bool RtpTransceiverDirectionHasRecv(RtpTransceiverDirection direction);
// Swaps sendonly and recvonly; keeps sendrecv and inactive.
RtpTransceiverDirection RtpTransceiverDirectionReversed(
    RtpTransceiverDirection direction);
RtpTransceiverDirection RtpTransceiverDirectionWithSendSet(
    RtpTransceiverDirection direction,
    bool send);
RtpTransceiverDirection RtpTransceiverDirectionWithRecvSet(
    RtpTransceiverDirection direction,
    bool recv);
// "kSendRecv", "kSendOnly", "kRecvOnly", "kInactive"; empty for any other
// value.
std::string RtpTransceiverDirectionToString(RtpTransceiverDirection direction);
// Sends when both send, receives when both receive.
RtpTransceiverDirection RtpTransceiverDirectionIntersection(
    RtpTransceiverDirection a,
    RtpTransceiverDirection b);

}  // namespace vexo

#endif  // PC_RTP_RTP_TRANSCEIVER_DIRECTION_H_
