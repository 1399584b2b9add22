#include "pc/api/peer_connection_factory_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "pc/proxy.h"

namespace vexo {
namespace peer_connection_factory_proxy_test {

// Records on which thread each operation ran and where it was destroyed.
class RecordingFactory : public PeerConnectionFactoryInterface {
 public:
  struct Record {
    std::mutex mutex;
    std::vector<rtc::Thread*> threads;
    std::vector<int> order;
    std::thread::id destroyed_on;
    std::atomic<bool> destroyed{false};
  };
  explicit RecordingFactory(Record* record) : record_(record) {}
  ~RecordingFactory() override {
    record_->destroyed_on = std::this_thread::get_id();
    record_->destroyed = true;
  }

  FactoryOptions GetOptions() const override {
    Note();
    FactoryOptions options;
    options.stats_freq_ms = 1234;
    return options;
  }
  bool GetMediaOptions() override {
    Note();
    return true;
  }
  void SetClientMinJbDelay(int32_t ms) override {
    Note();
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->order.push_back(ms);
  }
  int32_t set_media_transport_options(
      const nbr::NBRMediaTransportOptions& options) override {
    Note();
    return options.audio_input_type + 40;
  }
  rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> capturer) override {
    Note();
    captured_ = capturer != nullptr;
    return nullptr;
  }
  bool captured() const { return captured_; }

 private:
  void Note() const {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->threads.push_back(rtc::Thread::Current());
  }
  Record* record_;
  bool captured_ = false;
};

class ProxyTestCapturer : public VideoCapturer {
 public:
  explicit ProxyTestCapturer(std::atomic<int>* alive) : alive_(alive) {
    ++*alive_;
  }
  ~ProxyTestCapturer() override { --*alive_; }

 private:
  std::atomic<int>* alive_;
};

class PeerConnectionFactoryProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    signaling_->SetName("proxy_test_signaling", nullptr);
    ASSERT_TRUE(signaling_->Start());
    internal_ = new rtc::RefCountedObject<RecordingFactory>(&record_);
    proxy_ = PeerConnectionFactoryProxyWithInternal::Create(signaling_.get(),
                                                            internal_);
  }
  void TearDown() override {
    proxy_ = nullptr;
    internal_ = nullptr;
    signaling_->Stop();
  }

  RecordingFactory::Record record_;
  std::unique_ptr<rtc::Thread> signaling_;
  rtc::scoped_refptr<RecordingFactory> internal_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> proxy_;
};

TEST_F(PeerConnectionFactoryProxyTest, CallFromAnotherThreadRunsOnPrimary) {
  EXPECT_EQ(1234, proxy_->GetOptions().stats_freq_ms);
  nbr::NBRMediaTransportOptions options;
  options.audio_input_type = 2;
  EXPECT_EQ(42, proxy_->set_media_transport_options(options));
  ASSERT_EQ(2u, record_.threads.size());
  EXPECT_EQ(signaling_.get(), record_.threads[0]);
  EXPECT_EQ(signaling_.get(), record_.threads[1]);
}

TEST_F(PeerConnectionFactoryProxyTest, CallOnPrimaryRunsInlineWithoutMessage) {
  // The signaling thread is busy inside this Invoke: a posted call could
  // not run before it returns, so a result proves the call ran inline.
  bool result = signaling_->Invoke<bool>(RTC_FROM_HERE, [this] {
    bool answer = proxy_->GetMediaOptions();
    return answer && signaling_->empty();
  });
  EXPECT_TRUE(result);
  ASSERT_EQ(1u, record_.threads.size());
  EXPECT_EQ(signaling_.get(), record_.threads[0]);
}

TEST_F(PeerConnectionFactoryProxyTest, CallersOnOneThreadAreServedInOrder) {
  for (int i = 0; i < 5; ++i)
    proxy_->SetClientMinJbDelay(i);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), record_.order);
}

TEST_F(PeerConnectionFactoryProxyTest, RawCapturerFormReachesPrimaryAndFrees) {
  std::atomic<int> alive{0};
  EXPECT_EQ(nullptr, proxy_->CreateVideoSource(new ProxyTestCapturer(&alive)));
  EXPECT_EQ(0, alive.load());
  EXPECT_TRUE(internal_->captured());
  ASSERT_EQ(1u, record_.threads.size());
  EXPECT_EQ(signaling_.get(), record_.threads[0]);
}

TEST_F(PeerConnectionFactoryProxyTest, LastReleaseDestroysInternalOnPrimary) {
  internal_ = nullptr;
  std::thread::id signaling_id;
  signaling_->Invoke(RTC_FROM_HERE,
                     [&] { signaling_id = std::this_thread::get_id(); });
  std::thread releaser([this] { proxy_ = nullptr; });
  releaser.join();
  // The release returned only after the internal object was gone.
  EXPECT_TRUE(record_.destroyed.load());
  EXPECT_EQ(signaling_id, record_.destroyed_on);
}

TEST_F(PeerConnectionFactoryProxyTest, StoppedPrimaryAnswersEmptyValues) {
  signaling_->Stop();
  EXPECT_FALSE(proxy_->GetMediaOptions());
  EXPECT_EQ(2000, proxy_->GetOptions().stats_freq_ms);  // default record
  EXPECT_EQ(
      0, proxy_->set_media_transport_options(nbr::NBRMediaTransportOptions()));
  EXPECT_EQ(nullptr, proxy_->CreateAudioSource(AudioOptions()));
  EXPECT_TRUE(record_.threads.empty());
}

TEST_F(PeerConnectionFactoryProxyTest, StoppedPrimaryReleaseDropsOnCaller) {
  internal_ = nullptr;
  signaling_->Stop();
  proxy_ = nullptr;  // Must not wait for ever.
  EXPECT_TRUE(record_.destroyed.load());
  EXPECT_EQ(std::this_thread::get_id(), record_.destroyed_on);
}

TEST_F(PeerConnectionFactoryProxyTest, QuittingPrimaryDoesNotBlock) {
  // Quit without joining: the thread may still be finishing its loop.
  signaling_->Quit();
  EXPECT_FALSE(proxy_->GetMediaOptions());
}

TEST(ProxyInvokeTest, EmptyValuesByResultType) {
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
  ASSERT_TRUE(thread->Start());
  thread->Stop();
  bool ran = false;
  RTCError error = ProxyInvoke<RTCError>(thread.get(), RTC_FROM_HERE, [&] {
    ran = true;
    return RTCError::OK();
  });
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error.type());
  RTCErrorOr<int> error_or = ProxyInvoke<RTCErrorOr<int>>(
      thread.get(), RTC_FROM_HERE, [&]() -> RTCErrorOr<int> {
        ran = true;
        return 7;
      });
  EXPECT_FALSE(error_or.ok());
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error_or.error().type());
  int marker = 0;
  EXPECT_EQ(nullptr,
            ProxyInvoke<int*>(thread.get(), RTC_FROM_HERE, [&]() -> int* {
              ran = true;
              return &marker;
            }));
  ProxyInvoke<void>(thread.get(), RTC_FROM_HERE, [&] { ran = true; });
  EXPECT_FALSE(ran);
}

// A call handler that records the thread it ran on.
class ThreadNotingCall : public rtc::MessageHandler {
 public:
  ThreadNotingCall() : rtc::MessageHandler(false) {}
  void OnMessage(rtc::Message*) override {
    ++runs;
    ran_on = rtc::Thread::Current();
  }
  int runs = 0;
  rtc::Thread* ran_on = nullptr;
};

TEST(SyncCallRelayTest, RunsTheCallOnItsThreadOrReportsItDidNot) {
  std::unique_ptr<rtc::Thread> owner = rtc::Thread::Create();
  ASSERT_TRUE(owner->Start());

  // From another thread: the call runs on the owner and the relay says so.
  ThreadNotingCall remote_call;
  SyncCallRelay remote_relay(&remote_call);
  EXPECT_TRUE(remote_relay.Relay(owner.get(), RTC_FROM_HERE));
  EXPECT_EQ(1, remote_call.runs);
  EXPECT_EQ(owner.get(), remote_call.ran_on);

  // On the owner itself: inline, once.
  ThreadNotingCall inline_call;
  bool relayed = owner->Invoke<bool>(RTC_FROM_HERE, [&] {
    SyncCallRelay relay(&inline_call);
    return relay.Relay(owner.get(), RTC_FROM_HERE);
  });
  EXPECT_TRUE(relayed);
  EXPECT_EQ(1, inline_call.runs);
  EXPECT_EQ(owner.get(), inline_call.ran_on);

  // A stopped owner never runs it, and the relay does not wait for it.
  owner->Stop();
  ThreadNotingCall dropped_call;
  SyncCallRelay dropped_relay(&dropped_call);
  EXPECT_FALSE(dropped_relay.Relay(owner.get(), RTC_FROM_HERE));
  EXPECT_EQ(0, dropped_call.runs);
  // No thread at all: not run either.
  SyncCallRelay no_thread_relay(&dropped_call);
  EXPECT_FALSE(no_thread_relay.Relay(nullptr, RTC_FROM_HERE));
  EXPECT_EQ(0, dropped_call.runs);
}

}  // namespace peer_connection_factory_proxy_test
}  // namespace vexo
