// The last processing node of a video input pipeline: keeps the preview
// mirror flag on each frame, stamps the rotation, reports the first frame
// and every size change, renders the local preview, hands copies to the
// sink and frame observers, draws the watermark meant for the sent video
// only and hands the frame to its sinks. Runs on the capture source's
// delivery thread; every access to its configuration takes the state's
// recursive mutex.
#ifndef ENGINE_VIDEO_SOURCE_CAPTURE_OUTPUT_NODE_H_
#define ENGINE_VIDEO_SOURCE_CAPTURE_OUTPUT_NODE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/video_source/video_input_pipeline_state.h"
#include "engine/video_source/video_source_node.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_render_interfaces.h"

namespace vexo {

// First-frame and size events of a local stream.
class VideoCaptureEventObserver {
 public:
  virtual ~VideoCaptureEventObserver() = default;
  virtual void OnFirstLocalVideoFrameCaptured(int32_t stream_index,
                                              int32_t width,
                                              int32_t height,
                                              int64_t delay_ms) = 0;
  virtual void OnLocalVideoSizeChanged(int32_t stream_index,
                                       int32_t width,
                                       int32_t height,
                                       int32_t rotation,
                                       int32_t source_kind) = 0;
};

// Receives a copy of each processed frame; true when it used it.
class CaptureSinkObserver {
 public:
  virtual ~CaptureSinkObserver() = default;
  virtual bool OnCaptureFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) = 0;
};

class CaptureFrameObserver {
 public:
  virtual ~CaptureFrameObserver() = default;
  virtual bool OnCaptureFrame(int32_t stream_index,
                              std::unique_ptr<nbr::NBRVideoFrame> frame) = 0;
};

// One entry of a frame's metadata list.
struct VideoFrameMetadataEntry {
  int32_t kind = 0;
  std::shared_ptr<void> value;
  int32_t size = 0;
};
// Kind of the entry that carries the camera facing (a 4-octet value).
constexpr int32_t kFrameMetadataCameraFacing = 11;

struct CaptureOutputNodeConfig {
  std::shared_ptr<VideoInputPipelineState> state;
  std::shared_ptr<VideoCaptureEventObserver> default_event_observer;
  std::shared_ptr<VideoRendererFactory> renderer_factory;
  std::shared_ptr<VideoWatermarkFactory> watermark_factory;
};

class CaptureOutputNode : public VideoFrameSink {
 public:
  CaptureOutputNode(const EngineContextRef& engine,
                    const CaptureOutputNodeConfig& config);
  ~CaptureOutputNode() override;
  CaptureOutputNode(const CaptureOutputNode&) = delete;
  CaptureOutputNode& operator=(const CaptureOutputNode&) = delete;

  void AddSink(VideoFrameSink* sink);
  void RemoveSink(VideoFrameSink* sink);
  void SetMirror(bool mirror);
  void SetRenderView(void* view);
  void* GetRenderView();
  std::shared_ptr<VideoRenderer> GetRenderer();
  void SetRenderMode(int32_t mode);
  void SetRenderOption(int32_t option);
  int32_t GetRenderMode();
  void SetSinkObserver(std::shared_ptr<CaptureSinkObserver> observer);
  int32_t SetVideoWatermark(const std::string& path,
                            const vexortc::RTCWatermarkConfig& config);
  int32_t ClearVideoWatermark();
  void SetCaptureEventObserver(VideoCaptureEventObserver* observer);
  void SetFrameObserver(CaptureFrameObserver* observer);
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override;

  // The preview rotation of a follow-gravity camera frame.
  static int32_t GravityRotation(int32_t a,
                                 int32_t b,
                                 int32_t rotation,
                                 bool mirror);

 private:
  VideoCaptureEventObserver* EventObserver();
  void KeepRendererInLine();
  void DropRenderer();

  EngineContextRef engine_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::shared_ptr<VideoCaptureEventObserver> default_event_observer_;
  std::unique_ptr<VideoWatermark> watermark_;
  VideoCaptureEventObserver* capture_event_observer_ = nullptr;
  CaptureFrameObserver* frame_observer_ = nullptr;
  bool mirror_ = false;
  void* view_ = nullptr;
  int32_t render_mode_ = 1;
  int32_t render_option_ = 0;
  std::shared_ptr<VideoRendererFactory> renderer_factory_;
  std::shared_ptr<VideoWatermarkFactory> watermark_factory_;
  std::shared_ptr<VideoRenderer> renderer_;
  std::shared_ptr<CaptureSinkObserver> sink_observer_;
  std::vector<VideoFrameSink*> sinks_;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_SOURCE_CAPTURE_OUTPUT_NODE_H_
