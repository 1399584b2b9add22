#include "pc/peer_connection/nbr_peer_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/net_event_sink.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "pc/api/peer_connection_factory_proxy.h"
#include "pc/api/peer_connection_proxy.h"
#include "pc/api/stats_report_callback.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/video_track.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/rtp/rtp_sender.h"
#include "pc/rtp/rtp_transceiver_proxy.h"
#include "pc/sdp/webrtc_session_description_factory.h"

namespace vexo {
namespace nbr_peer_connection_test {

// Records every notification, in order, with the thread it arrived on.
class RecordingObserver : public PeerConnectionObserver {
 public:
  void OnIceConnectionStateChanged(int32_t state) override {
    Add("ice:" + std::to_string(state));
  }
  void OnStandardizedIceStateChanged(int32_t state) override {
    Add("std:" + std::to_string(state));
  }
  void OnPeerConnectionStateChanged(int32_t state) override {
    Add("pc:" + std::to_string(state));
  }
  void OnIceGatheringStateChanged(int32_t state) override {
    Add("gathering:" + std::to_string(state));
  }
  void OnIceMediaStateChanged(bool connected, int64_t detail) override {
    Add(std::string("media:") + (connected ? "1" : "0") + "/" +
        std::to_string(detail));
  }
  void OnCandidatesRemoved(const std::vector<Candidate>& c) override {
    Add("removed:" + std::to_string(c.size()));
  }
  void OnUsagePatternMatched(int32_t bits) override {
    Add("usage:" + std::to_string(bits));
  }
  void OnAudioVolumeReport(const RemoteAudioVolumeReport&) override {
    Add("volume");
  }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(events_);
  }
  std::vector<rtc::Thread*> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    threads_.push_back(rtc::Thread::Current());
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<rtc::Thread*> threads_;
};

class RecordingNetEvents : public rtc::NetEventSink {
 public:
  void OnEngineEvent(const std::string&, const std::string&) override {}
  void OnNetEvent(const std::string& name, const std::string& body) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(name + " " + body);
  }
  void OnBandwidthStateChangeEvent(int) override {}
  void OnProxyEvent(const std::string&,
                    const std::string&,
                    const std::string&,
                    const std::string&,
                    int,
                    int64_t) override {}
  std::mutex mutex;
  std::vector<std::string> events;
};

class RecordingDescriptionObserver : public SetSessionDescriptionObserver {
 public:
  void OnSuccess() override { outcome = "success"; }
  void OnFailure(RTCError error) override {
    outcome = std::string("failure:") + error.message();
    thread = rtc::Thread::Current();
  }
  std::string outcome;
  rtc::Thread* thread = nullptr;
};

NBRPeerConnection* Internal(PeerConnectionInterface* proxy) {
  return static_cast<NBRPeerConnection*>(
      static_cast<PeerConnectionProxyWithInternal*>(proxy)->internal());
}

// The real factory on real signaling, worker and network threads, and one
// peer connection made by it.
class NBRPeerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(worker_->Start());
    ASSERT_TRUE(signaling_->Start());
    auto engine = std::make_unique<nbr::NBRMediaEngine>(
        signaling_.get(), network_.get(), worker_.get(), nullptr, nullptr,
        nullptr, nbr::NBRMediaEngineOptions());
    engine_ = engine.get();
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), nullptr, std::move(engine));
    ASSERT_TRUE(factory_);
  }
  void TearDown() override {
    pc_ = nullptr;
    factory_ = nullptr;
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }

  rtc::scoped_refptr<PeerConnectionInterface> Create(
      const RTCConfiguration& configuration = RTCConfiguration()) {
    return factory_->CreatePeerConnection(
        configuration, PeerConnectionDependencies(&observer_));
  }
  void CreateDefault() {
    pc_ = Create();
    ASSERT_TRUE(pc_);
    internal_ = Internal(pc_.get());
  }
  template <typename Fn>
  void OnSignaling(Fn&& fn) {
    signaling_->Invoke(RTC_FROM_HERE, std::forward<Fn>(fn));
  }

  RecordingObserver observer_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  nbr::NBRMediaEngine* engine_ = nullptr;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  NBRPeerConnection* internal_ = nullptr;
};

TEST_F(NBRPeerConnectionTest, FactoryHandsOutInitializedProxy) {
  CreateDefault();
  auto* proxy = static_cast<PeerConnectionProxyWithInternal*>(pc_.get());
  EXPECT_TRUE(proxy->HasOneRef());
  {
    rtc::scoped_refptr<PeerConnectionInterface> second = pc_;
    EXPECT_FALSE(proxy->HasOneRef());
  }
  EXPECT_EQ(signaling_.get(), pc_->signaling_thread());
  EXPECT_EQ(signaling_.get(), proxy->primary_thread());
  EXPECT_NE(nullptr, internal_->transport_controller());
  EXPECT_FALSE(internal_->session_id().empty());
  EXPECT_EQ(std::string::npos, internal_->session_id().find('-'));
  // Certificates are made by the factory's generator: DTLS on; SCTP data.
  EXPECT_TRUE(internal_->dtls_enabled());
  EXPECT_EQ(NBRPeerConnection::kDataChannelSctp,
            internal_->data_channel_kind());
  // Shared socket, IPv6 and IPv6 on Wi-Fi; candidate filter of "all".
  EXPECT_EQ(0x4140u, internal_->port_allocator_flags() & 0x4140u);
  EXPECT_EQ(7u, internal_->port_allocator()->candidate_filter());
  EXPECT_EQ(50u, internal_->port_allocator()->step_delay());
  EXPECT_EQ(0, pc_->signaling_state());
  EXPECT_EQ(0, pc_->ice_connection_state());
  EXPECT_EQ(0, pc_->ice_gathering_state());
}

TEST_F(NBRPeerConnectionTest, AllocatorFlagsFollowConfiguration) {
  const struct {
    const char* name;
    void (*apply)(RTCConfiguration*);
    uint32_t set;
    uint32_t cleared;
    uint32_t filter;
  } kCases[] = {
      {"ipv6 off", [](RTCConfiguration* c) { c->ipv6_disabled = true; }, 0,
       0x40, 7},
      {"ipv6 wifi off",
       [](RTCConfiguration* c) { c->ipv6_on_wifi_disabled = true; }, 0x40,
       0x4000, 7},
      {"tcp off", [](RTCConfiguration* c) { c->tcp_candidates_mode = 1; }, 0x8,
       0, 7},
      {"low cost",
       [](RTCConfiguration* c) { c->high_cost_network_gathering = 1; }, 0x2000,
       0, 7},
      {"no link local",
       [](RTCConfiguration* c) { c->link_local_disabled = true; }, 0x10000, 0,
       7},
      {"relay", [](RTCConfiguration* c) { c->type = 1; }, 0, 0, 4},
      {"no host", [](RTCConfiguration* c) { c->type = 2; }, 0, 0, 6},
      {"none", [](RTCConfiguration* c) { c->type = 0; }, 0, 0, 0},
      {"unknown", [](RTCConfiguration* c) { c->type = 9; }, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RTCConfiguration configuration;
    c.apply(&configuration);
    auto pc = Create(configuration);
    ASSERT_TRUE(pc);
    NBRPeerConnection* internal = Internal(pc.get());
    EXPECT_EQ(c.set, internal->port_allocator_flags() & c.set);
    EXPECT_EQ(0u, internal->port_allocator_flags() & c.cleared);
    EXPECT_EQ(c.filter, internal->port_allocator()->candidate_filter());
  }
}

TEST_F(NBRPeerConnectionTest, InitializeRefusalsGiveNoProxy) {
  RTCConfiguration regather;
  regather.ice_regather_interval_range = std::make_pair(1000, 2000);
  EXPECT_EQ(nullptr, Create(regather));
  // Without an observer.
  EXPECT_EQ(nullptr,
            factory_->CreatePeerConnection(
                RTCConfiguration(), PeerConnectionDependencies(nullptr)));
  // The same range with continual gathering passes.
  regather.continual_gathering_policy = 1;
  EXPECT_NE(nullptr, Create(regather));
}

TEST_F(NBRPeerConnectionTest, InitializeWithoutAllocatorCreatesNoController) {
  auto context =
      static_cast<PeerConnectionFactory*>(
          static_cast<PeerConnectionFactoryProxyWithInternal*>(factory_.get())
              ->internal())
          ->context();
  OnSignaling([&] {
    rtc::scoped_refptr<NBRPeerConnection> pc(
        new NBRPeerConnection(nullptr, context, nullptr, nullptr));
    EXPECT_FALSE(pc->Initialize(RTCConfiguration(),
                                PeerConnectionDependencies(&observer_)));
    EXPECT_EQ(nullptr, pc->transport_controller());
  });
}

TEST_F(NBRPeerConnectionTest, SetConfigurationChecksInOrder) {
  CreateDefault();
  const struct {
    const char* name;
    void (*apply)(RTCConfiguration*);
    bool ok;
    RTCErrorType type;
  } kCases[] = {
      {"bundle", [](RTCConfiguration* c) { c->bundle_mode = 1; }, false,
       RTCErrorType::INVALID_MODIFICATION},
      {"semantics", [](RTCConfiguration* c) { c->sdp_semantics = 1; }, false,
       RTCErrorType::INVALID_MODIFICATION},
      {"regather once",
       [](RTCConfiguration* c) {
         c->ice_regather_interval_range = std::make_pair(1, 2);
       },
       false, RTCErrorType::INVALID_PARAMETER},
      {"pool too large",
       [](RTCConfiguration* c) { c->candidate_pool_size = 65536; }, false,
       RTCErrorType::INVALID_RANGE},
      {"pool negative",
       [](RTCConfiguration* c) { c->candidate_pool_size = -1; }, false,
       RTCErrorType::INVALID_RANGE},
      {"pool small", [](RTCConfiguration* c) { c->candidate_pool_size = 2; },
       true, RTCErrorType::NONE},
      {"servers",
       [](RTCConfiguration* c) {
         IceServer server;
         server.server_urls = {"stun:127.0.0.1:3478"};
         c->servers = {server};
         c->candidate_pool_size = 0;
       },
       true, RTCErrorType::NONE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RTCConfiguration configuration = pc_->GetConfiguration();
    c.apply(&configuration);
    RTCError error(RTCErrorType::INTERNAL_ERROR, "unset");
    EXPECT_EQ(c.ok, pc_->SetConfiguration(configuration, &error));
    EXPECT_EQ(c.type, error.type());
    if (c.ok) {
      EXPECT_EQ(configuration, pc_->GetConfiguration());
    }
  }
  EXPECT_EQ(1u, pc_->GetConfiguration().servers.size());
  // The form without an error output answers the same.
  RTCConfiguration bundle = pc_->GetConfiguration();
  bundle.bundle_mode = 1;
  EXPECT_FALSE(pc_->SetConfiguration(bundle));
  pc_->Close();
  RTCError error;
  EXPECT_FALSE(pc_->SetConfiguration(pc_->GetConfiguration(), &error));
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error.type());
}

// Keeps its settings and makes no sessions, so a large pool costs nothing.
class SettingsOnlyAllocator : public PortAllocator {
 public:
  SettingsOnlyAllocator() : PortAllocator(nullptr, nullptr) {}

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string&,
      int,
      const std::string&,
      const std::string&) override {
    return nullptr;
  }
};

TEST_F(NBRPeerConnectionTest, LargestCandidatePoolPassesRangeCheck) {
  PeerConnectionDependencies dependencies(&observer_);
  dependencies.allocator = std::make_unique<SettingsOnlyAllocator>();
  pc_ = factory_->CreatePeerConnection(RTCConfiguration(),
                                       std::move(dependencies));
  ASSERT_TRUE(pc_);
  RTCConfiguration configuration = pc_->GetConfiguration();
  configuration.candidate_pool_size = 65535;
  RTCError error(RTCErrorType::INTERNAL_ERROR, "unset");
  EXPECT_TRUE(pc_->SetConfiguration(configuration, &error));
  EXPECT_TRUE(error.ok());
  EXPECT_EQ(65535,
            Internal(pc_.get())->port_allocator()->candidate_pool_size());
}

TEST_F(NBRPeerConnectionTest, LowLatencyProfileOverridesIceConfig) {
  CreateDefault();
  RTCConfiguration configuration;
  configuration.inactive_timeout = 3000;
  configuration.socket_recv_buffer = 1000;
  IceConfig plain = internal_->BuildIceConfig(configuration);
  EXPECT_EQ(3000, *plain.inactive_timeout);
  EXPECT_EQ(1000, *plain.socket_recv_buffer_size);
  EXPECT_FALSE(plain.unreliable_as_writable);
  engine_->global_context()->set_channel_profile(
      NBRPeerConnection::CHANNEL_PROFILE_LOW_LATENCY, 0);
  IceConfig low = internal_->BuildIceConfig(configuration);
  EXPECT_EQ(5242880, *low.socket_recv_buffer_size);
  EXPECT_EQ(12000, *low.inactive_timeout);
  EXPECT_EQ(12000, *low.ice_media_timeout);
  EXPECT_TRUE(low.unreliable_as_writable);
}

TEST_F(NBRPeerConnectionTest, SetBitrateChecks) {
  CreateDefault();
  const struct {
    std::optional<int> min, start, max;
    const char* refusal;  // null: accepted
  } kCases[] = {
      {100000, 50000, std::nullopt, "start_bitrate_bps < min_bitrate_bps"},
      {0, std::nullopt, std::nullopt, nullptr},
      {std::nullopt, std::nullopt, -1, "max_bitrate_bps < 0"},
      {-1, std::nullopt, std::nullopt, "min_bitrate_bps <= 0"},
      {std::nullopt, -5, std::nullopt, "curent_bitrate_bps < 0"},
      {std::nullopt, 500, 400, "max_bitrate_bps < start_bitrate_bps"},
      {300, std::nullopt, 200, "max_bitrate_bps < min_bitrate_bps"},
      {100, 200, 300, nullptr},
  };
  for (const auto& c : kCases) {
    BitrateSettings settings;
    settings.min_bitrate_bps = c.min;
    settings.start_bitrate_bps = c.start;
    settings.max_bitrate_bps = c.max;
    RTCError error = pc_->SetBitrate(settings);
    // The range form through the proxy answers the same.
    RTCError range = pc_->SetBitrateRange(c.min, c.start, c.max);
    if (c.refusal) {
      EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
      EXPECT_STREQ(c.refusal, error.message());
      EXPECT_STREQ(c.refusal, range.message());
    } else {
      EXPECT_TRUE(error.ok()) << error.message();
      EXPECT_TRUE(range.ok());
    }
  }
  // Called on the signaling thread it returns the worker thread's answer.
  OnSignaling([&] {
    BitrateSettings settings;
    settings.max_bitrate_bps = -1;
    EXPECT_STREQ("max_bitrate_bps < 0",
                 internal_->SetBitrate(settings).message());
  });
}

TEST_F(NBRPeerConnectionTest, IceStatesReachObserverAndNetworkEvents) {
  CreateDefault();
  RecordingNetEvents net;
  rtc::NetEventSink::SetSink(&net);
  observer_.Take();
  OnSignaling([&] {
    // Connecting while new changes nothing.
    internal_->OnTransportControllerConnectionState(kAggregateIceConnecting);
    // Completed while new: new => connected, then connected => completed.
    internal_->OnTransportControllerConnectionState(kAggregateIceCompleted);
    internal_->OnTransportControllerConnectionState(kAggregateIceCompleted);
    internal_->OnTransportControllerConnectionState(kAggregateIceConnecting);
    internal_->OnTransportControllerConnectionState(kAggregateIceFailed);
    internal_->OnTransportControllerStandardizedIceConnectionState(1);
    internal_->OnTransportControllerStandardizedIceConnectionState(1);
    internal_->OnTransportControllerPeerConnectionState(2);
    internal_->OnTransportControllerGatheringState(1);
    internal_->OnTransportControllerGatheringState(7);
    internal_->OnTransportControllerGatheringState(2);
    internal_->OnTransportControllerIceMediaState(1, 42);
    internal_->OnTransportControllerIceMediaState(0, 7);
    internal_->OnTransportControllerIceMediaState(3, 7);
  });
  rtc::NetEventSink::SetSink(nullptr);
  EXPECT_EQ((std::vector<std::string>{
                "ice:2", "ice:3", "ice:5", "ice:4", "std:1", "pc:2",
                "gathering:1", "gathering:2", "media:1/42", "media:0/7"}),
            observer_.Take());
  for (rtc::Thread* thread : observer_.threads())
    EXPECT_EQ(signaling_.get(), thread);
  ASSERT_EQ(4u, net.events.size());
  EXPECT_NE(std::string::npos, net.events[0].find("ice_state_change"));
  EXPECT_NE(std::string::npos,
            net.events[0].find("\"cur_state\" : \"connected\""));
  EXPECT_NE(std::string::npos, net.events[0].find("\"prev_state\" : \"new\""));
  EXPECT_NE(std::string::npos, net.events[0].find("\"reason\" : \"normal\""));
  EXPECT_NE(std::string::npos,
            net.events[1].find("\"cur_state\" : \"completed\""));
  EXPECT_NE(std::string::npos,
            net.events[2].find("\"cur_state\" : \"disconnected\""));
  EXPECT_EQ(0x200u, internal_->usage_events() & 0x200u);
}

// Each ICE connection state the peer connection reports becomes the media
// engine's link network state, which gates its network-quality rating.
TEST_F(NBRPeerConnectionTest, IceStatesBecomeTheMediaEnginesNetworkState) {
  CreateDefault();
  nbr::NBRGlobalContext* global = engine_->global_context();
  ASSERT_NE(nullptr, global);
  EXPECT_EQ(0, global->network_state.load());
  struct Step {
    int32_t aggregate;
    int32_t network_state;
  };
  const Step steps[] = {
      {kAggregateIceConnected, 2},
      {kAggregateIceCompleted, 3},
      {kAggregateIceConnecting, 5},  // disconnected
      {kAggregateIceFailed, 4},
  };
  for (const Step& step : steps) {
    OnSignaling([&] {
      internal_->OnTransportControllerConnectionState(step.aggregate);
    });
    EXPECT_EQ(step.network_state, global->network_state.load())
        << step.aggregate;
  }
}

TEST_F(NBRPeerConnectionTest, CandidatesRemovedNeedTransportNames) {
  CreateDefault();
  observer_.Take();
  Candidate named;
  named.set_transport_name("audio");
  Candidate unnamed;
  OnSignaling([&] {
    internal_->OnTransportControllerCandidatesRemoved({named, unnamed});
    internal_->OnTransportControllerCandidatesRemoved({named, named});
  });
  EXPECT_EQ((std::vector<std::string>{"removed:2"}), observer_.Take());
}

TEST_F(NBRPeerConnectionTest, TransportChangesAreRecordedPerMid) {
  CreateDefault();
  OnSignaling([&] {
    auto* first = reinterpret_cast<RtpTransport*>(0x1000);
    auto* second = reinterpret_cast<RtpTransport*>(0x2000);
    EXPECT_TRUE(
        internal_->OnTransportChanged("video", first, nullptr, nullptr));
    EXPECT_TRUE(internal_->OnTransportChanged("data", first, nullptr, nullptr));
    EXPECT_EQ(first, internal_->rtp_transports().at("video"));
    EXPECT_TRUE(
        internal_->OnTransportChanged("video", second, nullptr, nullptr));
    EXPECT_EQ(second, internal_->rtp_transports().at("video"));
    // A replacement for "data" in Plan B is refused and only logged.
    EXPECT_TRUE(
        internal_->OnTransportChanged("data", second, nullptr, nullptr));
    EXPECT_EQ(first, internal_->rtp_transports().at("data"));
    EXPECT_TRUE(
        internal_->OnTransportChanged("video", nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, internal_->rtp_transports().count("video"));
  });
  // A mid without an RTP transport takes no packet.
  const uint8_t packet[4] = {0x80, 0, 0, 1};
  EXPECT_FALSE(pc_->OnPacketReceived(packet, sizeof(packet), "video"));
}

TEST_F(NBRPeerConnectionTest, CloseNotifiesOnceAndRefusesAfterwards) {
  CreateDefault();
  observer_.Take();
  pc_->Close();
  // Close is no pattern of an unanswered connection: no usage report.
  EXPECT_EQ((std::vector<std::string>{"ice:6", "pc:5", "gathering:2"}),
            observer_.Take());
  pc_->Close();
  EXPECT_TRUE(observer_.Take().empty());
  EXPECT_EQ(5, pc_->signaling_state());
  EXPECT_EQ(6, pc_->ice_connection_state());
  EXPECT_EQ(5, pc_->peer_connection_state());
  // Controller events after Close reach nobody.
  OnSignaling([&] {
    internal_->OnTransportControllerConnectionState(kAggregateIceConnected);
    internal_->OnTransportControllerGatheringState(1);
  });
  EXPECT_TRUE(observer_.Take().empty());
  auto track = AudioTrack::Create("a");
  auto added = pc_->AddTrack(track, {"s"});
  EXPECT_EQ(RTCErrorType::INVALID_STATE, added.error().type());
  EXPECT_STREQ("PeerConnection is closed.", added.error().message());
  EXPECT_EQ(nullptr, pc_->CreateSender("audio", "s"));
}

TEST_F(NBRPeerConnectionTest, TrackRefusalsInOrder) {
  CreateDefault();
  auto audio = AudioTrack::Create("a");
  auto no_track = pc_->AddTrack(nullptr, {"s"});
  EXPECT_STREQ("Track is null.", no_track.error().message());
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, no_track.error().type());
  EXPECT_STREQ("Sender is null.", pc_->RemoveTrackNew(nullptr).message());
  EXPECT_FALSE(pc_->RemoveTrack(nullptr));
  EXPECT_STREQ("track is null", pc_->AddTransceiver(nullptr).error().message());
  EXPECT_STREQ(
      "media type is not audio or video",
      pc_->AddTransceiver(static_cast<MediaType>(2)).error().message());
  pc_->Close();
  // After Close the null track is still refused first.
  EXPECT_STREQ("Track is null.",
               pc_->AddTrack(nullptr, {"s"}).error().message());
  EXPECT_STREQ("Sender is null.", pc_->RemoveTrackNew(nullptr).message());
}

TEST_F(NBRPeerConnectionTest, StreamsAndSubscribeTypes) {
  CreateDefault();
  auto stream = MediaStream::Create("s");
  EXPECT_TRUE(pc_->AddStream(stream.get()));
  EXPECT_FALSE(pc_->AddStream(stream.get()));
  EXPECT_EQ(1u, pc_->local_streams()->count());
  EXPECT_EQ(0u, pc_->remote_streams()->count());
  pc_->RemoveStream(stream.get());
  EXPECT_EQ(0u, pc_->local_streams()->count());
  pc_->SetStreamSubscribeType("s", 2);
  pc_->SetStreamSubscribeType("s", 1);
  OnSignaling([&] {
    EXPECT_EQ(1, internal_->subscribe_type("s"));
    EXPECT_EQ(-1, internal_->subscribe_type("t"));
  });
}

TEST_F(NBRPeerConnectionTest, DescriptionResultsArriveOnSignalingThread) {
  CreateDefault();
  rtc::scoped_refptr<RecordingDescriptionObserver> observer(
      new rtc::RefCountedObject<RecordingDescriptionObserver>());
  OnSignaling([&] {
    internal_->PostSetSessionDescriptionFailure(
        observer.get(), RTCError(RTCErrorType::INVALID_PARAMETER, "bad"));
    // Posted, not called at once.
    EXPECT_EQ("", observer->outcome);
  });
  // A synchronous call may run before posted messages: let the signaling
  // thread go round until the posted result has run (bounded).
  // The outcome is read on the signaling thread, which writes it.
  auto drain_until = [&](const std::string& outcome) {
    bool done = false;
    for (int i = 0; i < 1000 && !done; ++i)
      OnSignaling([&] { done = observer->outcome == outcome; });
  };
  drain_until("failure:bad");
  EXPECT_EQ("failure:bad", observer->outcome);
  EXPECT_EQ(signaling_.get(), observer->thread);
  OnSignaling(
      [&] { internal_->PostSetSessionDescriptionSuccess(observer.get()); });
  drain_until("success");
  EXPECT_EQ("success", observer->outcome);
}

TEST_F(NBRPeerConnectionTest, UsagePatternReportOnRequest) {
  CreateDefault();
  observer_.Take();
  // A candidate gathered alone matches nothing; with a local description
  // and no remote one it is the reported pattern.
  OnSignaling([&] {
    internal_->NoteUsageEvent(0x80);
    internal_->RequestUsagePatternReportForTesting();
  });
  OnSignaling([] {});
  EXPECT_TRUE(observer_.Take().empty());
  OnSignaling([&] {
    internal_->NoteUsageEvent(0x20);
    internal_->RequestUsagePatternReportForTesting();
  });
  OnSignaling([] {});
  EXPECT_EQ((std::vector<std::string>{"usage:160"}), observer_.Take());
  // A remote description ends the match.
  OnSignaling([&] {
    internal_->NoteUsageEvent(0x40);
    internal_->RequestUsagePatternReportForTesting();
  });
  OnSignaling([] {});
  EXPECT_TRUE(observer_.Take().empty());
}

TEST_F(NBRPeerConnectionTest, EventLogAndVolumeReportSettings) {
  CreateDefault();
  // The factory's event log records nothing, so logging never starts.
  EXPECT_FALSE(pc_->StartRtcEventLog(nullptr, 0));
  pc_->StopRtcEventLog();
  ReportAudioVolumeParameters parameters;
  parameters.interval_ms = 0;
  pc_->SetReportAudioVolumeParameters(parameters);
  pc_->SetReportAudioVolumeParameters(parameters);
  EXPECT_EQ(2, internal_->audio_volume_generation());
}

TEST_F(NBRPeerConnectionTest, SrtpRequirementAndPooledCandidates) {
  // DTLS on: SRTP is required whatever the SDES policy.
  CreateDefault();
  OnSignaling([this] {
    EXPECT_TRUE(internal_->IsSrtpRequired());
    // No candidate pool: no pooled candidate statistics.
    EXPECT_TRUE(internal_->GetPooledCandidateStats().empty());
  });
  // DTLS off: the description factory's SDES policy decides.
  RTCConfiguration no_dtls;
  no_dtls.enable_dtls_srtp = false;
  rtc::scoped_refptr<PeerConnectionInterface> plain = Create(no_dtls);
  ASSERT_TRUE(plain);
  NBRPeerConnection* internal = Internal(plain.get());
  OnSignaling([internal] {
    ASSERT_FALSE(internal->dtls_enabled());
    WebRtcSessionDescriptionFactory* factory =
        internal->sdp_handler()->session_description_factory();
    ASSERT_NE(nullptr, factory);
    for (SdesPolicy policy :
         {SdesPolicy::Disabled, SdesPolicy::Enabled, SdesPolicy::Required}) {
      factory->set_sdes_policy(policy);
      EXPECT_EQ(policy == SdesPolicy::Required, internal->IsSrtpRequired())
          << static_cast<int>(policy);
    }
  });
}

TEST_F(NBRPeerConnectionTest, DestructionDropsQueuedMessages) {
  CreateDefault();
  rtc::scoped_refptr<rtc::RefCountedObject<RecordingDescriptionObserver>>
      observer(new rtc::RefCountedObject<RecordingDescriptionObserver>());
  ReportAudioVolumeParameters parameters;
  parameters.interval_ms = 100000;
  pc_->SetReportAudioVolumeParameters(parameters);
  OnSignaling([&] {
    internal_->PostSetSessionDescriptionFailure(
        observer.get(), RTCError(RTCErrorType::INVALID_PARAMETER, "late"));
    // The last release destroys the peer connection, which drops the
    // queued result and its reference to the observer.
    pc_ = nullptr;
  });
  worker_->Invoke(RTC_FROM_HERE, [] {});
  OnSignaling([] {});
  EXPECT_EQ("", observer->outcome);
  EXPECT_TRUE(observer->HasOneReference());
}

}  // namespace nbr_peer_connection_test
}  // namespace vexo

namespace vexo {
namespace nbr_peer_connection_test {

TEST_F(NBRPeerConnectionTest, PlanBStartsWithAudioThenVideoTransceiver) {
  CreateDefault();
  auto transceivers = pc_->GetTransceivers();
  ASSERT_EQ(2u, transceivers.size());
  EXPECT_EQ(MEDIA_TYPE_AUDIO, transceivers[0]->media_type());
  EXPECT_EQ(MEDIA_TYPE_VIDEO, transceivers[1]->media_type());
  // Handed out in their proxies, bound to the signaling thread.
  auto* proxy =
      static_cast<RtpTransceiverProxyWithInternal*>(transceivers[0].get());
  EXPECT_EQ(signaling_.get(), proxy->primary_thread());
  EXPECT_FALSE(transceivers[0]->stopped());
  pc_->Close();
  EXPECT_TRUE(transceivers[0]->stopped());
  EXPECT_TRUE(transceivers[1]->stopped());

  RTCConfiguration unified;
  unified.sdp_semantics = 1;
  auto pc = Create(unified);
  ASSERT_TRUE(pc);
  EXPECT_TRUE(pc->GetTransceivers().empty());
}

TEST_F(NBRPeerConnectionTest, AddTrackGivesSenderOnceAndRemoves) {
  CreateDefault();
  auto audio = AudioTrack::Create("a");
  auto added = pc_->AddTrack(audio, {"s"});
  ASSERT_TRUE(added.ok()) << added.error().message();
  rtc::scoped_refptr<RtpSenderInterface> sender = added.MoveValue();
  EXPECT_EQ("a", sender->id());
  EXPECT_EQ(1u, pc_->GetSenders().size());
  auto again = pc_->AddTrack(audio, {"s"});
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, again.error().type());
  EXPECT_STREQ("Sender already exists for track a.", again.error().message());
  // Five simulcast layers are only logged.
  SendTrackInit init;
  init.layers.resize(5);
  EXPECT_TRUE(pc_->AddTrack(VideoTrack::Create("v"), init, {"s"}).ok());
  EXPECT_TRUE(pc_->RemoveTrack(sender.get()));
  pc_->Close();
  EXPECT_STREQ("PeerConnection is closed.",
               pc_->RemoveTrackNew(sender.get()).message());
}

// What each ICE server list does to Initialize and SetConfiguration:
// parsed servers reach the allocator and its usage bits; a malformed URI
// refuses with the parser's error type.
TEST_F(NBRPeerConnectionTest, IceServerListsReachAllocatorOrRefuse) {
  struct Case {
    std::vector<std::string> urls;
    bool accepted;
    RTCErrorType error;
    uint32_t usage;
  };
  const Case cases[] = {
      {{"stun:127.0.0.1:3478"}, true, RTCErrorType::NONE, 0x2},
      {{"turn:127.0.0.1:3478?transport=udp"}, true, RTCErrorType::NONE, 0x1},
      {{"stun:127.0.0.1", "turn:127.0.0.1"}, true, RTCErrorType::NONE, 0x3},
      {{"stun:"}, false, RTCErrorType::SYNTAX_ERROR, 0},
      {{"http://127.0.0.1"}, false, RTCErrorType::SYNTAX_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urls[0]);
    RTCConfiguration configuration;
    IceServer server;
    server.server_urls = c.urls;
    server.username = "user";
    server.password = "secret";
    configuration.servers = {server};
    rtc::scoped_refptr<PeerConnectionInterface> made = Create(configuration);
    EXPECT_EQ(c.accepted, made != nullptr);
    // The same list given later: refused with the parser's type, or taken.
    CreateDefault();
    RTCError error;
    EXPECT_EQ(c.accepted, pc_->SetConfiguration(configuration, &error));
    EXPECT_EQ(c.error, error.type());
    OnSignaling([&] { EXPECT_EQ(c.usage, internal_->usage_events() & 0x3u); });
  }
}

// Statistics go to the collector; every request is answered on the
// signaling thread, a selector the connection does not hold included, and
// DropCachedStats makes the next request gather anew.
class RecordingStatsCallback : public StatsReportCallback {
 public:
  void OnStatsDelivered(
      const rtc::scoped_refptr<const RTCStatsReport>& report) override {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back(report);
    threads.push_back(rtc::Thread::Current());
    changed.notify_all();
  }
  // Waits, bounded only so that a broken run ends, for `n` reports.
  bool WaitForReports(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30),
                            [&] { return reports.size() >= n; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<rtc::scoped_refptr<const RTCStatsReport>> reports;
  std::vector<rtc::Thread*> threads;
};

TEST_F(NBRPeerConnectionTest, StatisticsRequestsReachTheCollector) {
  CreateDefault();
  rtc::scoped_refptr<RecordingStatsCallback> callback(
      new rtc::RefCountedObject<RecordingStatsCallback>());
  pc_->GetStats(callback.get());
  ASSERT_TRUE(callback->WaitForReports(1));
  // The proxy keeps the interface's empty body: the peer connection's own
  // operation drops the cached report, so the next request gathers anew.
  OnSignaling([&] { internal_->DropCachedStats(); });
  pc_->GetStats(callback.get());
  ASSERT_TRUE(callback->WaitForReports(2));
  // A sender of another connection selects nothing: an empty report.
  rtc::scoped_refptr<RtpSenderInterface> foreign =
      AudioRtpSender::Create(worker_.get(), "foreign", nullptr);
  pc_->GetStats(foreign, callback);
  ASSERT_TRUE(callback->WaitForReports(3));
  std::lock_guard<std::mutex> lock(callback->mutex);
  ASSERT_TRUE(callback->reports[0]);
  ASSERT_TRUE(callback->reports[1]);
  EXPECT_NE(callback->reports[0].get(), callback->reports[1].get());
  for (rtc::Thread* thread : callback->threads)
    EXPECT_EQ(signaling_.get(), thread);
  // The legacy form always answers false.
  EXPECT_FALSE(pc_->GetStats(static_cast<StatsObserver*>(nullptr), nullptr, 0));
}

// The full report is gathered from the media engine's statistics record,
// asked afresh for each request: a figure the engine records shows up in
// the next report.
TEST_F(NBRPeerConnectionTest, ReportReadsTheMediaEngineRecord) {
  CreateDefault();
  ASSERT_TRUE(engine_->report_manager());
  rtc::scoped_refptr<RecordingStatsCallback> callback(
      new rtc::RefCountedObject<RecordingStatsCallback>());
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    engine_->report_manager()->mutable_performance_record()->battery_level = 57;
  });
  pc_->GetStats(callback.get());
  ASSERT_TRUE(callback->WaitForReports(1));
  std::lock_guard<std::mutex> lock(callback->mutex);
  const RTCStatsReport& report = *callback->reports[0];
  EXPECT_TRUE(report.Get("RTCPeerConnection"));
  EXPECT_TRUE(report.Get("RTCPerfController"));
  const RTCStats* performance = report.Get("RTCPerformance");
  ASSERT_TRUE(performance);
  EXPECT_NE(std::string::npos,
            performance->ToJson().find("\"battery_level\":57"))
      << performance->ToJson();
}

}  // namespace nbr_peer_connection_test
}  // namespace vexo
