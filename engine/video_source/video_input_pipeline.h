// The capture chain of one local video stream: source node -> processor
// node -> mirror adapter -> output node -> the pipeline's frame entry -> a
// one-frame queue -> "video_capture_thread" -> the downstream frame sink
// (the send side). The pipeline is itself a capture source for the media
// engine, whose consumer registers its sink through
// register_source_callback. While the camera is stopped, an SEI message is
// carried by the fake source's tiny black frames (fake mode, left after
// 60 s or by the next capture change).
#ifndef ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_H_
#define ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/media/nbr_thread.h"
#include "base/rtc/sigslot.h"
#include "engine/frames/encoded_video_source_adapter.h"
#include "engine/video_source/capture_output_node.h"
#include "engine/video_source/fake_video_source_node.h"
#include "engine/video_source/video_processor_node.h"
#include "engine/video_source/video_source_node.h"
#include "engine/video_track/video_profile.h"
#include "media_engine/framework/nbr_blocking_queue.h"

namespace vexo {

// The application's frame observer object: it is the SEI provider of the
// processor node, the frame observer of the output node and the encoded
// frame observer of the encoded source adapter.
class VideoPipelineFrameObservers : public VideoSeiProvider,
                                    public CaptureFrameObserver {};

// Makes the nodes of a pipeline.
class VideoInputNodeFactory {
 public:
  virtual ~VideoInputNodeFactory() = default;
  virtual std::unique_ptr<VideoSourceNode> CreateSourceNode(
      const EngineContextRef& engine,
      const VideoSourceNodeConfig& config);
  virtual std::unique_ptr<VideoProcessorNode> CreateProcessorNode(
      const EngineContextRef& engine,
      const VideoProcessorNodeConfig& config);
  virtual std::unique_ptr<CaptureOutputNode> CreateOutputNode(
      const EngineContextRef& engine,
      const CaptureOutputNodeConfig& config);
  virtual std::unique_ptr<FakeVideoSourceNode> CreateFakeSourceNode(
      const EngineContextRef& engine,
      std::shared_ptr<VideoInputPipelineState> state);
};

struct VideoInputPipelineParams {
  int32_t stream_index = 0;
  bool is_screen = false;
  std::shared_ptr<VideoInputNodeFactory> node_factory;
  VideoSourceNodeConfig source;
  VideoProcessorNodeConfig processor;
  CaptureOutputNodeConfig output;
};

// The figures of one statistics window (the "capture_stats" line).
struct CaptureStatsSnapshot {
  int32_t src_type = 0;
  int32_t cap_w = 0;
  int32_t cap_h = 0;
  int32_t cap_memory_type = 0;
  int32_t cap_pixel_format = 0;
  int64_t cap_cnt = 0;
  int32_t cap_fps = 0;
  int64_t cap_drop_cnt = 0;
  int32_t cap_drop_fps = 0;
  int32_t crop_cost = 0;
  int32_t crop_mode = 0;
  int32_t effect_cost = 0;
  int32_t watermark_cost = 0;
  int32_t obs_fps = 0;
  int32_t obs_cost = 0;
  int32_t rnd_fps = 0;
  int32_t rnd_cost = 0;
  int32_t snk_fps = 0;
  int32_t snk_cost = 0;
  int32_t sei_cnt = 0;
  int32_t analysis_frame_cnt = 0;
  int32_t avgc_cost = 0;
  int32_t enc_fps = 0;
  int64_t enc_cnt = 0;
  int32_t excap_cost = 0;
  int32_t frame_mirror_type = 0;
  int32_t custom_filter_fps = 0;
  int32_t custom_filter_elapse = 0;
  std::vector<int32_t> cap_sim_fps;
  std::vector<int32_t> to_nimbra_sim_fps;
  std::vector<int32_t> watermark_info;
  std::vector<int32_t> processed_frame_size;
  int32_t processed_frame_rotation = 0;
  int32_t effect_figures[2] = {0, 0};
  float video_hdr_inluma = 0.0f;
  float video_hdr_outluma = 0.0f;
  int32_t video_hdr_speed = 0;
  int32_t video_hdr_state = 0;
  std::string video_hdr_model_info;
};

// Decides per frame whether the local preview is mirrored.
class CaptureMirrorAdapter : public VideoFrameSink {
 public:
  CaptureMirrorAdapter(std::shared_ptr<VideoInputPipelineState> state,
                       std::shared_ptr<CaptureOutputNode> output)
      : state_(std::move(state)), output_(std::move(output)) {}
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override;
  void set_mode(int32_t mode) { mode_ = mode; }
  int32_t mode() const { return mode_.load(); }

 private:
  std::shared_ptr<VideoInputPipelineState> state_;
  std::shared_ptr<CaptureOutputNode> output_;
  std::atomic<int32_t> mode_{-1};
};

// The one-frame slot and the thread "video_capture_thread" that hands each
// frame on: a newer frame replaces one not yet taken, so a slow consumer
// always gets the newest.
class VideoCaptureThread {
 public:
  using Deliver = std::function<void(std::unique_ptr<nbr::NBRVideoFrame>*)>;

  explicit VideoCaptureThread(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~VideoCaptureThread() { Stop(); }
  VideoCaptureThread(const VideoCaptureThread&) = delete;
  VideoCaptureThread& operator=(const VideoCaptureThread&) = delete;

  // Clears the slot, or makes it and the thread (priority -100).
  void StartCaptureThread();
  // Drops the frame when the slot is closed.
  void Push(std::unique_ptr<nbr::NBRVideoFrame>* frame);
  void Clear();
  bool running() const { return queue_ != nullptr; }
  // Closes the slot, then waits for the thread.
  void Stop();

 private:
  void DeliverLoop();

  Deliver deliver_;
  std::atomic<bool> stop_{true};
  std::unique_ptr<nbr::NBRBlockingQueue<nbr::NBRVideoFrame>> queue_;
  std::unique_ptr<nbr::NbrThread> thread_;
};

class VideoInputPipeline : public VideoCaptureSource, public VideoFrameSink {
 public:
  static constexpr int64_t kFakeModeTimeoutNs = 60000000000LL;

  VideoInputPipeline(const EngineContextRef& engine,
                     VideoInputPipelineParams params);
  ~VideoInputPipeline() override;
  VideoInputPipeline(const VideoInputPipeline&) = delete;
  VideoInputPipeline& operator=(const VideoInputPipeline&) = delete;

  rtc::SignalT<std::recursive_mutex, bool> SignalCaptureStateChanged;
  rtc::SignalT<std::recursive_mutex, int32_t> SignalSourceTypeChanged;
  rtc::SignalT<std::recursive_mutex, bool> SignalFakeSourceChanged;
  rtc::SignalT<std::recursive_mutex, std::vector<VideoProfile>>
      SignalEncodeProfilesChanged;

  // The capture-source face.
  int register_source_callback(NBRVideoSourceCallback* sink) override;
  int deregister_source_callback(NBRVideoSourceCallback* sink) override;
  int is_screen() override { return state_->is_screen ? 1 : 0; }
  int init(void*) override { return 0; }
  int start(const NBRVideoCaptureCapability*) override { return 0; }
  int stop() override { return 0; }
  int uninit() override { return 0; }
  int set_event_observer(NBRVideoCaptureEventObserver*) override { return 0; }
  int enable_follow_gravity(bool) override { return 0; }

  void GetCaptureStats(CaptureStatsSnapshot* snapshot);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetMirrorType(int32_t type);
  // Null clears all three roles.
  void SetFrameObservers(VideoPipelineFrameObservers* observer);
  void GetOutputFrameSize(int32_t* width, int32_t* height);
  std::shared_ptr<EncodedVideoSourceAdapter> GetEncodedSource();
  // Hands an application's encoded frame of layer `video_index` to the
  // encoded video source adapter; true when the media engine took it.
  bool PushEncodedFrame(int32_t video_index,
                        std::unique_ptr<nbr::NBREncodedVideoUnit> frame);
  // Where the encoded video source adapter sends the media engine's
  // encoder events (not owned; null clears).
  void SetEncoderEventHandler(ExternalVideoEncoderEventSink* handler);
  void SetSourceType(int32_t type);
  int32_t GetSourceType() const { return source_type_.load(); }
  int32_t SetVideoWatermark(const std::string& path,
                            const vexortc::RTCWatermarkConfig& config);
  int32_t ClearVideoWatermark();
  CameraControlFace* GetCameraControl();
  int32_t GetCaptureSourceType();
  std::string GetDeviceId();
  std::shared_ptr<VideoCaptureSource> GetCaptureSource();
  std::shared_ptr<void> GetCaptureHelper();
  void SetCameraOption(int32_t option);
  int32_t EnableFollowGravity(bool enable);
  void SetCaptureContext(std::shared_ptr<void> context);
  void SetCaptureConfig(const vexortc::ScreenCaptureSourceInfo& source,
                        const ScreenCaptureParams& params);
  void SetCaptureStateObserver(VideoCaptureStateObserver* observer);
  void SetRotationOverride(int32_t degrees);
  bool UpdateCaptureCapability(const NBRVideoCaptureCapability& capability,
                               bool force);
  void SetCaptureSource(int32_t kind, const std::string& device_id);
  void SelectCaptureDevice(int32_t kind, int32_t device_kind);
  bool StartCapture();
  void StopCapture();
  bool SetFakeSourceEnabled(bool enabled);
  bool SetExternalPush(bool on);
  void SetExternalPushTimeout(int32_t ms);
  bool PushVideoFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame);
  void SetCropScaleMode(const CropScaleMode& mode);
  void SetCustomFrameProcessor(std::shared_ptr<CustomFrameProcessor> p);
  VideoEffectWrapper* GetVideoEffect();
  int32_t EnableVideoEffect(bool enable);
  int32_t SetEffectIntensity(int32_t kind, float value);
  int32_t SendSEIMessage(const FakeVideoSourceNode::SeiMessage& message,
                         int32_t count);
  void SetCropStep(int32_t kind, float value);
  void ApplyCropAction(int32_t action);
  void StartCropMove(int32_t action);
  void StopCropMove();
  void EnableVideoHdr(bool enable);
  VideoHdrProcessor* GetVideoHdrProcessor();
  bool SetTargetFps(int32_t fps, bool is_performance);
  void SetEffectParameter(int32_t value);
  void SetRenderView(void* view);
  void* GetRenderView();
  void SetRenderMode(int32_t mode);
  void SetRenderOption(int32_t option);
  void SetSinkObserver(std::shared_ptr<CaptureSinkObserver> observer);
  void SetCaptureEventObserver(VideoCaptureEventObserver* observer);
  // The pipeline's frame entry.
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override;

  bool fake_mode() const { return fake_mode_.load(); }
  VideoSourceNode* source_node() { return source_node_.get(); }
  VideoProcessorNode* processor_node() { return processor_node_.get(); }
  CaptureOutputNode* output_node() { return output_node_.get(); }
  FakeVideoSourceNode* fake_source_node() { return fake_source_.get(); }
  std::shared_ptr<VideoInputPipelineState> state() { return state_; }
  // Leaves fake mode (the 60 s timer's task).
  void LeaveFakeMode();
  // Seam for tests: the clock of the statistics window (ms).
  void SetClockForTesting(std::function<int64_t()> now_ms) {
    now_ms_ = std::move(now_ms);
  }

  static VideoProfile FakeProfile() { return {16, 16, 15, 4, 0, 0, 0, 1}; }

 private:
  void DeliverFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame);
  void EnterFakeMode();
  int64_t NowMs() const;

  SharedObserver self_;
  EngineContextRef engine_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::atomic<int32_t> source_type_;
  std::shared_ptr<EncodedVideoSourceAdapter> encoded_source_;
  std::shared_ptr<VideoSourceNode> source_node_;
  std::shared_ptr<FakeVideoSourceNode> fake_source_;
  std::shared_ptr<VideoProcessorNode> processor_node_;
  std::shared_ptr<CaptureMirrorAdapter> mirror_adapter_;
  std::shared_ptr<CaptureOutputNode> output_node_;
  std::shared_ptr<void> capture_helper_;
  std::recursive_mutex mutex_;
  NBRVideoSourceCallback* sink_ = nullptr;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> fake_fallback_{false};
  std::atomic<bool> fake_mode_{false};
  VideoCaptureThread capture_thread_;
  const int64_t fake_timer_id_;
  std::function<int64_t()> now_ms_;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_H_
