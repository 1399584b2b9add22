// The engine layer's media streams: the tracks of one published (local) or
// subscribed (remote) stream under the stream's description, as the media
// manager makes and keeps them, and the holder of the local main stream.
//
// The peer-connection side of a stream (its track adapters registered with
// the session mux) is not built yet: starting or stopping a stream is
// refused through the "not available" helper, so a stream is never reported
// as sending while nothing sends it.
#ifndef ENGINE_MEDIA_MANAGER_ENGINE_MEDIA_STREAM_H_
#define ENGINE_MEDIA_MANAGER_ENGINE_MEDIA_STREAM_H_

#include <memory>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/media_stream_description.h"

namespace vexo {

class VideoManagerRemoteTrack;
class VideoManagerTrack;

namespace audio_tracks {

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

class LocalMediaStream : public EngineMediaStream {
 public:
  LocalMediaStream(const EngineContextRef& engine,
                   std::shared_ptr<MediaStreamDescription> d,
                   std::shared_ptr<LocalAudioTrack> audio,
                   std::shared_ptr<VideoManagerTrack> video);
  void StartMediaStream() override;
  void StopMediaStream() override;
  std::shared_ptr<LocalAudioTrack> GetAudioTrack() const { return audio_; }
  std::shared_ptr<VideoManagerTrack> GetVideoTrack() const { return video_; }

 private:
  EngineContextRef engine_;
  const std::shared_ptr<LocalAudioTrack> audio_;
  const std::shared_ptr<VideoManagerTrack> video_;
};

class RemoteMediaStream : public EngineMediaStream {
 public:
  RemoteMediaStream(const EngineContextRef& engine,
                    std::shared_ptr<MediaStreamDescription> d,
                    std::shared_ptr<RemoteAudioTrack> audio,
                    std::shared_ptr<VideoManagerRemoteTrack> video);
  void StartMediaStream() override;
  void StopMediaStream() override;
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
