// Turns room moments into changes of engine-wide media settings: the first
// room starts joining or has joined, the last room left, a local publisher
// was made or ended. The media manager owns the bridge; the bridge reaches
// the audio side, the video side, the peer connection factory and the media
// control configuration through the interfaces below, held weakly, and skips
// a step whose component is absent. Every moment is recorded as one
// telemetry event. The bridge takes no lock.
#ifndef ROOM_MANAGER_RTC_MEDIA_BRIDGE_H_
#define ROOM_MANAGER_RTC_MEDIA_BRIDGE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// The record of the first successful join (or a push-stream answer) that
// the server configuration manager hands its room observer.
struct RoomJoinConfig {
  // The room's "srtp" value: the per-room flag the bridge keeps for the
  // room's local publisher.
  bool srtp = false;
  bool fake_video = false;
  // The engine's current server configuration text (JSON).
  std::string config_text;
  // The audio value (the audio manager's push timeout) and the video value.
  int32_t push_audio_timeout = 0;
  int32_t push_video_timeout = 0;
  // The audio configuration value; -1 without a room (a push-stream
  // answer).
  int32_t channel_profile = -1;
};
// The bridge's name of the same record.
using MediaJoinRecord = RoomJoinConfig;

// What the server configuration manager tells about the rooms; the media
// bridge implements it.
class RoomObserver {
 public:
  virtual ~RoomObserver() = default;
  virtual void OnFirstRoomJoin() {}
  virtual void OnFirstRoomJoinSuccess(const RoomJoinConfig& config,
                                      const std::string& room_id) = 0;
  virtual void OnLastRoomLeave() = 0;
  virtual void OnLocalPublisherDestroy() = 0;
  virtual void OnLocalPublisherCreate(const std::string& text) = 0;
  virtual void OnSceneConfigUpdated() = 0;
  virtual void OnClientConfigUpdated(int32_t channel_profile,
                                     const std::string& config_text) = 0;
};

// How the room side finds the engine's room observer (the media manager's
// bridge while the media manager runs) to tell it that the engine's first
// room starts joining. The engine installs the lookup; without one, or
// without an observer, nobody is told.
using RoomObserverLookup =
    std::function<std::shared_ptr<RoomObserver>(const EngineContextRef&)>;
// Installs the process's lookup (an empty one removes it).
void SetRoomObserverLookup(RoomObserverLookup lookup);
std::shared_ptr<RoomObserver> GetRoomObserverOf(const EngineContextRef& engine);

class MediaBridgeAudio {
 public:
  virtual ~MediaBridgeAudio() = default;
  virtual void EnableInternalVolumeNotify(bool enable) = 0;
  // The first room's join starts: the engine's streams, and with them the
  // devices, start before the join is answered.
  virtual void OnJoinStarting() {}
  virtual void SetInRoom(bool in_room) = 0;
  virtual void SetJoinValue(int32_t value) = 0;
  virtual void ApplyConfig(int32_t value, const std::string& config) = 0;
  virtual void ApplyWhitelistConfig(const std::string& config) = 0;
  virtual void ResetConfig() = 0;
  // The scene configuration was pushed again.
  virtual void UpdateSceneConfig() {}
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

// How the bridge finds its components at each event; a lookup that is
// empty or answers none skips the steps that need it.
struct MediaBridgeParts {
  std::function<std::shared_ptr<MediaBridgeAudio>()> audio;
  std::function<std::shared_ptr<MediaBridgeVideo>()> video;
  std::function<std::shared_ptr<MediaBridgeFactory>()> factory;
  std::function<std::shared_ptr<MediaBridgeControlConfig>()> config;
};

// The engine's peer connection factory wrapper as the bridge's factory
// face, looked up at each call; none when the engine has no wrapper.
std::shared_ptr<MediaBridgeFactory> FindMediaBridgeFactory(
    const EngineContextRef& engine);

class RtcMediaBridge : public RoomObserver {
 public:
  RtcMediaBridge(const EngineContextRef& engine,
                 std::weak_ptr<MediaBridgeAudio> audio,
                 std::weak_ptr<MediaBridgeVideo> video,
                 std::weak_ptr<MediaBridgeFactory> factory,
                 std::weak_ptr<MediaBridgeControlConfig> config);
  RtcMediaBridge(const EngineContextRef& engine, MediaBridgeParts parts);
  ~RtcMediaBridge() override;

  void OnFirstRoomJoin() override;
  void OnFirstRoomJoinSuccess(const RoomJoinConfig& record,
                              const std::string& room_id) override;
  void OnLastRoomLeave() override;
  void OnLocalPublisherDestroy() override;
  void OnLocalPublisherCreate(const std::string& room_id) override;
  // The audio side applies the scene configuration again.
  void OnSceneConfigUpdated() override;
  // The audio side applies the channel profile and its configuration.
  void OnClientConfigUpdated(int32_t channel_profile,
                             const std::string& config_text) override;
  void SetMainVideoParams(int32_t a, int32_t b, int32_t c);
  void ResetAudioConfig();
  void ApplyAudioConfig(int32_t value, const std::string& config);

 private:
  void Record(const char* operation);

  std::shared_ptr<MediaBridgeAudio> Audio() const;
  std::shared_ptr<MediaBridgeVideo> Video() const;

  EngineContextRef engine_;
  MediaBridgeParts parts_;
};

}  // namespace vexo

#endif  // ROOM_MANAGER_RTC_MEDIA_BRIDGE_H_
