// The engine layer's object for the audio of one subscribed remote stream.
// It mutes and sets the volume of the stream's audio in the media engine's
// receive track, listens to that track for first-frame and stream-sync
// events and reports them as callback records.
//
// The track interface runs on the worker queue. The receive-track observer
// faces (the RTP receiver's thread) take the track's receive mutex, which
// the worker-queue operations on the receive track take too; receive-track
// events only post guarded tasks to the worker queue.
#ifndef ENGINE_AUDIO_REMOTE_AUDIO_TRACK_H_
#define ENGINE_AUDIO_REMOTE_AUDIO_TRACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/local_audio_track.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "room/shared_observer.h"
#include "vexortc/vexo_rtc_defines.h"

class VaeValue;

namespace vexo {

class FailReportManager;
class IAudioFrameTap;
class RecvFrameTrace;

namespace audio_tracks {

// A receive-track event with the values the remote track reads: two 16-bit
// values and a data text (the stream-sync text of kind 10).
class RemoteAudioTrackEvent : public nbr::NBRTrackEvent {
 public:
  RemoteAudioTrackEvent(int32_t kind, int64_t time)
      : NBRTrackEvent(kind, time) {}
  int16_t value_a = 0;
  int16_t value_b = 0;
  std::string data;
};

// What the stream subscriber hears of the remote track.
class RemoteAudioStreamObserver {
 public:
  virtual ~RemoteAudioStreamObserver() = default;
  virtual void OnFirstRemoteAudioPacket(const std::string& user_id,
                                        const std::string& stream_key) = 0;
  virtual void OnFirstRemoteAudioFrame(const std::string& user_id,
                                       const std::string& stream_key) = 0;
};

// The track's name of the media engine's receive-track observer face.
using AudioReceiveTrackObserver = nbr::NBRAudioReceiveTrackObserver;

// What the track reports of its stream: the frames per second that the
// engine's audio frame tap handed to the application's observer of the
// remote user's audio.
struct RemoteAudioTrackStats {
  int32_t observer_frame_rate = 0;
};

class RemoteAudioTrack : public nbr::NBRAudioReceiveTrackObserver,
                         public nbr::NBRTrackEventObserver,
                         public LifetimeGuard {
 public:
  using EnabledSlot = std::function<void(RemoteAudioTrack*, bool)>;
  // Steady milliseconds; replaceable by tests.
  using Clock = std::function<int64_t()>;

  RemoteAudioTrack(const EngineContextRef& context,
                   const std::string& stream_id);
  ~RemoteAudioTrack() override;
  RemoteAudioTrack(const RemoteAudioTrack&) = delete;
  RemoteAudioTrack& operator=(const RemoteAudioTrack&) = delete;

  void ConnectEnabledChanged(EnabledSlot slot);
  void SetStreamDescription(std::shared_ptr<MediaStreamDescription> d);
  // Emits (track, audible) where audible is enabled and the stream active.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // The engine's audio frame tap, asked for the stream's receive figures
  // (not owned; null: none).
  void SetStatisticsSource(IAudioFrameTap* source) {
    statistics_source_ = source;
  }
  // The tap's receive-figures query; nothing without a tap.
  void ForwardToStatisticsSource(const vexortc::RemoteStreamKey& key,
                                 int32_t* frame_rate);
  // The receive figures of the described stream into `stats` (when non-null
  // and a tap is set).
  void GetStats(RemoteAudioTrackStats* stats);
  // A playout option of the stream, handed to the receive track: its
  // answer, -1 without receive track.
  int32_t ForwardReceiveOption(int32_t key, const VaeValue& value);
  // Octet 2 of the remote stream state: the stream carries audio.
  void SetRemoteStreamState(const uint8_t* state, size_t length);
  void SetPlaybackVolume(int32_t percent);
  int32_t playback_volume() const { return playback_volume_; }
  void SetReceiveGain(double gain);
  void FillStreamState(uint8_t* octets) const;
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager);
  void SetStreamObserver(const SharedObserverRef& holder);
  // The sink state code; a nonzero one also goes to the receive trace.
  void SetSinkStateCode(uint16_t code);
  void ResetSinkStateCode();
  uint16_t sink_state_code() const { return sink_state_code_; }
  void SetSubscribeStartTime(int64_t ms) { subscribe_start_ms_ = ms; }
  void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }
  const std::string& stream_id() const { return stream_id_; }

  // nbr::NBRAudioReceiveTrackObserver (the RTP receiver's thread).
  void OnPrepareAudioReceiveTrack(
      const std::string& stream_id,
      std::shared_ptr<nbr::AudioReceiveTrackParams> params) override;
  void OnAudioReceiveTrackReady(
      const std::string& stream_id,
      nbr::NBRAudioReceiveTrackProxyWithInternal* track) override;
  void OnAudioReceiveTrackRemove(const std::string& stream_id) override;

  // nbr::NBRTrackEventObserver: the receive track's events.
  void OnEvent(int32_t number,
               std::unique_ptr<nbr::NBRTrackEvent> event) override;
  void OnTrackEvent(int32_t category, std::unique_ptr<nbr::NBRTrackEvent> e);

 private:
  bool audible() const { return enabled_ && stream_active_; }
  void ApplyOutput();
  void HandleReceiveTrackEvent(const nbr::NBRTrackEvent& event);
  std::shared_ptr<BusParam> RemoteStreamKeyParam() const;
  RecvFrameTrace* FindTrace() const;
  template <typename F>
  void WithStreamObserver(F f);

  EngineContextRef context_;
  std::shared_ptr<MediaStreamDescription> description_;
  bool enabled_ = true;
  bool stream_active_ = false;
  const std::string stream_id_;
  IAudioFrameTap* statistics_source_ = nullptr;
  int32_t playback_volume_ = 100;
  mutable std::mutex receive_mutex_;
  nbr::NBRAudioReceiveTrackProxyWithInternal* receive_track_ = nullptr;
  int64_t kind3_time_ = 0;
  int64_t kind0_time_ = 0;
  int64_t subscribe_start_ms_ = 0;
  uint16_t sink_state_code_ = 0;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  SharedObserverRef stream_observer_;
  std::vector<EnabledSlot> enabled_changed_;
  Clock clock_;
};

}  // namespace audio_tracks
}  // namespace vexo

#endif  // ENGINE_AUDIO_REMOTE_AUDIO_TRACK_H_
