#include "pc/rtp/rtp_sender_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "pc/rtp/dtmf_sender.h"
#include "pc/rtp/rtp_receiver_proxy.h"
#include "tests/pc/rtp_sender_receiver_doubles.h"

namespace vexo {
namespace rtp_sender_proxy_test {

using rtp_test_doubles::RecordingSender;

// Records the thread on which the last reference went.
struct ReleaseWatch {
  explicit ReleaseWatch(rtc::Thread** on) : on_(on) {}
  ~ReleaseWatch() { *on_ = rtc::Thread::Current(); }
  rtc::Thread** on_;
};

class RtpSenderProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(signaling_->Start());
    sender_ = rtc::make_ref_counted<RecordingSender>(MEDIA_TYPE_AUDIO);
    proxy_ = RtpSenderProxyWithInternal::Create(signaling_.get(), sender_);
  }
  void TearDown() override {
    proxy_ = nullptr;
    sender_ = nullptr;
    signaling_->Stop();
  }

  std::unique_ptr<rtc::Thread> signaling_;
  rtc::scoped_refptr<RecordingSender> sender_;
  rtc::scoped_refptr<RtpSenderProxyWithInternal> proxy_;
};

TEST_F(RtpSenderProxyTest, EveryOperationRunsOnTheSignalingThread) {
  RtpSenderInterface* p = proxy_.get();
  std::thread caller([&] {
    EXPECT_TRUE(p->SetTrack(nullptr));
    EXPECT_EQ(nullptr, p->track());
    EXPECT_FALSE(p->SetVideoEncodedSource(nullptr));
    p->SetVideoSource(nullptr);
    p->SetVideoEncoder(nullptr);
    p->SetHWDeviceContext(nullptr);
    p->SetAudioSource(nullptr);
    EXPECT_EQ(nullptr, p->dtls_transport());
    p->SetObserver(nullptr);
    EXPECT_EQ(77u, p->ssrc());
    EXPECT_EQ(MEDIA_TYPE_AUDIO, p->media_type());
    EXPECT_EQ("sender-1", p->id());
    EXPECT_EQ(std::vector<std::string>{"s"}, p->stream_ids());
    EXPECT_TRUE(p->init_send_encodings().empty());
    p->SetEventObserver(nullptr);
    p->GetParameters();
    EXPECT_TRUE(p->SetParameters(RtpParameters()).ok());
    EXPECT_EQ(nullptr, p->GetDtmfSender());
    p->SetFrameEncryptor(nullptr);
    EXPECT_EQ(nullptr, p->GetFrameEncryptor());
    p->set_publish_event_session_id(3);
    EXPECT_TRUE(p->UpdateVideoSendState(1, 2, true));
    EXPECT_TRUE(p->UpdateVideoEncodingMode(1));
  });
  caller.join();
  ASSERT_EQ(23u, sender_->call_threads.size());
  for (rtc::Thread* thread : sender_->call_threads)
    EXPECT_EQ(signaling_.get(), thread);
}

TEST_F(RtpSenderProxyTest, ArgumentsAreMovedOrCopiedOnTheTargetThread) {
  // A moved handle the sender does not keep is gone when the call returns;
  // one it keeps lives on in the sender only.
  auto unused = std::make_shared<int>(1);
  std::weak_ptr<int> unused_watch = unused;
  proxy_->SetVideoSource(std::move(unused));
  EXPECT_TRUE(unused_watch.expired());
  auto kept = std::make_shared<int>(2);
  proxy_->SetVideoEncoder(kept);
  EXPECT_EQ(2, kept.use_count());

  RtpParameters parameters;
  parameters.transaction_id = "t1";
  ASSERT_TRUE(proxy_->SetParameters(parameters).ok());
  EXPECT_NE(&parameters, sender_->received_parameters);
  parameters.transaction_id = "changed";
  EXPECT_EQ("t1", sender_->parameters.transaction_id);
}

TEST_F(RtpSenderProxyTest, InlineOnTargetThreadAndDtmfSenderIsTheSame) {
  rtc::scoped_refptr<DtmfSenderInterface> dtmf =
      signaling_->Invoke<rtc::scoped_refptr<DtmfSenderInterface>>(
          RTC_FROM_HERE, [&] {
            return DtmfSenderProxyWithInternal::Create(
                signaling_.get(),
                DtmfSender::Create(signaling_.get(), nullptr));
          });
  sender_->dtmf = dtmf;
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    // Nested inside a task of the signaling thread: runs inline.
    EXPECT_EQ(dtmf, proxy_->GetDtmfSender());
    EXPECT_EQ(dtmf, proxy_->GetDtmfSender());
  });
  sender_->dtmf = nullptr;
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] { dtmf = nullptr; });
}

TEST_F(RtpSenderProxyTest, LastReleaseElsewhereDropsSenderOnTargetThread) {
  RecordingSender::destroyed_on = nullptr;
  sender_ = nullptr;  // the proxy holds the only reference now
  std::thread releaser([&] { proxy_ = nullptr; });
  releaser.join();
  EXPECT_EQ(signaling_.get(), RecordingSender::destroyed_on);
}

TEST_F(RtpSenderProxyTest, StoppedTargetAnswersEmptyValuesWithoutWaiting) {
  signaling_->Stop();
  EXPECT_FALSE(proxy_->SetTrack(nullptr));
  EXPECT_EQ(0u, proxy_->ssrc());
  EXPECT_EQ("", proxy_->id());
  RTCError error = proxy_->SetParameters(RtpParameters());
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error.type());
  EXPECT_TRUE(sender_->call_threads.empty());
  RecordingSender::destroyed_on = nullptr;
  sender_ = nullptr;
  proxy_ = nullptr;  // dropped here, on the releasing thread
  EXPECT_EQ(rtc::Thread::Current(), RecordingSender::destroyed_on);
}

}  // namespace rtp_sender_proxy_test
}  // namespace vexo
