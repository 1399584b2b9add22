// IRtcEngine operations that forward to the engine kits unchanged.
#include "engine/facade/vexo_rtc_engine.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/rtm_kit_impl_base.h"
#include "engine/kit/video_kit_impl_base.h"

namespace vexo {

void VexoRtcEngine::setRecordingVolume(int volume) {
  audio_kit_->SetRecordingVolume(volume);
}

void VexoRtcEngine::setCaptureVolume(vexortc::StreamIndex index, int volume) {
  audio_kit_->SetCaptureVolume(index, volume);
}

void VexoRtcEngine::setPlaybackVolume(int volume) {
  audio_kit_->SetPlaybackVolume(volume);
}

void VexoRtcEngine::setEarMonitorMode(vexortc::EarMonitorMode mode) {
  audio_kit_->SetEarMonitorMode(mode);
}

void VexoRtcEngine::setEarMonitorVolume(int volume) {
  audio_kit_->SetEarMonitorVolume(volume);
}

int VexoRtcEngine::startMixScreenAudioToMainStream() {
  return audio_kit_->StartMixScreenAudioToMainStream();
}

int VexoRtcEngine::stopMixScreenAudioToMainStream() {
  return audio_kit_->StopMixScreenAudioToMainStream();
}

int VexoRtcEngine::setScreenAudioVolumeBeforeMixing(int volume) {
  return audio_kit_->SetScreenAudioVolumeBeforeMixing(volume);
}

void VexoRtcEngine::startAudioCapture() {
  if (checkInEchoTesting())
    return;
  audio_kit_->StartAudioCapture();
}

void VexoRtcEngine::stopAudioCapture() {
  if (checkInEchoTesting())
    return;
  audio_kit_->StopAudioCapture();
}

void VexoRtcEngine::setAudioScenario(vexortc::AudioScenarioType scenario) {
  audio_kit_->SetAudioScenario(scenario);
}

void VexoRtcEngine::setVoiceChangerType(
    vexortc::VoiceChangerType voice_changer) {
  audio_kit_->SetVoiceChangerType(voice_changer);
}

void VexoRtcEngine::setVoiceReverbType(vexortc::VoiceReverbType voice_reverb) {
  audio_kit_->SetVoiceReverbType(voice_reverb);
}

void VexoRtcEngine::setAudioProfile(vexortc::AudioProfileType audio_profile) {
  audio_kit_->SetAudioProfile(audio_profile);
}

void VexoRtcEngine::enableExternalAudioDevice(
    const vexortc::AudioFormat& recording_format,
    const vexortc::AudioFormat& playback_format) {
  if (checkInEchoTesting())
    return;
  audio_kit_->EnableExternalAudioDevice(recording_format, playback_format);
}

void VexoRtcEngine::disableExternalAudioDevice() {
  if (checkInEchoTesting())
    return;
  audio_kit_->DisableExternalAudioDevice();
}

bool VexoRtcEngine::pushExternalAudioDeviceRecordData(const int16_t* data,
                                                      int samples_per_channel) {
  return audio_kit_->PushExternalAudioData(data, samples_per_channel);
}

bool VexoRtcEngine::pullExternalAudioDevicePlaybackData(
    int16_t* data,
    int samples_per_channel) {
  return audio_kit_->PullExternalAudioData(data, samples_per_channel);
}

int VexoRtcEngine::setAudioSourceType(vexortc::AudioSourceType type) {
  if (checkInEchoTesting())
    return -1;
  return audio_kit_->SetAudioSourceType(type);
}

int VexoRtcEngine::setAudioRenderType(vexortc::AudioRenderType type) {
  return audio_kit_->SetAudioRenderType(type);
}

int VexoRtcEngine::pushExternalAudioFrame(vexortc::IAudioFrame* audio_frame) {
  return audio_kit_->PushExternalAudioFrame(audio_frame);
}

int VexoRtcEngine::pullExternalAudioFrame(vexortc::IAudioFrame* audio_frame) {
  return audio_kit_->PullExternalAudioFrame(audio_frame);
}

void VexoRtcEngine::startAudioMixing(const char* file_path,
                                     bool loopback,
                                     bool replace,
                                     int cycle) {
  audio_kit_->StartAudioMixing(file_path, loopback, replace, cycle);
}

void VexoRtcEngine::stopAudioMixing() {
  audio_kit_->StopAudioMixing();
}

void VexoRtcEngine::pauseAudioMixing() {
  audio_kit_->PauseAudioMixing();
}

void VexoRtcEngine::resumeAudioMixing() {
  audio_kit_->ResumeAudioMixing();
}

void VexoRtcEngine::adjustAudioMixingVolume(int volume) {
  audio_kit_->AdjustAudioMixingVolume(volume);
}

void VexoRtcEngine::adjustAudioMixingPlayoutVolume(int volume) {
  audio_kit_->AdjustAudioMixingPlayoutVolume(volume);
}

void VexoRtcEngine::adjustAudioMixingPublishVolume(int volume) {
  audio_kit_->AdjustAudioMixingPublishVolume(volume);
}

int VexoRtcEngine::getAudioMixingDuration() {
  return audio_kit_->GetAudioMixingDuration();
}

int VexoRtcEngine::getAudioMixingCurrentPosition() {
  return audio_kit_->GetAudioMixingCurrentPosition();
}

void VexoRtcEngine::setAudioMixingPosition(int position) {
  audio_kit_->SetAudioMixingPosition(position);
}

int VexoRtcEngine::getEffectVolume(int sound_id) {
  return audio_kit_->GetEffectVolume(sound_id);
}

void VexoRtcEngine::setVolumeOfEffect(int sound_id, int volume) {
  audio_kit_->SetVolumeOfEffect(sound_id, volume);
}

void VexoRtcEngine::playEffect(int sound_id,
                               const char* file_path,
                               bool loopback,
                               int cycle,
                               int volume) {
  audio_kit_->PlayEffect(sound_id, file_path, loopback, cycle, volume);
}

void VexoRtcEngine::preloadEffect(int sound_id, const char* file_path) {
  audio_kit_->PreloadEffect(sound_id, file_path);
}

void VexoRtcEngine::unloadEffect(int sound_id) {
  audio_kit_->UnloadEffect(sound_id);
}

void VexoRtcEngine::stopEffect(int sound_id) {
  audio_kit_->StopEffect(sound_id);
}

void VexoRtcEngine::pauseEffect(int sound_id) {
  audio_kit_->PauseEffect(sound_id);
}

void VexoRtcEngine::resumeEffect(int sound_id) {
  audio_kit_->ResumeEffect(sound_id);
}

void VexoRtcEngine::setEffectsVolume(int volume) {
  audio_kit_->SetEffectsVolume(volume);
}

void VexoRtcEngine::stopAllEffects() {
  audio_kit_->StopAllEffects();
}

void VexoRtcEngine::pauseAllEffects() {
  audio_kit_->PauseAllEffects();
}

void VexoRtcEngine::resumeAllEffects() {
  audio_kit_->ResumeAllEffects();
}

void VexoRtcEngine::unloadAllEffects() {
  audio_kit_->UnloadAllEffects();
}

void VexoRtcEngine::setAudioPlayoutMixStream(bool enable,
                                             int sample_rate,
                                             int channel_num) {
  audio_kit_->SetAudioPlayoutMixStream(enable, sample_rate, channel_num);
}

int VexoRtcEngine::getAudioMixingStreamCachedFrameNum() {
  return audio_kit_->GetAudioPlayoutMixStreamLevel();
}

void VexoRtcEngine::pushAudioMixingStreamData(void* data, int frame_num) {
  audio_kit_->PushAudioPlayoutMixStream(static_cast<const int16_t*>(data),
                                        frame_num);
}

void VexoRtcEngine::startVideoCapture() {
  if (checkInEchoTesting())
    return;
  video_kit_->StartVideoCapture();
}

void VexoRtcEngine::stopVideoCapture() {
  if (checkInEchoTesting())
    return;
  video_kit_->StopVideoCapture();
}

int VexoRtcEngine::setVideoCaptureConfig(
    const vexortc::VideoCaptureConfig& video_capture_config) {
  return video_kit_->SetVideoCaptureConfig(video_capture_config);
}

int VexoRtcEngine::enableSimulcastMode(bool enabled) {
  return video_kit_->EnableSimulcastMode(enabled);
}

int VexoRtcEngine::setMaxVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& max_solution) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetMaxVideoEncoderConfig(max_solution);
}

int VexoRtcEngine::setVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& encoder_config) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfig(encoder_config);
}

int VexoRtcEngine::setScreenVideoEncoderConfig(
    const vexortc::ScreenVideoEncoderConfig& screen_solution) {
  return video_kit_->SetScreenVideoEncoderConfig(screen_solution);
}

int VexoRtcEngine::setVideoEncoderConfig(
    vexortc::StreamIndex index,
    const vexortc::VideoSolution* solutions,
    int solution_num) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfigOfStream(index, solutions,
                                                   solution_num);
}

int VexoRtcEngine::setVideoEncoderConfig(
    const vexortc::VideoEncoderConfig* channel_solutions,
    int solution_num) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfigs(channel_solutions, solution_num);
}

int VexoRtcEngine::setLocalVideoCanvas(vexortc::StreamIndex index,
                                       const vexortc::VideoCanvas& canvas) {
  return video_kit_->SetLocalVideoCanvas(index, canvas);
}

void VexoRtcEngine::updateLocalVideoCanvas(vexortc::StreamIndex index,
                                           vexortc::RenderMode render_mode,
                                           uint32_t background_color) {
  video_kit_->UpdateLocalVideoCanvas(index, render_mode, background_color);
}

void VexoRtcEngine::setRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    const vexortc::VideoCanvas& canvas) {
  video_kit_->SetRemoteStreamVideoCanvas(stream_key, canvas);
}

void VexoRtcEngine::updateRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    vexortc::RenderMode render_mode,
    uint32_t background_color) {
  video_kit_->UpdateRemoteStreamVideoCanvas(stream_key, render_mode,
                                            background_color);
}

void VexoRtcEngine::setLocalVideoSink(
    vexortc::StreamIndex index,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  video_kit_->SetLocalVideoSink(index, video_sink, required_format);
}

void VexoRtcEngine::setRemoteVideoSink(
    vexortc::RemoteStreamKey stream_key,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  video_kit_->SetRemoteVideoSink(stream_key, video_sink, required_format);
}

int VexoRtcEngine::passAudioManagerRequest(int request,
                                           int arg1,
                                           int arg2,
                                           void* arg3,
                                           void* arg4) {
  return audio_kit_->PassAudioManagerRequest(request, arg1, arg2, arg3, arg4);
}

int VexoRtcEngine::switchCamera(vexortc::CameraID camera_id) {
  return video_kit_->SwitchCamera(camera_id);
}

bool VexoRtcEngine::pushScreenCaptureFrame(vexortc::IVideoFrame* frame) {
  return video_kit_->PushScreenCaptureFrame(frame);
}

int VexoRtcEngine::startScreenCaptureById(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenCaptureById(source_id, region, capture_params);
}

int VexoRtcEngine::startScreenCaptureOfDefaultSource(
    int unused,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenCaptureOfDefaultSource(unused, region,
                                                       capture_params);
}

int VexoRtcEngine::setScreenCapture(
    const char* source_id,
    const vexortc::Rectangle& region,
    const vexortc::ScreenCaptureParameters& capture_params) {
  return video_kit_->SetScreenCapture(source_id, region, capture_params);
}

int VexoRtcEngine::startScreenCaptureOfGroup(
    int unused,
    const char* group_id,
    const vexortc::ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenCaptureOfGroup(unused, group_id,
                                               capture_params);
}

void VexoRtcEngine::updateScreenCaptureRegion(
    const vexortc::Rectangle& region_rect) {
  video_kit_->UpdateScreenCaptureRegion(region_rect);
}

int VexoRtcEngine::updateScreenCaptureParameters(
    const vexortc::ScreenCaptureParameters& capture_params) {
  return video_kit_->UpdateScreenCaptureParameters(capture_params);
}

int VexoRtcEngine::startScreenVideoCapture(
    const vexortc::ScreenCaptureSourceInfo& source_info,
    const vexortc::ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenVideoCapture(source_info, capture_params);
}

int VexoRtcEngine::startScreenVideoCapture(void* context) {
  return video_kit_->StartScreenVideoCaptureWithContext(context);
}

void VexoRtcEngine::stopScreenVideoCapture() {
  video_kit_->StopScreenVideoCapture();
}

void VexoRtcEngine::updateScreenCaptureHighlightConfig(
    const vexortc::HighlightConfig& highlight_config) {
  video_kit_->UpdateScreenCaptureHighlightConfig(highlight_config);
}

void VexoRtcEngine::updateScreenCaptureMouseCursor(
    vexortc::MouseCursorCaptureState capture_mouse_cursor) {
  video_kit_->UpdateScreenCaptureMouseCursor(capture_mouse_cursor);
}

void VexoRtcEngine::updateScreenCaptureFilterConfig(
    const vexortc::ScreenFilterConfig& filter_config) {
  video_kit_->UpdateScreenCaptureFilterConfig(filter_config);
}

vexortc::IScreenCaptureSourceList* VexoRtcEngine::getScreenCaptureSourceList() {
  return video_kit_->GetScreenCaptureSourceList();
}

vexortc::IVideoFrame* VexoRtcEngine::getThumbnail(
    vexortc::ScreenCaptureSourceType type,
    void* source_id,
    int max_width,
    int max_height) {
  return video_kit_->GetThumbnail(type, source_id, max_width, max_height);
}

vexortc::IVideoFrame* VexoRtcEngine::getWindowAppIcon(void* source_id,
                                                      int max_width,
                                                      int max_height) {
  return video_kit_->GetWindowAppIcon(source_id, max_width, max_height);
}

void VexoRtcEngine::setVideoInputType(vexortc::VideoInputType type) {
  video_kit_->SetVideoInputType(type);
}

void VexoRtcEngine::setVideoSourceType(vexortc::VideoSourceType type) {
  video_kit_->SetMainVideoSourceType(type);
}

void VexoRtcEngine::setVideoSourceType(vexortc::StreamIndex index,
                                       vexortc::VideoSourceType type) {
  video_kit_->SetVideoSourceType(index, type);
}

bool VexoRtcEngine::pushExternalVideoFrame(vexortc::IVideoFrame* frame) {
  return video_kit_->PushExternalVideoFrame(frame);
}

int VexoRtcEngine::setAudioPlaybackDevice(vexortc::AudioPlaybackDevice device) {
  return audio_kit_->SetAudioPlaybackDevice(device);
}

int VexoRtcEngine::setAudioRoute(vexortc::AudioRoute route) {
  return audio_kit_->SetAudioRoute(route);
}

int VexoRtcEngine::setDefaultAudioRoute(vexortc::AudioRoute route) {
  return audio_kit_->SetDefaultAudioRoute(route);
}

vexortc::AudioRoute VexoRtcEngine::getAudioRoute() {
  return audio_kit_->GetAudioRoute();
}

int VexoRtcEngine::setPublishFallbackOption(
    vexortc::PublishFallbackOption option) {
  return engine_kit_->SetPublishFallbackOption(option);
}

int VexoRtcEngine::setSubscribeFallbackOption(
    vexortc::SubscribeFallbackOption option) {
  return engine_kit_->SetSubscribeFallbackOption(option);
}

int VexoRtcEngine::setBusinessId(const char* business_id) {
  return engine_kit_->SetBusinessId(business_id);
}

int VexoRtcEngine::replaceBackground(vexortc::BackgroundMode mode,
                                     vexortc::DivideModel divide_model) {
  return video_kit_->ReplaceBackground(mode, divide_model);
}

int VexoRtcEngine::disableBackground() {
  return video_kit_->DisableBackground();
}

void VexoRtcEngine::setLocalVideoMirrorMode(vexortc::MirrorMode mirror_mode) {
  video_kit_->SetLocalVideoMirrorMode(mirror_mode);
}

int VexoRtcEngine::setVideoRotationMode(
    vexortc::VideoRotationMode rotation_mode) {
  return video_kit_->SetVideoRotationMode(rotation_mode);
}

void VexoRtcEngine::setLocalVideoMirrorType(vexortc::MirrorType mirror_type) {
  video_kit_->SetLocalVideoMirrorType(mirror_type);
}

int VexoRtcEngine::enableEffectBeauty(bool enable) {
  return video_kit_->EnableEffectBeauty(enable);
}

int VexoRtcEngine::setBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                                      float intensity) {
  return video_kit_->SetBeautyIntensity(beauty_mode, intensity);
}

vexortc::IVideoEffect* VexoRtcEngine::getVideoEffectInterface() {
  return video_kit_->GetVideoEffectInterface();
}

vexortc::ICameraControl* VexoRtcEngine::getCameraControl() {
  return video_kit_->GetCameraControl();
}

void VexoRtcEngine::setEncryptInfo(vexortc::EncryptType aes_type,
                                   const char* key,
                                   int key_size) {
  engine_kit_->SetEncryptInfo(aes_type, key, key_size);
}

void VexoRtcEngine::setCustomizeEncryptHandler(
    vexortc::IEncryptHandler* handler) {
  engine_kit_->SetCustomizeEncryptHandler(handler);
}

void VexoRtcEngine::setVideoOrientation(vexortc::VideoOrientation orientation) {
  video_kit_->SetVideoOrientation(orientation);
}

void VexoRtcEngine::enableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method,
    vexortc::AudioFormat format) {
  audio_kit_->EnableAudioFrameCallback(method, format);
}

void VexoRtcEngine::disableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method) {
  audio_kit_->DisableAudioFrameCallback(method);
}

bool VexoRtcEngine::registerAudioFrameObserver(
    vexortc::IAudioFrameObserver* observer) {
  return audio_kit_->RegisterAudioFrameObserver(observer);
}

int VexoRtcEngine::registerLocalAudioProcessor(
    vexortc::IAudioProcessor* processor,
    vexortc::AudioFormat audio_format) {
  return audio_kit_->RegisterLocalAudioProcessor(processor, audio_format);
}

void VexoRtcEngine::registerAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  audio_kit_->RegisterAudioProcessor(processor);
}

int VexoRtcEngine::enableAudioProcessor(vexortc::AudioProcessorMethod method,
                                        vexortc::AudioFormat format) {
  return audio_kit_->EnableAudioProcessor(method, format);
}

int VexoRtcEngine::disableAudioProcessor(vexortc::AudioProcessorMethod method) {
  return audio_kit_->DisableAudioProcessor(method);
}

void VexoRtcEngine::registerVideoFrameObserver(
    vexortc::IVideoFrameObserver* observer) {
  video_kit_->RegisterVideoFrameObserver(observer);
}

bool VexoRtcEngine::registerLocalVideoProcessor(
    vexortc::IVideoProcessor* processor,
    vexortc::VideoPreprocessorConfig config) {
  return video_kit_->RegisterLocalVideoProcessor(processor, config);
}

void VexoRtcEngine::registerMetadataObserver(
    vexortc::IMetadataObserver* observer) {
  video_kit_->RegisterMetadataObserver(observer);
}

int VexoRtcEngine::sendSEIMessage(vexortc::StreamIndex stream_index,
                                  const uint8_t* message,
                                  int length,
                                  int repeat_count) {
  return video_kit_->SendSEIMessage(stream_index, message, length,
                                    repeat_count);
}

void VexoRtcEngine::enableAutoPublish(bool enable) {
  if (checkInEchoTesting())
    return;
  engine_kit_->EnableAutoPublish(enable);
}

vexortc::IVideoDeviceManager* VexoRtcEngine::getVideoDeviceManager() {
  return video_kit_->GetVideoDeviceManager();
}

vexortc::IAudioDeviceManager* VexoRtcEngine::getAudioDeviceManager() {
  return audio_kit_->GetAudioDeviceManager();
}

void VexoRtcEngine::registerRemoteAudioFrameObserver(
    vexortc::IRemoteAudioFrameObserver* observer) {
  audio_kit_->RegisterRemoteAudioFrameObserver(observer);
}

int VexoRtcEngine::startFileRecording(vexortc::StreamIndex type,
                                      vexortc::RecordingConfig config,
                                      vexortc::RecordingType recording_type) {
  return engine_kit_->StartFileRecording(type, config, recording_type);
}

void VexoRtcEngine::stopFileRecording(vexortc::StreamIndex type) {
  engine_kit_->StopFileRecording(type);
}

int VexoRtcEngine::enableExternalSoundCard(bool enable) {
  return audio_kit_->EnableExternalSoundCard(enable);
}

void VexoRtcEngine::setRuntimeParameters(const char* json_string) {
  engine_kit_->SetRuntimeParameters(json_string);
}

int VexoRtcEngine::startASR(const vexortc::RTCASRConfig& asr_config,
                            vexortc::IRTCASREngineEventHandler* handler) {
  return audio_kit_->StartASR(asr_config, handler);
}

int VexoRtcEngine::stopASR() {
  return audio_kit_->StopASR();
}

int VexoRtcEngine::feedback(vexortc::ProblemFeedbackOption* type,
                            int count,
                            const char* problem_desc) {
  return engine_kit_->FeedBack(type, count, problem_desc);
}

vexortc::IAudioMixingManager* VexoRtcEngine::getAudioMixingManager() {
  return audio_kit_->GetAudioMixingManager();
}

int64_t VexoRtcEngine::login(const char* token, const char* uid) {
  return rtm_kit_->Login(token, uid);
}

void VexoRtcEngine::logout() {
  rtm_kit_->Logout();
}

void VexoRtcEngine::updateLoginToken(const char* token) {
  rtm_kit_->UpdateLoginToken(token);
}

void VexoRtcEngine::setServerParams(const char* signature, const char* url) {
  rtm_kit_->SetServerParams(signature, url);
}

void VexoRtcEngine::getPeerOnlineStatus(const char* peer_user_id) {
  rtm_kit_->GetPeerOnlineStatus(peer_user_id);
}

int64_t VexoRtcEngine::sendUserMessageOutsideRoom(
    const char* uid,
    const char* message,
    vexortc::MessageConfig config) {
  return rtm_kit_->SendUserMessageOutsideRoom(uid, message, config);
}

int64_t VexoRtcEngine::sendUserBinaryMessageOutsideRoom(
    const char* uid,
    int length,
    const uint8_t* message,
    vexortc::MessageConfig config) {
  return rtm_kit_->SendUserBinaryMessageOutsideRoom(uid, length, message,
                                                    config);
}

int64_t VexoRtcEngine::sendServerMessage(const char* message) {
  return rtm_kit_->SendServerMessage(message);
}

int64_t VexoRtcEngine::sendServerBinaryMessage(int length,
                                               const uint8_t* message) {
  return rtm_kit_->SendServerBinaryMessage(length, message);
}

vexortc::NetworkDetectionStartReturn VexoRtcEngine::startNetworkDetection(
    bool is_test_uplink,
    int expected_uplink_bitrate,
    bool is_test_downlink,
    int expected_downlink_bitrate) {
  return engine_kit_->StartNetworkDetection(
      is_test_uplink, expected_uplink_bitrate, is_test_downlink,
      expected_downlink_bitrate);
}

void VexoRtcEngine::stopNetworkDetection() {
  engine_kit_->StopNetworkDetection();
}

void VexoRtcEngine::setScreenAudioSourceType(
    vexortc::AudioSourceType source_type) {
  audio_kit_->SetScreenAudioSourceType(source_type);
}

void VexoRtcEngine::setScreenAudioStreamIndex(vexortc::StreamIndex index) {
  audio_kit_->SetScreenAudioStreamIndex(index);
}

void VexoRtcEngine::startScreenAudioCapture() {
  audio_kit_->StartScreenAudioCapture();
}

void VexoRtcEngine::startScreenAudioCapture(const char device_id[512]) {
  audio_kit_->StartScreenAudioCapture(device_id);
}

void VexoRtcEngine::stopScreenAudioCapture() {
  audio_kit_->StopScreenAudioCapture();
}

int VexoRtcEngine::pushScreenAudioFrame(vexortc::IAudioFrame* frame) {
  return audio_kit_->PushScreenAudioFrame(frame);
}

void VexoRtcEngine::setExtensionConfig(const char* group_id) {
  engine_kit_->SetExtensionConfig(group_id);
}

void VexoRtcEngine::sendScreenCaptureExtensionMessage(const char* message,
                                                      size_t size) {
  engine_kit_->SendScreenCaptureExtensionMessage(message, size);
}

void VexoRtcEngine::startScreenCapture(vexortc::ScreenMediaType type,
                                       const char* bundle_id) {
  engine_kit_->StartScreenCaptureOfBundle(type, bundle_id);
}

void VexoRtcEngine::startScreenCapture(vexortc::ScreenMediaType type,
                                       void* context) {
  engine_kit_->StartScreenCapture(type, context);
}

void VexoRtcEngine::updateScreenCapture(vexortc::ScreenMediaType type) {
  engine_kit_->UpdateScreenCapture(type);
}

void VexoRtcEngine::enableAudioPropertiesReport(
    const vexortc::AudioPropertiesConfig& config) {
  if (checkInEchoTesting())
    return;
  audio_kit_->EnableAudioPropertiesReport(config);
}

void VexoRtcEngine::enableVocalInstrumentBalance(bool enable) {
  audio_kit_->EnableVocalInstrumentBalance(enable);
}

void VexoRtcEngine::enablePlaybackDucking(bool enable) {
  audio_kit_->EnablePlaybackDucking(enable);
}

bool VexoRtcEngine::registerLocalEncodedVideoFrameObserver(
    vexortc::ILocalEncodedVideoFrameObserver* observer) {
  return video_kit_->RegisterLocalEncodedVideoFrameObserver(observer);
}

bool VexoRtcEngine::registerRemoteEncodedVideoFrameObserver(
    vexortc::IRemoteEncodedVideoFrameObserver* observer) {
  return video_kit_->RegisterRemoteEncodedVideoFrameObserver(observer);
}

bool VexoRtcEngine::setExternalVideoEncoderEventHandler(
    vexortc::IExternalVideoEncoderEventHandler* handler) {
  return video_kit_->SetExternalVideoEncoderEventHandler(handler);
}

bool VexoRtcEngine::pushExternalEncodedVideoFrame(
    vexortc::StreamIndex index,
    int video_index,
    vexortc::IEncodedVideoFrame* video_stream) {
  return video_kit_->PushExternalEncodedVideoFrame(index, video_index,
                                                   video_stream);
}

void VexoRtcEngine::setVideoDecoderConfig(vexortc::RemoteStreamKey key,
                                          vexortc::VideoDecoderConfig config) {
  video_kit_->SetVideoDecoderConfig(key, config);
}

int VexoRtcEngine::requestRemoteVideoKeyFrame(
    const vexortc::RemoteStreamKey& stream_info) {
  return video_kit_->RequestRemoteVideoKeyFrame(stream_info);
}

int VexoRtcEngine::sendStreamSyncInfo(
    const uint8_t* data,
    int32_t length,
    const vexortc::StreamSycnInfoConfig& info) {
  return audio_kit_->SendStreamSyncInfo(data, length, info);
}

void VexoRtcEngine::setLocalVoicePitch(int pitch) {
  audio_kit_->SetLocalVoicePitch(pitch);
}

void VexoRtcEngine::muteAudioPlayback(vexortc::MuteState mute_state) {
  if (checkInEchoTesting())
    return;
  audio_kit_->MuteAudioPlayback(mute_state);
}

int VexoRtcEngine::startPlayPublicStream(const char* public_stream_id) {
  return engine_kit_->StartPlayPublicStream(public_stream_id);
}

int VexoRtcEngine::stopPlayPublicStream(const char* public_stream_id) {
  return engine_kit_->StopPlayPublicStream(public_stream_id);
}

int VexoRtcEngine::setPublicStreamVideoCanvas(
    const char* public_stream_id,
    const vexortc::VideoCanvas& canvas) {
  return video_kit_->SetPublicStreamVideoCanvas(public_stream_id, canvas);
}

void VexoRtcEngine::setPublicStreamVideoSink(
    const char* public_stream_id,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat format) {
  video_kit_->SetPublicStreamVideoSink(public_stream_id, video_sink, format);
}

int VexoRtcEngine::setVideoWatermark(vexortc::StreamIndex stream_index,
                                     const char* image_path,
                                     vexortc::RTCWatermarkConfig config) {
  return video_kit_->SetVideoWatermark(stream_index, image_path, config);
}

int VexoRtcEngine::clearVideoWatermark(vexortc::StreamIndex stream_index) {
  return video_kit_->ClearVideoWatermark(stream_index);
}

void VexoRtcEngine::setRemoteVideoConfig(
    const char* user_id,
    const vexortc::RemoteVideoConfig& remote_video_config) {
  video_kit_->SetRemoteVideoConfig(user_id, remote_video_config);
}

int VexoRtcEngine::startLiveTranscoding(
    const char* task_id,
    vexortc::ITranscoderParam* param,
    vexortc::ITranscoderObserver* observer) {
  return engine_kit_->StartLiveTranscoding(task_id, param, observer);
}

int VexoRtcEngine::stopLiveTranscoding(const char* task_id) {
  return engine_kit_->StopLiveTranscoding(task_id);
}

int VexoRtcEngine::updateLiveTranscoding(const char* task_id,
                                         vexortc::ITranscoderParam* param) {
  return engine_kit_->UpdateLiveTranscoding(task_id, param);
}

int VexoRtcEngine::startPushPublicStream(const char* public_stream_id,
                                         vexortc::IPublicStreamParam* param) {
  return engine_kit_->StartPushPublicStream(public_stream_id, param);
}

int VexoRtcEngine::stopPushPublicStream(const char* public_stream_id) {
  return engine_kit_->StopPushPublicStream(public_stream_id);
}

int VexoRtcEngine::updatePublicStreamParam(const char* public_stream_id,
                                           vexortc::IPublicStreamParam* param) {
  return engine_kit_->UpdatePublicStreamParam(public_stream_id, param);
}

}  // namespace vexo
