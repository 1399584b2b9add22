#include "room/room_session_mux.h"

#include <algorithm>
#include <map>

#include "room/abstract_stream.h"

namespace vexo {

RoomSessionMux::RoomSessionMux() = default;
RoomSessionMux::~RoomSessionMux() = default;

void RoomSessionMux::AttachStream(AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
    streams_.push_back(stream);
}

void RoomSessionMux::DetachStream(AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream),
                 streams_.end());
}

bool RoomSessionMux::HasStream(const AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(streams_.begin(), streams_.end(), stream) != streams_.end();
}

std::vector<AbstractStream*> RoomSessionMux::streams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return streams_;
}

bool RoomSessionMux::FireCreateSessionDescription(AbstractStream* stream,
                                                  int code,
                                                  const std::string& message) {
  if (!HasStream(stream))
    return false;
  stream->OnCreateSessionDescription("", code, message);
  return true;
}

bool RoomSessionMux::FireLocalSdp(AbstractStream* stream,
                                  const std::string& media_stream_id,
                                  const std::string& sdp,
                                  const std::string& event_session_id,
                                  const std::string& mux_session) {
  if (!HasStream(stream))
    return false;
  stream->OnLocalSdp(media_stream_id, sdp, 0, 0, 0, event_session_id,
                     mux_session);
  return true;
}

bool RoomSessionMux::FireSetSessionDescription(AbstractStream* stream,
                                               bool is_local,
                                               int code,
                                               const std::string& message) {
  if (!HasStream(stream))
    return false;
  stream->OnSetSessionDescription(is_local, "", code, message);
  return true;
}

void RoomSessionMux::SetRemoteSdp(const std::string& sdp,
                                  const StreamSessionInfo& info,
                                  int32_t answer_int,
                                  const std::string& answer_text,
                                  bool incremental,
                                  uint8_t value_b,
                                  int32_t value_a) {
  std::lock_guard<std::mutex> lock(mutex_);
  remote_sdp_calls_.push_back({sdp, info.media_stream_id, answer_int,
                               answer_text, incremental, value_b, value_a});
}

std::vector<RoomSessionMux::RemoteSdpCall> RoomSessionMux::remote_sdp_calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return remote_sdp_calls_;
}

void RoomSessionMux::RaiseListenerEvent(int32_t event, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_events_.emplace_back(event, value);
}

std::vector<std::pair<int32_t, int32_t>> RoomSessionMux::listener_events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return listener_events_;
}

void RoomSessionMux::SetScreenPublishMediaStreamId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_publish_id_ = id;
}

void RoomSessionMux::SetScreenSubscribeMediaStreamId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_subscribe_id_ = id;
}

void RoomSessionMux::SetAudioVolumeIndicationInterval(int32_t interval_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_interval_ = std::max(interval_ms, 0);
}

int32_t RoomSessionMux::audio_volume_indication_interval() {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_interval_;
}

namespace room_session_mux {

std::mutex& RegistryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::map<int64_t, std::shared_ptr<RoomSessionMux>>& Registry() {
  static auto* registry =
      new std::map<int64_t, std::shared_ptr<RoomSessionMux>>;
  return *registry;
}

}  // namespace room_session_mux

std::shared_ptr<RoomSessionMux> GetRoomSessionMux(
    const EngineContextRef& engine) {
  std::lock_guard<std::mutex> lock(room_session_mux::RegistryMutex());
  auto it = room_session_mux::Registry().find(engine.engine_id());
  return it == room_session_mux::Registry().end() ? nullptr : it->second;
}

void SetRoomSessionMux(const EngineContextRef& engine,
                       std::shared_ptr<RoomSessionMux> mux) {
  std::shared_ptr<RoomSessionMux> old;
  std::lock_guard<std::mutex> lock(room_session_mux::RegistryMutex());
  auto& slot = room_session_mux::Registry()[engine.engine_id()];
  old = std::move(slot);
  slot = std::move(mux);
  if (!slot)
    room_session_mux::Registry().erase(engine.engine_id());
}

}  // namespace vexo
