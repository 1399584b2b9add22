#include "engine/video_source/video_input_pipeline.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/engine_service_components.h"
#include "media_engine/framework/nbr_media_unit.h"

namespace vexo {

std::unique_ptr<VideoSourceNode> VideoInputNodeFactory::CreateSourceNode(
    const EngineContextRef& engine,
    const VideoSourceNodeConfig& config) {
  return std::make_unique<VideoSourceNode>(engine, config);
}

std::unique_ptr<VideoProcessorNode> VideoInputNodeFactory::CreateProcessorNode(
    const EngineContextRef& engine,
    const VideoProcessorNodeConfig& config) {
  return std::make_unique<VideoProcessorNode>(engine, config);
}

std::unique_ptr<CaptureOutputNode> VideoInputNodeFactory::CreateOutputNode(
    const EngineContextRef& engine,
    const CaptureOutputNodeConfig& config) {
  return std::make_unique<CaptureOutputNode>(engine, config);
}

std::unique_ptr<FakeVideoSourceNode>
VideoInputNodeFactory::CreateFakeSourceNode(
    const EngineContextRef& engine,
    std::shared_ptr<VideoInputPipelineState> state) {
  (void)engine;
  return std::make_unique<FakeVideoSourceNode>(std::move(state));
}

void CaptureMirrorAdapter::OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) {
  const int32_t mode = mode_.load();
  const int32_t kind = state_->capture_source_kind.load();
  CaptureStatistics& stats = state_->statistics;
  if (mode == 1) {
    output_->SetMirror(true);
    stats.mirror_type = 1;
  } else if (mode == 3) {
    output_->SetMirror(false);
    stats.mirror_type = 3;
  } else {
    bool flag = mode == -1 && kind == kVideoSourceCamera;
    output_->SetMirror(flag);
    stats.mirror_type = flag ? 1 : 0;
  }
  output_->OnFrame(frame);
  state_->preview_mirrored =
      mode == 1 || mode == 3 || (mode == -1 && kind == kVideoSourceCamera);
  state_->render_mode_in_use = output_->GetRenderMode();
  if (std::shared_ptr<VideoRenderer> renderer = output_->GetRenderer()) {
    int32_t w = 1, h = 1;
    renderer->GetViewSize(&w, &h);
    state_->rendered_width = w;
    state_->rendered_height = h;
  }
}

VideoInputPipeline::VideoInputPipeline(const EngineContextRef& engine,
                                       VideoInputPipelineParams params)
    : self_(this),
      engine_(engine),
      state_(std::make_shared<VideoInputPipelineState>(params.stream_index,
                                                       params.is_screen)),
      source_type_(params.is_screen ? 1 : 0),
      capture_thread_([this](std::unique_ptr<nbr::NBRVideoFrame>* frame) {
        DeliverFrame(frame);
      }),
      fake_timer_id_(TaskQueue::NextTaskId()) {
  state_->statistics.window_start_ms = NowMs();
  capture_thread_.StartCaptureThread();
  encoded_source_ =
      std::make_shared<EncodedVideoSourceAdapter>(engine_, params.stream_index);
  if (params.source.source_factory) {
    capture_helper_ = params.source.source_factory->GetCaptureHelper();
    params.source.capture_helper = capture_helper_;
  }
  std::shared_ptr<VideoInputNodeFactory> factory =
      params.node_factory ? params.node_factory
                          : std::make_shared<VideoInputNodeFactory>();
  params.source.state = state_;
  params.processor.state = state_;
  params.output.state = state_;
  source_node_ = factory->CreateSourceNode(engine_, params.source);
  fake_source_ = factory->CreateFakeSourceNode(engine_, state_);
  state_->target_width = params.source.width;
  state_->target_height = params.source.height;
  state_->target_fps = params.source.fps;
  processor_node_ = factory->CreateProcessorNode(engine_, params.processor);
  output_node_ = factory->CreateOutputNode(engine_, params.output);
  mirror_adapter_ =
      std::make_shared<CaptureMirrorAdapter>(state_, output_node_);
  source_node_->AddSink(processor_node_.get());
  processor_node_->AddSink(mirror_adapter_.get());
  output_node_->AddSink(this);
}

VideoInputPipeline::~VideoInputPipeline() {
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->CancelTask(fake_timer_id_);
  // A fake-mode timer already running finds the pipeline gone.
  self_.Reset();
  source_node_->StopCapture();
  source_node_->RemoveSink(processor_node_.get());
  processor_node_->RemoveSink(mirror_adapter_.get());
  mirror_adapter_.reset();
  output_node_->RemoveSink(this);
  fake_source_->RemoveSink(this);
  fake_source_.reset();
  capture_thread_.Stop();
  SignalCaptureStateChanged.DisconnectAll();
  SignalSourceTypeChanged.DisconnectAll();
  SignalFakeSourceChanged.DisconnectAll();
  SignalEncodeProfilesChanged.DisconnectAll();
}

int64_t VideoInputPipeline::NowMs() const {
  return now_ms_ ? now_ms_() : MonotonicNowMs();
}

void VideoCaptureThread::StartCaptureThread() {
  stop_ = false;
  if (queue_)
    queue_->clear();
  else
    queue_ = std::make_unique<nbr::NBRBlockingQueue<nbr::NBRVideoFrame>>(
        1, nbr::kQueueDropOldest);
  if (!thread_) {
    thread_ = std::make_unique<nbr::NbrThread>([this] { DeliverLoop(); },
                                               "video_capture_thread", -100);
  }
}

void VideoCaptureThread::Push(std::unique_ptr<nbr::NBRVideoFrame>* frame) {
  if (!queue_) {
    frame->reset();
    return;
  }
  queue_->push(*frame);
  frame->reset();
}

void VideoCaptureThread::Clear() {
  if (queue_)
    queue_->clear();
}

void VideoCaptureThread::Stop() {
  stop_ = true;
  if (queue_)
    queue_->close();
  if (thread_) {
    thread_->Join();
    thread_.reset();
  }
  queue_.reset();
}

void VideoCaptureThread::DeliverLoop() {
  while (!stop_.load()) {
    std::unique_ptr<nbr::NBRVideoFrame> frame = queue_->pop();
    if (frame)
      deliver_(&frame);
  }
}

void VideoInputPipeline::DeliverFrame(
    std::unique_ptr<nbr::NBRVideoFrame>* frame) {
  std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock() && sink_ && enabled_.load()) {
    sink_->on_frame(frame);
    state_->statistics.delivered_total.fetch_add(1);
    state_->statistics.delivered_in_window.fetch_add(1);
  }
}

int VideoInputPipeline::register_source_callback(NBRVideoSourceCallback* sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sink_ = sink;
  return 0;
}

int VideoInputPipeline::deregister_source_callback(
    NBRVideoSourceCallback* sink) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (sink_ == sink)
    sink_ = nullptr;
  return 0;
}

void VideoInputPipeline::OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) {
  if (!frame || !*frame)
    return;
  int32_t arrival = state_->frame_arrival_time_ms.load();
  state_->statistics.chain_latency_sum_ms.fetch_add(
      static_cast<int32_t>(static_cast<int32_t>(MonotonicNowMs()) - arrival));
  if (!capture_thread_.running()) {
    frame->reset();
    return;
  }
  if (state_->rotation_override.load() != -1)
    (*frame)->set_rotation(state_->rotation_to_apply.load());
  capture_thread_.Push(frame);
}

void VideoInputPipeline::GetCaptureStats(CaptureStatsSnapshot* s) {
  if (!s)
    return;
  CaptureStatistics& st = state_->statistics;
  const int64_t now = NowMs();
  int64_t window = now - st.window_start_ms.exchange(now);
  if (window == 0)
    window = 1;
  const int32_t captured = st.captured_in_window.exchange(0);
  const int32_t dropped = st.dropped_in_window.exchange(0);
  const int32_t processed = captured - dropped;
  const int64_t crop = st.crop_time_sum_ms.exchange(0);
  const int64_t effect = st.effect_time_sum_ms.exchange(0);
  const int64_t watermark = st.watermark_time_sum_ms.exchange(0);
  const int32_t observer = st.observer_frames.exchange(0);
  const int64_t observer_time = st.observer_time_sum_ms.exchange(0);
  const int32_t rendered = st.rendered_in_window.exchange(0);
  const int64_t render_time = st.render_time_sum_ms.exchange(0);
  const int32_t sink_frames = st.sink_observer_frames.exchange(0);
  const int64_t sink_time = st.sink_observer_time_sum_ms.exchange(0);
  const int32_t latency = st.chain_latency_sum_ms.exchange(0);
  const int32_t delivered = st.delivered_in_window.exchange(0);
  const int32_t ex_samples = st.external_latency_samples.exchange(0);
  const int64_t ex_sum = st.external_latency_sum_ms.exchange(0);
  const int32_t custom = st.custom_frames.exchange(0);
  const int32_t custom_time = st.custom_time_sum_ms.exchange(0);

  s->src_type = source_type_.load();
  s->cap_w = st.captured_width.load();
  s->cap_h = st.captured_height.load();
  s->cap_memory_type = st.captured_memory_type.load();
  s->cap_pixel_format = st.captured_pixel_format.load();
  s->cap_cnt = st.captured_total.load();
  s->cap_fps = static_cast<int32_t>(captured * 1000LL / window);
  s->cap_drop_cnt = st.dropped_total.load();
  s->cap_drop_fps = static_cast<int32_t>(dropped * 1000LL / window);
  const bool costs = processed > 0 && captured > 0;
  s->crop_cost = costs ? static_cast<int32_t>(crop / processed) : 0;
  s->crop_mode = st.crop_mode.load();
  s->effect_cost = costs ? static_cast<int32_t>(effect / processed) : 0;
  s->watermark_cost =
      costs ? static_cast<int32_t>(watermark * 1000 / processed) : 0;
  s->obs_fps = static_cast<int32_t>(observer * 1000LL / window);
  s->obs_cost = costs ? static_cast<int32_t>(observer_time / processed) : 0;
  s->rnd_fps = static_cast<int32_t>(rendered * 1000LL / window);
  s->rnd_cost = costs ? static_cast<int32_t>(render_time / processed) : 0;
  s->snk_fps = static_cast<int32_t>(sink_frames * 1000LL / window);
  s->snk_cost = costs ? static_cast<int32_t>(sink_time / processed) : 0;
  s->sei_cnt = st.sei_attachments.exchange(0);
  s->analysis_frame_cnt = st.analysis_frames.exchange(0);
  s->avgc_cost = costs ? latency / captured : 0;
  s->enc_fps = static_cast<int32_t>(delivered * 1000LL / window);
  s->enc_cnt = st.delivered_total.load();
  s->excap_cost = (ex_samples > 0 && ex_sum > 0)
                      ? static_cast<int32_t>(ex_sum / ex_samples)
                      : 0;
  s->frame_mirror_type = st.mirror_type.exchange(-1);
  s->custom_filter_fps = static_cast<int32_t>(custom * 1000LL / window);
  s->custom_filter_elapse = custom > 0 ? custom_time / custom : 0;
  encoded_source_->AddFigures(&s->cap_sim_fps, &s->to_nimbra_sim_fps);
  {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    s->watermark_info = st.watermark_rect;
  }
  s->processed_frame_size = {st.processed_width.load(),
                             st.processed_height.load()};
  s->processed_frame_rotation = st.processed_rotation.load();
  if (VideoEffectWrapper* effect = processor_node_->GetVideoEffect()) {
    FaceDetectStats figures;
    effect->GetEffectStats(&figures);
    s->effect_figures[0] = figures.count;
    s->effect_figures[1] = static_cast<int32_t>(figures.average_us);
  }
  if (VideoHdrProcessor* hdr = processor_node_->GetVideoHdrProcessor()) {
    VideoHdrFigures figures;
    hdr->Figures(&figures);
    s->video_hdr_inluma = figures.in_luma;
    s->video_hdr_outluma = figures.out_luma;
    s->video_hdr_speed = figures.speed;
    s->video_hdr_state = figures.state;
    s->video_hdr_model_info = figures.model_info;
  }
}

void VideoInputPipeline::SetMirrorType(int32_t type) {
  processor_node_->SetEncoderMirror(type == 3);
  mirror_adapter_->set_mode(type);
  output_node_->SetMirror(
      type == 1 ||
      (type == -1 && state_->capture_source_kind.load() == kVideoSourceCamera));
}

void VideoInputPipeline::SetFrameObservers(
    VideoPipelineFrameObservers* observer) {
  encoded_source_->SetEncodedFrameObserver(observer);
  processor_node_->SetSeiProvider(observer);
  output_node_->SetFrameObserver(observer);
}

void VideoInputPipeline::GetOutputFrameSize(int32_t* width, int32_t* height) {
  if (width)
    *width = state_->last_output_width.load();
  if (height)
    *height = state_->last_output_height.load();
}

std::shared_ptr<EncodedVideoSourceAdapter>
VideoInputPipeline::GetEncodedSource() {
  return source_type_.load() > 1 ? encoded_source_ : nullptr;
}

bool VideoInputPipeline::PushEncodedFrame(
    int32_t video_index,
    std::unique_ptr<nbr::NBREncodedVideoUnit> frame) {
  return encoded_source_->PushVideoStream(video_index, std::move(frame));
}

void VideoInputPipeline::SetEncoderEventHandler(
    ExternalVideoEncoderEventSink* handler) {
  encoded_source_->SetEncoderEventHandler(handler);
}

void VideoInputPipeline::SetSourceType(int32_t type) {
  if (source_type_.exchange(type) == type)
    return;
  LeaveFakeMode();
  encoded_source_->SetSourceType(type);
  SignalSourceTypeChanged(type);
}

int32_t VideoInputPipeline::SetVideoWatermark(
    const std::string& path,
    const vexortc::RTCWatermarkConfig& config) {
  ClearVideoWatermark();
  if (config.visible_in_preview)
    return processor_node_->SetVideoWatermark(path, config);
  return output_node_->SetVideoWatermark(path, config);
}

int32_t VideoInputPipeline::ClearVideoWatermark() {
  int32_t processor = processor_node_->ClearVideoWatermark();
  int32_t output = output_node_->ClearVideoWatermark();
  return processor != 0 ? processor : output;
}

CameraControlFace* VideoInputPipeline::GetCameraControl() {
  return source_node_.get();
}

int32_t VideoInputPipeline::GetCaptureSourceType() {
  return source_node_->GetCaptureSourceType();
}

std::string VideoInputPipeline::GetDeviceId() {
  return source_node_->GetDeviceId();
}

std::shared_ptr<VideoCaptureSource> VideoInputPipeline::GetCaptureSource() {
  return source_node_->GetCaptureSource();
}

std::shared_ptr<void> VideoInputPipeline::GetCaptureHelper() {
  return state_->capture_source_kind.load() == kVideoSourceScreen
             ? capture_helper_
             : nullptr;
}

void VideoInputPipeline::SetCameraOption(int32_t option) {
  source_node_->SetCameraOption(option);
}

int32_t VideoInputPipeline::EnableFollowGravity(bool enable) {
  return source_node_->EnableFollowGravity(enable);
}

void VideoInputPipeline::SetCaptureContext(std::shared_ptr<void> context) {
  source_node_->SetCaptureContext(std::move(context));
}

void VideoInputPipeline::SetCaptureConfig(
    const vexortc::ScreenCaptureSourceInfo& source,
    const ScreenCaptureParams& params) {
  source_node_->SetCaptureConfig(source, params);
}

void VideoInputPipeline::SetCaptureStateObserver(
    VideoCaptureStateObserver* observer) {
  source_node_->SetCaptureStateObserver(observer);
}

void VideoInputPipeline::SetRotationOverride(int32_t degrees) {
  source_node_->SetRotationOverride(degrees);
}

bool VideoInputPipeline::UpdateCaptureCapability(
    const NBRVideoCaptureCapability& capability,
    bool force) {
  processor_node_->SetTargetFps(capability.max_fps, false);
  bool result = source_node_->UpdateCaptureCapability(
      capability.width, capability.height, capability.max_fps, force);
  if (result)
    processor_node_->ResetCapabilityNotice();
  return result;
}

void VideoInputPipeline::SetCaptureSource(int32_t kind,
                                          const std::string& device_id) {
  source_node_->SetCaptureSource(kind, device_id);
}

void VideoInputPipeline::SelectCaptureDevice(int32_t kind,
                                             int32_t device_kind) {
  source_node_->SelectCaptureDevice(kind, device_kind);
}

bool VideoInputPipeline::StartCapture() {
  LeaveFakeMode();
  bool result = source_node_->StartCapture();
  capture_thread_.Clear();
  SignalCaptureStateChanged(true);
  return result;
}

void VideoInputPipeline::StopCapture() {
  source_node_->StopCapture();
  SignalCaptureStateChanged(false);
}

bool VideoInputPipeline::SetFakeSourceEnabled(bool enabled) {
  bool previous = fake_fallback_.exchange(enabled);
  if (enabled)
    return previous;
  LeaveFakeMode();
  return false;
}

bool VideoInputPipeline::SetExternalPush(bool on) {
  return source_node_->SetExternalPush(on);
}

void VideoInputPipeline::SetExternalPushTimeout(int32_t ms) {
  source_node_->SetExternalPushTimeout(ms);
}

bool VideoInputPipeline::PushVideoFrame(
    std::unique_ptr<nbr::NBRVideoFrame>* frame) {
  return source_node_->PushVideoFrame(frame);
}

void VideoInputPipeline::SetCropScaleMode(const CropScaleMode& mode) {
  processor_node_->SetCropScaleMode(mode);
}

void VideoInputPipeline::SetCustomFrameProcessor(
    std::shared_ptr<CustomFrameProcessor> p) {
  processor_node_->SetCustomFrameProcessor(std::move(p));
}

VideoEffectWrapper* VideoInputPipeline::GetVideoEffect() {
  return processor_node_->GetVideoEffect();
}

int32_t VideoInputPipeline::EnableVideoEffect(bool enable) {
  return processor_node_->EnableVideoEffect(enable);
}

int32_t VideoInputPipeline::SetEffectIntensity(int32_t kind, float value) {
  return processor_node_->SetEffectIntensity(kind, value);
}

int32_t VideoInputPipeline::SendSEIMessage(
    const FakeVideoSourceNode::SeiMessage& message,
    int32_t count) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool use_fake = fake_fallback_.load() && source_type_.load() == 0 &&
                  state_->capture_source_kind.load() == kVideoSourceCamera &&
                  source_node_->IsStopped() == 1;
  if (!use_fake) {
    LeaveFakeMode();
    return processor_node_->QueueSeiMessage(message, count);
  }
  EnterFakeMode();
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock()) {
    queue->CancelTask(fake_timer_id_);
    queue->PostDelayedTask(VEXO_FROM_HERE, kFakeModeTimeoutNs,
                           self_.Guard([this] { LeaveFakeMode(); }),
                           fake_timer_id_);
  }
  return fake_source_->Start(message, count);
}

void VideoInputPipeline::EnterFakeMode() {
  if (fake_mode_.exchange(true))
    return;
  output_node_->RemoveSink(this);
  fake_source_->ResetTimestamps();
  fake_source_->AddSink(this);
  SignalEncodeProfilesChanged(std::vector<VideoProfile>{FakeProfile()});
  SignalFakeSourceChanged(true);
}

void VideoInputPipeline::LeaveFakeMode() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fake_mode_.exchange(false))
    return;
  fake_source_->Stop();
  fake_source_->RemoveSink(this);
  output_node_->AddSink(this);
  std::vector<VideoProfile> profiles;
  if (std::shared_ptr<MediaControlConfiger> configer =
          GetMediaControlConfigerComponent(engine_)) {
    for (const VideoEncodeProfile& p : configer->GetVideoEncodeProfiles()) {
      profiles.push_back({p.width, p.height, p.fps, p.max_send_kbps,
                          p.encode_preference, p.codec_name, 0, p.codec_mode});
    }
  }
  SignalEncodeProfilesChanged(profiles);
  SignalFakeSourceChanged(false);
}

void VideoInputPipeline::SetCropStep(int32_t kind, float value) {
  processor_node_->SetCropStep(kind, value);
}

void VideoInputPipeline::ApplyCropAction(int32_t action) {
  processor_node_->ApplyCropAction(action);
}

void VideoInputPipeline::StartCropMove(int32_t action) {
  processor_node_->StartCropMove(action);
}

void VideoInputPipeline::StopCropMove() {
  processor_node_->StopCropMove();
}

void VideoInputPipeline::EnableVideoHdr(bool enable) {
  processor_node_->EnableVideoHdr(enable);
}

VideoHdrProcessor* VideoInputPipeline::GetVideoHdrProcessor() {
  return processor_node_->GetVideoHdrProcessor();
}

bool VideoInputPipeline::SetTargetFps(int32_t fps, bool is_performance) {
  return processor_node_->SetTargetFps(fps, is_performance);
}

void VideoInputPipeline::SetEffectParameter(int32_t value) {
  processor_node_->SetEffectParameter(value);
}

void VideoInputPipeline::SetRenderView(void* view) {
  output_node_->SetRenderView(view);
}

void* VideoInputPipeline::GetRenderView() {
  return output_node_->GetRenderView();
}

void VideoInputPipeline::SetRenderMode(int32_t mode) {
  output_node_->SetRenderMode(mode);
}

void VideoInputPipeline::SetRenderOption(int32_t option) {
  output_node_->SetRenderOption(option);
}

void VideoInputPipeline::SetSinkObserver(
    std::shared_ptr<CaptureSinkObserver> observer) {
  output_node_->SetSinkObserver(std::move(observer));
}

void VideoInputPipeline::SetCaptureEventObserver(
    VideoCaptureEventObserver* observer) {
  output_node_->SetCaptureEventObserver(observer);
}

}  // namespace vexo
