/*
 * RaceChecker: detects (does not prevent) two threads inside a section that
 * one thread at a time should run. Not atomic by design: it is a cheap
 * tripwire for debugging, read by the thread that entered.
 */
#ifndef VOICE_BASE_RACE_CHECKER_H_
#define VOICE_BASE_RACE_CHECKER_H_

#include <pthread.h>

namespace nimbra {

class RaceChecker {
 public:
  RaceChecker() = default;
  RaceChecker(const RaceChecker&) = delete;
  RaceChecker& operator=(const RaceChecker&) = delete;

  // Counts the entry, records the caller when nobody was inside, and
  // returns whether the recorded thread is the caller.
  bool Acquire();
  void Release() { --access_count_; }

 private:
  int access_count_ = 0;
  pthread_t accessing_thread_{};
};

class ScopedRaceChecker {
 public:
  explicit ScopedRaceChecker(RaceChecker* checker)
      : checker_(checker), entered_(checker->Acquire()) {}
  ~ScopedRaceChecker() { checker_->Release(); }
  ScopedRaceChecker(const ScopedRaceChecker&) = delete;
  ScopedRaceChecker& operator=(const ScopedRaceChecker&) = delete;

  bool RaceDetected() const { return !entered_; }

 private:
  RaceChecker* checker_;
  bool entered_;
};

}  // namespace nimbra

#endif  // VOICE_BASE_RACE_CHECKER_H_
