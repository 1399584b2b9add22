// The DTMF sender of an audio RTP sender (its interfaces, the observer's
// and the provider's are declared with the sender interface): it keeps a buffer
// of telephone-event tones and plays them one after another through its
// provider (the audio sender), with a tone duration and an inter-tone gap,
// telling an observer about each tone.
//
// Threads: everything runs on the signaling thread given at creation;
// callers on other threads go through DtmfSenderProxyWithInternal. The
// playing steps are scheduled on that thread through the sender's own
// AsyncInvoker, so destroying the sender drops the steps still queued. The
// provider's destroyed signal may fire on another thread; it only clears
// the schedule and the provider.
#ifndef PC_RTP_DTMF_SENDER_H_
#define PC_RTP_DTMF_SENDER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/rtc/async_invoker.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/slot_holder.h"
#include "base/rtc/thread.h"
#include "pc/proxy.h"
#include "pc/rtp/rtp_sender_interface.h"

namespace vexo {

// Limits of InsertDtmf, in milliseconds.
constexpr int kDtmfMinDurationMs = 40;
constexpr int kDtmfMaxDurationMs = 6000;
constexpr int kDtmfMinGapMs = 30;
// Pause of a comma in the tone buffer.
constexpr int kDtmfCommaDelayMs = 2000;

// The RFC 4733 event code of a tone character: 0-9, * 10, # 11, A-D (or
// a-d) 12-15, comma -1; false for any other character.
bool GetDtmfCode(char tone, int* code);

class DtmfSender : public DtmfSenderInterface, public rtc::SlotHolder {
 public:
  // Null without a signaling thread.
  static rtc::scoped_refptr<DtmfSender> Create(rtc::Thread* signaling_thread,
                                               DtmfProviderInterface* provider);

  void RegisterObserver(DtmfSenderObserverInterface* observer) override;
  void UnregisterObserver() override;
  bool CanInsertDtmf() override;
  bool InsertDtmf(const std::string& tones,
                  int duration,
                  int inter_tone_gap) override;
  std::string tones() const override;
  int duration() const override;
  int inter_tone_gap() const override;

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const;

 protected:
  DtmfSender(rtc::Thread* signaling_thread, DtmfProviderInterface* provider);
  ~DtmfSender() override;

 private:
  void QueueInsertDtmf(const rtc::Location& location, int delay_ms);
  void DoInsertDtmf();
  void PlayNextTone();
  void OnProviderDestroyed();
  void StopSending();

  DtmfSenderObserverInterface* observer_ = nullptr;
  rtc::Thread* const signaling_thread_;
  DtmfProviderInterface* provider_;
  std::string tones_;
  int duration_ = 100;
  int inter_tone_gap_ = 50;
  std::unique_ptr<rtc::AsyncInvoker> dtmf_driver_;
  mutable std::atomic<int> ref_count_{0};
};

// The thread proxy of a DTMF sender: every operation runs on the target
// thread (the signaling thread). Dropping the last reference releases the
// DTMF sender there before the release returns. A call the target thread no
// longer runs answers the empty value of its result (pc/proxy.h).
class DtmfSenderProxyWithInternal
    : public DtmfSenderInterface,
      public ProxyWithInternal<DtmfSenderInterface> {
 public:
  static rtc::scoped_refptr<DtmfSenderInterface> Create(
      rtc::Thread* target,
      rtc::scoped_refptr<DtmfSenderInterface> internal);

  void RegisterObserver(DtmfSenderObserverInterface* observer) override;
  void UnregisterObserver() override;
  bool CanInsertDtmf() override;
  bool InsertDtmf(const std::string& tones,
                  int duration,
                  int inter_tone_gap) override;
  std::string tones() const override;
  int duration() const override;
  int inter_tone_gap() const override;

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const;

 private:
  DtmfSenderProxyWithInternal(rtc::Thread* target,
                              rtc::scoped_refptr<DtmfSenderInterface> internal);
  ~DtmfSenderProxyWithInternal() override;

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_RTP_DTMF_SENDER_H_
