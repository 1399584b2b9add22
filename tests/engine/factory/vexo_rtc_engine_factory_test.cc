#include "engine/factory/vexo_rtc_engine_factory.h"

#include <memory>
#include <string>
#include <vector>

#include "audio/vexo_audio_engine_component.h"
#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/task_thread.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/components/vexo_rtc_component_manager.h"
#include "engine/engine_service_components.h"
#include "engine/media_manager/video_manager_tracks.h"
#include "gtest/gtest.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/manager/room_manager.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace vexo_rtc_engine_factory_test_unit {

using Ref = std::shared_ptr<EngineContextRef>;

// Collects engine log lines while installed.
class LogCapture {
 public:
  LogCapture() {
    SetEngineLogSink(
        [this](int32_t, const std::string& tag, const SourceLocation&,
               const std::string&,
               const std::string& text) { log_.Add(tag + "|" + text); });
  }
  ~LogCapture() { SetEngineLogSink(EngineLogSink()); }
  std::vector<std::string> Lines() { return log_.events(); }
  std::vector<std::string> Containing(const std::string& piece) {
    std::vector<std::string> found;
    for (const std::string& line : log_.events())
      if (line.find(piece) != std::string::npos)
        found.push_back(line);
    return found;
  }

 private:
  test::EventLog log_;
};

class EngineFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    InstallTelemetryRecorder();
  }
  void TearDown() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }

  // Creates an engine whose object is a plain int in slot 0.
  void* Create(const char* app_id, const char* parameters = nullptr) {
    return EngineFactory::CreateEngine(
        app_id, "CreateTestEngine", parameters,
        [this](const Ref& engine) { installed_ = engine->engine_id(); },
        [this](const Ref& engine) -> void* {
          auto object = std::make_shared<int>(7);
          engine->SetComponent(kSlotEngine, object);
          last_ = *engine;
          return object.get();
        });
  }

  void Destroy(void* object) {
    EngineFactory::DestroyEngine(object, "DestroyTestEngine", Step(), Step());
  }

  using Step = EngineFactory::Step;
  int64_t installed_ = 0;
  EngineContextRef last_{0};
};

TEST_F(EngineFactoryTest, NullArgumentsCreateNothing) {
  const int64_t before = EngineContextRegistry::Count();
  EXPECT_EQ(EngineFactory::CreateEngine(
                nullptr, "api", nullptr, [](const Ref&) {},
                [](const Ref&) -> void* { return nullptr; }),
            nullptr);
  EXPECT_EQ(EngineFactory::CreateEngine(
                "app", nullptr, nullptr, [](const Ref&) {},
                [](const Ref&) -> void* { return nullptr; }),
            nullptr);
  EXPECT_EQ(EngineContextRegistry::Count(), before);
}

TEST_F(EngineFactoryTest, CreatesEveryComponentAndTearsThemDown) {
  // Without local video tracks: the records below are the engine's own,
  // not those of the camera probe the video tracks make.
  SetDefaultVideoManagerTrackFactory(nullptr);
  void* object = Create("app");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(installed_, last_.engine_id());
  for (int32_t slot :
       {0,  1,  4,  7,  8,  9,  10, 11, 12, 13, 14, 17, 19, 20, 21, 22,
        23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 38, 39, 40})
    EXPECT_TRUE(last_.HasComponent(slot)) << "slot " << slot;
  EXPECT_FALSE(last_.HasComponent(31));
  // The start pass ran: the signaling manager is up and the factory's
  // initialization started the signaling thread and made the peer
  // connection factory on it.
  EXPECT_TRUE(
      last_.GetComponentAs<SignalingManager>(kSlotSignalingManager)->started());
  EXPECT_TRUE(
      last_.GetComponentAs<TaskThread>(kSlotPcSignalThread)->IsRunning());
  EXPECT_TRUE(
      last_.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory)
          ->factory_created());
  auto report = GetLogReportComponent(last_);
  ASSERT_NE(report, nullptr);

  std::weak_ptr<TaskQueue> worker = last_.GetWorkerQueue();
  Destroy(object);
  EXPECT_TRUE(worker.expired());
  for (int32_t slot = 0; slot <= 41; ++slot) {
    if (slot == 1 || slot == 2 || slot == 3 || slot == 41)
      continue;
    EXPECT_FALSE(last_.HasComponent(slot)) << "slot " << slot;
  }
  // The creation and teardown were recorded.
  // The signaling manager's connection attempt (access and configuration
  // requests, on its own queue) interleaves with the rest and depends on the
  // network: it is checked apart. So do the results of the session mux's
  // peer connection (its offer and ICE states), which come from the peer
  // connection's threads.
  std::vector<std::string> names;
  bool connection_attempt = false;
  // The audio engine's API-call reports come from its callback thread, in
  // no fixed order with the rest: they are left out.
  // The log report records the callback records of the bus (the signaling
  // manager's connection states among them) as they are published, on
  // their senders' queues: they are left out too.
  for (const TelemetryCall& event : RecordedCalls(report->GetEventWriter())) {
    if (event.operation == "WriteVaeApiCall" ||
        event.operation == "WriteRtcSdkCallback")
      continue;
    if (event.operation == "WriteRtcPreConnection" ||
        event.operation == "WriteRtcGetAccess" ||
        event.operation == "WriteRtcGetConfig" ||
        event.operation == "WriteRtcCreateOffer" ||
        event.operation == "WriteRtcIceState") {
      connection_attempt |= event.operation == "WriteRtcPreConnection";
      continue;
    }
    // "Name:identifying text:kind" of each event.
    const std::string& op = event.operation;
    std::string text;
    int64_t kind = 0;
    if (op == "WriteRtcInvokeStatus") {
      text = ArgText(event, 2);
      // The persistent cache's read and write records follow the keys the
      // components read and store; they are tested with the cache.
      if (text.rfind("PersistentCache", 0) == 0)
        continue;
    } else if (op == "WriteRtcSdkApiCall") {
      text = ArgText(event, 0);
    } else if (op == "WriteRtcBeginCreateOffer") {
      text =
          ArgText(event, 1) + "|" + ArgText(event, 2) + "|" + ArgText(event, 3);
      kind = ArgInt(event, 4);
    } else if (op == "WriteSdkInitEngine") {
      kind = ArgInt(event, 1);
    } else if (op == "WriteRtcAudioDevice") {
      kind = ArgInt(event, 0);
    }
    names.push_back(op.substr(5) + "Message:" + text + ":" +
                    std::to_string(kind));
  }
  EXPECT_TRUE(connection_attempt);
  // The start-up task runs on the worker queue before the stop pass; the
  // signaling manager's creation records the settings it applies.
  EXPECT_EQ(
      names,
      (std::vector<std::string>{
          "SdkInitEngineMessage::0",
          "RtcInvokeStatusMessage:SignalingManager::SetAppId:0",
          "RtcInvokeStatusMessage:SignalingManager::SetDeviceId:0",
          "RtcInvokeStatusMessage:SignalingManager::SetRtcSid:0",
          "RtcInvokeStatusMessage:SignalingManager::SetEnv:0",
          "RtcInvokeStatusMessage:SignalingManager::SetKaChannel:0",
          "RtcInvokeStatusMessage:SignalingManager::"
          "SetEnableKAMedia:0",
          // The video manager takes the effective encode profiles when the
          // media manager makes it in the create pass.
          "RtcInvokeStatusMessage:AddVideoProfilesIfNeeded:0",
          "RtcInvokeStatusMessage:GetVideoEncodeProfiles:0",
          // The configuration store's start finds no stored configuration.
          "RtcInvokeStatusMessage:NBRVpaasConfig::NBRVpaasConfig:0",
          "RtcInvokeStatusMessage:CreatePeerConnectionFactory:0",
          "RtcInvokeStatusMessage:PeerConnectionFactory."
          "createPeerConnectionFactory():0",
          // The audio manager's start: the engine has no capture device.
          "RtcAudioDeviceMessage::2",
          // The session mux starts with its initial offer.
          "RtcBeginCreateOfferMessage:||:0",
          "RtcSdkApiCallMessage:CreateTestEngine:0", "SdkInitEngineMessage::1",
          "RtcSdkApiCallMessage:DestroyTestEngine:0"}));
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  EXPECT_EQ(EngineContextRegistry::Find(last_.engine_id()), nullptr);
}

// The engine's start-up installs the local video tracks itself: this
// program links the static libraries plainly and names nothing of
// engine/video_track, so a static initialiser there would be dropped and
// the engine would have no video. A factory the process set first stays.
// (Each test runs in a process of its own.)
TEST_F(EngineFactoryTest, StartupInstallsTheVideoTracksUnlessOneIsSet) {
  void* object = Create("app");
  ASSERT_NE(object, nullptr);
  std::shared_ptr<VideoManagerTrackFactory> installed =
      GetDefaultVideoManagerTrackFactory();
  ASSERT_NE(installed, nullptr);
  Destroy(object);
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  // A later set wins, also a set of none, and later engines keep it.
  SetDefaultVideoManagerTrackFactory(nullptr);
  object = Create("app");
  EXPECT_EQ(GetDefaultVideoManagerTrackFactory(), nullptr);
  Destroy(object);
  SetDefaultVideoManagerTrackFactory(installed);
}

TEST_F(EngineFactoryTest, EngineIdsAreNeverReused) {
  void* first = Create("app");
  const int64_t first_id = last_.engine_id();
  Destroy(first);
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  void* second = Create("app");
  EXPECT_EQ(last_.engine_id(), first_id + 1);
  Destroy(second);
}

TEST_F(EngineFactoryTest, DestroyOfAnUnknownOrDestroyedAddressDoesNothing) {
  int not_an_engine = 0;
  EngineFactory::DestroyEngine(&not_an_engine, "x", Step(), Step());
  void* object = Create("app");
  bool shutdown_ran = false;
  EngineFactory::DestroyEngine(
      object, "DestroyTestEngine", [&](const Ref&) { shutdown_ran = true; },
      Step());
  EXPECT_TRUE(shutdown_ran);
  shutdown_ran = false;
  EngineFactory::DestroyEngine(
      object, "DestroyTestEngine", [&](const Ref&) { shutdown_ran = true; },
      Step());
  EXPECT_FALSE(shutdown_ran);
}

TEST_F(EngineFactoryTest, FailedFactoryStepReleasesEverything) {
  const int64_t before = EngineContextRegistry::Count();
  std::weak_ptr<TaskQueue> worker;
  std::shared_ptr<void> worker_thread_holder;
  bool final_ran = false;
  void* object = EngineFactory::CreateEngine(
      "app", "CreateTestEngine", nullptr, [](const Ref&) {},
      [&](const Ref& engine) -> void* {
        worker = engine->GetWorkerQueue();
        EXPECT_TRUE(engine->HasComponent(kSlotNetworkThread));
        return nullptr;
      },
      [&](const Ref&) { final_ran = true; });
  EXPECT_EQ(object, nullptr);
  EXPECT_TRUE(final_ran);
  EXPECT_TRUE(worker.expired());
  EXPECT_EQ(EngineContextRegistry::Count(), before);
}

TEST_F(EngineFactoryTest, PassesRunInTheirOrderWhenAComponentCannotStart) {
  LogCapture logs;
  const int32_t old_severity = GetEngineLogMinSeverity();
  SetEngineLogMinSeverity(kEngineLogInfo);
  // An empty slot 26 counts as present: no network thread is made, so the
  // signaling manager is not made and the peer connection factory cannot be
  // created; every other component is made, started, stopped and destroyed.
  auto engine = std::make_shared<EngineContextRef>();
  engine->InitRuntime();
  engine->SetComponent(kSlotNetworkThread, nullptr);
  auto configurator = std::make_shared<MediaControlConfiger>();
  engine->SetComponent(kSlotMediaControlConfig, configurator);
  CreateEngineProperties(*engine);
  ComponentManager::CreateComponents(engine);
  EXPECT_EQ(engine->GetComponent(kSlotMediaControlConfig), configurator);
  EXPECT_FALSE(engine->HasComponent(kSlotSignalingManager));
  EXPECT_TRUE(engine->HasComponent(kSlotRoomManager));
  ComponentManager::StartComponents(engine);
  // Without the network thread the factory's initialization does not run.
  EXPECT_FALSE(
      engine->GetComponentAs<TaskThread>(kSlotPcSignalThread)->IsRunning());
  EXPECT_TRUE(
      engine->GetComponentAs<RtcMediaManager>(kSlotMediaManager)->running());
  EXPECT_TRUE(GetStreamManager(*engine)->running());
  SetEngineLogMinSeverity(old_severity);
  std::vector<std::string> phases = logs.Containing("StopWatch, ");
  const char* expected[] = {
      "init merribe log",          "create vexo audio engine",
      "signaling manager startup", "peerconnection factory initialize",
      "audio manager starup",      "video manager startup",
      "media manager startup"};
  EXPECT_EQ(phases.size(), 7u);
  for (size_t i = 0; i < 7 && i < phases.size(); ++i)
    EXPECT_NE(
        phases[i].find(std::string("StopWatch, ") + expected[i] + ", elapse: "),
        std::string::npos)
        << phases[i];

  ComponentManager::StopComponents(engine);
  EXPECT_FALSE(engine->HasComponent(kSlotPeerConnectionFactory));
  EXPECT_FALSE(engine->HasComponent(kSlotPcWorkerThread));
  EXPECT_TRUE(engine->HasComponent(kSlotSessionMux));
  ComponentManager::DestroyComponents(engine);
  for (int32_t slot : {8,  10, 11, 12, 13, 14, 17, 19, 20, 21, 22, 23, 25, 26,
                       27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40})
    EXPECT_FALSE(engine->HasComponent(slot)) << "slot " << slot;
  DestroyEngineProperties(*engine);
  engine->ShutdownRuntime();
  EngineContextRegistry::Destroy(engine->engine_id());
}

TEST_F(EngineFactoryTest, SharedAudioEngineFollowsProperty19) {
  void* first = Create("app");
  EngineContextRef first_ref = last_;
  void* second = Create("app");
  EngineContextRef second_ref = last_;
  EXPECT_EQ(first_ref.GetComponent(kSlotAudioEngine),
            second_ref.GetComponent(kSlotAudioEngine));
  Destroy(first);
  EXPECT_EQ(SharedAudioEngineUsers(), 1);
  Destroy(second);
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  EXPECT_EQ(SharedAudioEngineUsers(), 0);

  void* third = Create("app", R"({"rtc.autoaudiocapture": false})");
  auto audio = last_.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
  ASSERT_NE(audio, nullptr);
  EXPECT_FALSE(audio->has_real_device());
  audio.reset();
  Destroy(third);
}

TEST_F(EngineFactoryTest, PersistentLogOptionsAndQueuePriority) {
  persistentcache_set_value("rtc_log_show_filename", "0", 0, -1);
  persistentcache_set_value("rtc_log_level", "3", 0, -1);
  persistentcache_set_value("Aworker_queue_priority", "4", 0, -1);
  const int32_t old_severity = GetEngineLogMinSeverity();
  void* object = Create("B");
  EXPECT_FALSE(GetEngineLogShowFileName());
  EXPECT_EQ(GetEngineLogMinSeverity(), 3);
  // The priority stored for "A" does not apply to "B".
  EXPECT_NE(last_.GetWorkerQueue().lock()->priority(), 4);
  Destroy(object);
  object = Create("A");
  EXPECT_EQ(last_.GetWorkerQueue().lock()->priority(), 4);
  Destroy(object);
  SetEngineLogMinSeverity(old_severity);
  SetEngineLogShowFileName(true);
  persistentcache_clear();
}

TEST_F(EngineFactoryTest, StartupTaskLogsTheEngineCount) {
  LogCapture logs;
  const int32_t old_severity = GetEngineLogMinSeverity();
  SetEngineLogMinSeverity(kEngineLogInfo);
  void* object = Create("app");
  // A task posted after creation runs after the start-up task.
  test::Latch ran;
  last_.GetWorkerQueue().lock()->PostTask(VEXO_FROM_HERE,
                                          [&ran] { ran.Open(); });
  ASSERT_TRUE(ran.Wait());
  std::vector<std::string> lines =
      logs.Containing("EngineStartup, timestamp: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("RtcApiCall|"), std::string::npos);
  EXPECT_NE(lines[0].find(", engine_count: " +
                          std::to_string(EngineContextRegistry::Count())),
            std::string::npos);
  Destroy(object);
  SetEngineLogMinSeverity(old_severity);
}

}  // namespace vexo_rtc_engine_factory_test_unit
}  // namespace vexo
