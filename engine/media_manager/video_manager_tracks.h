// The local video tracks and video input sources as the video manager
// drives them, and the factory that makes them. The media engine's tracks
// (video/track) implement these faces and install their factory; without an
// installed factory no local video track can be made.
#ifndef ENGINE_MEDIA_MANAGER_VIDEO_MANAGER_TRACKS_H_
#define ENGINE_MEDIA_MANAGER_VIDEO_MANAGER_TRACKS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/media_manager/media_control_configer.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "modules/rtc_media/video_processing/video_processor_adapter.h"
#include "room/media_stream_description.h"
#include "vexortc/vexo_rtc_device_collection.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace nbr {
class NBRVideoFrame;
class NBRVideoReceiveTrackInterface;
struct VideoReceiveTrackParams;
}  // namespace nbr

namespace vexo {

class CanvasObserverHolder;
class DefaultVideoEventObserver;
class LocalVideoTrack;
class RtcCanvasManager;
class TrackObserver;

// Source modes: what a video input source takes its frames from.
enum VideoSourceMode : int32_t {
  kVideoSourceModeCamera = 0,
  kVideoSourceModeScreen = 1,
  kVideoSourceModeExternal = 3,
  kVideoSourceModeAlternative = 4,
};

// What a screen capture is started with: the size and frame rate of the
// screen profile, the cursor and highlight choices, the windows left out
// and the content hint. The region is all zero (the whole source) unless an
// older screen-sharing entry gave one.
struct ScreenCaptureSettings {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  bool capture_cursor = true;
  std::vector<uint64_t> excluded_windows;
  bool highlight_enable = false;
  uint32_t highlight_color = 0;
  int32_t highlight_width = 0;
  int32_t region_x = 0;
  int32_t region_y = 0;
  int32_t region_width = 0;
  int32_t region_height = 0;
  int32_t content_hint = 0;
};

class VideoManagerSource {
 public:
  virtual ~VideoManagerSource() = default;
  // Capture.
  virtual void SetCaptureCapability(int32_t width,
                                    int32_t height,
                                    int32_t frame_rate,
                                    bool apply) = 0;
  virtual void SetFrameRate(int32_t frame_rate, bool flag) = 0;
  virtual void StartCapture() = 0;
  virtual void StopCapture() = 0;
  virtual void SetCaptureOption(int32_t option) = 0;
  // Switches between the cameras: (0, true) the back one.
  virtual void SwitchCamera(int32_t unused, bool back) = 0;
  virtual void SetOrientation(int32_t orientation) = 0;
  virtual void SetMirrorType(int32_t type) = 0;
  // Mode.
  virtual void SetMode(int32_t mode, const std::string& device_id) = 0;
  virtual int32_t GetMode() = 0;
  virtual void SetVideoSourceType(int32_t type) = 0;
  // Processing and screen capture.
  virtual void SetLocalVideoProcessor(
      std::shared_ptr<VideoProcessorAdapter> adapter) = 0;
  virtual void SetScaleFilter(int32_t enabled, int32_t algorithm) = 0;
  // The track's video effect interface, owned by the track; null when the
  // source has no effect stage.
  virtual vexortc::IVideoEffect* GetVideoEffect() { return nullptr; }
  virtual void SetScreenFrameRate(int32_t frame_rate) = 0;
  virtual void SetScreenSize(int32_t width, int32_t height) = 0;
  // Rendering.
  virtual void SetView(void* view) = 0;
  virtual void* GetView() = 0;
  virtual void SetRenderMode(int32_t mode) = 0;
  virtual void SetBackgroundColor(uint32_t color) = 0;
  virtual void SetRenderObserverHolder(
      std::shared_ptr<CanvasObserverHolder> holder) = 0;
  // The screen capture context of the screen source (may be empty).
  virtual void SetScreenCaptureContext(std::shared_ptr<void> context) = 0;
  // Frames and effects; the results are the source's.
  virtual int32_t PushFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) = 0;
  // An application's encoded frame of one layer (ownership passes); 1 when
  // the media engine took it, 0 otherwise. Sources without an encoded
  // input take nothing.
  virtual int32_t PushEncodedFrame(
      int32_t video_index,
      std::unique_ptr<nbr::NBREncodedVideoUnit> frame) {
    (void)video_index;
    frame.reset();
    return 0;
  }
  // Screen capture: the display or window the next capture start takes,
  // and changes passed to the running capture. Sources without a screen
  // capture take none of them (false).
  virtual bool SetScreenCaptureSource(
      const vexortc::ScreenCaptureSourceInfo& source,
      const ScreenCaptureSettings& settings) {
    (void)source, (void)settings;
    return false;
  }
  virtual bool UpdateScreenCaptureRegion(const vexortc::Rectangle& region) {
    (void)region;
    return false;
  }
  virtual bool UpdateScreenCaptureHighlight(
      const vexortc::HighlightConfig& config) {
    (void)config;
    return false;
  }
  virtual bool UpdateScreenCaptureMouseCursor(int32_t state) {
    (void)state;
    return false;
  }
  virtual bool UpdateScreenCaptureExcludedWindows(
      const std::vector<uint64_t>& windows) {
    (void)windows;
    return false;
  }
  virtual int32_t SendSEI(std::shared_ptr<std::vector<uint8_t>> message,
                          int32_t repeat_count) = 0;
  virtual int32_t SetRotationMode(uint8_t mode) = 0;
  virtual int32_t EnableBeauty(bool enable) = 0;
  virtual int32_t SetBeautyIntensity(int32_t mode, float intensity) = 0;
  virtual int32_t SetWatermark(const std::string& image_path,
                               const vexortc::RTCWatermarkConfig& config) = 0;
  virtual int32_t ClearWatermark() = 0;
};

class VideoManagerTrack {
 public:
  virtual ~VideoManagerTrack() = default;
  virtual std::shared_ptr<VideoManagerSource> GetSource() = 0;
  virtual void SetFrameDataObserverRegistry(void* registry) = 0;
  virtual void SetProfiles(const std::vector<VideoEncodeProfile>& list) = 0;
  virtual void SetSubProfiles(const std::vector<VideoEncodeProfile>& list) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // The stream the track is published in, and the video manager's hardware
  // device context; tracks that use neither ignore them.
  virtual void SetStreamDescription(
      std::shared_ptr<audio_tracks::MediaStreamDescription> description) {
    (void)description;
  }
  virtual void SetHardwareDeviceContext(std::shared_ptr<void> context) {
    (void)context;
  }
  // The session mux's video send observer of the track's published stream
  // (it hands the media engine the track's input pipeline and hears of the
  // send track); lives as long as the track. Null when the track has none.
  virtual TrackObserver* GetSendTrackObserver() { return nullptr; }
  // Starts and stops the video of the published stream (the media streams'
  // start and stop); tracks without a source of their own ignore them.
  virtual void StartSource() {}
  virtual void StopSource() {}
  // The track as the room's stream publisher drives it (kept alive with
  // this object); null when the track has no room face.
  virtual std::shared_ptr<LocalVideoTrack> GetRoomTrack() { return nullptr; }
};

// The renderer of a remote video track.
class VideoManagerRemoteRenderer {
 public:
  virtual ~VideoManagerRemoteRenderer() = default;
  virtual void SetView(void* view) = 0;
  virtual void* GetView() = 0;
  virtual void SetRenderMode(int32_t mode) = 0;
  virtual void SetBackgroundColor(uint32_t color) = 0;
  virtual void SetRenderObserverHolder(
      std::shared_ptr<CanvasObserverHolder> holder) = 0;
};

// Asks the sender of a remote stream for a key frame; the request runs
// under the requester's own mutex and may be unset.
struct KeyFrameRequester {
  std::mutex mutex;
  std::function<void()> request;
};

class VideoManagerRemoteTrack {
 public:
  virtual ~VideoManagerRemoteTrack() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void SetFlag(uint8_t value) = 0;
  virtual std::shared_ptr<VideoManagerRemoteRenderer> GetRenderer() = 0;
  virtual std::shared_ptr<KeyFrameRequester> GetKeyFrameRequester() = 0;
  // The subscribed stream, and the decoder configuration the video manager
  // keeps for its key (0 none); tracks that use neither ignore them.
  virtual void SetStreamDescription(
      std::shared_ptr<audio_tracks::MediaStreamDescription> description) {
    (void)description;
  }
  virtual void SetVideoDecoderConfig(int32_t config) { (void)config; }
  // Attaches the track's renderer to its video receive path, and takes it
  // off again (the media streams' start and stop).
  virtual void AttachSink() {}
  virtual void DetachSink() {}
  // Render statistics pause and resume, and whether the video is rendered;
  // tracks that keep neither ignore them.
  virtual void PauseRenderStats() {}
  virtual void ResumeRenderStats() {}
  virtual void SetRenderEnabled(bool on) { (void)on; }
  // The media engine's video receive track of the stream: before it is
  // made, the track puts its render path in front of the renderer in
  // `params` (which then gets every decoded frame); once made, the track
  // attaches to it (null: the receive track went). Tracks without a
  // receive path ignore both.
  virtual void PrepareReceiveTrack(nbr::VideoReceiveTrackParams* params) {
    (void)params;
  }
  virtual void SetReceiveTrack(nbr::NBRVideoReceiveTrackInterface* track) {
    (void)track;
  }
};

// Hears of the video manager's renderers and encoder handler; the default
// ignores every call.
class VideoHook {
 public:
  virtual ~VideoHook() = default;
  virtual void OnExternalEncoderEventHandlerSet(void* handler) {
    (void)handler;
  }
  virtual void OnRemoteRendererAdded(
      const std::shared_ptr<VideoManagerRemoteRenderer>& renderer) {
    (void)renderer;
  }
  virtual void OnRemoteRendererRemoved(
      const std::shared_ptr<VideoManagerRemoteRenderer>& renderer) {
    (void)renderer;
  }
};

// Told of cameras connected (device type 3, state 10) and disconnected
// (state 11).
class VideoDeviceStateListener {
 public:
  virtual ~VideoDeviceStateListener() = default;
  virtual void OnVideoDeviceStateChanged(const std::string& device_id,
                                         int32_t device_type,
                                         int32_t state) = 0;
};

// Watches the platform's camera connections while started.
class VideoDeviceWatcher {
 public:
  virtual ~VideoDeviceWatcher() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

// What a local video track is made with.
struct LocalVideoTrackParams {
  int32_t index = 0;
  bool is_screen = false;
  // 3 for the screen, 0 for the main stream.
  int32_t content_kind = 0;
  int32_t default_width = 640;
  int32_t default_height = 360;
  int32_t default_frame_rate = 15;
  int32_t pipeline_flag = 1;
  void* frame_data_registry = nullptr;
  std::shared_ptr<DefaultVideoEventObserver> event_observer;
};

class VideoManagerTrackFactory {
 public:
  virtual ~VideoManagerTrackFactory() = default;
  // Null when no track can be made.
  virtual std::shared_ptr<VideoManagerTrack> CreateLocalVideoTrack(
      const EngineContextRef& engine,
      int32_t index,
      const LocalVideoTrackParams& params) = 0;
  // Null when no remote video track can be made.
  virtual std::shared_ptr<VideoManagerRemoteTrack> CreateRemoteVideoTrack(
      const EngineContextRef& engine,
      const std::string& stream_id,
      void* frame_data_registry) {
    (void)engine, (void)stream_id, (void)frame_data_registry;
    return nullptr;
  }
  // Null when the platform has no camera notifications.
  virtual std::unique_ptr<VideoDeviceWatcher> CreateDeviceWatcher(
      const EngineContextRef& engine,
      VideoDeviceStateListener* listener) = 0;
  // The cameras of the machine in the platform's order; none when the
  // factory has no camera list.
  virtual std::vector<vexortc::DeviceCollectionEntry> ListCameraDevices(
      const EngineContextRef& engine);
};

// The process's factory. The engine's start-up installs the pipeline
// factory of engine/video_track (InstallDefaultVideoTrackFactory) unless
// the process set one itself; tests and benchmarks set their own. Any
// thread.
void SetDefaultVideoManagerTrackFactory(
    std::shared_ptr<VideoManagerTrackFactory> factory);
std::shared_ptr<VideoManagerTrackFactory> GetDefaultVideoManagerTrackFactory();
// Sets `factory` as the process's factory when none was ever set (a set of
// null counts as set); true when it did. Any thread.
bool SetDefaultVideoManagerTrackFactoryIfUnset(
    std::shared_ptr<VideoManagerTrackFactory> factory);

// Installs the engine's own factory (the media engine's video input
// pipeline and local video track, defined in engine/video_track) with
// SetDefaultVideoManagerTrackFactoryIfUnset. The engine factory calls it
// before it makes an engine, so whether video works never depends on a link
// keeping a static initialiser. Any thread; later calls do nothing.
void InstallDefaultVideoTrackFactory();

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_VIDEO_MANAGER_TRACKS_H_
