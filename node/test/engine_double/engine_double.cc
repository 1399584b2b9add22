// A stand-in for the framework's engine in the add-on's tests and benchmark,
// preloaded into node (LD_PRELOAD) so that its createDAREvuro and
// destroyDAREvuro take the place of the framework's. It records the calls
// that the tests look at, one line each, in the file named by
// VEXO_ENGINE_DOUBLE_RECORD (nothing when unset), and it refuses to build an
// engine when VEXO_ENGINE_DOUBLE_FAIL is 1. Every other operation answers
// the zero value of its type.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vexortc/vexo_rtc_audio_device_manager.h"
#include "vexortc/vexo_rtc_audio_mixing_manager.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_device_collection.h"
#include "vexortc/vexo_rtc_video_device_manager.h"

using namespace vexortc;

namespace {

std::mutex& DoubleLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

void Record(const std::string& line) {
  const char* path = getenv("VEXO_ENGINE_DOUBLE_RECORD");
  if (path == nullptr || path[0] == '\0')
    return;
  std::lock_guard<std::mutex> hold(DoubleLock());
  FILE* file = fopen(path, "a");
  if (file == nullptr)
    return;
  fprintf(file, "%s\n", line.c_str());
  fclose(file);
}

std::string Text(const char* text) {
  return text == nullptr ? "(null)" : text;
}

// A device list: records its release under `name`.
class CollectionDouble : public IDeviceCollection {
 public:
  struct Device {
    std::string name;
    std::string id;
  };
  CollectionDouble(std::string name, std::vector<Device> devices)
      : name_(std::move(name)), devices_(std::move(devices)) {}
  int getCount() override { return static_cast<int>(devices_.size()); }
  int getDevice(int index, DeviceCollectionEntry* entry) override { return -1; }
  // Writes the texts as they are: one of kDeviceTextSize octets or more
  // fills the whole buffer without terminator.
  int getDevice(int index, char* name, char* id) override {
    if (index < 0 || index >= getCount())
      return -1;
    Fill(name, devices_[index].name);
    Fill(id, devices_[index].id);
    return 0;
  }
  void release() override {
    Record("release " + name_);
    delete this;
  }

 private:
  static void Fill(char* buffer, const std::string& text) {
    size_t n = std::min(text.size(), static_cast<size_t>(kDeviceTextSize));
    memcpy(buffer, text.data(), n);
    if (n < static_cast<size_t>(kDeviceTextSize))
      buffer[n] = '\0';
  }
  std::string name_;
  std::vector<Device> devices_;
};

// The engine's audio device manager: two speakers (the second with a name
// of 600 octets), no microphone; records each call.
class AudioDevicesDouble : public IAudioDeviceManager {
 public:
  IDeviceCollection* enumerateAudioPlaybackDevices() override {
    Record("enumerateAudioPlaybackDevices");
    return new CollectionDouble(
        "playback",
        {{"Null Sink A", "sink-a"}, {std::string(600, 'n'), "sink-b"}});
  }
  IDeviceCollection* enumerateAudioCaptureDevices() override {
    Record("enumerateAudioCaptureDevices");
    return new CollectionDouble("capture", {});
  }
  void followSystemPlaybackDevice(bool followed) override {
    Record("followSystemPlaybackDevice " + std::to_string(followed));
  }
  void followSystemCaptureDevice(bool followed) override {
    Record("followSystemCaptureDevice " + std::to_string(followed));
  }
  int setAudioPlaybackDevice(const char* device_id) override {
    Record("setAudioPlaybackDevice " + Text(device_id));
    return 51;
  }
  int setAudioCaptureDevice(const char* device_id) override {
    Record("setAudioCaptureDevice " + Text(device_id));
    return 52;
  }
  int setAudioPlaybackDeviceVolume(unsigned int volume) override {
    Record("setAudioPlaybackDeviceVolume " + std::to_string(volume));
    return 53;
  }
  // Writes 37.
  int getAudioPlaybackDeviceVolume(unsigned int* volume) override {
    Record("getAudioPlaybackDeviceVolume");
    *volume = 37;
    return 0;
  }
  int setAudioCaptureDeviceVolume(unsigned int volume) override {
    Record("setAudioCaptureDeviceVolume " + std::to_string(volume));
    return 54;
  }
  // Fails before writing.
  int getAudioCaptureDeviceVolume(unsigned int* volume) override {
    Record("getAudioCaptureDeviceVolume");
    return -1;
  }
  int setAudioPlaybackDeviceMute(bool mute) override {
    Record("setAudioPlaybackDeviceMute " + std::to_string(mute));
    return 55;
  }
  int getAudioPlaybackDeviceMute(bool* mute) override {
    Record("getAudioPlaybackDeviceMute");
    *mute = true;
    return 0;
  }
  int setAudioCaptureDeviceMute(bool mute) override {
    Record("setAudioCaptureDeviceMute " + std::to_string(mute));
    return 56;
  }
  int getAudioCaptureDeviceMute(bool* mute) override {
    Record("getAudioCaptureDeviceMute");
    return -1;
  }
  int getAudioPlaybackDevice(char device_id[kDeviceTextSize]) override {
    Record("getAudioPlaybackDevice");
    strcpy(device_id, "sink-a");
    return 0;
  }
  // Fills the whole buffer without terminator.
  int getAudioCaptureDevice(char device_id[kDeviceTextSize]) override {
    Record("getAudioCaptureDevice");
    memset(device_id, 'm', kDeviceTextSize);
    return 0;
  }
  int initAudioPlaybackDeviceForTest(const char* device_id) override {
    Record("initAudioPlaybackDeviceForTest " + Text(device_id));
    return 31;
  }
  int initAudioCaptureDeviceForTest(const char* device_id) override {
    Record("initAudioCaptureDeviceForTest " + Text(device_id));
    return 32;
  }
  int startAudioPlaybackDeviceTest(const char* test_audio_file_path,
                                   int indication_interval) override {
    Record("startAudioPlaybackDeviceTest " + Text(test_audio_file_path) + " " +
           std::to_string(indication_interval));
    return 57;
  }
  int stopAudioPlaybackDeviceTest() override {
    Record("stopAudioPlaybackDeviceTest");
    return -1;
  }
  int startAudioDeviceRecordTest(int indication_interval) override { return 0; }
  int stopAudioDeviceRecordAndPlayTest() override { return 0; }
  int stopAudioDevicePlayTest() override { return 0; }
};

// The five fields of an encoder record, in their order.
template <typename Config>
std::string Encoder(const Config& c) {
  return std::to_string(c.width) + " " + std::to_string(c.height) + " " +
         std::to_string(c.frame_rate) + " " + std::to_string(c.max_bitrate) +
         " " + std::to_string(c.encoder_preference);
}

// The engine's video device manager: one camera, none with
// VEXO_ENGINE_DOUBLE_NO_CAMERA=1.
class VideoDevicesDouble : public IVideoDeviceManager {
 public:
  IDeviceCollection* enumerateVideoCaptureDevices() override {
    Record("enumerateVideoCaptureDevices");
    const char* none = getenv("VEXO_ENGINE_DOUBLE_NO_CAMERA");
    if (none != nullptr && strcmp(none, "1") == 0)
      return new CollectionDouble("cameras", {});
    return new CollectionDouble("cameras", {{"Test Camera", "/dev/video9"}});
  }
  int setVideoCaptureDevice(const char* device_id) override {
    Record("setVideoCaptureDevice " + Text(device_id));
    return device_id == nullptr || device_id[0] == '\0' ? -1 : 0;
  }
  int getVideoCaptureDevice(char device_id[kDeviceTextSize]) override {
    Record("getVideoCaptureDevice");
    strcpy(device_id, "/dev/video9");
    return 0;
  }
};

// The engine's audio mixing manager: records each call; the getters answer
// -1 for mixing ids below 1 (none in use), else a value made from the id.
class MixingDouble : public IAudioMixingManager {
 public:
  void startAudioMixing(int mix_id,
                        const char* file_path,
                        const AudioMixingConfig& config) override {
    Record("startAudioMixing " + std::to_string(mix_id) + " " +
           Text(file_path) + " " + std::to_string(config.type) + " " +
           std::to_string(config.play_count) + " " +
           std::to_string(config.position) + " " +
           std::to_string(config.callback_on_progress_interval));
  }
  void stopAudioMixing(int mix_id) override { Id("stopAudioMixing", mix_id); }
  void pauseAudioMixing(int mix_id) override { Id("pauseAudioMixing", mix_id); }
  void resumeAudioMixing(int mix_id) override {
    Id("resumeAudioMixing", mix_id);
  }
  void preloadAudioMixing(int mix_id, const char* file_path) override {
    Record("preloadAudioMixing " + std::to_string(mix_id) + " " +
           Text(file_path));
  }
  void unloadAudioMixing(int mix_id) override {
    Id("unloadAudioMixing", mix_id);
  }
  void setAudioMixingVolume(int mix_id,
                            int volume,
                            AudioMixingType type) override {
    Record("setAudioMixingVolume " + std::to_string(mix_id) + " " +
           std::to_string(volume) + " " +
           std::to_string(static_cast<int>(type)));
  }
  int getAudioMixingDuration(int mix_id) override {
    Id("getAudioMixingDuration", mix_id);
    return mix_id < 1 ? -1 : mix_id * 1000;
  }
  int getAudioMixingCurrentPosition(int mix_id) override {
    Id("getAudioMixingCurrentPosition", mix_id);
    return mix_id < 1 ? -1 : mix_id * 10;
  }
  void setAudioMixingPosition(int mix_id, int position) override {
    Pair("setAudioMixingPosition", mix_id, std::to_string(position));
  }
  void setAudioMixingDualMonoMode(int mix_id,
                                  AudioMixingDualMonoMode mode) override {
    Pair("setAudioMixingDualMonoMode", mix_id,
         std::to_string(static_cast<int>(mode)));
  }
  void setAudioMixingPitch(int mix_id, int pitch) override {
    Pair("setAudioMixingPitch", mix_id, std::to_string(pitch));
  }
  int setAudioMixingPlaybackSpeed(int mix_id, int speed) override {
    Pair("setAudioMixingPlaybackSpeed", mix_id, std::to_string(speed));
    return 11;
  }
  void setAudioMixingProgressInterval(int mix_id, int64_t interval) override {
    Pair("setAudioMixingProgressInterval", mix_id, std::to_string(interval));
  }
  void setAudioMixingLoudness(int mix_id, float loudness) override {
    char text[32];
    snprintf(text, sizeof(text), "%.9g", static_cast<double>(loudness));
    Pair("setAudioMixingLoudness", mix_id, text);
  }
  void enableAudioMixingFrame(int mix_id, AudioMixingType type) override {}
  void disableAudioMixingFrame(int mix_id) override {}
  int pushAudioMixingFrame(int mix_id, IAudioFrame* frame) override {
    return 0;
  }
  int getAudioTrackCount(int mix_id) override {
    Id("getAudioTrackCount", mix_id);
    return mix_id < 1 ? -1 : 2;
  }
  void selectAudioTrack(int mix_id, int audioTrackIndex) override {
    Pair("selectAudioTrack", mix_id, std::to_string(audioTrackIndex));
  }

 private:
  static void Id(const char* name, int mix_id) {
    Record(std::string(name) + " " + std::to_string(mix_id));
  }
  static void Pair(const char* name, int mix_id, const std::string& value) {
    Record(std::string(name) + " " + std::to_string(mix_id) + " " + value);
  }
};

class EngineDouble : public IDAREvuro {
 public:
  int feedback(ProblemFeedbackOption* type,
               int count,
               const char* problem_desc) override {
    std::string line = "feedback " + std::to_string(count);
    for (int i = 0; i < count; ++i)
      line += " " + std::to_string(static_cast<int>(type[i]));
    line += " desc=" + Text(problem_desc);
    Record(line);
    return 7;
  }
  NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) override {
    Record("startNetworkDetection " + std::to_string(is_test_uplink) + " " +
           std::to_string(expected_uplink_bitrate) + " " +
           std::to_string(is_test_downlink) + " " +
           std::to_string(expected_downlink_bitrate));
    return kNetworkDetectionStartReturnStarted;
  }
  void stopNetworkDetection() override { Record("stopNetworkDetection"); }
  void setRuntimeParameters(const char* json_string) override {
    Record("setRuntimeParameters " + Text(json_string));
  }
  int setRemoteUserPriority(const char* room_id,
                            const char* user_id,
                            RemoteUserPriority priority) override {
    Record("setRemoteUserPriority " + Text(room_id) + " " + Text(user_id) +
           " " + std::to_string(static_cast<int>(priority)));
    return 5;
  }
  int setBusinessId(const char* business_id) override {
    Record("setBusinessId " + Text(business_id));
    return -6002;
  }
  bool registerAudioFrameObserver(IAudioFrameObserver* observer) override {
    Record(std::string("registerAudioFrameObserver ") +
           (observer != nullptr ? "set" : "null"));
    return true;
  }
  void registerVideoFrameObserver(IVideoFrameObserver* observer) override {
    Record(std::string("registerVideoFrameObserver ") +
           (observer != nullptr ? "set" : "null"));
  }

  // Everything else.
  void setCaptureVolume(StreamIndex index, int volume) override {
    Record("setCaptureVolume " + std::to_string(static_cast<int>(index)) + " " +
           std::to_string(volume));
  }
  void setPlaybackVolume(int volume) override {
    Record("setPlaybackVolume " + std::to_string(volume));
  }
  void setEarMonitorMode(EarMonitorMode mode) override {}
  void setEarMonitorVolume(int volume) override {}
  void startAudioCapture() override { Record("startAudioCapture"); }
  void stopAudioCapture() override { Record("stopAudioCapture"); }
  void setAudioScenario(AudioScenarioType scenario) override {}
  void setVoiceChangerType(VoiceChangerType voice_changer) override {
    Record("setVoiceChangerType " +
           std::to_string(static_cast<int>(voice_changer)));
  }
  void setVoiceReverbType(VoiceReverbType voice_reverb) override {
    Record("setVoiceReverbType " +
           std::to_string(static_cast<int>(voice_reverb)));
  }
  void setAudioProfile(AudioProfileType audio_profile) override {
    Record("setAudioProfile " +
           std::to_string(static_cast<int>(audio_profile)));
  }
  int setAudioSourceType(AudioSourceType type) override { return int{}; }
  int setAudioRenderType(AudioRenderType type) override { return int{}; }
  int pushExternalAudioFrame(IAudioFrame* audio_frame) override {
    return int{};
  }
  int pullExternalAudioFrame(IAudioFrame* audio_frame) override {
    return int{};
  }
  void startVideoCapture() override { Record("startVideoCapture"); }
  void stopVideoCapture() override { Record("stopVideoCapture"); }
  int setVideoCaptureConfig(const VideoCaptureConfig& config) override {
    Record("setVideoCaptureConfig " +
           std::to_string(config.capture_preference) + " " +
           std::to_string(config.width) + " " + std::to_string(config.height) +
           " " + std::to_string(config.frame_rate));
    return 13;
  }
  int enableSimulcastMode(bool enabled) override {
    Record("enableSimulcastMode " + std::to_string(enabled));
    return 43;
  }
  int setMaxVideoEncoderConfig(
      const VideoEncoderConfig& max_solution) override {
    Record("setMaxVideoEncoderConfig " + Encoder(max_solution));
    return 11;
  }
  // As the engine: 1 to 4 entries are taken (0), more are refused (-1).
  int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                            int solution_num) override {
    std::string line = "setVideoEncoderConfig " + std::to_string(solution_num);
    for (int i = 0; i < solution_num; ++i)
      line += " [" + Encoder(channel_solutions[i]) + "]";
    Record(line);
    return solution_num >= 1 && solution_num <= 4 ? 0 : -1;
  }
  int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) override {
    Record("setScreenVideoEncoderConfig " + Encoder(screen_solution));
    return 12;
  }
  int setVideoEncoderConfig(StreamIndex index,
                            const VideoEncoderConfig* solutions,
                            int solution_num) override {
    return int{};
  }
  int setLocalVideoCanvas(StreamIndex index,
                          const VideoCanvas& canvas) override {
    return int{};
  }
  void updateLocalVideoCanvas(StreamIndex index,
                              RenderMode render_mode,
                              uint32_t background_color) override {}
  void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                  const VideoCanvas& canvas) override {}
  void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                     RenderMode render_mode,
                                     uint32_t background_color) override {}
  void setLocalVideoSink(StreamIndex index,
                         IVideoSink* video_sink,
                         IVideoSink::PixelFormat required_format) override {}
  void setRemoteVideoSink(RemoteStreamKey stream_key,
                          IVideoSink* video_sink,
                          IVideoSink::PixelFormat required_format) override {}
  void forwardToScreenStream(const void* data,
                             int samples_per_channel,
                             int reserved,
                             int channels,
                             int sample_rate) override {}
  int switchCamera(CameraID camera_id) override {
    Record("switchCamera " + std::to_string(static_cast<int>(camera_id)));
    return 9;
  }
  bool pushScreenCaptureFrame(IVideoFrame* frame) override { return bool{}; }
  void updateScreenCaptureRegion(const Rectangle& region_rect) override {}
  int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) override {
    return int{};
  }
  void stopScreenVideoCapture() override {}
  void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) override {}
  void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) override {}
  void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) override {}
  IScreenCaptureSourceList* getScreenCaptureSourceList() override {
    return nullptr;
  }
  IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                            void* source_id,
                            int max_width,
                            int max_height) override {
    return nullptr;
  }
  IVideoFrame* getWindowAppIcon(void* source_id,
                                int max_width,
                                int max_height) override {
    return nullptr;
  }
  void setVideoSourceType(StreamIndex index, VideoSourceType type) override {}
  bool pushExternalVideoFrame(IVideoFrame* frame) override { return bool{}; }
  void reservedOperation() override {}
  int setAudioPlaybackDevice(AudioPlaybackDevice device) override {
    return int{};
  }
  int setAudioRoute(AudioRoute route) override { return int{}; }
  int setDefaultAudioRoute(AudioRoute route) override { return int{}; }
  AudioRoute getAudioRoute() override { return AudioRoute{}; }
  IRTCRoom* createRTCRoom(const char* room_id) override { return nullptr; }
  int setPublishFallbackOption(PublishFallbackOption option) override {
    Record("setPublishFallbackOption " +
           std::to_string(static_cast<int>(option)));
    return 41;
  }
  int setSubscribeFallbackOption(SubscribeFallbackOption option) override {
    Record("setSubscribeFallbackOption " +
           std::to_string(static_cast<int>(option)));
    return 42;
  }
  int setVideoRotationMode(VideoRotationMode rotation_mode) override {
    return int{};
  }
  void setLocalVideoMirrorType(MirrorType mirror_type) override {
    Record("setLocalVideoMirrorType " +
           std::to_string(static_cast<int>(mirror_type)));
  }
  IVideoEffect* getVideoEffectInterface() override { return nullptr; }
  int enableEffectBeauty(bool enable) override { return int{}; }
  int setBeautyIntensity(EffectBeautyMode beauty_mode,
                         float intensity) override {
    return int{};
  }
  void setVideoOrientation(VideoOrientation orientation) override {}
  ICameraControl* getCameraControl() override { return nullptr; }
  void setEncryptInfo(EncryptType aes_type,
                      const char* key,
                      int key_size) override {}
  void setCustomizeEncryptHandler(IEncryptHandler* handler) override {}
  void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                AudioFormat format) override {}
  void disableAudioFrameCallback(AudioFrameCallbackMethod method) override {}
  int registerLocalAudioProcessor(IAudioProcessor* processor,
                                  AudioFormat audio_format) override {
    return int{};
  }
  void registerAudioProcessor(IAudioFrameProcessor* processor) override {}
  int enableAudioProcessor(AudioProcessorMethod method,
                           AudioFormat format) override {
    return int{};
  }
  int disableAudioProcessor(AudioProcessorMethod method) override {
    return int{};
  }
  bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                   VideoPreprocessorConfig config) override {
    return bool{};
  }
  // As the engine: 1 to 4096 octets and a repeat count of at least 0.
  // Records the octets in hex up to 32 of them.
  int sendSEIMessage(StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count) override {
    std::string line =
        "sendSEIMessage " + std::to_string(static_cast<int>(stream_index)) +
        " " + std::to_string(length) + " " + std::to_string(repeat_count);
    if (message != nullptr && length > 0 && length <= 32) {
      line += " ";
      char hex[3];
      for (int i = 0; i < length; ++i) {
        snprintf(hex, sizeof(hex), "%02x", message[i]);
        line += hex;
      }
    }
    Record(line);
    bool valid = message != nullptr && length >= 1 && length <= 4096 &&
                 repeat_count >= 0;
    return valid ? 0 : -1;
  }
  IVideoDeviceManager* getVideoDeviceManager() override {
    const char* none = getenv("VEXO_ENGINE_DOUBLE_NO_AUDIO_DEVICES");
    if (none != nullptr && strcmp(none, "1") == 0)
      return nullptr;
    return &video_devices_;
  }
  IAudioDeviceManager* getAudioDeviceManager() override {
    // VEXO_ENGINE_DOUBLE_NO_AUDIO_DEVICES=1: an engine without audio devices.
    const char* none = getenv("VEXO_ENGINE_DOUBLE_NO_AUDIO_DEVICES");
    if (none != nullptr && strcmp(none, "1") == 0)
      return nullptr;
    return &audio_devices_;
  }
  void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) override {}
  int startFileRecording(StreamIndex type,
                         RecordingConfig config,
                         RecordingType recording_type) override {
    return int{};
  }
  void stopFileRecording(StreamIndex type) override {}
  int enableExternalSoundCard(bool enable) override { return int{}; }
  int startASR(const RTCASRConfig& asr_config,
               IRTCASREngineEventHandler* handler) override {
    return int{};
  }
  int stopASR() override { return int{}; }
  IAudioMixingManager* getAudioMixingManager() override {
    // VEXO_ENGINE_DOUBLE_NO_MIXING=1: an engine without mixing manager.
    const char* none = getenv("VEXO_ENGINE_DOUBLE_NO_MIXING");
    if (none != nullptr && strcmp(none, "1") == 0)
      return nullptr;
    return &mixing_;
  }
  int64_t login(const char* token, const char* uid) override {
    return int64_t{};
  }
  void logout() override {}
  void updateLoginToken(const char* token) override {}
  void setServerParams(const char* signature, const char* url) override {}
  void getPeerOnlineStatus(const char* peer_user_id) override {}
  int64_t sendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     MessageConfig config) override {
    return int64_t{};
  }
  int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                           int length,
                                           const uint8_t* message,
                                           MessageConfig config) override {
    return int64_t{};
  }
  int64_t sendServerMessage(const char* message) override { return int64_t{}; }
  int64_t sendServerBinaryMessage(int length, const uint8_t* message) override {
    return int64_t{};
  }
  void setScreenAudioSourceType(AudioSourceType source_type) override {}
  void setScreenAudioStreamIndex(StreamIndex index) override {
    Record("setScreenAudioStreamIndex " +
           std::to_string(static_cast<int>(index)));
  }
  void startScreenAudioCapture() override { Record("startScreenAudioCapture"); }
  void startScreenAudioCapture(const char device_id[512]) override {
    // The whole 512-octet buffer is the engine's to read: record its text
    // and whether it ends inside the buffer.
    size_t length = strnlen(device_id, 512);
    Record("startScreenAudioCapture device=" + std::string(device_id, length) +
           " length=" + std::to_string(length));
  }
  void stopScreenAudioCapture() override { Record("stopScreenAudioCapture"); }
  int pushScreenAudioFrame(IAudioFrame* frame) override { return int{}; }
  void setExtensionConfig(const char* group_id) override {}
  void sendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override {}
  void startScreenCapture(ScreenMediaType type,
                          const char* bundle_id) override {}
  void startScreenCapture(ScreenMediaType type, void* context) override {}
  int startLiveTranscoding(const char* task_id,
                           ITranscoderParam* param,
                           ITranscoderObserver* observer) override {
    return int{};
  }
  int stopLiveTranscoding(const char* task_id) override { return int{}; }
  int updateLiveTranscoding(const char* task_id,
                            ITranscoderParam* param) override {
    return int{};
  }
  void startPushSingleStreamToCDN(
      const char* task_id,
      const PushSingleStreamParam& param,
      IPushSingleStreamToCDNObserver* observer) override {}
  void stopPushStreamToCDN(const char* task_id) override {}
  int startPushPublicStream(const char* public_stream_id,
                            IPublicStreamParam* param) override {
    return int{};
  }
  int stopPushPublicStream(const char* public_stream_id) override {
    return int{};
  }
  int updatePublicStreamParam(const char* public_stream_id,
                              IPublicStreamParam* param) override {
    return int{};
  }
  void updateScreenCapture(ScreenMediaType type) override {}
  void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) override {
    Record("enableAudioPropertiesReport " + std::to_string(config.interval) +
           " " + std::to_string(config.enable_spectrum) + " " +
           std::to_string(config.enable_vad));
  }
  void setRemoteAudioPlaybackVolume(const char* room_id,
                                    const char* user_id,
                                    int volume) override {
    Record("setRemoteAudioPlaybackVolume " + Text(room_id) + " " +
           Text(user_id) + " " + std::to_string(volume));
  }
  void enableVocalInstrumentBalance(bool enable) override {
    Record("enableVocalInstrumentBalance " + std::to_string(enable));
  }
  void enablePlaybackDucking(bool enable) override {}
  bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) override {
    return bool{};
  }
  bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) override {
    return bool{};
  }
  bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) override {
    return bool{};
  }
  bool pushExternalEncodedVideoFrame(
      StreamIndex index,
      int video_index,
      IEncodedVideoFrame* video_stream) override {
    return bool{};
  }
  void setVideoDecoderConfig(RemoteStreamKey key,
                             VideoDecoderConfig config) override {}
  int requestRemoteVideoKeyFrame(const RemoteStreamKey& stream_info) override {
    return int{};
  }
  int sendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const StreamSycnInfoConfig& info) override {
    return int{};
  }
  void setLocalVoicePitch(int pitch) override {
    Record("setLocalVoicePitch " + std::to_string(pitch));
  }
  void muteAudioPlayback(MuteState mute_state) override {
    Record("muteAudioPlayback " + std::to_string(static_cast<int>(mute_state)));
  }
  int startPlayPublicStream(const char* public_stream_id) override {
    return int{};
  }
  int stopPlayPublicStream(const char* public_stream_id) override {
    return int{};
  }
  int setPublicStreamVideoCanvas(const char* public_stream_id,
                                 const VideoCanvas& canvas) override {
    return int{};
  }
  void setPublicStreamVideoSink(const char* public_stream_id,
                                IVideoSink* video_sink,
                                IVideoSink::PixelFormat format) override {
    Record("setPublicStreamVideoSink " + Text(public_stream_id) + " " +
           (video_sink != nullptr ? "set" : "null") + " " +
           std::to_string(static_cast<int>(format)));
  }
  int setVideoWatermark(StreamIndex stream_index,
                        const char* image_path,
                        RTCWatermarkConfig config) override {
    return int{};
  }
  int clearVideoWatermark(StreamIndex stream_index) override { return int{}; }
  void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) override {}
  void stopCloudProxy() override {}
  int startEchoTest(const EchoTestConfig& config,
                    unsigned int delay_time) override {
    Record("startEchoTest view=" +
           std::string(config.view == nullptr ? "null" : "set") +
           " audio=" + std::to_string(config.enable_audio) +
           " video=" + std::to_string(config.enable_video) +
           " interval=" + std::to_string(config.audio_report_interval) +
           " uid=" + Text(config.uid) + " room=" + Text(config.room_id) +
           " token=" + Text(config.token) +
           " delay=" + std::to_string(delay_time));
    return 21;
  }
  int stopEchoTest() override {
    Record("stopEchoTest");
    return -1;
  }

 private:
  AudioDevicesDouble audio_devices_;
  VideoDevicesDouble video_devices_;
  MixingDouble mixing_;
};

EngineDouble* g_engine = nullptr;
IDAREvuroEventHandler* g_handler = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) IDAREvuro* createDAREvuro(
    const char* app_id,
    IDAREvuroEventHandler* handler,
    const char* parameters) {
  Record("createDAREvuro " + Text(app_id) + " " + Text(parameters));
  const char* fail = getenv("VEXO_ENGINE_DOUBLE_FAIL");
  if (app_id == nullptr || handler == nullptr ||
      (fail != nullptr && strcmp(fail, "1") == 0)) {
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(DoubleLock());
  if (g_engine == nullptr) {
    g_engine = new EngineDouble();
    g_handler = handler;
  }
  return g_engine;
}

extern "C" __attribute__((visibility("default"))) void destroyDAREvuro() {
  Record("destroyDAREvuro");
  // With VEXO_ENGINE_DOUBLE_DESTROY_WARNING set to a number, the engine's
  // callback thread raises onWarning with it while the engine goes.
  const char* warning = getenv("VEXO_ENGINE_DOUBLE_DESTROY_WARNING");
  IDAREvuroEventHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> hold(DoubleLock());
    handler = g_engine != nullptr ? g_handler : nullptr;
  }
  if (warning != nullptr && warning[0] != '\0' && handler != nullptr) {
    int code = atoi(warning);
    std::thread callback_thread([handler, code] { handler->onWarning(code); });
    callback_thread.join();
  }
  std::lock_guard<std::mutex> hold(DoubleLock());
  delete g_engine;
  g_engine = nullptr;
  g_handler = nullptr;
}
