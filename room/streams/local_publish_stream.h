// The local media stream that a room's stream publisher sends: its audio and
// video tracks and, for the video, the holder that makes the peer-connection
// video track on first use. The tracks take the stream flags the publisher
// gives them, fill their parts of the stream attributes and statistics, and
// report attribute changes and first frames back through PublishTrackEvents.
//
// Everything runs on the room's worker queue.
#ifndef ROOM_STREAMS_LOCAL_PUBLISH_STREAM_H_
#define ROOM_STREAMS_LOCAL_PUBLISH_STREAM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"
#include "room/signaling/signaling_message.h"
#include "room/streams/local_video_track_holder.h"
#include "stats/stream_stats/stream_stats_entry.h"

namespace vexo {

class FailReportManager;

// What a local track tells its publisher.
class PublishTrackEvents {
 public:
  virtual ~PublishTrackEvents() = default;
  virtual void OnAttributesChanged() = 0;
  // kind 1 audio, 2 video.
  virtual void OnFirstFrameSent(int32_t kind) = 0;
  // A track notice the publisher takes no action on.
  virtual void OnTrackNotice() = 0;
};

// What the stream publisher asks of each of its two tracks.
class LocalPublishTrack {
 public:
  LocalPublishTrack() = default;
  virtual ~LocalPublishTrack() = default;
  LocalPublishTrack(const LocalPublishTrack&) = delete;
  LocalPublishTrack& operator=(const LocalPublishTrack&) = delete;

  // Whether the stream carries this track's media (false: muted).
  virtual void SetStreamFlag(bool on) = 0;
  virtual bool stream_flag() const = 0;
  // The frame-trace hooks: the first carries a value (the event-session id
  // of a frame cycle), the second ends the cycle.
  virtual void FrameTraceHook1(int32_t value) = 0;
  virtual void FrameTraceHook2(int32_t value) = 0;
  virtual void SetFailReportManager(
      std::weak_ptr<FailReportManager> manager) = 0;
  virtual void SetObserverHolder(SharedObserverRef holder) = 0;
  // Null unregisters.
  virtual void RegisterEvents(PublishTrackEvents* events) = 0;
};

// The local audio track in its least form: it keeps what the publisher
// gives it and hands events back to it.
class LocalAudioTrack : public LocalPublishTrack {
 public:
  void SetStreamFlag(bool on) override { stream_flag_ = on; }
  bool stream_flag() const override { return stream_flag_; }
  void FrameTraceHook1(int32_t value) override { trace_value_ = value; }
  void FrameTraceHook2(int32_t value) override {
    (void)value;
    trace_value_ = 0;
  }
  int32_t trace_value() const { return trace_value_; }
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager) override {
    fail_report_manager_ = std::move(manager);
  }
  void SetObserverHolder(SharedObserverRef holder) override {
    observer_holder_ = std::move(holder);
  }
  void RegisterEvents(PublishTrackEvents* events) override { events_ = events; }
  PublishTrackEvents* events() const { return events_; }
  // The track's first frame went out; the publisher hears of it.
  void NotifyFirstFrameSent(int32_t kind) {
    if (events_)
      events_->OnFirstFrameSent(kind);
  }
  // The audio part of the stream attributes ("localaudio").
  void FillAttributes(SignalingStreamMedia* attributes) const;
  // The audio part of a statistics entry: whether audio is being sent.
  void FillStats(StreamStatsEntry* entry) const;

 private:
  bool stream_flag_ = true;
  int32_t trace_value_ = 0;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  SharedObserverRef observer_holder_;
  PublishTrackEvents* events_ = nullptr;
};

// The local video track of a published stream as the stream publisher
// drives it. The engine's local video track of the stream index (one per
// engine) implements it, and the engine installs the lookup the stream
// finds it through (FindRoomLocalVideoTrack, room/streams/room_video_tracks.h);
// without one the stream has no video track.
class LocalVideoTrack : public LocalPublishTrack {
 public:
  // The video part of the stream attributes ("localvideo" and the
  // session id of the current frame cycle).
  virtual void FillInLocalVideoProperty(SignalingStreamMedia* attributes) = 0;
  // The video part of a statistics entry.
  virtual void FillStats(StreamStatsEntry* entry) = 0;
};

class LocalPublishStream {
 public:
  // `name` names the stream; its video track id is `name` + "-video". The
  // video track is the engine's local video track of `stream_index` (0
  // main, 1 screen), none without one.
  LocalPublishStream(const EngineContextRef& engine,
                     const std::string& name,
                     int32_t stream_index = 0);
  ~LocalPublishStream();
  LocalPublishStream(const LocalPublishStream&) = delete;
  LocalPublishStream& operator=(const LocalPublishStream&) = delete;

  void Start() { started_ = true; }
  void Stop() { started_ = false; }
  bool started() const { return started_; }
  // The stream's own id, compared with the "msid" of the SDP's ssrc lines.
  const std::string& id() const { return name_; }
  void SetServerStreamId(const std::string& stream_id) {
    server_stream_id_ = stream_id;
  }
  const std::string& server_stream_id() const { return server_stream_id_; }
  std::shared_ptr<LocalAudioTrack> audio_track() const { return audio_; }
  std::shared_ptr<LocalVideoTrack> video_track() const { return video_; }
  // The peer-connection video track, made on first use; null without a
  // peer-connection factory.
  rtc::scoped_refptr<VideoTrackInterface> GetVideoSendTrack();

 private:
  EngineContextRef engine_;
  const std::string name_;
  std::string server_stream_id_;
  bool started_ = false;
  std::shared_ptr<LocalAudioTrack> audio_;
  std::shared_ptr<LocalVideoTrack> video_;
  LocalVideoTrackHolder video_holder_;
};

}  // namespace vexo

#endif  // ROOM_STREAMS_LOCAL_PUBLISH_STREAM_H_
