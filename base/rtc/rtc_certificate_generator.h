#ifndef BASE_RTC_RTC_CERTIFICATE_GENERATOR_H_
#define BASE_RTC_RTC_CERTIFICATE_GENERATOR_H_

#include <stdint.h>

#include <optional>

#include "base/rtc/ref_count.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/ssl_identity.h"

namespace rtc {

class Thread;

// Told of the outcome of an asynchronous generation, on the signaling
// thread.
class RTCCertificateGeneratorCallback : public RefCountInterface {
 public:
  virtual void OnSuccess(const scoped_refptr<RTCCertificate>& certificate) = 0;
  virtual void OnFailure() = 0;

 protected:
  ~RTCCertificateGeneratorCallback() override {}
};

// Makes self-signed certificates named "WebRTC", either blocking or with the
// key generation on the worker thread and the result on the signaling
// thread. Both threads must outlive every pending request.
class RTCCertificateGenerator {
 public:
  RTCCertificateGenerator(Thread* signaling_thread, Thread* worker_thread);
  virtual ~RTCCertificateGenerator() {}

  // Null for invalid |key_params| or on failure. |expires_ms| sets the
  // lifetime (at most one year); without it the lifetime is 30 days.
  static scoped_refptr<RTCCertificate> GenerateCertificate(
      const KeyParams& key_params,
      const std::optional<uint64_t>& expires_ms);

  virtual void GenerateCertificateAsync(
      const KeyParams& key_params,
      const std::optional<uint64_t>& expires_ms,
      const scoped_refptr<RTCCertificateGeneratorCallback>& callback);

 private:
  Thread* const signaling_thread_;
  Thread* const worker_thread_;
};

}  // namespace rtc

#endif  // BASE_RTC_RTC_CERTIFICATE_GENERATOR_H_
