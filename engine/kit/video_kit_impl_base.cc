#include "engine/kit/video_kit_impl_base.h"

#include <cstdint>
#include <string>

#include "base/engine/not_available.h"
#include "engine/kit/kit_operation.h"
#include "engine/vexo_rtc_api_params.h"

namespace vexo {
namespace video_kit_impl_base {

// Key texts (room and user ids) read a null as empty.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace video_kit_impl_base

VideoKitImplBase::VideoKitImplBase(const EngineContextRef& engine)
    : engine_(engine) {}

VideoKitImplBase::~VideoKitImplBase() {
  Invalidate();
}

void VideoKitImplBase::Record(const char* api_name, const std::string& params) {
  RecordKitApiCall(engine_, api_name, 0, params);
}

void VideoKitImplBase::StartVideoCapture() {
  Record("StartVideoCapture", "");
  NotAvailableVoid("DarEvuroManager", "StartVideoCapture");
}

void VideoKitImplBase::StopVideoCapture() {
  Record("StopVideoCapture", "");
  NotAvailableVoid("DarEvuroManager", "StopVideoCapture");
}

int VideoKitImplBase::SetVideoCaptureConfig(
    const vexortc::VideoCaptureConfig& video_capture_config) {
  Record(
      "SetVideoCaptureConfig",
      FormatApiParams(
          {{"mode", static_cast<int>(video_capture_config.capture_preference)},
           {"width", video_capture_config.width},
           {"height", video_capture_config.height},
           {"frameRate", video_capture_config.frame_rate}}));
  return NotAvailable<int>("DarEvuroManager", "SetVideoCaptureConfig");
}

int VideoKitImplBase::EnableSimulcastMode(bool enabled) {
  (void)enabled;
  Record("EnableSimulcastMode",
         FormatApiParams({{"EnableSimulcastMode", enabled}}));
  return NotAvailable<int>("DarEvuroManager", "EnableSimulcastMode");
}

int VideoKitImplBase::SetMaxVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& max_solution) {
  (void)max_solution;
  Record("SetMaxVideoEncoderConfig", "");
  return NotAvailable<int>("DarEvuroManager", "SetMaxVideoEncoderConfig");
}

int VideoKitImplBase::SetVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& encoder_config) {
  (void)encoder_config;
  Record("SetVideoEncoderConfig", "");
  return NotAvailable<int>("DarEvuroManager", "SetVideoEncoderConfig");
}

int VideoKitImplBase::SetScreenVideoEncoderConfig(
    const vexortc::ScreenVideoEncoderConfig& screen_solution) {
  (void)screen_solution;
  Record("SetVideoEncoderConfig", "");
  return NotAvailable<int>("DarEvuroManager", "SetScreenVideoEncoderConfig");
}

int VideoKitImplBase::SetVideoEncoderConfigOfStream(
    vexortc::StreamIndex index,
    const vexortc::VideoSolution* solutions,
    int solution_num) {
  (void)index, (void)solutions, (void)solution_num;
  Record("SetVideoEncoderConfig", "");
  return NotAvailable<int>("DarEvuroManager", "SetVideoEncoderConfigOfStream");
}

int VideoKitImplBase::SetVideoEncoderConfigs(
    const vexortc::VideoEncoderConfig* channel_solutions,
    int solution_num) {
  (void)channel_solutions, (void)solution_num;
  Record("SetVideoEncoderConfig", "");
  return NotAvailable<int>("DarEvuroManager", "SetVideoEncoderConfigs");
}

int VideoKitImplBase::SetLocalVideoCanvas(vexortc::StreamIndex index,
                                          const vexortc::VideoCanvas& canvas) {
  (void)index, (void)canvas;
  Record("SetLocalVideoCanvas",
         FormatApiParams({{"view", KitPointerText(canvas.view)},
                          {"isScreen", index != 0},
                          {"render_mode", static_cast<int>(canvas.render_mode)},
                          {"background_color",
                           static_cast<int>(canvas.background_color)}}));
  return NotAvailable<int>("DarEvuroManager", "SetLocalVideoCanvas");
}

void VideoKitImplBase::UpdateLocalVideoCanvas(vexortc::StreamIndex index,
                                              vexortc::RenderMode render_mode,
                                              uint32_t background_color) {
  (void)index, (void)render_mode, (void)background_color;
  Record("UpdateLocalVideoCanvas",
         FormatApiParams(
             {{"isScreen", index != 0},
              {"render_mode", static_cast<int>(render_mode)},
              {"background_color", static_cast<int>(background_color)}}));
  NotAvailableVoid("DarEvuroManager", "UpdateLocalVideoCanvas");
}

void VideoKitImplBase::SetRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    const vexortc::VideoCanvas& canvas) {
  (void)stream_key, (void)canvas;
  Record(
      "SetRemoteStreamVideoCanvas",
      FormatApiParams(
          {{"index", static_cast<int>(stream_key.stream_index)},
           {"user_id", video_kit_impl_base::Text(stream_key.user_id)},
           {"room_id", video_kit_impl_base::Text(stream_key.room_id)},
           {"render_mode", static_cast<int>(canvas.render_mode)},
           {"background_color", static_cast<int>(canvas.background_color)}}));
  NotAvailableVoid("DarEvuroManager", "SetRemoteStreamVideoCanvas");
}

void VideoKitImplBase::UpdateRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    vexortc::RenderMode render_mode,
    uint32_t background_color) {
  (void)stream_key, (void)render_mode, (void)background_color;
  Record("UpdateRemoteStreamVideoCanvas",
         FormatApiParams(
             {{"isScreen", stream_key.stream_index != 0},
              {"render_mode", static_cast<int>(render_mode)},
              {"background_color", static_cast<int>(background_color)}}));
  NotAvailableVoid("DarEvuroManager", "UpdateRemoteStreamVideoCanvas");
}

void VideoKitImplBase::SetLocalVideoSink(
    vexortc::StreamIndex index,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  (void)index, (void)video_sink, (void)required_format;
  Record("SetLocalVideoSink",
         FormatApiParams(
             {{"index", static_cast<int>(index)},
              {"video_sink", KitPointerText(video_sink)},
              {"required_format", static_cast<int>(required_format)}}));
  NotAvailableVoid("DarEvuroManager", "SetLocalVideoSink");
}

void VideoKitImplBase::SetRemoteVideoSink(
    vexortc::RemoteStreamKey stream_key,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  (void)stream_key, (void)video_sink, (void)required_format;
  Record("SetRemoteVideoSink",
         FormatApiParams(
             {{"index", static_cast<int>(stream_key.stream_index)},
              {"user_id", video_kit_impl_base::Text(stream_key.user_id)},
              {"room_id", video_kit_impl_base::Text(stream_key.room_id)},
              {"video_sink", KitPointerText(video_sink)},
              {"required_format", static_cast<int>(required_format)}}));
  NotAvailableVoid("DarEvuroManager", "SetRemoteVideoSink");
}

int VideoKitImplBase::SwitchCamera(vexortc::CameraID camera_id) {
  (void)camera_id;
  Record("SwitchCamera",
         FormatApiParamCString("cameraId", camera_id == 0   ? "Front"
                                           : camera_id == 1 ? "Back"
                                                            : "unknow camera"));
  return NotAvailable<int>("DarEvuroManager", "SwitchCamera");
}

bool VideoKitImplBase::PushScreenCaptureFrame(vexortc::IVideoFrame* frame) {
  (void)frame;
  return NotAvailable<bool>("DarEvuroManager", "PushScreenCaptureFrame");
}

int VideoKitImplBase::StartScreenCaptureById(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)source_id, (void)region, (void)capture_params;
  Record("StartScreenVideoCapture", "");
  return NotAvailable<int>("DarEvuroManager", "StartScreenCaptureById");
}

int VideoKitImplBase::StartScreenCaptureOfDefaultSource(
    int unused,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)unused, (void)region, (void)capture_params;
  Record("StartScreenVideoCapture", "");
  return NotAvailable<int>("DarEvuroManager",
                           "StartScreenCaptureOfDefaultSource");
}

int VideoKitImplBase::SetScreenCapture(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)source_id, (void)region, (void)capture_params;
  Record("StartScreenVideoCapture", "");
  return NotAvailable<int>("DarEvuroManager", "SetScreenCapture");
}

int VideoKitImplBase::StartScreenCaptureOfGroup(
    int unused,
    const char* group_id,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)unused, (void)group_id, (void)capture_params;
  Record("StartScreenVideoCapture", "");
  return NotAvailable<int>("DarEvuroManager", "StartScreenCaptureOfGroup");
}

void VideoKitImplBase::UpdateScreenCaptureRegion(
    const vexortc::Rectangle& region_rect) {
  (void)region_rect;
  Record("UpdateScreenCaptureRegion",
         "{regionRect: {x: " + std::to_string(region_rect.x) +
             ", y: " + std::to_string(region_rect.y) +
             ", width: " + std::to_string(region_rect.width) +
             ", height: " + std::to_string(region_rect.height) + "}}");
  NotAvailableVoid("DarEvuroManager", "UpdateScreenCaptureRegion");
}

int VideoKitImplBase::UpdateScreenCaptureParameters(
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)capture_params;
  Record("UpdateScreenCaptureParameters", "");
  return NotAvailable<int>("DarEvuroManager", "UpdateScreenCaptureParameters");
}

int VideoKitImplBase::StartScreenVideoCapture(
    const vexortc::ScreenCaptureSourceInfo& source_info,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)source_info, (void)capture_params;
  Record("StartScreenVideoCapture", "");
  return NotAvailable<int>("DarEvuroManager", "StartScreenVideoCapture");
}

int VideoKitImplBase::StartScreenVideoCaptureWithContext(void* context) {
  (void)context;
  Record("StartScreenVideoCapture", "");
  return NotAvailable<int>("DarEvuroManager",
                           "StartScreenVideoCaptureWithContext");
}

void VideoKitImplBase::StopScreenVideoCapture() {
  Record("StopScreenVideoCapture", "");
  NotAvailableVoid("DarEvuroManager", "StopScreenVideoCapture");
}

void VideoKitImplBase::UpdateScreenCaptureHighlightConfig(
    const vexortc::HighlightConfig& highlight_config) {
  (void)highlight_config;
  Record("UpdateScreenCaptureHighlightConfig", "");
  NotAvailableVoid("DarEvuroManager", "UpdateScreenCaptureHighlightConfig");
}

void VideoKitImplBase::UpdateScreenCaptureMouseCursor(
    vexortc::MouseCursorCaptureState capture_mouse_cursor) {
  (void)capture_mouse_cursor;
  Record("UpdateScreenCaptureMouseCursor",
         std::string("{captureMouseCursor: {enable: ") +
             (capture_mouse_cursor == 0 ? "1" : "0") + "}}");
  NotAvailableVoid("DarEvuroManager", "UpdateScreenCaptureMouseCursor");
}

void VideoKitImplBase::UpdateScreenCaptureFilterConfig(
    const vexortc::ScreenFilterConfig& filter_config) {
  (void)filter_config;
  Record("UpdateScreenCaptureFilterConfig", "");
  NotAvailableVoid("DarEvuroManager", "UpdateScreenCaptureFilterConfig");
}

vexortc::IScreenCaptureSourceList*
VideoKitImplBase::GetScreenCaptureSourceList() {
  Record("GetScreenCaptureSourceList", "");
  return NotAvailable<vexortc::IScreenCaptureSourceList*>(
      "DarEvuroManager", "GetScreenCaptureSourceList");
}

vexortc::IVideoFrame* VideoKitImplBase::GetThumbnail(
    vexortc::ScreenCaptureSourceType type,
    void* source_id,
    int max_width,
    int max_height) {
  (void)type, (void)source_id, (void)max_width, (void)max_height;
  Record("GetThumbnail", FormatApiParamInt("type", static_cast<int>(type)));
  return NotAvailable<vexortc::IVideoFrame*>("DarEvuroManager", "GetThumbnail");
}

vexortc::IVideoFrame* VideoKitImplBase::GetWindowAppIcon(void* source_id,
                                                         int max_width,
                                                         int max_height) {
  (void)source_id, (void)max_width, (void)max_height;
  Record(
      "GetWindowAppIcon",
      "{source_id: " + std::to_string(reinterpret_cast<uintptr_t>(source_id)) +
          ", maxWidth: " + std::to_string(max_width) +
          ", maxHeight: " + std::to_string(max_height) + "}");
  return NotAvailable<vexortc::IVideoFrame*>("DarEvuroManager",
                                             "GetWindowAppIcon");
}

void VideoKitImplBase::SetVideoInputType(vexortc::VideoInputType type) {
  (void)type;
  Record("SetVideoInputType", "");
  NotAvailableVoid("DarEvuroManager", "SetVideoInputType");
}

void VideoKitImplBase::SetMainVideoSourceType(vexortc::VideoSourceType type) {
  (void)type;
  Record("SetVideoSourceType", "");
  NotAvailableVoid("DarEvuroManager", "SetMainVideoSourceType");
}

void VideoKitImplBase::SetVideoSourceType(vexortc::StreamIndex index,
                                          vexortc::VideoSourceType type) {
  (void)index, (void)type;
  Record("SetVideoSourceType", "");
  NotAvailableVoid("DarEvuroManager", "SetVideoSourceType");
}

bool VideoKitImplBase::PushExternalVideoFrame(vexortc::IVideoFrame* frame) {
  (void)frame;
  return NotAvailable<bool>("DarEvuroManager", "PushExternalVideoFrame");
}

int VideoKitImplBase::ReplaceBackground(vexortc::BackgroundMode mode,
                                        vexortc::DivideModel divide_model) {
  (void)mode, (void)divide_model;
  Record("ReplaceBackground",
         FormatApiParams({{"mode", static_cast<int>(mode)},
                          {"divide_model", static_cast<int>(divide_model)}}));
  return NotAvailable<int>("DarEvuroManager", "ReplaceBackground");
}

int VideoKitImplBase::DisableBackground() {
  Record("DisableBackground", "");
  return NotAvailable<int>("DarEvuroManager", "DisableBackground");
}

void VideoKitImplBase::SetLocalVideoMirrorMode(
    vexortc::MirrorMode mirror_mode) {
  (void)mirror_mode;
  Record("SetLocalVideoMirrorMode",
         FormatApiParams({{"mirrorType", static_cast<int>(mirror_mode) == 1}}));
  NotAvailableVoid("DarEvuroManager", "SetLocalVideoMirrorMode");
}

int VideoKitImplBase::SetVideoRotationMode(
    vexortc::VideoRotationMode rotation_mode) {
  (void)rotation_mode;
  Record("SetVideoRotationMode", static_cast<int>(rotation_mode) == 0
                                     ? "{VideoRotationMode:FollowApp}"
                                     : "{VideoRotationMode:FollowGSensor}");
  return NotAvailable<int>("DarEvuroManager", "SetVideoRotationMode");
}

void VideoKitImplBase::SetLocalVideoMirrorType(
    vexortc::MirrorType mirror_type) {
  (void)mirror_type;
  Record("SetLocalVideoMirrorType",
         FormatApiParamInt("mirrorType", static_cast<int>(mirror_type)));
  NotAvailableVoid("DarEvuroManager", "SetLocalVideoMirrorType");
}

int VideoKitImplBase::EnableEffectBeauty(bool enable) {
  (void)enable;
  Record("EnableEffectBeauty", FormatApiParams({{"enable", enable}}));
  return NotAvailable<int>("DarEvuroManager", "EnableEffectBeauty");
}

int VideoKitImplBase::SetBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                                         float intensity) {
  (void)beauty_mode, (void)intensity;
  Record("SetBeautyIntensity",
         FormatApiParams({{"beauty_mode", static_cast<int>(beauty_mode)},
                          {"intensity", std::to_string(intensity)}}));
  return NotAvailable<int>("DarEvuroManager", "SetBeautyIntensity");
}

vexortc::IVideoEffect* VideoKitImplBase::GetVideoEffectInterface() {
  Record("GetVideoEffectInterface", "");
  return NotAvailable<vexortc::IVideoEffect*>("DarEvuroManager",
                                              "GetVideoEffectInterface");
}

vexortc::ICameraControl* VideoKitImplBase::GetCameraControl() {
  Record("GetCameraControl", "");
  return NotAvailable<vexortc::ICameraControl*>("DarEvuroManager",
                                                "GetCameraControl");
}

void VideoKitImplBase::SetVideoOrientation(
    vexortc::VideoOrientation orientation) {
  (void)orientation;
  Record("SetVideoOrientation",
         FormatApiParamInt("orientation", static_cast<int>(orientation)));
  NotAvailableVoid("DarEvuroManager", "SetVideoOrientation");
}

void VideoKitImplBase::RegisterVideoFrameObserver(
    vexortc::IVideoFrameObserver* observer) {
  (void)observer;
  Record("RegisterVideoFrameObserver",
         FormatApiParamString("VideoFrameObserver", KitPointerText(observer)));
  NotAvailableVoid("DarEvuroManager", "RegisterVideoFrameObserver");
}

bool VideoKitImplBase::RegisterLocalVideoProcessor(
    vexortc::IVideoProcessor* processor,
    vexortc::VideoPreprocessorConfig config) {
  (void)processor, (void)config;
  Record("RegisterLocalVideoProcessor",
         FormatApiParams(
             {{"VideoProcessor", KitPointerText(processor)},
              {"format", static_cast<int>(config.required_pixel_format)}}));
  NotAvailableVoid("DarEvuroManager", "RegisterLocalVideoProcessor");
  return 1;
}

void VideoKitImplBase::RegisterMetadataObserver(
    vexortc::IMetadataObserver* observer) {
  (void)observer;
  Record("RegisterMetadataObserver",
         FormatApiParamString("VideoFrameObserver", KitPointerText(observer)));
  NotAvailableVoid("DarEvuroManager", "RegisterMetadataObserver");
}

int VideoKitImplBase::SendSEIMessage(vexortc::StreamIndex stream_index,
                                     const uint8_t* message,
                                     int length,
                                     int repeat_count) {
  (void)stream_index, (void)message, (void)length, (void)repeat_count;
  return NotAvailable<int>("DarEvuroManager", "SendSEIMessage");
}

vexortc::IVideoDeviceManager* VideoKitImplBase::GetVideoDeviceManager() {
  Record("GetVideoDeviceManager", "");
  return NotAvailable<vexortc::IVideoDeviceManager*>("DarEvuroManager",
                                                     "GetVideoDeviceManager");
}

bool VideoKitImplBase::RegisterLocalEncodedVideoFrameObserver(
    vexortc::ILocalEncodedVideoFrameObserver* observer) {
  (void)observer;
  Record("RegisterLocalEncodedVideoFrameObserver",
         FormatApiParamString("ILocalEncodedVideoFrameObserver",
                              KitPointerText(observer)));
  return NotAvailable<bool>("DarEvuroManager",
                            "RegisterLocalEncodedVideoFrameObserver");
}

bool VideoKitImplBase::RegisterRemoteEncodedVideoFrameObserver(
    vexortc::IRemoteEncodedVideoFrameObserver* observer) {
  (void)observer;
  Record("RegisterRemoteEncodedVideoFrameObserver",
         FormatApiParamString("IRemoteEncodedVideoFrameObserver",
                              KitPointerText(observer)));
  return NotAvailable<bool>("DarEvuroManager",
                            "RegisterRemoteEncodedVideoFrameObserver");
}

bool VideoKitImplBase::SetExternalVideoEncoderEventHandler(
    vexortc::IExternalVideoEncoderEventHandler* handler) {
  (void)handler;
  Record("SetExternalVideoEncoderEventHandler",
         FormatApiParamString("event_handler", KitPointerText(handler)));
  return NotAvailable<bool>("DarEvuroManager",
                            "SetExternalVideoEncoderEventHandler");
}

bool VideoKitImplBase::PushExternalEncodedVideoFrame(
    vexortc::StreamIndex index,
    int video_index,
    vexortc::IEncodedVideoFrame* video_stream) {
  (void)index, (void)video_index, (void)video_stream;
  return NotAvailable<bool>("DarEvuroManager", "PushExternalEncodedVideoFrame");
}

void VideoKitImplBase::SetVideoDecoderConfig(
    vexortc::RemoteStreamKey key,
    vexortc::VideoDecoderConfig config) {
  (void)key, (void)config;
  Record("SetVideoDecoderConfig",
         "{room_id:" + video_kit_impl_base::Text(key.room_id) + " user_id:" +
             video_kit_impl_base::Text(key.user_id) + " stream_index:" +
             std::to_string(static_cast<int>(key.stream_index)) + "}");
  NotAvailableVoid("DarEvuroManager", "SetVideoDecoderConfig");
}

int VideoKitImplBase::RequestRemoteVideoKeyFrame(
    const vexortc::RemoteStreamKey& stream_info) {
  (void)stream_info;
  Record("RequestRemoteVideoKeyFrame",
         "{room_id:" + video_kit_impl_base::Text(stream_info.room_id) +
             " user_id:" + video_kit_impl_base::Text(stream_info.user_id) +
             " stream_index:" +
             std::to_string(static_cast<int>(stream_info.stream_index)) + "}");
  return NotAvailable<int>("DarEvuroManager", "RequestRemoteVideoKeyFrame");
}

int VideoKitImplBase::SetPublicStreamVideoCanvas(
    const char* public_stream_id,
    const vexortc::VideoCanvas& canvas) {
  (void)public_stream_id, (void)canvas;
  Record("SetPublicStreamVideoCanvas",
         FormatApiParams(
             {{"publicStreamId", video_kit_impl_base::Text(public_stream_id)},
              {"view", KitPointerText(canvas.view)}}));
  return NotAvailable<int>("DarEvuroManager", "SetPublicStreamVideoCanvas");
}

void VideoKitImplBase::SetPublicStreamVideoSink(
    const char* public_stream_id,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat format) {
  (void)public_stream_id, (void)video_sink, (void)format;
  Record("SetPublicStreamVideoSink",
         FormatApiParams(
             {{"publicStreamId", video_kit_impl_base::Text(public_stream_id)},
              {"video_sink", KitPointerText(video_sink)},
              {"required_format", static_cast<int>(format)}}));
  NotAvailableVoid("DarEvuroManager", "SetPublicStreamVideoSink");
}

int VideoKitImplBase::SetVideoWatermark(vexortc::StreamIndex stream_index,
                                        const char* image_path,
                                        vexortc::RTCWatermarkConfig config) {
  (void)stream_index, (void)image_path, (void)config;
  Record(
      "SetVideoWatermark",
      FormatApiParams({{"stream_index", static_cast<int>(stream_index)},
                       {"image_path", video_kit_impl_base::Text(image_path)}}));
  return NotAvailable<int>("DarEvuroManager", "SetVideoWatermark");
}

int VideoKitImplBase::ClearVideoWatermark(vexortc::StreamIndex stream_index) {
  (void)stream_index;
  Record("ClearVideoWatermark",
         FormatApiParamInt("stream_index", static_cast<int>(stream_index)));
  return NotAvailable<int>("DarEvuroManager", "ClearVideoWatermark");
}

void VideoKitImplBase::SetRemoteVideoConfig(
    const char* user_id,
    const vexortc::RemoteVideoConfig& remote_video_config) {
  (void)user_id, (void)remote_video_config;
  Record("SetRemoteVideoConfig",
         "{user_id: " + video_kit_impl_base::Text(user_id) +
             ", remote_video_config: {framerate: " +
             std::to_string(remote_video_config.framerate) +
             ", width: " + std::to_string(remote_video_config.width) +
             ", height: " + std::to_string(remote_video_config.height) + "}}");
  NotAvailableVoid("DarEvuroManager", "SetRemoteVideoConfig");
}

int VideoKitImplBase::SetVideoSourceHWDeviceContext(void* hw_context) {
  (void)hw_context;
  Record("SetVideoSourceHWDeviceContext", "");
  return NotAvailable<int>("DarEvuroManager", "SetVideoSourceHWDeviceContext");
}

int VideoKitImplBase::PushExternalEncodedVideoFrameOfMain(
    vexortc::IEncodedVideoFrame* frame) {
  (void)frame;
  return NotAvailable<int>("DarEvuroManager",
                           "PushExternalEncodedVideoFrameOfMain");
}

}  // namespace vexo
