#include "engine/frames/encoded_video_source_adapter.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/video/nbr_video_stream_helper.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_h264_bitstream_parser.h"
#include "video/nbr_vexovc1_bitstream_parser.h"

namespace vexo {
namespace encoded_video_source_adapter {

constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int32_t kNotifyEncodedSourceSize = 10;
constexpr int32_t kFrameTypeKey = 1;
constexpr int32_t kCodecH264 = 0;
constexpr int32_t kCodecVexoVC1 = 1;

using IntValueMaker = std::shared_ptr<BusParam> (*)(const int32_t&);
const IntValueMaker kEnumValue = &MakeEnumMessageValue;

// Count x 1000 / elapsed ms, an elapsed time of 0 counting as 1.
int32_t PerSecond(int32_t count, int64_t elapsed_ms) {
  if (elapsed_ms <= 0)
    elapsed_ms = 1;
  return static_cast<int32_t>(static_cast<int64_t>(count) * 1000 / elapsed_ms);
}

// The width and height of the key frame's own sequence parameter set.
bool ParsedSize(const nbr::NBREncodedVideoUnit& frame,
                int32_t* width,
                int32_t* height) {
  if (frame.codec_type() == kCodecVexoVC1) {
    nbr::VexoVC1BitstreamParser parser;
    parser.ParseBitstream(frame.data(), frame.size());
    std::optional<nbr::VexoVC1SpsState> sps = parser.GetSps();
    if (!sps)
      return false;
    *width = sps->width;
    *height = sps->height;
    return true;
  }
  nbr::H264BitstreamParser parser;
  parser.ParseBitstream(frame.data(), frame.size());
  std::optional<nbr::H264SpsState> sps = parser.GetSps();
  if (!sps)
    return false;
  *width = static_cast<int32_t>(sps->width);
  *height = static_cast<int32_t>(sps->height);
  return true;
}

}  // namespace encoded_video_source_adapter

namespace evsa = encoded_video_source_adapter;

std::shared_ptr<BusParam> MakeEncodedSourceFlagMessageValue(bool value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value ? 1 : 0),
      std::make_shared<std::string>(value ? "1" : "0"));
}

EncodedVideoSourceAdapter::EncodedVideoSourceAdapter(
    const EngineContextRef& engine,
    int32_t stream_index,
    Clock clock)
    : engine_(engine),
      stream_index_(stream_index),
      is_screen_(stream_index == 1),
      clock_(std::move(clock)) {
  for (int i = 0; i < kMaxLayers; ++i) {
    counters_.pushed[i] = 0;
    counters_.delivered[i] = 0;
  }
  counters_.last_read_ms = Now();
}

EncodedVideoSourceAdapter::~EncodedVideoSourceAdapter() = default;

int64_t EncodedVideoSourceAdapter::Now() const {
  return clock_ ? clock_() : MonotonicNowMs();
}

void EncodedVideoSourceAdapter::OnEncoderStart() {
  ExternalVideoEncoderEventSink* handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& size : sizes_)
      size = {0, 0};
    handler = handler_;
  }
  if (handler)
    handler->OnExternalVideoEncoderStart(stream_index_);
}

void EncodedVideoSourceAdapter::OnEncoderStop() {
  ExternalVideoEncoderEventSink* handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = handler_;
  }
  if (handler)
    handler->OnExternalVideoEncoderStop(stream_index_);
}

void EncodedVideoSourceAdapter::OnEncoderRateUpdate(int32_t video_index,
                                                    int32_t frame_rate,
                                                    int32_t bitrate_bps) {
  ExternalVideoEncoderEventSink* handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = handler_;
  }
  if (!handler)
    return;
  vexortc::VideoRateInfo kbps;
  kbps.fps = frame_rate;
  kbps.bitrate_kbps = bitrate_bps / 1000;
  handler->OnExternalVideoEncoderRateUpdate(stream_index_, video_index, kbps);
}

void EncodedVideoSourceAdapter::OnEncoderRequestKeyFrame(int32_t video_index) {
  ExternalVideoEncoderEventSink* handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handler = handler_;
  }
  if (handler)
    handler->OnExternalVideoEncoderRequestKeyFrame(stream_index_, video_index);
}

int32_t EncodedVideoSourceAdapter::GetPublicState() {
  switch (state_.load()) {
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 1;
  }
}

void EncodedVideoSourceAdapter::SetSink(
    std::shared_ptr<EncodedSourceSink> sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(sink);
}

void EncodedVideoSourceAdapter::SetEncoderEventHandler(
    ExternalVideoEncoderEventSink* handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = handler;
}

void EncodedVideoSourceAdapter::SetState(int32_t state) {
  state_ = state;
}

void EncodedVideoSourceAdapter::SetSourceType(int32_t type) {
  source_type_ = type;
  SetState(type);
}

void EncodedVideoSourceAdapter::GetStatistics(EncodedSourceStatistics* out) {
  const int64_t now = Now();
  const int64_t elapsed = now - counters_.last_read_ms.exchange(now);
  for (int i = 0; i < kMaxLayers; ++i) {
    const int32_t pushed = counters_.pushed[i].exchange(0);
    const int32_t delivered = counters_.delivered[i].exchange(0);
    if (out) {
      out->pushed_fps[i] = evsa::PerSecond(pushed, elapsed);
      out->delivered_fps[i] = evsa::PerSecond(delivered, elapsed);
    }
  }
}

void EncodedVideoSourceAdapter::AddFigures(std::vector<int32_t>* capture_fps,
                                           std::vector<int32_t>* sent_fps) {
  // Only a pipeline fed with encoded frames has figures of its own.
  if (source_type_.load() <= 1)
    return;
  EncodedSourceStatistics statistics;
  GetStatistics(&statistics);
  for (int i = 0; i < kMaxLayers; ++i) {
    if (capture_fps)
      capture_fps->push_back(statistics.pushed_fps[i]);
    if (sent_fps)
      sent_fps->push_back(statistics.delivered_fps[i]);
  }
}

int32_t EncodedVideoSourceAdapter::CheckFrame(
    int32_t video_index,
    const nbr::NBREncodedVideoUnit* frame) {
  if (state_.load() < 2)
    return kPushErrorState;
  if (video_index < 0 || video_index >= kMaxLayers)
    return kPushErrorIndex;
  if (!frame || frame->empty())
    return kPushErrorNoFrame;
  if (frame->picture_type() != evsa::kFrameTypeKey)
    return 0;
  if (frame->codec_type() != evsa::kCodecH264 &&
      frame->codec_type() != evsa::kCodecVexoVC1)
    return kPushErrorCodec;
  int32_t width = 0;
  int32_t height = 0;
  if (!evsa::ParsedSize(*frame, &width, &height))
    return kPushErrorNoParameterSet;
  if (width != frame->width() || height != frame->height())
    return kPushErrorSizeMismatch;
  return 0;
}

void EncodedVideoSourceAdapter::PublishSize(int32_t video_index,
                                            int32_t width,
                                            int32_t height) {
  BusMessage(evsa::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify",
                evsa::kEnumValue(evsa::kNotifyEncodedSourceSize))
      .AddParam("is_screen", MakeEncodedSourceFlagMessageValue(is_screen_))
      .AddParam("video_index", MakeIntParam(video_index))
      .AddParam("width", MakeIntParam(width))
      .AddParam("height", MakeIntParam(height))
      .Post(engine_);
}

bool EncodedVideoSourceAdapter::PushVideoStream(
    int32_t video_index,
    std::unique_ptr<nbr::NBREncodedVideoUnit> frame) {
  const int32_t error = CheckFrame(video_index, frame.get());
  last_error_ = error;
  if (error != 0) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "PushVideoStream",
                     "Media")
        << "PushVideoStream invalid"
        << " pipeline:" << stream_index_ << " is screen:" << is_screen_
        << " video_index:" << video_index << " error:" << error;
    return false;
  }
  if (frame->picture_type() == evsa::kFrameTypeKey) {
    int32_t width = frame->width();
    int32_t height = frame->height();
    if (frame->rotation() == 90 || frame->rotation() == 270)
      std::swap(width, height);
    bool changed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::array<int32_t, 2>& stored = sizes_[video_index];
      if (stored[0] != width || stored[1] != height) {
        stored = {width, height};
        changed = true;
      }
    }
    if (changed)
      PublishSize(video_index, width, height);
  }
  ++counters_.pushed[video_index];
  // The sink is taken under the mutex and handed the frame outside it: the
  // media engine answers a push with encoder events (a bitrate or key-frame
  // request) on the pushing thread, and those read the handler under the
  // same mutex.
  std::shared_ptr<EncodedSourceSink> sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = sink_;
  }
  if (!sink || !sink->PushEncodedFrame(video_index, std::move(frame)))
    return false;
  ++counters_.delivered[video_index];
  return true;
}

std::shared_ptr<ExternalEncodedStream> ExternalEncodedStream::Attach(
    const std::shared_ptr<EncodedVideoSourceAdapter>& adapter) {
  if (!adapter)
    return nullptr;
  // The adapter's state 3 is the public "auto simulcast" type: one stream
  // pushed, the further layers encoded from it.
  const int32_t mode = adapter->GetPublicState() == 2 ? 2 : 3;
  auto stream = std::make_shared<ExternalEncodedStream>(adapter, mode);
  adapter->SetSink(stream);
  return stream;
}

ExternalEncodedStream::ExternalEncodedStream(
    std::weak_ptr<EncodedVideoSourceAdapter> adapter,
    int32_t encoder_mode)
    : nbr::ExternalVideoSource(encoder_mode), adapter_(std::move(adapter)) {}

bool ExternalEncodedStream::PushEncodedFrame(
    int32_t video_index,
    std::unique_ptr<nbr::NBREncodedVideoUnit> unit) {
  if (video_index < 0 || !unit) {
    last_result_ = kNoNode;
    return false;
  }
  const int32_t result = push(static_cast<uint32_t>(video_index),
                              nbr::MakeStreamMemoryMediaUnit(unit.get()));
  last_result_ = result;
  return result == 0;
}

void ExternalEncodedStream::on_start_push() {
  if (std::shared_ptr<EncodedVideoSourceAdapter> adapter = adapter_.lock())
    adapter->OnEncoderStart();
}

void ExternalEncodedStream::on_stop_push() {
  if (std::shared_ptr<EncodedVideoSourceAdapter> adapter = adapter_.lock())
    adapter->OnEncoderStop();
}

void ExternalEncodedStream::on_bitrate_update(uint32_t bitrate_bps,
                                              int32_t layer_index) {
  // The pipeline asks for a bitrate only; the frame rate stays the
  // application's (0).
  if (std::shared_ptr<EncodedVideoSourceAdapter> adapter = adapter_.lock())
    adapter->OnEncoderRateUpdate(layer_index, 0,
                                 static_cast<int32_t>(bitrate_bps));
}

void ExternalEncodedStream::on_key_frame_request(uint32_t layer_index) {
  if (std::shared_ptr<EncodedVideoSourceAdapter> adapter = adapter_.lock())
    adapter->OnEncoderRequestKeyFrame(static_cast<int32_t>(layer_index));
}

RenderFrameSink::RenderFrameSink(std::string name, Target target, Clock clock)
    : name_(std::move(name)),
      target_(std::move(target)),
      clock_(std::move(clock)) {
  last_read_ms_ = Now();
}

int64_t RenderFrameSink::Now() const {
  return clock_ ? clock_() : MonotonicNowMs();
}

void RenderFrameSink::Deliver(const nbr::NBRVideoFrame& frame) {
  ++received_;
  if (target_ && target_(name_, frame))
    ++rendered_;
}

void RenderFrameSink::GetStatistics(int32_t* received_fps,
                                    int32_t* rendered_fps) {
  const int64_t now = Now();
  const int64_t elapsed = now - last_read_ms_.exchange(now);
  const int32_t received = received_.exchange(0);
  const int32_t rendered = rendered_.exchange(0);
  if (received_fps)
    *received_fps = evsa::PerSecond(received, elapsed);
  if (rendered_fps)
    *rendered_fps = evsa::PerSecond(rendered, elapsed);
}

}  // namespace vexo
