#ifndef BASE_RTC_SLOT_HOLDER_H_
#define BASE_RTC_SLOT_HOLDER_H_

// The names the RTP objects use for the signal mechanism: the receiver base
// as the holder of the slots connected to signals, and the signal without
// arguments.

#include "base/rtc/sigslot.h"

namespace rtc {

using SlotHolder = SignalReceiver;
using Signal0 = Signal<>;

}  // namespace rtc

#endif  // BASE_RTC_SLOT_HOLDER_H_
