// The room-wide settings that the room manager keeps for every room, and the
// interface through which it pushes each change to the live room cores.
#ifndef ROOM_MANAGER_ROOM_SETTINGS_OBSERVER_H_
#define ROOM_MANAGER_ROOM_SETTINGS_OBSERVER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace vexo {

// Frame rate, width and height of a remote video, in this order.
struct RoomRemoteVideoConfig {
  int32_t framerate = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Copied by every new room base and applied to its room core. An empty room
// id in the two per-room maps stands for every room.
struct RoomSettings {
  std::string fg_labels;
  std::map<std::string, std::map<std::string, int32_t>> remote_user_priorities;
  std::string business_id;
  // Room id -> (business type, game message).
  std::map<std::string, std::pair<std::string, std::string>> game_info;
  std::string shared_source_user_id;
  std::string shared_stream_id;
  bool shared_stream_is_screen = false;
  int32_t publish_fallback_option = 0;
  int32_t subscribe_fallback_option = 0;
  int32_t user_worker_type = 0;
  int32_t network_type = 0;
  // 0 disconnected, 1 connecting, 2 reconnecting, 3 connected, 5 failed.
  int32_t signaling_state = 0;
  int32_t sdp_offer_status = -1;
  std::string sdp;
  std::string default_remote_video_user_id;
  RoomRemoteVideoConfig default_remote_video_config;
};

// Receivers of the room-wide setting changes. The operations that carry a
// room id ignore calls for another room.
class RoomSettingsObserver {
 public:
  virtual ~RoomSettingsObserver() = default;
  virtual void SetPublishFallbackOption(int32_t option) = 0;
  virtual void SetBusinessId(const std::string& business_id) = 0;
  virtual void SetSubscribeFallbackOption(int32_t option) = 0;
  virtual void OnNetworkTypeChanged(int32_t type) = 0;
  virtual void SetRemoteUserPriority(const std::string& room_id,
                                     const std::string& user_id,
                                     int32_t priority) = 0;
  virtual void SetRemoteAudioPlaybackVolume(const std::string& room_id,
                                            const std::string& user_id,
                                            int32_t volume) = 0;
  // Called on the thread of the runtime-parameter call, not the worker.
  virtual void SetFgLabels(const std::string& labels) = 0;
  virtual void SetSharedSourceUserId(const std::string& user_id) = 0;
  virtual void SetSharedStreamId(const std::string& stream_id,
                                 bool is_screen) = 0;
  virtual void SetUserWorkerType(int32_t type) = 0;
  virtual void SetGameInfo(const std::string& room_id,
                           const std::string& business_type,
                           const std::string& game_message) = 0;
  virtual void SetRemoteVideoConfig(const std::string& user_id,
                                    const RoomRemoteVideoConfig& config) = 0;
  virtual void SetPublisherProfileFlag(bool flag) = 0;
};

// The room API's name of the same interface.
using RoomManagerObserver = RoomSettingsObserver;

}  // namespace vexo

#endif  // ROOM_MANAGER_ROOM_SETTINGS_OBSERVER_H_
