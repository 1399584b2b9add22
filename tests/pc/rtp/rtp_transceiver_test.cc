#include "pc/rtp/rtp_transceiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/pc_test_drain.h"
#include "tests/pc/rtp_test_engine.h"

namespace vexo {
namespace rtp_transceiver_test_impl {

using rtp_test::RecordingMediaEngine;
using Entries = std::vector<std::string>;

class NegotiationCounter : public rtc::SignalReceiver {
 public:
  void OnNegotiationNeeded() { ++calls; }
  int calls = 0;
};

class RtpTransceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    worker_ = rtc::Thread::Create();
    worker_->Start();
    engine_ = std::make_unique<RecordingMediaEngine>(worker_.get());
  }
  void TearDown() override {
    test::DrainCurrentThread();
    engine_.reset();
    worker_->Stop();
  }
  rtc::scoped_refptr<RtpTransceiver> MakeUnified() {
    sender_ = AudioRtpSender::Create(worker_.get(), "s", engine_.get());
    receiver_ = AudioRtpReceiver::Create(
        worker_.get(), "r", std::vector<std::string>{"m"}, engine_.get());
    return rtc::make_ref_counted<RtpTransceiver>(
        RtpTransceiver::SenderEntry{sender_, sender_},
        RtpTransceiver::ReceiverEntry{receiver_, receiver_});
  }

  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<RecordingMediaEngine> engine_;
  rtc::scoped_refptr<AudioRtpSender> sender_;
  rtc::scoped_refptr<AudioRtpReceiver> receiver_;
};

TEST_F(RtpTransceiverTest, SetDirectionSignalsOnceAndNotWhenStopped) {
  auto transceiver = MakeUnified();
  NegotiationCounter counter;
  transceiver->SignalNegotiationNeeded.Connect(
      &counter, &NegotiationCounter::OnNegotiationNeeded);
  EXPECT_EQ(transceiver->direction(), MD_INACTIVE);
  transceiver->SetDirection(MD_INACTIVE);
  EXPECT_EQ(counter.calls, 0);
  transceiver->SetDirection(MD_SENDRECV);
  EXPECT_EQ(counter.calls, 1);
  transceiver->SetDirection(MD_SENDRECV);
  EXPECT_EQ(counter.calls, 1);
  // Direct writes do not signal.
  transceiver->set_direction(MD_RECVONLY);
  EXPECT_EQ(counter.calls, 1);

  transceiver->set_current_direction(MD_SENDRECV);
  transceiver->Stop();
  EXPECT_TRUE(transceiver->stopped());
  EXPECT_FALSE(transceiver->current_direction().has_value());
  EXPECT_EQ(transceiver->direction(), MD_RECVONLY);
  transceiver->SetDirection(MD_SENDONLY);
  EXPECT_EQ(transceiver->direction(), MD_RECVONLY);
  EXPECT_EQ(counter.calls, 1);
}

TEST_F(RtpTransceiverTest, CurrentDirectionLogsAndRemembersSending) {
  auto transceiver = rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_VIDEO);
  rtc::test::CapturingLogSink log;
  transceiver->set_current_direction(MD_SENDRECV);
  EXPECT_TRUE(log.Contains(
      "Changing transceiver (MID=<not set>) current direction from <not set> "
      "to kSendRecv"));
  EXPECT_TRUE(transceiver->has_ever_been_used_to_send());
  transceiver->set_mid(std::string("1"));
  transceiver->set_current_direction(MD_RECVONLY);
  EXPECT_TRUE(log.Contains(
      "Changing transceiver (MID=1) current direction from kSendRecv to "
      "kRecvOnly"));
  EXPECT_TRUE(transceiver->has_ever_been_used_to_send());
  auto fresh = rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_AUDIO);
  fresh->set_current_direction(MD_RECVONLY);
  EXPECT_FALSE(fresh->has_ever_been_used_to_send());
}

TEST_F(RtpTransceiverTest, StopUnbindsAndStopsEverything) {
  engine_->AddFakeAudioSend(2);
  engine_->AddFakeAudioReceive(3, true);
  auto transceiver = MakeUnified();
  auto track = AudioTrack::Create("t");
  sender_->SetTrack(track.get());
  sender_->SetSsrc(2);
  receiver_->SetTrackId(3);
  engine_->journal.Take();
  transceiver->Stop();
  EXPECT_EQ(sender_->track_id(), 0u);
  EXPECT_TRUE(sender_->stopped());
  EXPECT_EQ(receiver_->track_id(), 0u);
  EXPECT_TRUE(receiver_->stopped());
  // The sender's clear unmutes; the receiver was unbound before stopping.
  EXPECT_EQ(engine_->journal.Take(), Entries{"AST2.set_mute:0"});
  EXPECT_EQ(transceiver->sender().get(), sender_.get());
  EXPECT_EQ(transceiver->sender_internal(), sender_.get());
}

TEST_F(RtpTransceiverTest, RemoveByIdentityOnly) {
  auto transceiver = rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_AUDIO);
  EXPECT_EQ(transceiver->sender(), nullptr);
  EXPECT_EQ(transceiver->receiver_internal(), nullptr);
  auto a = AudioRtpSender::Create(worker_.get(), "same", engine_.get());
  auto b = AudioRtpSender::Create(worker_.get(), "same", engine_.get());
  transceiver->AddSender({a, a});
  EXPECT_FALSE(transceiver->RemoveSender(b.get()));
  EXPECT_FALSE(b->stopped());
  EXPECT_TRUE(transceiver->RemoveSender(a.get()));
  EXPECT_TRUE(a->stopped());
  EXPECT_TRUE(transceiver->senders().empty());

  auto r = VideoRtpReceiver::Create(worker_.get(), "r",
                                    std::vector<std::string>{}, engine_.get());
  transceiver->AddReceiver({r, r});
  EXPECT_TRUE(transceiver->RemoveReceiver(r.get()));
  EXPECT_TRUE(r->stopped());
  EXPECT_FALSE(transceiver->RemoveReceiver(r.get()));
}

TEST_F(RtpTransceiverTest, DestructionStopsAndDisconnects) {
  NegotiationCounter counter;
  {
    auto transceiver = MakeUnified();
    transceiver->SignalNegotiationNeeded.Connect(
        &counter, &NegotiationCounter::OnNegotiationNeeded);
  }
  EXPECT_TRUE(sender_->stopped());
  EXPECT_TRUE(receiver_->stopped());
}

}  // namespace rtp_transceiver_test_impl
}  // namespace vexo
