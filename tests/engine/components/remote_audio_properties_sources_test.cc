#include "engine/components/remote_audio_properties_sources.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/components/stream_info_registry.h"
#include "engine/engine_service_components.h"
#include "engine/media_manager/media_control_configer.h"
#include "gtest/gtest.h"
#include "room/session_mux/pc_session_mux.h"
#include "stats/traces/callback_records.h"

namespace vexo {
namespace remote_audio_properties_sources_test_unit {

// One room's remote stream "s1" of user "peer", screen stream.
class OneStreamRoom : public StreamInfoProvider {
 public:
  void CollectStreamStats(std::map<std::string, StreamStatsEntry>*) override {}
  std::shared_ptr<const StreamStatsEntry> FindStream(
      const std::string&) override {
    return nullptr;
  }
  void CollectRemoteStreamIdentities(
      std::map<std::string, RemoteStreamIdentity>* identities) override {
    (*identities)["s1"] = RemoteStreamIdentity{"r", "peer", 1};
  }
};

// The session mux of an engine with the configer and the registry: its
// remote report names the rooms' streams once the application has switched
// the report on, and stops when the sources are taken away or gone.
TEST(RemoteAudioPropertiesSourcesTest, ReportFollowsSwitchAndRooms) {
  EngineContextRef engine;
  engine.InitRuntime();
  CreateMediaControlConfigerComponent(engine);
  CreateStreamInfoRegistryComponent(engine);
  OneStreamRoom room;
  GetStreamInfoRegistry(engine).lock()->AddProvider(&room);
  std::vector<BusMessage> posted;
  MessageBus::Subscribe(
      0x10008, [&posted](const BusMessage& m) { posted.push_back(m); },
      "remote_audio_properties_sources_test", engine);
  {
    auto mux = std::make_shared<PCSessionMux>(engine);
    std::deque<std::function<void()>> tasks;
    mux->SetTaskPoster(
        [&tasks](std::function<void()> task) { tasks.push_back(task); });
    RemoteAudioVolumeReport report;
    report.entries.push_back({"s1", "t", 32767, 0, nullptr, 1});
    report.entries.push_back({"gone", "t", 32767, 0, nullptr, 1});
    auto deliver = [&] {
      mux->OnRemoteAudioVolume(report);
      while (!tasks.empty()) {
        auto task = tasks.front();
        tasks.pop_front();
        task();
      }
    };

    InstallRemoteAudioPropertiesSources(engine, mux.get());
    deliver();
    EXPECT_TRUE(posted.empty()) << "the report is off";

    GetMediaControlConfigerComponent(engine)->SetAudioPropertiesReportEnabled(
        true);
    deliver();
    ASSERT_EQ(posted.size(), 1u);
    const auto* records =
        BusParamByName<std::vector<RemoteAudioPropertyRecord>>(
            posted[0], "audio_properties_infos");
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->size(), 1u) << "a stream no room knows is left out";
    EXPECT_EQ((*records)[0].room_id, "r");
    EXPECT_EQ((*records)[0].user_id, "peer");
    EXPECT_EQ((*records)[0].stream_index, vexortc::kStreamIndexScreen);
    EXPECT_EQ((*records)[0].properties.vad, 1);

    RemoveRemoteAudioPropertiesSources(mux.get());
    deliver();
    EXPECT_EQ(posted.size(), 1u) << "taken away at the stop pass";

    InstallRemoteAudioPropertiesSources(engine, mux.get());
    GetStreamInfoRegistry(engine).lock()->RemoveProvider(&room);
    DestroyStreamInfoRegistryComponent(engine);
    deliver();
    EXPECT_EQ(posted.size(), 1u) << "the registry is gone";
  }
  engine.ShutdownRuntime();
}

}  // namespace remote_audio_properties_sources_test_unit
}  // namespace vexo
