// ClientMixRenderer: composes the video of several users (the local camera,
// remote streams and still images) into one picture on the client, following
// a layout of regions, and hands each composed NV12 frame to an observer.
// It serves the client-side mixing of live transcoding: the video manager
// owns one (through its VideoMixer) and the transcoding calls start, update
// and stop it.
//
// The renderer owns an effect task thread with its own OpenGL context. Every
// pushed frame is uploaded once into the textures of its source (the key
// room id + "," + user id); a periodic render task at the layout's frame
// rate draws the regions in z order into an RGBA render target of the canvas
// size, reads it back and converts it to NV12.
//
// Picture orientation: sources uploaded from memory are drawn with their
// first row at the top of the canvas, and the NV12 output's first row is the
// canvas's top row. Textures handed in by the application follow the OpenGL
// convention (first row at the bottom).
//
// Threads: public operations may be called from any thread; a recursive
// mutex serialises them and every graphics step runs on the render thread.
// Pushes, Start, UpdateLayout, Stop and Pause wait for their task; Resume and
// the interval update do not. The observer is called on the render thread.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_CLIENT_MIX_RENDERER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_CLIENT_MIX_RENDERER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/effect_task_thread.h"

namespace vexortc {
class IVideoFrame;
class IVideoSink;
}  // namespace vexortc

namespace vexo {

struct EglContextHelper;

// One region of a layout. Positions and sizes are fractions of the canvas.
struct VideoCompositingRegion {
  bool localUser = false;
  // The layout asks for the user's screen stream. Sources are keyed by room
  // and user, so the region shows whichever stream of the user is fed.
  bool screen = false;
  // Opacity on a 0..255 scale.
  double alpha = 255.0;
  std::string roomId;
  // The user shown; for an image region, the image's key.
  std::string uid;
  double x = 0.0;
  double y = 0.0;
  // Drawing order, lower first.
  int32_t zOrder = 0;
  double width = 0.0;
  double height = 0.0;
  // 1 image region, other values video.
  int32_t type = 0;
  // 2 fits the source inside the region over the background colour, 3
  // stretches it, other values crop it to cover the region.
  int32_t renderMode = 0;
};

struct ClientMixConfig {
  int32_t width = 0;
  int32_t height = 0;
  // Frames per second; 0 or less counts as 1.
  int32_t frame_rate = 15;
  // 0xRRGGBB in the low 24 bits.
  uint32_t background_color = 0;
  std::vector<VideoCompositingRegion> regions;
  // The room part of the local user's source key.
  std::string local_room_id;
  // The key under which the image regions' pictures are kept.
  std::string task_key;
};

struct ClientMixStats {
  // Frames rendered in the last completed one-second window.
  int32_t frames_rendered = 0;
  int64_t average_render_us = 0;
  // Population standard deviation of the intervals between frames.
  int64_t interval_deviation_us = 0;
  int32_t frame_rate = 0;
};

// Where the pictures of image regions come from (the engine's transcoding
// data manager).
class ClientMixImageSource {
 public:
  virtual ~ClientMixImageSource() = default;
  // A frame of the picture stored under (task key, uid), or null.
  virtual std::unique_ptr<nbr::NBRVideoFrame> GetClientMixImage(
      const std::string& task_key,
      const std::string& uid) = 0;
};

class ClientMixRenderer {
 public:
  using MicrosClock = std::function<int64_t()>;

  // Shortest and longest render interval, milliseconds.
  static constexpr int64_t kMinRenderIntervalMs = 10;
  static constexpr int64_t kMaxRenderIntervalMs = 1000000;
  // Largest canvas side accepted.
  static constexpr int32_t kMaxCanvasSide = 8192;
  // Longest source data blob carried in the composed frame.
  static constexpr size_t kMaxBlobSize = 65535;

  // `images` may be null (image regions then stay empty). `now_us` is the
  // clock of the render schedule, the statistics and the output timestamps
  // (the steady clock when null).
  explicit ClientMixRenderer(std::shared_ptr<ClientMixImageSource> images,
                             MicrosClock now_us = nullptr);
  virtual ~ClientMixRenderer();

  ClientMixRenderer(const ClientMixRenderer&) = delete;
  ClientMixRenderer& operator=(const ClientMixRenderer&) = delete;

  // Frames must be the engine's IVideoFrame objects; the renderer takes the
  // engine frame out of them and the caller still releases the object.
  // Frames that cannot be mixed are ignored; both answer true.
  bool PushLocalFrame(vexortc::IVideoFrame* frame);
  bool PushRemoteFrame(const char* room_id,
                       const char* user_id,
                       vexortc::IVideoFrame* frame);

  // Starts the render thread and the layout when not started. The observer
  // is not owned and receives every composed frame. 0.
  int32_t Start(const ClientMixConfig& layout, vexortc::IVideoSink* observer);
  // Stops rendering and releases every graphics object. 0.
  int32_t Stop();
  // Replaces the layout while started; nothing otherwise. 0.
  int32_t UpdateLayout(const ClientMixConfig& layout);
  // Copies the published statistics; -1 for null. 0.
  int32_t GetStats(ClientMixStats* stats);
  // While paused no frame is taken and nothing is rendered.
  void Pause();
  void Resume();

  bool started() const { return started_.load(); }
  bool paused() const { return paused_.load(); }
  // The render interval in milliseconds.
  int64_t render_interval_ms() const { return render_interval_ms_.load(); }
  // The keys of the sources that hold textures, in key order.
  std::vector<std::string> SourceKeys();
  // Runs one render on the render thread now, outside the schedule; 0 when
  // a frame was composed (tests and benchmarks).
  int32_t RenderNow();
  // Runs `work` on the render thread with the renderer's context current
  // and waits (tests: graphics objects of the renderer's context). Nothing
  // when not started.
  void RunOnRenderThread(const std::function<void()>& work);

 private:
  struct Source;
  struct Region;

  // On the render thread.
  void StartOnThread(const ClientMixConfig& layout,
                     vexortc::IVideoSink* observer);
  void ApplyLayout(const ClientMixConfig& layout);
  int32_t PushOnThread(vexortc::IVideoFrame* frame,
                       bool local,
                       const std::string& room_id,
                       const std::string& user_id);
  int32_t PushEngineFrame(std::unique_ptr<nbr::NBRVideoFrame> frame,
                          const std::string& key);
  int32_t Upload(Source* source, const nbr::NBRVideoFrame& frame);
  int32_t UploadPlanes(Source* source,
                       int32_t format,
                       const uint8_t* const planes[3],
                       const int32_t strides[3],
                       int32_t width,
                       int32_t height);
  int32_t UploadTexture(Source* source, const nbr::NBRVideoFrame& frame);
  // Uploads one plane into the source's texture `index`, made on first use
  // and re-specified only when its size or format changes.
  void UploadPlane(Source* source,
                   int32_t index,
                   const uint8_t* data,
                   int32_t stride,
                   int32_t width,
                   int32_t height,
                   int32_t octets_per_pixel);
  void ReleaseSource(Source* source);
  void OnPeriodic();
  int32_t Render();
  void Teardown();
  bool MakeCurrent();
  void SetIntervalFromRate(int32_t frame_rate);
  int64_t NowUs() const;

  const std::shared_ptr<ClientMixImageSource> images_;
  const MicrosClock clock_;

  std::recursive_mutex mutex_;
  std::atomic<bool> started_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int64_t> render_interval_ms_{kMaxRenderIntervalMs};

  // The render thread's state.
  ClientMixConfig layout_;
  std::vector<Region> regions_;  // sorted by z order
  std::string local_user_id_;
  bool local_present_ = false;
  vexortc::IVideoSink* observer_ = nullptr;
  bool render_installed_ = false;
  int64_t next_render_ms_ = 0;
  EglContextHelper* gl_ = nullptr;
  bool gl_ready_ = false;
  class DrawPrograms;
  std::unique_ptr<DrawPrograms> programs_;
  uint32_t target_texture_ = 0;
  uint32_t target_framebuffer_ = 0;
  int32_t target_width_ = 0;
  int32_t target_height_ = 0;
  std::vector<uint8_t> staging_;
  std::vector<uint8_t> read_back_;
  std::map<std::string, std::unique_ptr<Source>> sources_;
  // Keys of refused pushes already warned about under this layout.
  std::set<std::string> refused_keys_;

  // Statistics, on the render thread.
  int64_t window_start_us_ = 0;
  int64_t last_render_us_ = 0;
  int32_t window_frames_ = 0;
  int64_t window_render_us_ = 0;
  std::vector<int64_t> intervals_us_;
  // Published.
  std::atomic<int32_t> stat_frames_{0};
  std::atomic<int64_t> stat_average_us_{0};
  std::atomic<int64_t> stat_deviation_us_{0};
  std::atomic<int32_t> stat_frame_rate_{0};

  // Last member: its destructor joins the thread before the rest goes.
  EffectTaskThread thread_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_CLIENT_MIX_RENDERER_H_
