#include "engine/media_manager/rtc_base_muxer.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_basic_timer.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "room/room_bus_params.h"
#include "stats/traces/callback_records.h"

namespace vexo {
namespace rtc_base_muxer {

constexpr int32_t kOnRecordingStateUpdate = 90;
constexpr int32_t kOnRecordingProgressUpdate = 91;
constexpr int kProgressIntervalMs = 1000;

std::shared_ptr<BusParam> InfoOf(const RecordingConfig& config) {
  return MakeRecordingInfoMessageValue(config.file_path, config.video_codec,
                                       config.width, config.height);
}

}  // namespace rtc_base_muxer

void PublishRecordingState(const EngineContextRef& engine,
                           int32_t stream_index,
                           int32_t state,
                           int32_t error,
                           const RecordingConfig& config) {
  namespace rbm = rtc_base_muxer;
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name",
                MakeCallbackNameParam(rbm::kOnRecordingStateUpdate))
      .AddParam("StreamIndex",
                roomparam::MakeStreamIndexMessageValue(stream_index))
      .AddParam("RecordingState", MakeIntParam(state))
      .AddParam("RecordingErrorCode", MakeIntParam(error))
      .AddParam("RecordingInfoMsgData", rbm::InfoOf(config))
      .Post(engine);
}

RtcBaseMuxer::RtcBaseMuxer(const EngineContextRef& engine,
                           int32_t stream_index,
                           Clock clock)
    : engine_(engine), stream_index_(stream_index), clock_(std::move(clock)) {}

RtcBaseMuxer::~RtcBaseMuxer() {
  // Pending progress reports still run: they only read this muxer.
  timer_.reset();
  if (queue_) {
    queue_->Quit();
    queue_->Stop(false);
    queue_.reset();
  }
}

int64_t RtcBaseMuxer::NowUs() const {
  return clock_ ? clock_() : SteadyNowUs();
}

int32_t RtcBaseMuxer::Init(const RecordingConfig& config) {
  config_ = config;
  return 0;
}

int32_t RtcBaseMuxer::Start() {
  if (started_.load())
    return 0;
  started_.store(true);
  start_time_ms_.store(NowUs() / 1000);
  if (!queue_)
    queue_ = std::make_shared<TaskQueue>(-1, "media_muxer_queue");
  if (!timer_)
    timer_ = std::make_unique<RepeatingTimer>();
  queue_->Start();
  timer_->SetTaskQueue(queue_);
  timer_->Start([this] { ReportProgress(); },
                rtc_base_muxer::kProgressIntervalMs, false);
  PublishRecordingState(engine_, stream_index_, kRecordingStateValueProcessing,
                        kRecordingErrorValueOk, config_);
  return 0;
}

void RtcBaseMuxer::StopTimer() {
  started_.store(false);
  if (timer_) {
    timer_->Stop();
    timer_.reset();
  }
  if (queue_) {
    queue_->Quit();
    queue_->Stop(false);
    queue_.reset();
  }
}

void RtcBaseMuxer::PublishStopped() {
  if (failed_.load())
    return;
  PublishRecordingState(engine_, stream_index_, kRecordingStateValueSuccess,
                        kRecordingErrorValueOk, config_);
}

int32_t RtcBaseMuxer::Stop() {
  if (!started_.load())
    return 0;
  StopTimer();
  PublishStopped();
  return 0;
}

void RtcBaseMuxer::ReportFailure(const char* operation, int error) {
  if (failed_.exchange(true)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
        << "recording " << operation << " failed again, error: " << error;
    return;
  }
  VEXO_ENGINE_LOG(kEngineLogError, "Media")
      << "recording " << operation << " failed, error: " << error
      << ", file: " << config_.file_path;
  PublishRecordingState(engine_, stream_index_, kRecordingStateValueError,
                        kRecordingErrorValueOther, config_);
}

void RtcBaseMuxer::ReportProgress() {
  if (!started_.load() || failed_.load())
    return;
  const int64_t elapsed = NowUs() / 1000 - start_time_ms_.load();
  BusMessage(kBusEngineDataCallback, VEXO_FROM_HERE)
      .AddParam(
          "callback_name",
          MakeCallbackNameParam(rtc_base_muxer::kOnRecordingProgressUpdate))
      .AddParam("StreamIndex",
                roomparam::MakeStreamIndexMessageValue(stream_index_))
      .AddParam("RecordingProgress",
                MakeRecordingProgressMessageValue(
                    static_cast<uint64_t>(elapsed < 0 ? 0 : elapsed),
                    bytes_written_.load()))
      .AddParam("RecordingInfoMsgData", rtc_base_muxer::InfoOf(config_))
      .Post(engine_);
}

void RtcBaseMuxer::SetExtraData(const uint8_t* data, size_t size) {
  (void)data;
  (void)size;
}

void RtcBaseMuxer::WriteVideo(const vexortc::IEncodedVideoFrame& unit) {
  (void)unit;
}

void RtcBaseMuxer::WriteAudio(const vexortc::IEncodedAudioFrame& unit) {
  (void)unit;
}

}  // namespace vexo
