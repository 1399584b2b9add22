#include "base/rtc/rtc_certificate_generator.h"

#include <time.h>

#include <atomic>
#include <memory>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/tls_test_util.h"

namespace rtc {
namespace {

using tls_test::PumpUntil;

class RecordingCallback : public RTCCertificateGeneratorCallback {
 public:
  explicit RecordingCallback(Thread* expected) : expected_(expected) {}
  void OnSuccess(const scoped_refptr<RTCCertificate>& certificate) override {
    on_expected_thread = expected_->IsCurrent();
    this->certificate = certificate;
    ++successes;
  }
  void OnFailure() override {
    on_expected_thread = expected_->IsCurrent();
    ++failures;
  }

  Thread* expected_;
  bool on_expected_thread = false;
  int successes = 0;
  int failures = 0;
  scoped_refptr<RTCCertificate> certificate;
};

int64_t Lifetime(const scoped_refptr<RTCCertificate>& cert) {
  return static_cast<int64_t>(cert->Expires() / 1000) - time(nullptr);
}

TEST(RTCCertificateGeneratorTest, ExpiryIsConvertedAndCapped) {
  struct Case {
    uint64_t expires_ms;
    int64_t lifetime_s;
  };
  const Case kCases[] = {
      {1000, 1}, {999, 0}, {1000000000000ull, 31536000}, {86400000, 86400}};
  for (const auto& c : kCases) {
    scoped_refptr<RTCCertificate> cert =
        RTCCertificateGenerator::GenerateCertificate(KeyParams::ECDSA(),
                                                     c.expires_ms);
    ASSERT_TRUE(cert);
    EXPECT_LE(std::abs(Lifetime(cert) - c.lifetime_s), 5) << c.expires_ms;
  }
  scoped_refptr<RTCCertificate> cert =
      RTCCertificateGenerator::GenerateCertificate(KeyParams::ECDSA(),
                                                   std::nullopt);
  ASSERT_TRUE(cert);
  EXPECT_LE(std::abs(Lifetime(cert) - 2592000), 5);
}

TEST(RTCCertificateGeneratorTest, InvalidParamsFail) {
  EXPECT_FALSE(RTCCertificateGenerator::GenerateCertificate(
      KeyParams::RSA(512, 65537), std::nullopt));
}

TEST(RTCCertificateGeneratorTest, AsyncResultsArriveOnSignalingThread) {
  PhysicalSocketServer ss;
  SocketServerThreadScope scope(&ss);
  Thread* signaling = Thread::Current();
  std::unique_ptr<Thread> worker = Thread::Create();
  ASSERT_TRUE(worker->Start());
  RTCCertificateGenerator generator(signaling, worker.get());

  scoped_refptr<RefCountedObject<RecordingCallback>> ok(
      new RefCountedObject<RecordingCallback>(signaling));
  generator.GenerateCertificateAsync(
      KeyParams::ECDSA(), std::nullopt,
      scoped_refptr<RTCCertificateGeneratorCallback>(ok.get()));
  scoped_refptr<RefCountedObject<RecordingCallback>> bad(
      new RefCountedObject<RecordingCallback>(signaling));
  generator.GenerateCertificateAsync(
      KeyParams::RSA(512, 65537), 1000,
      scoped_refptr<RTCCertificateGeneratorCallback>(bad.get()));

  ASSERT_TRUE(PumpUntil([&] {
    return ok->successes + ok->failures > 0 &&
           bad->successes + bad->failures > 0;
  }));
  EXPECT_EQ(1, ok->successes);
  EXPECT_TRUE(ok->on_expected_thread);
  ASSERT_TRUE(ok->certificate);
  EXPECT_EQ(1, bad->failures);
  EXPECT_TRUE(bad->on_expected_thread);
  // The callbacks are released once they have run.
  ASSERT_TRUE(PumpUntil([&] { return ok->HasOneRef() && bad->HasOneRef(); }));
  worker->Stop();
}

}  // namespace
}  // namespace rtc
