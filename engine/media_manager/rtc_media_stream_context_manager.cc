#include "engine/media_manager/rtc_media_stream_context_manager.h"

#include <utility>

#include "base/engine/engine_log.h"

namespace vexo {

std::string StreamKeyText(const vexortc::RemoteStreamKey& key) {
  std::string text = key.user_id ? key.user_id : "";
  text += "@";
  text += key.room_id ? key.room_id : "";
  text += "_of_#";
  text += key.stream_index == vexortc::kStreamIndexScreen ? "SCR" : "CAM";
  text += "#";
  return text;
}

vexortc::RemoteStreamKey StreamKeyOf(
    const audio_tracks::MediaStreamDescription& d) {
  vexortc::RemoteStreamKey key;
  key.room_id = d.room_id.c_str();
  key.user_id = d.user_id.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(d.stream_index);
  return key;
}

void RTCMediaSteramContextManager::AddLocalStreamContext(Description d) {
  if (!d)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (local_by_id_.count(d->stream_id))
    return;
  local_by_id_.emplace(d->stream_id, d);
  local_by_index_.emplace(d->stream_index, d);
}

std::shared_ptr<RTCMediaSteramContextManager::MediaStreamDescription>
RTCMediaSteramContextManager::GetLocalStreamContext(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = local_by_id_.find(stream_id);
  return it == local_by_id_.end() ? nullptr : it->second;
}

std::shared_ptr<RTCMediaSteramContextManager::MediaStreamDescription>
RTCMediaSteramContextManager::GetLocalStreamContextByIndex(int stream_index) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = local_by_index_.find(stream_index);
  return it == local_by_index_.end() ? nullptr : it->second;
}

void RTCMediaSteramContextManager::RemoveLocalStreamContext(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = local_by_id_.find(stream_id);
  if (it == local_by_id_.end())
    return;
  const int index = it->second->stream_index;
  local_by_id_.erase(it);
  local_by_index_.erase(index);
}

void RTCMediaSteramContextManager::AddReceiveStream(Description d) {
  if (!d)
    return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (receive_by_id_.count(d->stream_id))
    return;
  receive_by_id_.emplace(d->stream_id, d);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "RTCMediaSteramContextManager::AddReceiveStream by id:"
      << d->stream_id;
  AddReceiveStream(StreamKeyOf(*d), d);
}

void RTCMediaSteramContextManager::AddReceiveStream(
    const vexortc::RemoteStreamKey& key,
    Description d) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string text = StreamKeyText(key);
  if (receive_by_key_.count(text))
    return;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "RTCMediaSteramContextManager::AddReceiveStream by key:" << text;
  receive_by_key_.emplace(std::move(text), std::move(d));
}

std::shared_ptr<RTCMediaSteramContextManager::MediaStreamDescription>
RTCMediaSteramContextManager::GetReceiveStreamContext(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = receive_by_id_.find(stream_id);
  return it == receive_by_id_.end() ? nullptr : it->second;
}

std::shared_ptr<RTCMediaSteramContextManager::MediaStreamDescription>
RTCMediaSteramContextManager::GetReceiveStreamContextByKey(
    const vexortc::RemoteStreamKey& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = receive_by_key_.find(StreamKeyText(key));
  return it == receive_by_key_.end() ? nullptr : it->second;
}

void RTCMediaSteramContextManager::RemoveReceiveStream(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = receive_by_id_.find(stream_id);
  if (it == receive_by_id_.end())
    return;
  // The description stays alive while its key texts are in use. Its key
  // goes only when it names this stream: two streams of one key (public
  // streams without room and user) keep the other's.
  Description d = it->second;
  auto key = receive_by_key_.find(StreamKeyText(StreamKeyOf(*d)));
  if (key != receive_by_key_.end() && key->second == d)
    RemoveReceiveStream(StreamKeyOf(*d));
  receive_by_id_.erase(it);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "RTCMediaSteramContextManager::RemoveReceiveStream by id" << stream_id;
}

void RTCMediaSteramContextManager::RemoveReceiveStream(
    const vexortc::RemoteStreamKey& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string text = StreamKeyText(key);
  auto it = receive_by_key_.find(text);
  if (it == receive_by_key_.end())
    return;
  receive_by_key_.erase(it);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "RTCMediaSteramContextManager::RemoveReceiveStream by key" << text;
}

void RTCMediaSteramContextManager::AddLocalStream(
    const MediaStreamRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RemoveLocalStreamContext(record.stream_id);
  auto d = std::make_shared<MediaStreamDescription>(record);
  local_by_id_[d->stream_id] = d;
  local_by_index_.emplace(d->stream_index, d);
}

void RTCMediaSteramContextManager::AddRemoteStream(
    const MediaStreamRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RemoveReceiveStream(record.stream_id);
  auto d = std::make_shared<MediaStreamDescription>(record);
  receive_by_id_[d->stream_id] = d;
  // A key another stream holds stays that stream's.
  receive_by_key_.emplace(StreamKeyText(StreamKeyOf(*d)), d);
}

void RTCMediaSteramContextManager::RemoveStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RemoveLocalStreamContext(stream_id);
  RemoveReceiveStream(stream_id);
}

std::shared_ptr<const RTCMediaSteramContextManager::MediaStreamRecord>
RTCMediaSteramContextManager::FindStreamByHandle(int handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = handles_.find(handle);
  if (it == handles_.end())
    return nullptr;
  std::shared_ptr<const MediaStreamRecord> found = FindLocalStream(it->second);
  return found ? found : FindRemoteStream(it->second);
}

void RTCMediaSteramContextManager::BindHandle(const std::string& stream_id,
                                              int handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  handles_[handle] = stream_id;
}

void RTCMediaSteramContextManager::SetReceiveStreamNumber(
    const std::string& stream_key,
    int number) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  receive_key_by_number_[number] = stream_key;
}

std::shared_ptr<RTCMediaSteramContextManager::MediaStreamDescription>
RTCMediaSteramContextManager::GetReceiveStreamContextByNumber(int number) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto number_it = receive_key_by_number_.find(number);
  if (number_it == receive_key_by_number_.end())
    return nullptr;
  auto it = receive_by_key_.find(number_it->second);
  return it == receive_by_key_.end() ? nullptr : it->second;
}

}  // namespace vexo
