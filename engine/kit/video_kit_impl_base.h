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

class VideoKitImplBase {
 public:
  explicit VideoKitImplBase(const EngineContextRef& engine);

  void StartVideoCapture();
  void StopVideoCapture();
  int SetVideoCaptureConfig(
      const vexortc::VideoCaptureConfig& video_capture_config);
  int EnableSimulcastMode(bool enabled);
  int SetMaxVideoEncoderConfig(const vexortc::VideoEncoderConfig& max_solution);
  int SetVideoEncoderConfig(const vexortc::VideoEncoderConfig& encoder_config);
  int SetScreenVideoEncoderConfig(
      const vexortc::ScreenVideoEncoderConfig& screen_solution);
  int SetVideoEncoderConfigOfStream(vexortc::StreamIndex index,
                                    const vexortc::VideoSolution* solutions,
                                    int solution_num);
  int SetVideoEncoderConfigs(
      const vexortc::VideoEncoderConfig* channel_solutions,
      int solution_num);
  int SetLocalVideoCanvas(vexortc::StreamIndex index,
                          const vexortc::VideoCanvas& canvas);
  void UpdateLocalVideoCanvas(vexortc::StreamIndex index,
                              vexortc::RenderMode render_mode,
                              uint32_t background_color);
  void SetRemoteStreamVideoCanvas(vexortc::RemoteStreamKey stream_key,
                                  const vexortc::VideoCanvas& canvas);
  void UpdateRemoteStreamVideoCanvas(vexortc::RemoteStreamKey stream_key,
                                     vexortc::RenderMode render_mode,
                                     uint32_t background_color);
  void SetLocalVideoSink(vexortc::StreamIndex index,
                         vexortc::IVideoSink* video_sink,
                         vexortc::IVideoSink::PixelFormat required_format);
  void SetRemoteVideoSink(vexortc::RemoteStreamKey stream_key,
                          vexortc::IVideoSink* video_sink,
                          vexortc::IVideoSink::PixelFormat required_format);
  int SwitchCamera(vexortc::CameraID camera_id);
  bool PushScreenCaptureFrame(vexortc::IVideoFrame* frame);
  int StartScreenCaptureById(
      const char* source_id,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params);
  int StartScreenCaptureOfDefaultSource(
      int unused,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params);
  int SetScreenCapture(const char* source_id,
                       const vexortc::Rectangle& region,
                       const vexortc::ScreenCaptureParameters& capture_params);
  int StartScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const vexortc::ScreenCaptureParameters& capture_params);
  void UpdateScreenCaptureRegion(const vexortc::Rectangle& region_rect);
  int UpdateScreenCaptureParameters(
      const vexortc::ScreenCaptureParameters& capture_params);
  int StartScreenVideoCapture(
      const vexortc::ScreenCaptureSourceInfo& source_info,
      const vexortc::ScreenCaptureParameters& capture_params);
  int StartScreenVideoCaptureWithContext(void* context);
  void StopScreenVideoCapture();
  void UpdateScreenCaptureHighlightConfig(
      const vexortc::HighlightConfig& highlight_config);
  void UpdateScreenCaptureMouseCursor(
      vexortc::MouseCursorCaptureState capture_mouse_cursor);
  void UpdateScreenCaptureFilterConfig(
      const vexortc::ScreenFilterConfig& filter_config);
  vexortc::IScreenCaptureSourceList* GetScreenCaptureSourceList();
  vexortc::IVideoFrame* GetThumbnail(vexortc::ScreenCaptureSourceType type,
                                     void* source_id,
                                     int max_width,
                                     int max_height);
  vexortc::IVideoFrame* GetWindowAppIcon(void* source_id,
                                         int max_width,
                                         int max_height);
  void SetVideoInputType(vexortc::VideoInputType type);
  void SetMainVideoSourceType(vexortc::VideoSourceType type);
  void SetVideoSourceType(vexortc::StreamIndex index,
                          vexortc::VideoSourceType type);
  bool PushExternalVideoFrame(vexortc::IVideoFrame* frame);
  int ReplaceBackground(vexortc::BackgroundMode mode,
                        vexortc::DivideModel divide_model);
  int DisableBackground();
  void SetLocalVideoMirrorMode(vexortc::MirrorMode mirror_mode);
  int SetVideoRotationMode(vexortc::VideoRotationMode rotation_mode);
  void SetLocalVideoMirrorType(vexortc::MirrorType mirror_type);
  int EnableEffectBeauty(bool enable);
  int SetBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                         float intensity);
  vexortc::IVideoEffect* GetVideoEffectInterface();
  vexortc::ICameraControl* GetCameraControl();
  void SetVideoOrientation(vexortc::VideoOrientation orientation);
  void RegisterVideoFrameObserver(vexortc::IVideoFrameObserver* observer);
  bool RegisterLocalVideoProcessor(vexortc::IVideoProcessor* processor,
                                   vexortc::VideoPreprocessorConfig config);
  void RegisterMetadataObserver(vexortc::IMetadataObserver* observer);
  int SendSEIMessage(vexortc::StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count);
  vexortc::IVideoDeviceManager* GetVideoDeviceManager();
  bool RegisterLocalEncodedVideoFrameObserver(
      vexortc::ILocalEncodedVideoFrameObserver* observer);
  bool RegisterRemoteEncodedVideoFrameObserver(
      vexortc::IRemoteEncodedVideoFrameObserver* observer);
  bool SetExternalVideoEncoderEventHandler(
      vexortc::IExternalVideoEncoderEventHandler* handler);
  bool PushExternalEncodedVideoFrame(vexortc::StreamIndex index,
                                     int video_index,
                                     vexortc::IEncodedVideoFrame* video_stream);
  void SetVideoDecoderConfig(vexortc::RemoteStreamKey key,
                             vexortc::VideoDecoderConfig config);
  int RequestRemoteVideoKeyFrame(const vexortc::RemoteStreamKey& stream_info);
  int SetPublicStreamVideoCanvas(const char* public_stream_id,
                                 const vexortc::VideoCanvas& canvas);
  void SetPublicStreamVideoSink(const char* public_stream_id,
                                vexortc::IVideoSink* video_sink,
                                vexortc::IVideoSink::PixelFormat format);
  int SetVideoWatermark(vexortc::StreamIndex stream_index,
                        const char* image_path,
                        vexortc::RTCWatermarkConfig config);
  int ClearVideoWatermark(vexortc::StreamIndex stream_index);
  void SetRemoteVideoConfig(
      const char* user_id,
      const vexortc::RemoteVideoConfig& remote_video_config);

  // Engine members behind the C exports.
  int SetVideoSourceHWDeviceContext(void* hw_context);
  int PushExternalEncodedVideoFrameOfMain(vexortc::IEncodedVideoFrame* frame);

  // Reached by the DAREvuro facade.
  int SetVideoEncoderConfig(vexortc::StreamIndex index,
                            const vexortc::VideoEncoderConfig* solutions,
                            int solution_num);

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_VIDEO_KIT_IMPL_BASE_H_
