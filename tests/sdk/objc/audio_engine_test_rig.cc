#include "tests/sdk/objc/audio_engine_test_rig.h"

#include <atomic>
#include <utility>

#include "audio/engine/vae_engine_impl.h"
#include "base/rtc/logging.h"
#include "tests/audio/device/simulated_core_audio_hal.h"
#include "tests/audio/engine/vae_engine_settle.h"

namespace vexo {
namespace audio_engine_test {
namespace {

// The shared engine for one call, without keeping a reference.
class SharedEngine {
 public:
  SharedEngine() : engine_(VexoAudioEngineImp::get_shared_engine()) {}
  ~SharedEngine() { VexoAudioEngineImp::release_shared_engine(); }
  SharedEngine(const SharedEngine&) = delete;
  SharedEngine& operator=(const SharedEngine&) = delete;
  VexoAudioEngineImp* operator->() const { return engine_; }
  VexoAudioEngineImp* get() const { return engine_; }

 private:
  VexoAudioEngineImp* engine_;
};

VaeAudioBuffer PcmBuffer(std::vector<int16_t>* samples,
                         int32_t rate,
                         int32_t channels) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = rate;
  buffer.format.channel_num = channels;
  buffer.format.codec_type = 10000;
  return buffer;
}

}  // namespace

bool UseExternalDevices() {
  SharedEngine engine;
  engine->audio_context()->audio_input_pipeline_context.enable_sw_apm = false;
  engine->set_external_audio_device(1, true);
  engine->set_external_audio_device(0, true);
  if (!vae_engine_settle::SettleEngine(engine.get()))
    return false;
  if (!engine->device_manager())
    return false;
  engine->device_manager()->start_device(1);
  engine->device_manager()->start_device(0);
  return vae_engine_settle::SettleEngine(engine.get());
}

bool SettleEngine() {
  SharedEngine engine;
  return vae_engine_settle::SettleEngine(engine.get());
}

int32_t PushCapture(std::vector<int16_t> samples,
                    int32_t rate,
                    int32_t channels) {
  SharedEngine engine;
  VaeAudioBuffer buffer = PcmBuffer(&samples, rate, channels);
  return engine->push_external_record_frame(&buffer);
}

std::vector<int16_t> PullPlayout(int32_t rate, int32_t channels) {
  SharedEngine engine;
  std::vector<int16_t> samples(static_cast<size_t>(rate / 100 * channels), 0);
  VaeAudioBuffer buffer = PcmBuffer(&samples, rate, channels);
  if (engine->push_external_playout_frame(&buffer) != 0)
    return {};
  return samples;
}

void ReportDeviceStateChanged(const std::string& device_id,
                              int32_t type,
                              int32_t state,
                              const std::string& info) {
  SharedEngine engine;
  engine->on_audio_device_state_changed(device_id.c_str(), type, state,
                                        info.c_str());
}

void ReportEvent(int32_t event, int32_t code, const std::string& message) {
  SharedEngine engine;
  engine->on_event(event, code, message.c_str());
}

int32_t EngineReferences() {
  SharedEngine engine;
  return engine->reference_count() - 1;
}

class ScriptedDevices::Hal : public device_test::SimulatedCoreAudioHal {};

ScriptedDevices::ScriptedDevices() : hal_(std::make_unique<Hal>()) {
  using device_test::SimulatedCoreAudioHal;
  hal_->AddDevice(
      SimulatedCoreAudioHal::MakeDevice(10, "scripted-mic", "Mic", 1, 0));
  hal_->AddDevice(SimulatedCoreAudioHal::MakeDevice(20, "scripted-speaker",
                                                    "Speaker", 0, 2));
  hal_->SetDefault(true, 10);
  hal_->SetDefault(false, 20);
}

ScriptedDevices::~ScriptedDevices() = default;

void ScriptedDevices::Remove(uint32_t id) {
  hal_->RemoveDevice(id);
}

class EngineLogCounter::Sink : public rtc::LogSink {
 public:
  explicit Sink(std::string text) : text_(std::move(text)) {}
  using rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& line) override {
    if (line.find(text_) != std::string::npos)
      count_.fetch_add(1);
  }
  int count() const { return count_.load(); }

 private:
  const std::string text_;
  std::atomic<int> count_{0};
};

EngineLogCounter::EngineLogCounter(std::string text)
    : sink_(std::make_unique<Sink>(std::move(text))) {
  rtc::LogMessage::AddLogToStream(sink_.get(), rtc::LS_INFO);
}

EngineLogCounter::~EngineLogCounter() {
  rtc::LogMessage::RemoveLogToStream(sink_.get());
}

int EngineLogCounter::count() const {
  return sink_->count();
}

}  // namespace audio_engine_test
}  // namespace vexo
