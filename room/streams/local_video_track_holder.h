// The video of a local media stream as the peer-connection layer sees it: a
// holder that makes, on first use, a video source and the factory's video
// track over it, and tears both down with the stream. The source fans the
// frames it is given out to the sinks the track registers (through its
// broadcaster) and keeps the track's observers.
//
// Threads: the holder is used on the room's worker queue. The source's
// reference count is atomic and its broadcaster locks its own sink list;
// the observer list has no lock of its own (the worker queue registers).
#ifndef ROOM_STREAMS_LOCAL_VIDEO_TRACK_HOLDER_H_
#define ROOM_STREAMS_LOCAL_VIDEO_TRACK_HOLDER_H_

#include <cstdint>
#include <list>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/video/video_broadcaster.h"
#include "pc/media_stream/media_stream_track.h"
#include "pc/media_stream/video_track_source_interface.h"

namespace vexo {

class LocalVideoTrackSource : public VideoTrackSourceInterface {
 public:
  explicit LocalVideoTrackSource(bool is_screencast);
  LocalVideoTrackSource(const LocalVideoTrackSource&) = delete;
  LocalVideoTrackSource& operator=(const LocalVideoTrackSource&) = delete;

  SourceState state() const override {
    return static_cast<SourceState>(state_);
  }
  bool remote() const override { return remote_; }
  bool is_screencast() const override { return is_screencast_; }
  std::optional<bool> needs_denoising() const override { return false; }
  bool GetStats(VideoTrackSourceStats* /*stats*/) override { return false; }
  // The newest observer goes first.
  void RegisterObserver(ObserverInterface* observer) override;
  // Removes the first entry that holds the observer.
  void UnregisterObserver(ObserverInterface* observer) override;
  void AddOrUpdateSink(VideoSinkInterface* sink,
                       const VideoSinkWants& wants) override;
  void RemoveSink(VideoSinkInterface* sink) override;
  VideoBroadcaster* broadcaster() { return &broadcaster_; }
  size_t observer_count() const { return observers_.size(); }

 protected:
  ~LocalVideoTrackSource() override;

 private:
  std::list<ObserverInterface*> observers_;
  int32_t state_ = 0;
  bool remote_ = false;
  const bool is_screencast_;
  VideoBroadcaster broadcaster_;
};

class LocalVideoTrackHolder {
 public:
  LocalVideoTrackHolder() = default;
  ~LocalVideoTrackHolder();
  LocalVideoTrackHolder(const LocalVideoTrackHolder&) = delete;
  LocalVideoTrackHolder& operator=(const LocalVideoTrackHolder&) = delete;

  // The stream's video track, made with a new source on first use through
  // the engine's peer-connection factory; null without a factory.
  rtc::scoped_refptr<VideoTrackInterface> GetOrCreateTrack(
      const EngineContextRef& engine,
      const std::string& track_id);
  // The engine layer's name of GetOrCreateTrack.
  rtc::scoped_refptr<VideoTrackInterface> CreateTrack(
      const EngineContextRef& engine,
      const std::string& track_id) {
    return GetOrCreateTrack(engine, track_id);
  }
  // Disables the track (when it is enabled) and releases source and track.
  void Teardown();

  bool enabled() const { return enabled_; }
  LocalVideoTrackSource* source() const { return source_.get(); }

 private:
  bool enabled_ = true;
  rtc::scoped_refptr<VideoTrackInterface> track_;
  rtc::scoped_refptr<LocalVideoTrackSource> source_;
};

// The media streams' name of the holder.
using VideoTrackAdapter = LocalVideoTrackHolder;

}  // namespace vexo

#endif  // ROOM_STREAMS_LOCAL_VIDEO_TRACK_HOLDER_H_
