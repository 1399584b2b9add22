// Turns room moments into changes of engine-wide media settings: the first
// room starts joining or has joined, the last room left, a local publisher
// was made or ended. The media manager owns the bridge; the bridge reaches
// the audio side, the video side, the peer connection factory and the media
// control configuration through the interfaces below, held weakly, and skips
// a step whose component is absent. Every moment is recorded as one
// telemetry event. The bridge takes no lock.
#ifndef ROOM_RTC_MEDIA_BRIDGE_H_
#define ROOM_RTC_MEDIA_BRIDGE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class MediaBridgeAudio {
 public:
  virtual ~MediaBridgeAudio() = default;
  virtual void EnableInternalVolumeNotify(bool enable) = 0;
  virtual void SetInRoom(bool in_room) = 0;
  virtual void SetJoinValue(int32_t value) = 0;
  virtual void ApplyConfig(int32_t value, const std::string& config) = 0;
  virtual void ApplyWhitelistConfig(const std::string& config) = 0;
  virtual void ResetConfig() = 0;
};

class MediaBridgeVideo {
 public:
  virtual ~MediaBridgeVideo() = default;
  virtual void SetInRoom(bool in_room) = 0;
  virtual void SetMainStreamValue(int32_t value) = 0;
  virtual void SetMainStreamPublishFlag(bool publish) = 0;
  virtual void SetStreamParams(int32_t index,
                               int32_t a,
                               int32_t b,
                               int32_t c,
                               int32_t d) = 0;
};

class MediaBridgeFactory {
 public:
  virtual ~MediaBridgeFactory() = default;
  virtual void SetNetworkThreadPriority(const std::string& config) = 0;
};

// A maximum publish or subscribe profile: width, height, frame rate, kbps
// and further fields the bridge keeps as they are.
struct MediaProfileLimit {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  int32_t kbps = 0;
  std::vector<int32_t> further;
};

enum MediaProfileKind : int32_t {
  kProfileCameraPublish = 0,
  kProfileScreenSharePublish,
  kProfileScreenShareHighFpsPublish,
  kProfileScreenCastPublish,
  kProfileScreenCastHighFpsPublish,
  kProfileP2pScreenPublish,
  kProfileP2pScreenHighFpsPublish,
  kProfileCameraSubscribe,
  kProfileScreenSubscribe,
};

class MediaBridgeControlConfig {
 public:
  virtual ~MediaBridgeControlConfig() = default;
  virtual MediaProfileLimit GetProfile(MediaProfileKind kind) = 0;
  virtual void SetProfile(MediaProfileKind kind,
                          const MediaProfileLimit& limit) = 0;
  virtual std::map<std::string, bool> GetRoomPublishFlags() = 0;
  virtual void SetRoomPublishFlags(
      const std::map<std::string, bool>& flags) = 0;
};

// What the first successful join hands the bridge.
struct MediaJoinRecord {
  bool room_publish_flag = false;
  std::string config;
  int32_t audio_value = 0;
  int32_t video_value = 0;
  int32_t audio_config_value = 0;
};

class RtcMediaBridge {
 public:
  RtcMediaBridge(const EngineContextRef& engine,
                 std::weak_ptr<MediaBridgeAudio> audio,
                 std::weak_ptr<MediaBridgeVideo> video,
                 std::weak_ptr<MediaBridgeFactory> factory,
                 std::weak_ptr<MediaBridgeControlConfig> config);
  virtual ~RtcMediaBridge();

  virtual void OnFirstRoomJoin();
  virtual void OnFirstRoomJoinSuccess(const MediaJoinRecord& record,
                                      const std::string& room_id);
  virtual void OnLastRoomLeave();
  virtual void OnLocalPublisherDestroy();
  virtual void OnLocalPublisherCreate(const std::string& room_id);
  void SetMainVideoParams(int32_t a, int32_t b, int32_t c);
  void ResetAudioConfig();
  void ApplyAudioConfig(int32_t value, const std::string& config);

 private:
  void Record(const char* operation);

  EngineContextRef engine_;
  std::weak_ptr<MediaBridgeAudio> audio_;
  std::weak_ptr<MediaBridgeVideo> video_;
  std::weak_ptr<MediaBridgeFactory> factory_;
  std::weak_ptr<MediaBridgeControlConfig> config_;
};

}  // namespace vexo

#endif  // ROOM_RTC_MEDIA_BRIDGE_H_
