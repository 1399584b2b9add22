// Recording doubles of the local video tracks and sources that the video
// manager drives, and a factory that makes them.
#ifndef TESTS_ENGINE_MEDIA_MANAGER_VIDEO_MANAGER_DOUBLES_H_
#define TESTS_ENGINE_MEDIA_MANAGER_VIDEO_MANAGER_DOUBLES_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/media_manager/video_manager_tracks.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace vexo {
namespace media_manager_test {

class RecordingSource : public VideoManagerSource {
 public:
  struct Capability {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame_rate = 0;
    bool apply = false;
    bool operator==(const Capability& o) const {
      return width == o.width && height == o.height &&
             frame_rate == o.frame_rate && apply == o.apply;
    }
  };

  void SetCaptureCapability(int32_t w,
                            int32_t h,
                            int32_t fps,
                            bool apply) override {
    Lock lock(mutex_);
    capabilities.push_back({w, h, fps, apply});
  }
  void SetFrameRate(int32_t fps, bool flag) override {
    Lock lock(mutex_);
    frame_rates.emplace_back(fps, flag);
  }
  void StartCapture() override {
    Lock lock(mutex_);
    ++starts;
    capturing = true;
  }
  void StopCapture() override {
    Lock lock(mutex_);
    ++stops;
    capturing = false;
  }
  void SetCaptureOption(int32_t option) override { capture_option = option; }
  void SwitchCamera(int32_t, bool back) override { switches.push_back(back); }
  void SetOrientation(int32_t value) override { orientations.push_back(value); }
  void SetMirrorType(int32_t type) override { mirror_type = type; }
  void SetMode(int32_t value, const std::string& device) override {
    Lock lock(mutex_);
    mode = value;
    device_id = device;
    modes.emplace_back(value, device);
  }
  int32_t GetMode() override {
    Lock lock(mutex_);
    return mode;
  }
  void SetVideoSourceType(int32_t type) override { types.push_back(type); }
  void SetLocalVideoProcessor(
      std::shared_ptr<VideoProcessorAdapter> adapter) override {
    processor = std::move(adapter);
  }
  void SetScaleFilter(int32_t enabled, int32_t algorithm) override {
    scale_filter = {enabled, algorithm};
  }
  void SetScreenFrameRate(int32_t fps) override {
    controller.push_back("fps " + std::to_string(fps));
  }
  void SetScreenSize(int32_t w, int32_t h) override {
    controller.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void SetView(void* value) override { view = value; }
  void* GetView() override { return view; }
  void SetRenderMode(int32_t value) override { render_mode = value; }
  void SetBackgroundColor(uint32_t value) override { background = value; }
  void SetRenderObserverHolder(
      std::shared_ptr<CanvasObserverHolder> holder) override {
    render_observer = std::move(holder);
  }
  void SetScreenCaptureContext(std::shared_ptr<void> context) override {
    capture_context = std::move(context);
  }
  bool SetScreenCaptureSource(const vexortc::ScreenCaptureSourceInfo& source,
                              const ScreenCaptureSettings& settings) override {
    Lock lock(mutex_);
    screen_sources.emplace_back(source, settings);
    screen_calls.push_back("source");
    return true;
  }
  bool UpdateScreenCaptureRegion(const vexortc::Rectangle& r) override {
    Lock lock(mutex_);
    screen_calls.push_back("region " + std::to_string(r.x) + "," +
                           std::to_string(r.y) + "," + std::to_string(r.width) +
                           "," + std::to_string(r.height));
    return screen_update_result;
  }
  bool UpdateScreenCaptureHighlight(
      const vexortc::HighlightConfig& c) override {
    Lock lock(mutex_);
    screen_calls.push_back(
        "highlight " + std::to_string(c.enable_highlight ? 1 : 0) + "," +
        std::to_string(c.border_color) + "," + std::to_string(c.border_width));
    return screen_update_result;
  }
  bool UpdateScreenCaptureMouseCursor(int32_t state) override {
    Lock lock(mutex_);
    screen_calls.push_back("cursor " + std::to_string(state));
    return screen_update_result;
  }
  bool UpdateScreenCaptureExcludedWindows(
      const std::vector<uint64_t>& windows) override {
    Lock lock(mutex_);
    std::string text = "windows";
    for (uint64_t id : windows)
      text += " " + std::to_string(id);
    screen_calls.push_back(text);
    return screen_update_result;
  }
  int32_t PushFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    pushed.push_back(std::move(frame));
    return push_result;
  }
  int32_t PushEncodedFrame(
      int32_t video_index,
      std::unique_ptr<nbr::NBREncodedVideoUnit> frame) override {
    encoded_layers.push_back(video_index);
    encoded.push_back(std::move(frame));
    return encoded_result;
  }
  int32_t SendSEI(std::shared_ptr<std::vector<uint8_t>> message,
                  int32_t repeat) override {
    sei.emplace_back(std::move(message), repeat);
    return 0;
  }
  int32_t SetRotationMode(uint8_t value) override {
    rotation_mode = value;
    return 0;
  }
  int32_t EnableBeauty(bool enable) override {
    beauty = enable;
    return 0;
  }
  int32_t SetBeautyIntensity(int32_t, float value) override {
    intensity = value;
    return 0;
  }
  int32_t SetWatermark(const std::string& path,
                       const vexortc::RTCWatermarkConfig&) override {
    watermark = path;
    return watermark_result;
  }
  int32_t ClearWatermark() override {
    watermark.clear();
    return watermark_result;
  }

  std::vector<Capability> Capabilities() {
    Lock lock(mutex_);
    return capabilities;
  }
  Capability LastCapability() {
    Lock lock(mutex_);
    return capabilities.empty() ? Capability() : capabilities.back();
  }

  using Lock = std::lock_guard<std::recursive_mutex>;
  std::recursive_mutex mutex_;
  std::vector<Capability> capabilities;
  std::vector<std::pair<int32_t, bool>> frame_rates;
  int starts = 0;
  int stops = 0;
  bool capturing = false;
  int32_t capture_option = 0;
  std::vector<bool> switches;
  std::vector<int32_t> orientations;
  int32_t mirror_type = -100;
  int32_t mode = -1;
  std::string device_id;
  std::vector<std::pair<int32_t, std::string>> modes;
  std::vector<int32_t> types;
  std::shared_ptr<VideoProcessorAdapter> processor;
  std::pair<int32_t, int32_t> scale_filter{-1, -1};
  std::vector<std::string> controller;
  void* view = nullptr;
  int32_t render_mode = -1;
  uint32_t background = 0xffffffffu;
  std::shared_ptr<CanvasObserverHolder> render_observer;
  std::shared_ptr<void> capture_context;
  std::vector<
      std::pair<vexortc::ScreenCaptureSourceInfo, ScreenCaptureSettings>>
      screen_sources;
  std::vector<std::string> screen_calls;
  bool screen_update_result = true;
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> pushed;
  int32_t push_result = 7;
  std::vector<int32_t> encoded_layers;
  std::vector<std::unique_ptr<nbr::NBREncodedVideoUnit>> encoded;
  int32_t encoded_result = 1;
  std::vector<std::pair<std::shared_ptr<std::vector<uint8_t>>, int32_t>> sei;
  uint8_t rotation_mode = 0;
  bool beauty = false;
  float intensity = 0.0f;
  std::string watermark;
  int32_t watermark_result = 0;
};

class RecordingTrack : public VideoManagerTrack {
 public:
  explicit RecordingTrack(LocalVideoTrackParams p)
      : params(std::move(p)), source(std::make_shared<RecordingSource>()) {}
  std::shared_ptr<VideoManagerSource> GetSource() override { return source; }
  void SetFrameDataObserverRegistry(void* value) override { registry = value; }
  void SetProfiles(const std::vector<VideoEncodeProfile>& list) override {
    profiles.push_back(list);
  }
  void SetSubProfiles(const std::vector<VideoEncodeProfile>& list) override {
    sub_profiles.push_back(list);
  }
  void SetEnabled(bool value) override { enabled = value; }

  LocalVideoTrackParams params;
  std::shared_ptr<RecordingSource> source;
  void* registry = nullptr;
  std::vector<std::vector<VideoEncodeProfile>> profiles;
  std::vector<std::vector<VideoEncodeProfile>> sub_profiles;
  bool enabled = true;
};

class RecordingRenderer : public VideoManagerRemoteRenderer {
 public:
  void SetView(void* value) override { view = value; }
  void* GetView() override { return view; }
  void SetRenderMode(int32_t value) override { render_mode = value; }
  void SetBackgroundColor(uint32_t value) override { background = value; }
  void SetRenderObserverHolder(
      std::shared_ptr<CanvasObserverHolder> holder) override {
    observer = std::move(holder);
  }
  void* view = nullptr;
  int32_t render_mode = -1;
  uint32_t background = 0;
  std::shared_ptr<CanvasObserverHolder> observer;
};

class RecordingRemoteTrack : public VideoManagerRemoteTrack {
 public:
  void Start() override { ++starts; }
  void Stop() override { ++stops; }
  void SetFlag(uint8_t value) override { flag = value; }
  std::shared_ptr<VideoManagerRemoteRenderer> GetRenderer() override {
    return renderer;
  }
  std::shared_ptr<KeyFrameRequester> GetKeyFrameRequester() override {
    return requester;
  }
  int starts = 0;
  int stops = 0;
  uint8_t flag = 0;
  std::shared_ptr<RecordingRenderer> renderer =
      std::make_shared<RecordingRenderer>();
  std::shared_ptr<KeyFrameRequester> requester =
      std::make_shared<KeyFrameRequester>();
};

class RecordingWatcher : public VideoDeviceWatcher {
 public:
  explicit RecordingWatcher(VideoDeviceStateListener* l) : listener(l) {}
  void Start() override { ++starts; }
  void Stop() override { ++stops; }
  VideoDeviceStateListener* listener;
  int starts = 0;
  int stops = 0;
};

class RecordingTrackFactory : public VideoManagerTrackFactory {
 public:
  std::shared_ptr<VideoManagerTrack> CreateLocalVideoTrack(
      const EngineContextRef&,
      int32_t index,
      const LocalVideoTrackParams& params) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuse)
      return nullptr;
    auto track = std::make_shared<RecordingTrack>(params);
    tracks[index] = track;
    return track;
  }
  std::shared_ptr<VideoManagerRemoteTrack> CreateRemoteVideoTrack(
      const EngineContextRef&,
      const std::string& stream_id,
      void*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuse)
      return nullptr;
    auto track = std::make_shared<RecordingRemoteTrack>();
    remote[stream_id] = track;
    return track;
  }
  std::unique_ptr<VideoDeviceWatcher> CreateDeviceWatcher(
      const EngineContextRef&,
      VideoDeviceStateListener* listener) override {
    auto made = std::make_unique<RecordingWatcher>(listener);
    watcher = made.get();
    return made;
  }
  std::shared_ptr<RecordingTrack> Track(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tracks.find(index);
    return it == tracks.end() ? nullptr : it->second;
  }
  std::shared_ptr<RecordingSource> Source(int index) {
    std::shared_ptr<RecordingTrack> track = Track(index);
    return track ? track->source : nullptr;
  }

  std::mutex mutex_;
  bool refuse = false;
  std::map<int, std::shared_ptr<RecordingTrack>> tracks;
  std::map<std::string, std::shared_ptr<RecordingRemoteTrack>> remote;
  RecordingWatcher* watcher = nullptr;
};

}  // namespace media_manager_test
}  // namespace vexo

#endif  // TESTS_ENGINE_MEDIA_MANAGER_VIDEO_MANAGER_DOUBLES_H_
