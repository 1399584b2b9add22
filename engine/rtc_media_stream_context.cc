#include "engine/rtc_media_stream_context.h"

namespace vexo {

void RtcMediaStreamContext::AddLocalStream(const MediaStreamRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  local_[record.stream_id] = std::make_shared<const MediaStreamRecord>(record);
}

void RtcMediaStreamContext::AddRemoteStream(const MediaStreamRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  remote_[record.stream_id] = std::make_shared<const MediaStreamRecord>(record);
}

void RtcMediaStreamContext::RemoveStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  local_.erase(stream_id);
  remote_.erase(stream_id);
}

void RtcMediaStreamContext::RemoveRemoteStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  remote_.erase(stream_id);
}

std::shared_ptr<const MediaStreamRecord> RtcMediaStreamContext::FindLocalStream(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = local_.find(stream_id);
  return it == local_.end() ? nullptr : it->second;
}

std::shared_ptr<const MediaStreamRecord>
RtcMediaStreamContext::FindRemoteStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = remote_.find(stream_id);
  return it == remote_.end() ? nullptr : it->second;
}

std::shared_ptr<const MediaStreamRecord>
RtcMediaStreamContext::FindStreamByHandle(int handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = handles_.find(handle);
  if (it == handles_.end())
    return nullptr;
  std::shared_ptr<const MediaStreamRecord> found = FindLocalStream(it->second);
  return found ? found : FindRemoteStream(it->second);
}

void RtcMediaStreamContext::BindHandle(const std::string& stream_id,
                                       int handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  handles_[handle] = stream_id;
}

}  // namespace vexo
