#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/vexo_audio_device_info.h"
#include "audio/engine/vae_engine_impl.h"
#include "gtest/gtest.h"
#include "media_engine/engine/vae_engine_event_handler.h"

namespace vexo {
namespace {

// Everything that reaches one handler, as text lines in arrival order.
class EventLogHandler : public IVexoAudioEventHandler {
 public:
  void on_event(int32_t key, int32_t value, const char* message) override {
    Add("event " + std::to_string(key) + " " + std::to_string(value) + " [" +
        message + "]");
  }
  void OnLogMessage(const char* text) override {
    Add(std::string("log ") + text);
  }
  void on_volume_changed(int32_t type,
                         int32_t volume,
                         bool muted,
                         bool system,
                         const char* id) override {
    Add("volume " + std::to_string(type) + " " + std::to_string(volume) + " " +
        std::to_string(muted) + std::to_string(system) + " " + id);
  }
  void on_engine_info(const char*) override { Add("info"); }
  // The lines up to and including the first "info" marker.
  std::vector<std::string> UntilMarker() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& line : lines_)
        if (line == "info")
          return true;
      return false;
    });
    std::vector<std::string> out;
    for (const auto& line : lines_) {
      if (line == "info")
        break;
      out.push_back(line);
    }
    lines_.clear();
    return out;
  }

 private:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// The media engine's handler kind, recording what reaches it as text lines.
class MediaEngineLog : public ::VaeEngineEventHandler {
 public:
  void on_event(int32_t key, int32_t code, const char* message) override {
    Add("event " + std::to_string(key) + " " + std::to_string(code) + " [" +
        message + "]");
  }
  void on_device_operation(const VaeDeviceOperationInfo& info) override {
    Add("operation " + std::to_string(info.direction) + " " +
        std::to_string(info.type) + " " + std::to_string(info.code) + " " +
        std::to_string(info.system_error) + " " + info.system_api + " " +
        info.device_id + " " + info.device_product_id);
  }
  void on_audio_device_state_changed(const char* device_id,
                                     int32_t device_type,
                                     int32_t device_state,
                                     const char* device_info) override {
    Add(std::string("state ") + device_id + " " + std::to_string(device_type) +
        " " + std::to_string(device_state) + " " + device_info);
  }
  void on_default_device_changed(int32_t device_type,
                                 const char* text) override {
    Add("default " + std::to_string(device_type) + " " + text);
  }
  void on_volume_changed(uint32_t direction,
                         int32_t volume,
                         bool muted,
                         bool system,
                         const char* message) override {
    Add("volume " + std::to_string(direction) + " " + std::to_string(volume) +
        " " + std::to_string(muted) + std::to_string(system) + " " + message);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
  }

 private:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct DeviceCalls {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::unique_ptr<nbr::NBRMessage>> reports;
};

class RecordingDeviceManager : public VaeEngineDeviceManager {
 public:
  explicit RecordingDeviceManager(DeviceCalls* calls) : calls_(calls) {}
  int32_t initialize() override { return 0; }
  int32_t remove_enable_audio_route_reference() override { return -5; }
  int32_t get_route_device_status() override { return 0; }
  void on_event(int32_t key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage> message) override {
    std::lock_guard<std::mutex> lock(calls_->mutex);
    calls_->calls.push_back("event " + std::to_string(key) + " " +
                            std::to_string(value));
    calls_->reports.push_back(std::move(message));
  }
  int32_t set_mute(int32_t type, bool mute) override {
    std::lock_guard<std::mutex> lock(calls_->mutex);
    calls_->calls.push_back("mute " + std::to_string(type) + " " +
                            std::to_string(mute));
    return 0;
  }
  int32_t set_volume(int32_t type, int32_t volume) override {
    std::lock_guard<std::mutex> lock(calls_->mutex);
    calls_->calls.push_back("volume " + std::to_string(type) + " " +
                            std::to_string(volume));
    return 0;
  }
  int32_t get_audio_route() override { return -1; }
  int32_t shutdown_current_device() override { return 0; }
  int32_t stop_device(int32_t) override { return 0; }
  int32_t set_audio_route(int32_t) override { return -5; }
  int32_t update_audio_device(const std::string&,
                              bool,
                              bool,
                              bool,
                              int32_t) override {
    return 0;
  }

 private:
  DeviceCalls* calls_;
};

class EngineEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(
        [this](bool, VaeAudioContext*, VexoAudioEngineConfigure*) {
          return std::unique_ptr<VaeEngineDeviceManager>(
              new RecordingDeviceManager(&device_));
        });
    engine_ = VexoAudioEngineImp::create_engine();
    engine_->add_event_handler(&first_);
    engine_->add_event_handler(&second_);
  }
  void TearDown() override {
    VexoAudioEngineImp::destroy_engine(engine_);
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
  }
  // What the first handler received, after the deliveries before now.
  std::vector<std::string> Delivered() {
    engine_->report_current_engine_info({}, {}, {}, VaeEngineInfoFlags());
    second_.UntilMarker();
    return first_.UntilMarker();
  }
  std::vector<std::string> DeviceCallsNow() {
    EXPECT_TRUE(engine_->sync_worker());
    std::lock_guard<std::mutex> lock(device_.mutex);
    return device_.calls;
  }
  static std::unique_ptr<nbr::NBRMessage> Message(int32_t type) {
    auto message = std::make_unique<nbr::NBRMessage>(type);
    message->fields().set(3, nbr::NbrMessageValue::FromUint32(4));
    return message;
  }

  DeviceCalls device_;
  EventLogHandler first_;
  EventLogHandler second_;
  VexoAudioEngineImp* engine_ = nullptr;
};

TEST_F(EngineEventsTest, FirstFrameNoticesAndTheirReports) {
  auto plain = Message(2000);
  plain->fields().set(10, nbr::NbrMessageValue::FromUint16(77));
  EXPECT_EQ(1, engine_->on_message(std::move(plain)));
  EXPECT_TRUE(DeviceCallsNow().empty());

  auto reported = Message(2000);
  reported->fields().set(10, nbr::NbrMessageValue::FromUint16(78));
  reported->fields().set(10000, nbr::NbrMessageValue::FromBool(true));
  EXPECT_EQ(1, engine_->on_message(std::move(reported)));

  auto decoded = Message(2002);
  decoded->fields().set(10, nbr::NbrMessageValue::FromUint16(5));
  decoded->fields().set(11, nbr::NbrMessageValue::FromUint16(6));
  EXPECT_EQ(1, engine_->on_message(std::move(decoded)));

  EXPECT_EQ((std::vector<std::string>{"event 2001 4 [77]", "event 2001 4 [78]",
                                      "event 4000 4 [5 6]"}),
            Delivered());
  EXPECT_EQ((std::vector<std::string>{"event 5200 0", "event 5200 0"}),
            DeviceCallsNow());
  std::lock_guard<std::mutex> lock(device_.mutex);
  const auto& first = device_.reports[0]->fields();
  EXPECT_EQ(1, first.get_int(2013).value_or(-1));
  EXPECT_EQ(27, first.get_int(2102).value_or(-1));
  EXPECT_EQ("input stream first frame encoded",
            first.get_text(2103).value_or(""));
  EXPECT_EQ("publish_event_session_id: 78, subpipeline_id: 4",
            first.get_text(2105).value_or(""));
  EXPECT_EQ(1, first.get_int64(2107).value_or(-1));
  const auto& second = device_.reports[1]->fields();
  EXPECT_EQ(0, second.get_int(2013).value_or(-1));
  EXPECT_EQ(29, second.get_int(2102).value_or(-1));
}

TEST_F(EngineEventsTest, ModelStatusTexts) {
  const struct {
    uint16_t kind;
    const char* detail;
    const char* line;
  } cases[] = {{7, nullptr, "event 5300 4 [mobile_crn 3]"},
               {1, nullptr, "event 5300 4 [aecainr_denoise 3]"},
               {0, "ok", "event 5300 4 [peltra_noise_suppression 3 ok]"},
               {3, nullptr, nullptr}};
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    auto message = Message(2006);
    message->fields().set(2500, nbr::NbrMessageValue::FromUint16(c.kind));
    message->fields().set(2501, nbr::NbrMessageValue::FromUint16(3));
    if (c.detail)
      message->fields().set_text(2502, c.detail);
    EXPECT_EQ(1, engine_->on_message(std::move(message)));
    if (c.line)
      expected.push_back(c.line);
  }
  EXPECT_EQ(expected, Delivered());
}

TEST_F(EngineEventsTest, IncompleteAndUnknownMessages) {
  EXPECT_EQ(1, engine_->on_message(Message(2003)));  // no field 10
  auto no_detail = Message(2006);
  no_detail->fields().set(2500, nbr::NbrMessageValue::FromUint16(0));
  no_detail->fields().set(2501, nbr::NbrMessageValue::FromUint16(1));
  EXPECT_EQ(1, engine_->on_message(std::move(no_detail)));
  EXPECT_EQ(0, engine_->on_message(Message(2004)));
  EXPECT_EQ(0, engine_->on_message(nullptr));
  EXPECT_TRUE(Delivered().empty());
  EXPECT_TRUE(DeviceCallsNow().empty());
}

TEST_F(EngineEventsTest, DeviceVolumeMessagesDriveMuteAndVolume) {
  auto muted = Message(2109);
  muted->fields().set(2013, nbr::NbrMessageValue::FromInt32(1));
  muted->fields().set(2016, nbr::NbrMessageValue::FromInt32(30));
  muted->fields().set(2017, nbr::NbrMessageValue::FromBool(true));
  EXPECT_EQ(1, engine_->on_message(std::move(muted)));
  auto unmuted = Message(2109);
  unmuted->fields().set(2013, nbr::NbrMessageValue::FromInt32(0));
  EXPECT_EQ(1, engine_->on_message(std::move(unmuted)));
  auto dmo = Message(2109);
  dmo->fields().set(2021, nbr::NbrMessageValue::FromBool(true));
  EXPECT_EQ(1, engine_->on_message(std::move(dmo)));
  EXPECT_EQ((std::vector<std::string>{"mute 1 1", "mute 0 0", "volume 0 -1"}),
            DeviceCallsNow());
}

TEST_F(EngineEventsTest, LogTextReachesOnlyTheFirstHandler) {
  engine_->OnLogMessage("hello");
  engine_->on_volume_changed(1, 40, false, true, "mic-1");
  engine_->report_current_engine_info({}, {}, {}, VaeEngineInfoFlags());
  EXPECT_EQ((std::vector<std::string>{"log hello", "volume 1 40 01 mic-1"}),
            first_.UntilMarker());
  EXPECT_EQ((std::vector<std::string>{"volume 1 40 01 mic-1"}),
            second_.UntilMarker());
  // Once the first handler is gone the next one is first.
  engine_->remove_event_handler(&first_);
  engine_->OnLogMessage("again");
  engine_->report_current_engine_info({}, {}, {}, VaeEngineInfoFlags());
  EXPECT_EQ((std::vector<std::string>{"log again"}), second_.UntilMarker());
  engine_->add_event_handler(&first_);
}

// The media engine registers through the engine's own interface and gets
// the decoded first frame of received audio (key 4000, the decoder's
// pipeline and both ids) and the device notices in its own records.
TEST_F(EngineEventsTest, MediaEngineHandlersGetEventsInTheirOwnForm) {
  ::VaeEngine* as_media_engine_sees_it = engine_;
  MediaEngineLog media;
  EXPECT_EQ(0, as_media_engine_sees_it->add_event_handler(&media));
  EXPECT_EQ(0, as_media_engine_sees_it->add_event_handler(&media));  // once
  EXPECT_EQ(0, as_media_engine_sees_it->add_event_handler(
                   static_cast<::VaeEngineEventHandler*>(nullptr)));

  auto decoded = Message(2002);
  decoded->fields().set(10, nbr::NbrMessageValue::FromUint16(5));
  decoded->fields().set(11, nbr::NbrMessageValue::FromUint16(6));
  EXPECT_EQ(1, engine_->on_message(std::move(decoded)));
  VexoAudioDeviceEventInfo info;
  info.device_type = 1;
  info.device_stage = 4;
  info.rtc_error = -7;
  info.system_error_code = 9;
  info.system_api = "open";
  info.device_id = "mic-1";
  info.device_pid = "pid";
  engine_->on_event_info(info);
  engine_->on_volume_changed(0, 40, true, false, "spk-1");
  engine_->on_volume_changed(-1, 40, true, false, "none");
  engine_->on_default_device_changed(1, "mic-2");
  engine_->on_audio_device_state_changed("mic-3", 1, 2, "gone");
  Delivered();
  EXPECT_EQ((std::vector<std::string>{
                "event 4000 4 [5 6]", "operation 1 4 -7 9 open mic-1 pid",
                "volume 0 40 10 spk-1", "volume 4294967295 40 10 none",
                "default 1 mic-2", "state mic-3 1 2 gone"}),
            media.Take());

  // Removed, it gets nothing more; the application's handlers are not
  // touched by a removal of the other kind.
  EXPECT_EQ(0, as_media_engine_sees_it->remove_event_handler(&media));
  EXPECT_EQ(0, as_media_engine_sees_it->remove_event_handler(&media));
  engine_->on_event(1000, 0, "route");
  EXPECT_EQ((std::vector<std::string>{"event 1000 0 [route]"}), Delivered());
  EXPECT_TRUE(media.Take().empty());
}

// A handler that, from inside its callback, removes itself and a handler
// behind it and adds a new one: nothing deadlocks, the removed handlers get
// nothing more (the one behind not even the event in delivery), the added
// one gets the events after.
TEST_F(EngineEventsTest, HandlersChangeTheListFromInsideACallback) {
  ::VaeEngine* as_media_engine_sees_it = engine_;
  MediaEngineLog behind;
  MediaEngineLog added;
  class Changer : public ::VaeEngineEventHandler {
   public:
    Changer(::VaeEngine* engine, MediaEngineLog* behind, MediaEngineLog* added)
        : engine_(engine), behind_(behind), added_(added) {}
    void on_event(int32_t key, int32_t, const char*) override {
      keys.push_back(key);
      engine_->remove_event_handler(this);
      engine_->remove_event_handler(behind_);
      engine_->add_event_handler(added_);
    }
    std::vector<int32_t> keys;  // read after the deliveries

   private:
    ::VaeEngine* engine_;
    MediaEngineLog* behind_;
    MediaEngineLog* added_;
  } changer(as_media_engine_sees_it, &behind, &added);
  as_media_engine_sees_it->add_event_handler(&changer);
  as_media_engine_sees_it->add_event_handler(&behind);

  engine_->on_event(1001, 1, "a");
  engine_->on_event(1002, 2, "b");
  Delivered();
  EXPECT_EQ((std::vector<int32_t>{1001}), changer.keys);
  EXPECT_TRUE(behind.Take().empty());
  EXPECT_EQ((std::vector<std::string>{"event 1002 2 [b]"}), added.Take());
  as_media_engine_sees_it->remove_event_handler(&added);
}

// Handlers come and go on other threads while events are delivered; every
// event reaches the handler that stays, and a handler's removal returns
// only when no delivery to it is left running (the handler's object goes
// right after).
TEST_F(EngineEventsTest, RegistrationFromOtherThreadsDuringDeliveries) {
  ::VaeEngine* as_media_engine_sees_it = engine_;
  MediaEngineLog stays;
  as_media_engine_sees_it->add_event_handler(&stays);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([as_media_engine_sees_it] {
      for (int i = 0; i < 100; ++i) {
        auto passing = std::make_unique<MediaEngineLog>();
        as_media_engine_sees_it->add_event_handler(passing.get());
        as_media_engine_sees_it->remove_event_handler(passing.get());
      }
    });
  }
  for (int i = 0; i < 200; ++i)
    engine_->on_event(1000, i, "x");
  for (std::thread& thread : threads)
    thread.join();
  Delivered();
  EXPECT_EQ(200u, stays.Take().size());
  as_media_engine_sees_it->remove_event_handler(&stays);
}

TEST_F(EngineEventsTest, StrategyNoticesRunOnTheWorker) {
  engine_->on_audio_share_device_captured_state_changed(1);
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ("is_screen_captured", engine_->last_strategy_reason());
  engine_->on_audio_share_device_captured_state_changed(0);
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ("not_screen_captured", engine_->last_strategy_reason());
  engine_->on_notify_engine_strategy("route_changed");
  ASSERT_TRUE(engine_->sync_worker());
  EXPECT_EQ("route_changed", engine_->last_strategy_reason());
}

}  // namespace
}  // namespace vexo
