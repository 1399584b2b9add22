// Thread identity and naming for the voice library.
#ifndef VOICE_BASE_VOICE_THREAD_H_
#define VOICE_BASE_VOICE_THREAD_H_

#include <pthread.h>
#include <stdint.h>

namespace nimbra {

// The library's thread check; every thread may call it, so it answers true.
bool VoiceIsThreadValid();
// The calling thread's kernel thread number.
int64_t VoiceCurrentThreadId();
pthread_t VoiceCurrentThreadHandle();
bool VoiceThreadHandlesEqual(pthread_t a, pthread_t b);
// Names the calling thread (the kernel keeps 15 characters).
void VoiceSetCurrentThreadName(const char* name);

}  // namespace nimbra

#endif  // VOICE_BASE_VOICE_THREAD_H_
