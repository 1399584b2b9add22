#include "engine/audio/rtc_audio_device_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/engine_log.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace rtc_audio_device_test {

const SourceLocation kDeviceTestHere("rtc_audio_device_test", 0);
constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int32_t kInternalNotifyPlaybackVolume = 13;
constexpr int32_t kNotSetGain = 2147483647;
constexpr int32_t kFilterPosition = 2;
constexpr int32_t kMinIntervalMs = 10;
const char kRecordStreamName[] = "audio_device_test_record";
const char kPlaybackStreamName[] = "audio_device_test_playback";
const char kLogTag[] = "Talv";

VaeAudioFormat TestStreamFormat() {
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.alloc_bitrate_bps = 96000;
  format.bitrate_bps = 0;
  format.frame_duration_ms = 20;
  format.aac_trans_type = 5;
  format.aac_aot = -1;
  format.codec_type = 10000;
  format.dtx = false;
  return format;
}

// Delayed tasks on the engine's worker queue.
class WorkerQueueDelays : public AudioDeviceTestDelays {
 public:
  explicit WorkerQueueDelays(const EngineContextRef& context)
      : context_(context) {}
  bool PostDelayed(int64_t delay_ns,
                   std::function<void()> task,
                   int64_t task_id) override {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    if (!queue || !queue->IsStarted())
      return false;
    queue->PostDelayedTask(kDeviceTestHere, delay_ns, std::move(task), task_id);
    return true;
  }
  void Cancel(int64_t task_id) override {
    if (std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock())
      queue->CancelTask(task_id);
  }

 private:
  EngineContextRef context_;
};

// Input streams of the engine's audio engine (slot 13) and the mixing
// layer's aux streams.
class ContextDeviceTestEngine : public AudioDeviceTestEngine {
 public:
  ContextDeviceTestEngine(const EngineContextRef& context,
                          std::shared_ptr<VexoAudioAuxStreamFactory> aux)
      : context_(context), aux_(std::move(aux)) {}

  VexoAudioInputStream* create_input_stream(const char* name) override {
    std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine();
    return audio ? audio->create_input_stream(name) : nullptr;
  }
  void destroy_input_stream(VexoAudioInputStream* stream) override {
    if (std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine())
      audio->destroy_input_stream(stream);
  }
  int32_t register_audio_filter(int32_t, IVexoAudioFilter*) override {
    return NotAvailable<int32_t>("audio engine", "register_audio_filter");
  }
  int32_t unregister_audio_filter(int32_t, IVexoAudioFilter*) override {
    return NotAvailable<int32_t>("audio engine", "unregister_audio_filter");
  }
  bool get_engine_stats(AudioDeviceTestEngineStats*) override {
    return NotAvailable<bool>("audio engine", "get_engine_stats");
  }
  VexoAudioAuxStream* create_aux_stream(const char* name) override {
    return aux_ ? aux_->create_aux_stream(name) : nullptr;
  }
  void destroy_aux_stream(VexoAudioAuxStream* stream) override {
    if (aux_)
      aux_->destroy_aux_stream(stream);
  }

 private:
  std::shared_ptr<VexoAudioEngineImp> AudioEngine() {
    return context_.GetComponentAs<VexoAudioEngineImp>(13);
  }

  EngineContextRef context_;
  std::shared_ptr<VexoAudioAuxStreamFactory> aux_;
};

}  // namespace rtc_audio_device_test

namespace radt = rtc_audio_device_test;

std::shared_ptr<AudioDeviceTestEngine> MakeAudioDeviceTestEngine(
    const EngineContextRef& context,
    std::shared_ptr<VexoAudioAuxStreamFactory> aux_streams) {
  return std::make_shared<radt::ContextDeviceTestEngine>(
      context, std::move(aux_streams));
}

RtcAudioDeviceTest::RtcAudioDeviceTest(
    const EngineContextRef& context,
    std::shared_ptr<AudioDeviceTestEngine> engine,
    IAudioDeviceTestObserver* observer)
    : context_(context),
      engine_(std::move(engine)),
      observer_(observer),
      auto_stop_task_id_(TaskQueue::NextTaskId()),
      delays_(std::make_shared<radt::WorkerQueueDelays>(context)) {
  MessageBus::SubscribeAnonymous(
      radt::kInternalNotifyType, Wrap([this](const BusMessage& message) {
        std::shared_ptr<void> kind =
            FindMessageField(message, "internal_notify");
        if (!kind || *static_cast<int32_t*>(kind.get()) !=
                         radt::kInternalNotifyPlaybackVolume) {
          return;
        }
        std::shared_ptr<void> volume = FindMessageField(message, "volume");
        if (volume)
          OnInternalNotice(*static_cast<int32_t*>(volume.get()));
      }),
      context_);
}

RtcAudioDeviceTest::~RtcAudioDeviceTest() {
  Close();
  auto teardown = [this] {
    if (playback_timer_)
      playback_timer_->Stop();
    if (record_timer_)
      record_timer_->Stop();
    ClosePlaybackStream();
    CloseRecordStream();
  };
  WeakQueueRef queue(context_.GetWorkerQueue(), radt::kDeviceTestHere);
  if (!queue.InvokeSync(teardown))
    teardown();
}

void RtcAudioDeviceTest::SetDelaysForTesting(
    std::shared_ptr<AudioDeviceTestDelays> delays) {
  delays_ = std::move(delays);
}

uint32_t RtcAudioDeviceTest::record_length() {
  std::lock_guard<std::mutex> lock(buffer_mutex_);
  return record_length_;
}

void RtcAudioDeviceTest::OnInternalNotice(int32_t volume) {
  // Posted, not run synchronously: a notice published on another thread
  // must not wait for a worker queue that may be tearing this object down.
  GuardedPostTask(context_.GetWorkerQueue(), *this, radt::kDeviceTestHere,
                  [this, volume] {
                    if (playback_stream_ != nullptr)
                      playback_stream_->set_gain(volume);
                    playback_gain_ = volume;
                  });
}

void RtcAudioDeviceTest::CloseRecordStream() {
  if (record_stream_ == nullptr)
    return;
  record_stream_->stop_stream();
  if (engine_) {
    engine_->destroy_input_stream(record_stream_);
    engine_->unregister_audio_filter(radt::kFilterPosition, this);
  }
  record_stream_ = nullptr;
}

void RtcAudioDeviceTest::OpenRecordStream() {
  CloseRecordStream();
  if (!engine_)
    return;
  record_stream_ = engine_->create_input_stream(radt::kRecordStreamName);
  if (record_stream_ == nullptr)
    return;
  record_stream_->set_value(10002, VaeValue(false));
  record_stream_->set_value(10001, VaeValue(false));
  record_stream_->set_stream_format(radt::TestStreamFormat());
  engine_->register_audio_filter(radt::kFilterPosition, this);
  record_stream_->start_stream();
}

void RtcAudioDeviceTest::ClosePlaybackStream() {
  if (playback_stream_ == nullptr)
    return;
  playback_stream_->stop_stream();
  playback_stream_->set_aux_stream_sink(nullptr);
  if (engine_)
    engine_->destroy_aux_stream(playback_stream_);
  playback_stream_ = nullptr;
}

void RtcAudioDeviceTest::OpenPlaybackStream(bool loopback) {
  ClosePlaybackStream();
  if (!engine_)
    return;
  playback_stream_ = engine_->create_aux_stream(radt::kPlaybackStreamName);
  if (playback_stream_ == nullptr)
    return;
  playback_stream_->set_value(kAuxOptionPlayout, VaeValue(true));
  playback_stream_->set_stream_format(radt::TestStreamFormat());
  if (loopback) {
    playback_stream_->set_aux_stream_sink(this);
    playback_stream_->set_value(kAuxOptionKind,
                                VaeValue(int32_t{kAuxKindPcmPulled}));
  } else {
    // Loops until stopped: the aux source counts plays as the loop value
    // plus one, so a negative value (endless) stands for the largest count.
    playback_stream_->set_value(kAuxOptionLoop, VaeValue(int32_t{-1}));
    playback_stream_->set_aux_stream_source_path(test_audio_file_path_.c_str());
    playback_stream_->set_value(kAuxOptionKind,
                                VaeValue(int32_t{kAuxKindFile}));
  }
  playback_stream_->start_stream();
  if (playback_gain_ != radt::kNotSetGain)
    playback_stream_->set_gain(playback_gain_);
}

void RtcAudioDeviceTest::StartLevelTimer(std::unique_ptr<RepeatingTimer>* timer,
                                         int32_t interval_ms,
                                         void (RtcAudioDeviceTest::*report)()) {
  if (!*timer) {
    *timer = std::make_unique<RepeatingTimer>();
    (*timer)->SetTaskQueue(context_.GetWorkerQueue().lock());
  }
  if ((*timer)->IsRunning()) {
    (*timer)->SetInterval(interval_ms);
    return;
  }
  (*timer)->Start(Wrap([this, report] { (this->*report)(); }), interval_ms,
                  false);
}

void RtcAudioDeviceTest::CancelAutoStop() {
  if (!auto_stop_scheduled_)
    return;
  delays_->Cancel(auto_stop_task_id_);
  auto_stop_scheduled_ = false;
}

void RtcAudioDeviceTest::StartAudioDeviceRecordTest(
    int32_t indication_interval) {
  VEXO_ENGINE_LOG(kEngineLogInfo, radt::kLogTag)
      << "RtcAudioDeviceTest::StartAudioDeviceRecordTest"
      << ". indication_interval: " << indication_interval;
  if (loopback_test_status_ != 2) {
    VEXO_ENGINE_LOG(kEngineLogWarning, radt::kLogTag)
        << "RtcAudioDeviceTest::StartAudioDeviceRecordTest"
        << ". error call. loopback_test_status_: " << loopback_test_status_;
    return;
  }
  record_interval_ms_ = std::max(indication_interval, radt::kMinIntervalMs);
  {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    buffer_state_ = 1;
  }
  OpenRecordStream();
  if (!auto_stop_scheduled_) {
    auto_stop_scheduled_ =
        delays_->PostDelayed(kAutoStopNs, Wrap([this] {
                               if (observer_ != nullptr)
                                 observer_->SetTestState(3);
                               StopAudioDeviceRecordAndPlayTest();
                             }),
                             auto_stop_task_id_);
  }
  loopback_test_status_ = 0;
  if (observer_ != nullptr)
    observer_->OnRecordTestStart();
  StartLevelTimer(&record_timer_, record_interval_ms_,
                  &RtcAudioDeviceTest::ReportRecordLevel);
}

void RtcAudioDeviceTest::ReportRecordLevel() {
  AudioDeviceTestEngineStats stats;
  if (!engine_ || !engine_->get_engine_stats(&stats))
    return;
  const double a = std::trunc(stats.level) / 32767.0;
  LocalAudioPropertiesInfo info;
  info.stream_index = 0;
  info.linear_volume = static_cast<int32_t>(std::trunc(255.0 * a));
  int32_t nonlinear =
      static_cast<int32_t>(std::trunc(20 * std::log10(a + 1e-20)));
  info.nonlinear_volume = nonlinear <= -127 ? -127 : nonlinear;
  const size_t n = std::min(stats.spectrum.size(), info.spectrum.size());
  std::copy(stats.spectrum.begin(), stats.spectrum.begin() + n,
            info.spectrum.begin());
  info.vad = stats.vad;
  BusMessage message(kBusEngineDataCallback, radt::kDeviceTestHere);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnLocalAudioPropertiesReport));
  message.AddParam("audio_properties_infos",
                   MakeLocalAudioPropertiesListMessageValue({info}));
  message.Post(context_);
}

int32_t RtcAudioDeviceTest::process_audio_buffer(
    ::VexoAudioStreamBuffer* buffer) {
  if (buffer == nullptr || buffer->data == nullptr)
    return 0;
  std::lock_guard<std::mutex> lock(buffer_mutex_);
  if (buffer_state_ != 1)
    return 0;
  const int32_t channels = buffer->format.channel_num;
  const int32_t rate = buffer->format.sample_rate;
  if (record_channels_ == -1 || record_sample_rate_ == -1 ||
      channels != record_channels_ || rate != record_sample_rate_) {
    record_blocks_.clear();
    record_channels_ = channels;
    record_sample_rate_ = rate;
    record_length_ = 0;
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer->data);
  size_t left = buffer->length;
  while (left > 0) {
    const size_t offset = record_length_ % kBlockOctets;
    if (offset == 0)
      record_blocks_.emplace_back(kBlockOctets, 0);
    const size_t take = std::min(left, kBlockOctets - offset);
    std::memcpy(record_blocks_.back().data() + offset, data, take);
    record_length_ += static_cast<uint32_t>(take);
    data += take;
    left -= take;
  }
  return 0;
}

void RtcAudioDeviceTest::StopAudioDeviceRecordAndPlayTest() {
  VEXO_ENGINE_LOG(kEngineLogInfo, radt::kLogTag)
      << "RtcAudioDeviceTest::StopAudioDeviceRecordAndPlayTest";
  if (loopback_test_status_ != 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, radt::kLogTag)
        << "RtcAudioDeviceTest::StopAudioDeviceRecordAndPlayTest"
        << ". error call. loopback_test_status_: " << loopback_test_status_;
    return;
  }
  if (record_timer_)
    record_timer_->Stop();
  if (observer_ != nullptr)
    observer_->OnRecordTestStop();
  CancelAutoStop();
  int32_t rate;
  int32_t channels;
  uint32_t length;
  {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    buffer_state_ = 2;
    rate = record_sample_rate_;
    channels = record_channels_;
    length = record_length_;
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, radt::kLogTag)
      << "RtcAudioDeviceTest::StopAudioDeviceRecordAndPlayTest.LoopBackTest "
         "record stop"
      << ". sampling_rate: " << rate << ", channels: " << channels
      << ", buf_size: " << length;
  CloseRecordStream();
  OpenPlaybackStream(true);
  StartLevelTimer(&playback_timer_, record_interval_ms_,
                  &RtcAudioDeviceTest::ReportPlaybackLevel);
  loopback_test_status_ = 1;
}

int32_t RtcAudioDeviceTest::on_pull_audio_buffer(VexoAudioAuxStream*,
                                                 VaeAudioBuffer* buffer) {
  if (buffer == nullptr)
    return -1;
  std::lock_guard<std::mutex> lock(buffer_mutex_);
  if (buffer_state_ != 2)
    return -1;
  if (!record_blocks_.empty()) {
    // The octets asked for: the room the pull offers, at most one block.
    size_t n = std::min(buffer->capacity, kBlockOctets);
    if (record_length_ < n) {
      n = record_length_;
      record_length_ = 0;
    } else {
      record_length_ -= static_cast<uint32_t>(n);
    }
    if (buffer->payload != nullptr)
      std::memcpy(buffer->payload, record_blocks_.front().data(), n);
    buffer->length = n;
    record_blocks_.pop_front();
    buffer->format.channel_num = record_channels_;
    buffer->format.sample_rate = record_sample_rate_;
    buffer->format.codec_type = 10000;
    return 0;
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, radt::kLogTag)
      << "RtcAudioDeviceTest::on_pull_audio_buffer"
      << ". buffer is empty, but delay to play out"
      << ", delayMs: " << 1000;
  buffer_state_ = 0;
  delays_->PostDelayed(kPlayedOutStopNs, Wrap([this] {
                         if (observer_ != nullptr)
                           observer_->SetTestState(-1);
                         StopAudioDevicePlayTest();
                       }),
                       -1);
  return -4;
}

void RtcAudioDeviceTest::ReportPlaybackLevel() {
  if (playback_stream_ == nullptr)
    return;
  const AuxStreamStats stats = playback_stream_->get_report_stats();
  const int32_t level =
      static_cast<int32_t>(std::trunc(stats.playout_level / 32767.0 * 255.0));
  BusMessage message(kBusEngineDataCallback, radt::kDeviceTestHere);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnAudioPlaybackDeviceTestVolume));
  message.AddParam("audio_level", MakeIntMessageValue(level));
  message.Post(context_);
}

void RtcAudioDeviceTest::StopAudioDevicePlayTest() {
  VEXO_ENGINE_LOG(kEngineLogInfo, radt::kLogTag)
      << "RtcAudioDeviceTest::StopAudioDevicePlayTest";
  if (loopback_test_status_ == 2) {
    VEXO_ENGINE_LOG(kEngineLogWarning, radt::kLogTag)
        << "RtcAudioDeviceTest::StopAudioDevicePlayTest"
        << ". error call. loopback_test_status_: " << loopback_test_status_;
    return;
  }
  CancelAutoStop();
  {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    record_sample_rate_ = -1;
    record_channels_ = -1;
    record_length_ = 0;
    record_blocks_.clear();
  }
  CloseRecordStream();
  ClosePlaybackStream();
  if (record_timer_)
    record_timer_->Stop();
  if (playback_timer_)
    playback_timer_->Stop();
  loopback_test_status_ = 2;
}

void RtcAudioDeviceTest::StartAudioPlaybackDeviceTest(
    const std::string& test_audio_file_path,
    int32_t indication_interval) {
  VEXO_ENGINE_LOG(kEngineLogInfo, radt::kLogTag)
      << "RtcAudioDeviceTest::StartAudioPlaybackDeviceTest"
      << ". test_audio_file_path: " << test_audio_file_path
      << ", indication_interval: " << indication_interval;
  test_audio_file_path_ = test_audio_file_path;
  playback_interval_ms_ = std::max(indication_interval, radt::kMinIntervalMs);
  OpenPlaybackStream(false);
  StartLevelTimer(&playback_timer_, playback_interval_ms_,
                  &RtcAudioDeviceTest::ReportPlaybackLevel);
}

void RtcAudioDeviceTest::StopAudioPlaybackDeviceTest() {
  EngineLogMessage(kEngineLogInfo, radt::kDeviceTestHere,
                   "StopAudioPlayDeviceTest", radt::kLogTag)
      << "RtcAudioDeviceTest::StopAudioPlaybackDeviceTest";
  if (playback_timer_)
    playback_timer_->Stop();
  test_audio_file_path_.clear();
  playback_interval_ms_ = -1;
  ClosePlaybackStream();
}

}  // namespace vexo
