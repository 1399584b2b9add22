// The engine layer's owner of local video: for the main (camera, index 0)
// and the screen stream (index 1) one local video track and its video input
// source, the capture size and frame rate of the camera (from the
// application's capture configuration, the largest encode profile or the
// server's capture limits), the canvas manager, the local video processor
// and the video device events. The video kit's tasks reach it on the worker
// queue; a few calls (frames, getters, SEI) come from the caller's thread.
//
// The local recursive lock guards the tracks and sources and almost every
// operation (operations re-run one another: orientation and source-mode
// changes re-run the encoder configuration). The server-pushed capture
// limits, device score and scale filter live under their own small mutex;
// the decoder configurations under the remote lock.
#ifndef ENGINE_VIDEO_MANAGER_DAR_EVURO_MANAGER_H_
#define ENGINE_VIDEO_MANAGER_DAR_EVURO_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/engine_service_components.h"
#include "engine/media_manager/video_manager_tracks.h"
#include "engine/video_manager/rtc_canvas_manager.h"
#include "engine/video_manager/video_device_manager.h"
#include "room/manager/rtc_media_bridge.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/video_config_keys.h"
#include "vexortc/vexo_rtc_defines.h"
#include "video/capture/desktop/desktop_capture_queries.h"

namespace vexo {

class RTCMediaSteramContextManager;
class VideoMixer;

class DarEvuroManager : public VpaasConfigObserver,
                        public VideoDeviceStateListener,
                        public MediaBridgeVideo,
                        public VideoDeviceManagerOwner {
 public:
  // The capture limits with the current low-score flag and the other
  // server-pushed values, as the manager holds them.
  struct ServerCaptureSettings {
    VideoCaptureLimits limits;
    float device_score = 0.0f;
    int32_t scale_filter_enabled = 0;
    int32_t scale_filter_algorithm = 0;
  };

  // `factory` makes the local tracks; none takes the process's default.
  explicit DarEvuroManager(
      const EngineContextRef& engine,
      std::shared_ptr<VideoManagerTrackFactory> factory = nullptr);
  ~DarEvuroManager() override;
  DarEvuroManager(const DarEvuroManager&) = delete;
  DarEvuroManager& operator=(const DarEvuroManager&) = delete;

  // Lifecycle: Startup makes both local tracks and starts the camera
  // device watcher; Shutdown stops every capture and unregisters from the
  // video configuration, keeping every object.
  void Startup();
  void Shutdown();

  // The video server configuration: device score (key 7), capture limits
  // (key 8) and screen scale filter (key 12).
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override {
    OnVideoVpaasConfig(config);
  }
  void OnVideoVpaasConfig(const nbr::NBRMessageFieldMap& config);
  // Camera connected (type 3, state 10) or disconnected (state 11):
  // "OnMediaDeviceStateChanged".
  void OnVideoDeviceStateChanged(const std::string& device_id,
                                 int32_t device_type,
                                 int32_t state) override;

  // Tracks and sources; empty for an index other than 0 or 1 or when no
  // track can be made.
  std::shared_ptr<VideoManagerTrack> GetOrCreateLocalVideoTrack(int index);
  std::shared_ptr<VideoManagerSource> GetLocalVideoSource(int index);
  // The effect interface of the main local video; owned by its track, null
  // when there is none.
  vexortc::IVideoEffect* GetVideoEffectInterface();

  // Capture and encode configuration.
  void SetCameraCaptureConfig(const VideoCaptureSettings& config);
  bool ApplyVpassCaptureConfigIfForced();
  void SetVideoEncoderConfig(const std::vector<VideoEncodeProfile>& profiles);
  std::vector<VideoEncodeProfile> GetVideoEncoderConfig();
  void SetScreenVideoEncoderConfig(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetScreenVideoEncoderConfig();
  // `type` is the engine's type: 0 internal, any other value external.
  void SetVideoSourceType(int index, int type);
  bool IsExternalSource(bool screen);
  void StartVideoCapture();
  void StopVideoCapture();
  void SetVideoOrientation(int orientation);
  // The main source takes the camera (false while the main source is
  // external).
  bool ApplyCameraById(const std::string& device_id) override;
  // The camera the main source took last; empty before, without a main
  // source or while it is external.
  std::string GetCurrentCameraId() override;
  // The application's video device manager, owned here.
  vexortc::IVideoDeviceManager* GetVideoDeviceManager() {
    return video_device_manager_.get();
  }
  // The cameras of the track factory's camera list.
  std::vector<vexortc::DeviceCollectionEntry> ListCameraDevices();
  void SetLocalVideoMirrorType(int type);
  // 0 accepted; the processor is kept with its format. Null unregisters.
  int RegisterLocalVideoProcessor(void* processor, int format);
  void SetWantedCaptureProfile(int index,
                               int width,
                               int height,
                               int fps,
                               bool apply);

  // Forwarded operations of the main, screen or indexed source.
  void SetLocalVideoRender(int index,
                           void* view,
                           int32_t render_mode,
                           uint32_t background_color);
  bool SwitchCamera(int camera_id);
  void DetachView(void* view);
  void SetMainSourceAlternative(bool alternative);
  void SetMainCaptureOption(int option);
  void MuteLocalVideo(bool mute, bool screen);
  // The source's result; 0 without a source or frame.
  int PushExternalVideoFrame(std::unique_ptr<nbr::NBRVideoFrame> frame);
  int PushScreenFrame(std::unique_ptr<nbr::NBRVideoFrame> frame);
  // An application's encoded frame of layer `video_index` for the stream
  // `index` (0 main, 1 screen); the source's result (1 taken), 0 without a
  // source. A frame not taken is freed.
  int PushExternalEncodedVideoFrame(
      int index,
      int video_index,
      std::unique_ptr<nbr::NBREncodedVideoUnit> frame);
  void SetMainSourceFlagA(uint8_t value);
  // The application's hardware device context (engine-owned from here on),
  // also handed to both local tracks.
  void SetHardwareDeviceContext(std::shared_ptr<void> context);
  std::shared_ptr<void> GetHardwareDeviceContext();
  int SetVideoRotationMode(uint8_t mode);
  int EnableEffectBeauty(bool enable);
  int SetBeautyIntensity(int mode, float intensity);
  // -1 without a source for the index.
  int SendSEIMessage(int index,
                     std::shared_ptr<std::vector<uint8_t>> message,
                     int repeat_count);
  // 0 without a source; a failure of the source publishes "OnError".
  int SetVideoWatermark(int index,
                        const std::string& image_path,
                        const vexortc::RTCWatermarkConfig& config);
  int ClearVideoWatermark(int index);
  void StartScreenTrack();
  void StopScreenTrack();
  // Screen capture of a display or window on the screen source: the start
  // makes sure the desktop capture queries exist and hands the source and
  // settings to the screen source (a running capture stops first, so that
  // the next StartScreenTrack captures the new source). The updates pass
  // their value to the running capture; without one they are logged and
  // dropped. `windows` are the ids of the windows left out.
  void StartScreenCapture(const vexortc::ScreenCaptureSourceInfo& source,
                          const ScreenCaptureSettings& settings);
  void UpdateScreenCaptureRegion(const vexortc::Rectangle& region);
  void UpdateScreenCaptureHighlightConfig(
      const vexortc::HighlightConfig& config);
  // `state` 0 captures the cursor.
  void UpdateScreenCaptureMouseCursor(int state);
  void UpdateScreenCaptureFilterConfig(const std::vector<uint64_t>& windows);
  // Index 0 or 1: the canvas sink of the local stream.
  void SetLocalRenderObserver(int index,
                              std::shared_ptr<CanvasObserverHolder> holder);
  void SetScreenCaptureContext(std::shared_ptr<void> context);
  std::shared_ptr<VideoHook> GetVideoHook();
  // Under the remote lock: stored and handed to the video hook.
  void SetExternalVideoEncoderEventHandler(void* handler);

  // Remote video tracks by stream id, under the remote lock.
  std::shared_ptr<VideoManagerRemoteTrack> GetOrCreateRemoteVideoTrack(
      const std::string& stream_id);
  // A new remote video track of the stream, kept by the caller (the room's
  // stream subscriber) and not in the manager's map; null without a
  // factory.
  std::shared_ptr<VideoManagerRemoteTrack> MakeRemoteVideoTrack(
      const std::string& stream_id);
  std::shared_ptr<VideoManagerRemoteTrack> FindRemoteVideoTrack(
      const std::string& stream_id);
  void RemoveRemoteVideoTrack(const std::string& stream_id);
  void SetRemoteVideoRender(const std::string& stream_id,
                            void* view,
                            int32_t render_mode,
                            uint32_t background_color);
  void SetRemoteTrackFlag(const std::string& stream_id, uint8_t value);
  void SetRemoteRenderObserver(const std::string& stream_id,
                               std::shared_ptr<CanvasObserverHolder> holder);

  // The remote streams' decoder configuration, by stream key; 0 unset.
  void SetVideoDecoderConfig(const vexortc::RemoteStreamKey& key, int config);
  int GetVideoDecoderConfig(const vexortc::RemoteStreamKey& key);
  // Through the remote track of the stream the stream context manager
  // names; an unknown stream is logged and dropped.
  void RequestRemoteVideoKeyFrame(const vexortc::RemoteStreamKey& key);

  void SetFrameDataObserverRegistry(void* registry) { registry_ = registry; }
  void SetStreamContextManager(RTCMediaSteramContextManager* streams) {
    streams_ = streams;
  }
  std::weak_ptr<RtcCanvasManager> GetCanvasManager() { return canvas_manager_; }
  // The client-side transcoding's video mixer, owned here (no lock).
  VideoMixer* GetVideoMixer() { return video_mixer_.get(); }
  // Replaces the mixer (a platform's, or a test's); before the media
  // manager reads it.
  void SetVideoMixer(std::unique_ptr<VideoMixer> mixer);

  // Desktop capture queries through the capture library's queries object,
  // made on first use under its own mutex and called after releasing it;
  // none without an installed maker.
  vexortc::IScreenCaptureSourceList* GetScreenCaptureSourceList();
  vexortc::IVideoFrame* GetThumbnail(int32_t source_type,
                                     int64_t source_id,
                                     int32_t max_width,
                                     int32_t max_height);
  vexortc::IVideoFrame* GetWindowAppIcon(int64_t source_id,
                                         int32_t max_width,
                                         int32_t max_height);

  ServerCaptureSettings server_capture_settings();

  // MediaBridgeVideo: the room's moments for video stream 0 (in a room,
  // the join record's video value, whether the room's publisher publishes
  // it) and one stream's parameters, kept for the streams' users.
  struct StreamParams {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0;
  };
  void SetInRoom(bool in_room) override;
  void SetMainStreamValue(int32_t value) override;
  void SetMainStreamPublishFlag(bool publish) override;
  void SetStreamParams(int32_t index,
                       int32_t a,
                       int32_t b,
                       int32_t c,
                       int32_t d) override;
  bool in_room() const { return in_room_.load(); }
  int32_t main_stream_value() const { return main_stream_value_.load(); }
  bool main_stream_publish_flag() const {
    return main_stream_publish_flag_.load();
  }
  // Zeros for a stream never given.
  StreamParams GetStreamParams(int32_t index);
  uint8_t main_source_flag_a() const { return flag_a_.load(); }

  // The largest profile by longer side (ties keep the earlier), with the
  // highest frame rate from that profile on.
  struct CaptureSize {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame_rate = 0;
  };
  static CaptureSize LargestEncodeProfile(
      const std::vector<VideoEncodeProfile>& profiles);

 private:
  std::shared_ptr<MediaControlConfiger> Configer();
  std::shared_ptr<VideoManagerSource> SourceAt(int index);
  std::shared_ptr<VideoManagerTrack> TrackAt(int index);
  void ApplyCameraCaptureConfig(const VideoCaptureSettings& config);
  void SwitchSourceMode(int index, bool external);
  void PublishWarning(int32_t code);
  void PublishError(int32_t code);
  DesktopCaptureQueries* DesktopQueries();

  EngineContextRef engine_;
  std::shared_ptr<VideoManagerTrackFactory> factory_;
  std::vector<VideoEncodeProfile> encode_profiles_;
  VideoEncodeProfile screen_profile_;
  std::shared_ptr<void> hardware_device_context_;
  std::atomic<uint8_t> flag_a_{0};
  std::map<int, std::shared_ptr<VideoManagerTrack>> tracks_;
  std::map<int, std::shared_ptr<VideoManagerSource>> sources_;
  std::recursive_mutex local_mutex_;
  std::recursive_mutex remote_mutex_;
  std::map<std::string, int> decoder_configs_;
  std::map<std::string, std::shared_ptr<VideoManagerRemoteTrack>> remote_;
  std::shared_ptr<VideoHook> video_hook_;
  void* encoder_handler_ = nullptr;
  void* registry_ = nullptr;
  std::shared_ptr<VideoProcessorAdapter> processor_;
  RTCMediaSteramContextManager* streams_ = nullptr;
  std::shared_ptr<RtcCanvasManager> canvas_manager_;
  std::unique_ptr<VideoDeviceWatcher> device_watcher_;
  std::unique_ptr<VideoMixer> video_mixer_;
  std::mutex desktop_mutex_;
  std::unique_ptr<DesktopCaptureQueries> desktop_queries_;
  std::mutex settings_mutex_;
  ServerCaptureSettings settings_;
  bool registered_ = false;
  std::string current_camera_id_;  // under local_mutex_
  std::unique_ptr<VideoDeviceManager> video_device_manager_;
  std::atomic<bool> in_room_{false};
  std::atomic<int32_t> main_stream_value_{0};
  std::atomic<bool> main_stream_publish_flag_{false};
  std::map<int32_t, StreamParams> stream_params_;  // under settings_mutex_
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_MANAGER_DAR_EVURO_MANAGER_H_
