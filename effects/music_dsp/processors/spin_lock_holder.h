// Holds a spin lock for one scope on a control thread: the mixer and through
// processors swap their buses under it, and it frees the lock whatever the
// copy of the new buses raises. Never used on the rendering thread, which
// only tries the lock.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_SPIN_LOCK_HOLDER_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_SPIN_LOCK_HOLDER_H_

#include "effects/music_dsp/graph/spin_lock.h"

namespace Melodan::VuzezAVO::Processors {

class SpinLockHolder {
 public:
  explicit SpinLockHolder(Core::SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~SpinLockHolder() { lock_.unlock(); }
  SpinLockHolder(const SpinLockHolder&) = delete;
  SpinLockHolder& operator=(const SpinLockHolder&) = delete;

 private:
  Core::SpinLock& lock_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_SPIN_LOCK_HOLDER_H_
