// Canvases and sinks of local, remote and public streams, keyed by room id,
// user id, stream id and the screen flag. The renderers that would draw into
// the views are not available on this platform; sinks are kept for the
// decoded frames that reach them.
#ifndef ENGINE_RTC_CANVAS_MANAGER_H_
#define ENGINE_RTC_CANVAS_MANAGER_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace vexo {

// One stream's canvas or sink as the video kit hands it over.
struct VideoCanvasRecord {
  std::string room_id;
  std::string user_id;
  std::string stream_id;
  bool is_screen = false;
  int32_t render_mode = 0;
  int32_t background_color = 0;
  void* view = nullptr;
  void* sink = nullptr;
  int32_t required_format = 0;
};

class RtcCanvasManager {
 public:
  // Inserts the stream's canvas or replaces its view, render mode and
  // colour; a null view clears the view of an existing canvas.
  void SetCanvas(const VideoCanvasRecord& record);
  // Render mode and colour of an existing canvas; nothing without one.
  void UpdateCanvas(const VideoCanvasRecord& record);
  // Sets the sink and format, creating the entry for a non-null sink.
  void SetSink(const VideoCanvasRecord& record);
  // The stream's entry; false when it has none.
  bool Find(const VideoCanvasRecord& key, VideoCanvasRecord* entry);
  // Drops the room's remote canvases (every canvas of another user than
  // the local one is remote here: entries with a user id), or only its
  // screen canvases; their views are let go.
  void RemoveRoomCanvases(const std::string& room_id, bool screen_only);

 private:
  using Key = std::tuple<std::string, std::string, std::string, bool>;
  static Key KeyOf(const VideoCanvasRecord& record);

  std::recursive_mutex mutex_;
  std::map<Key, VideoCanvasRecord> entries_;
};

}  // namespace vexo

#endif  // ENGINE_RTC_CANVAS_MANAGER_H_
