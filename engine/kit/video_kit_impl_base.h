// The video kit: capture, encoder configuration, canvases and sinks, screen
// capture, effects and frame observers of the engine facades. Every
// operation records its API call and forwards to the engine-layer video
// manager (`DarEvuroManager`, posted to the worker queue or direct), the
// frame-data observer registry or the room manager. What has no component
// yet (video effects, camera control, watermarks) answers "not available"
// (-1, false or null).
//
// Operations are virtual so that a recording kit can stand in for the
// facades' tests; the kit itself has no subclasses.
#ifndef ENGINE_KIT_VIDEO_KIT_IMPL_BASE_H_
#define ENGINE_KIT_VIDEO_KIT_IMPL_BASE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class DarEvuroManager;
class FrameDataObserver;
class MediaControlConfiger;
class RoomManager;
class RtcCanvasManager;
struct VideoEncodeProfile;

class VideoKitImplBase : public LifetimeGuard {
 public:
  explicit VideoKitImplBase(const EngineContextRef& engine);
  ~VideoKitImplBase() override;

  virtual void StartVideoCapture();
  virtual void StopVideoCapture();
  virtual int SetVideoCaptureConfig(
      const vexortc::VideoCaptureConfig& video_capture_config);
  virtual int EnableSimulcastMode(bool enabled);
  virtual int SetMaxVideoEncoderConfig(
      const vexortc::VideoEncoderConfig& max_solution);
  virtual int SetVideoEncoderConfig(
      const vexortc::VideoEncoderConfig& encoder_config);
  virtual int SetScreenVideoEncoderConfig(
      const vexortc::ScreenVideoEncoderConfig& screen_solution);
  virtual int SetVideoEncoderConfigOfStream(
      vexortc::StreamIndex index,
      const vexortc::VideoSolution* solutions,
      int solution_num);
  virtual int SetVideoEncoderConfigs(
      const vexortc::VideoEncoderConfig* channel_solutions,
      int solution_num);
  virtual int SetLocalVideoCanvas(vexortc::StreamIndex index,
                                  const vexortc::VideoCanvas& canvas);
  virtual void UpdateLocalVideoCanvas(vexortc::StreamIndex index,
                                      vexortc::RenderMode render_mode,
                                      uint32_t background_color);
  virtual void SetRemoteStreamVideoCanvas(vexortc::RemoteStreamKey stream_key,
                                          const vexortc::VideoCanvas& canvas);
  virtual void UpdateRemoteStreamVideoCanvas(
      vexortc::RemoteStreamKey stream_key,
      vexortc::RenderMode render_mode,
      uint32_t background_color);
  virtual void SetLocalVideoSink(
      vexortc::StreamIndex index,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat required_format);
  virtual void SetRemoteVideoSink(
      vexortc::RemoteStreamKey stream_key,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat required_format);
  virtual int SwitchCamera(vexortc::CameraID camera_id);
  virtual bool PushScreenCaptureFrame(vexortc::IVideoFrame* frame);
  virtual int StartScreenCaptureById(
      const char* source_id,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params);
  virtual int StartScreenCaptureOfDefaultSource(
      int unused,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params);
  virtual int SetScreenCapture(
      const char* source_id,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params);
  virtual int StartScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const vexortc::ScreenCaptureParameters& capture_params);
  virtual void UpdateScreenCaptureRegion(const vexortc::Rectangle& region_rect);
  virtual int UpdateScreenCaptureParameters(
      const vexortc::ScreenCaptureParameters& capture_params);
  virtual int StartScreenVideoCapture(
      const vexortc::ScreenCaptureSourceInfo& source_info,
      const vexortc::ScreenCaptureParameters& capture_params);
  virtual int StartScreenVideoCaptureWithContext(void* context);
  virtual void StopScreenVideoCapture();
  virtual void UpdateScreenCaptureHighlightConfig(
      const vexortc::HighlightConfig& highlight_config);
  virtual void UpdateScreenCaptureMouseCursor(
      vexortc::MouseCursorCaptureState capture_mouse_cursor);
  virtual void UpdateScreenCaptureFilterConfig(
      const vexortc::ScreenFilterConfig& filter_config);
  virtual vexortc::IScreenCaptureSourceList* GetScreenCaptureSourceList();
  virtual vexortc::IVideoFrame* GetThumbnail(
      vexortc::ScreenCaptureSourceType type,
      void* source_id,
      int max_width,
      int max_height);
  virtual vexortc::IVideoFrame* GetWindowAppIcon(void* source_id,
                                                 int max_width,
                                                 int max_height);
  virtual void SetVideoInputType(vexortc::VideoInputType type);
  virtual void SetMainVideoSourceType(vexortc::VideoSourceType type);
  virtual void SetVideoSourceType(vexortc::StreamIndex index,
                                  vexortc::VideoSourceType type);
  virtual bool PushExternalVideoFrame(vexortc::IVideoFrame* frame);
  virtual int ReplaceBackground(vexortc::BackgroundMode mode,
                                vexortc::DivideModel divide_model);
  virtual int DisableBackground();
  virtual void SetLocalVideoMirrorMode(vexortc::MirrorMode mirror_mode);
  virtual int SetVideoRotationMode(vexortc::VideoRotationMode rotation_mode);
  virtual void SetLocalVideoMirrorType(vexortc::MirrorType mirror_type);
  virtual int EnableEffectBeauty(bool enable);
  virtual int SetBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                                 float intensity);
  virtual vexortc::IVideoEffect* GetVideoEffectInterface();
  virtual vexortc::ICameraControl* GetCameraControl();
  virtual void SetVideoOrientation(vexortc::VideoOrientation orientation);
  virtual void RegisterVideoFrameObserver(
      vexortc::IVideoFrameObserver* observer);
  // 0 accepted; 1 refused, or the video manager or worker queue gone.
  virtual int RegisterLocalVideoProcessor(
      vexortc::IVideoProcessor* processor,
      vexortc::VideoPreprocessorConfig config);
  virtual void RegisterMetadataObserver(vexortc::IMetadataObserver* observer);
  virtual int SendSEIMessage(vexortc::StreamIndex stream_index,
                             const uint8_t* message,
                             int length,
                             int repeat_count);
  virtual vexortc::IVideoDeviceManager* GetVideoDeviceManager();
  virtual bool RegisterLocalEncodedVideoFrameObserver(
      vexortc::ILocalEncodedVideoFrameObserver* observer);
  virtual bool RegisterRemoteEncodedVideoFrameObserver(
      vexortc::IRemoteEncodedVideoFrameObserver* observer);
  virtual bool SetExternalVideoEncoderEventHandler(
      vexortc::IExternalVideoEncoderEventHandler* handler);
  virtual bool PushExternalEncodedVideoFrame(
      vexortc::StreamIndex index,
      int video_index,
      vexortc::IEncodedVideoFrame* video_stream);
  virtual void SetVideoDecoderConfig(vexortc::RemoteStreamKey key,
                                     vexortc::VideoDecoderConfig config);
  virtual int RequestRemoteVideoKeyFrame(
      const vexortc::RemoteStreamKey& stream_info);
  virtual int SetPublicStreamVideoCanvas(const char* public_stream_id,
                                         const vexortc::VideoCanvas& canvas);
  virtual void SetPublicStreamVideoSink(
      const char* public_stream_id,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat format);
  virtual int SetVideoWatermark(vexortc::StreamIndex stream_index,
                                const char* image_path,
                                vexortc::RTCWatermarkConfig config);
  virtual int ClearVideoWatermark(vexortc::StreamIndex stream_index);
  virtual void SetRemoteVideoConfig(
      const char* user_id,
      const vexortc::RemoteVideoConfig& remote_video_config);

  // Engine members behind the C exports.
  virtual int SetVideoSourceHWDeviceContext(void* hw_context);
  virtual int PushExternalEncodedVideoFrameOfMain(
      vexortc::IEncodedVideoFrame* frame);

  // Reached by the DAREvuro facade.
  int SetVideoEncoderConfig(vexortc::StreamIndex index,
                            const vexortc::VideoEncoderConfig* solutions,
                            int solution_num);

 private:
  // True when stream `stream`'s source (0 main, 1 screen) takes pushed
  // frames; false, with one log line per run of refusals, when it does not.
  bool AcceptsPush(DarEvuroManager& video, int stream, const char* operation);
  void Record(const char* api_name, const std::string& params);
  // The start of a screen or window capture on the screen stream: records,
  // then posts the video manager's start sequence with the stored screen
  // profile. `region` is recorded; with `apply_region` the capture crops to
  // it. 0 posted, -1 refused.
  int StartScreenCapture(const vexortc::ScreenCaptureSourceInfo& source_info,
                         const vexortc::ScreenCaptureParameters& capture_params,
                         const vexortc::Rectangle& region,
                         bool apply_region);
  template <typename F>
  void PostToVideoManager(F work);
  // The media manager's frame-data observer registry; null when gone.
  std::shared_ptr<FrameDataObserver> Registry();
  // Logs the reason of a refusal.
  bool IsEncoderConfigValid(const vexortc::VideoEncoderConfig* list, int count);
  void LogEncoderConfigInfo(const vexortc::VideoEncoderConfig* list,
                            int count,
                            const char* version);
  VideoEncodeProfile MakeProfile(const vexortc::VideoEncoderConfig& config,
                                 bool screen);
  // The camera encoder list: stored under API version "v2" or "v1".
  int SetVideoEncoderConfigList(const vexortc::VideoEncoderConfig* list,
                                int count,
                                bool version_v2);

  EngineContextRef engine_;
  std::weak_ptr<DarEvuroManager> video_manager_;
  // Whether the last push into the main (0) and screen (1) source was
  // refused for a source that is not external: a run of refused pushes
  // writes one log line, not one per frame.
  std::atomic<bool> push_refused_[2] = {{false}, {false}};
  std::weak_ptr<RtcCanvasManager> canvas_manager_;
  std::weak_ptr<RoomManager> room_manager_;
  std::shared_ptr<MediaControlConfiger> media_control_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_VIDEO_KIT_IMPL_BASE_H_
