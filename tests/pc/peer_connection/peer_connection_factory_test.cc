#include "pc/peer_connection/peer_connection_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/rtc/helpers.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "pc/api/peer_connection_factory_proxy.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/media_stream/media_stream_proxy.h"
#include "pc/transport/probe_rtp_transport_factory.h"
#include "stats/network_probe/network_probe_connection_manager.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace peer_connection_factory_test {

// Records the configuration texts it is given and where it is destroyed.
class RecordingMediaEngine : public nbr::NBRMediaEngine {
 public:
  struct Calls {
    std::mutex mutex;
    std::vector<std::string> configure;
    std::vector<std::string> audio_configure;
    std::atomic<rtc::Thread*> destroyed_on{nullptr};
  };
  RecordingMediaEngine(rtc::Thread* signaling,
                       rtc::Thread* network,
                       rtc::Thread* worker,
                       Calls* calls)
      : NBRMediaEngine(signaling,
                       network,
                       worker,
                       nullptr,
                       nullptr,
                       nullptr,
                       nbr::NBRMediaEngineOptions()),
        calls_(calls) {}
  ~RecordingMediaEngine() override {
    // A subclass stops the engine's periodic tasks before its own part goes.
    StopTasks();
    calls_->destroyed_on = rtc::Thread::Current();
  }
  int UpdateConfigure(const std::string& text) override {
    std::lock_guard<std::mutex> lock(calls_->mutex);
    calls_->configure.push_back(text);
    return 0;
  }
  int UpdateAudioConfigure(const std::string& text) override {
    std::lock_guard<std::mutex> lock(calls_->mutex);
    calls_->audio_configure.push_back(text);
    return 0;
  }

 private:
  Calls* calls_;
};

using FactoryTestLog = rtc::test::CapturingLogSink;

struct AllocatorRecord {
  int mask = -1;
  std::string agent_at_mask;
  std::string pac_at_mask;
  rtc::Thread* thread = nullptr;
};

class FactoryTestAllocator : public PortAllocator {
 public:
  explicit FactoryTestAllocator(AllocatorRecord* record)
      : PortAllocator(nullptr, nullptr), record_(record) {}
  void SetNetworkIgnoreMask(int mask) override {
    record_->mask = mask;
    record_->agent_at_mask = proxy_agent();
    record_->pac_at_mask = proxy().autoconfig_url;
    record_->thread = rtc::Thread::Current();
  }

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string&,
      int,
      const std::string&,
      const std::string&) override {
    return nullptr;
  }

 private:
  AllocatorRecord* record_;
};

PeerConnectionFactory* Internal(PeerConnectionFactoryInterface* proxy) {
  return static_cast<PeerConnectionFactory*>(
      static_cast<PeerConnectionFactoryProxyWithInternal*>(proxy)->internal());
}

// The factory on real signaling, worker and network threads.
class PeerConnectionFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(worker_->Start());
    ASSERT_TRUE(signaling_->Start());
    auto engine = std::make_unique<RecordingMediaEngine>(
        signaling_.get(), network_.get(), worker_.get(), &calls_);
    engine_ = engine.get();
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), nullptr, std::move(engine));
    ASSERT_TRUE(factory_);
  }
  void TearDown() override {
    factory_ = nullptr;
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }

  RecordingMediaEngine::Calls calls_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  RecordingMediaEngine* engine_ = nullptr;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
};

TEST_F(PeerConnectionFactoryTest, GivenThreadsCreateNoThread) {
  PeerConnectionFactory* factory = Internal(factory_.get());
  const FactoryContext* context = factory->context().get();
  EXPECT_EQ(nullptr, context->owned_network_thread());
  EXPECT_EQ(nullptr, context->owned_worker_thread());
  EXPECT_FALSE(context->wraps_current_thread());
  EXPECT_EQ(signaling_.get(), context->signaling_thread());
  EXPECT_EQ(engine_, factory_->media_engine());
}

TEST_F(PeerConnectionFactoryTest, ReleaseDestroysMediaEngineOnWorker) {
  factory_ = nullptr;
  EXPECT_EQ(worker_.get(), calls_.destroyed_on.load());
}

TEST_F(PeerConnectionFactoryTest, ChannelProfileSixBecomesThree) {
  const struct {
    int32_t given;
    int32_t expected;
  } cases[] = {{0, 0}, {3, 3}, {5, 5}, {6, 3}, {7, 7}};
  for (const auto& c : cases) {
    factory_->SetChannelProfileClientRole(c.given, 2);
    EXPECT_EQ(c.expected, engine_->global_context()->channel_profile())
        << c.given;
    EXPECT_EQ(2, engine_->global_context()->client_role());
  }
}

TEST_F(PeerConnectionFactoryTest, ConfigMessageBodyAppliedOnlyWhenJson) {
  const struct {
    const char* name;
    const char* content_type;
    const char* body;
    bool join_applied;
    bool audio_applied;
  } cases[] = {
      {"joinRoom", "application/json", R"({"a":1})", true, false},
      {"joinRoom", "application/json", "", true, false},
      {"updateAudioConfig", "application/json", R"({"b":2})", false, true},
      {"updateAudioConfig", "application/json", "{", false, false},
      {"joinRoom", "text/plain", R"({"a":1})", false, false},
      {"other", "application/json", R"({"a":1})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.content_type + " " + c.body);
    calls_.configure.clear();
    calls_.audio_configure.clear();
    factory_->OnConfigMessage(
        ConfigMessage(c.name, c.body, c.content_type, "signalserver"));
    EXPECT_EQ(c.join_applied ? 1u : 0u, calls_.configure.size());
    EXPECT_EQ(c.audio_applied ? 1u : 0u, calls_.audio_configure.size());
    if (c.join_applied) {
      EXPECT_EQ(c.body, calls_.configure[0]);
    }
  }
}

TEST_F(PeerConnectionFactoryTest, ConfigMessageLogLines) {
  {
    FactoryTestLog log;
    factory_->OnConfigMessage(
        ConfigMessage("joinRoom", R"({"x":1})", "signalserver"));
    EXPECT_TRUE(log.Contains(
        "OnConfigMessage: Json msg from: signalserver, {\"x\":1}"));
    EXPECT_TRUE(log.Contains(
        "OnConfigMessage:(msgid:2001[joinroom:2001,changecodec:2002])"));
  }
  {
    FactoryTestLog log;
    factory_->OnConfigMessage(
        ConfigMessage("updateAudioConfig", R"({"x":1})", "signalserver"));
    EXPECT_TRUE(log.Contains("Failed to parse ConfigMessage"));
  }
}

TEST_F(PeerConnectionFactoryTest, ChangeCodecSetsRoomAudioCodec) {
  const struct {
    const char* codec;
    int32_t id;
  } cases[] = {{"PCMU", 10003}, {"opus", 10001}, {"XYZ", 0}};
  for (const auto& c : cases) {
    std::string body =
        std::string(
            R"({"type":"changeCodec","body":{"media":"audio","codec":")") +
        c.codec + "\"}}";
    factory_->OnConfigMessage(ConfigMessage("cmd", body, "signalserver"));
    EXPECT_EQ(c.id, engine_->global_context()->audio_codec()) << c.codec;
  }
}

TEST_F(PeerConnectionFactoryTest, CapabilitiesSameBothWaysDataEmpty) {
  EXPECT_EQ(factory_->GetRtpSenderCapabilities(MEDIA_TYPE_VIDEO),
            factory_->GetRtpReceiverCapabilities(MEDIA_TYPE_VIDEO));
  EXPECT_EQ(factory_->GetRtpSenderCapabilities(MEDIA_TYPE_AUDIO),
            factory_->GetRtpReceiverCapabilities(MEDIA_TYPE_AUDIO));
  RtpCapabilities data = factory_->GetRtpSenderCapabilities(MEDIA_TYPE_DATA);
  EXPECT_TRUE(data.codecs.empty());
  EXPECT_TRUE(data.header_extensions.empty());
}

TEST_F(PeerConnectionFactoryTest, VideoSourcesAreNeverMade) {
  EXPECT_EQ(nullptr, factory_->CreateVideoSource(
                         std::unique_ptr<VideoCapturer>(new VideoCapturer)));
  EXPECT_EQ(nullptr,
            factory_->CreateVideoSource(
                std::unique_ptr<VideoCapturer>(new VideoCapturer), nullptr));
  EXPECT_EQ(nullptr, factory_->CreateVideoSource(new VideoCapturer));
}

TEST_F(PeerConnectionFactoryTest, LocalStreamIsProxiedOnSignaling) {
  rtc::scoped_refptr<MediaStreamInterface> stream =
      factory_->CreateLocalMediaStream("local");
  ASSERT_TRUE(stream);
  EXPECT_EQ("local", stream->id());
  auto* proxy = static_cast<MediaStreamProxyWithInternal*>(stream.get());
  EXPECT_EQ(signaling_.get(), proxy->primary_thread());
}

TEST_F(PeerConnectionFactoryTest, AudioSourceKeepsOptions) {
  AudioOptions options;
  options.aec = false;
  rtc::scoped_refptr<AudioSourceInterface> source =
      factory_->CreateAudioSource(options);
  ASSERT_TRUE(source);
  EXPECT_EQ(options, source->options());
  EXPECT_FALSE(source->remote());
}

TEST_F(PeerConnectionFactoryTest, AudioTrackIsProxiedAndCopiesItsId) {
  std::string id = "mic";
  rtc::scoped_refptr<AudioTrackInterface> track =
      factory_->CreateAudioTrack(id, factory_->CreateAudioSource({}));
  id = "changed";
  ASSERT_TRUE(track);
  EXPECT_EQ("audio", track->kind());
  EXPECT_EQ("mic", track->id());
  EXPECT_TRUE(track->enabled());
  EXPECT_EQ(TrackState::kLive, track->state());
  // A video track needs a source.
  EXPECT_FALSE(factory_->CreateVideoTrack("cam", nullptr));
}

TEST_F(PeerConnectionFactoryTest, AllocatorGetsProxySettingsFirst) {
  AllocatorRecord record;
  RTCConfiguration configuration;
  configuration.proxy.autoconfig_url = "http://127.0.0.1/proxy.pac";
  // Without an observer the peer connection refuses to initialize: no
  // connection, but the allocator had its proxy settings, then its ignore
  // mask, on the network thread.
  EXPECT_EQ(nullptr,
            factory_->CreatePeerConnection(
                configuration, std::make_unique<FactoryTestAllocator>(&record),
                nullptr, nullptr));
  EXPECT_EQ(16, record.mask);
  EXPECT_EQ("proxy", record.agent_at_mask);
  EXPECT_EQ("http://127.0.0.1/proxy.pac", record.pac_at_mask);
  EXPECT_EQ(network_.get(), record.thread);
}

TEST_F(PeerConnectionFactoryTest, MediaEngineOperationsRunOnWorker) {
  nbr::NBRMediaTransportOptions transport;
  factory_->set_media_transport_options(transport);
  EXPECT_EQ(worker_.get(), engine_->worker_thread());
  factory_->SetClientMinJbDelay(300);
  EXPECT_EQ(300, engine_->global_context()->min_jb_ms_by_sdk());
  factory_->SetEnableScreenCastP2P(true);
  EXPECT_TRUE(engine_->global_context()->screen_cast_p2p());
}

// The probe connection as the probe pipeline reaches it: its packet
// transport is a DTLS transport, read where the pipeline asks for it.
class FactoryTestProbeConnection : public ProbeTransportProvider {
 public:
  std::shared_ptr<void> GetTransport() override {
    read_on = rtc::Thread::Current();
    return std::shared_ptr<DtlsTransportInternal>(dtls);
  }
  std::shared_ptr<DtlsTransport> dtls;
  std::atomic<rtc::Thread*> read_on{nullptr};
};

// The probe pipeline takes the probe connection's DTLS transport on the
// network thread when it starts and builds its RTP transport over it (plain
// RTP: this DTLS transport has no certificate). It keeps the factory and so
// the media engine alive until it goes.
TEST_F(PeerConnectionFactoryTest, ProbePipelineRunsOverTheProbeConnection) {
  ProbePipelineConfig config;
  config.probe_uplink = true;
  config.expected_uplink_bitrate = 1000;
  config.probe_downlink = true;
  config.expected_downlink_biterate = 1000;
  EXPECT_FALSE(factory_->CreateProbePipeline(config)) << "no probe connection";

  FactoryTestProbeConnection connection;
  network_->Invoke<void>(RTC_FROM_HERE, [&connection] {
    connection.dtls = std::make_shared<DtlsTransport>(
        std::make_unique<P2PTransportChannel>("audio", 1, nullptr));
  });
  config.transport_provider = &connection;
  auto rtp = std::make_shared<ProbeRtpTransportFactory>();
  config.rtp_transport = rtp;
  std::unique_ptr<ProbePipeline> pipeline =
      factory_->CreateProbePipeline(config);
  ASSERT_TRUE(pipeline);
  pipeline->Start([](int32_t, int32_t, int32_t, double, int32_t, int32_t) {});
  EXPECT_EQ(network_.get(), connection.read_on.load());
  EXPECT_EQ(std::shared_ptr<DtlsTransportInternal>(connection.dtls),
            rtp->dtls_transport());

  factory_ = nullptr;
  EXPECT_EQ(nullptr, calls_.destroyed_on.load()) << "the pipeline holds it";
  pipeline->Stop();
  pipeline.reset();
  EXPECT_EQ(worker_.get(), calls_.destroyed_on.load());
  network_->Invoke<void>(RTC_FROM_HERE,
                         [&connection] { connection.dtls.reset(); });
}

// A probe connection without a packet transport: the pipeline is made but
// its start is refused (logged), and stopping it is harmless.
TEST_F(PeerConnectionFactoryTest, ProbePipelineWithoutTransportDoesNotStart) {
  FactoryTestProbeConnection connection;
  ProbePipelineConfig config;
  config.probe_downlink = true;
  config.expected_downlink_biterate = 1000;
  config.transport_provider = &connection;
  std::unique_ptr<ProbePipeline> pipeline =
      factory_->CreateProbePipeline(config);
  ASSERT_TRUE(pipeline);
  pipeline->Start([](int32_t, int32_t, int32_t, double, int32_t, int32_t) {});
  EXPECT_EQ(network_.get(), connection.read_on.load());
  pipeline->Stop();
}

TEST(PeerConnectionFactoryNoThreadsTest, CreatesThreadsAndWrapsCaller) {
  // A plain OS thread has no Thread: the context wraps it and unwraps it
  // when the factory goes.
  std::thread runner([] {
    ASSERT_EQ(nullptr, rtc::ThreadManager::Instance()->CurrentThread());
    rtc::scoped_refptr<PeerConnectionFactoryInterface> factory =
        CreatePeerConnectionFactory(PeerConnectionFactoryDependencies());
    ASSERT_TRUE(factory);
    const FactoryContext* context = Internal(factory.get())->context().get();
    EXPECT_EQ(context->network_thread(), context->owned_network_thread());
    EXPECT_EQ(context->worker_thread(), context->owned_worker_thread());
    EXPECT_TRUE(context->wraps_current_thread());
    EXPECT_EQ("pc_network_thread", context->network_thread()->name());
    EXPECT_EQ("pc_worker_thread", context->worker_thread()->name());
    EXPECT_TRUE(context->signaling_thread()->IsCurrent());
    EXPECT_TRUE(factory->media_engine());
    factory = nullptr;
    EXPECT_EQ(nullptr, rtc::ThreadManager::Instance()->CurrentThread());
  });
  runner.join();
}

TEST(PeerConnectionFactoryNoThreadsTest, TimeSeedKeepsSecureGenerator) {
  std::thread runner([] {
    rtc::scoped_refptr<PeerConnectionFactoryInterface> factory =
        CreatePeerConnectionFactory(PeerConnectionFactoryDependencies());
    ASSERT_TRUE(factory);
    factory = nullptr;
  });
  runner.join();
  // A time-seeded generator would repeat for equal seeds; the secure one
  // gives distinct texts.
  EXPECT_NE(rtc::CreateRandomString(32), rtc::CreateRandomString(32));
}

// The decoder preferences force each codec whose decoder is given to
// hardware or software decoding; without preferences nothing is forced.
TEST(VideoDecoderFlagsTest, ForcedImplementationsOfTheDecodeConfiguration) {
  struct Case {
    VideoDecoderFlags flags;
    std::optional<bool> h264;
    std::optional<bool> vc1;
  } cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{true, true, false, false, true, true}, true, std::nullopt},
      {{false, false, true, true, true, true}, std::nullopt, true},
      {{true, false, true, false, true, false}, false, false},
      {{true, false, true, true, true, true}, false, true},
      // Flags without the preferences-given mark force nothing.
      {{true, true, true, true, false, false}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    nbr::NBRVideoRecvSettings settings;
    settings.decode.h264_forced_hardware = true;  // replaced or cleared
    ApplyVideoDecoderFlags(c.flags, &settings);
    EXPECT_EQ(c.h264, settings.decode.h264_forced_hardware);
    EXPECT_EQ(c.vc1, settings.decode.vexovc1_forced_hardware);
  }
  ApplyVideoDecoderFlags(VideoDecoderFlags(), nullptr);
}

}  // namespace peer_connection_factory_test
}  // namespace vexo
