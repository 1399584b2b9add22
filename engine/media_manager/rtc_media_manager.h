// The engine's media manager (context slot 19): owner of one engine's local
// media objects (the audio and video managers, the recording muxer manager,
// the stream context manager, the frame and data observer registry, the
// holder of the local main stream and the local and remote media streams),
// screen capture control over a screen-capture context, and the handler of
// three engine-bus message types: API-call notices (0x10001), client-side
// transcoding calls (0x10016) and internal notifications (0x10012).
//
// Lifetime: the bus handlers are never unsubscribed and tasks posted to the
// worker queue may run late; both are bound through the manager's lifetime
// guard, so none runs during or after destruction and destruction waits for
// those in progress.
#ifndef ENGINE_MEDIA_MANAGER_RTC_MEDIA_MANAGER_H_
#define ENGINE_MEDIA_MANAGER_RTC_MEDIA_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/engine/lifetime_guard.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/rtc_audio_manager_devices.h"
#include "engine/frames/media_holders.h"
#include "engine/media_manager/engine_media_stream.h"
#include "engine/media_manager/recording_muxer_manager_interface.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"
#include "engine/media_manager/screen_capture_service.h"
#include "engine/video_manager/rtc_canvas_manager.h"
#include "room/stream_manager/rtc_stream_media.h"

namespace nbr {
class NBRMediaTransport;
}  // namespace nbr

namespace vexo {

class DarEvuroManager;
class FrameDataObserver;
class RtcAudioManager;
class RtcMediaBridge;
class VideoMixer;

// The maker of the media manager's audio manager, used once by its
// constructor. Making the factory registers the microphone permission
// checker (kind 0), which asks through AudioRecorderPermission, and the
// platform hook object, which Create hands over to the audio manager (the
// factory keeps none).
class AudioManagerFactory {
 public:
  explicit AudioManagerFactory(const EngineContextRef& engine);
  virtual ~AudioManagerFactory();
  // The audio manager over the engine's audio engine (slot 13; an empty one
  // when the engine has none); a second call makes one without the hooks.
  virtual std::shared_ptr<RtcAudioManager> Create();

 protected:
  EngineContextRef engine_;
  std::unique_ptr<AudioPlatformHooks> hooks_;
};

class VideoManagerFactory {
 public:
  virtual ~VideoManagerFactory() = default;
  virtual std::shared_ptr<DarEvuroManager> Create(
      const EngineContextRef& engine) = 0;
};

// The engine's makers: the audio manager factory above, the video manager
// over the engine.
std::unique_ptr<AudioManagerFactory> MakeDefaultAudioManagerFactory(
    const EngineContextRef& engine);
std::unique_ptr<VideoManagerFactory> MakeDefaultVideoManagerFactory(
    const EngineContextRef& engine);

class RtcMediaManager : public ScreenServiceObserver,
                        public LifetimeGuard,
                        public StreamMediaManager {
 public:
  // Message types of the engine bus the manager reads and writes.
  static constexpr int32_t kApiCallType = 0x10001;
  static constexpr int32_t kInternalNotifyType = 0x10012;
  static constexpr int32_t kTranscodingType = 0x10016;

  // With the engine's default makers.
  explicit RtcMediaManager(const EngineContextRef& engine);
  // A missing factory leaves that manager empty; an empty muxer factory
  // takes the process's default (the engine's own muxer manager).
  RtcMediaManager(const EngineContextRef& engine,
                  std::unique_ptr<AudioManagerFactory> audio_factory,
                  std::unique_ptr<VideoManagerFactory> video_factory,
                  RecordingMuxerManagerFactory muxer_factory = nullptr);
  ~RtcMediaManager() override;
  RtcMediaManager(const RtcMediaManager&) = delete;
  RtcMediaManager& operator=(const RtcMediaManager&) = delete;

  // Starts the audio and video managers (logging each phase); Shutdown
  // stops them, the screen service and the screen-capture context but
  // frees nothing, so the accessors answer until the destroy pass.
  void Startup();
  void Shutdown();
  bool running() const { return running_.load(); }

  std::weak_ptr<RtcAudioManager> GetAudioManager();
  std::weak_ptr<DarEvuroManager> GetVideoManager();
  // Null when nothing can record.
  RecordingMuxerManager* GetMuxerManager() { return muxer_manager_.get(); }
  std::weak_ptr<FrameDataObserver> GetFrameDataObserver();
  // Carries application-encoded audio of the local main stream into the
  // media engine, once a transport is set on it (SetupEngineMediaIo).
  std::weak_ptr<EncodedFramePusher> GetEncodedFramePusher() {
    return encoded_frame_pusher_;
  }
  // Hands the media engine's transport of encoded media to the pusher; null
  // removes it. The transport outlives the media manager's use of it: the
  // factory that owns it is released after the media manager.
  void SetEncodedMediaTransport(nbr::NBRMediaTransport* transport);
  std::weak_ptr<FrameDataObserver> GetFrameDataObserverRegistry() {
    return GetFrameDataObserver();
  }
  std::weak_ptr<LocalMainStreamHolder> GetLocalMainStreamHolder() {
    return main_stream_holder_;
  }
  RTCMediaSteramContextManager* GetStreamContextManager() {
    return stream_contexts_.get();
  }
  // The same index under its older name (the registry and the room's
  // stream table look streams up in it).
  std::shared_ptr<RTCMediaSteramContextManager> GetStreamContext() {
    return stream_contexts_;
  }

  // The room's listener: the server configuration manager (slot 21) holds
  // it from Startup to Shutdown.
  std::shared_ptr<RtcMediaBridge> GetMediaBridge() { return media_bridge_; }

  // Local encoded video: the application's observer (true) or none.
  void EnableLocalEncodedVideoCallback(bool enable);
  bool local_encoded_video_enabled() const {
    return local_encoded_video_.load();
  }
  // Local recording of one stream; several streams may record at once.
  void StartRecording(const RecordingRequest& request);
  void StopRecording(uint32_t stream_index);
  bool recording() const { return recording_.load(); }

  // Screen capture control (types: 0 video, 1 audio, 2 both).
  void SetExtensionConfig(const char* config);
  int StartScreenCapture(int type, const std::string& bundle_id);
  void StartScreenCapture(int type,
                          std::shared_ptr<ScreenCaptureContext> context);
  void UpdateScreenCapture(int type);
  void StopScreenCapture();
  void SendExtensionMessage(const char* data, unsigned length);
  void OnScreenServiceStart() override;
  void OnScreenServiceStop() override;
  int screen_capture_type();
  std::shared_ptr<ScreenCaptureContext> screen_capture_context();

  // The media stream factory and registry (keyed by stream id).
  using Description = std::shared_ptr<audio_tracks::MediaStreamDescription>;
  std::shared_ptr<audio_tracks::LocalMediaStream> CreateLocalStream(
      const Description& description);
  std::shared_ptr<audio_tracks::RemoteMediaStream> CreateRemoteStream(
      const Description& description);
  std::shared_ptr<audio_tracks::LocalMediaStream> GetLocalStream(
      const std::string& stream_id);
  std::shared_ptr<audio_tracks::RemoteMediaStream> GetRemoteStream(
      const std::string& stream_id);
  void RemoveLocalStream(const std::string& stream_id);
  void RemoveRemoteStream(const std::string& stream_id);

  // The stream manager's face (outside rooms): the same streams, kept by
  // the description's stream id. The engine hands the manager to the
  // stream manager at start-up and takes it back at shut-down.
  std::shared_ptr<::vexo::LocalMediaStream> AddSendStream(
      const std::shared_ptr<MediaStreamDescription>& description) override;
  std::shared_ptr<::vexo::RemoteMediaStream> AddReceiveStream(
      const std::shared_ptr<MediaStreamDescription>& description) override;
  void RemoveSendStream(const std::string& stream_id) override;
  void RemoveReceiveStream(const std::string& stream_id) override;
  std::shared_ptr<MediaStreamDescription> GetMediaStreamContext(
      const StreamKey& key) override;

  // The bus handlers (public for the bound handlers; run on the publisher's
  // thread, they only copy the message and hand the work to the worker).
  void OnApiCallMessage(const BusMessage& message);
  void OnTranscodingMessage(const BusMessage& message);
  void OnInternalNotify(const BusMessage& message);

 private:
  // `f` bound to the manager's lifetime: it runs holding the read side of
  // the guard, and only while the manager lives. A bound call made on a
  // thread that already holds it (a task that publishes a message the
  // manager handles) runs inside that hold instead of taking the gate
  // again, which a waiting destructor would block.
  template <typename F>
  auto Bound(F f) {
    return [ref = GetGuardedRef(), self = this,
            f = std::move(f)](auto&&... args) mutable {
      if (inside_ == self) {
        f(std::forward<decltype(args)>(args)...);
        return;
      }
      GuardedRef::Access access = ref.Lock();
      if (!access)
        return;
      const RtcMediaManager* outer = inside_;
      inside_ = self;
      f(std::forward<decltype(args)>(args)...);
      inside_ = outer;
    };
  }
  static thread_local const RtcMediaManager* inside_;

  void Subscribe();
  // Posts `task` to the worker queue, bound to the manager's lifetime.
  void PostGuarded(std::function<void()> task);
  void RunApiCall(int32_t api_id, const BusMessage& message);
  void RunInternalNotify(int32_t kind, const BusMessage& message);
  void RunTranscoding(int32_t api_id, const BusMessage& message);
  void UpdateLocalEncodedVideoCallback(bool on);
  // Screen capture steps.
  int CheckExtensionConfig();
  void PublishScreenDeviceStopped(bool video);
  void StartScreenForType(int type);
  void StartScreenVideo();
  void StartScreenAudio();
  void StopScreenAudio();
  void StopScreenVideo();
  // Canvas binding.
  void ApplyCanvas(const CanvasRecord& record);
  void OnCanvasRenderInfo(const CanvasRecord& record,
                          int32_t render_mode,
                          uint32_t background_color,
                          ViewHandle view,
                          std::shared_ptr<CanvasObserverHolder> observer);

  EngineContextRef engine_;
  // Declared before the registry, which keeps a plain pointer to it.
  std::shared_ptr<RTCMediaSteramContextManager> stream_contexts_;
  std::shared_ptr<RtcAudioManager> audio_manager_;
  std::shared_ptr<DarEvuroManager> video_manager_;
  std::shared_ptr<RecordingMuxerManager> muxer_manager_;
  std::shared_ptr<RtcMediaBridge> media_bridge_;
  VideoMixer* video_mixer_ = nullptr;
  std::shared_ptr<FrameDataObserver> frame_data_observer_;
  std::shared_ptr<LocalMainStreamHolder> main_stream_holder_;
  std::shared_ptr<EncodedFramePusher> encoded_frame_pusher_ =
      std::make_shared<EncodedFramePusher>();
  std::unique_ptr<MediaTransport> encoded_media_transport_;
  std::atomic<bool> running_{false};
  std::atomic<bool> local_encoded_video_{false};
  std::atomic<bool> recording_{false};

  // The recordings that run, by stream index, with whether they take video
  // (the encoded-video callback and the registry's recording observer stay
  // while one of them does).
  std::mutex recording_mutex_;
  std::map<uint32_t, bool> recordings_;

  // Screen capture state, on the worker queue (the mutex makes the getters
  // safe from elsewhere).
  std::recursive_mutex screen_mutex_;
  int screen_capture_type_ = 0;
  std::shared_ptr<ScreenCaptureContext> screen_context_;
  std::unique_ptr<ScreenService> screen_service_;
  std::string extension_config_;

  std::recursive_mutex stream_mutex_;
  std::map<std::string, std::shared_ptr<audio_tracks::LocalMediaStream>>
      local_streams_;
  std::map<std::string, std::shared_ptr<audio_tracks::RemoteMediaStream>>
      remote_streams_;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_RTC_MEDIA_MANAGER_H_
