// Helpers over the media directions sendrecv 0, sendonly 1, recvonly 2 and
// inactive 3.
#ifndef PC_RTP_TRANSCEIVER_DIRECTION_H_
#define PC_RTP_TRANSCEIVER_DIRECTION_H_

#include "pc/session_description.h"

namespace vexo {

bool RtpTransceiverDirectionHasSend(MediaDirection direction);
bool RtpTransceiverDirectionHasRecv(MediaDirection direction);
// Swaps sendonly and recvonly; keeps sendrecv and inactive.
MediaDirection RtpTransceiverDirectionReversed(MediaDirection direction);
MediaDirection RtpTransceiverDirectionFromSendRecv(bool send, bool recv);

}  // namespace vexo

#endif  // PC_RTP_TRANSCEIVER_DIRECTION_H_
