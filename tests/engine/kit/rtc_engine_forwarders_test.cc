// Every IRtcEngine operation that forwards to a kit reaches the kit
// operation the interface table names, with its arguments unchanged and in
// order. Recording kits stand in for the engine's own; each row calls one
// operation with arguments distinct per position. The audio kit's raw
// external audio, playout mix stream and screen-audio-device operations
// carry the kit's names (PushExternalAudioData, PullExternalAudioData,
// GetAudioPlayoutMixStreamLevel, PushAudioPlayoutMixStream and the
// StartScreenAudioCapture overload).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "gtest/gtest.h"
#include "tests/engine/kit/kit_call_log.h"
#include "tests/engine/kit/recording_kits.h"

namespace vexo {
namespace test {
namespace rtc_engine_forwarders_test {

const char* const kSampleTexts[] = {"t0", "t1", "t2", "t3", "t4", "t5"};

// An argument for position `i`: values differ by position, so a swap or a
// wrong argument shows in the recorded call.
template <typename T>
T Sample(int i) {
  if constexpr (std::is_same_v<T, bool>) {
    return i % 2 == 0;
  } else if constexpr (std::is_same_v<T, const char*>) {
    return kSampleTexts[i];
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x1000 + 0x10 * i));
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(1);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(1.5 + i);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return static_cast<T>(100 + i);
  } else if constexpr (std::is_same_v<T, vexortc::AudioFormat>) {
    T format;
    format.sample_rate = i == 0 ? vexortc::kAudioSampleRate16000
                                : vexortc::kAudioSampleRate48000;
    format.channel =
        i == 0 ? vexortc::kAudioChannelMono : vexortc::kAudioChannelStereo;
    return format;
  } else if constexpr (std::is_same_v<T, vexortc::RemoteStreamKey>) {
    T key;
    key.room_id = "room";
    key.user_id = "user";
    key.stream_index = vexortc::kStreamIndexScreen;
    return key;
  } else if constexpr (std::is_same_v<T, vexortc::VideoCanvas>) {
    T canvas;
    canvas.view = reinterpret_cast<void*>(static_cast<uintptr_t>(0x2000));
    canvas.render_mode = 2;
    canvas.background_color = 0xff00ff;
    return canvas;
  } else if constexpr (std::is_same_v<T, vexortc::VideoEncoderConfig> ||
                       std::is_same_v<T, vexortc::ScreenVideoEncoderConfig> ||
                       std::is_same_v<T, vexortc::VideoCaptureConfig>) {
    T config;
    config.width = 640 + i;
    config.height = 360 + i;
    config.frame_rate = 15 + i;
    return config;
  } else if constexpr (std::is_same_v<T, vexortc::Rectangle>) {
    T rect;
    rect.x = 1 + i;
    rect.y = 2;
    rect.width = 30;
    rect.height = 40;
    return rect;
  } else if constexpr (std::is_same_v<T, vexortc::AudioPropertiesConfig>) {
    T config;
    config.interval = 300 + i;
    return config;
  } else if constexpr (std::is_same_v<T, vexortc::RecordingConfig>) {
    T config;
    config.dir_path = "/tmp/rec";
    config.file_type = vexortc::kRecordingFileTypeAac;
    return config;
  } else if constexpr (std::is_same_v<T, vexortc::RTCASRConfig>) {
    T config;
    config.uid = "asr-user";
    return config;
  } else if constexpr (std::is_same_v<T, vexortc::StreamSycnInfoConfig>) {
    T config;
    config.stream_index = vexortc::kStreamIndexScreen;
    config.repeat_count = 4;
    return config;
  } else {
    return T{};
  }
}

template <typename... Args>
std::string Expect(const char* operation, const Args&... args) {
  KitCallLog log;
  log.Add(operation, args...);
  return log.TakeCalls().front();
}

struct ForwarderCase {
  const char* name;
  std::function<void(VexoRtcEngine&)> call;
  std::string expected;
};

class RtcEngineForwardersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_shared<EngineContextRef>();
    rtc_engine_ = std::make_unique<VexoRtcEngine>("app", engine_);
    rtc_engine_->SetKitsForTesting(
        std::make_unique<RecordingEngineKit>(*engine_, &log_),
        std::make_unique<RecordingAudioKit>(*engine_, &log_),
        std::make_unique<RecordingVideoKit>(*engine_, &log_),
        std::make_unique<RecordingRtmKit>(*engine_, &log_));
  }
  void TearDown() override {
    rtc_engine_.reset();
    EngineContextRegistry::Destroy(engine_->engine_id());
  }

  std::shared_ptr<EngineContextRef> engine_;
  std::unique_ptr<VexoRtcEngine> rtc_engine_;
  KitCallLog log_;
};

TEST_F(RtcEngineForwardersTest, EachOperationReachesItsKitOperation) {
  const std::vector<ForwarderCase> cases = {
    {"setRecordingVolume#0", [](VexoRtcEngine& e) { e.setRecordingVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.SetRecordingVolume", Sample<int>(0))},
    {"setCaptureVolume#0", [](VexoRtcEngine& e) { e.setCaptureVolume(Sample<vexortc::StreamIndex>(0), Sample<int>(1)); }, Expect("AudioKitImplBase.SetCaptureVolume", Sample<vexortc::StreamIndex>(0), Sample<int>(1))},
    {"setPlaybackVolume#0", [](VexoRtcEngine& e) { e.setPlaybackVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.SetPlaybackVolume", Sample<int>(0))},
    {"setEarMonitorMode#0", [](VexoRtcEngine& e) { e.setEarMonitorMode(Sample<vexortc::EarMonitorMode>(0)); }, Expect("AudioKitImplBase.SetEarMonitorMode", Sample<vexortc::EarMonitorMode>(0))},
    {"setEarMonitorVolume#0", [](VexoRtcEngine& e) { e.setEarMonitorVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.SetEarMonitorVolume", Sample<int>(0))},
    {"startMixScreenAudioToMainStream#0", [](VexoRtcEngine& e) { e.startMixScreenAudioToMainStream(); }, Expect("AudioKitImplBase.StartMixScreenAudioToMainStream")},
    {"stopMixScreenAudioToMainStream#0", [](VexoRtcEngine& e) { e.stopMixScreenAudioToMainStream(); }, Expect("AudioKitImplBase.StopMixScreenAudioToMainStream")},
    {"setScreenAudioVolumeBeforeMixing#0", [](VexoRtcEngine& e) { e.setScreenAudioVolumeBeforeMixing(Sample<int>(0)); }, Expect("AudioKitImplBase.SetScreenAudioVolumeBeforeMixing", Sample<int>(0))},
    {"startAudioCapture#0", [](VexoRtcEngine& e) { e.startAudioCapture(); }, Expect("AudioKitImplBase.StartAudioCapture")},
    {"stopAudioCapture#0", [](VexoRtcEngine& e) { e.stopAudioCapture(); }, Expect("AudioKitImplBase.StopAudioCapture")},
    {"setAudioScenario#0", [](VexoRtcEngine& e) { e.setAudioScenario(Sample<vexortc::AudioScenarioType>(0)); }, Expect("AudioKitImplBase.SetAudioScenario", Sample<vexortc::AudioScenarioType>(0))},
    {"setVoiceChangerType#0", [](VexoRtcEngine& e) { e.setVoiceChangerType(Sample<vexortc::VoiceChangerType>(0)); }, Expect("AudioKitImplBase.SetVoiceChangerType", Sample<vexortc::VoiceChangerType>(0))},
    {"setVoiceReverbType#0", [](VexoRtcEngine& e) { e.setVoiceReverbType(Sample<vexortc::VoiceReverbType>(0)); }, Expect("AudioKitImplBase.SetVoiceReverbType", Sample<vexortc::VoiceReverbType>(0))},
    {"setAudioProfile#0", [](VexoRtcEngine& e) { e.setAudioProfile(Sample<vexortc::AudioProfileType>(0)); }, Expect("AudioKitImplBase.SetAudioProfile", Sample<vexortc::AudioProfileType>(0))},
    {"enableExternalAudioDevice#0", [](VexoRtcEngine& e) { e.enableExternalAudioDevice(Sample<vexortc::AudioFormat>(0), Sample<vexortc::AudioFormat>(1)); }, Expect("AudioKitImplBase.EnableExternalAudioDevice", Sample<vexortc::AudioFormat>(0), Sample<vexortc::AudioFormat>(1))},
    {"disableExternalAudioDevice#0", [](VexoRtcEngine& e) { e.disableExternalAudioDevice(); }, Expect("AudioKitImplBase.DisableExternalAudioDevice")},
    {"pushExternalAudioDeviceRecordData#0", [](VexoRtcEngine& e) { e.pushExternalAudioDeviceRecordData(Sample<const int16_t*>(0), Sample<int>(1)); }, Expect("AudioKitImplBase.PushExternalAudioData", Sample<const int16_t*>(0), Sample<int>(1))},
    {"pullExternalAudioDevicePlaybackData#0", [](VexoRtcEngine& e) { e.pullExternalAudioDevicePlaybackData(Sample<int16_t*>(0), Sample<int>(1)); }, Expect("AudioKitImplBase.PullExternalAudioData", Sample<int16_t*>(0), Sample<int>(1))},
    {"setAudioSourceType#0", [](VexoRtcEngine& e) { e.setAudioSourceType(Sample<vexortc::AudioSourceType>(0)); }, Expect("AudioKitImplBase.SetAudioSourceType", Sample<vexortc::AudioSourceType>(0))},
    {"setAudioRenderType#0", [](VexoRtcEngine& e) { e.setAudioRenderType(Sample<vexortc::AudioRenderType>(0)); }, Expect("AudioKitImplBase.SetAudioRenderType", Sample<vexortc::AudioRenderType>(0))},
    {"pushExternalAudioFrame#0", [](VexoRtcEngine& e) { e.pushExternalAudioFrame(Sample<vexortc::IAudioFrame*>(0)); }, Expect("AudioKitImplBase.PushExternalAudioFrame", Sample<vexortc::IAudioFrame*>(0))},
    {"pullExternalAudioFrame#0", [](VexoRtcEngine& e) { e.pullExternalAudioFrame(Sample<vexortc::IAudioFrame*>(0)); }, Expect("AudioKitImplBase.PullExternalAudioFrame", Sample<vexortc::IAudioFrame*>(0))},
    {"startAudioMixing#0", [](VexoRtcEngine& e) { e.startAudioMixing(Sample<const char*>(0), Sample<bool>(1), Sample<bool>(2), Sample<int>(3)); }, Expect("AudioKitImplBase.StartAudioMixing", Sample<const char*>(0), Sample<bool>(1), Sample<bool>(2), Sample<int>(3))},
    {"stopAudioMixing#0", [](VexoRtcEngine& e) { e.stopAudioMixing(); }, Expect("AudioKitImplBase.StopAudioMixing")},
    {"pauseAudioMixing#0", [](VexoRtcEngine& e) { e.pauseAudioMixing(); }, Expect("AudioKitImplBase.PauseAudioMixing")},
    {"resumeAudioMixing#0", [](VexoRtcEngine& e) { e.resumeAudioMixing(); }, Expect("AudioKitImplBase.ResumeAudioMixing")},
    {"adjustAudioMixingVolume#0", [](VexoRtcEngine& e) { e.adjustAudioMixingVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.AdjustAudioMixingVolume", Sample<int>(0))},
    {"adjustAudioMixingPlayoutVolume#0", [](VexoRtcEngine& e) { e.adjustAudioMixingPlayoutVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.AdjustAudioMixingPlayoutVolume", Sample<int>(0))},
    {"adjustAudioMixingPublishVolume#0", [](VexoRtcEngine& e) { e.adjustAudioMixingPublishVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.AdjustAudioMixingPublishVolume", Sample<int>(0))},
    {"getAudioMixingDuration#0", [](VexoRtcEngine& e) { e.getAudioMixingDuration(); }, Expect("AudioKitImplBase.GetAudioMixingDuration")},
    {"getAudioMixingCurrentPosition#0", [](VexoRtcEngine& e) { e.getAudioMixingCurrentPosition(); }, Expect("AudioKitImplBase.GetAudioMixingCurrentPosition")},
    {"setAudioMixingPosition#0", [](VexoRtcEngine& e) { e.setAudioMixingPosition(Sample<int>(0)); }, Expect("AudioKitImplBase.SetAudioMixingPosition", Sample<int>(0))},
    {"getEffectVolume#0", [](VexoRtcEngine& e) { e.getEffectVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.GetEffectVolume", Sample<int>(0))},
    {"setVolumeOfEffect#0", [](VexoRtcEngine& e) { e.setVolumeOfEffect(Sample<int>(0), Sample<int>(1)); }, Expect("AudioKitImplBase.SetVolumeOfEffect", Sample<int>(0), Sample<int>(1))},
    {"playEffect#0", [](VexoRtcEngine& e) { e.playEffect(Sample<int>(0), Sample<const char*>(1), Sample<bool>(2), Sample<int>(3), Sample<int>(4)); }, Expect("AudioKitImplBase.PlayEffect", Sample<int>(0), Sample<const char*>(1), Sample<bool>(2), Sample<int>(3), Sample<int>(4))},
    {"preloadEffect#0", [](VexoRtcEngine& e) { e.preloadEffect(Sample<int>(0), Sample<const char*>(1)); }, Expect("AudioKitImplBase.PreloadEffect", Sample<int>(0), Sample<const char*>(1))},
    {"unloadEffect#0", [](VexoRtcEngine& e) { e.unloadEffect(Sample<int>(0)); }, Expect("AudioKitImplBase.UnloadEffect", Sample<int>(0))},
    {"stopEffect#0", [](VexoRtcEngine& e) { e.stopEffect(Sample<int>(0)); }, Expect("AudioKitImplBase.StopEffect", Sample<int>(0))},
    {"pauseEffect#0", [](VexoRtcEngine& e) { e.pauseEffect(Sample<int>(0)); }, Expect("AudioKitImplBase.PauseEffect", Sample<int>(0))},
    {"resumeEffect#0", [](VexoRtcEngine& e) { e.resumeEffect(Sample<int>(0)); }, Expect("AudioKitImplBase.ResumeEffect", Sample<int>(0))},
    {"setEffectsVolume#0", [](VexoRtcEngine& e) { e.setEffectsVolume(Sample<int>(0)); }, Expect("AudioKitImplBase.SetEffectsVolume", Sample<int>(0))},
    {"stopAllEffects#0", [](VexoRtcEngine& e) { e.stopAllEffects(); }, Expect("AudioKitImplBase.StopAllEffects")},
    {"pauseAllEffects#0", [](VexoRtcEngine& e) { e.pauseAllEffects(); }, Expect("AudioKitImplBase.PauseAllEffects")},
    {"resumeAllEffects#0", [](VexoRtcEngine& e) { e.resumeAllEffects(); }, Expect("AudioKitImplBase.ResumeAllEffects")},
    {"unloadAllEffects#0", [](VexoRtcEngine& e) { e.unloadAllEffects(); }, Expect("AudioKitImplBase.UnloadAllEffects")},
    {"setAudioPlayoutMixStream#0", [](VexoRtcEngine& e) { e.setAudioPlayoutMixStream(Sample<bool>(0), Sample<int>(1), Sample<int>(2)); }, Expect("AudioKitImplBase.SetAudioPlayoutMixStream", Sample<bool>(0), Sample<int>(1), Sample<int>(2))},
    {"getAudioMixingStreamCachedFrameNum#0", [](VexoRtcEngine& e) { e.getAudioMixingStreamCachedFrameNum(); }, Expect("AudioKitImplBase.GetAudioPlayoutMixStreamLevel")},
    {"pushAudioMixingStreamData#0", [](VexoRtcEngine& e) { e.pushAudioMixingStreamData(Sample<void*>(0), Sample<int>(1)); }, Expect("AudioKitImplBase.PushAudioPlayoutMixStream", Sample<void*>(0), Sample<int>(1))},
    {"startVideoCapture#0", [](VexoRtcEngine& e) { e.startVideoCapture(); }, Expect("VideoKitImplBase.StartVideoCapture")},
    {"stopVideoCapture#0", [](VexoRtcEngine& e) { e.stopVideoCapture(); }, Expect("VideoKitImplBase.StopVideoCapture")},
    {"setVideoCaptureConfig#0", [](VexoRtcEngine& e) { e.setVideoCaptureConfig(Sample<vexortc::VideoCaptureConfig>(0)); }, Expect("VideoKitImplBase.SetVideoCaptureConfig", Sample<vexortc::VideoCaptureConfig>(0))},
    {"enableSimulcastMode#0", [](VexoRtcEngine& e) { e.enableSimulcastMode(Sample<bool>(0)); }, Expect("VideoKitImplBase.EnableSimulcastMode", Sample<bool>(0))},
    {"setMaxVideoEncoderConfig#0", [](VexoRtcEngine& e) { e.setMaxVideoEncoderConfig(Sample<vexortc::VideoEncoderConfig>(0)); }, Expect("VideoKitImplBase.SetMaxVideoEncoderConfig", Sample<vexortc::VideoEncoderConfig>(0))},
    {"setVideoEncoderConfig#0", [](VexoRtcEngine& e) { e.setVideoEncoderConfig(Sample<vexortc::VideoEncoderConfig>(0)); }, Expect("VideoKitImplBase.SetVideoEncoderConfig", Sample<vexortc::VideoEncoderConfig>(0))},
    {"setScreenVideoEncoderConfig#0", [](VexoRtcEngine& e) { e.setScreenVideoEncoderConfig(Sample<vexortc::ScreenVideoEncoderConfig>(0)); }, Expect("VideoKitImplBase.SetScreenVideoEncoderConfig", Sample<vexortc::ScreenVideoEncoderConfig>(0))},
    {"setVideoEncoderConfig#1", [](VexoRtcEngine& e) { e.setVideoEncoderConfig(Sample<vexortc::StreamIndex>(0), Sample<const vexortc::VideoSolution*>(1), Sample<int>(2)); }, Expect("VideoKitImplBase.SetVideoEncoderConfigOfStream", Sample<vexortc::StreamIndex>(0), Sample<const vexortc::VideoSolution*>(1), Sample<int>(2))},
    {"setVideoEncoderConfig#2", [](VexoRtcEngine& e) { e.setVideoEncoderConfig(Sample<const vexortc::VideoEncoderConfig*>(0), Sample<int>(1)); }, Expect("VideoKitImplBase.SetVideoEncoderConfigs", Sample<const vexortc::VideoEncoderConfig*>(0), Sample<int>(1))},
    {"setLocalVideoCanvas#0", [](VexoRtcEngine& e) { e.setLocalVideoCanvas(Sample<vexortc::StreamIndex>(0), Sample<vexortc::VideoCanvas>(1)); }, Expect("VideoKitImplBase.SetLocalVideoCanvas", Sample<vexortc::StreamIndex>(0), Sample<vexortc::VideoCanvas>(1))},
    {"updateLocalVideoCanvas#0", [](VexoRtcEngine& e) { e.updateLocalVideoCanvas(Sample<vexortc::StreamIndex>(0), Sample<vexortc::RenderMode>(1), Sample<uint32_t>(2)); }, Expect("VideoKitImplBase.UpdateLocalVideoCanvas", Sample<vexortc::StreamIndex>(0), Sample<vexortc::RenderMode>(1), Sample<uint32_t>(2))},
    {"setRemoteStreamVideoCanvas#0", [](VexoRtcEngine& e) { e.setRemoteStreamVideoCanvas(Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::VideoCanvas>(1)); }, Expect("VideoKitImplBase.SetRemoteStreamVideoCanvas", Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::VideoCanvas>(1))},
    {"updateRemoteStreamVideoCanvas#0", [](VexoRtcEngine& e) { e.updateRemoteStreamVideoCanvas(Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::RenderMode>(1), Sample<uint32_t>(2)); }, Expect("VideoKitImplBase.UpdateRemoteStreamVideoCanvas", Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::RenderMode>(1), Sample<uint32_t>(2))},
    {"setLocalVideoSink#0", [](VexoRtcEngine& e) { e.setLocalVideoSink(Sample<vexortc::StreamIndex>(0), Sample<vexortc::IVideoSink*>(1), Sample<vexortc::IVideoSink::PixelFormat>(2)); }, Expect("VideoKitImplBase.SetLocalVideoSink", Sample<vexortc::StreamIndex>(0), Sample<vexortc::IVideoSink*>(1), Sample<vexortc::IVideoSink::PixelFormat>(2))},
    {"setRemoteVideoSink#0", [](VexoRtcEngine& e) { e.setRemoteVideoSink(Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::IVideoSink*>(1), Sample<vexortc::IVideoSink::PixelFormat>(2)); }, Expect("VideoKitImplBase.SetRemoteVideoSink", Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::IVideoSink*>(1), Sample<vexortc::IVideoSink::PixelFormat>(2))},
    {"passAudioManagerRequest#0", [](VexoRtcEngine& e) { e.passAudioManagerRequest(Sample<int>(0), Sample<int>(1), Sample<int>(2), Sample<void*>(3), Sample<void*>(4)); }, Expect("AudioKitImplBase.PassAudioManagerRequest", Sample<int>(0), Sample<int>(1), Sample<int>(2), Sample<void*>(3), Sample<void*>(4))},
    {"switchCamera#0", [](VexoRtcEngine& e) { e.switchCamera(Sample<vexortc::CameraID>(0)); }, Expect("VideoKitImplBase.SwitchCamera", Sample<vexortc::CameraID>(0))},
    {"pushScreenCaptureFrame#0", [](VexoRtcEngine& e) { e.pushScreenCaptureFrame(Sample<vexortc::IVideoFrame*>(0)); }, Expect("VideoKitImplBase.PushScreenCaptureFrame", Sample<vexortc::IVideoFrame*>(0))},
    {"startScreenCaptureById#0", [](VexoRtcEngine& e) { e.startScreenCaptureById(Sample<const char*>(0), Sample<vexortc::Rectangle>(1), Sample<vexortc::ScreenCaptureParameters>(2)); }, Expect("VideoKitImplBase.StartScreenCaptureById", Sample<const char*>(0), Sample<vexortc::Rectangle>(1), Sample<vexortc::ScreenCaptureParameters>(2))},
    {"startScreenCaptureOfDefaultSource#0", [](VexoRtcEngine& e) { e.startScreenCaptureOfDefaultSource(Sample<int>(0), Sample<vexortc::Rectangle>(1), Sample<vexortc::ScreenCaptureParameters>(2)); }, Expect("VideoKitImplBase.StartScreenCaptureOfDefaultSource", Sample<int>(0), Sample<vexortc::Rectangle>(1), Sample<vexortc::ScreenCaptureParameters>(2))},
    {"setScreenCapture#0", [](VexoRtcEngine& e) { e.setScreenCapture(Sample<const char*>(0), Sample<vexortc::Rectangle>(1), Sample<vexortc::ScreenCaptureParameters>(2)); }, Expect("VideoKitImplBase.SetScreenCapture", Sample<const char*>(0), Sample<vexortc::Rectangle>(1), Sample<vexortc::ScreenCaptureParameters>(2))},
    {"startScreenCaptureOfGroup#0", [](VexoRtcEngine& e) { e.startScreenCaptureOfGroup(Sample<int>(0), Sample<const char*>(1), Sample<vexortc::ScreenCaptureParameters>(2)); }, Expect("VideoKitImplBase.StartScreenCaptureOfGroup", Sample<int>(0), Sample<const char*>(1), Sample<vexortc::ScreenCaptureParameters>(2))},
    {"updateScreenCaptureRegion#0", [](VexoRtcEngine& e) { e.updateScreenCaptureRegion(Sample<vexortc::Rectangle>(0)); }, Expect("VideoKitImplBase.UpdateScreenCaptureRegion", Sample<vexortc::Rectangle>(0))},
    {"updateScreenCaptureParameters#0", [](VexoRtcEngine& e) { e.updateScreenCaptureParameters(Sample<vexortc::ScreenCaptureParameters>(0)); }, Expect("VideoKitImplBase.UpdateScreenCaptureParameters", Sample<vexortc::ScreenCaptureParameters>(0))},
    {"startScreenVideoCapture#0", [](VexoRtcEngine& e) { e.startScreenVideoCapture(Sample<vexortc::ScreenCaptureSourceInfo>(0), Sample<vexortc::ScreenCaptureParameters>(1)); }, Expect("VideoKitImplBase.StartScreenVideoCapture", Sample<vexortc::ScreenCaptureSourceInfo>(0), Sample<vexortc::ScreenCaptureParameters>(1))},
    {"startScreenVideoCapture#1", [](VexoRtcEngine& e) { e.startScreenVideoCapture(Sample<void*>(0)); }, Expect("VideoKitImplBase.StartScreenVideoCaptureWithContext", Sample<void*>(0))},
    {"stopScreenVideoCapture#0", [](VexoRtcEngine& e) { e.stopScreenVideoCapture(); }, Expect("VideoKitImplBase.StopScreenVideoCapture")},
    {"updateScreenCaptureHighlightConfig#0", [](VexoRtcEngine& e) { e.updateScreenCaptureHighlightConfig(Sample<vexortc::HighlightConfig>(0)); }, Expect("VideoKitImplBase.UpdateScreenCaptureHighlightConfig", Sample<vexortc::HighlightConfig>(0))},
    {"updateScreenCaptureMouseCursor#0", [](VexoRtcEngine& e) { e.updateScreenCaptureMouseCursor(Sample<vexortc::MouseCursorCaptureState>(0)); }, Expect("VideoKitImplBase.UpdateScreenCaptureMouseCursor", Sample<vexortc::MouseCursorCaptureState>(0))},
    {"updateScreenCaptureFilterConfig#0", [](VexoRtcEngine& e) { e.updateScreenCaptureFilterConfig(Sample<vexortc::ScreenFilterConfig>(0)); }, Expect("VideoKitImplBase.UpdateScreenCaptureFilterConfig", Sample<vexortc::ScreenFilterConfig>(0))},
    {"getScreenCaptureSourceList#0", [](VexoRtcEngine& e) { e.getScreenCaptureSourceList(); }, Expect("VideoKitImplBase.GetScreenCaptureSourceList")},
    {"getThumbnail#0", [](VexoRtcEngine& e) { e.getThumbnail(Sample<vexortc::ScreenCaptureSourceType>(0), Sample<void*>(1), Sample<int>(2), Sample<int>(3)); }, Expect("VideoKitImplBase.GetThumbnail", Sample<vexortc::ScreenCaptureSourceType>(0), Sample<void*>(1), Sample<int>(2), Sample<int>(3))},
    {"getWindowAppIcon#0", [](VexoRtcEngine& e) { e.getWindowAppIcon(Sample<void*>(0), Sample<int>(1), Sample<int>(2)); }, Expect("VideoKitImplBase.GetWindowAppIcon", Sample<void*>(0), Sample<int>(1), Sample<int>(2))},
    {"setVideoInputType#0", [](VexoRtcEngine& e) { e.setVideoInputType(Sample<vexortc::VideoInputType>(0)); }, Expect("VideoKitImplBase.SetVideoInputType", Sample<vexortc::VideoInputType>(0))},
    {"setVideoSourceType#0", [](VexoRtcEngine& e) { e.setVideoSourceType(Sample<vexortc::VideoSourceType>(0)); }, Expect("VideoKitImplBase.SetMainVideoSourceType", Sample<vexortc::VideoSourceType>(0))},
    {"setVideoSourceType#1", [](VexoRtcEngine& e) { e.setVideoSourceType(Sample<vexortc::StreamIndex>(0), Sample<vexortc::VideoSourceType>(1)); }, Expect("VideoKitImplBase.SetVideoSourceType", Sample<vexortc::StreamIndex>(0), Sample<vexortc::VideoSourceType>(1))},
    {"pushExternalVideoFrame#0", [](VexoRtcEngine& e) { e.pushExternalVideoFrame(Sample<vexortc::IVideoFrame*>(0)); }, Expect("VideoKitImplBase.PushExternalVideoFrame", Sample<vexortc::IVideoFrame*>(0))},
    {"setAudioPlaybackDevice#0", [](VexoRtcEngine& e) { e.setAudioPlaybackDevice(Sample<vexortc::AudioPlaybackDevice>(0)); }, Expect("AudioKitImplBase.SetAudioPlaybackDevice", Sample<vexortc::AudioPlaybackDevice>(0))},
    {"setAudioRoute#0", [](VexoRtcEngine& e) { e.setAudioRoute(Sample<vexortc::AudioRoute>(0)); }, Expect("AudioKitImplBase.SetAudioRoute", Sample<vexortc::AudioRoute>(0))},
    {"setDefaultAudioRoute#0", [](VexoRtcEngine& e) { e.setDefaultAudioRoute(Sample<vexortc::AudioRoute>(0)); }, Expect("AudioKitImplBase.SetDefaultAudioRoute", Sample<vexortc::AudioRoute>(0))},
    {"getAudioRoute#0", [](VexoRtcEngine& e) { e.getAudioRoute(); }, Expect("AudioKitImplBase.GetAudioRoute")},
    {"setPublishFallbackOption#0", [](VexoRtcEngine& e) { e.setPublishFallbackOption(Sample<vexortc::PublishFallbackOption>(0)); }, Expect("EngineKitImplBase.SetPublishFallbackOption", Sample<vexortc::PublishFallbackOption>(0))},
    {"setSubscribeFallbackOption#0", [](VexoRtcEngine& e) { e.setSubscribeFallbackOption(Sample<vexortc::SubscribeFallbackOption>(0)); }, Expect("EngineKitImplBase.SetSubscribeFallbackOption", Sample<vexortc::SubscribeFallbackOption>(0))},
    {"setBusinessId#0", [](VexoRtcEngine& e) { e.setBusinessId(Sample<const char*>(0)); }, Expect("EngineKitImplBase.SetBusinessId", Sample<const char*>(0))},
    {"replaceBackground#0", [](VexoRtcEngine& e) { e.replaceBackground(Sample<vexortc::BackgroundMode>(0), Sample<vexortc::DivideModel>(1)); }, Expect("VideoKitImplBase.ReplaceBackground", Sample<vexortc::BackgroundMode>(0), Sample<vexortc::DivideModel>(1))},
    {"disableBackground#0", [](VexoRtcEngine& e) { e.disableBackground(); }, Expect("VideoKitImplBase.DisableBackground")},
    {"setLocalVideoMirrorMode#0", [](VexoRtcEngine& e) { e.setLocalVideoMirrorMode(Sample<vexortc::MirrorMode>(0)); }, Expect("VideoKitImplBase.SetLocalVideoMirrorMode", Sample<vexortc::MirrorMode>(0))},
    {"setVideoRotationMode#0", [](VexoRtcEngine& e) { e.setVideoRotationMode(Sample<vexortc::VideoRotationMode>(0)); }, Expect("VideoKitImplBase.SetVideoRotationMode", Sample<vexortc::VideoRotationMode>(0))},
    {"setLocalVideoMirrorType#0", [](VexoRtcEngine& e) { e.setLocalVideoMirrorType(Sample<vexortc::MirrorType>(0)); }, Expect("VideoKitImplBase.SetLocalVideoMirrorType", Sample<vexortc::MirrorType>(0))},
    {"enableEffectBeauty#0", [](VexoRtcEngine& e) { e.enableEffectBeauty(Sample<bool>(0)); }, Expect("VideoKitImplBase.EnableEffectBeauty", Sample<bool>(0))},
    {"setBeautyIntensity#0", [](VexoRtcEngine& e) { e.setBeautyIntensity(Sample<vexortc::EffectBeautyMode>(0), Sample<float>(1)); }, Expect("VideoKitImplBase.SetBeautyIntensity", Sample<vexortc::EffectBeautyMode>(0), Sample<float>(1))},
    {"getVideoEffectInterface#0", [](VexoRtcEngine& e) { e.getVideoEffectInterface(); }, Expect("VideoKitImplBase.GetVideoEffectInterface")},
    {"getCameraControl#0", [](VexoRtcEngine& e) { e.getCameraControl(); }, Expect("VideoKitImplBase.GetCameraControl")},
    {"setEncryptInfo#0", [](VexoRtcEngine& e) { e.setEncryptInfo(Sample<vexortc::EncryptType>(0), Sample<const char*>(1), Sample<int>(2)); }, Expect("EngineKitImplBase.SetEncryptInfo", Sample<vexortc::EncryptType>(0), Sample<const char*>(1), Sample<int>(2))},
    {"setCustomizeEncryptHandler#0", [](VexoRtcEngine& e) { e.setCustomizeEncryptHandler(Sample<vexortc::IEncryptHandler*>(0)); }, Expect("EngineKitImplBase.SetCustomizeEncryptHandler", Sample<vexortc::IEncryptHandler*>(0))},
    {"setVideoOrientation#0", [](VexoRtcEngine& e) { e.setVideoOrientation(Sample<vexortc::VideoOrientation>(0)); }, Expect("VideoKitImplBase.SetVideoOrientation", Sample<vexortc::VideoOrientation>(0))},
    {"enableAudioFrameCallback#0", [](VexoRtcEngine& e) { e.enableAudioFrameCallback(Sample<vexortc::AudioFrameCallbackMethod>(0), Sample<vexortc::AudioFormat>(1)); }, Expect("AudioKitImplBase.EnableAudioFrameCallback", Sample<vexortc::AudioFrameCallbackMethod>(0), Sample<vexortc::AudioFormat>(1))},
    {"disableAudioFrameCallback#0", [](VexoRtcEngine& e) { e.disableAudioFrameCallback(Sample<vexortc::AudioFrameCallbackMethod>(0)); }, Expect("AudioKitImplBase.DisableAudioFrameCallback", Sample<vexortc::AudioFrameCallbackMethod>(0))},
    {"registerAudioFrameObserver#0", [](VexoRtcEngine& e) { e.registerAudioFrameObserver(Sample<vexortc::IAudioFrameObserver*>(0)); }, Expect("AudioKitImplBase.RegisterAudioFrameObserver", Sample<vexortc::IAudioFrameObserver*>(0))},
    {"registerLocalAudioProcessor#0", [](VexoRtcEngine& e) { e.registerLocalAudioProcessor(Sample<vexortc::IAudioProcessor*>(0), Sample<vexortc::AudioFormat>(1)); }, Expect("AudioKitImplBase.RegisterLocalAudioProcessor", Sample<vexortc::IAudioProcessor*>(0), Sample<vexortc::AudioFormat>(1))},
    {"registerAudioProcessor#0", [](VexoRtcEngine& e) { e.registerAudioProcessor(Sample<vexortc::IAudioFrameProcessor*>(0)); }, Expect("AudioKitImplBase.RegisterAudioProcessor", Sample<vexortc::IAudioFrameProcessor*>(0))},
    {"enableAudioProcessor#0", [](VexoRtcEngine& e) { e.enableAudioProcessor(Sample<vexortc::AudioProcessorMethod>(0), Sample<vexortc::AudioFormat>(1)); }, Expect("AudioKitImplBase.EnableAudioProcessor", Sample<vexortc::AudioProcessorMethod>(0), Sample<vexortc::AudioFormat>(1))},
    {"disableAudioProcessor#0", [](VexoRtcEngine& e) { e.disableAudioProcessor(Sample<vexortc::AudioProcessorMethod>(0)); }, Expect("AudioKitImplBase.DisableAudioProcessor", Sample<vexortc::AudioProcessorMethod>(0))},
    {"registerVideoFrameObserver#0", [](VexoRtcEngine& e) { e.registerVideoFrameObserver(Sample<vexortc::IVideoFrameObserver*>(0)); }, Expect("VideoKitImplBase.RegisterVideoFrameObserver", Sample<vexortc::IVideoFrameObserver*>(0))},
    {"registerLocalVideoProcessor#0", [](VexoRtcEngine& e) { e.registerLocalVideoProcessor(Sample<vexortc::IVideoProcessor*>(0), Sample<vexortc::VideoPreprocessorConfig>(1)); }, Expect("VideoKitImplBase.RegisterLocalVideoProcessor", Sample<vexortc::IVideoProcessor*>(0), Sample<vexortc::VideoPreprocessorConfig>(1))},
    {"registerMetadataObserver#0", [](VexoRtcEngine& e) { e.registerMetadataObserver(Sample<vexortc::IMetadataObserver*>(0)); }, Expect("VideoKitImplBase.RegisterMetadataObserver", Sample<vexortc::IMetadataObserver*>(0))},
    {"sendSEIMessage#0", [](VexoRtcEngine& e) { e.sendSEIMessage(Sample<vexortc::StreamIndex>(0), Sample<const uint8_t*>(1), Sample<int>(2), Sample<int>(3)); }, Expect("VideoKitImplBase.SendSEIMessage", Sample<vexortc::StreamIndex>(0), Sample<const uint8_t*>(1), Sample<int>(2), Sample<int>(3))},
    {"enableAutoPublish#0", [](VexoRtcEngine& e) { e.enableAutoPublish(Sample<bool>(0)); }, Expect("EngineKitImplBase.EnableAutoPublish", Sample<bool>(0))},
    {"getVideoDeviceManager#0", [](VexoRtcEngine& e) { e.getVideoDeviceManager(); }, Expect("VideoKitImplBase.GetVideoDeviceManager")},
    {"getAudioDeviceManager#0", [](VexoRtcEngine& e) { e.getAudioDeviceManager(); }, Expect("AudioKitImplBase.GetAudioDeviceManager")},
    {"registerRemoteAudioFrameObserver#0", [](VexoRtcEngine& e) { e.registerRemoteAudioFrameObserver(Sample<vexortc::IRemoteAudioFrameObserver*>(0)); }, Expect("AudioKitImplBase.RegisterRemoteAudioFrameObserver", Sample<vexortc::IRemoteAudioFrameObserver*>(0))},
    {"startFileRecording#0", [](VexoRtcEngine& e) { e.startFileRecording(Sample<vexortc::StreamIndex>(0), Sample<vexortc::RecordingConfig>(1), Sample<vexortc::RecordingType>(2)); }, Expect("EngineKitImplBase.StartFileRecording", Sample<vexortc::StreamIndex>(0), Sample<vexortc::RecordingConfig>(1), Sample<vexortc::RecordingType>(2))},
    {"stopFileRecording#0", [](VexoRtcEngine& e) { e.stopFileRecording(Sample<vexortc::StreamIndex>(0)); }, Expect("EngineKitImplBase.StopFileRecording", Sample<vexortc::StreamIndex>(0))},
    {"enableExternalSoundCard#0", [](VexoRtcEngine& e) { e.enableExternalSoundCard(Sample<bool>(0)); }, Expect("AudioKitImplBase.EnableExternalSoundCard", Sample<bool>(0))},
    {"setRuntimeParameters#0", [](VexoRtcEngine& e) { e.setRuntimeParameters(Sample<const char*>(0)); }, Expect("EngineKitImplBase.SetRuntimeParameters", Sample<const char*>(0))},
    {"startASR#0", [](VexoRtcEngine& e) { e.startASR(Sample<vexortc::RTCASRConfig>(0), Sample<vexortc::IRTCASREngineEventHandler*>(1)); }, Expect("AudioKitImplBase.StartASR", Sample<vexortc::RTCASRConfig>(0), Sample<vexortc::IRTCASREngineEventHandler*>(1))},
    {"stopASR#0", [](VexoRtcEngine& e) { e.stopASR(); }, Expect("AudioKitImplBase.StopASR")},
    {"feedback#0", [](VexoRtcEngine& e) { e.feedback(Sample<vexortc::ProblemFeedbackOption*>(0), Sample<int>(1), Sample<const char*>(2)); }, Expect("EngineKitImplBase.FeedBack", Sample<vexortc::ProblemFeedbackOption*>(0), Sample<int>(1), Sample<const char*>(2))},
    {"getAudioMixingManager#0", [](VexoRtcEngine& e) { e.getAudioMixingManager(); }, Expect("AudioKitImplBase.GetAudioMixingManager")},
    {"login#0", [](VexoRtcEngine& e) { e.login(Sample<const char*>(0), Sample<const char*>(1)); }, Expect("RtmKitImplBase.Login", Sample<const char*>(0), Sample<const char*>(1))},
    {"logout#0", [](VexoRtcEngine& e) { e.logout(); }, Expect("RtmKitImplBase.Logout")},
    {"updateLoginToken#0", [](VexoRtcEngine& e) { e.updateLoginToken(Sample<const char*>(0)); }, Expect("RtmKitImplBase.UpdateLoginToken", Sample<const char*>(0))},
    {"setServerParams#0", [](VexoRtcEngine& e) { e.setServerParams(Sample<const char*>(0), Sample<const char*>(1)); }, Expect("RtmKitImplBase.SetServerParams", Sample<const char*>(0), Sample<const char*>(1))},
    {"getPeerOnlineStatus#0", [](VexoRtcEngine& e) { e.getPeerOnlineStatus(Sample<const char*>(0)); }, Expect("RtmKitImplBase.GetPeerOnlineStatus", Sample<const char*>(0))},
    {"sendUserMessageOutsideRoom#0", [](VexoRtcEngine& e) { e.sendUserMessageOutsideRoom(Sample<const char*>(0), Sample<const char*>(1), Sample<vexortc::MessageConfig>(2)); }, Expect("RtmKitImplBase.SendUserMessageOutsideRoom", Sample<const char*>(0), Sample<const char*>(1), Sample<vexortc::MessageConfig>(2))},
    {"sendUserBinaryMessageOutsideRoom#0", [](VexoRtcEngine& e) { e.sendUserBinaryMessageOutsideRoom(Sample<const char*>(0), Sample<int>(1), Sample<const uint8_t*>(2), Sample<vexortc::MessageConfig>(3)); }, Expect("RtmKitImplBase.SendUserBinaryMessageOutsideRoom", Sample<const char*>(0), Sample<int>(1), Sample<const uint8_t*>(2), Sample<vexortc::MessageConfig>(3))},
    {"sendServerMessage#0", [](VexoRtcEngine& e) { e.sendServerMessage(Sample<const char*>(0)); }, Expect("RtmKitImplBase.SendServerMessage", Sample<const char*>(0))},
    {"sendServerBinaryMessage#0", [](VexoRtcEngine& e) { e.sendServerBinaryMessage(Sample<int>(0), Sample<const uint8_t*>(1)); }, Expect("RtmKitImplBase.SendServerBinaryMessage", Sample<int>(0), Sample<const uint8_t*>(1))},
    {"startNetworkDetection#0", [](VexoRtcEngine& e) { e.startNetworkDetection(Sample<bool>(0), Sample<int>(1), Sample<bool>(2), Sample<int>(3)); }, Expect("EngineKitImplBase.StartNetworkDetection", Sample<bool>(0), Sample<int>(1), Sample<bool>(2), Sample<int>(3))},
    {"stopNetworkDetection#0", [](VexoRtcEngine& e) { e.stopNetworkDetection(); }, Expect("EngineKitImplBase.StopNetworkDetection")},
    {"setScreenAudioSourceType#0", [](VexoRtcEngine& e) { e.setScreenAudioSourceType(Sample<vexortc::AudioSourceType>(0)); }, Expect("AudioKitImplBase.SetScreenAudioSourceType", Sample<vexortc::AudioSourceType>(0))},
    {"setScreenAudioStreamIndex#0", [](VexoRtcEngine& e) { e.setScreenAudioStreamIndex(Sample<vexortc::StreamIndex>(0)); }, Expect("AudioKitImplBase.SetScreenAudioStreamIndex", Sample<vexortc::StreamIndex>(0))},
    {"startScreenAudioCapture#0", [](VexoRtcEngine& e) { e.startScreenAudioCapture(); }, Expect("AudioKitImplBase.StartScreenAudioCapture")},
    {"startScreenAudioCapture#1", [](VexoRtcEngine& e) { e.startScreenAudioCapture(Sample<const char*>(0)); }, Expect("AudioKitImplBase.StartScreenAudioCapture", Sample<const char*>(0))},
    {"stopScreenAudioCapture#0", [](VexoRtcEngine& e) { e.stopScreenAudioCapture(); }, Expect("AudioKitImplBase.StopScreenAudioCapture")},
    {"pushScreenAudioFrame#0", [](VexoRtcEngine& e) { e.pushScreenAudioFrame(Sample<vexortc::IAudioFrame*>(0)); }, Expect("AudioKitImplBase.PushScreenAudioFrame", Sample<vexortc::IAudioFrame*>(0))},
    {"setExtensionConfig#0", [](VexoRtcEngine& e) { e.setExtensionConfig(Sample<const char*>(0)); }, Expect("EngineKitImplBase.SetExtensionConfig", Sample<const char*>(0))},
    {"sendScreenCaptureExtensionMessage#0", [](VexoRtcEngine& e) { e.sendScreenCaptureExtensionMessage(Sample<const char*>(0), Sample<size_t>(1)); }, Expect("EngineKitImplBase.SendScreenCaptureExtensionMessage", Sample<const char*>(0), Sample<size_t>(1))},
    {"startScreenCapture#0", [](VexoRtcEngine& e) { e.startScreenCapture(Sample<vexortc::ScreenMediaType>(0), Sample<const char*>(1)); }, Expect("EngineKitImplBase.StartScreenCaptureOfBundle", Sample<vexortc::ScreenMediaType>(0), Sample<const char*>(1))},
    {"startScreenCapture#1", [](VexoRtcEngine& e) { e.startScreenCapture(Sample<vexortc::ScreenMediaType>(0), Sample<void*>(1)); }, Expect("EngineKitImplBase.StartScreenCapture", Sample<vexortc::ScreenMediaType>(0), Sample<void*>(1))},
    {"updateScreenCapture#0", [](VexoRtcEngine& e) { e.updateScreenCapture(Sample<vexortc::ScreenMediaType>(0)); }, Expect("EngineKitImplBase.UpdateScreenCapture", Sample<vexortc::ScreenMediaType>(0))},
    {"enableAudioPropertiesReport#0", [](VexoRtcEngine& e) { e.enableAudioPropertiesReport(Sample<vexortc::AudioPropertiesConfig>(0)); }, Expect("AudioKitImplBase.EnableAudioPropertiesReport", Sample<vexortc::AudioPropertiesConfig>(0))},
    {"enableVocalInstrumentBalance#0", [](VexoRtcEngine& e) { e.enableVocalInstrumentBalance(Sample<bool>(0)); }, Expect("AudioKitImplBase.EnableVocalInstrumentBalance", Sample<bool>(0))},
    {"enablePlaybackDucking#0", [](VexoRtcEngine& e) { e.enablePlaybackDucking(Sample<bool>(0)); }, Expect("AudioKitImplBase.EnablePlaybackDucking", Sample<bool>(0))},
    {"registerLocalEncodedVideoFrameObserver#0", [](VexoRtcEngine& e) { e.registerLocalEncodedVideoFrameObserver(Sample<vexortc::ILocalEncodedVideoFrameObserver*>(0)); }, Expect("VideoKitImplBase.RegisterLocalEncodedVideoFrameObserver", Sample<vexortc::ILocalEncodedVideoFrameObserver*>(0))},
    {"registerRemoteEncodedVideoFrameObserver#0", [](VexoRtcEngine& e) { e.registerRemoteEncodedVideoFrameObserver(Sample<vexortc::IRemoteEncodedVideoFrameObserver*>(0)); }, Expect("VideoKitImplBase.RegisterRemoteEncodedVideoFrameObserver", Sample<vexortc::IRemoteEncodedVideoFrameObserver*>(0))},
    {"setExternalVideoEncoderEventHandler#0", [](VexoRtcEngine& e) { e.setExternalVideoEncoderEventHandler(Sample<vexortc::IExternalVideoEncoderEventHandler*>(0)); }, Expect("VideoKitImplBase.SetExternalVideoEncoderEventHandler", Sample<vexortc::IExternalVideoEncoderEventHandler*>(0))},
    {"pushExternalEncodedVideoFrame#0", [](VexoRtcEngine& e) { e.pushExternalEncodedVideoFrame(Sample<vexortc::StreamIndex>(0), Sample<int>(1), Sample<vexortc::IEncodedVideoFrame*>(2)); }, Expect("VideoKitImplBase.PushExternalEncodedVideoFrame", Sample<vexortc::StreamIndex>(0), Sample<int>(1), Sample<vexortc::IEncodedVideoFrame*>(2))},
    {"setVideoDecoderConfig#0", [](VexoRtcEngine& e) { e.setVideoDecoderConfig(Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::VideoDecoderConfig>(1)); }, Expect("VideoKitImplBase.SetVideoDecoderConfig", Sample<vexortc::RemoteStreamKey>(0), Sample<vexortc::VideoDecoderConfig>(1))},
    {"requestRemoteVideoKeyFrame#0", [](VexoRtcEngine& e) { e.requestRemoteVideoKeyFrame(Sample<vexortc::RemoteStreamKey>(0)); }, Expect("VideoKitImplBase.RequestRemoteVideoKeyFrame", Sample<vexortc::RemoteStreamKey>(0))},
    {"sendStreamSyncInfo#0", [](VexoRtcEngine& e) { e.sendStreamSyncInfo(Sample<const uint8_t*>(0), Sample<int32_t>(1), Sample<vexortc::StreamSycnInfoConfig>(2)); }, Expect("AudioKitImplBase.SendStreamSyncInfo", Sample<const uint8_t*>(0), Sample<int32_t>(1), Sample<vexortc::StreamSycnInfoConfig>(2))},
    {"setLocalVoicePitch#0", [](VexoRtcEngine& e) { e.setLocalVoicePitch(Sample<int>(0)); }, Expect("AudioKitImplBase.SetLocalVoicePitch", Sample<int>(0))},
    {"muteAudioPlayback#0", [](VexoRtcEngine& e) { e.muteAudioPlayback(Sample<vexortc::MuteState>(0)); }, Expect("AudioKitImplBase.MuteAudioPlayback", Sample<vexortc::MuteState>(0))},
    {"startPlayPublicStream#0", [](VexoRtcEngine& e) { e.startPlayPublicStream(Sample<const char*>(0)); }, Expect("EngineKitImplBase.StartPlayPublicStream", Sample<const char*>(0))},
    {"stopPlayPublicStream#0", [](VexoRtcEngine& e) { e.stopPlayPublicStream(Sample<const char*>(0)); }, Expect("EngineKitImplBase.StopPlayPublicStream", Sample<const char*>(0))},
    {"setPublicStreamVideoCanvas#0", [](VexoRtcEngine& e) { e.setPublicStreamVideoCanvas(Sample<const char*>(0), Sample<vexortc::VideoCanvas>(1)); }, Expect("VideoKitImplBase.SetPublicStreamVideoCanvas", Sample<const char*>(0), Sample<vexortc::VideoCanvas>(1))},
    {"setPublicStreamVideoSink#0", [](VexoRtcEngine& e) { e.setPublicStreamVideoSink(Sample<const char*>(0), Sample<vexortc::IVideoSink*>(1), Sample<vexortc::IVideoSink::PixelFormat>(2)); }, Expect("VideoKitImplBase.SetPublicStreamVideoSink", Sample<const char*>(0), Sample<vexortc::IVideoSink*>(1), Sample<vexortc::IVideoSink::PixelFormat>(2))},
    {"setVideoWatermark#0", [](VexoRtcEngine& e) { e.setVideoWatermark(Sample<vexortc::StreamIndex>(0), Sample<const char*>(1), Sample<vexortc::RTCWatermarkConfig>(2)); }, Expect("VideoKitImplBase.SetVideoWatermark", Sample<vexortc::StreamIndex>(0), Sample<const char*>(1), Sample<vexortc::RTCWatermarkConfig>(2))},
    {"clearVideoWatermark#0", [](VexoRtcEngine& e) { e.clearVideoWatermark(Sample<vexortc::StreamIndex>(0)); }, Expect("VideoKitImplBase.ClearVideoWatermark", Sample<vexortc::StreamIndex>(0))},
    {"setRemoteVideoConfig#0", [](VexoRtcEngine& e) { e.setRemoteVideoConfig(Sample<const char*>(0), Sample<vexortc::RemoteVideoConfig>(1)); }, Expect("VideoKitImplBase.SetRemoteVideoConfig", Sample<const char*>(0), Sample<vexortc::RemoteVideoConfig>(1))},
    {"startLiveTranscoding#0", [](VexoRtcEngine& e) { e.startLiveTranscoding(Sample<const char*>(0), Sample<vexortc::ITranscoderParam*>(1), Sample<vexortc::ITranscoderObserver*>(2)); }, Expect("EngineKitImplBase.StartLiveTranscoding", Sample<const char*>(0), Sample<vexortc::ITranscoderParam*>(1), Sample<vexortc::ITranscoderObserver*>(2))},
    {"stopLiveTranscoding#0", [](VexoRtcEngine& e) { e.stopLiveTranscoding(Sample<const char*>(0)); }, Expect("EngineKitImplBase.StopLiveTranscoding", Sample<const char*>(0))},
    {"updateLiveTranscoding#0", [](VexoRtcEngine& e) { e.updateLiveTranscoding(Sample<const char*>(0), Sample<vexortc::ITranscoderParam*>(1)); }, Expect("EngineKitImplBase.UpdateLiveTranscoding", Sample<const char*>(0), Sample<vexortc::ITranscoderParam*>(1))},
    {"startPushPublicStream#0", [](VexoRtcEngine& e) { e.startPushPublicStream(Sample<const char*>(0), Sample<vexortc::IPublicStreamParam*>(1)); }, Expect("EngineKitImplBase.StartPushPublicStream", Sample<const char*>(0), Sample<vexortc::IPublicStreamParam*>(1))},
    {"stopPushPublicStream#0", [](VexoRtcEngine& e) { e.stopPushPublicStream(Sample<const char*>(0)); }, Expect("EngineKitImplBase.StopPushPublicStream", Sample<const char*>(0))},
    {"updatePublicStreamParam#0", [](VexoRtcEngine& e) { e.updatePublicStreamParam(Sample<const char*>(0), Sample<vexortc::IPublicStreamParam*>(1)); }, Expect("EngineKitImplBase.UpdatePublicStreamParam", Sample<const char*>(0), Sample<vexortc::IPublicStreamParam*>(1))},
  };
  for (const ForwarderCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.call(*rtc_engine_);
    std::vector<std::string> calls = log_.TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front(), c.expected);
  }
}

TEST_F(RtcEngineForwardersTest, ResultsOfTheKitComeBackUnchanged) {
  EXPECT_EQ(rtc_engine_->getAudioMixingDuration(), KitCallResult<int>());
  EXPECT_EQ(rtc_engine_->login("token", "uid"), KitCallResult<int64_t>());
  EXPECT_EQ(rtc_engine_->getAudioDeviceManager(),
            KitCallResult<vexortc::IAudioDeviceManager*>());
  EXPECT_EQ(rtc_engine_->getAudioRoute(), KitCallResult<vexortc::AudioRoute>());
  EXPECT_EQ(rtc_engine_->pullExternalAudioDevicePlaybackData(nullptr, 480),
            KitCallResult<bool>());
}

}  // namespace rtc_engine_forwarders_test
}  // namespace test
}  // namespace vexo
