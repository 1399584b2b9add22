// What a room tells its game-voice objects (the game server messager, the
// range audio object and the spatial audio object), in their least form:
// each keeps what it is told so that the game-voice work can grow from it.
// Called on the engine's worker queue; the accessors lock.
#ifndef FEATURES_GAME_GAME_VOICE_OBJECT_H_
#define FEATURES_GAME_GAME_VOICE_OBJECT_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

class GameVoiceObject {
 public:
  virtual ~GameVoiceObject() = default;

  void SetJoined(bool joined);
  void SetSessionId(const std::string& session_id);
  void SetRoomProfile(int32_t profile);
  void OnLocalUserJoined(const std::string& user_id,
                         const std::string& session_id,
                         const std::string& business_id);
  void OnLocalUserLeft();
  void OnRemoteUserAdded(const std::string& user_id);
  void OnRemoteUserLeft(const std::string& user_id, int32_t reason);

  bool joined();
  std::string session_id();
  int32_t room_profile();
  std::vector<std::string> remote_users();
  // "joined U", "left", "added U", "removed U R", in call order.
  std::vector<std::string> calls();

 protected:
  void Record(const std::string& call);

  std::mutex mutex_;
  bool joined_ = false;
  std::string session_id_;
  int32_t room_profile_ = 0;
  std::vector<std::string> remote_users_;
  std::vector<std::string> calls_;
};

}  // namespace vexo

#endif  // FEATURES_GAME_GAME_VOICE_OBJECT_H_
