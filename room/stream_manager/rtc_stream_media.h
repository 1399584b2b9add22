// The media side of the streams that the stream manager runs outside rooms:
// the local (sent) and remote (received) media streams with their audio and
// video parts, the observer through which the media path reports on a
// stream, and the media manager operations that make and remove those media
// streams. The description record of a stream (`MediaStreamDescription`,
// room/media_stream_description.h) is shared by the stream object and its
// media stream, so the media side sees each new pc session id.
//
// These are interfaces: the engine's media manager supplies the objects
// (engine/media_manager/engine_media_stream.h). Every operation of a part
// has an empty default so that a media side without a given feature simply
// leaves it out. All calls come from the engine's worker queue.
#ifndef ROOM_STREAM_MANAGER_RTC_STREAM_MEDIA_H_
#define ROOM_STREAM_MANAGER_RTC_STREAM_MEDIA_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "room/core/stream_key.h"
#include "room/media_stream_description.h"
#include "room/signaling/signaling_message.h"
#include "stats/stream_stats/stream_stats_entry.h"

namespace vexo {

class MediaStreamTrackInterface;

// The subscribe configuration of a played stream ("config" of its requests).
using SignalingSubscribeConfig = SubscribeConfigInfo;

// Opaque receive sink of a remote media part, handed to the session mux.
class StreamReceiveSink {
 public:
  virtual ~StreamReceiveSink() = default;
};

// The options a played stream gives its media parts: three flags, six int32
// values and a last int32.
struct RemoteMediaPlayOptions {
  bool flag0 = false;
  bool play_audio = false;
  bool play_video = false;
  int32_t layer = 0;
  std::array<int32_t, 5> values{};
  int32_t last = -1;
};

// Audio or video part of a sent stream.
class LocalMediaStreamPart {
 public:
  virtual ~LocalMediaStreamPart() = default;
  virtual void FillStats(StreamStatsEntry* entry) { (void)entry; }
  virtual void FillAttributes(SignalingStreamMedia* attributes) {
    (void)attributes;
  }
  // Audio parts take the cycle start time; video parts get 0.
  virtual void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) {
    (void)cycle;
    (void)start_ms;
  }
  virtual void EndFirstFrameCycle() {}
  // The track handed to the session mux; null when there is none.
  virtual MediaStreamTrackInterface* track() { return nullptr; }
};

// The media-side send stream of a pushed stream.
class LocalMediaStream {
 public:
  virtual ~LocalMediaStream() = default;
  virtual void StartMediaStream() {}
  virtual void StopMediaStream() {}
  virtual std::shared_ptr<LocalMediaStreamPart> audio() { return nullptr; }
  virtual std::shared_ptr<LocalMediaStreamPart> video() { return nullptr; }
};

// Audio or video part of a received stream.
class RemoteMediaStreamPart {
 public:
  virtual ~RemoteMediaStreamPart() = default;
  virtual void SetPlayOptions(const RemoteMediaPlayOptions& options) {
    (void)options;
  }
  // Writes what the part wants of the server into `config`.
  virtual void ReadSubscribeConfig(SignalingSubscribeConfig* config) {
    (void)config;
  }
  virtual void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) {
    (void)cycle;
    (void)start_ms;
  }
  virtual void EndFirstFrameCycle() {}
  virtual void FillStats(StreamStatsEntry* entry) { (void)entry; }
  virtual StreamReceiveSink* receive_sink() { return nullptr; }
};

// The media-side receive stream of a played stream.
class RemoteMediaStream {
 public:
  virtual ~RemoteMediaStream() = default;
  virtual void Start() {}
  virtual void Stop() {}
  virtual std::shared_ptr<RemoteMediaStreamPart> audio() { return nullptr; }
  virtual std::shared_ptr<RemoteMediaStreamPart> video() { return nullptr; }
};

// The media kinds of StreamMediaObserver::OnFirstFrame.
constexpr int32_t kStreamMediaKindAudio = 1;
constexpr int32_t kStreamMediaKindVideo = 2;

// How the media path reports on a stream.
class StreamMediaObserver {
 public:
  virtual ~StreamMediaObserver() = default;
  virtual void OnMediaNotice() {}
  virtual void OnMediaStateReport(int32_t state) = 0;
  // 1 audio, 2 video.
  virtual void OnFirstFrame(int32_t media_kind) = 0;
};

// What the stream manager needs of the engine's media manager. The media
// streams are kept by the description's stream id.
class StreamMediaManager {
 public:
  virtual ~StreamMediaManager() = default;
  // The media stream of the description, which it keeps and shares; null
  // for a null description or when a stream of that id exists already.
  virtual std::shared_ptr<LocalMediaStream> AddSendStream(
      const std::shared_ptr<MediaStreamDescription>& description) = 0;
  virtual std::shared_ptr<RemoteMediaStream> AddReceiveStream(
      const std::shared_ptr<MediaStreamDescription>& description) = 0;
  // Forget the stream of that id when there is one; a holder of the stream
  // keeps a working object.
  virtual void RemoveSendStream(const std::string& stream_id) = 0;
  virtual void RemoveReceiveStream(const std::string& stream_id) = 0;
  // The description the media side keeps of the stream of `key` (a local
  // stream by its media stream id or stream id, a remote one by its stream
  // id or by room, user and screen flag); empty when it knows none.
  virtual std::shared_ptr<MediaStreamDescription> GetMediaStreamContext(
      const StreamKey& key) {
    (void)key;
    return nullptr;
  }
};

}  // namespace vexo

#endif  // ROOM_STREAM_MANAGER_RTC_STREAM_MEDIA_H_
