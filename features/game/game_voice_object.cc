#include "features/game/game_voice_object.h"

#include <algorithm>

namespace vexo {

void GameVoiceObject::Record(const std::string& call) {
  calls_.push_back(call);
}

void GameVoiceObject::SetJoined(bool joined) {
  std::lock_guard<std::mutex> lock(mutex_);
  joined_ = joined;
}

void GameVoiceObject::SetSessionId(const std::string& session_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  session_id_ = session_id;
}

void GameVoiceObject::SetRoomProfile(int32_t profile) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_profile_ = profile;
}

void GameVoiceObject::OnLocalUserJoined(const std::string& user_id,
                                        const std::string& session_id,
                                        const std::string& business_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  (void)business_id;
  session_id_ = session_id;
  Record("joined " + user_id);
}

void GameVoiceObject::OnLocalUserLeft() {
  std::lock_guard<std::mutex> lock(mutex_);
  remote_users_.clear();
  Record("left");
}

void GameVoiceObject::OnRemoteUserAdded(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(remote_users_.begin(), remote_users_.end(), user_id) ==
      remote_users_.end())
    remote_users_.push_back(user_id);
  Record("added " + user_id);
}

void GameVoiceObject::OnRemoteUserLeft(const std::string& user_id,
                                       int32_t reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  remote_users_.erase(
      std::remove(remote_users_.begin(), remote_users_.end(), user_id),
      remote_users_.end());
  Record("removed " + user_id + " " + std::to_string(reason));
}

bool GameVoiceObject::joined() {
  std::lock_guard<std::mutex> lock(mutex_);
  return joined_;
}

std::string GameVoiceObject::session_id() {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_id_;
}

int32_t GameVoiceObject::room_profile() {
  std::lock_guard<std::mutex> lock(mutex_);
  return room_profile_;
}

std::vector<std::string> GameVoiceObject::remote_users() {
  std::lock_guard<std::mutex> lock(mutex_);
  return remote_users_;
}

std::vector<std::string> GameVoiceObject::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace vexo
