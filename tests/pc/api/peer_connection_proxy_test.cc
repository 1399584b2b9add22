#include "pc/api/peer_connection_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "pc/rtp/rtp_transceiver.h"
#include "pc/rtp/rtp_transceiver_proxy.h"

namespace vexo {
namespace peer_connection_proxy_test {

// Records the thread of every call that reaches it.
class ThreadRecordingPeerConnection : public PeerConnectionInterface {
 public:
  explicit ThreadRecordingPeerConnection(std::atomic<rtc::Thread*>* destroyed)
      : destroyed_(destroyed) {}
  ~ThreadRecordingPeerConnection() override {
    *destroyed_ = rtc::Thread::Current();
  }
  int32_t signaling_state() override {
    last_thread = rtc::Thread::Current();
    return 3;
  }
  void UpgradeVideoStream() override { last_thread = rtc::Thread::Current(); }
  void SetAudioPlayout(bool) override { last_thread = rtc::Thread::Current(); }
  void DropCachedStats() override { ++dropped; }
  using PeerConnectionInterface::SetBitrate;
  RTCError SetBitrate(const BitrateSettings& bitrate) override {
    last_thread = rtc::Thread::Current();
    seen = bitrate;
    if (bitrate.max_bitrate_bps && *bitrate.max_bitrate_bps < 0)
      return RTCError(RTCErrorType::INVALID_PARAMETER, "max_bitrate_bps < 0");
    return RTCError::OK();
  }
  void RescaleRecvStreamVolumeByMsid(std::string msid,
                                     double volume,
                                     int32_t fade) override {
    last_thread = rtc::Thread::Current();
    rescaled = msid + "/" + std::to_string(volume) + "/" + std::to_string(fade);
  }
  rtc::Thread* signaling_thread() const override { return nullptr; }

  std::atomic<rtc::Thread*> last_thread{nullptr};
  int dropped = 0;
  BitrateSettings seen;
  std::string rescaled;

 private:
  std::atomic<rtc::Thread*>* destroyed_;
};

class PeerConnectionProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(signaling_->Start());
    internal_ = new rtc::RefCountedObject<ThreadRecordingPeerConnection>(
        &destroyed_on_);
    proxy_ = PeerConnectionProxyWithInternal::Create(
        signaling_.get(),
        rtc::scoped_refptr<PeerConnectionInterface>(internal_));
  }
  void TearDown() override {
    proxy_ = nullptr;
    signaling_->Stop();
  }

  std::unique_ptr<rtc::Thread> signaling_;
  std::atomic<rtc::Thread*> destroyed_on_{nullptr};
  ThreadRecordingPeerConnection* internal_ = nullptr;
  rtc::scoped_refptr<PeerConnectionInterface> proxy_;
};

TEST_F(PeerConnectionProxyTest, CallsRunOnSignalingThreadOrInline) {
  EXPECT_EQ(3, proxy_->signaling_state());
  EXPECT_EQ(signaling_.get(), internal_->last_thread.load());
  // From the signaling thread itself the call runs inline (no deadlock).
  signaling_->Invoke(RTC_FROM_HERE, [&] {
    internal_->last_thread = nullptr;
    EXPECT_EQ(3, proxy_->signaling_state());
    EXPECT_EQ(signaling_.get(), internal_->last_thread.load());
  });
  // Operations with no effect still reach the signaling thread.
  internal_->last_thread = nullptr;
  proxy_->UpgradeVideoStream();
  EXPECT_EQ(signaling_.get(), internal_->last_thread.load());
  internal_->last_thread = nullptr;
  proxy_->SetAudioPlayout(true);
  EXPECT_EQ(signaling_.get(), internal_->last_thread.load());
  // Texts taken by value arrive whole.
  proxy_->RescaleRecvStreamVolumeByMsid("msid", 0.5, 300);
  EXPECT_EQ("msid/0.500000/300", internal_->rescaled);
}

TEST_F(PeerConnectionProxyTest, NotMarshalledOperations) {
  // DropCachedStats keeps the interface's empty body in the proxy.
  proxy_->DropCachedStats();
  EXPECT_EQ(0, internal_->dropped);
  // SetBitrateRange calls the proxy's SetBitrate, which is marshalled.
  RTCError error = proxy_->SetBitrateRange(10, 20, -1);
  EXPECT_STREQ("max_bitrate_bps < 0", error.message());
  EXPECT_EQ(signaling_.get(), internal_->last_thread.load());
  EXPECT_EQ(10, *internal_->seen.min_bitrate_bps);
  EXPECT_EQ(20, *internal_->seen.start_bitrate_bps);
  // The legacy statistics form answers false.
  EXPECT_FALSE(proxy_->GetStats(nullptr, nullptr, 0));
  auto* proxy = static_cast<PeerConnectionProxyWithInternal*>(proxy_.get());
  EXPECT_TRUE(proxy->HasOneRef());
  rtc::scoped_refptr<PeerConnectionInterface> second = proxy_;
  EXPECT_FALSE(proxy->HasOneRef());
}

TEST_F(PeerConnectionProxyTest, LastReleaseDestroysOnSignalingThread) {
  proxy_ = nullptr;
  // Release returned only after the peer connection went, there.
  EXPECT_EQ(signaling_.get(), destroyed_on_.load());
}

TEST_F(PeerConnectionProxyTest, StoppedSignalingThreadNeverBlocks) {
  signaling_->Stop();
  EXPECT_EQ(0, proxy_->signaling_state());
  RTCError error = proxy_->SetBitrate(BitrateSettings());
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error.type());
  EXPECT_TRUE(proxy_->GetSenders().empty());
  rtc::Thread* self = rtc::Thread::Current();
  proxy_ = nullptr;
  // The release dropped the reference on the releasing thread.
  EXPECT_NE(signaling_.get(), destroyed_on_.load());
  EXPECT_EQ(self, destroyed_on_.load());
}

class TransceiverProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(signaling_->Start());
    transceiver_ = new rtc::RefCountedObject<RtpTransceiver>(MEDIA_TYPE_VIDEO);
    proxy_ =
        RtpTransceiverProxyWithInternal::Create(signaling_.get(), transceiver_);
  }
  void TearDown() override {
    proxy_ = nullptr;
    transceiver_ = nullptr;
    signaling_->Stop();
  }
  std::unique_ptr<rtc::Thread> signaling_;
  rtc::scoped_refptr<rtc::RefCountedObject<RtpTransceiver>> transceiver_;
  rtc::scoped_refptr<RtpTransceiverInterface> proxy_;
};

TEST_F(TransceiverProxyTest, AbsentValuesStayAbsent) {
  EXPECT_EQ(MEDIA_TYPE_VIDEO, proxy_->media_type());
  EXPECT_EQ(std::nullopt, proxy_->mid());
  EXPECT_EQ(std::nullopt, proxy_->current_direction());
  EXPECT_EQ(std::nullopt, proxy_->fired_direction());
  transceiver_->set_mid(std::string(""));
  transceiver_->set_fired_direction(MD_RECVONLY);
  ASSERT_TRUE(proxy_->mid().has_value());
  EXPECT_EQ("", *proxy_->mid());
  EXPECT_EQ(MD_RECVONLY, proxy_->fired_direction());
}

TEST_F(TransceiverProxyTest, StopAndLastReleaseOnSignalingThread) {
  EXPECT_FALSE(proxy_->stopped());
  proxy_->Stop();
  EXPECT_TRUE(proxy_->stopped());
  EXPECT_TRUE(
      static_cast<RtpTransceiverProxyWithInternal*>(proxy_.get())->HasOneRef());
  EXPECT_FALSE(transceiver_->HasOneReference());
  proxy_ = nullptr;
  EXPECT_TRUE(transceiver_->HasOneReference());
}

}  // namespace peer_connection_proxy_test
}  // namespace vexo
