// The engine layer's media streams: the tracks of one published (local) or
// subscribed (remote) stream under the stream's description, as the media
// manager makes, starts, stops and keeps them, and the holder of the local
// main stream.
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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/sigslot.h"
#include "engine/media_manager/media_control_configer.h"
#include "engine/media_stream_description.h"

class VexoAudioInputStream;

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

class LocalMediaStream : public EngineMediaStream,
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
};

class RemoteMediaStream : public EngineMediaStream, public MediaStreamNotifier {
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
