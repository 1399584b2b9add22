#include "engine/video_source/capture_output_node.h"

#include <algorithm>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/view_handle_helper.h"

namespace vexo {

CaptureOutputNode::CaptureOutputNode(const EngineContextRef& engine,
                                     const CaptureOutputNodeConfig& config)
    : engine_(engine),
      state_(config.state),
      default_event_observer_(config.default_event_observer),
      renderer_factory_(config.renderer_factory
                            ? config.renderer_factory
                            : std::make_shared<PlatformVideoRendererFactory>()),
      watermark_factory_(config.watermark_factory
                             ? config.watermark_factory
                             : std::make_shared<VideoWatermarkFactory>()) {}

CaptureOutputNode::~CaptureOutputNode() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  DropRenderer();
  if (view_)
    GetViewHandleHelper().Release(view_);
  view_ = nullptr;
  sinks_.clear();
}

void CaptureOutputNode::AddSink(VideoFrameSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
    sinks_.push_back(sink);
}

void CaptureOutputNode::RemoveSink(VideoFrameSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  auto it = std::find(sinks_.begin(), sinks_.end(), sink);
  if (it != sinks_.end())
    sinks_.erase(it);
}

void CaptureOutputNode::SetMirror(bool mirror) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (mirror == mirror_)
    return;
  mirror_ = mirror;
  if (renderer_)
    renderer_->SetMirror(mirror);
}

void CaptureOutputNode::DropRenderer() {
  if (!renderer_)
    return;
  renderer_->Stop();
  renderer_.reset();
}

void CaptureOutputNode::SetRenderView(void* view) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (view == view_)
    return;
  void* kept = GetViewHandleHelper().Retain(view);
  if (view_)
    GetViewHandleHelper().Release(view_);
  view_ = kept;
  DropRenderer();
}

void* CaptureOutputNode::GetRenderView() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return view_;
}

std::shared_ptr<VideoRenderer> CaptureOutputNode::GetRenderer() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return renderer_;
}

void CaptureOutputNode::SetRenderMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  if (mode == render_mode_)
    return;
  render_mode_ = mode;
  if (renderer_)
    renderer_->SetRenderMode(mode);
}

void CaptureOutputNode::SetRenderOption(int32_t option) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  // Renderers take the option with their configuration (its extra field)
  // at their next start.
  render_option_ = option;
}

int32_t CaptureOutputNode::GetRenderMode() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return render_mode_;
}

void CaptureOutputNode::SetSinkObserver(
    std::shared_ptr<CaptureSinkObserver> observer) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  sink_observer_ = std::move(observer);
}

int32_t CaptureOutputNode::SetVideoWatermark(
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

int32_t CaptureOutputNode::ClearVideoWatermark() {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  watermark_.reset();
  return 0;
}

void CaptureOutputNode::SetCaptureEventObserver(
    VideoCaptureEventObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  capture_event_observer_ = observer;
}

void CaptureOutputNode::SetFrameObserver(CaptureFrameObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  frame_observer_ = observer;
}

VideoCaptureEventObserver* CaptureOutputNode::EventObserver() {
  return capture_event_observer_ ? capture_event_observer_
                                 : default_event_observer_.get();
}

int32_t CaptureOutputNode::GravityRotation(int32_t a,
                                           int32_t b,
                                           int32_t rotation,
                                           bool mirror) {
  int32_t k = ((a - b + 360) % 180 != 0 && mirror) ? 540 : 360;
  return (a - b + rotation + k) % 360;
}

void CaptureOutputNode::KeepRendererInLine() {
  if (!view_) {
    DropRenderer();
    return;
  }
  if (renderer_) {
    VideoRenderConfig current;
    renderer_->GetConfig(&current);
    if (current.view == view_)
      return;
  }
  DropRenderer();
  renderer_ = renderer_factory_->CreateRenderer();
  if (!renderer_)
    return;
  VideoRenderConfig config;
  config.width = state_->target_width.load();
  config.height = state_->target_height.load();
  config.mirror = mirror_;
  config.view = view_;
  config.extra = render_option_;
  renderer_->Start(config);
  renderer_->SetRenderMode(render_mode_);
  renderer_->SetMirror(mirror_);
}

void CaptureOutputNode::OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* owner) {
  if (!owner || !*owner)
    return;
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  nbr::NBRVideoFrame* frame = owner->get();
  const int32_t kind = state_->capture_source_kind.load();
  const int32_t override_degrees = state_->rotation_override.load();
  frame->set_pending_flag(mirror_);
  if (override_degrees != -1) {
    if (renderer_ && renderer_->GetMirror() != frame->pending_flag())
      renderer_->SetMirror(frame->pending_flag());
    if (kind == kVideoSourceCamera)
      frame->set_rotation(state_->rotation_to_apply.load());
  }

  VideoCaptureEventObserver* observer = EventObserver();
  if (!state_->first_frame_reported.exchange(true)) {
    int64_t delay = MonotonicNowMs() - state_->capture_start_time_ms.load();
    if (observer)
      observer->OnFirstLocalVideoFrameCaptured(
          state_->stream_index, frame->width(), frame->height(), delay);
  }
  if (frame->width() != state_->last_output_width.load() ||
      frame->height() != state_->last_output_height.load() ||
      frame->rotation() != state_->last_output_rotation.load()) {
    state_->last_output_width = frame->width();
    state_->last_output_height = frame->height();
    state_->last_output_rotation = frame->rotation();
    if (observer)
      observer->OnLocalVideoSizeChanged(state_->stream_index, frame->width(),
                                        frame->height(), frame->rotation(),
                                        kind);
  }

  KeepRendererInLine();

  if (kind == kVideoSourceCamera) {
    auto entry = std::make_shared<VideoFrameMetadataEntry>();
    entry->kind = kFrameMetadataCameraFacing;
    entry->value = std::make_shared<int32_t>(state_->camera_facing.load());
    entry->size = 4;
    std::list<std::shared_ptr<void>> metadata = frame->metadata_list();
    metadata.push_back(entry);
    frame->set_metadata_list(metadata);
  }

  CaptureStatistics& stats = state_->statistics;
  if (renderer_) {
    int64_t start = MonotonicNowMs();
    std::unique_ptr<nbr::NBRVideoFrame> copy = frame->ShallowCopy();
    const int32_t a = state_->source_orientation_a.load();
    if (state_->follow_gravity.load() == 1 && kind == kVideoSourceCamera) {
      copy->set_rotation(GravityRotation(a, state_->source_orientation_b.load(),
                                         copy->rotation(), mirror_));
    }
    if (override_degrees != -1 && kind == kVideoSourceCamera) {
      copy->set_rotation(
          GravityRotation(a, override_degrees, copy->rotation(), mirror_));
    }
    state_->rendered_rotation = copy->rotation();
    renderer_->RenderFrame(copy);
    stats.render_time_sum_ms.fetch_add(MonotonicNowMs() - start);
    stats.rendered_in_window.fetch_add(1);
  }
  if (sink_observer_) {
    int64_t start = MonotonicNowMs();
    if (sink_observer_->OnCaptureFrame(frame->ShallowCopy())) {
      stats.sink_observer_time_sum_ms.fetch_add(MonotonicNowMs() - start);
      stats.sink_observer_frames.fetch_add(1);
    }
  }
  if (frame_observer_) {
    int64_t start = MonotonicNowMs();
    if (frame_observer_->OnCaptureFrame(state_->stream_index,
                                        frame->ShallowCopy())) {
      stats.observer_time_sum_ms.fetch_add(MonotonicNowMs() - start);
      stats.observer_frames.fetch_add(1);
    }
  }
  if (watermark_) {
    int64_t start = MonotonicNowMs();
    // The sinks may share the frame: stamp a private copy.
    std::unique_ptr<nbr::NBRVideoFrame> marked =
        watermark_->Apply(*owner, true);
    stats.watermark_time_sum_ms.fetch_add(MonotonicNowMs() - start);
    std::vector<int32_t> rect = {0, 0, 0, 0};
    watermark_->GetPlacement(&rect[0], &rect[1], &rect[2], &rect[3]);
    stats.watermark_rect = rect;
    if (!marked) {
      owner->reset();
      return;
    }
    *owner = std::move(marked);
    frame = owner->get();
  }
  // The sinks need the metadata, which a shallow copy leaves behind.
  DeliverFrameToSinks(sinks_, owner, true);
}

}  // namespace vexo
