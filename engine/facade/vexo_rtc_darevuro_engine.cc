#include "engine/facade/vexo_rtc_darevuro_engine.h"

#include <atomic>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/engine_internal_event_handler.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/engine_service_components.h"
#include "engine/facade/vexo_rtc_echo_test_processor.h"
#include "engine/facade/vexo_rtc_engine_startup.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/rtm_kit_impl_base.h"
#include "engine/kit/video_kit_impl_base.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/room_manager.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/room_stats_log.h"

namespace vexo {
namespace darevuro_engine {

constexpr char kSourceFile[] = "vexo_rtc_darevuro_engine";
constexpr int32_t kEchoTestWarning = -2017;
constexpr int32_t kInvalidRoomIdError = -1007;
constexpr size_t kMaxRoomIdLength = 128;

// The process's one DAREvuro engine and the gate that serialises its
// creation and destruction (only the writer side is ever taken).
std::atomic<vexortc::IDAREvuro*> g_current_engine{nullptr};

ReaderWriterGate& CreationGate() {
  static ReaderWriterGate* gate = new ReaderWriterGate();
  return *gate;
}

SourceLocation Here(int line) {
  return SourceLocation(kSourceFile, line);
}

void StopHandlerManager(const std::shared_ptr<EngineContextRef>& engine) {
  if (std::shared_ptr<EventHandlerManager> manager =
          GetEventHandlerManager(*engine))
    manager->Stop();
}

}  // namespace darevuro_engine

bool IsDAREvuro(const void* engine) {
  return engine != nullptr &&
         engine ==
             static_cast<const void*>(darevuro_engine::g_current_engine.load());
}

DAREvuroImpl* CurrentDAREvuro() {
  return static_cast<DAREvuroImpl*>(darevuro_engine::g_current_engine.load());
}

bool IsValidDAREvuroRoomId(const char* room_id) {
  if (!room_id)
    return false;
  size_t length = 0;
  for (const char* c = room_id; *c; ++c, ++length) {
    if (length >= darevuro_engine::kMaxRoomIdLength)
      return false;
    const char ch = *c;
    const bool valid = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '@' || ch == '.' ||
                       ch == '_' || ch == '-';
    if (!valid)
      return false;
  }
  return length > 0;
}

DAREvuroImpl::DAREvuroImpl(const std::shared_ptr<EngineContextRef>& engine,
                           const std::string& app_id)
    : engine_(engine),
      app_id_(app_id),
      engine_kit_(std::make_unique<EngineKitImplBase>(*engine, app_id)),
      audio_kit_(std::make_unique<AudioKitImplBase>(*engine)),
      video_kit_(std::make_unique<VideoKitImplBase>(*engine)),
      rtm_kit_(std::make_unique<RtmKitImplBase>(*engine)),
      echo_test_(std::make_shared<EchoTestProcessor>(*engine)) {}

DAREvuroImpl::~DAREvuroImpl() {
  Invalidate();
  EngineLogMessage(kEngineLogInfo, darevuro_engine::Here(__LINE__),
                   "~VexoDAREvuro", "RtcApiCall")
      << "DAREvuroEngine Destroy";
  echo_test_.reset();
  rtm_kit_.reset();
  video_kit_.reset();
  audio_kit_.reset();
  engine_kit_.reset();
  device_status_observer_.reset();
  network_status_monitor_.reset();
}

void DAREvuroImpl::Startup() {
  PostEngineStartup(
      *this, engine_, darevuro_engine::Here(__LINE__),
      {&network_status_monitor_, &device_status_observer_, &engine_kit_});
}

void DAREvuroImpl::Shutdown() {
  if (std::shared_ptr<RoomStatsLogComponent> stats =
          GetRoomStatsLogComponent(*engine_))
    stats->Clear();
  if (std::shared_ptr<FeedbackClient> feedback =
          GetFeedbackClientComponent(*engine_))
    feedback->ClearRoomInfos();
  WeakQueueRef(engine_->GetWorkerQueue(), darevuro_engine::Here(__LINE__))
      .InvokeSync([this] {
        ReleaseEngineInternalEventHandler();
        NotifyEngineShutdown();
        network_status_monitor_.reset();
      });
  EngineLogMessage(kEngineLogInfo, darevuro_engine::Here(__LINE__), "Shutdown",
                   "RtcApiCall")
      << "EngineShutdown";
}

void DAREvuroImpl::NotifyEngineShutdown() {
  BusMessage end(kBusRoomLifecycle, darevuro_engine::Here(__LINE__));
  end.AddParam("api_name", MakeApiNameParam(1));
  end.Post(*engine_);
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(*engine_).lock()) {
    if (std::shared_ptr<FailReportManager> reports =
            rooms->GetFailReportManager().lock())
      reports->ReportPendingStreamResults();
  }
}

void DAREvuroImpl::SetEngineInternalEventHandler(
    vexortc::IEngineInternalEventHandler* handler) {
  WeakQueueRef(engine_->GetWorkerQueue(), darevuro_engine::Here(__LINE__))
      .InvokeSync([this, handler] {
        if (internal_event_handler_)
          internal_event_handler_->SetHandler(handler);
        else
          internal_event_handler_ =
              std::make_unique<EngineInternalEventHandler>(*engine_, handler);
      });
}

void DAREvuroImpl::ReleaseEngineInternalEventHandler() {
  WeakQueueRef(engine_->GetWorkerQueue(), darevuro_engine::Here(__LINE__))
      .InvokeSync([this] {
        if (!internal_event_handler_)
          return;
        if (std::shared_ptr<StatsReportController> controller =
                GetStatsReportController(*engine_))
          if (std::shared_ptr<StatsCache> cache =
                  controller->GetStatsCache().lock())
            cache->SetPerformanceObserver(nullptr);
        if (std::shared_ptr<StreamManager> streams = GetStreamManager(*engine_))
          streams->SetEventSink(nullptr);
        internal_event_handler_->SetHandler(nullptr);
        internal_event_handler_->SetStreamObserver(nullptr);
        internal_event_handler_.reset();
      });
}

bool DAREvuroImpl::checkInEchoTesting() {
  if (!echo_test_ || !echo_test_->echo_test_running())
    return false;
  EngineLogMessage(kEngineLogWarning, darevuro_engine::Here(__LINE__),
                   "checkInEchoTesting", "RtcApiCall")
      << "there is a room in echo testing.";
  BusMessage warning(kBusEngineCallback, darevuro_engine::Here(__LINE__));
  warning.AddParam("callback_name", MakeCallbackNameParam(kOnWarning));
  warning.AddParam("warn", MakeIntParam(darevuro_engine::kEchoTestWarning));
  warning.Post(*engine_);
  return true;
}

void DAREvuroImpl::reservedOperation() {}

vexortc::IRTCRoom* DAREvuroImpl::createRTCRoom(const char* room_id) {
  const std::string id = room_id ? room_id : "";
  if (!IsValidDAREvuroRoomId(id.c_str())) {
    BusMessage refused(kBusEngineCallback, darevuro_engine::Here(__LINE__));
    refused.AddParam("callback_name",
                     MakeCallbackNameParam(kOnCreateRoomStateChanged));
    refused.AddParam("room_id", MakeTextParam(id));
    refused.AddParam("err", MakeIntParam(darevuro_engine::kInvalidRoomIdError));
    refused.Post(*engine_);
    return nullptr;
  }
  VexoRtcRoom* room = nullptr;
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(*engine_).lock()) {
    room = rooms->CreateRoom(*engine_, id, 1, true, /*refuse_held=*/true);
    if (room)
      room->SetEchoTestProcessor(echo_test_);
  }
  EngineLogMessage(kEngineLogInfo, darevuro_engine::Here(__LINE__),
                   "createRTCRoom", "RtcApiCall")
      << "CreateRtcRoom, roomId: " << id;
  return room;
}

void DAREvuroImpl::startCloudProxy(
    const vexortc::CloudProxyConfiguration& cloud_proxies_info) {
  if (cloud_proxies_info.cloud_proxy_count <= 0 ||
      !cloud_proxies_info.cloud_proxies)
    return;
  engine_kit_->StartCloudProxy(cloud_proxies_info, true);
}

void DAREvuroImpl::stopCloudProxy() {
  engine_kit_->StartCloudProxy(vexortc::CloudProxyConfiguration(), false);
}

int DAREvuroImpl::startEchoTest(const vexortc::EchoTestConfig& config,
                                unsigned int delay_time) {
  return echo_test_->StartEchoTest(config, delay_time);
}

int DAREvuroImpl::stopEchoTest() {
  return echo_test_->StopEchoTest();
}

void DAREvuroImpl::setCaptureVolume(vexortc::StreamIndex index, int volume) {
  audio_kit_->SetCaptureVolume(index, volume);
}

void DAREvuroImpl::setPlaybackVolume(int volume) {
  audio_kit_->SetPlaybackVolume(volume);
}

void DAREvuroImpl::setEarMonitorMode(vexortc::EarMonitorMode mode) {
  audio_kit_->SetEarMonitorMode(mode);
}

void DAREvuroImpl::setEarMonitorVolume(int volume) {
  audio_kit_->SetEarMonitorVolume(volume);
}

void DAREvuroImpl::startAudioCapture() {
  if (checkInEchoTesting())
    return;
  audio_kit_->StartAudioCapture();
}

void DAREvuroImpl::stopAudioCapture() {
  if (checkInEchoTesting())
    return;
  audio_kit_->StopAudioCapture();
}

void DAREvuroImpl::setAudioScenario(vexortc::AudioScenarioType scenario) {
  audio_kit_->SetAudioScenario(scenario);
}

void DAREvuroImpl::setVoiceChangerType(
    vexortc::VoiceChangerType voice_changer) {
  audio_kit_->SetVoiceChangerType(voice_changer);
}

void DAREvuroImpl::setVoiceReverbType(vexortc::VoiceReverbType voice_reverb) {
  audio_kit_->SetVoiceReverbType(voice_reverb);
}

void DAREvuroImpl::setAudioProfile(vexortc::AudioProfileType audio_profile) {
  audio_kit_->SetAudioProfile(audio_profile);
}

int DAREvuroImpl::setAudioSourceType(vexortc::AudioSourceType type) {
  if (checkInEchoTesting())
    return -1;
  return audio_kit_->SetAudioSourceType(type);
}

int DAREvuroImpl::setAudioRenderType(vexortc::AudioRenderType type) {
  return audio_kit_->SetAudioRenderType(type);
}

int DAREvuroImpl::pushExternalAudioFrame(vexortc::IAudioFrame* audio_frame) {
  return audio_kit_->PushExternalAudioFrame(audio_frame);
}

int DAREvuroImpl::pullExternalAudioFrame(vexortc::IAudioFrame* audio_frame) {
  return audio_kit_->PullExternalAudioFrame(audio_frame);
}

void DAREvuroImpl::startVideoCapture() {
  if (checkInEchoTesting())
    return;
  video_kit_->StartVideoCapture();
}

void DAREvuroImpl::stopVideoCapture() {
  if (checkInEchoTesting())
    return;
  video_kit_->StopVideoCapture();
}

int DAREvuroImpl::setVideoCaptureConfig(
    const vexortc::VideoCaptureConfig& video_capture_config) {
  return video_kit_->SetVideoCaptureConfig(video_capture_config);
}

int DAREvuroImpl::enableSimulcastMode(bool enabled) {
  return video_kit_->EnableSimulcastMode(enabled);
}

int DAREvuroImpl::setMaxVideoEncoderConfig(
    const vexortc::VideoEncoderConfig& max_solution) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetMaxVideoEncoderConfig(max_solution);
}

int DAREvuroImpl::setVideoEncoderConfig(
    const vexortc::VideoEncoderConfig* channel_solutions,
    int solution_num) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfigs(channel_solutions, solution_num);
}

int DAREvuroImpl::setScreenVideoEncoderConfig(
    const vexortc::ScreenVideoEncoderConfig& screen_solution) {
  return video_kit_->SetScreenVideoEncoderConfig(screen_solution);
}

int DAREvuroImpl::setVideoEncoderConfig(
    vexortc::StreamIndex index,
    const vexortc::VideoEncoderConfig* solutions,
    int solution_num) {
  if (checkInEchoTesting())
    return -1;
  return video_kit_->SetVideoEncoderConfig(index, solutions, solution_num);
}

int DAREvuroImpl::setLocalVideoCanvas(vexortc::StreamIndex index,
                                      const vexortc::VideoCanvas& canvas) {
  return video_kit_->SetLocalVideoCanvas(index, canvas);
}

void DAREvuroImpl::updateLocalVideoCanvas(vexortc::StreamIndex index,
                                          vexortc::RenderMode render_mode,
                                          uint32_t background_color) {
  video_kit_->UpdateLocalVideoCanvas(index, render_mode, background_color);
}

void DAREvuroImpl::setRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    const vexortc::VideoCanvas& canvas) {
  video_kit_->SetRemoteStreamVideoCanvas(stream_key, canvas);
}

void DAREvuroImpl::updateRemoteStreamVideoCanvas(
    vexortc::RemoteStreamKey stream_key,
    vexortc::RenderMode render_mode,
    uint32_t background_color) {
  video_kit_->UpdateRemoteStreamVideoCanvas(stream_key, render_mode,
                                            background_color);
}

void DAREvuroImpl::setLocalVideoSink(
    vexortc::StreamIndex index,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  video_kit_->SetLocalVideoSink(index, video_sink, required_format);
}

void DAREvuroImpl::setRemoteVideoSink(
    vexortc::RemoteStreamKey stream_key,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat required_format) {
  video_kit_->SetRemoteVideoSink(stream_key, video_sink, required_format);
}

void DAREvuroImpl::forwardToScreenStream(const void* data,
                                         int samples_per_channel,
                                         int reserved,
                                         int channels,
                                         int sample_rate) {
  // The screen stream takes 16-bit PCM.
  audio_kit_->ForwardToScreenStream(static_cast<const int16_t*>(data),
                                    samples_per_channel, reserved, channels,
                                    sample_rate);
}

int DAREvuroImpl::switchCamera(vexortc::CameraID camera_id) {
  return video_kit_->SwitchCamera(camera_id);
}

bool DAREvuroImpl::pushScreenCaptureFrame(vexortc::IVideoFrame* frame) {
  return video_kit_->PushScreenCaptureFrame(frame);
}

void DAREvuroImpl::updateScreenCaptureRegion(
    const vexortc::Rectangle& region_rect) {
  video_kit_->UpdateScreenCaptureRegion(region_rect);
}

int DAREvuroImpl::startScreenVideoCapture(
    const vexortc::ScreenCaptureSourceInfo& source_info,
    const vexortc::ScreenCaptureParameters& capture_params) {
  return video_kit_->StartScreenVideoCapture(source_info, capture_params);
}

void DAREvuroImpl::stopScreenVideoCapture() {
  video_kit_->StopScreenVideoCapture();
}

void DAREvuroImpl::updateScreenCaptureHighlightConfig(
    const vexortc::HighlightConfig& highlight_config) {
  video_kit_->UpdateScreenCaptureHighlightConfig(highlight_config);
}

void DAREvuroImpl::updateScreenCaptureMouseCursor(
    vexortc::MouseCursorCaptureState capture_mouse_cursor) {
  video_kit_->UpdateScreenCaptureMouseCursor(capture_mouse_cursor);
}

void DAREvuroImpl::updateScreenCaptureFilterConfig(
    const vexortc::ScreenFilterConfig& filter_config) {
  video_kit_->UpdateScreenCaptureFilterConfig(filter_config);
}

vexortc::IScreenCaptureSourceList* DAREvuroImpl::getScreenCaptureSourceList() {
  return video_kit_->GetScreenCaptureSourceList();
}

vexortc::IVideoFrame* DAREvuroImpl::getThumbnail(
    vexortc::ScreenCaptureSourceType type,
    void* source_id,
    int max_width,
    int max_height) {
  return video_kit_->GetThumbnail(type, source_id, max_width, max_height);
}

vexortc::IVideoFrame* DAREvuroImpl::getWindowAppIcon(void* source_id,
                                                     int max_width,
                                                     int max_height) {
  return video_kit_->GetWindowAppIcon(source_id, max_width, max_height);
}

void DAREvuroImpl::setVideoSourceType(vexortc::StreamIndex index,
                                      vexortc::VideoSourceType type) {
  video_kit_->SetVideoSourceType(index, type);
}

bool DAREvuroImpl::pushExternalVideoFrame(vexortc::IVideoFrame* frame) {
  return video_kit_->PushExternalVideoFrame(frame);
}

int DAREvuroImpl::setAudioPlaybackDevice(vexortc::AudioPlaybackDevice device) {
  return audio_kit_->SetAudioPlaybackDevice(device);
}

int DAREvuroImpl::setAudioRoute(vexortc::AudioRoute route) {
  return audio_kit_->SetAudioRoute(route);
}

int DAREvuroImpl::setDefaultAudioRoute(vexortc::AudioRoute route) {
  return audio_kit_->SetDefaultAudioRoute(route);
}

vexortc::AudioRoute DAREvuroImpl::getAudioRoute() {
  return audio_kit_->GetAudioRoute();
}

int DAREvuroImpl::setPublishFallbackOption(
    vexortc::PublishFallbackOption option) {
  return engine_kit_->SetPublishFallbackOption(option);
}

int DAREvuroImpl::setSubscribeFallbackOption(
    vexortc::SubscribeFallbackOption option) {
  return engine_kit_->SetSubscribeFallbackOption(option);
}

int DAREvuroImpl::setRemoteUserPriority(const char* room_id,
                                        const char* user_id,
                                        vexortc::RemoteUserPriority priority) {
  return engine_kit_->SetRemoteUserPriority(room_id, user_id, priority);
}

int DAREvuroImpl::setBusinessId(const char* business_id) {
  return engine_kit_->SetBusinessId(business_id);
}

int DAREvuroImpl::setVideoRotationMode(
    vexortc::VideoRotationMode rotation_mode) {
  return video_kit_->SetVideoRotationMode(rotation_mode);
}

void DAREvuroImpl::setLocalVideoMirrorType(vexortc::MirrorType mirror_type) {
  video_kit_->SetLocalVideoMirrorType(mirror_type);
}

vexortc::IVideoEffect* DAREvuroImpl::getVideoEffectInterface() {
  return video_kit_->GetVideoEffectInterface();
}

int DAREvuroImpl::enableEffectBeauty(bool enable) {
  return video_kit_->EnableEffectBeauty(enable);
}

int DAREvuroImpl::setBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                                     float intensity) {
  return video_kit_->SetBeautyIntensity(beauty_mode, intensity);
}

void DAREvuroImpl::setVideoOrientation(vexortc::VideoOrientation orientation) {
  video_kit_->SetVideoOrientation(orientation);
}

vexortc::ICameraControl* DAREvuroImpl::getCameraControl() {
  return video_kit_->GetCameraControl();
}

void DAREvuroImpl::setEncryptInfo(vexortc::EncryptType aes_type,
                                  const char* key,
                                  int key_size) {
  engine_kit_->SetEncryptInfo(aes_type, key, key_size);
}

void DAREvuroImpl::setCustomizeEncryptHandler(
    vexortc::IEncryptHandler* handler) {
  engine_kit_->SetCustomizeEncryptHandler(handler);
}

void DAREvuroImpl::enableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method,
    vexortc::AudioFormat format) {
  audio_kit_->EnableAudioFrameCallback(method, format);
}

void DAREvuroImpl::disableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method) {
  audio_kit_->DisableAudioFrameCallback(method);
}

bool DAREvuroImpl::registerAudioFrameObserver(
    vexortc::IAudioFrameObserver* observer) {
  return audio_kit_->RegisterAudioFrameObserver(observer);
}

int DAREvuroImpl::registerLocalAudioProcessor(
    vexortc::IAudioProcessor* processor,
    vexortc::AudioFormat audio_format) {
  return audio_kit_->RegisterLocalAudioProcessor(processor, audio_format);
}

void DAREvuroImpl::registerAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  audio_kit_->RegisterAudioProcessor(processor);
}

int DAREvuroImpl::enableAudioProcessor(vexortc::AudioProcessorMethod method,
                                       vexortc::AudioFormat format) {
  return audio_kit_->EnableAudioProcessor(method, format);
}

int DAREvuroImpl::disableAudioProcessor(vexortc::AudioProcessorMethod method) {
  return audio_kit_->DisableAudioProcessor(method);
}

void DAREvuroImpl::registerVideoFrameObserver(
    vexortc::IVideoFrameObserver* observer) {
  video_kit_->RegisterVideoFrameObserver(observer);
}

bool DAREvuroImpl::registerLocalVideoProcessor(
    vexortc::IVideoProcessor* processor,
    vexortc::VideoPreprocessorConfig config) {
  return video_kit_->RegisterLocalVideoProcessor(processor, config);
}

int DAREvuroImpl::sendSEIMessage(vexortc::StreamIndex stream_index,
                                 const uint8_t* message,
                                 int length,
                                 int repeat_count) {
  return video_kit_->SendSEIMessage(stream_index, message, length,
                                    repeat_count);
}

vexortc::IVideoDeviceManager* DAREvuroImpl::getVideoDeviceManager() {
  return video_kit_->GetVideoDeviceManager();
}

vexortc::IAudioDeviceManager* DAREvuroImpl::getAudioDeviceManager() {
  return audio_kit_->GetAudioDeviceManager();
}

void DAREvuroImpl::registerRemoteAudioFrameObserver(
    vexortc::IRemoteAudioFrameObserver* observer) {
  audio_kit_->RegisterRemoteAudioFrameObserver(observer);
}

int DAREvuroImpl::startFileRecording(vexortc::StreamIndex type,
                                     vexortc::RecordingConfig config,
                                     vexortc::RecordingType recording_type) {
  return engine_kit_->StartFileRecording(type, config, recording_type);
}

void DAREvuroImpl::stopFileRecording(vexortc::StreamIndex type) {
  engine_kit_->StopFileRecording(type);
}

int DAREvuroImpl::enableExternalSoundCard(bool enable) {
  return audio_kit_->EnableExternalSoundCard(enable);
}

void DAREvuroImpl::setRuntimeParameters(const char* json_string) {
  engine_kit_->SetRuntimeParameters(json_string);
}

int DAREvuroImpl::startASR(const vexortc::RTCASRConfig& asr_config,
                           vexortc::IRTCASREngineEventHandler* handler) {
  return audio_kit_->StartASR(asr_config, handler);
}

int DAREvuroImpl::stopASR() {
  return audio_kit_->StopASR();
}

int DAREvuroImpl::feedback(vexortc::ProblemFeedbackOption* type,
                           int count,
                           const char* problem_desc) {
  return engine_kit_->FeedBack(type, count, problem_desc);
}

vexortc::IAudioMixingManager* DAREvuroImpl::getAudioMixingManager() {
  return audio_kit_->GetAudioMixingManager();
}

int64_t DAREvuroImpl::login(const char* token, const char* uid) {
  return rtm_kit_->Login(token, uid);
}

void DAREvuroImpl::logout() {
  rtm_kit_->Logout();
}

void DAREvuroImpl::updateLoginToken(const char* token) {
  rtm_kit_->UpdateLoginToken(token);
}

void DAREvuroImpl::setServerParams(const char* signature, const char* url) {
  rtm_kit_->SetServerParams(signature, url);
}

void DAREvuroImpl::getPeerOnlineStatus(const char* peer_user_id) {
  rtm_kit_->GetPeerOnlineStatus(peer_user_id);
}

int64_t DAREvuroImpl::sendUserMessageOutsideRoom(
    const char* uid,
    const char* message,
    vexortc::MessageConfig config) {
  return rtm_kit_->SendUserMessageOutsideRoom(uid, message, config);
}

int64_t DAREvuroImpl::sendUserBinaryMessageOutsideRoom(
    const char* uid,
    int length,
    const uint8_t* message,
    vexortc::MessageConfig config) {
  return rtm_kit_->SendUserBinaryMessageOutsideRoom(uid, length, message,
                                                    config);
}

int64_t DAREvuroImpl::sendServerMessage(const char* message) {
  return rtm_kit_->SendServerMessage(message);
}

int64_t DAREvuroImpl::sendServerBinaryMessage(int length,
                                              const uint8_t* message) {
  return rtm_kit_->SendServerBinaryMessage(length, message);
}

vexortc::NetworkDetectionStartReturn DAREvuroImpl::startNetworkDetection(
    bool is_test_uplink,
    int expected_uplink_bitrate,
    bool is_test_downlink,
    int expected_downlink_bitrate) {
  return engine_kit_->StartNetworkDetection(
      is_test_uplink, expected_uplink_bitrate, is_test_downlink,
      expected_downlink_bitrate);
}

void DAREvuroImpl::stopNetworkDetection() {
  engine_kit_->StopNetworkDetection();
}

void DAREvuroImpl::setScreenAudioSourceType(
    vexortc::AudioSourceType source_type) {
  audio_kit_->SetScreenAudioSourceType(source_type);
}

void DAREvuroImpl::setScreenAudioStreamIndex(vexortc::StreamIndex index) {
  audio_kit_->SetScreenAudioStreamIndex(index);
}

void DAREvuroImpl::startScreenAudioCapture() {
  audio_kit_->StartScreenAudioCapture();
}

void DAREvuroImpl::startScreenAudioCapture(const char device_id[512]) {
  audio_kit_->StartScreenAudioCapture(device_id);
}

void DAREvuroImpl::stopScreenAudioCapture() {
  audio_kit_->StopScreenAudioCapture();
}

int DAREvuroImpl::pushScreenAudioFrame(vexortc::IAudioFrame* frame) {
  return audio_kit_->PushScreenAudioFrame(frame);
}

void DAREvuroImpl::setExtensionConfig(const char* group_id) {
  engine_kit_->SetExtensionConfig(group_id);
}

void DAREvuroImpl::sendScreenCaptureExtensionMessage(const char* message,
                                                     size_t size) {
  engine_kit_->SendScreenCaptureExtensionMessage(message, size);
}

void DAREvuroImpl::startScreenCapture(vexortc::ScreenMediaType type,
                                      const char* bundle_id) {
  engine_kit_->StartScreenCaptureOfBundle(type, bundle_id);
}

void DAREvuroImpl::startScreenCapture(vexortc::ScreenMediaType type,
                                      void* context) {
  engine_kit_->StartScreenCapture(type, context);
}

int DAREvuroImpl::startLiveTranscoding(const char* task_id,
                                       vexortc::ITranscoderParam* param,
                                       vexortc::ITranscoderObserver* observer) {
  return engine_kit_->StartLiveTranscoding(task_id, param, observer);
}

int DAREvuroImpl::stopLiveTranscoding(const char* task_id) {
  return engine_kit_->StopLiveTranscoding(task_id);
}

int DAREvuroImpl::updateLiveTranscoding(const char* task_id,
                                        vexortc::ITranscoderParam* param) {
  return engine_kit_->UpdateLiveTranscoding(task_id, param);
}

void DAREvuroImpl::startPushSingleStreamToCDN(
    const char* task_id,
    const vexortc::PushSingleStreamParam& param,
    vexortc::IPushSingleStreamToCDNObserver* observer) {
  engine_kit_->StartPushSingleStreamToCDN(task_id, param, observer);
}

void DAREvuroImpl::stopPushStreamToCDN(const char* task_id) {
  engine_kit_->StopPushStreamToCDN(task_id);
}

int DAREvuroImpl::startPushPublicStream(const char* public_stream_id,
                                        vexortc::IPublicStreamParam* param) {
  return engine_kit_->StartPushPublicStream(public_stream_id, param);
}

int DAREvuroImpl::stopPushPublicStream(const char* public_stream_id) {
  return engine_kit_->StopPushPublicStream(public_stream_id);
}

int DAREvuroImpl::updatePublicStreamParam(const char* public_stream_id,
                                          vexortc::IPublicStreamParam* param) {
  return engine_kit_->UpdatePublicStreamParam(public_stream_id, param);
}

void DAREvuroImpl::updateScreenCapture(vexortc::ScreenMediaType type) {
  engine_kit_->UpdateScreenCapture(type);
}

void DAREvuroImpl::enableAudioPropertiesReport(
    const vexortc::AudioPropertiesConfig& config) {
  if (checkInEchoTesting())
    return;
  audio_kit_->EnableAudioPropertiesReport(config);
}

void DAREvuroImpl::setRemoteAudioPlaybackVolume(const char* room_id,
                                                const char* user_id,
                                                int volume) {
  engine_kit_->SetRemoteAudioPlaybackVolume(room_id, user_id, volume);
}

void DAREvuroImpl::enableVocalInstrumentBalance(bool enable) {
  audio_kit_->EnableVocalInstrumentBalance(enable);
}

void DAREvuroImpl::enablePlaybackDucking(bool enable) {
  audio_kit_->EnablePlaybackDucking(enable);
}

bool DAREvuroImpl::registerLocalEncodedVideoFrameObserver(
    vexortc::ILocalEncodedVideoFrameObserver* observer) {
  return video_kit_->RegisterLocalEncodedVideoFrameObserver(observer);
}

bool DAREvuroImpl::registerRemoteEncodedVideoFrameObserver(
    vexortc::IRemoteEncodedVideoFrameObserver* observer) {
  return video_kit_->RegisterRemoteEncodedVideoFrameObserver(observer);
}

bool DAREvuroImpl::setExternalVideoEncoderEventHandler(
    vexortc::IExternalVideoEncoderEventHandler* handler) {
  return video_kit_->SetExternalVideoEncoderEventHandler(handler);
}

bool DAREvuroImpl::pushExternalEncodedVideoFrame(
    vexortc::StreamIndex index,
    int video_index,
    vexortc::IEncodedVideoFrame* video_stream) {
  return video_kit_->PushExternalEncodedVideoFrame(index, video_index,
                                                   video_stream);
}

void DAREvuroImpl::setVideoDecoderConfig(vexortc::RemoteStreamKey key,
                                         vexortc::VideoDecoderConfig config) {
  video_kit_->SetVideoDecoderConfig(key, config);
}

int DAREvuroImpl::requestRemoteVideoKeyFrame(
    const vexortc::RemoteStreamKey& stream_info) {
  return video_kit_->RequestRemoteVideoKeyFrame(stream_info);
}

int DAREvuroImpl::sendStreamSyncInfo(
    const uint8_t* data,
    int32_t length,
    const vexortc::StreamSycnInfoConfig& info) {
  return audio_kit_->SendStreamSyncInfo(data, length, info);
}

void DAREvuroImpl::setLocalVoicePitch(int pitch) {
  audio_kit_->SetLocalVoicePitch(pitch);
}

void DAREvuroImpl::muteAudioPlayback(vexortc::MuteState mute_state) {
  if (checkInEchoTesting())
    return;
  audio_kit_->MuteAudioPlayback(mute_state);
}

int DAREvuroImpl::startPlayPublicStream(const char* public_stream_id) {
  return engine_kit_->StartPlayPublicStream(public_stream_id);
}

int DAREvuroImpl::stopPlayPublicStream(const char* public_stream_id) {
  return engine_kit_->StopPlayPublicStream(public_stream_id);
}

int DAREvuroImpl::setPublicStreamVideoCanvas(
    const char* public_stream_id,
    const vexortc::VideoCanvas& canvas) {
  return video_kit_->SetPublicStreamVideoCanvas(public_stream_id, canvas);
}

void DAREvuroImpl::setPublicStreamVideoSink(
    const char* public_stream_id,
    vexortc::IVideoSink* video_sink,
    vexortc::IVideoSink::PixelFormat format) {
  video_kit_->SetPublicStreamVideoSink(public_stream_id, video_sink, format);
}

int DAREvuroImpl::setVideoWatermark(vexortc::StreamIndex stream_index,
                                    const char* image_path,
                                    vexortc::RTCWatermarkConfig config) {
  return video_kit_->SetVideoWatermark(stream_index, image_path, config);
}

int DAREvuroImpl::clearVideoWatermark(vexortc::StreamIndex stream_index) {
  return video_kit_->ClearVideoWatermark(stream_index);
}

}  // namespace vexo

vexortc::IDAREvuro* createDAREvuro(const char* app_id,
                                   vexortc::IDAREvuroEventHandler* handler,
                                   const char* parameters) {
  if (!app_id || !handler)
    return nullptr;
  // The application keeps ownership of its handler.
  std::shared_ptr<vexortc::IDAREvuroEventHandler> holder(
      handler, [](vexortc::IDAREvuroEventHandler*) {});
  vexo::GateWriteScope scope(vexo::darevuro_engine::CreationGate());
  if (vexo::darevuro_engine::g_current_engine.load())
    return vexo::darevuro_engine::g_current_engine.load();
  auto install =
      [holder](const std::shared_ptr<vexo::EngineContextRef>& engine) {
        engine->SetComponent(vexo::kSlotEventHandlerHolder, holder);
        auto manager = std::make_shared<vexo::EventHandlerManager>(*engine);
        manager->SetDAREvuroEventHandler(holder.get());
        manager->Start();
        engine->SetComponent(vexo::kSlotEventHandlerManager, manager);
      };
  vexortc::IDAREvuro* created = nullptr;
  std::string id(app_id);
  auto build =
      [&created,
       id](const std::shared_ptr<vexo::EngineContextRef>& engine) -> void* {
    auto facade = std::make_shared<vexo::DAREvuroImpl>(engine, id);
    vexortc::IDAREvuro* public_facade = facade.get();
    // Slot 0 is keyed by the interface address the application holds.
    engine->SetComponent(vexo::kSlotEngine,
                         std::shared_ptr<void>(facade, public_facade));
    facade->Startup();
    created = public_facade;
    return public_facade;
  };
  void* result = vexo::EngineFactory::CreateEngine(
      app_id, "CreateDAREvuro", parameters, install, build,
      &vexo::darevuro_engine::StopHandlerManager);
  vexo::darevuro_engine::g_current_engine.store(result ? created : nullptr);
  return vexo::darevuro_engine::g_current_engine.load();
}

void destroyDAREvuro() {
  vexo::GateWriteScope scope(vexo::darevuro_engine::CreationGate());
  vexortc::IDAREvuro* engine = vexo::darevuro_engine::g_current_engine.load();
  if (!engine)
    return;
  vexo::EngineFactory::DestroyEngine(
      static_cast<void*>(engine), "DestroyDAREvuro",
      [engine](const std::shared_ptr<vexo::EngineContextRef>&) {
        static_cast<vexo::DAREvuroImpl*>(engine)->Shutdown();
      },
      &vexo::darevuro_engine::StopHandlerManager);
  vexo::darevuro_engine::g_current_engine.store(nullptr);
}
