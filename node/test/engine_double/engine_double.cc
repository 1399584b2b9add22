// A stand-in for the framework's engine in the add-on's tests and benchmark,
// preloaded into node (LD_PRELOAD) so that its createDAREvuro and
// destroyDAREvuro take the place of the framework's. It records the calls
// that the tests look at, one line each, in the file named by
// VEXO_ENGINE_DOUBLE_RECORD (nothing when unset), and it refuses to build an
// engine when VEXO_ENGINE_DOUBLE_FAIL is 1 (VEXO_ENGINE_DOUBLE_CREATE_STATES
// makes it raise events while it builds one). Every other operation answers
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
#include "vexortc/vexo_rtc_public_stream.h"
#include "vexortc/vexo_rtc_room.h"
#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_transcoder_param.h"
#include "vexortc/vexo_rtc_video_device_manager.h"
#include "vexortc/vexo_rtc_video_effect.h"
#include "vexortc/vexo_rtc_video_frame.h"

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

// A float as the tests compare it: the shortest text that reads back as
// the same 32-bit value.
std::string Float(float value) {
  char text[32];
  snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
  return text;
}

bool EnvIs(const char* name, const char* value) {
  const char* set = getenv(name);
  return set != nullptr && strcmp(set, value) == 0;
}

// A room's range audio: records each call; the results are fixed numbers.
class RangeAudioDouble : public IRangeAudio {
 public:
  void enableRangeAudio(bool enable) override {
    Record("enableRangeAudio " + std::to_string(enable));
  }
  int updateReceiveRange(const AudioReceiveRange& range) override {
    Record("updateReceiveRange " + std::to_string(range.min) + " " +
           std::to_string(range.max));
    return 71;
  }
  int updatePosition(const SpatialPosition& pos) override {
    Record("rangeUpdatePosition " + std::to_string(pos.x) + " " +
           std::to_string(pos.y) + " " + std::to_string(pos.z));
    return 72;
  }
  void registerRangeAudioObserver(IRangeAudioObserver* observer) override {
    Record(std::string("registerRangeAudioObserver ") +
           (observer != nullptr ? "set" : "null"));
  }
  int setAttenuationModel(int type, float coefficient) override {
    Record("setAttenuationModel " + std::to_string(type) + " " +
           Float(coefficient));
    return 73;
  }
};

class SpatialAudioDouble : public ISpatialAudio {
 public:
  void enableSpatialAudio(bool enable) override {
    Record("enableSpatialAudio " + std::to_string(enable));
  }
  int updatePosition(const SpatialPosition& pos) override {
    Record("spatialUpdatePosition " + std::to_string(pos.x) + " " +
           std::to_string(pos.y) + " " + std::to_string(pos.z));
    return 74;
  }
  int updateSelfOrientation(const SpatialOrientation& o) override {
    Record("updateSelfOrientation " + Float(o.forward.x) + " " +
           Float(o.forward.y) + " " + Float(o.forward.z) + " " +
           Float(o.right.x) + " " + Float(o.right.y) + " " + Float(o.right.z) +
           " " + Float(o.up.x) + " " + Float(o.up.y) + " " + Float(o.up.z));
    return 75;
  }
  void disableRemoteOrientation() override {
    Record("disableRemoteOrientation");
  }
};

// A room of the engine stand-in: records each call with its arguments (the
// binary messages in hex). Results: joinRoom 61, the sends 9007199254740993
// (2^53 + 1, user text), 62 (user binary), 63 (room text), 64 (room binary),
// forwarding -1 without destinations, else 65 (start) and 66 (update). With
// VEXO_ENGINE_DOUBLE_NO_RANGE_AUDIO=1 (_NO_SPATIAL_AUDIO=1) it has no range
// (spatial) audio; each request for one is recorded.
class RoomDouble : public IRTCRoom {
 public:
  explicit RoomDouble(std::string id) : id_(std::move(id)) {}
  void destroy() override {
    Record("destroy " + id_);
    delete this;
  }
  void setUserVisibility(bool enable) override {
    Record("setUserVisibility " + std::to_string(enable));
  }
  void setRtcRoomEventHandler(IRTCRoomEventHandler* handler) override {
    Record(std::string("setRtcRoomEventHandler ") +
           (handler != nullptr ? "set" : "null"));
  }
  int joinRoom(const char* token,
               const UserInfo& user_info,
               const RoomConfig& config) override {
    Record(
        "joinRoom token=" + Text(token) + " uid=" + Text(user_info.uid) +
        " extra=" + Text(user_info.extra_info) +
        " profile=" + std::to_string(config.room_profile_type) +
        " publish=" + std::to_string(config.is_auto_publish) +
        " audio=" + std::to_string(config.is_auto_subscribe_audio) +
        " video=" + std::to_string(config.is_auto_subscribe_video) +
        " fps=" + std::to_string(config.remote_video_config.framerate) +
        " w=" + std::to_string(config.remote_video_config.resolution_width) +
        " h=" + std::to_string(config.remote_video_config.resolution_height));
    return 61;
  }
  void leaveRoom() override { Record("leaveRoom"); }
  void updateToken(const char* token) override {
    Record("updateToken " + Text(token));
  }
  int64_t sendUserMessage(const char* uid,
                          const char* message,
                          MessageConfig config) override {
    Record("sendUserMessage " + Text(uid) + " " + Text(message) + " " +
           std::to_string(config));
    return 9007199254740993LL;
  }
  int64_t sendUserBinaryMessage(const char* uid,
                                int length,
                                const uint8_t* message,
                                MessageConfig config) override {
    Record("sendUserBinaryMessage " + Text(uid) + " " + std::to_string(length) +
           " " + Hex(message, length) + " " + std::to_string(config));
    return 62;
  }
  int64_t sendRoomMessage(const char* message) override {
    Record("sendRoomMessage " + Text(message));
    return 63;
  }
  int64_t sendRoomBinaryMessage(int length, const uint8_t* message) override {
    Record("sendRoomBinaryMessage " + std::to_string(length) + " " +
           Hex(message, length));
    return 64;
  }
  void publishStream(MediaStreamType type) override {
    Record("publishStream " + std::to_string(type));
  }
  void unpublishStream(MediaStreamType type) override {
    Record("unpublishStream " + std::to_string(type));
  }
  void publishScreen(MediaStreamType type) override {
    Record("publishScreen " + std::to_string(type));
  }
  void unpublishScreen(MediaStreamType type) override {
    Record("unpublishScreen " + std::to_string(type));
  }
  void subscribeUserStream(const char* user_id,
                           StreamType stream_type,
                           MediaStreamType media_type,
                           const SubscribeVideoConfig& video_config) override {
    Record("subscribeUserStream");
  }
  void setRemoteVideoConfig(const char* user_id,
                            const RemoteVideoConfig& config) override {
    Record("setRemoteVideoConfig " + Text(user_id) + " " +
           std::to_string(config.framerate) + " " +
           std::to_string(config.resolution_width) + " " +
           std::to_string(config.resolution_height));
  }
  void subscribeStream(const char* user_id, MediaStreamType type) override {
    Record("subscribeStream " + Text(user_id) + " " + std::to_string(type));
  }
  void unsubscribeStream(const char* user_id, MediaStreamType type) override {
    Record("unsubscribeStream " + Text(user_id) + " " + std::to_string(type));
  }
  void subscribeScreen(const char* user_id, MediaStreamType type) override {
    Record("subscribeScreen " + Text(user_id) + " " + std::to_string(type));
  }
  void unsubscribeScreen(const char* user_id, MediaStreamType type) override {
    Record("unsubscribeScreen " + Text(user_id) + " " + std::to_string(type));
  }
  void enableSubscribeLocalStream(bool enable) override {}
  void pauseAllSubscribedStream(PauseResumeMediaType media_type) override {
    Record("pauseAllSubscribedStream " + std::to_string(media_type));
  }
  void resumeAllSubscribedStream(PauseResumeMediaType media_type) override {
    Record("resumeAllSubscribedStream " + std::to_string(media_type));
  }
  void setMultiDeviceAVSync(const char* audio_user_id) override {
    Record("setMultiDeviceAVSync " + Text(audio_user_id));
  }
  void updateCloudRending(const char* cloudrender_json_string) override {}
  void setCustomUserRole(const char* role) override {}
  int startForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) override {
    Record("startForwardStreamToRooms" + Dests(configuration));
    return configuration.dest_count > 0 ? 65 : -1;
  }
  int updateForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) override {
    Record("updateForwardStreamToRooms" + Dests(configuration));
    return configuration.dest_count >= 0 ? 66 : -1;
  }
  void stopForwardStreamToRooms() override {
    Record("stopForwardStreamToRooms");
  }
  void pauseForwardStreamToAllRooms() override {
    Record("pauseForwardStreamToAllRooms");
  }
  void resumeForwardStreamToAllRooms() override {
    Record("resumeForwardStreamToAllRooms");
  }
  IRangeAudio* getRangeAudio() override {
    Record("getRangeAudio");
    if (EnvIs("VEXO_ENGINE_DOUBLE_NO_RANGE_AUDIO", "1"))
      return nullptr;
    return &range_;
  }
  ISpatialAudio* getSpatialAudio() override {
    Record("getSpatialAudio");
    if (EnvIs("VEXO_ENGINE_DOUBLE_NO_SPATIAL_AUDIO", "1"))
      return nullptr;
    return &spatial_;
  }
  void setUserRole(UserRoleType role) override {}
  int joinRoom(const char* token,
               const UserInfo& user_info,
               RoomProfileType profile) override {
    return -1;
  }
  void publish() override {}
  void unpublish() override {}
  void subscribeStream(const char* user_id,
                       const SubscribeConfig& info) override {}
  void unsubscribe(const char* user_id, bool is_screen) override {}
  void setAudioVolumeIndicationInterval(int interval) override {}
  void setRemoteAudioPlaybackVolume(const char* user_id, int volume) override {}
  void muteAllRemoteAudio(MuteState mute_state) override {}
  void muteRemoteAudio(const char* user_id, MuteState mute_state) override {}
  void removeAllRemoteVideo() override {}
  void removeAllRemoteScreen() override {}
  void muteAllRemoteVideo(MuteState mute) override {}
  void muteRemoteVideo(const char* user_id, MuteState mute) override {}
  int startPushPublicStream(const char* public_stream_id,
                            IPublicStreamParam* param) override {
    return -1;
  }
  int stopPushPublicStream(const char* public_stream_id) override { return -1; }
  int updatePublicStreamParam(const char* public_stream_id,
                              IPublicStreamParam* param) override {
    return -1;
  }
  void muteLocalStreamMedia(int media_flags,
                            bool is_screen,
                            MuteState mute_state) override {}

 private:
  ~RoomDouble() override = default;

  static std::string Hex(const uint8_t* data, int length) {
    std::string text;
    char octet[3];
    for (int i = 0; data != nullptr && i < length; ++i) {
      snprintf(octet, sizeof(octet), "%02x", data[i]);
      text += octet;
    }
    return text;
  }
  static std::string Dests(const ForwardStreamConfiguration& configuration) {
    std::string text = " " + std::to_string(configuration.dest_count);
    for (int i = 0; configuration.forward_stream_dests != nullptr &&
                    i < configuration.dest_count;
         ++i) {
      text += " " + Text(configuration.forward_stream_dests[i].room_id) + "/" +
              Text(configuration.forward_stream_dests[i].token);
    }
    return text;
  }

  std::string id_;
  RangeAudioDouble range_;
  SpatialAudioDouble spatial_;
};

// The engine's video effect interface: records each call; the results are
// numbers of their own so that the tests see them handed back.
class EffectDouble : public IVideoEffect {
 public:
  int32_t setAlgoModelResourceFinder(uintptr_t finder) override { return 0; }
  int32_t enableEffect(bool enabled) override {
    Record("enableEffect " + std::to_string(enabled));
    return 61;
  }
  void setAlgoModelPath(const char* model_path) override {
    Record("setAlgoModelPath " + Text(model_path));
  }
  int32_t setVideoEffectExpressionDetect(
      const ExpressionDetectConfig& config) override {
    return 0;
  }
  // Records the count and each node between brackets; answers 1000 so that
  // the tests see the result is not reported.
  int32_t setEffectNodes(const char** nodes, int32_t count) override {
    std::string line = "setEffectNodes " + std::to_string(count);
    for (int32_t i = 0; i < count; ++i)
      line += " [" + Text(nodes[i]) + "]";
    Record(line);
    return 1000;
  }
  int32_t appendEffectNodes(const char** nodes, int32_t count) override {
    return 0;
  }
  int32_t removeEffectNodes(const char** nodes, int32_t count) override {
    return 0;
  }
  int32_t updateNode(const char* node, const char* key, float value) override {
    Record("updateNode " + Text(node) + " " + Text(key) + " " + Float(value));
    return 62;
  }
  int32_t setColorFilter(const char* res_path) override {
    Record("setColorFilter " + Text(res_path));
    return 63;
  }
  int32_t setColorFilterIntensity(float intensity) override {
    Record("setColorFilterIntensity " + Float(intensity));
    return intensity < 0.0f || intensity > 1.0f ? -47 : 0;
  }
  int32_t initVirtualBackground(void* context,
                                void* jnienv,
                                const char* model_path) override {
    return 0;
  }
  int32_t enableVirtualBackground(
      const VirtualBackgroundSource& source) override {
    Record("enableVirtualBackground");
    return 0;
  }
  int32_t disableVirtualBackground() override {
    Record("disableVirtualBackground");
    return 0;
  }
  int32_t setFaceDetectionObserver(IFaceDetectionObserver* observer,
                                   int32_t interval_ms) override {
    return 0;
  }
  int32_t setBackgroundSticker(const char* sticker_path,
                               const VirtualBackgroundSource& source) override {
    Record("setBackgroundSticker " + Text(sticker_path) + " " +
           std::to_string(source.sourceType) + " " +
           std::to_string(source.sourceColor) + " " + Text(source.sourcePath));
    return 64;
  }
};

// The engine's screen sources: a screen with a 64-bit id and no
// application, and a window without name; none with
// VEXO_ENGINE_DOUBLE_NO_SOURCES=1. Records its release.
class SourceListDouble : public IScreenCaptureSourceList {
 public:
  SourceListDouble() {
    const char* none = getenv("VEXO_ENGINE_DOUBLE_NO_SOURCES");
    if (none != nullptr && strcmp(none, "1") == 0)
      return;
    ScreenCaptureSourceInfo screen;
    screen.type = kScreenCaptureSourceTypeScreen;
    screen.source_id = reinterpret_cast<void*>(static_cast<intptr_t>(1) << 40);
    screen.source_name = "Screen 1";
    screen.primary_monitor = true;
    screen.region_rect = {0, 0, 1920, 1080};
    sources_.push_back(screen);
    ScreenCaptureSourceInfo window;
    window.type = kScreenCaptureSourceTypeWindow;
    window.source_id = reinterpret_cast<void*>(static_cast<intptr_t>(-7));
    window.application = "Editor";
    window.pid = 4242;
    window.region_rect = {-10, 20, 640, 360};
    sources_.push_back(window);
  }
  int getSourceCount() override { return static_cast<int>(sources_.size()); }
  ScreenCaptureSourceInfo getSourceInfo(int index) override {
    if (index < 0 || index >= getSourceCount())
      return ScreenCaptureSourceInfo();
    return sources_[index];
  }
  void release() override {
    Record("release sources");
    delete this;
  }

 private:
  std::vector<ScreenCaptureSourceInfo> sources_;
};

// A picture frame of the source calls: 2 x 2 pixels in `format`, octets
// 0x10 * (pixel + 1) + channel for the first three and 0xff (opaque) for
// the fourth, with `stride` octets per row; records its
// release.
class PictureFrameDouble : public IVideoFrame {
 public:
  PictureFrameDouble(int format, int stride)
      : format_(format), stride_(stride), data_(stride * 2 + 8, 0) {
    for (int row = 0; row < 2; ++row) {
      for (int i = 0; i < 8 && i < stride; ++i) {
        int pixel = row * 2 + i / 4;
        data_[row * stride + i] = static_cast<uint8_t>(
            i % 4 == 3 ? 0xff : 0x10 * (pixel + 1) + i % 4);
      }
    }
  }
  int frameType() const override { return 0; }
  int pixelFormat() const override { return format_; }
  bool isBlackFrame() const override { return false; }
  int64_t timestampMs() const override { return 0; }
  int width() const override { return 2; }
  int height() const override { return 2; }
  int rotation() const override { return 0; }
  bool pendingFlag() const override { return false; }
  int videoRange() const override { return 0; }
  int planeCount() const override { return 1; }
  uint8_t* planeData(int plane) const override {
    return plane == 0 ? const_cast<uint8_t*>(data_.data()) : nullptr;
  }
  int planeStride(int plane) const override { return plane == 0 ? stride_ : 0; }
  uint8_t* extraData(int* size) const override { return nullptr; }
  uint8_t* supplementaryData(int* size) const override { return nullptr; }
  void* pixelBuffer() const override { return nullptr; }
  void* textureContext() const override { return nullptr; }
  void textureMatrix(float matrix[16]) const override {}
  int textureId() const override { return 0; }
  IVideoFrame* copy() const override {
    return new PictureFrameDouble(format_, stride_);
  }
  void release() override {
    Record("release frame " + std::to_string(format_));
    delete this;
  }
  void toI420() override {}
  int frameTag() const override { return 0; }

 private:
  int format_;
  int stride_;
  std::vector<uint8_t> data_;
};

// The picture the source calls answer for `id`: 1 RGBA, 2 ARGB, 3 I420 (a
// format not converted), 4 RGBA with a stride too short for its rows, any
// other id none.
IVideoFrame* PictureFor(intptr_t id) {
  switch (id) {
    case 1:
      return new PictureFrameDouble(kVideoPixelFormatRGBA, 12);
    case 2:
      return new PictureFrameDouble(kVideoPixelFormatARGB, 8);
    case 3:
      return new PictureFrameDouble(kVideoPixelFormatI420, 8);
    case 4:
      return new PictureFrameDouble(kVideoPixelFormatRGBA, 4);
    default:
      return nullptr;
  }
}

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
  void updateScreenCaptureRegion(const Rectangle& region_rect) override {
    Record("updateScreenCaptureRegion " + std::to_string(region_rect.x) + " " +
           std::to_string(region_rect.y) + " " +
           std::to_string(region_rect.width) + " " +
           std::to_string(region_rect.height));
  }
  // Records the source's type, id and texts, then the parameters.
  int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) override {
    const HighlightConfig& highlight = capture_params.highlight_config;
    Record(
        "startScreenVideoCapture " +
        std::to_string(static_cast<int>(source_info.type)) + " " +
        std::to_string(reinterpret_cast<intptr_t>(source_info.source_id)) +
        " " + Text(source_info.source_name) + " " +
        Text(source_info.application) + " " + std::to_string(source_info.pid) +
        " " + std::to_string(source_info.primary_monitor) +
        " hint=" + std::to_string(capture_params.content_hint) + " cursor=" +
        std::to_string(static_cast<int>(capture_params.capture_mouse_cursor)) +
        " " + Windows(capture_params.filter_config) +
        " highlight=" + std::to_string(highlight.enable_highlight) + " " +
        std::to_string(highlight.border_color) + " " +
        std::to_string(highlight.border_width));
    return 81;
  }
  void stopScreenVideoCapture() override { Record("stopScreenVideoCapture"); }
  void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) override {
    Record("updateScreenCaptureHighlightConfig " +
           std::to_string(highlight_config.enable_highlight) + " " +
           std::to_string(highlight_config.border_color) + " " +
           std::to_string(highlight_config.border_width));
  }
  void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) override {
    Record("updateScreenCaptureMouseCursor " +
           std::to_string(static_cast<int>(capture_mouse_cursor)));
  }
  void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) override {
    Record("updateScreenCaptureFilterConfig " + Windows(filter_config));
  }
  // "windows=<count>" and each id, or "windows=null" for a null list.
  static std::string Windows(const ScreenFilterConfig& filter) {
    if (filter.excluded_window_list == nullptr)
      return "windows=null " + std::to_string(filter.excluded_window_num);
    std::string text = "windows=" + std::to_string(filter.excluded_window_num);
    for (int i = 0; i < filter.excluded_window_num; ++i) {
      text += " " + std::to_string(reinterpret_cast<intptr_t>(
                        filter.excluded_window_list[i]));
    }
    return text;
  }
  IScreenCaptureSourceList* getScreenCaptureSourceList() override {
    Record("getScreenCaptureSourceList");
    return new SourceListDouble();
  }
  IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                            void* source_id,
                            int max_width,
                            int max_height) override {
    intptr_t id = reinterpret_cast<intptr_t>(source_id);
    Record("getThumbnail " + std::to_string(static_cast<int>(type)) + " " +
           std::to_string(id) + " " + std::to_string(max_width) + " " +
           std::to_string(max_height));
    return PictureFor(id);
  }
  IVideoFrame* getWindowAppIcon(void* source_id,
                                int max_width,
                                int max_height) override {
    intptr_t id = reinterpret_cast<intptr_t>(source_id);
    Record("getWindowAppIcon " + std::to_string(id) + " " +
           std::to_string(max_width) + " " + std::to_string(max_height));
    return PictureFor(id);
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
  // Refuses the room id "refused" (and a null one).
  IRTCRoom* createRTCRoom(const char* room_id) override {
    Record("createRTCRoom " + Text(room_id));
    if (room_id == nullptr || strcmp(room_id, "refused") == 0)
      return nullptr;
    return new RoomDouble(room_id);
  }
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
  IVideoEffect* getVideoEffectInterface() override {
    // VEXO_ENGINE_DOUBLE_NO_EFFECT=1: an engine without effect interface.
    const char* none = getenv("VEXO_ENGINE_DOUBLE_NO_EFFECT");
    if (none != nullptr && strcmp(none, "1") == 0)
      return nullptr;
    return &effect_;
  }
  int enableEffectBeauty(bool enable) override {
    Record("enableEffectBeauty " + std::to_string(enable));
    return 65;
  }
  int setBeautyIntensity(EffectBeautyMode beauty_mode,
                         float intensity) override {
    Record("setBeautyIntensity " +
           std::to_string(static_cast<int>(beauty_mode)) + " " +
           Float(intensity));
    return 66;
  }
  void setVideoOrientation(VideoOrientation orientation) override {}
  ICameraControl* getCameraControl() override { return nullptr; }
  void setEncryptInfo(EncryptType aes_type,
                      const char* key,
                      int key_size) override {
    Record("setEncryptInfo " + std::to_string(static_cast<int>(aes_type)) +
           " " + std::to_string(key_size) + " " +
           (key != nullptr ? std::string(key, key_size > 0 ? key_size : 0)
                           : std::string("(null)")));
  }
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
    Record("startFileRecording " + std::to_string(static_cast<int>(type)) +
           " " + Text(config.dir_path) + " " +
           std::to_string(static_cast<int>(config.file_type)) + " " +
           std::to_string(static_cast<int>(recording_type)));
    return 101;
  }
  void stopFileRecording(StreamIndex type) override {
    Record("stopFileRecording " + std::to_string(static_cast<int>(type)));
  }
  int enableExternalSoundCard(bool enable) override { return int{}; }
  // As the engine: a missing setting is refused (-3) through the handler's
  // onError on the calling thread.
  int startASR(const RTCASRConfig& asr_config,
               IRTCASREngineEventHandler* handler) override {
    Record("startASR " + Text(asr_config.app_id) + " " + Text(asr_config.uid) +
           " " + std::to_string(asr_config.authorization_type) + " " +
           Text(asr_config.access_token) + " " + Text(asr_config.secret_key) +
           " " + Text(asr_config.cluster) + " " +
           (handler != nullptr ? "handler" : "null"));
    if (asr_config.app_id == nullptr || asr_config.app_id[0] == '\0') {
      if (handler != nullptr)
        handler->onError(-3, "app id is empty");
      return -3;
    }
    return 0;
  }
  int stopASR() override {
    Record("stopASR");
    return -1;
  }
  IAudioMixingManager* getAudioMixingManager() override {
    // VEXO_ENGINE_DOUBLE_NO_MIXING=1: an engine without mixing manager.
    const char* none = getenv("VEXO_ENGINE_DOUBLE_NO_MIXING");
    if (none != nullptr && strcmp(none, "1") == 0)
      return nullptr;
    return &mixing_;
  }
  // The message ids carry 64 bits: the add-on hands back the low 32.
  int64_t login(const char* token, const char* uid) override {
    Record("login " + Text(token) + " " + Text(uid));
    return (int64_t{1} << 32) + 91;
  }
  void logout() override { Record("logout"); }
  void updateLoginToken(const char* token) override {
    Record("updateLoginToken " + Text(token));
  }
  void setServerParams(const char* signature, const char* url) override {
    Record("setServerParams " + Text(signature) + " " + Text(url));
  }
  void getPeerOnlineStatus(const char* peer_user_id) override {
    Record("getPeerOnlineStatus " + Text(peer_user_id));
  }
  int64_t sendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     MessageConfig config) override {
    Record("sendUserMessageOutsideRoom " + Text(uid) + " " + Text(message) +
           " " + std::to_string(static_cast<int>(config)));
    return (int64_t{3} << 32) + 92;
  }
  int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                           int length,
                                           const uint8_t* message,
                                           MessageConfig config) override {
    Record("sendUserBinaryMessageOutsideRoom " + Text(uid) + " " +
           Hex(message, length) + " " +
           std::to_string(static_cast<int>(config)));
    return 93;
  }
  int64_t sendServerMessage(const char* message) override {
    Record("sendServerMessage " + Text(message));
    return -(int64_t{1} << 40) - 94;
  }
  int64_t sendServerBinaryMessage(int length, const uint8_t* message) override {
    Record("sendServerBinaryMessage " + Hex(message, length));
    return 95;
  }
  // The length and the octets in hex.
  static std::string Hex(const uint8_t* data, int length) {
    std::string text = std::to_string(length) + ":";
    char hex[3];
    for (int i = 0; data != nullptr && i < length; ++i) {
      snprintf(hex, sizeof(hex), "%02x", data[i]);
      text += hex;
    }
    return text;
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
    Record("startLiveTranscoding " + Text(task_id) + " " +
           (observer != nullptr ? "observer" : "null"));
    RecordTranscoding(param);
    return 0;
  }
  int stopLiveTranscoding(const char* task_id) override {
    Record("stopLiveTranscoding " + Text(task_id));
    return 0;
  }
  int updateLiveTranscoding(const char* task_id,
                            ITranscoderParam* param) override {
    Record("updateLiveTranscoding " + Text(task_id));
    RecordTranscoding(param);
    return 0;
  }
  // What the parameter object holds, read back through its getters: one
  // line for the target, the audio and the video, one for the layout and
  // one per region.
  static void RecordTranscoding(ITranscoderParam* param) {
    if (param == nullptr) {
      Record("param null");
      return;
    }
    TranscodingAudioConfig a = param->getAudioConfig();
    TranscodingVideoConfig v = param->getVideoConfig();
    Record("param room=" + Text(param->getRoomId()) + " user=" +
           Text(param->getUserId()) + " url=" + Text(param->getUrl()) +
           " audio=" + std::to_string(a.sampleRate) + "," +
           std::to_string(a.channels) + "," + std::to_string(a.kBitRate) + "," +
           std::to_string(a.profile) + " video=" + std::to_string(v.width) +
           "," + std::to_string(v.height) + "," + std::to_string(v.fps) + "," +
           std::to_string(v.gop) + "," + std::to_string(v.kBitRate) + "," +
           std::to_string(v.codec) + "," + std::to_string(v.lowLatency));
    int32_t count = param->getRegionCount();
    Record("layout bg=" + Text(param->getBackgroundColor()) + " app=" +
           Text(param->getAppData()) + " regions=" + std::to_string(count));
    for (int32_t i = 0; i < count; ++i) {
      TranscoderLayoutRegion r = param->getRegion(i);
      Record("region " + Text(r.uid) + " " + Text(r.roomId) + " " + Float(r.x) +
             " " + Float(r.y) + " " + Float(r.width) + " " + Float(r.height) +
             " " + Float(r.alpha) + " " + std::to_string(r.zOrder) +
             " local=" + std::to_string(r.localUser) +
             " screen=" + std::to_string(r.screenStream) + " " +
             std::to_string(r.contentControl) + " " +
             std::to_string(r.renderMode) + " type=" + std::to_string(r.type) +
             " data=" + (r.data != nullptr ? "set" : "null") + " " +
             std::to_string(r.dataParam.imageWidth) + "x" +
             std::to_string(r.dataParam.imageHeight));
    }
  }
  void startPushSingleStreamToCDN(
      const char* task_id,
      const PushSingleStreamParam& param,
      IPushSingleStreamToCDNObserver* observer) override {
    Record("startPushSingleStreamToCDN " + Text(task_id) + " " +
           Text(param.room_id) + " " + Text(param.user_id) + " " +
           Text(param.uri) + " " + std::to_string(param.is_screen_stream) +
           " " + (observer != nullptr ? "observer" : "null"));
  }
  void stopPushStreamToCDN(const char* task_id) override {
    Record("stopPushStreamToCDN " + Text(task_id));
  }
  // As the engine: an empty stream id is refused.
  int startPushPublicStream(const char* public_stream_id,
                            IPublicStreamParam* param) override {
    Record("startPushPublicStream " + Text(public_stream_id));
    RecordPublicStream(param);
    return StreamIdResult(public_stream_id, 111);
  }
  int stopPushPublicStream(const char* public_stream_id) override {
    Record("stopPushPublicStream " + Text(public_stream_id));
    return StreamIdResult(public_stream_id, 112);
  }
  int updatePublicStreamParam(const char* public_stream_id,
                              IPublicStreamParam* param) override {
    Record("updatePublicStreamParam " + Text(public_stream_id));
    RecordPublicStream(param);
    return StreamIdResult(public_stream_id, 113);
  }
  static int StreamIdResult(const char* id, int result) {
    return id == nullptr || id[0] == '\0' ? -1 : result;
  }
  // What the parameter object holds, through its getters.
  static void RecordPublicStream(IPublicStreamParam* param) {
    if (param == nullptr) {
      Record("public null");
      return;
    }
    PublicStreamAudioConfig a = param->getAudioConfig();
    PublicStreamVideoConfig v = param->getVideoConfig();
    int32_t count = param->getRegionCount();
    Record("public room=" + Text(param->getRoomId()) +
           " image=" + Text(param->getBackgroundImage()) +
           " mode=" + std::to_string(param->getInterpolationMode()) +
           " audio=" + std::to_string(a.sampleRate) + "," +
           std::to_string(a.channels) + "," + std::to_string(a.bitrate) +
           " video=" + std::to_string(v.width) + "," +
           std::to_string(v.height) + "," + std::to_string(v.fps) + "," +
           std::to_string(v.bitrate) +
           " bg=" + Text(param->getBackgroundColor()) +
           " layout=" + std::to_string(param->getLayoutMode()) +
           " regions=" + std::to_string(count));
    for (int32_t i = 0; i < count; ++i) {
      PublicStreamRegion r = param->getRegion(i);
      Record("region " + Text(r.userId) + " " + Text(r.roomId) + " " +
             Text(r.alternateImage) + " " + Float(r.x) + " " + Float(r.y) +
             " " + Float(r.width) + " " + Float(r.height) + " " +
             Float(r.alpha) + " " + std::to_string(r.zOrder) + " " +
             std::to_string(r.streamType) + " " + std::to_string(r.mediaType) +
             " " + std::to_string(r.renderMode) +
             " crop=" + Float(r.sourceCrop.locationX) + "," +
             Float(r.sourceCrop.locationY) + "," +
             Float(r.sourceCrop.widthProportion) + "," +
             Float(r.sourceCrop.heightProportion));
    }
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
    Record("startPlayPublicStream " + Text(public_stream_id));
    return StreamIdResult(public_stream_id, 114);
  }
  int stopPlayPublicStream(const char* public_stream_id) override {
    Record("stopPlayPublicStream " + Text(public_stream_id));
    return StreamIdResult(public_stream_id, 115);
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
    Record("setVideoWatermark " +
           std::to_string(static_cast<int>(stream_index)) + " " +
           Text(image_path) + " " + std::to_string(config.visible_in_preview) +
           " " + Float(config.x) + " " + Float(config.y) + " " +
           Float(config.width) + " " + Float(config.height));
    return 71;
  }
  int clearVideoWatermark(StreamIndex stream_index) override {
    Record("clearVideoWatermark " +
           std::to_string(static_cast<int>(stream_index)));
    return 72;
  }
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
  EffectDouble effect_;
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
  IDAREvuro* engine = nullptr;
  {
    std::lock_guard<std::mutex> hold(DoubleLock());
    if (g_engine == nullptr) {
      g_engine = new EngineDouble();
      g_handler = handler;
    }
    engine = g_engine;
  }
  // With VEXO_ENGINE_DOUBLE_CREATE_STATES set to comma-separated numbers,
  // the engine's callback thread raises onConnectionStateChanged with each,
  // in order, before createDAREvuro returns: the real engine starts
  // connecting to its service while it is being created.
  const char* states = getenv("VEXO_ENGINE_DOUBLE_CREATE_STATES");
  if (states != nullptr && states[0] != '\0') {
    std::string list = states;
    std::thread callback_thread([handler, list] {
      size_t start = 0;
      while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
          end = list.size();
        int state = atoi(list.substr(start, end - start).c_str());
        handler->onConnectionStateChanged(static_cast<ConnectionState>(state));
        start = end + 1;
      }
    });
    callback_thread.join();
  }
  return engine;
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
  // With VEXO_ENGINE_DOUBLE_DESTROY_MEDIA=1 it raises two media events
  // instead: onActiveSpeaker("r1", "peer") and onFirstLocalAudioFrame(1).
  if (EnvIs("VEXO_ENGINE_DOUBLE_DESTROY_MEDIA", "1") && handler != nullptr) {
    std::thread callback_thread([handler] {
      handler->onActiveSpeaker("r1", "peer");
      handler->onFirstLocalAudioFrame(kStreamIndexScreen);
    });
    callback_thread.join();
  }
  std::lock_guard<std::mutex> hold(DoubleLock());
  delete g_engine;
  g_engine = nullptr;
  g_handler = nullptr;
}
