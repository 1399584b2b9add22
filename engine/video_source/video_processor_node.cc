#include "engine/video_source/video_processor_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/media_device_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "libyuv/planar_functions.h"
#include "media_engine/video/nbr_video_frame_check.h"

namespace vexo {

namespace video_processor_node {

constexpr const char* kTag = "Media";
constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int32_t kCapabilityUpdatedNotify = 6;
constexpr int32_t kDefaultScaleMode = 3;
constexpr int32_t kScreenScaleMode = 8;
constexpr int64_t kDropLogIntervalUs = 5000000;
constexpr uint32_t kCaptureSideDataKey =
    (static_cast<uint32_t>('v') << 24) | (static_cast<uint32_t>('c') << 16) |
    (static_cast<uint32_t>('a') << 8) | static_cast<uint32_t>('p');
constexpr uint32_t kArrivalSideDataKey =
    (static_cast<uint32_t>('v') << 24) | (static_cast<uint32_t>('x') << 16) |
    (static_cast<uint32_t>('i') << 8) | static_cast<uint32_t>('n');

bool HasOctets(const nbr::NBRFrameBytes& bytes) {
  return bytes && !bytes->empty();
}

}  // namespace video_processor_node

VideoProcessorNode::VideoProcessorNode(const EngineContextRef& engine,
                                       const VideoProcessorNodeConfig& config)
    : self_(this),
      engine_(engine),
      state_(config.state),
      watermark_factory_(config.watermark_factory
                             ? config.watermark_factory
                             : std::make_shared<VideoWatermarkFactory>()) {
  if (config.effect_factory)
    effect_ = config.effect_factory->Create();
  if (config.hdr_factory)
    hdr_ = config.hdr_factory->CreateHdrProcessor();
  if (std::shared_ptr<VideoVpaasDispatcher> dispatcher =
          GetVideoVpaasDispatcher(engine_).lock()) {
    dispatcher->AddObserver(this);
    registered_with_dispatcher_ = true;
  }
}

VideoProcessorNode::~VideoProcessorNode() {
  if (registered_with_dispatcher_) {
    if (std::shared_ptr<VideoVpaasDispatcher> dispatcher =
            GetVideoVpaasDispatcher(engine_).lock())
      dispatcher->RemoveObserver(this);
  }
  self_.Reset();
}

int64_t VideoProcessorNode::NowMs() const {
  return now_ms_ ? now_ms_() : MonotonicNowMs();
}

void VideoProcessorNode::AddSink(VideoFrameSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
    sinks_.push_back(sink);
}

void VideoProcessorNode::RemoveSink(VideoFrameSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  auto it = std::find(sinks_.begin(), sinks_.end(), sink);
  if (it != sinks_.end())
    sinks_.erase(it);
}

void VideoProcessorNode::SetCropScaleMode(const CropScaleMode& mode) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  crop_scale_mode_ = mode;
}

void VideoProcessorNode::SetCropStep(int32_t kind, float value) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  crop_window_.SetCropStep(kind, value);
}

void VideoProcessorNode::ApplyCropAction(int32_t action) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  crop_window_.ApplyCropAction(action);
}

void VideoProcessorNode::StartCropMove(int32_t action) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  crop_window_.StartCropMove(action);
}

void VideoProcessorNode::StopCropMove() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  crop_window_.StopCropMove();
}

void VideoProcessorNode::SetEncoderMirror(bool mirror) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  encoder_mirror_ = mirror;
}

void VideoProcessorNode::EnableVideoHdr(bool enable) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  hdr_enabled_ = enable;
}

VideoHdrProcessor* VideoProcessorNode::GetVideoHdrProcessor() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return hdr_.get();
}

VideoEffectWrapper* VideoProcessorNode::GetVideoEffect() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return effect_.get();
}

void VideoProcessorNode::SetSeiProvider(VideoSeiProvider* provider) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  sei_provider_ = provider;
}

int32_t VideoProcessorNode::QueueSeiMessage(const SeiMessage& message,
                                            int32_t count) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  int32_t added = 0;
  for (int32_t i = 1; i <= count + 1 && sei_queue_.size() <= 30; ++i) {
    sei_queue_.emplace_back(message, NowMs());
    ++added;
  }
  return added;
}

void VideoProcessorNode::SetCustomFrameProcessor(
    std::shared_ptr<CustomFrameProcessor> processor) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  custom_processor_ = std::move(processor);
}

int32_t VideoProcessorNode::SetVideoWatermark(
    const std::string& path,
    const vexortc::RTCWatermarkConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (!watermark_)
    watermark_ = watermark_factory_->CreateWatermark();
  // One position for both orientations.
  const VexoWatermark position{config.x, config.y, config.width, config.height};
  int32_t result =
      watermark_ ? watermark_->SetImage(path.c_str(), position, position) : -1;
  if (result != 0)
    watermark_.reset();
  return result;
}

int32_t VideoProcessorNode::ClearVideoWatermark() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  watermark_.reset();
  return 0;
}

int32_t VideoProcessorNode::EnableVideoEffect(bool enable) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return effect_ ? effect_->EnableBeauty(enable) : kNoEffect;
}

int32_t VideoProcessorNode::SetEffectIntensity(int32_t kind, float value) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return effect_ ? effect_->SetBeautyIntensity(kind, value) : kNoEffect;
}

void VideoProcessorNode::SetEffectParameter(int32_t value) {
  // The effect stage takes no such parameter on this platform.
  (void)value;
}

bool VideoProcessorNode::SetTargetFps(int32_t fps, bool is_performance) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (state_->is_screen || !rate_cap_enabled_)
    return false;
  if (is_performance) {
    VEXO_ENGINE_LOG(2, video_processor_node::kTag)
        << "perf target fps: " << fps;
    if (fps > 0 && fps >= min_target_fps_)
      performance_target_fps_ = fps;
    return true;
  }
  int32_t stored = std::max(fps, min_target_fps_);
  user_target_fps_ = stored;
  if (stored < 0)
    return false;
  VEXO_ENGINE_LOG(2, video_processor_node::kTag)
      << "user set target fps: " << stored;
  return true;
}

void VideoProcessorNode::ResetCapabilityNotice() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  announced_width_ = 0;
  announced_height_ = 0;
}

void VideoProcessorNode::OnConfigurationChanged(
    const nbr::NBRMessageFieldMap& config) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (const nbr::NbrMessageValue* value = config.find(kVideoConfigHdr)) {
    if (auto hdr =
            std::dynamic_pointer_cast<VideoHdrConfigValue>(value->object()))
      hdr_config_ = hdr->config;
  }
  if (const nbr::NbrMessageValue* value = config.find(kVideoConfigRateCap)) {
    if (auto cap = std::dynamic_pointer_cast<MinTargetFramerateConfig>(
            value->object())) {
      rate_cap_enabled_ = cap->enable;
      min_target_fps_ = cap->target_fps;
    }
  }
}

bool VideoProcessorNode::RateCapDrops(const nbr::NBRVideoFrame& frame) {
  if (state_->capture_source_kind.load() != kVideoSourceCamera ||
      !rate_cap_enabled_)
    return false;
  int32_t cap = (performance_target_fps_ != 0 &&
                 performance_target_fps_ < user_target_fps_)
                    ? performance_target_fps_
                    : user_target_fps_;
  if (cap <= 0 || !rate_limiter_.ShouldDrop(frame.timestamp_ns(), cap))
    return false;
  state_->statistics.dropped_in_window.fetch_add(1);
  state_->statistics.dropped_total.fetch_add(1);
  int64_t frame_us = frame.timestamp_us();
  if (!drop_logged_ || frame_us - last_drop_log_us_ >=
                           video_processor_node::kDropLogIntervalUs + 1) {
    VEXO_ENGINE_LOG(2, video_processor_node::kTag)
        << "drop frame by ProcessorNode,due to cur drop_max_fps:" << cap;
    drop_logged_ = true;
    last_drop_log_us_ = frame_us;
  }
  return true;
}

void VideoProcessorNode::NoticeCapability(int32_t width, int32_t height) {
  if (width == 0 || height == 0 ||
      state_->capture_source_kind.load() != kVideoSourceCamera ||
      width == announced_width_ || height == announced_height_)
    return;
  announced_width_ = width;
  announced_height_ = height;
  if (std::shared_ptr<MediaControlConfiger> configer =
          GetMediaControlConfigerComponent(engine_)) {
    if (configer->GetVideoCaptureConfig().capture_preference != 2) {
      VEXO_ENGINE_LOG(2, video_processor_node::kTag)
          << "skip kRTCInternalNotifyCaptureCapabilityUpdated!";
      return;
    }
  }
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return;
  int32_t fps = state_->target_fps.load();
  EngineContextRef engine = engine_;
  queue->PostTask(VEXO_FROM_HERE, self_.Guard([engine, width, height, fps] {
    BusMessage(video_processor_node::kInternalNotifyType, VEXO_FROM_HERE)
        .AddParam("internal_notify",
                  MakeEnumMessageValue(
                      video_processor_node::kCapabilityUpdatedNotify))
        .AddParam("width", MakeIntParam(width))
        .AddParam("height", MakeIntParam(height))
        .AddParam("fps", MakeIntParam(fps))
        .Post(engine);
  }));
}

void VideoProcessorNode::EnsurePool(int32_t memory_type,
                                    int32_t pixel_format,
                                    int32_t width,
                                    int32_t height) {
  if (pool_ && pool_memory_type_ == memory_type &&
      pool_pixel_format_ == pixel_format && pool_width_ == width &&
      pool_height_ == height)
    return;
  pool_ = std::make_unique<nbr::NBRFramePool>(1, 8, memory_type, pixel_format,
                                              width, height, 0, nullptr);
  pool_memory_type_ = memory_type;
  pool_pixel_format_ = pixel_format;
  pool_width_ = width;
  pool_height_ = height;
}

std::unique_ptr<nbr::NBRVideoFrame> VideoProcessorNode::CropAndScaleToTarget(
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  const int32_t w = frame->width();
  const int32_t h = frame->height();
  int32_t tw = state_->target_width.load();
  int32_t th = state_->target_height.load();
  if (w == 0 || h == 0 || tw == 0 || th == 0 || (w == tw && h == th))
    return frame;
  int32_t scale_mode = crop_scale_mode_.override_mode
                           ? crop_scale_mode_.mode
                           : video_processor_node::kDefaultScaleMode;
  if (state_->is_screen) {
    if ((w == th && h == tw) || (tw >= w && th >= h))
      return frame;
    double s =
        std::min(static_cast<double>(tw) / w, static_cast<double>(th) / h);
    tw = static_cast<int32_t>(w * s) & ~1;
    th = static_cast<int32_t>(h * s) & ~1;
    scale_mode = crop_scale_mode_.override_mode
                     ? crop_scale_mode_.mode
                     : video_processor_node::kScreenScaleMode;
  }
  if (frame->pixel_format() == nbr::kPixelFormatUYVY) {
    std::unique_ptr<nbr::NBRVideoFrame> converted = frame->ToI420(nullptr);
    if (nbr::check_input_video_frame("processor_node", converted.get(),
                                     false) != 0) {
      VEXO_ENGINE_LOG(4, video_processor_node::kTag)
          << "fail to convert frame to i420";
      return nullptr;
    }
    frame = std::move(converted);
  }
  nbr::NBRFramePool* pool = nullptr;
  if (frame->memory_type() == 3) {
    pool_.reset();
  } else {
    EnsurePool(frame->memory_type(), frame->pixel_format(), tw, th);
    pool = pool_.get();
  }
  int64_t start = MonotonicNowMs();
  std::unique_ptr<nbr::NBRVideoFrame> scaled =
      frame->CropAndScale(tw, th, 0, pool, scale_mode);
  if (!scaled) {
    VEXO_ENGINE_LOG(4, video_processor_node::kTag)
        << "fail to crop and scale frame";
    return nullptr;
  }
  state_->statistics.crop_time_sum_ms.fetch_add(MonotonicNowMs() - start);
  state_->statistics.crop_mode = scale_mode;
  return scaled;
}

std::unique_ptr<nbr::NBRVideoFrame> VideoProcessorNode::ZoomCrop(
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  const int32_t w = frame->width();
  const int32_t h = frame->height();
  const float half = 0.5f / crop_window_.zoom();
  const int32_t left =
      std::max(0, static_cast<int32_t>((crop_window_.center_x() - half) * w));
  const int32_t top =
      std::max(0, static_cast<int32_t>((crop_window_.center_y() - half) * h));
  const int32_t crop_w = static_cast<int32_t>(w * 2 * half);
  const int32_t crop_h = static_cast<int32_t>(2 * half * h);
  EnsurePool(1, nbr::kPixelFormatI420, w, h);
  std::unique_ptr<nbr::NBRVideoFrame> view;
  if (frame->pixel_format() != nbr::kPixelFormatI420) {
    view = frame->ToI420(nullptr);
    if (nbr::check_input_video_frame("camera_crop", view.get(), true) != 0) {
      VEXO_ENGINE_LOG(4, video_processor_node::kTag)
          << "fail convert frame to i420";
      return nullptr;
    }
  } else {
    view = frame->ShallowCopy();
  }
  view->crop_in_place(left & ~1, top & ~1, crop_w, crop_h);
  std::unique_ptr<nbr::NBRVideoFrame> scaled = view->CropAndScale(
      w, h, 0, pool_.get(), video_processor_node::kDefaultScaleMode);
  if (!scaled) {
    VEXO_ENGINE_LOG(4, video_processor_node::kTag)
        << "fail to crop and scale frame";
    return nullptr;
  }
  return scaled;
}

std::unique_ptr<nbr::NBRVideoFrame> VideoProcessorNode::MirrorForEncoder(
    const nbr::NBRVideoFrame& frame,
    int32_t rotation,
    nbr::NBRFramePool* pool) {
  const bool horizontal = rotation % 180 == 0;
  const bool vertical = rotation == 90 || rotation == 270;
  if (!horizontal && !vertical)
    return frame.ShallowCopy();
  const char* name = horizontal ? "flip_x" : "flip_y";
  // An I420 frame in CPU memory is read as it is; others are converted.
  std::unique_ptr<nbr::NBRVideoFrame> converted;
  const nbr::NBRVideoFrame* input = &frame;
  if (frame.pixel_format() != nbr::kPixelFormatI420 ||
      frame.memory_type() != nbr::kMemoryTypeCpu) {
    converted = frame.ToI420(nullptr);
    input = converted.get();
  }
  if (nbr::check_input_video_frame(name, input, true) != 0) {
    VEXO_ENGINE_LOG(4, video_processor_node::kTag)
        << name << " input frame fail convert to i420, do not flip!";
    return frame.ShallowCopy();
  }
  std::unique_ptr<nbr::NBRVideoFrame> out;
  if (pool && pool->width() == input->width() &&
      pool->height() == input->height()) {
    out = nbr::NBRVideoFrame::Create(input->width(), input->height(),
                                     nbr::kPixelFormatI420, nbr::kMemoryTypeCpu,
                                     pool);
  }
  if (!out)
    out = nbr::NBRVideoFrame::CreateI420(input->width(), input->height());
  if (!out || nbr::check_input_video_frame(name, out.get(), true) != 0) {
    VEXO_ENGINE_LOG(4, video_processor_node::kTag)
        << name << " dst frame new memory fail, do not flip!";
    return frame.ShallowCopy();
  }
  out->set_timestamp_ns(frame.timestamp_ns());
  out->set_ntp_time_ms(frame.ntp_time_ms());
  out->set_render_time_ms(frame.render_time_ms());
  out->set_rotation(frame.rotation());
  out->set_native_handle(frame.native_handle());
  out->set_analysis_result(frame.analysis_result());
  for (uint32_t key : {video_processor_node::kCaptureSideDataKey,
                       video_processor_node::kArrivalSideDataKey}) {
    uint64_t value = 0;
    if (frame.find_side_data(key, &value))
      out->set_side_data(key, value);
  }
  out->set_pending_flag(false);
  const int32_t w = input->width();
  const int32_t h = input->height();
  if (horizontal) {
    libyuv::I420Mirror(
        input->plane_data(0), input->stride(0), input->plane_data(1),
        input->stride(1), input->plane_data(2), input->stride(2),
        out->plane_data(0), out->stride(0), out->plane_data(1), out->stride(1),
        out->plane_data(2), out->stride(2), w, h);
  } else {
    libyuv::I420Copy(input->plane_data(0), input->stride(0),
                     input->plane_data(1), input->stride(1),
                     input->plane_data(2), input->stride(2), out->plane_data(0),
                     out->stride(0), out->plane_data(1), out->stride(1),
                     out->plane_data(2), out->stride(2), w, -h);
  }
  return out;
}

void VideoProcessorNode::AttachSei(nbr::NBRVideoFrame* frame) {
  CaptureStatistics& stats = state_->statistics;
  if (video_processor_node::HasOctets(frame->native_handle())) {
    stats.sei_attachments.fetch_add(1);
  } else if (sei_provider_) {
    std::vector<uint8_t> data;
    if (sei_provider_->ProvideSei(state_->stream_index, &data,
                                  frame->timestamp_us())) {
      frame->set_native_handle(
          std::make_shared<std::vector<uint8_t>>(std::move(data)));
      stats.sei_attachments.fetch_add(1);
    }
  }
  if (!video_processor_node::HasOctets(frame->native_handle()) &&
      !sei_queue_.empty()) {
    std::pair<SeiMessage, int64_t> entry = std::move(sei_queue_.front());
    sei_queue_.pop_front();
    const int64_t frame_ms = frame->timestamp_us() / 1000;
    const uint64_t age = static_cast<uint64_t>(frame_ms - entry.second - 1);
    if (age <= 1998) {
      frame->set_native_handle(entry.first);
      stats.sei_attachments.fetch_add(1);
    }
  }
  if (video_processor_node::HasOctets(frame->analysis_result()))
    stats.analysis_frames.fetch_add(1);
}

void VideoProcessorNode::OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* owner) {
  if (!owner || !*owner)
    return;
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  std::unique_ptr<nbr::NBRVideoFrame> frame = std::move(*owner);
  CaptureStatistics& stats = state_->statistics;

  if (RateCapDrops(*frame))
    return;
  NoticeCapability(frame->width(), frame->height());
  frame = CropAndScaleToTarget(std::move(frame));
  if (!frame)
    return;
  if (crop_window_.UpdateCropWindow()) {
    frame = ZoomCrop(std::move(frame));
    if (!frame)
      return;
  }
  frame->set_pending_flag(encoder_mirror_);

  if (state_->capture_source_kind.load() != kVideoSourceDeviceB && effect_) {
    int64_t start = MonotonicNowMs();
    effect_->SetRotationMode(state_->rotation_to_apply.load());
    effect_->SetDeviceOrientation(state_->follow_gravity.load() == 1
                                      ? state_->source_orientation_b.load()
                                      : state_->source_orientation_a.load());
    int32_t error = 0;
    std::unique_ptr<nbr::NBRVideoFrame> processed =
        effect_->Process(frame, &error);
    if (!processed)
      return;
    frame = std::move(processed);
    stats.effect_time_sum_ms.fetch_add(MonotonicNowMs() - start);
    stats.processed_width = frame->width();
    stats.processed_height = frame->height();
    stats.processed_rotation = frame->rotation();
  }

  if (hdr_enabled_ && !state_->is_screen && hdr_) {
    if (GetEngineVpaasConfig(engine_))
      hdr_->Configure(hdr_config_);
    if (!hdr_result_holder_)
      hdr_result_holder_ = std::make_shared<int32_t>(0);
    if (hdr_->Prepare("0", 2, hdr_result_holder_)) {
      bool error = false;
      frame = hdr_->Process(std::move(frame), &error);
      if (!frame)
        return;
    }
  }

  if (encoder_mirror_ && frame->pending_flag()) {
    if (!mirror_pool_ || mirror_pool_->width() != frame->width() ||
        mirror_pool_->height() != frame->height()) {
      mirror_pool_ = std::make_unique<nbr::NBRFramePool>(
          0, 8, nbr::kMemoryTypeCpu, nbr::kPixelFormatI420, frame->width(),
          frame->height(), 0, nullptr);
    }
    frame = MirrorForEncoder(*frame, state_->rotation_to_apply.load(),
                             mirror_pool_.get());
  }

  if (custom_processor_) {
    int64_t start = MonotonicNowMs();
    bool error = false;
    frame = custom_processor_->Process(std::move(frame), &error);
    if (!frame || error)
      return;
    stats.custom_time_sum_ms.fetch_add(
        static_cast<int32_t>(MonotonicNowMs() - start));
    stats.custom_frames.fetch_add(1);
  }

  AttachSei(frame.get());

  if (watermark_) {
    int64_t start = MonotonicNowMs();
    std::unique_ptr<nbr::NBRVideoFrame> marked =
        watermark_->Apply(frame, false);
    if (!marked)
      return;
    frame = std::move(marked);
    stats.watermark_time_sum_ms.fetch_add(MonotonicNowMs() - start);
    std::vector<int32_t> rect = {0, 0, 0, 0};
    watermark_->GetPlacement(&rect[0], &rect[1], &rect[2], &rect[3]);
    stats.watermark_rect = rect;
  }

  DeliverFrameToSinks(sinks_, &frame, false);
}

}  // namespace vexo
