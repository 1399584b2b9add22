// The audio-properties reports as the handlers receive them: the audio
// manager's local entries and the session mux's remote records become the
// public records with both volumes, all 257 spectrum values and the voice
// activity, in the order they were posted.
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "gtest/gtest.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "tests/engine/callbacks/handler_manager_fixture.h"

namespace vexo {
namespace callback_dispatch_test_unit {

// What a handler received, copied during the call.
struct LocalSeen {
  int stream_index = -9;
  vexortc::AudioPropertiesInfo level;
};
struct RemoteSeen {
  std::string room_id;
  std::string user_id;
  int stream_index = -9;
  vexortc::AudioPropertiesInfo level;
};

class LevelHandler : public vexortc::IDAREvuroEventHandler {
 public:
  void onLocalAudioPropertiesReport(
      const vexortc::LocalAudioPropertiesInfo* infos,
      int count) override {
    local_count = count;
    for (int i = 0; i < count; ++i)
      local.push_back({infos[i].stream_index, infos[i].audio_properties_info});
  }
  void onRemoteAudioPropertiesReport(
      const vexortc::RemoteAudioPropertiesInfo* infos,
      int count,
      int total) override {
    remote_count = count;
    remote_total = total;
    for (int i = 0; i < count; ++i) {
      remote.push_back(
          {infos[i].stream_key.room_id, infos[i].stream_key.user_id,
           infos[i].stream_key.stream_index, infos[i].audio_properties_info});
    }
  }

  int local_count = -1;
  std::vector<LocalSeen> local;
  int remote_count = -1;
  int remote_total = -1;
  std::vector<RemoteSeen> remote;
};

class CallbackDispatchTest : public test::HandlerManagerFixture {
 protected:
  void SetUp() override {
    HandlerManagerFixture::SetUp();
    manager_->SetDAREvuroEventHandler(&handler_);
  }
  void TearDown() override {
    manager_->SetDAREvuroEventHandler(nullptr);
    HandlerManagerFixture::TearDown();
  }

  LevelHandler handler_;
};

TEST_F(CallbackDispatchTest, LocalReportCarriesSpectrumAndVoiceActivity) {
  std::vector<LocalAudioPropertiesInfo> entries(2);
  entries[0].stream_index = 0;
  entries[0].linear_volume = 200;
  entries[0].nonlinear_volume = -3;
  for (size_t j = 0; j < entries[0].spectrum.size(); ++j)
    entries[0].spectrum[j] = static_cast<float>(j) / 4.0f;
  entries[0].vad = 1;
  entries[1].stream_index = 1;
  entries[1].linear_volume = 7;
  entries[1].nonlinear_volume = -90;
  entries[1].vad = -1;
  BusMessage record(kBusEngineDataCallback, VEXO_FROM_HERE);
  record.AddParam("callback_name",
                  MakeCallbackNameParam(kOnLocalAudioPropertiesReport));
  record.AddParam("audio_properties_infos",
                  MakeLocalAudioPropertiesListMessageValue(entries));
  record.Post(engine_);
  Drain();

  ASSERT_EQ(handler_.local_count, 2);
  ASSERT_EQ(handler_.local.size(), 2u);
  const LocalSeen& main = handler_.local[0];
  EXPECT_EQ(main.stream_index, 0);
  EXPECT_EQ(main.level.linear_volume, 200);
  EXPECT_EQ(main.level.nonlinear_volume, -3);
  EXPECT_EQ(main.level.vad, 1);
  for (int j = 0; j < vexortc::kAudioPropertiesSpectrumLength; ++j)
    ASSERT_EQ(main.level.spectrum[j], static_cast<float>(j) / 4.0f) << j;
  const LocalSeen& screen = handler_.local[1];
  EXPECT_EQ(screen.stream_index, 1);
  EXPECT_EQ(screen.level.linear_volume, 7);
  EXPECT_EQ(screen.level.nonlinear_volume, -90);
  EXPECT_EQ(screen.level.vad, -1);
  EXPECT_EQ(screen.level.spectrum[256], 0.0f);
}

TEST_F(CallbackDispatchTest, LocalReportWithoutListReachesHandlerEmpty) {
  BusMessage record(kBusEngineDataCallback, VEXO_FROM_HERE);
  record.AddParam("callback_name",
                  MakeCallbackNameParam(kOnLocalAudioPropertiesReport));
  record.Post(engine_);
  Drain();
  EXPECT_EQ(handler_.local_count, 0);
  EXPECT_TRUE(handler_.local.empty());
}

TEST_F(CallbackDispatchTest, RemoteReportCarriesSpectrumAndVoiceActivity) {
  std::vector<RemoteAudioPropertyRecord> records(2);
  records[0].room_id = "r";
  records[0].user_id = "peer";
  records[0].stream_index = vexortc::kStreamIndexMain;
  records[0].properties.linear_volume = 128;
  records[0].properties.nonlinear_volume = -6;
  records[0].properties.spectrum[0] = -1.5f;
  records[0].properties.spectrum[256] = 2.25f;
  records[0].properties.vad = 1;
  records[1].room_id = "r";
  records[1].user_id = "other";
  records[1].stream_index = vexortc::kStreamIndexScreen;
  records[1].properties.vad = 0;
  BusMessage record(kBusEngineDataCallback, VEXO_FROM_HERE);
  record.AddParam("callback_name",
                  MakeCallbackNameParam(kOnRemoteAudioPropertiesReport));
  record.AddParam("audio_properties_infos",
                  MakeValueParam(std::move(records), std::string("{}")));
  record.AddParam("total_remote_volume", MakeIntParam(99));
  record.Post(engine_);
  Drain();

  ASSERT_EQ(handler_.remote_count, 2);
  EXPECT_EQ(handler_.remote_total, 99);
  ASSERT_EQ(handler_.remote.size(), 2u);
  EXPECT_EQ(handler_.remote[0].room_id, "r");
  EXPECT_EQ(handler_.remote[0].user_id, "peer");
  EXPECT_EQ(handler_.remote[0].stream_index, 0);
  EXPECT_EQ(handler_.remote[0].level.linear_volume, 128);
  EXPECT_EQ(handler_.remote[0].level.nonlinear_volume, -6);
  EXPECT_EQ(handler_.remote[0].level.spectrum[0], -1.5f);
  EXPECT_EQ(handler_.remote[0].level.spectrum[256], 2.25f);
  EXPECT_EQ(handler_.remote[0].level.vad, 1);
  EXPECT_EQ(handler_.remote[1].user_id, "other");
  EXPECT_EQ(handler_.remote[1].stream_index, 1);
  EXPECT_EQ(handler_.remote[1].level.vad, 0);
}

}  // namespace callback_dispatch_test_unit
}  // namespace vexo
