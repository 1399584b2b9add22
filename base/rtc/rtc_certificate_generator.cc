#include "base/rtc/rtc_certificate_generator.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/rtc/checks.h"
#include "base/rtc/location.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/thread.h"

namespace rtc {

namespace {

const char kIdentityName[] = "WebRTC";
const uint64_t kYearInSeconds = 365 * 24 * 60 * 60;

enum { MSG_GENERATE, MSG_GENERATE_DONE };

// One asynchronous request: generated on the worker thread, reported on the
// signaling thread. The message that carries it holds a reference.
class RTCCertificateGenerationTask : public RefCountInterface,
                                     public MessageHandler {
 public:
  RTCCertificateGenerationTask(
      Thread* signaling_thread,
      Thread* worker_thread,
      const KeyParams& key_params,
      const std::optional<uint64_t>& expires_ms,
      const scoped_refptr<RTCCertificateGeneratorCallback>& callback)
      : signaling_thread_(signaling_thread),
        worker_thread_(worker_thread),
        key_params_(key_params),
        expires_ms_(expires_ms),
        callback_(callback) {}

  void OnMessage(Message* msg) override {
    switch (msg->message_id) {
      case MSG_GENERATE:
        RTC_DCHECK(worker_thread_->IsCurrent());
        certificate_ = RTCCertificateGenerator::GenerateCertificate(
            key_params_, expires_ms_);
        // The same payload (and its reference) travels on.
        signaling_thread_->Post(RTC_FROM_HERE, this, MSG_GENERATE_DONE,
                                msg->pdata);
        msg->pdata = nullptr;
        break;
      case MSG_GENERATE_DONE:
        RTC_DCHECK(signaling_thread_->IsCurrent());
        if (certificate_)
          callback_->OnSuccess(certificate_);
        else
          callback_->OnFailure();
        // Releases the message's reference; this may delete the task.
        delete msg->pdata;
        msg->pdata = nullptr;
        return;
      default:
        RTC_NOTREACHED();
    }
  }

 protected:
  ~RTCCertificateGenerationTask() override {}

 private:
  Thread* const signaling_thread_;
  Thread* const worker_thread_;
  const KeyParams key_params_;
  const std::optional<uint64_t> expires_ms_;
  const scoped_refptr<RTCCertificateGeneratorCallback> callback_;
  scoped_refptr<RTCCertificate> certificate_;
};

// A message payload holding a reference on the task.
class TaskReference : public MessageData {
 public:
  explicit TaskReference(scoped_refptr<RTCCertificateGenerationTask> task)
      : task_(std::move(task)) {}

 private:
  scoped_refptr<RTCCertificateGenerationTask> task_;
};

}  // namespace

scoped_refptr<RTCCertificate> RTCCertificateGenerator::GenerateCertificate(
    const KeyParams& key_params,
    const std::optional<uint64_t>& expires_ms) {
  if (!key_params.IsValid())
    return nullptr;
  std::unique_ptr<SSLIdentity> identity;
  if (!expires_ms) {
    identity = SSLIdentity::Create(kIdentityName, key_params);
  } else {
    uint64_t expires_s = *expires_ms / 1000;
    // At most one year.
    expires_s = std::min(expires_s, kYearInSeconds);
    identity = SSLIdentity::Create(kIdentityName, key_params,
                                   static_cast<time_t>(expires_s));
  }
  if (!identity)
    return nullptr;
  return RTCCertificate::Create(std::move(identity));
}

RTCCertificateGenerator::RTCCertificateGenerator(Thread* signaling_thread,
                                                 Thread* worker_thread)
    : signaling_thread_(signaling_thread), worker_thread_(worker_thread) {
  RTC_DCHECK(signaling_thread_);
  RTC_DCHECK(worker_thread_);
}

void RTCCertificateGenerator::GenerateCertificateAsync(
    const KeyParams& key_params,
    const std::optional<uint64_t>& expires_ms,
    const scoped_refptr<RTCCertificateGeneratorCallback>& callback) {
  RTC_DCHECK(callback);
  scoped_refptr<RTCCertificateGenerationTask> task(
      new RefCountedObject<RTCCertificateGenerationTask>(
          signaling_thread_, worker_thread_, key_params, expires_ms, callback));
  worker_thread_->Post(RTC_FROM_HERE, task.get(), MSG_GENERATE,
                       new TaskReference(task));
}

}  // namespace rtc
