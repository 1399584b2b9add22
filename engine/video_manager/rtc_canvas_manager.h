// The canvases the application sets for local and remote video: for each
// stream the view to render into, the render mode, the background colour
// and an optional video sink, kept whether or not the stream exists yet.
// Binding a view announces it (internal notification kind 1) so that a
// renderer still showing it lets go; every change of a stored canvas is
// announced (kind 0) so that the media manager binds it to its stream.
//
// One recursive mutex serialises every operation; announcements are
// published while it is held (the bus delivers synchronously, and its
// handlers only post work), and QueryCanvas runs its function under it.
#ifndef ENGINE_VIDEO_MANAGER_RTC_CANVAS_MANAGER_H_
#define ENGINE_VIDEO_MANAGER_RTC_CANVAS_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/view_handle_helper.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

// One canvas as callers hand it over: a stream's texts and screen flag, the
// render settings, the view and an optional sink with its int (the pixel
// format it wants). A canvas with empty room and user ids is local.
struct CanvasRecord {
  std::string room_id;
  std::string user_id;
  std::string stream_id;
  bool is_screen = false;
  int32_t render_mode = 0;
  uint32_t background_color = 0;
  ViewHandle view = nullptr;
  vexortc::IVideoSink* observer = nullptr;
  int32_t observer_format = 0;

  bool IsLocal() const { return room_id.empty() && user_id.empty(); }
};

// user id "@" room id "@" stream id "_of_#" ("SCR" | "CAM") "#".
std::string CanvasKey(const CanvasRecord& record);
// The same without the stream id: user id "@" room id "_of_#" ... "#".
std::string CanvasStreamKey(const CanvasRecord& record);

// The sink of a canvas with its int, shared between the stored canvas and
// the renderers bound to it, which read it under the holder's mutex.
class CanvasObserverHolder {
 public:
  CanvasObserverHolder(int32_t format, vexortc::IVideoSink* observer)
      : format_(format), observer_(observer) {}
  CanvasObserverHolder(const CanvasObserverHolder&) = delete;
  CanvasObserverHolder& operator=(const CanvasObserverHolder&) = delete;

  // A different sink releases the previous one; null clears it.
  void SetObserver(vexortc::IVideoSink* observer, int32_t format);
  vexortc::IVideoSink* observer();
  int32_t format();
  std::recursive_mutex& mutex() { return mutex_; }

 private:
  std::recursive_mutex mutex_;
  int32_t format_;
  vexortc::IVideoSink* observer_;
};

class RtcCanvasManager {
 public:
  // What QueryCanvas hands its function.
  using QueryFunction =
      std::function<void(int32_t render_mode,
                         uint32_t background_color,
                         ViewHandle view,
                         std::shared_ptr<CanvasObserverHolder> observer)>;

  explicit RtcCanvasManager(const EngineContextRef& engine);
  virtual ~RtcCanvasManager();
  RtcCanvasManager(const RtcCanvasManager&) = delete;
  RtcCanvasManager& operator=(const RtcCanvasManager&) = delete;

  // Binds or replaces the view (none releases the stored one); the same
  // view again changes nothing. A request without view for a canvas not
  // stored stores nothing.
  virtual void SetCanvas(const CanvasRecord& request);
  // Render mode and background of a stored canvas.
  virtual void UpdateCanvasRenderMode(const CanvasRecord& request);
  // Attaches (request with a sink) or clears the sink; a sink for a canvas
  // not stored stores the canvas.
  virtual void SetCanvasObserver(const CanvasRecord& request);
  // Announces the stored canvas of the request's key (kind 0).
  virtual void NotifyCanvas(const CanvasRecord& request);
  virtual void RemoveCanvas(const CanvasRecord& request);
  // Every canvas of the room.
  virtual void RemoveRoomCanvases(const std::string& room_id);
  // The room's remote screen canvases; local canvases always stay.
  virtual void RemoveRoomScreenCanvases(const std::string& room_id);
  // Runs the function with the stored canvas' settings, under the mutex.
  virtual void QueryCanvas(const CanvasRecord& request,
                           const QueryFunction& function);

 private:
  // A stored canvas: the request's texts and settings, its view retained
  // through the view handle helper and its sink in a shared holder.
  class StoredCanvas {
   public:
    explicit StoredCanvas(const CanvasRecord& request);
    ~StoredCanvas();
    StoredCanvas(const StoredCanvas&) = delete;
    StoredCanvas& operator=(const StoredCanvas&) = delete;

    // Retains the new view (none gives none) and releases the old one.
    void ReplaceView(ViewHandle view);
    // Clears and drops the holder.
    void DropObserver();

    CanvasRecord texts;
    ViewHandle view = nullptr;
    std::shared_ptr<CanvasObserverHolder> holder;
  };

  void PublishViewBound(ViewHandle retained);
  void PublishInvalidView();

  EngineContextRef engine_;
  std::recursive_mutex mutex_;
  std::map<std::string, std::unique_ptr<StoredCanvas>> canvases_;
};

// The maker of the media layer's canvas manager (the video manager builds
// its canvas manager through it).
class CanvasManagerFactory {
 public:
  virtual ~CanvasManagerFactory() = default;
  virtual std::shared_ptr<RtcCanvasManager> Create(
      const EngineContextRef& engine);
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_MANAGER_RTC_CANVAS_MANAGER_H_
