// The video kit: the engine facades forward their video operations here.
// Operations that nothing implements yet answer "not available" (-1, false
// or null) without side effects.
#ifndef ENGINE_KIT_VIDEO_KIT_IMPL_BASE_H_
#define ENGINE_KIT_VIDEO_KIT_IMPL_BASE_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

using namespace vexortc;  // NOLINT: the kits speak the public API's types.

class VideoKitImplBase {
 public:
  explicit VideoKitImplBase(const EngineContextRef& engine);

  void StartVideoCapture();
  void StopVideoCapture();
  int SetVideoCaptureConfig(const VideoCaptureConfig& video_capture_config);
  int EnableSimulcastMode(bool enabled);
  int SetMaxVideoEncoderConfig(const VideoEncoderConfig& max_solution);
  int SetVideoEncoderConfig(const VideoEncoderConfig& encoder_config);
  int SetScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution);
  int SetVideoEncoderConfigOfStream(StreamIndex index,
                                    const VideoSolution* solutions,
                                    int solution_num);
  int SetVideoEncoderConfigs(const VideoEncoderConfig* channel_solutions,
                             int solution_num);
  int SetLocalVideoCanvas(StreamIndex index, const VideoCanvas& canvas);
  void UpdateLocalVideoCanvas(StreamIndex index,
                              RenderMode render_mode,
                              uint32_t background_color);
  void SetRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                  const VideoCanvas& canvas);
  void UpdateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                     RenderMode render_mode,
                                     uint32_t background_color);
  void SetLocalVideoSink(StreamIndex index,
                         IVideoSink* video_sink,
                         IVideoSink::PixelFormat required_format);
  void SetRemoteVideoSink(RemoteStreamKey stream_key,
                          IVideoSink* video_sink,
                          IVideoSink::PixelFormat required_format);
  int SwitchCamera(CameraID camera_id);
  bool PushScreenCaptureFrame(IVideoFrame* frame);
  int StartScreenCaptureById(const char* source_id,
                             const Rectangle& region,
                             const ScreenCaptureParameters& capture_params);
  int StartScreenCaptureOfDefaultSource(
      int unused,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params);
  int SetScreenCapture(const char* source_id,
                       const Rectangle& region,
                       const ScreenCaptureParameters& capture_params);
  int StartScreenCaptureOfGroup(int unused,
                                const char* group_id,
                                const ScreenCaptureParameters& capture_params);
  void UpdateScreenCaptureRegion(const Rectangle& region_rect);
  int UpdateScreenCaptureParameters(
      const ScreenCaptureParameters& capture_params);
  int StartScreenVideoCapture(const ScreenCaptureSourceInfo& source_info,
                              const ScreenCaptureParameters& capture_params);
  int StartScreenVideoCaptureWithContext(void* context);
  void StopScreenVideoCapture();
  void UpdateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config);
  void UpdateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor);
  void UpdateScreenCaptureFilterConfig(const ScreenFilterConfig& filter_config);
  IScreenCaptureSourceList* GetScreenCaptureSourceList();
  IVideoFrame* GetThumbnail(ScreenCaptureSourceType type,
                            void* source_id,
                            int max_width,
                            int max_height);
  IVideoFrame* GetWindowAppIcon(void* source_id, int max_width, int max_height);
  void SetVideoInputType(VideoInputType type);
  void SetMainVideoSourceType(VideoSourceType type);
  void SetVideoSourceType(StreamIndex index, VideoSourceType type);
  bool PushExternalVideoFrame(IVideoFrame* frame);
  int ReplaceBackground(BackgroundMode mode, DivideModel divide_model);
  int DisableBackground();
  void SetLocalVideoMirrorMode(MirrorMode mirror_mode);
  int SetVideoRotationMode(VideoRotationMode rotation_mode);
  void SetLocalVideoMirrorType(MirrorType mirror_type);
  int EnableEffectBeauty(bool enable);
  int SetBeautyIntensity(EffectBeautyMode beauty_mode, float intensity);
  IVideoEffect* GetVideoEffectInterface();
  ICameraControl* GetCameraControl();
  void SetVideoOrientation(VideoOrientation orientation);
  void RegisterVideoFrameObserver(IVideoFrameObserver* observer);
  bool RegisterLocalVideoProcessor(IVideoProcessor* processor,
                                   VideoPreprocessorConfig config);
  void RegisterMetadataObserver(IMetadataObserver* observer);
  int SendSEIMessage(StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count);
  IVideoDeviceManager* GetVideoDeviceManager();
  bool RegisterLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer);
  bool RegisterRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer);
  bool SetExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler);
  bool PushExternalEncodedVideoFrame(StreamIndex index,
                                     int video_index,
                                     IEncodedVideoFrame* video_stream);
  void SetVideoDecoderConfig(RemoteStreamKey key, VideoDecoderConfig config);
  int RequestRemoteVideoKeyFrame(const RemoteStreamKey& stream_info);
  int SetPublicStreamVideoCanvas(const char* public_stream_id,
                                 const VideoCanvas& canvas);
  void SetPublicStreamVideoSink(const char* public_stream_id,
                                IVideoSink* video_sink,
                                IVideoSink::PixelFormat format);
  int SetVideoWatermark(StreamIndex stream_index,
                        const char* image_path,
                        RTCWatermarkConfig config);
  int ClearVideoWatermark(StreamIndex stream_index);
  void SetRemoteVideoConfig(const char* user_id,
                            const RemoteVideoConfig& remote_video_config);

  // Engine members behind the C exports.
  int SetVideoSourceHWDeviceContext(void* hw_context);
  int PushExternalEncodedVideoFrameOfMain(vexortc::IEncodedVideoFrame* frame);

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_VIDEO_KIT_IMPL_BASE_H_
