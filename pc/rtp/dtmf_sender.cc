#include "pc/rtp/dtmf_sender.h"

#include <cctype>
#include <cstring>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"

namespace vexo {

namespace dtmf_sender_internal {

const char kDtmfSenderSource[] = "dtmf_sender";
// Position minus one is the event code; the comma is -1.
const char kDtmfTones[] = ",0123456789*#ABCD";
// Delay of the first step after InsertDtmf.
constexpr int kFirstStepDelayMs = 1;

}  // namespace dtmf_sender_internal

bool GetDtmfCode(char tone, int* code) {
  const char upper =
      static_cast<char>(std::toupper(static_cast<unsigned char>(tone)));
  if (upper == '\0')
    return false;
  const char* found = std::strchr(dtmf_sender_internal::kDtmfTones, upper);
  if (!found)
    return false;
  *code = static_cast<int>(found - dtmf_sender_internal::kDtmfTones) - 1;
  return true;
}

rtc::scoped_refptr<DtmfSender> DtmfSender::Create(
    rtc::Thread* signaling_thread,
    DtmfProviderInterface* provider) {
  if (!signaling_thread)
    return nullptr;
  return rtc::scoped_refptr<DtmfSender>(
      new DtmfSender(signaling_thread, provider));
}

DtmfSender::DtmfSender(rtc::Thread* signaling_thread,
                       DtmfProviderInterface* provider)
    : signaling_thread_(signaling_thread),
      provider_(provider),
      dtmf_driver_(new rtc::AsyncInvoker()) {
  if (provider_) {
    if (rtc::Signal<>* destroyed = provider_->GetOnDestroyedSignal())
      destroyed->Connect(this, &DtmfSender::OnProviderDestroyed);
  }
}

DtmfSender::~DtmfSender() {
  StopSending();
  dtmf_driver_.reset();
  // rtc::SignalReceiver disconnects from the provider's signal.
}

void DtmfSender::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus DtmfSender::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

bool DtmfSender::HasOneRef() const {
  return ref_count_.load(std::memory_order_acquire) == 1;
}

void DtmfSender::RegisterObserver(DtmfSenderObserverInterface* observer) {
  observer_ = observer;
}

void DtmfSender::UnregisterObserver() {
  observer_ = nullptr;
}

bool DtmfSender::CanInsertDtmf() {
  return provider_ && provider_->CanInsertDtmf();
}

bool DtmfSender::InsertDtmf(const std::string& tones,
                            int duration,
                            int inter_tone_gap) {
  if (duration > kDtmfMaxDurationMs || duration < kDtmfMinDurationMs ||
      inter_tone_gap < kDtmfMinGapMs) {
    PC_LOG(dtmf_sender_internal::kDtmfSenderSource, LS_ERROR)
        << "InsertDtmf is called with invalid duration or tones gap. The "
           "duration cannot be more than "
        << kDtmfMaxDurationMs << "ms or less than " << kDtmfMinDurationMs
        << "ms. The gap between tones must be at least " << kDtmfMinGapMs
        << "ms.";
    return false;
  }
  if (!CanInsertDtmf()) {
    PC_LOG(dtmf_sender_internal::kDtmfSenderSource, LS_ERROR)
        << "InsertDtmf is called on DtmfSender that can't send DTMF.";
    return false;
  }
  tones_ = tones;
  duration_ = duration;
  inter_tone_gap_ = inter_tone_gap;
  StopSending();
  QueueInsertDtmf(
      rtc::Location("InsertDtmf", dtmf_sender_internal::kDtmfSenderSource,
                    __LINE__),
      dtmf_sender_internal::kFirstStepDelayMs);
  return true;
}

std::string DtmfSender::tones() const {
  return tones_;
}

int DtmfSender::duration() const {
  return duration_;
}

int DtmfSender::inter_tone_gap() const {
  return inter_tone_gap_;
}

void DtmfSender::QueueInsertDtmf(const rtc::Location& location, int delay_ms) {
  dtmf_driver_->AsyncInvokeDelayed<void>(
      location, signaling_thread_, [this] { DoInsertDtmf(); },
      static_cast<uint32_t>(delay_ms));
}

void DtmfSender::DoInsertDtmf() {
  // An observer may drop the last reference from inside this step. The
  // scheduler cannot be torn down while its step runs, so the sender then
  // goes in a task of its own, after the step has returned.
  rtc::scoped_refptr<DtmfSender> self(this);
  PlayNextTone();
  if (self->HasOneRef()) {
    signaling_thread_->PostTask(
        rtc::Location("DoInsertDtmf", dtmf_sender_internal::kDtmfSenderSource,
                      __LINE__),
        [self = std::move(self)] {});
  }
}

void DtmfSender::PlayNextTone() {
  size_t first = std::string::npos;
  int code = 0;
  for (size_t i = 0; i < tones_.size(); ++i) {
    if (GetDtmfCode(tones_[i], &code)) {
      first = i;
      break;
    }
  }
  if (first == std::string::npos) {
    tones_.clear();
    if (observer_) {
      observer_->OnToneChange(std::string(), tones_);
      // The observer may have unregistered itself in the first call.
      if (observer_)
        observer_->OnToneChange(std::string());
    }
    return;
  }

  int wait_ms = kDtmfCommaDelayMs;
  if (code != -1) {
    if (!provider_) {
      PC_LOG(dtmf_sender_internal::kDtmfSenderSource, LS_ERROR)
          << "The DtmfProvider has been destroyed.";
      return;
    }
    if (!provider_->InsertDtmf(code, duration_)) {
      PC_LOG(dtmf_sender_internal::kDtmfSenderSource, LS_ERROR)
          << "The DtmfProvider can no longer send DTMF.";
      return;
    }
    wait_ms = duration_ + inter_tone_gap_;
  }

  const std::string tone = tones_.substr(first, 1);
  tones_.erase(0, first + 1);
  if (observer_) {
    observer_->OnToneChange(tone, tones_);
    if (observer_)
      observer_->OnToneChange(tone);
  }
  QueueInsertDtmf(
      rtc::Location("DoInsertDtmf", dtmf_sender_internal::kDtmfSenderSource,
                    __LINE__),
      wait_ms);
}

void DtmfSender::OnProviderDestroyed() {
  PC_LOG(dtmf_sender_internal::kDtmfSenderSource, LS_INFO)
      << "The Dtmf provider is deleted. Clear the sending queue.";
  StopSending();
  provider_ = nullptr;
}

void DtmfSender::StopSending() {
  if (dtmf_driver_)
    dtmf_driver_->Clear();
}

// The proxy.

#define VEXO_DTMF_PROXY_HERE(operation) \
  VEXO_PROXY_LOCATION(operation, dtmf_sender_internal::kDtmfSenderSource)

rtc::scoped_refptr<DtmfSenderInterface> DtmfSenderProxyWithInternal::Create(
    rtc::Thread* target,
    rtc::scoped_refptr<DtmfSenderInterface> internal) {
  if (!internal)
    return nullptr;
  return rtc::scoped_refptr<DtmfSenderInterface>(
      new DtmfSenderProxyWithInternal(target, std::move(internal)));
}

DtmfSenderProxyWithInternal::DtmfSenderProxyWithInternal(
    rtc::Thread* target,
    rtc::scoped_refptr<DtmfSenderInterface> internal)
    : ProxyWithInternal<DtmfSenderInterface>(target,
                                             nullptr,
                                             std::move(internal)) {}

DtmfSenderProxyWithInternal::~DtmfSenderProxyWithInternal() {
  DestroyInternal(VEXO_DTMF_PROXY_HERE("~DtmfSenderProxyWithInternal"));
}

void DtmfSenderProxyWithInternal::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus DtmfSenderProxyWithInternal::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

bool DtmfSenderProxyWithInternal::HasOneRef() const {
  return ref_count_.load(std::memory_order_acquire) == 1;
}

void DtmfSenderProxyWithInternal::RegisterObserver(
    DtmfSenderObserverInterface* observer) {
  Primary<void>(VEXO_DTMF_PROXY_HERE("RegisterObserver"),
                [this, observer] { internal()->RegisterObserver(observer); });
}

void DtmfSenderProxyWithInternal::UnregisterObserver() {
  Primary<void>(VEXO_DTMF_PROXY_HERE("UnregisterObserver"),
                [this] { internal()->UnregisterObserver(); });
}

bool DtmfSenderProxyWithInternal::CanInsertDtmf() {
  return Primary<bool>(VEXO_DTMF_PROXY_HERE("CanInsertDtmf"),
                       [this] { return internal()->CanInsertDtmf(); });
}

bool DtmfSenderProxyWithInternal::InsertDtmf(const std::string& tones,
                                             int duration,
                                             int inter_tone_gap) {
  return Primary<bool>(VEXO_DTMF_PROXY_HERE("InsertDtmf"), [&] {
    return internal()->InsertDtmf(tones, duration, inter_tone_gap);
  });
}

std::string DtmfSenderProxyWithInternal::tones() const {
  return Primary<std::string>(VEXO_DTMF_PROXY_HERE("tones"),
                              [this] { return internal()->tones(); });
}

int DtmfSenderProxyWithInternal::duration() const {
  return Primary<int>(VEXO_DTMF_PROXY_HERE("duration"),
                      [this] { return internal()->duration(); });
}

int DtmfSenderProxyWithInternal::inter_tone_gap() const {
  return Primary<int>(VEXO_DTMF_PROXY_HERE("inter_tone_gap"),
                      [this] { return internal()->inter_tone_gap(); });
}

#undef VEXO_DTMF_PROXY_HERE

}  // namespace vexo
