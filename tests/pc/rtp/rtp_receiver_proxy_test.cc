#include "pc/rtp/rtp_receiver_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "tests/pc/rtp_sender_receiver_doubles.h"

namespace vexo {
namespace rtp_receiver_proxy_test {

using rtp_test_doubles::RecordingReceiver;

class RtpReceiverProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(signaling_->Start());
    receiver_ = rtc::make_ref_counted<RecordingReceiver>(MEDIA_TYPE_AUDIO);
    proxy_ = RtpReceiverProxyWithInternal::Create(signaling_.get(), receiver_);
  }
  void TearDown() override {
    proxy_ = nullptr;
    receiver_ = nullptr;
    signaling_->Stop();
  }

  std::unique_ptr<rtc::Thread> signaling_;
  rtc::scoped_refptr<RecordingReceiver> receiver_;
  rtc::scoped_refptr<RtpReceiverProxyWithInternal> proxy_;
};

TEST_F(RtpReceiverProxyTest, EveryOperationRunsOnTheSignalingThread) {
  RtpReceiverInterface* p = proxy_.get();
  std::thread caller([&] {
    EXPECT_EQ(nullptr, p->track());
    // An audio receiver refuses the video operations.
    EXPECT_FALSE(p->SetVideoRender(nullptr));
    EXPECT_FALSE(p->SetVideoEncodedSink(nullptr));
    EXPECT_FALSE(p->SetVideoDecodeController(nullptr));
    EXPECT_EQ(nullptr, p->dtls_transport());
    EXPECT_EQ(std::vector<std::string>{"s"}, p->stream_ids());
    EXPECT_TRUE(p->streams().empty());
    EXPECT_EQ(MEDIA_TYPE_AUDIO, p->media_type());
    EXPECT_EQ("receiver-1", p->id());
    p->GetParameters();
    EXPECT_FALSE(p->SetParameters(RtpParameters()));
    p->SetObserver(nullptr);
    p->SetJitterBufferMinimumDelay(20.0);
    EXPECT_TRUE(p->GetSources().empty());
    p->SetFrameDecryptor(nullptr);
    EXPECT_EQ(nullptr, p->GetFrameDecryptor());
    p->SetEventObserver(nullptr);
    p->UpdateSubscribeParams(nbr::NBRVideoSubscribeParams());
    p->set_subscribe_event_session_id(4);
  });
  caller.join();
  ASSERT_EQ(19u, receiver_->call_threads.size());
  for (rtc::Thread* thread : receiver_->call_threads)
    EXPECT_EQ(signaling_.get(), thread);
}

TEST_F(RtpReceiverProxyTest, MovedHandlesLeaveCallerEmptyRecordsAreCopied) {
  auto render = std::shared_ptr<nbr::NBRVideoRender>(
      reinterpret_cast<nbr::NBRVideoRender*>(0x10),
      [](nbr::NBRVideoRender*) {});
  std::weak_ptr<nbr::NBRVideoRender> watch = render;
  proxy_->SetVideoRender(std::move(render));
  EXPECT_TRUE(watch.expired());

  nbr::NBRVideoSubscribeParams params;
  params.text = "first";
  proxy_->UpdateSubscribeParams(params);
  EXPECT_NE(&params, receiver_->received_params);
  params.text = "changed";
  EXPECT_EQ("first", receiver_->params_text);
}

TEST_F(RtpReceiverProxyTest, InlineOnTargetAndReleaseOnTarget) {
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    EXPECT_EQ("receiver-1", proxy_->id());
    EXPECT_EQ(signaling_.get(), receiver_->call_threads.back());
  });
  RecordingReceiver::destroyed_on = nullptr;
  receiver_ = nullptr;
  std::thread releaser([&] { proxy_ = nullptr; });
  releaser.join();
  EXPECT_EQ(signaling_.get(), RecordingReceiver::destroyed_on);
}

TEST_F(RtpReceiverProxyTest, StoppedTargetAnswersEmptyValues) {
  signaling_->Stop();
  EXPECT_EQ("", proxy_->id());
  EXPECT_FALSE(proxy_->SetVideoRender(nullptr));
  EXPECT_TRUE(proxy_->stream_ids().empty());
  EXPECT_TRUE(receiver_->call_threads.empty());
}

}  // namespace rtp_receiver_proxy_test
}  // namespace vexo
