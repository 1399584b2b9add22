#include "engine/rtc_canvas_manager.h"

#include "base/engine/not_available.h"

namespace vexo {

RtcCanvasManager::Key RtcCanvasManager::KeyOf(const VideoCanvasRecord& r) {
  return Key(r.room_id, r.user_id, r.stream_id, r.is_screen);
}

void RtcCanvasManager::SetCanvas(const VideoCanvasRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = entries_.find(KeyOf(record));
  if (it == entries_.end()) {
    VideoCanvasRecord entry = record;
    entry.sink = nullptr;
    entry.required_format = 0;
    entries_[KeyOf(record)] = entry;
  } else {
    it->second.view = record.view;
    it->second.render_mode = record.render_mode;
    it->second.background_color = record.background_color;
  }
  if (record.view)
    ReportNotAvailable("video renderer", "RtcCanvasManager::SetCanvas");
}

void RtcCanvasManager::UpdateCanvas(const VideoCanvasRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = entries_.find(KeyOf(record));
  if (it == entries_.end())
    return;
  it->second.render_mode = record.render_mode;
  it->second.background_color = record.background_color;
}

void RtcCanvasManager::SetSink(const VideoCanvasRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = entries_.find(KeyOf(record));
  if (it == entries_.end()) {
    if (!record.sink)
      return;
    VideoCanvasRecord entry = record;
    entry.view = nullptr;
    entries_[KeyOf(record)] = entry;
    return;
  }
  it->second.sink = record.sink;
  it->second.required_format = record.required_format;
}

bool RtcCanvasManager::Find(const VideoCanvasRecord& key,
                            VideoCanvasRecord* entry) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = entries_.find(KeyOf(key));
  if (it == entries_.end())
    return false;
  *entry = it->second;
  return true;
}

void RtcCanvasManager::RemoveRoomCanvases(const std::string& room_id,
                                          bool screen_only) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    const VideoCanvasRecord& entry = it->second;
    bool remote = !entry.user_id.empty();
    if (entry.room_id == room_id && remote && (!screen_only || entry.is_screen))
      it = entries_.erase(it);
    else
      ++it;
  }
}

}  // namespace vexo
