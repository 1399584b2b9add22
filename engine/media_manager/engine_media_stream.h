// The engine layer's media streams: the tracks of one published (local) or
// subscribed (remote) stream under the stream's description, as the media
// manager makes, starts, stops and keeps them, and the holder of the local
// main stream.
//
// The streams are also the media side of the stream objects outside rooms
// (room/stream_manager/rtc_stream_media.h): a local stream is the send stream
// of a push stream, a remote stream the receive stream of a played public
// stream. Each has an audio and a video part, made with the stream when it has
// that track: the part gives the push publisher or the subscriber the
// peer-connection track or the receive sink, the request attributes, the
// statistics section and the play options of its medium, and follows the
// first-frame cycles the stream object opens and closes. A part holds its
// track by shared reference, so a part a stream object still holds stays
// usable after the media manager forgot the stream or went away.
//
// A local stream also makes the peer-connection tracks that carry its audio
// ("<stream key>-audio") and video ("<stream key>-video") and registers them
// with the session mux under the stream key, once, at construction; the
// registration goes with the stream. All operations run on the worker queue
// "rtc_worker_queue"; the factory calls of the construction reach the
// peer-connection threads through the factory's proxies.
#ifndef ENGINE_MEDIA_MANAGER_ENGINE_MEDIA_STREAM_H_
#define ENGINE_MEDIA_MANAGER_ENGINE_MEDIA_STREAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "engine/media_manager/media_control_configer.h"
#include "pc/media_stream/media_stream_track.h"
#include "room/media_stream_description.h"
#include "room/session_mux/pc_session_mux_observers.h"
#include "room/stream_manager/rtc_stream_media.h"

class VexoAudioInputStream;

namespace nbr {
class NBRVideoRender;
}  // namespace nbr

namespace vexo {

class LocalAudioTrackHolder;
class LocalVideoTrackHolder;
class PCSessionMux;
class VideoManagerRemoteRenderer;
class VideoManagerRemoteTrack;
class VideoManagerSource;
class VideoManagerTrack;

namespace audio_tracks {

class LocalAudioPeerTrack;
class LocalAudioTrack;
class RemoteAudioTrack;

class EngineMediaStream {
 public:
  explicit EngineMediaStream(std::shared_ptr<MediaStreamDescription> d)
      : description_(std::move(d)) {}
  virtual ~EngineMediaStream() = default;
  virtual void StartMediaStream() = 0;
  virtual void StopMediaStream() = 0;
  const std::shared_ptr<MediaStreamDescription>& description() const {
    return description_;
  }
  // "VTX"/"VRX", "_SCR" for the screen stream, "_" and the user id.
  std::string StreamName(bool local) const;

 private:
  const std::shared_ptr<MediaStreamDescription> description_;
};

// The one operation the media manager's streams share besides start and
// stop; it does nothing for these streams.
class MediaStreamNotifier {
 public:
  virtual ~MediaStreamNotifier() = default;
  virtual void OnStreamNotice() {}
};

// The first-frame cycle a part was told of last: its number, its start
// time (wall-clock ms for audio, 0 for video) and whether it is open.
struct FirstFrameCycleState {
  uint16_t cycle = 0;
  int64_t start_ms = 0;
  bool open = false;
  void Begin(uint16_t number, int64_t start) {
    cycle = number;
    start_ms = start;
    open = true;
  }
  void End() { open = false; }
};

// The audio of a local stream for the push publisher: the peer-connection
// audio track ("<stream key>-audio"; null without peer-connection factory),
// "audiostream" and "localaudio" (the track's enabled flag) in the request
// attributes, and whether the track's source runs as the statistics'
// device-ready flag.
class LocalStreamAudioPart : public ::vexo::LocalMediaStreamPart {
 public:
  LocalStreamAudioPart(std::shared_ptr<LocalAudioTrack> track,
                       rtc::scoped_refptr<AudioTrackInterface> peer_track);
  void FillStats(StreamStatsEntry* entry) override;
  void FillAttributes(SignalingStreamMedia* attributes) override;
  void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) override;
  void EndFirstFrameCycle() override;
  MediaStreamTrackInterface* track() override { return peer_track_.get(); }
  const std::shared_ptr<LocalAudioTrack>& audio_track() const { return track_; }
  const FirstFrameCycleState& cycle_state() const { return cycle_; }

 private:
  const std::shared_ptr<LocalAudioTrack> track_;
  const rtc::scoped_refptr<AudioTrackInterface> peer_track_;
  FirstFrameCycleState cycle_;
};

// The video of a local stream for the push publisher: the peer-connection
// video track ("<stream key>-video"; null without peer-connection factory)
// and "videostream" and "localvideo" (whether the stream's video is
// enabled) in the request attributes. The video track counts no frames, so
// the statistics' video section stays as it is.
class LocalStreamVideoPart : public ::vexo::LocalMediaStreamPart {
 public:
  LocalStreamVideoPart(std::shared_ptr<VideoManagerTrack> track,
                       rtc::scoped_refptr<VideoTrackInterface> peer_track);
  void FillAttributes(SignalingStreamMedia* attributes) override;
  void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) override;
  void EndFirstFrameCycle() override;
  MediaStreamTrackInterface* track() override { return peer_track_.get(); }
  // What the stream last set on its video track (enabled at first).
  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }
  const std::shared_ptr<VideoManagerTrack>& video_track() const {
    return track_;
  }
  const FirstFrameCycleState& cycle_state() const { return cycle_; }

 private:
  const std::shared_ptr<VideoManagerTrack> track_;
  const rtc::scoped_refptr<VideoTrackInterface> peer_track_;
  bool enabled_ = true;
  FirstFrameCycleState cycle_;
};

// The audio of a remote stream for the subscriber: plays the stream's
// audio (the remote track enabled) when the play options ask for audio,
// asks the server for audio in the subscribe configuration likewise, gives
// the remote track the steady start time of each first-frame cycle (its
// first-frame telemetry measures from it), and reports whether it plays as
// the statistics' device-ready flag. The part is its own receive sink.
class RemoteStreamAudioPart : public ::vexo::RemoteMediaStreamPart,
                              public ::vexo::StreamReceiveSink {
 public:
  // Steady milliseconds, the remote track's clock.
  using Clock = std::function<int64_t()>;
  explicit RemoteStreamAudioPart(std::shared_ptr<RemoteAudioTrack> track);
  void SetPlayOptions(const RemoteMediaPlayOptions& options) override;
  void ReadSubscribeConfig(SignalingSubscribeConfig* config) override;
  void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) override;
  void EndFirstFrameCycle() override;
  void FillStats(StreamStatsEntry* entry) override;
  ::vexo::StreamReceiveSink* receive_sink() override { return this; }
  const std::shared_ptr<RemoteAudioTrack>& audio_track() const {
    return track_;
  }
  bool play() const { return play_; }
  const FirstFrameCycleState& cycle_state() const { return cycle_; }
  void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }

 private:
  const std::shared_ptr<RemoteAudioTrack> track_;
  bool play_ = true;
  FirstFrameCycleState cycle_;
  Clock clock_;
};

// The video of a remote stream for the subscriber: renders the video when
// the play options ask for video and asks the server for video and the
// options' spatial layer in the subscribe configuration. The remote video
// track counts no frames, so the statistics' video section stays as it is.
//
// The part is its own receive sink, and as such the session mux's video
// receive observer of the played stream: a video receive track about to be
// made gets the stream's renderer (the part's renderer maker: the sink the
// application set for the stream) behind the remote video track's render
// path, and the made track goes to the remote video track, which then
// hands each decoded picture to that renderer and reports the first one.
// The mux calls these on the media engine's threads.
class RemoteStreamVideoPart : public ::vexo::RemoteMediaStreamPart,
                              public ::vexo::StreamReceiveSink,
                              public ::vexo::TrackObserver {
 public:
  // The renderer a receive track of the stream hands its pictures to;
  // null drops them after the remote video track saw them.
  using RendererMaker = std::function<std::shared_ptr<nbr::NBRVideoRender>()>;
  explicit RemoteStreamVideoPart(std::shared_ptr<VideoManagerRemoteTrack> t,
                                 RendererMaker renderer_maker = nullptr);
  void SetPlayOptions(const RemoteMediaPlayOptions& options) override;
  void ReadSubscribeConfig(SignalingSubscribeConfig* config) override;
  void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) override;
  void EndFirstFrameCycle() override;
  ::vexo::StreamReceiveSink* receive_sink() override { return this; }
  // TrackObserver (video receive): a params record that has a renderer or
  // sink already is left as it is.
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override;
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override;
  void OnTrackRemove(const std::string& stream_id) override;
  const std::shared_ptr<VideoManagerRemoteTrack>& video_track() const {
    return track_;
  }
  bool play() const { return play_; }
  int32_t layer() const { return layer_; }
  const FirstFrameCycleState& cycle_state() const { return cycle_; }

 private:
  const std::shared_ptr<VideoManagerRemoteTrack> track_;
  const RendererMaker renderer_maker_;
  bool play_ = true;
  int32_t layer_ = 0;
  FirstFrameCycleState cycle_;
};

class LocalMediaStream : public EngineMediaStream,
                         public ::vexo::LocalMediaStream,
                         public MediaStreamNotifier,
                         public rtc::SignalReceiver {
 public:
  LocalMediaStream(const EngineContextRef& engine,
                   std::shared_ptr<MediaStreamDescription> d,
                   std::shared_ptr<LocalAudioTrack> audio,
                   std::shared_ptr<VideoManagerTrack> video);
  ~LocalMediaStream() override;
  LocalMediaStream(const LocalMediaStream&) = delete;
  LocalMediaStream& operator=(const LocalMediaStream&) = delete;

  // Logs "StartMediaStream[<name>]", then starts the audio track's source
  // and the video track's.
  void StartMediaStream() override;
  // Logs "StopMediaStream[<name>]", then stops both sources.
  void StopMediaStream() override;
  // The parts of the push publisher; null without that track.
  std::shared_ptr<::vexo::LocalMediaStreamPart> audio() override {
    return audio_part_;
  }
  std::shared_ptr<::vexo::LocalMediaStreamPart> video() override {
    return video_part_;
  }
  std::shared_ptr<LocalAudioTrack> GetAudioTrack() const { return audio_; }
  std::shared_ptr<VideoManagerTrack> GetVideoTrack() const { return video_; }
  // The video track's operations, arguments and results unchanged; nothing
  // (or empty) without a video track.
  void SetVideoEnabled(bool enabled);
  void SetVideoProfiles(const std::vector<VideoEncodeProfile>& list);
  void SetVideoSubProfiles(const std::vector<VideoEncodeProfile>& list);
  std::shared_ptr<VideoManagerSource> GetVideoSource() const;
  // The audio track's input stream; empty without audio track.
  std::shared_ptr<VexoAudioInputStream> GetAudioInputStream() const;

  // Whether the session mux took the stream's peer tracks at construction.
  bool registered() const { return registered_; }
  LocalAudioTrackHolder* audio_adapter() const { return audio_adapter_.get(); }
  LocalVideoTrackHolder* video_adapter() const { return video_adapter_.get(); }

 private:
  EngineContextRef engine_;
  std::shared_ptr<LocalAudioTrack> audio_;
  std::shared_ptr<VideoManagerTrack> video_;
  std::unique_ptr<LocalAudioTrackHolder> audio_adapter_;
  // What the stream gave the audio track's SetSink.
  std::shared_ptr<LocalAudioPeerTrack> peer_sink_;
  std::unique_ptr<LocalVideoTrackHolder> video_adapter_;
  std::weak_ptr<PCSessionMux> session_mux_;
  bool registered_ = false;
  std::shared_ptr<LocalStreamAudioPart> audio_part_;
  std::shared_ptr<LocalStreamVideoPart> video_part_;
};

class RemoteMediaStream : public EngineMediaStream,
                          public ::vexo::RemoteMediaStream,
                          public MediaStreamNotifier {
 public:
  RemoteMediaStream(const EngineContextRef& engine,
                    std::shared_ptr<MediaStreamDescription> d,
                    std::shared_ptr<RemoteAudioTrack> audio,
                    std::shared_ptr<VideoManagerRemoteTrack> video);
  // Logs "StartMediaStream[<name>]"; with a video track attaches its sink
  // and starts it. The audio plays as its receive track delivers it.
  void StartMediaStream() override;
  // Logs "StopMediaStream[<name>]"; with a video track detaches its sink
  // and stops it.
  void StopMediaStream() override;
  // The subscriber's names of the two.
  void Start() override { StartMediaStream(); }
  void Stop() override { StopMediaStream(); }
  // The parts of the subscriber; null without that track.
  std::shared_ptr<::vexo::RemoteMediaStreamPart> audio() override {
    return audio_part_;
  }
  std::shared_ptr<::vexo::RemoteMediaStreamPart> video() override {
    return video_part_;
  }
  // The video track's operations, arguments and results unchanged; nothing
  // (or empty) without a video track.
  void PauseVideoRenderStats();
  void ResumeVideoRenderStats();
  void SetVideoRenderEnabled(bool on);
  std::shared_ptr<VideoManagerRemoteRenderer> GetVideoRenderer() const;
  std::shared_ptr<RemoteAudioTrack> GetAudioTrack() const { return audio_; }
  std::shared_ptr<VideoManagerRemoteTrack> GetVideoTrack() const {
    return video_;
  }

 private:
  EngineContextRef engine_;
  const std::shared_ptr<RemoteAudioTrack> audio_;
  const std::shared_ptr<VideoManagerRemoteTrack> video_;
  const std::shared_ptr<RemoteStreamAudioPart> audio_part_;
  const std::shared_ptr<RemoteStreamVideoPart> video_part_;
};

}  // namespace audio_tracks

// The description of the current local main (non-screen) stream, which the
// audio and video kits read.
class LocalMainStreamHolder {
 public:
  using Description = std::shared_ptr<audio_tracks::MediaStreamDescription>;
  // Keeps the description unless it is the screen stream's (index 1).
  void Offer(const Description& d);
  // Forgets the held stream when it has this id.
  void ClearIf(const std::string& stream_id);
  Description Get();

 private:
  std::mutex mutex_;
  Description held_;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_ENGINE_MEDIA_STREAM_H_
