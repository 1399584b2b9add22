#include "voice/base/race_checker.h"

namespace nimbra {

bool RaceChecker::Acquire() {
  const pthread_t self = pthread_self();
  if (access_count_++ == 0)
    accessing_thread_ = self;
  return pthread_equal(accessing_thread_, self) != 0;
}

}  // namespace nimbra
