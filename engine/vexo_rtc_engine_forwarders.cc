// IRtcEngine operations that forward to the engine kits unchanged.
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/rtm_kit_impl_base.h"
#include "engine/kit/video_kit_impl_base.h"
#include "engine/vexo_rtc_engine.h"

namespace vexo {

void VexoRtcEngine::setRecordingVolume(int volume) {
  audio_kit_->SetRecordingVolume(volume);
}

void VexoRtcEngine::setCaptureVolume(StreamIndex index, int volume) {
  audio_kit_->SetCaptureVolume(index, volume);
}

void VexoRtcEngine::setPlaybackVolume(int volume) {
  audio_kit_->SetPlaybackVolume(volume);
}

void VexoRtcEngine::setEarMonitorMode(EarMonitorMode mode) {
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

void VexoRtcEngine::setAudioScenario(AudioScenarioType scenario) {
  audio_kit_->SetAudioScenario(scenario);
}

void VexoRtcEngine::setVoiceChangerType(VoiceChangerType voice_changer) {
  audio_kit_->SetVoiceChangerType(voice_changer);
}

void VexoRtcEngine::setVoiceReverbType(VoiceReverbType voice_reverb) {
  audio_kit_->SetVoiceReverbType(voice_reverb);
}

void VexoRtcEngine::setAudioProfile(AudioProfileType audio_profile) {
  audio_kit_->SetAudioProfile(audio_profile);
}

void VexoRtcEngine::enableExternalAudioDevice(
    const AudioFormat& recording_format,
    const AudioFormat& playback_format) {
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
  return audio_kit_->PushExternalAudioDeviceRecordData(data,
                                                       samples_per_channel);
}

bool VexoRtcEngine::pullExternalAudioDevicePlaybackData(
    int16_t* data,
    int samples_per_channel) {
  return audio_kit_->PullExternalAudioDevicePlaybackData(data,
                                                         samples_per_channel);
}

int VexoRtcEngine::setAudioSourceType(AudioSourceType type) {
  if (checkInEchoTesting())
    return -1;
  return audio_kit_->SetAudioSourceType(type);
}

int VexoRtcEngine::setAudioRenderType(AudioRenderType type) {
  return audio_kit_->SetAudioRenderType(type);
}

int VexoRtcEngine::pushExternalAudioFrame(IAudioFrame* audio_frame) {
  return audio_kit_->PushExternalAudioFrame(audio_frame);
}

int VexoRtcEngine::pullExternalAudioFrame(IAudioFrame* audio_frame) {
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
  return audio_kit_->GetAudioMixingStreamCachedFrameNum();
}

void VexoRtcEngine::pushAudioMixingStreamData(void* data, int frame_num) {
  audio_kit_->PushAudioMixingStreamData(data, frame_num);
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
    const VideoCaptureConfig& video_capture_config) {
  return video_kit_->SetVideoCaptureConfig(video_capture_config);
}

int VexoRtcEngine::enableSimulcastMode(bool enabled) {
  return video_kit_->EnableSimulcastMode(enabled);
}

int VexoRtcEngine::setMaxVideoEncoderConfig(
    const VideoEncoderConfig& max_solution) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetMaxVideoEncoderConfig(max_solution);
}

int VexoRtcEngine::setVideoEncoderConfig(
    const VideoEncoderConfig& encoder_config) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfig(encoder_config);
}

int VexoRtcEngine::setScreenVideoEncoderConfig(
    const ScreenVideoEncoderConfig& screen_solution) {
  return video_kit_->SetScreenVideoEncoderConfig(screen_solution);
}

int VexoRtcEngine::setVideoEncoderConfig(StreamIndex index,
                                         const VideoSolution* solutions,
                                         int solution_num) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfigOfStream(index, solutions,
                                                   solution_num);
}

int VexoRtcEngine::setVideoEncoderConfig(
    const VideoEncoderConfig* channel_solutions,
    int solution_num) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfigs(channel_solutions, solution_num);
}

int VexoRtcEngine::setLocalVideoCanvas(StreamIndex index,
                                       const VideoCanvas& canvas) {
  return video_kit_->SetLocalVideoCanvas(index, canvas);
}

void VexoRtcEngine::updateLocalVideoCanvas(StreamIndex index,
                                           RenderMode render_mode,
                                           uint32_t background_color) {
  video_kit_->UpdateLocalVideoCanvas(index, render_mode, background_color);
}

void VexoRtcEngine::setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                               const VideoCanvas& canvas) {
  video_kit_->SetRemoteStreamVideoCanvas(stream_key, canvas);
}

void VexoRtcEngine::updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                                  RenderMode render_mode,
                                                  uint32_t background_color) {
  video_kit_->UpdateRemoteStreamVideoCanvas(stream_key, render_mode,
                                            background_color);
}

void VexoRtcEngine::setLocalVideoSink(StreamIndex index,
                                      IVideoSink* video_sink,
                                      IVideoSink::PixelFormat required_format) {
  video_kit_->SetLocalVideoSink(index, video_sink, required_format);
}

void VexoRtcEngine::setRemoteVideoSink(
    RemoteStreamKey stream_key,
    IVideoSink* video_sink,
    IVideoSink::PixelFormat required_format) {
  video_kit_->SetRemoteVideoSink(stream_key, video_sink, required_format);
}

int VexoRtcEngine::passAudioManagerRequest(int request,
                                           int arg1,
                                           int arg2,
                                           void* arg3,
                                           void* arg4) {
  return audio_kit_->PassAudioManagerRequest(request, arg1, arg2, arg3, arg4);
}

int VexoRtcEngine::switchCamera(CameraID camera_id) {
  return video_kit_->SwitchCamera(camera_id);
}

bool VexoRtcEngine::pushScreenCaptureFrame(IVideoFrame* frame) {
  return video_kit_->PushScreenCaptureFrame(frame);
}

int VexoRtcEngine::startScreenCaptureById(
    const char* source_id,
    const Rectangle& region,
    const ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenCaptureById(source_id, region, capture_params);
}

int VexoRtcEngine::startScreenCaptureOfDefaultSource(
    int unused,
    const Rectangle& region,
    const ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenCaptureOfDefaultSource(unused, region,
                                                       capture_params);
}

int VexoRtcEngine::setScreenCapture(
    const char* source_id,
    const Rectangle& region,
    const ScreenCaptureParameters& capture_params) {
  return video_kit_->SetScreenCapture(source_id, region, capture_params);
}

int VexoRtcEngine::startScreenCaptureOfGroup(
    int unused,
    const char* group_id,
    const ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenCaptureOfGroup(unused, group_id,
                                               capture_params);
}

void VexoRtcEngine::updateScreenCaptureRegion(const Rectangle& region_rect) {
  video_kit_->UpdateScreenCaptureRegion(region_rect);
}

int VexoRtcEngine::updateScreenCaptureParameters(
    const ScreenCaptureParameters& capture_params) {
  return video_kit_->UpdateScreenCaptureParameters(capture_params);
}

int VexoRtcEngine::startScreenVideoCapture(
    const ScreenCaptureSourceInfo& source_info,
    const ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenVideoCapture(source_info, capture_params);
}

int VexoRtcEngine::startScreenVideoCapture(void* context) {
  return video_kit_->StartScreenVideoCaptureWithContext(context);
}

void VexoRtcEngine::stopScreenVideoCapture() {
  video_kit_->StopScreenVideoCapture();
}

void VexoRtcEngine::updateScreenCaptureHighlightConfig(
    const HighlightConfig& highlight_config) {
  video_kit_->UpdateScreenCaptureHighlightConfig(highlight_config);
}

void VexoRtcEngine::updateScreenCaptureMouseCursor(
    MouseCursorCaptureState capture_mouse_cursor) {
  video_kit_->UpdateScreenCaptureMouseCursor(capture_mouse_cursor);
}

void VexoRtcEngine::updateScreenCaptureFilterConfig(
    const ScreenFilterConfig& filter_config) {
  video_kit_->UpdateScreenCaptureFilterConfig(filter_config);
}

IScreenCaptureSourceList* VexoRtcEngine::getScreenCaptureSourceList() {
  return video_kit_->GetScreenCaptureSourceList();
}

IVideoFrame* VexoRtcEngine::getThumbnail(ScreenCaptureSourceType type,
                                         void* source_id,
                                         int max_width,
                                         int max_height) {
  return video_kit_->GetThumbnail(type, source_id, max_width, max_height);
}

IVideoFrame* VexoRtcEngine::getWindowAppIcon(void* source_id,
                                             int max_width,
                                             int max_height) {
  return video_kit_->GetWindowAppIcon(source_id, max_width, max_height);
}

void VexoRtcEngine::setVideoInputType(VideoInputType type) {
  video_kit_->SetVideoInputType(type);
}

void VexoRtcEngine::setVideoSourceType(VideoSourceType type) {
  video_kit_->SetMainVideoSourceType(type);
}

void VexoRtcEngine::setVideoSourceType(StreamIndex index,
                                       VideoSourceType type) {
  video_kit_->SetVideoSourceType(index, type);
}

bool VexoRtcEngine::pushExternalVideoFrame(IVideoFrame* frame) {
  return video_kit_->PushExternalVideoFrame(frame);
}

int VexoRtcEngine::setAudioPlaybackDevice(AudioPlaybackDevice device) {
  return audio_kit_->SetAudioPlaybackDevice(device);
}

int VexoRtcEngine::setAudioRoute(AudioRoute route) {
  return audio_kit_->SetAudioRoute(route);
}

int VexoRtcEngine::setDefaultAudioRoute(AudioRoute route) {
  return audio_kit_->SetDefaultAudioRoute(route);
}

AudioRoute VexoRtcEngine::getAudioRoute() {
  return audio_kit_->GetAudioRoute();
}

int VexoRtcEngine::setPublishFallbackOption(PublishFallbackOption option) {
  return engine_kit_->SetPublishFallbackOption(option);
}

int VexoRtcEngine::setSubscribeFallbackOption(SubscribeFallbackOption option) {
  return engine_kit_->SetSubscribeFallbackOption(option);
}

int VexoRtcEngine::setBusinessId(const char* business_id) {
  return engine_kit_->SetBusinessId(business_id);
}

int VexoRtcEngine::replaceBackground(BackgroundMode mode,
                                     DivideModel divide_model) {
  return video_kit_->ReplaceBackground(mode, divide_model);
}

int VexoRtcEngine::disableBackground() {
  return video_kit_->DisableBackground();
}

void VexoRtcEngine::setLocalVideoMirrorMode(MirrorMode mirror_mode) {
  video_kit_->SetLocalVideoMirrorMode(mirror_mode);
}

int VexoRtcEngine::setVideoRotationMode(VideoRotationMode rotation_mode) {
  return video_kit_->SetVideoRotationMode(rotation_mode);
}

void VexoRtcEngine::setLocalVideoMirrorType(MirrorType mirror_type) {
  video_kit_->SetLocalVideoMirrorType(mirror_type);
}

int VexoRtcEngine::enableEffectBeauty(bool enable) {
  return video_kit_->EnableEffectBeauty(enable);
}

int VexoRtcEngine::setBeautyIntensity(EffectBeautyMode beauty_mode,
                                      float intensity) {
  return video_kit_->SetBeautyIntensity(beauty_mode, intensity);
}

IVideoEffect* VexoRtcEngine::getVideoEffectInterface() {
  return video_kit_->GetVideoEffectInterface();
}

ICameraControl* VexoRtcEngine::getCameraControl() {
  return video_kit_->GetCameraControl();
}

void VexoRtcEngine::setEncryptInfo(EncryptType aes_type,
                                   const char* key,
                                   int key_size) {
  engine_kit_->SetEncryptInfo(aes_type, key, key_size);
}

void VexoRtcEngine::setCustomizeEncryptHandler(IEncryptHandler* handler) {
  engine_kit_->SetCustomizeEncryptHandler(handler);
}

void VexoRtcEngine::setVideoOrientation(VideoOrientation orientation) {
  video_kit_->SetVideoOrientation(orientation);
}

void VexoRtcEngine::enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                             AudioFormat format) {
  audio_kit_->EnableAudioFrameCallback(method, format);
}

void VexoRtcEngine::disableAudioFrameCallback(AudioFrameCallbackMethod method) {
  audio_kit_->DisableAudioFrameCallback(method);
}

bool VexoRtcEngine::registerAudioFrameObserver(IAudioFrameObserver* observer) {
  return audio_kit_->RegisterAudioFrameObserver(observer);
}

int VexoRtcEngine::registerLocalAudioProcessor(IAudioProcessor* processor,
                                               AudioFormat audio_format) {
  return audio_kit_->RegisterLocalAudioProcessor(processor, audio_format);
}

void VexoRtcEngine::registerAudioProcessor(IAudioFrameProcessor* processor) {
  audio_kit_->RegisterAudioProcessor(processor);
}

int VexoRtcEngine::enableAudioProcessor(AudioProcessorMethod method,
                                        AudioFormat format) {
  return audio_kit_->EnableAudioProcessor(method, format);
}

int VexoRtcEngine::disableAudioProcessor(AudioProcessorMethod method) {
  return audio_kit_->DisableAudioProcessor(method);
}

void VexoRtcEngine::registerVideoFrameObserver(IVideoFrameObserver* observer) {
  video_kit_->RegisterVideoFrameObserver(observer);
}

bool VexoRtcEngine::registerLocalVideoProcessor(
    IVideoProcessor* processor,
    VideoPreprocessorConfig config) {
  return video_kit_->RegisterLocalVideoProcessor(processor, config);
}

void VexoRtcEngine::registerMetadataObserver(IMetadataObserver* observer) {
  video_kit_->RegisterMetadataObserver(observer);
}

int VexoRtcEngine::sendSEIMessage(StreamIndex stream_index,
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

IVideoDeviceManager* VexoRtcEngine::getVideoDeviceManager() {
  return video_kit_->GetVideoDeviceManager();
}

IAudioDeviceManager* VexoRtcEngine::getAudioDeviceManager() {
  return audio_kit_->GetAudioDeviceManager();
}

void VexoRtcEngine::registerRemoteAudioFrameObserver(
    IRemoteAudioFrameObserver* observer) {
  audio_kit_->RegisterRemoteAudioFrameObserver(observer);
}

int VexoRtcEngine::startFileRecording(StreamIndex type,
                                      RecordingConfig config,
                                      RecordingType recording_type) {
  return engine_kit_->StartFileRecording(type, config, recording_type);
}

void VexoRtcEngine::stopFileRecording(StreamIndex type) {
  engine_kit_->StopFileRecording(type);
}

int VexoRtcEngine::enableExternalSoundCard(bool enable) {
  return audio_kit_->EnableExternalSoundCard(enable);
}

void VexoRtcEngine::setRuntimeParameters(const char* json_string) {
  engine_kit_->SetRuntimeParameters(json_string);
}

int VexoRtcEngine::startASR(const RTCASRConfig& asr_config,
                            IRTCASREngineEventHandler* handler) {
  return audio_kit_->StartASR(asr_config, handler);
}

int VexoRtcEngine::stopASR() {
  return audio_kit_->StopASR();
}

int VexoRtcEngine::feedback(ProblemFeedbackOption* type,
                            int count,
                            const char* problem_desc) {
  return engine_kit_->FeedBack(type, count, problem_desc);
}

IAudioMixingManager* VexoRtcEngine::getAudioMixingManager() {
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

int64_t VexoRtcEngine::sendUserMessageOutsideRoom(const char* uid,
                                                  const char* message,
                                                  MessageConfig config) {
  return rtm_kit_->SendUserMessageOutsideRoom(uid, message, config);
}

int64_t VexoRtcEngine::sendUserBinaryMessageOutsideRoom(const char* uid,
                                                        int length,
                                                        const uint8_t* message,
                                                        MessageConfig config) {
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

NetworkDetectionStartReturn VexoRtcEngine::startNetworkDetection(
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

void VexoRtcEngine::setScreenAudioSourceType(AudioSourceType source_type) {
  audio_kit_->SetScreenAudioSourceType(source_type);
}

void VexoRtcEngine::setScreenAudioStreamIndex(StreamIndex index) {
  audio_kit_->SetScreenAudioStreamIndex(index);
}

void VexoRtcEngine::startScreenAudioCapture() {
  audio_kit_->StartScreenAudioCapture();
}

void VexoRtcEngine::startScreenAudioCapture(const char device_id[512]) {
  audio_kit_->StartScreenAudioCaptureOfDevice(device_id);
}

void VexoRtcEngine::stopScreenAudioCapture() {
  audio_kit_->StopScreenAudioCapture();
}

int VexoRtcEngine::pushScreenAudioFrame(IAudioFrame* frame) {
  return audio_kit_->PushScreenAudioFrame(frame);
}

void VexoRtcEngine::setExtensionConfig(const char* group_id) {
  engine_kit_->SetExtensionConfig(group_id);
}

void VexoRtcEngine::sendScreenCaptureExtensionMessage(const char* message,
                                                      size_t size) {
  engine_kit_->SendScreenCaptureExtensionMessage(message, size);
}

void VexoRtcEngine::startScreenCapture(ScreenMediaType type,
                                       const char* bundle_id) {
  engine_kit_->StartScreenCaptureOfBundle(type, bundle_id);
}

void VexoRtcEngine::startScreenCapture(ScreenMediaType type, void* context) {
  engine_kit_->StartScreenCapture(type, context);
}

void VexoRtcEngine::updateScreenCapture(ScreenMediaType type) {
  engine_kit_->UpdateScreenCapture(type);
}

void VexoRtcEngine::enableAudioPropertiesReport(
    const AudioPropertiesConfig& config) {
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
    ILocalEncodedVideoFrameObserver* observer) {
  return video_kit_->RegisterLocalEncodedVideoFrameObserver(observer);
}

bool VexoRtcEngine::registerRemoteEncodedVideoFrameObserver(
    IRemoteEncodedVideoFrameObserver* observer) {
  return video_kit_->RegisterRemoteEncodedVideoFrameObserver(observer);
}

bool VexoRtcEngine::setExternalVideoEncoderEventHandler(
    IExternalVideoEncoderEventHandler* handler) {
  return video_kit_->SetExternalVideoEncoderEventHandler(handler);
}

bool VexoRtcEngine::pushExternalEncodedVideoFrame(
    StreamIndex index,
    int video_index,
    IEncodedVideoFrame* video_stream) {
  return video_kit_->PushExternalEncodedVideoFrame(index, video_index,
                                                   video_stream);
}

void VexoRtcEngine::setVideoDecoderConfig(RemoteStreamKey key,
                                          VideoDecoderConfig config) {
  video_kit_->SetVideoDecoderConfig(key, config);
}

int VexoRtcEngine::requestRemoteVideoKeyFrame(
    const RemoteStreamKey& stream_info) {
  return video_kit_->RequestRemoteVideoKeyFrame(stream_info);
}

int VexoRtcEngine::sendStreamSyncInfo(const uint8_t* data,
                                      int32_t length,
                                      const StreamSycnInfoConfig& info) {
  return audio_kit_->SendStreamSyncInfo(data, length, info);
}

void VexoRtcEngine::setLocalVoicePitch(int pitch) {
  audio_kit_->SetLocalVoicePitch(pitch);
}

void VexoRtcEngine::muteAudioPlayback(MuteState mute_state) {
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

int VexoRtcEngine::setPublicStreamVideoCanvas(const char* public_stream_id,
                                              const VideoCanvas& canvas) {
  return video_kit_->SetPublicStreamVideoCanvas(public_stream_id, canvas);
}

void VexoRtcEngine::setPublicStreamVideoSink(const char* public_stream_id,
                                             IVideoSink* video_sink,
                                             IVideoSink::PixelFormat format) {
  video_kit_->SetPublicStreamVideoSink(public_stream_id, video_sink, format);
}

int VexoRtcEngine::setVideoWatermark(StreamIndex stream_index,
                                     const char* image_path,
                                     RTCWatermarkConfig config) {
  return video_kit_->SetVideoWatermark(stream_index, image_path, config);
}

int VexoRtcEngine::clearVideoWatermark(StreamIndex stream_index) {
  return video_kit_->ClearVideoWatermark(stream_index);
}

void VexoRtcEngine::setRemoteVideoConfig(
    const char* user_id,
    const RemoteVideoConfig& remote_video_config) {
  video_kit_->SetRemoteVideoConfig(user_id, remote_video_config);
}

int VexoRtcEngine::startLiveTranscoding(const char* task_id,
                                        ITranscoderParam* param,
                                        ITranscoderObserver* observer) {
  return engine_kit_->StartLiveTranscoding(task_id, param, observer);
}

int VexoRtcEngine::stopLiveTranscoding(const char* task_id) {
  return engine_kit_->StopLiveTranscoding(task_id);
}

int VexoRtcEngine::updateLiveTranscoding(const char* task_id,
                                         ITranscoderParam* param) {
  return engine_kit_->UpdateLiveTranscoding(task_id, param);
}

int VexoRtcEngine::startPushPublicStream(const char* public_stream_id,
                                         IPublicStreamParam* param) {
  return engine_kit_->StartPushPublicStream(public_stream_id, param);
}

int VexoRtcEngine::stopPushPublicStream(const char* public_stream_id) {
  return engine_kit_->StopPushPublicStream(public_stream_id);
}

int VexoRtcEngine::updatePublicStreamParam(const char* public_stream_id,
                                           IPublicStreamParam* param) {
  return engine_kit_->UpdatePublicStreamParam(public_stream_id, param);
}

}  // namespace vexo
