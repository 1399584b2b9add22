// The events a peer connection went through, as bits of one accumulator,
// and the check that spots a connection which gathered candidates and set
// a local description but never heard from the remote side. Signaling
// thread only; the accumulator is not atomic.
#ifndef PC_PEER_CONNECTION_USAGE_PATTERN_H_
#define PC_PEER_CONNECTION_USAGE_PATTERN_H_

#include <cstdint>

namespace vexo {

enum class UsageEvent : int32_t {
  kTurnServerAdded = 0x1,
  kStunServerAdded = 0x2,
  kDataAdded = 0x4,
  kAudioAdded = 0x8,
  kVideoAdded = 0x10,
  kSetLocalDescriptionCalled = 0x20,
  kSetRemoteDescriptionCalled = 0x40,
  kCandidateCollected = 0x80,
  kRemoteCandidateAdded = 0x100,
  kIceStateConnected = 0x200,
  kCloseCalled = 0x400,
  // A gathered host candidate with a private, link-local or loopback
  // address.
  kPrivateCandidateCollected = 0x800,
};

class UsagePattern {
 public:
  // The bits Report looks at, and the value among them it reports.
  static constexpr int32_t kReportMask = 0x3E0;
  static constexpr int32_t kReportedSignature = 0xA0;

  void NoteUsageEvent(UsageEvent event) {
    usage_event_accumulator_ |= static_cast<int32_t>(event);
  }
  int32_t accumulator() const { return usage_event_accumulator_; }

  // True when the accumulator shows the local-only signature.
  bool Matches() const {
    return (usage_event_accumulator_ & kReportMask) == kReportedSignature;
  }

  // On a match, tells `observer` (anything with
  // OnUsagePatternMatched(int32_t), the peer connection observer) the whole
  // accumulator; without an observer the match is logged instead.
  template <class Observer>
  void Report(Observer* observer) const {
    if (!Matches())
      return;
    if (observer)
      observer->OnUsagePatternMatched(usage_event_accumulator_);
    else
      LogMatchWithoutObserver();
  }

 private:
  void LogMatchWithoutObserver() const;

  int32_t usage_event_accumulator_ = 0;
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_USAGE_PATTERN_H_
