// Shared fixtures of the video source tests: an engine with a worker queue,
// a bus recorder and the kept telemetry events; a recording capture source
// and a factory that makes it.
#ifndef TESTS_ENGINE_VIDEO_SOURCE_VIDEO_SOURCE_TEST_SUPPORT_H_
#define TESTS_ENGINE_VIDEO_SOURCE_VIDEO_SOURCE_TEST_SUPPORT_H_

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "media_engine/video/video_capture_source.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/telemetry_recorder.h"
#include "stats/traces/video_capture_report.h"
#include "tests/support/telemetry_calls.h"
#include "video/capture/camera/video_capture_source_factory.h"

namespace vexo {
namespace video_source_test {

struct RecordedMessage {
  int32_t type = 0;
  BusMessage message{0, SourceLocation()};
  std::string Text(const std::string& name) const {
    for (const auto& param : message.params()) {
      if (param.first == name && param.second && param.second->text)
        return *param.second->text;
    }
    return std::string();
  }
  template <typename T>
  T Value(const std::string& name, T fallback = T()) const {
    std::shared_ptr<void> value = BusMessage::GetParam(message, name);
    return value ? *static_cast<const T*>(value.get()) : fallback;
  }
  bool Has(const std::string& name) const {
    return BusMessage::GetParam(message, name) != nullptr;
  }
  int32_t Callback() const { return Value<int32_t>("callback_name", -1); }
};

class TestEngine {
 public:
  TestEngine() {
    engine_.SetAppId("app");
    engine_.InitRuntime();
    // The tests read the engine's telemetry back from the recording writer.
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    for (int32_t type : {0x10002, 0x10012, 0x10020, 0x10022, 0x10023}) {
      MessageBus::SubscribeAnonymous(
          type,
          [this, type](const BusMessage& m) {
            std::lock_guard<std::mutex> lock(mutex_);
            RecordedMessage record;
            record.type = type;
            record.message = m;
            messages_.push_back(record);
          },
          engine_);
    }
  }
  ~TestEngine() {
    Drain();
    engine_.ShutdownRuntime();
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  EngineContextRef& engine() { return engine_; }
  // Runs everything queued on the worker queue so far.
  void Drain() {
    if (auto queue = engine_.GetWorkerQueue().lock())
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }
  std::vector<RecordedMessage> Messages(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedMessage> out;
    for (const auto& m : messages_) {
      if (m.type == type)
        out.push_back(m);
    }
    return out;
  }
  std::vector<RecordedMessage> Callbacks(int32_t callback_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedMessage> out;
    for (const auto& m : messages_) {
      if ((m.type == 0x10002 || m.type == 0x10022) &&
          m.Callback() == callback_id)
        out.push_back(m);
    }
    return out;
  }
  void ClearMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }
  std::vector<TelemetryCall> Telemetry(const std::string& name) {
    return RecordedEvents(engine_, name);
  }

 private:
  EngineContextRef engine_;
  std::mutex mutex_;
  std::vector<RecordedMessage> messages_;
};

// "a=1|b=2" -> {a: 1, b: 2}.
// The present fields of a recorded capture event as "name=value" pairs
// joined by "|" (VideoCaptureEventText of the same values).
inline std::string CaptureEventText(const TelemetryCall& event) {
  const CaptureEventInfoArgs* info = ArgRecord<CaptureEventInfoArgs>(event, 0);
  if (!info)
    return std::string();
  auto value = [](const auto& slot) {
    using T = std::decay_t<decltype(*slot)>;
    return slot ? std::optional<T>(*slot) : std::nullopt;
  };
  VideoCaptureEventArgs args;
  args.kind = value(info->value_1185);
  args.capture_session_id = value(info->capture_session_id);
  args.model = value(info->model);
  args.device_class = value(info->value_1188);
  args.elapsed_ms = value(info->value_1189);
  args.result = value(info->value_1190);
  args.error_code = value(info->value_1191);
  args.message = value(info->message);
  args.media_device_name = value(info->media_device_name);
  args.media_device_id = value(info->media_device_id);
  return VideoCaptureEventText(args);
}

inline std::map<std::string, std::string> Fields(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos)
      end = text.size();
    std::string piece = text.substr(start, end - start);
    size_t eq = piece.find('=');
    if (eq != std::string::npos)
      out[piece.substr(0, eq)] = piece.substr(eq + 1);
    start = end + 1;
  }
  return out;
}

// A capture source that records what the node asks of it.
class RecordingSource : public VideoCaptureSource {
 public:
  struct Log {
    int starts = 0;
    int stops = 0;
    int uninits = 0;
    int inits = 0;
    int destroyed = 0;
    NBRVideoCaptureCapability last_capability;
    NBRVideoSourceCallback* sink = nullptr;
    NBRVideoCaptureEventObserver* observer = nullptr;
    std::vector<bool> follow_gravity_calls;
  };
  explicit RecordingSource(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  ~RecordingSource() override { log_->destroyed++; }
  int register_source_callback(NBRVideoSourceCallback* sink) override {
    log_->sink = sink;
    return 0;
  }
  int deregister_source_callback(NBRVideoSourceCallback*) override { return 0; }
  int init(void*) override {
    log_->inits++;
    return 0;
  }
  int start(const NBRVideoCaptureCapability* capability) override {
    log_->starts++;
    log_->last_capability = *capability;
    return 0;
  }
  int stop() override {
    log_->stops++;
    return 0;
  }
  int uninit() override {
    log_->uninits++;
    return 0;
  }
  int set_event_observer(NBRVideoCaptureEventObserver* observer) override {
    log_->observer = observer;
    return 0;
  }
  int enable_follow_gravity(bool on) override {
    log_->follow_gravity_calls.push_back(on);
    return follow_gravity_answer;
  }
  int ui_orientation = 0;
  int device_orientation = 0;
  int get_ui_orientation() override { return ui_orientation; }
  int get_device_orientation() override { return device_orientation; }
  int follow_gravity_answer = 0;

 private:
  std::shared_ptr<Log> log_;
};

class RecordingFactory : public VideoCaptureSourceFactory {
 public:
  explicit RecordingFactory(const EngineContextRef& engine)
      : VideoCaptureSourceFactory(engine) {}
  std::unique_ptr<VideoCaptureSource>
  CreateCameraSource(const std::string& device_id, int32_t, bool) override {
    camera_ids.push_back(device_id);
    if (device_id.empty())
      return nullptr;
    return std::make_unique<RecordingSource>(log);
  }
  std::unique_ptr<VideoCaptureSource> CreateScreenSource(
      const std::shared_ptr<void>&,
      const vexortc::ScreenCaptureSourceInfo&,
      const ScreenCaptureParams& params,
      const std::shared_ptr<void>&) override {
    screen_params.push_back(params);
    return std::make_unique<RecordingSource>(log);
  }
  std::vector<VideoCaptureDeviceInfo> ListVideoDevices() override {
    return devices;
  }
  int creations() const {
    return static_cast<int>(camera_ids.size() + screen_params.size());
  }

  std::shared_ptr<RecordingSource::Log> log =
      std::make_shared<RecordingSource::Log>();
  std::vector<std::string> camera_ids;
  std::vector<ScreenCaptureParams> screen_params;
  std::vector<VideoCaptureDeviceInfo> devices;
};

}  // namespace video_source_test
}  // namespace vexo

#endif  // TESTS_ENGINE_VIDEO_SOURCE_VIDEO_SOURCE_TEST_SUPPORT_H_
