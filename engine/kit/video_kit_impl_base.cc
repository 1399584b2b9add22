#include "engine/kit/video_kit_impl_base.h"

#include "base/engine/not_available.h"

namespace vexo {

VideoKitImplBase::VideoKitImplBase(const EngineContextRef& engine)
    : engine_(engine) {}

void VideoKitImplBase::StartVideoCapture() {}

void VideoKitImplBase::StopVideoCapture() {}

int VideoKitImplBase::SetVideoCaptureConfig(
    const vexortc::VideoCaptureConfig& video_capture_config) {
  (void)video_capture_config;
  return -1;
}

int VideoKitImplBase::EnableSimulcastMode(bool enabled) {
  (void)enabled;
  return -1;
}

int VideoKitImplBase::SetMaxVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& max_solution) {
  (void)max_solution;
  return -1;
}

int VideoKitImplBase::SetVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& encoder_config) {
  (void)encoder_config;
  return -1;
}

int VideoKitImplBase::SetScreenVideoEncoderConfig(
    const vexortc::ScreenVideoEncoderConfig& screen_solution) {
  (void)screen_solution;
  return -1;
}

int VideoKitImplBase::SetVideoEncoderConfigOfStream(
    vexortc::StreamIndex index,
    const vexortc::VideoSolution* solutions,
    int solution_num) {
  (void)index, (void)solutions, (void)solution_num;
  return -1;
}

int VideoKitImplBase::SetVideoEncoderConfigs(
    const vexortc::VideoEncoderConfig* channel_solutions,
    int solution_num) {
  (void)channel_solutions, (void)solution_num;
  return -1;
}

int VideoKitImplBase::SetLocalVideoCanvas(vexortc::StreamIndex index,
                                          const vexortc::VideoCanvas& canvas) {
  (void)index, (void)canvas;
  return -1;
}

void VideoKitImplBase::UpdateLocalVideoCanvas(vexortc::StreamIndex index,
                                              vexortc::RenderMode render_mode,
                                              uint32_t background_color) {
  (void)index, (void)render_mode, (void)background_color;
}

void VideoKitImplBase::SetRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    const vexortc::VideoCanvas& canvas) {
  (void)stream_key, (void)canvas;
}

void VideoKitImplBase::UpdateRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    vexortc::RenderMode render_mode,
    uint32_t background_color) {
  (void)stream_key, (void)render_mode, (void)background_color;
}

void VideoKitImplBase::SetLocalVideoSink(
    vexortc::StreamIndex index,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  (void)index, (void)video_sink, (void)required_format;
}

void VideoKitImplBase::SetRemoteVideoSink(
    vexortc::RemoteStreamKey stream_key,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  (void)stream_key, (void)video_sink, (void)required_format;
}

int VideoKitImplBase::SwitchCamera(vexortc::CameraID camera_id) {
  (void)camera_id;
  return -1;
}

bool VideoKitImplBase::PushScreenCaptureFrame(vexortc::IVideoFrame* frame) {
  (void)frame;
  return false;
}

int VideoKitImplBase::StartScreenCaptureById(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)source_id, (void)region, (void)capture_params;
  return -1;
}

int VideoKitImplBase::StartScreenCaptureOfDefaultSource(
    int unused,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)unused, (void)region, (void)capture_params;
  return -1;
}

int VideoKitImplBase::SetScreenCapture(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)source_id, (void)region, (void)capture_params;
  return -1;
}

int VideoKitImplBase::StartScreenCaptureOfGroup(
    int unused,
    const char* group_id,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)unused, (void)group_id, (void)capture_params;
  return -1;
}

void VideoKitImplBase::UpdateScreenCaptureRegion(
    const vexortc::Rectangle& region_rect) {
  (void)region_rect;
}

int VideoKitImplBase::UpdateScreenCaptureParameters(
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)capture_params;
  return -1;
}

int VideoKitImplBase::StartScreenVideoCapture(
    const vexortc::ScreenCaptureSourceInfo& source_info,
    const vexortc::ScreenCaptureParameters& capture_params) {
  (void)source_info, (void)capture_params;
  return -1;
}

int VideoKitImplBase::StartScreenVideoCaptureWithContext(void* context) {
  (void)context;
  return -1;
}

void VideoKitImplBase::StopScreenVideoCapture() {}

void VideoKitImplBase::UpdateScreenCaptureHighlightConfig(
    const vexortc::HighlightConfig& highlight_config) {
  (void)highlight_config;
}

void VideoKitImplBase::UpdateScreenCaptureMouseCursor(
    vexortc::MouseCursorCaptureState capture_mouse_cursor) {
  (void)capture_mouse_cursor;
}

void VideoKitImplBase::UpdateScreenCaptureFilterConfig(
    const vexortc::ScreenFilterConfig& filter_config) {
  (void)filter_config;
}

vexortc::IScreenCaptureSourceList*
VideoKitImplBase::GetScreenCaptureSourceList() {
  return nullptr;
}

vexortc::IVideoFrame* VideoKitImplBase::GetThumbnail(
    vexortc::ScreenCaptureSourceType type,
    void* source_id,
    int max_width,
    int max_height) {
  (void)type, (void)source_id, (void)max_width, (void)max_height;
  return nullptr;
}

vexortc::IVideoFrame* VideoKitImplBase::GetWindowAppIcon(void* source_id,
                                                         int max_width,
                                                         int max_height) {
  (void)source_id, (void)max_width, (void)max_height;
  return nullptr;
}

void VideoKitImplBase::SetVideoInputType(vexortc::VideoInputType type) {
  (void)type;
}

void VideoKitImplBase::SetMainVideoSourceType(vexortc::VideoSourceType type) {
  (void)type;
}

void VideoKitImplBase::SetVideoSourceType(vexortc::StreamIndex index,
                                          vexortc::VideoSourceType type) {
  (void)index, (void)type;
}

bool VideoKitImplBase::PushExternalVideoFrame(vexortc::IVideoFrame* frame) {
  (void)frame;
  return false;
}

int VideoKitImplBase::ReplaceBackground(vexortc::BackgroundMode mode,
                                        vexortc::DivideModel divide_model) {
  (void)mode, (void)divide_model;
  return -1;
}

int VideoKitImplBase::DisableBackground() {
  return -1;
}

void VideoKitImplBase::SetLocalVideoMirrorMode(
    vexortc::MirrorMode mirror_mode) {
  (void)mirror_mode;
}

int VideoKitImplBase::SetVideoRotationMode(
    vexortc::VideoRotationMode rotation_mode) {
  (void)rotation_mode;
  return -1;
}

void VideoKitImplBase::SetLocalVideoMirrorType(
    vexortc::MirrorType mirror_type) {
  (void)mirror_type;
}

int VideoKitImplBase::EnableEffectBeauty(bool enable) {
  (void)enable;
  return -1;
}

int VideoKitImplBase::SetBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                                         float intensity) {
  (void)beauty_mode, (void)intensity;
  return -1;
}

vexortc::IVideoEffect* VideoKitImplBase::GetVideoEffectInterface() {
  return nullptr;
}

vexortc::ICameraControl* VideoKitImplBase::GetCameraControl() {
  return nullptr;
}

void VideoKitImplBase::SetVideoOrientation(
    vexortc::VideoOrientation orientation) {
  (void)orientation;
}

void VideoKitImplBase::RegisterVideoFrameObserver(
    vexortc::IVideoFrameObserver* observer) {
  (void)observer;
}

bool VideoKitImplBase::RegisterLocalVideoProcessor(
    vexortc::IVideoProcessor* processor,
    vexortc::VideoPreprocessorConfig config) {
  (void)processor, (void)config;
  return false;
}

void VideoKitImplBase::RegisterMetadataObserver(
    vexortc::IMetadataObserver* observer) {
  (void)observer;
}

int VideoKitImplBase::SendSEIMessage(vexortc::StreamIndex stream_index,
                                     const uint8_t* message,
                                     int length,
                                     int repeat_count) {
  (void)stream_index, (void)message, (void)length, (void)repeat_count;
  return -1;
}

vexortc::IVideoDeviceManager* VideoKitImplBase::GetVideoDeviceManager() {
  return nullptr;
}

bool VideoKitImplBase::RegisterLocalEncodedVideoFrameObserver(
    vexortc::ILocalEncodedVideoFrameObserver* observer) {
  (void)observer;
  return false;
}

bool VideoKitImplBase::RegisterRemoteEncodedVideoFrameObserver(
    vexortc::IRemoteEncodedVideoFrameObserver* observer) {
  (void)observer;
  return false;
}

bool VideoKitImplBase::SetExternalVideoEncoderEventHandler(
    vexortc::IExternalVideoEncoderEventHandler* handler) {
  (void)handler;
  return false;
}

bool VideoKitImplBase::PushExternalEncodedVideoFrame(
    vexortc::StreamIndex index,
    int video_index,
    vexortc::IEncodedVideoFrame* video_stream) {
  (void)index, (void)video_index, (void)video_stream;
  return false;
}

void VideoKitImplBase::SetVideoDecoderConfig(
    vexortc::RemoteStreamKey key,
    vexortc::VideoDecoderConfig config) {
  (void)key, (void)config;
}

int VideoKitImplBase::RequestRemoteVideoKeyFrame(
    const vexortc::RemoteStreamKey& stream_info) {
  (void)stream_info;
  return -1;
}

int VideoKitImplBase::SetPublicStreamVideoCanvas(
    const char* public_stream_id,
    const vexortc::VideoCanvas& canvas) {
  (void)public_stream_id, (void)canvas;
  return -1;
}

void VideoKitImplBase::SetPublicStreamVideoSink(
    const char* public_stream_id,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat format) {
  (void)public_stream_id, (void)video_sink, (void)format;
}

int VideoKitImplBase::SetVideoWatermark(vexortc::StreamIndex stream_index,
                                        const char* image_path,
                                        vexortc::RTCWatermarkConfig config) {
  (void)stream_index, (void)image_path, (void)config;
  return -1;
}

int VideoKitImplBase::ClearVideoWatermark(vexortc::StreamIndex stream_index) {
  (void)stream_index;
  return -1;
}

void VideoKitImplBase::SetRemoteVideoConfig(
    const char* user_id,
    const vexortc::RemoteVideoConfig& remote_video_config) {
  (void)user_id, (void)remote_video_config;
}

int VideoKitImplBase::SetVideoSourceHWDeviceContext(void* hw_context) {
  (void)hw_context;
  return -1;
}

int VideoKitImplBase::PushExternalEncodedVideoFrameOfMain(
    vexortc::IEncodedVideoFrame* frame) {
  (void)frame;
  return 0;
}

int VideoKitImplBase::SetVideoEncoderConfig(
    vexortc::StreamIndex index,
    const vexortc::VideoEncoderConfig* solutions,
    int solution_num) {
  (void)index, (void)solutions, (void)solution_num;
  return NotAvailable<int>("VideoKit", "SetVideoEncoderConfig");
}

}  // namespace vexo
