// The engine layer's local audio track: one per stream index (0 main, 1
// screen), made by the audio manager and kept for the engine's life. It owns
// the internal and the external capture source, decides which of them feeds
// the engine, reports its state as callback records, hands its capture
// input stream to the RTP sender when a published stream is negotiated and
// listens to the media engine's send track for first-frame and send events.
//
// The track interface runs on the worker queue. The send-track observer
// faces (called by the RTP sender on its thread) take the track's send
// mutex, so they never race the worker queue over the send track; events of
// the send track and the capture-state notices of the bus only post guarded
// tasks to the worker queue.
#ifndef ENGINE_AUDIO_LOCAL_AUDIO_TRACK_H_
#define ENGINE_AUDIO_LOCAL_AUDIO_TRACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/message_bus.h"
#include "base/media/vae_aux_stream.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/internal_audio_source.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "room/media_stream_description.h"
#include "room/shared_observer.h"

namespace vexo {

class AudioMixingManager;
class FailReportManager;
class IAudioFrameTap;
class MediaStreamTrackInterface;
class SendFrameTrace;

namespace audio_tracks {

// What the stream publisher hears of the track's send events.
class LocalAudioStreamObserver {
 public:
  virtual ~LocalAudioStreamObserver() = default;
  virtual void OnFirstAudioCapture(const std::string& user_id,
                                   const std::string& stream_key) = 0;
  virtual void OnFirstAudioFrameSent() = 0;
  virtual void OnAudioSendEvent(const std::string& user_id,
                                const std::string& stream_key) = 0;
  virtual AudioCaptureStateObserver* capture_state_observer() {
    return nullptr;
  }
};

// Told whenever `capturing` or `external` changes (first operation) and of
// forwarded publish events (second).
class LocalAudioPublishListener {
 public:
  virtual ~LocalAudioPublishListener() = default;
  virtual void OnCaptureFlagsChanged() = 0;
  virtual void OnPublishEvent(int32_t media_kind, int32_t value) = 0;
};

// The peer-connection audio track of the local media stream.
class LocalAudioPeerTrack {
 public:
  virtual ~LocalAudioPeerTrack() = default;
  virtual void set_enabled(bool enabled) = 0;
};

struct LocalAudioCaptureFlags {
  bool capturing = false;
  bool enabled = true;
  bool external = false;
};

struct LocalAudioPublishState {
  bool capturing = false;
  bool external = false;
  int32_t total = 0;
};

// The tracks' names of the media engine's observer faces.
using AudioSendTrackObserver = nbr::NBRAudioSendTrackObserver;
using TrackEventObserver = nbr::NBRTrackEventObserver;

// What the track reports of its capture: the filters' figures of the
// internal source, the frames per second that the engine's audio frame tap
// handed to the application's observer of the recorded audio, and one entry
// per aux stream of the mixing manager (main track only).
struct LocalAudioTrackStats {
  AudioSourceFilterStats filters;
  int32_t observer_frame_rate = 0;
  std::vector<AuxStreamStats> mixing;
};

// The engine's bus type of capture-state notices ("media_type", "push",
// "elapse").
constexpr int32_t kBusCaptureStateNotice = 0x10020;

class LocalAudioTrack : public nbr::NBRAudioSendTrackObserver,
                        public nbr::NBRTrackEventObserver,
                        public LifetimeGuard {
 public:
  using EnabledSlot = std::function<void(LocalAudioTrack*, bool)>;

  LocalAudioTrack(const EngineContextRef& context,
                  int32_t stream_index,
                  IVexoAudioEngine* engine,
                  AudioCaptureDelegate* delegate,
                  AudioMixingManager* mixing_manager);
  ~LocalAudioTrack() override;
  LocalAudioTrack(const LocalAudioTrack&) = delete;
  LocalAudioTrack& operator=(const LocalAudioTrack&) = delete;

  // The enabled_changed signal.
  void ConnectEnabledChanged(EnabledSlot slot);

  void SetStreamDescription(std::shared_ptr<MediaStreamDescription> d);
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  int32_t GetStreamIndex() const { return stream_index_; }
  LocalAudioCaptureFlags GetCaptureFlags() const;
  void SetCaptureVolume(int32_t volume);
  void ApplyCaptureVolume(bool use_stored);
  void StartCapture();
  void StopCapture();
  void StartSource();
  void StopSource();
  std::shared_ptr<VexoAudioInputStream> GetInputStream() const;
  // The engine's audio frame tap, asked for the track's send figures (not
  // owned; null: none).
  void SetStatisticsSource(IAudioFrameTap* source) {
    statistics_source_ = source;
  }
  // Fills `stats` (when non-null); the mixing list is appended to.
  void GetStats(LocalAudioTrackStats* stats);
  void SetSink(std::shared_ptr<LocalAudioPeerTrack> peer_track);
  const std::shared_ptr<LocalAudioPeerTrack>& sink() const {
    return peer_track_;
  }
  void SetCaptureStateObserver(AudioCaptureStateObserver* observer);
  void NotifyCaptureDelegate(bool value);
  bool SetAudioSourceType(int32_t type);
  // The engine's capture device switched to pushed frames (true) or back to
  // the microphone: the track's source kind follows, without switching
  // sources itself, and its capture state starts anew (the push notices set
  // it). Worker queue.
  void SetSourceExternal(bool external);
  bool SetAudioRenderType(int32_t type);
  int32_t setAudioShareDevice(const std::string& device_id);
  int32_t EnableScreenAudioCapture(bool enable, bool external);
  void SetScreenAudioSourceType(int32_t type);
  void ApplyScreenAudioStreamIndex(int32_t index);
  void SetScreenAudioSeparate(bool separate);
  int32_t PushScreenAudioFrame(vexortc::IAudioFrame* frame);
  int32_t PushScreenAudioPcm(const int16_t* data,
                             int32_t samples_per_channel,
                             int32_t ignored,
                             int32_t channels,
                             int32_t sample_rate);
  bool PushExternalAudioFrame(vexortc::IAudioFrame* frame);
  bool PullExternalAudioFrame(vexortc::IAudioFrame* frame);
  void SetAudioFrameObserver(vexortc::IAudioProcessor* observer,
                             vexortc::AudioFormat format);
  void SetAudioProcessor(vexortc::IAudioFrameProcessor* processor);
  void EnableAudioProcessor(int32_t kind, vexortc::AudioFormat format);
  void DisableAudioProcessor(int32_t kind);
  bool IsStarted() const;
  int32_t SendStreamSyncInfo(const uint8_t* data,
                             int32_t length,
                             const vexortc::StreamSycnInfoConfig* info);
  bool SetCaptureState(int32_t state, int32_t error);
  bool GetAudioProperties(AudioSourceProperties* out);
  void SetVoicePitch(int32_t semitones);
  void FillPublishState(LocalAudioPublishState* state) const;
  void SetSourceStateCode(uint16_t code);
  void ResetStreamSourceState();
  // The engine's failure-report manager, where the track finds its stream's
  // send frame trace (by the stream description's room id, session id, user
  // id and screen flag). The trace is handed the track's current source kind,
  // capture or push state and mute state at once, so a trace made after
  // they changed starts from them. Worker queue.
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager);
  void SetStreamObserver(const SharedObserverRef& holder);
  void SetPublishListener(LocalAudioPublishListener* listener);
  void ForwardToPublishListener(int32_t value);
  // Whether the screen audio capture takes the external (pushed or handed
  // over) source.
  bool screen_audio_external() const { return external_; }
  std::optional<bool> screen_audio_separate() const {
    return screen_audio_separate_;
  }

  // nbr::NBRAudioSendTrackObserver (the RTP sender's thread).
  void OnPrepareAudioSendTrack(
      const std::string& stream_id,
      std::shared_ptr<nbr::AudioSendTrackParams> params) override;
  void OnAudioSendTrackReady(
      const std::string& stream_id,
      nbr::NBRAudioSendTrackProxyWithInternal* track) override;
  void OnAudioSendTrackRemove(const std::string& stream_id) override;
  // The screen-audio field of the send track's parameters.
  void FillSendTrackParams(nbr::AudioSendTrackParams* params);

  // nbr::NBRTrackEventObserver: the send track's events (its threads).
  void OnEvent(int32_t number,
               std::unique_ptr<nbr::NBRTrackEvent> event) override;
  void OnTrackEvent(int32_t category, std::unique_ptr<nbr::NBRTrackEvent> e);

  AudioSource* current_source() const;
  InternalAudioSource* internal_source() const {
    return internal_source_.get();
  }
  ExternalAudioSource* external_source() const {
    return external_source_.get();
  }

 private:
  void SetCapturing(bool capturing);
  void SetExternal(bool external);
  AudioSource* render_source() const;
  void HandleSendTrackEvent(const nbr::NBRTrackEvent& event);
  void HandleCaptureNotice(bool push, int64_t elapse);
  void PublishFirstLocalAudioFrame();
  SendFrameTrace* FindTrace() const;
  void ReplayStateIntoTrace();
  void NotifyListener();
  template <typename F>
  void WithStreamObserver(F f);

  EngineContextRef context_;
  std::shared_ptr<MediaStreamDescription> description_;
  std::shared_ptr<LocalAudioPeerTrack> peer_track_;
  IVexoAudioEngine* const engine_;
  bool enabled_ = true;
  bool capturing_ = false;
  bool external_ = false;
  const int32_t stream_index_;
  std::unique_ptr<ExternalAudioSource> external_source_;
  bool external_render_ = false;
  std::unique_ptr<InternalAudioSource> internal_source_;
  // Serialises the send track and the input stream between the RTP
  // sender's faces and the worker queue.
  mutable std::recursive_mutex send_mutex_;
  nbr::NBRAudioSendTrackProxyWithInternal* send_track_ = nullptr;
  int64_t kind1_time_ = 0;
  int64_t kind0_time_ = 0;
  int64_t kind2_time_ = 0;
  bool start_process_reported_ = false;
  bool kind1_seen_ = false;
  bool kind0_seen_ = false;
  uint16_t source_state_code_ = 0;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  LocalAudioPublishListener* publish_listener_ = nullptr;
  SharedObserverRef stream_observer_;
  AudioMixingManager* const mixing_manager_;
  IAudioFrameTap* statistics_source_ = nullptr;
  std::optional<bool> screen_audio_separate_;
  std::vector<EnabledSlot> enabled_changed_;
};

}  // namespace audio_tracks
}  // namespace vexo

#endif  // ENGINE_AUDIO_LOCAL_AUDIO_TRACK_H_
