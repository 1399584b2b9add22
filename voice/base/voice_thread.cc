#include "voice/base/voice_thread.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nimbra {

bool VoiceIsThreadValid() {
  return true;
}

int64_t VoiceCurrentThreadId() {
  return static_cast<int64_t>(syscall(SYS_gettid));
}

pthread_t VoiceCurrentThreadHandle() {
  return pthread_self();
}

bool VoiceThreadHandlesEqual(pthread_t a, pthread_t b) {
  return pthread_equal(a, b) != 0;
}

void VoiceSetCurrentThreadName(const char* name) {
  if (name == nullptr)
    return;
  char cut[16] = {0};
  strncpy(cut, name, sizeof(cut) - 1);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace nimbra
