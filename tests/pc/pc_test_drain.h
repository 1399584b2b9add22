// Runs every message posted to the calling thread. ProcessMessages(0) alone
// returns at the next millisecond tick and may leave posted work queued on a
// loaded machine. Delayed messages are waited for too, so use it only where
// nothing is posted with a long delay.
#ifndef TESTS_PC_PC_TEST_DRAIN_H_
#define TESTS_PC_PC_TEST_DRAIN_H_

#include "base/rtc/thread.h"

namespace vexo {
namespace test {

inline void DrainCurrentThread() {
  rtc::Thread* thread = rtc::Thread::Current();
  while (!thread->empty())
    thread->ProcessMessages(0);
}

}  // namespace test
}  // namespace vexo

#endif  // TESTS_PC_PC_TEST_DRAIN_H_
