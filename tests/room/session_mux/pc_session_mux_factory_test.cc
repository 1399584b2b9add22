// The session mux over the engine's real peer connection factory: the
// connection it makes by default, the options it gives the factory, the
// initial offer and a subscription's local description on a real peer
// connection, in every security mode of the signaling connection. The mux's
// worker-queue tasks are collected here and run by the test thread; the peer
// connection answers on its own threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/engine/task_thread.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/thread.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/session_mux/pc_session_mux.h"

namespace vexo {
namespace pc_session_mux_factory_test {

// Tasks posted from any thread, run on the test thread.
class TaskInbox {
 public:
  void Post(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    cond_.notify_all();
  }
  // Runs tasks as they come until `done` holds (checked after each task);
  // false when nothing more arrived within the bound.
  bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cond_.wait_until(lock, end, [this] { return !tasks_.empty(); }))
          return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> tasks_;
};

class OfferListener : public SessionMuxListener {
 public:
  void OnOfferCreated(int32_t code,
                      const std::string& sdp,
                      const std::string&) override {
    codes.push_back(code);
    sdps.push_back(sdp);
  }
  std::vector<int32_t> codes;
  std::vector<std::string> sdps;
};

class RecordingStreamObserver : public StreamSdpObserver {
 public:
  void OnLocalSdp(const std::string&,
                  const std::string& sdp,
                  int32_t code,
                  const std::string&,
                  const std::string&,
                  const std::string&,
                  const std::string&) override {
    lines.push_back("local " + std::to_string(code));
    local_sdp = sdp;
  }
  void OnCreateSessionDescription(const std::string&,
                                  int32_t code,
                                  const std::string& message,
                                  const std::string&,
                                  const std::string&,
                                  const std::string&) override {
    lines.push_back("create " + std::to_string(code) + " " + message);
  }
  void OnSetSessionDescription(bool is_local,
                               const std::string&,
                               int32_t code,
                               const std::string& message,
                               const std::string&,
                               const std::string&,
                               const std::string&) override {
    lines.push_back(std::string(is_local ? "set-local " : "set-remote ") +
                    std::to_string(code) + " " + message);
  }
  std::vector<std::string> lines;
  std::string local_sdp;
};

bool Has(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// An engine context with a started peer connection factory wrapper (its
// real factory and media engine on real threads).
class PcSessionMuxFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistentcache_clear();
    network_ =
        std::shared_ptr<rtc::Thread>(rtc::Thread::CreateWithSocketServer());
    network_->SetName("webrtc_network_thread", nullptr);
    ASSERT_TRUE(network_->Start());
    signaling_ = std::make_shared<TaskThread>();
    signaling_->SetName("pc_signal_thread", signaling_.get());
    engine_.SetComponent(kSlotNetworkThread, network_);
    engine_.SetComponent(kSlotPcSignalThread, signaling_);
    engine_.SetComponent(kSlotMediaManager, std::make_shared<int>(19));
    CreatePCFactoryWrapperComponent(engine_);
    StartPCFactoryWrapperComponent(engine_, PCFactoryWrapperSettings());
    wrapper_ = GetPCFactoryWrapper(engine_).lock();
    ASSERT_TRUE(wrapper_);
    ASSERT_NE(nullptr, wrapper_->GetFactory());
  }
  void TearDown() override {
    for (std::shared_ptr<PCSessionMux>& mux : muxes_)
      mux->Stop();
    muxes_.clear();
    // Results still queued belong to stopped muxes: they do nothing.
    inbox_.RunUntil([] { return false; }, 0);
    wrapper_.reset();
    StopPCFactoryWrapperComponent(engine_);
    signaling_->Stop();
    network_->Stop();
    engine_.RemoveComponent(kSlotNetworkThread);
    engine_.RemoveComponent(kSlotPcSignalThread);
    engine_.RemoveComponent(kSlotMediaManager);
    persistentcache_clear();
  }
  std::shared_ptr<PCSessionMux> NewMux() {
    auto mux = std::make_shared<PCSessionMux>(engine_);
    mux->SetTaskPoster(
        [this](std::function<void()> task) { inbox_.Post(std::move(task)); });
    mux->SetListener(&listener_);
    muxes_.push_back(mux);
    return mux;
  }

  EngineContextRef engine_;
  std::shared_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskThread> signaling_;
  std::shared_ptr<PCFactoryWrapper> wrapper_;
  TaskInbox inbox_;
  OfferListener listener_;
  std::vector<std::shared_ptr<PCSessionMux>> muxes_;
};

// Without a test seam the mux makes its connection with the engine's
// factory and creates its initial offer on it; the offer that reaches the
// room manager carries no transport secret.
TEST_F(PcSessionMuxFactoryTest, DefaultPathMakesARealConnectionAndOffer) {
  std::shared_ptr<PCSessionMux> mux = NewMux();
  mux->SetConnId("conn-real");
  mux->Start();
  ASSERT_NE(nullptr, mux->peer_connection());
  EXPECT_EQ(kOfferCreating, mux->offer_status());
  ASSERT_TRUE(inbox_.RunUntil([this] { return !listener_.codes.empty(); }));
  ASSERT_EQ(std::vector<int32_t>{0}, listener_.codes);
  const std::string& sdp = listener_.sdps[0];
  EXPECT_TRUE(Has(sdp, "m=audio")) << sdp;
  EXPECT_TRUE(Has(sdp, "a=group:BUNDLE")) << "max-bundle: " << sdp;
  for (const char* secret : {"a=ice-pwd", "a=ice-ufrag", "a=candidate",
                             "a=fingerprint", "a=setup", "a=crypto"})
    EXPECT_FALSE(Has(sdp, secret)) << secret << " in " << sdp;
  EXPECT_EQ(kOfferIdle, mux->offer_status());
  EXPECT_EQ(sdp, mux->offer_sdp());

  // A reset replaces the connection and offers again.
  PeerConnectionInterface* first = mux->peer_connection();
  mux->Reset();
  EXPECT_NE(first, mux->peer_connection());
  ASSERT_TRUE(inbox_.RunUntil([this] { return listener_.codes.size() == 2; }));
  EXPECT_EQ(0, listener_.codes[1]);
}

// The options the factory holds once the mux made its connection, for the
// transport mode of the engine (decoder preferences change none of them).
TEST_F(PcSessionMuxFactoryTest, FactoryGetsTheMuxOptions) {
  struct Case {
    int32_t transport_mode;
    std::vector<VideoDecoderPreference> preferences;
    bool sctp_disabled;
  } cases[] = {
      {1, {}, false},
      {0, {{1, 1}}, true},
      {2, {{0, 2}}, true},
  };
  PeerConnectionFactoryInterface* factory = wrapper_->GetFactory();
  for (const Case& c : cases) {
    std::shared_ptr<PCSessionMux> mux = NewMux();
    mux->set_transport_mode(c.transport_mode);
    mux->SetVideoDecoderPreferences(c.preferences);
    mux->Start();
    ASSERT_NE(nullptr, mux->peer_connection());
    const FactoryOptions o = factory->GetOptions();
    SCOPED_TRACE("transport mode " + std::to_string(c.transport_mode));
    EXPECT_EQ(c.sctp_disabled, o.disable_sctp_data_channels);
    // A connection that is not DTLS leaves encryption to the transport's
    // preset keys (or to none).
    EXPECT_EQ(c.sctp_disabled, o.disable_encryption);
    EXPECT_FALSE(o.media_log_file_enabled);
    EXPECT_EQ(16, o.network_ignore_mask);
    EXPECT_EQ(2, o.ssl_max_version);
    EXPECT_EQ(2, o.env);
    EXPECT_EQ(300, o.reserved_14a);
    EXPECT_EQ(2000, o.reserved_14b);
    EXPECT_EQ(2000, o.stats_freq_ms);
    EXPECT_TRUE(o.sdk_version.empty());
    mux->Stop();
  }
}

// A subscription on the real connection of a DTLS signaling connection:
// the cached offer (ICE lines taken out, the fingerprint kept) is handed to
// the stream's observer and set as the connection's local description,
// which the connection accepts.
TEST_F(PcSessionMuxFactoryTest, SubscriptionSetsTheLocalDescription) {
  std::shared_ptr<PCSessionMux> mux = NewMux();
  mux->set_transport_mode(1);
  mux->Start();
  ASSERT_TRUE(inbox_.RunUntil([this] { return !listener_.codes.empty(); }));
  RecordingStreamObserver observer;
  ASSERT_EQ(0, mux->Subscribe("remote-1", &observer, nullptr, nullptr, "ev"));
  EXPECT_EQ((std::vector<std::string>{"create 0 success", "set-local 0 success",
                                      "local 0"}),
            observer.lines);
  EXPECT_EQ(listener_.sdps[0], observer.local_sdp);
  ASSERT_TRUE(inbox_.RunUntil([&mux] {
    return mux->offer_status() == kLocalDescriptionSet ||
           mux->offer_sdp().empty();
  })) << "no result of the local description";
  EXPECT_EQ(kLocalDescriptionSet, mux->offer_status())
      << testing::PrintToString(observer.lines);
  EXPECT_NE(nullptr, mux->peer_connection()->local_description());
  EXPECT_FALSE(mux->offer_sdp().empty());
}

// Without the factory component there is no connection and so no offer.
TEST(PcSessionMuxNoFactoryTest, NoFactoryMeansNoConnection) {
  EngineContextRef engine;
  auto mux = std::make_shared<PCSessionMux>(engine);
  std::vector<std::function<void()>> tasks;
  mux->SetTaskPoster([&tasks](std::function<void()> t) { tasks.push_back(t); });
  OfferListener listener;
  mux->SetListener(&listener);
  mux->Start();
  EXPECT_EQ(nullptr, mux->peer_connection());
  EXPECT_EQ(kOfferIdle, mux->offer_status());
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(listener.codes.empty());
  mux->Stop();
}

// Whatever the security mode of the signaling connection (0 none, 1
// DTLS-SRTP, 2 SRTP keys of the connection), the offer the mux filters for
// the server is one its own connection accepts as local description, so a
// subscription (and with it a join) completes.
TEST_F(PcSessionMuxFactoryTest, EveryModeSetsTheFilteredOffer) {
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE("transport mode " + std::to_string(mode));
    listener_.codes.clear();
    listener_.sdps.clear();
    std::shared_ptr<PCSessionMux> mux = NewMux();
    mux->set_transport_mode(mode);
    mux->Start();
    ASSERT_NE(nullptr, mux->peer_connection());
    ASSERT_TRUE(inbox_.RunUntil([this] { return !listener_.codes.empty(); }));
    ASSERT_EQ(std::vector<int32_t>{0}, listener_.codes);
    const std::string& sdp = listener_.sdps[0];
    // Only DTLS keeps the fingerprint and the DTLS role for the server.
    EXPECT_EQ(mode == 1, Has(sdp, "a=fingerprint")) << sdp;
    EXPECT_EQ(mode == 1, Has(sdp, "a=setup")) << sdp;
    EXPECT_FALSE(Has(sdp, "a=crypto")) << sdp;
    RecordingStreamObserver observer;
    ASSERT_EQ(0, mux->Subscribe("remote-1", &observer, nullptr, nullptr, "ev"));
    ASSERT_TRUE(inbox_.RunUntil([&mux] {
      return mux->offer_status() == kLocalDescriptionSet ||
             mux->offer_sdp().empty();
    })) << "no result of the local description";
    EXPECT_EQ(kLocalDescriptionSet, mux->offer_status())
        << testing::PrintToString(observer.lines);
    EXPECT_NE(nullptr, mux->peer_connection()->local_description());
    mux->Stop();
  }
}

}  // namespace pc_session_mux_factory_test
}  // namespace vexo
