// Turns the raw media events of one room into the room's four state
// callbacks (local audio, local video, remote audio and video per stream),
// raising a callback only when a state really changes. The tracks, the
// remote tracks and the room call it through its SharedObserver from several
// threads at once, so the states are kept under the reporter's own mutex;
// callbacks go out after the mutex is released, through the room event
// sender while that is alive (the state changes either way).
#ifndef ROOM_STREAMS_ROOM_MEDIA_STATE_REPORTER_H_
#define ROOM_STREAMS_ROOM_MEDIA_STATE_REPORTER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"

namespace vexo {

class RTCRoomEventSender;

struct RemoteMediaState {
  std::string user_id;
  int32_t video_state = 0;
  int32_t audio_state = 0;
  bool audio_seen = false;
  bool video_seen = false;
};

// Error codes of the local media events by error index.
int32_t LocalAudioErrorCode(int32_t index);
int32_t LocalVideoErrorCode(int32_t index);

class RoomMediaStateReporter {
 public:
  RoomMediaStateReporter(const EngineContextRef& engine,
                         const std::string& room_id);
  virtual ~RoomMediaStateReporter();
  RoomMediaStateReporter(const RoomMediaStateReporter&) = delete;
  RoomMediaStateReporter& operator=(const RoomMediaStateReporter&) = delete;

  SharedObserverRef SharedRef() const { return observer_.Share(); }
  void SetEventSender(std::weak_ptr<RTCRoomEventSender> sender);
  void SetRoomText(const std::string& text);
  void SetRoomId(const std::string& room_id);
  // Back to the construction value: no room text time yet (a new session).
  void ResetRoomTextTime();
  void SetPublishedStreamId(const std::string& stream_id);
  std::string published_stream_id() const;
  void ClearLocalStates();

  virtual void OnLocalAudioEvent(int32_t type, int32_t error_index);
  virtual void OnRemoteAudioLocalMute(const std::string& user_id,
                                      const std::string& key,
                                      bool muted);
  virtual void OnRemoteVideoLocalMute(const std::string& user_id,
                                      const std::string& key,
                                      bool muted);
  virtual void OnRemoteAudioRemoteMute(const std::string& user_id,
                                       const std::string& key,
                                       bool muted);
  virtual void OnRemoteVideoRemoteMute(const std::string& user_id,
                                       const std::string& key,
                                       bool muted);
  virtual void OnRemoteStreamOffline(const std::string& user_id,
                                     const std::string& key);
  virtual void AddRemoteStream(const std::string& user_id,
                               const std::string& key);
  virtual void OnRemoteVideoFailed(const std::string& user_id,
                                   const std::string& key,
                                   bool restored);
  virtual void OnRemoteAudioFailed(const std::string& user_id,
                                   const std::string& key,
                                   bool restored);
  virtual void OnRemoteAudioLoss(const std::string& user_id,
                                 const std::string& key,
                                 double fraction);
  virtual void OnRemoteVideoFrozen(const std::string& user_id,
                                   const std::string& key,
                                   bool frozen);
  virtual void OnLocalVideoCaptureFailed();
  virtual void OnLocalVideoRunning();
  virtual void OnLocalVideoStarted();
  virtual void OnRemoteVideoStarting(const std::string& user_id,
                                     const std::string& key);
  virtual void OnRemoteVideoDecoding(const std::string& user_id,
                                     const std::string& key);
  virtual void OnLocalAudioFailed();
  virtual void OnLocalAudioRunning();
  virtual void OnLocalAudioStarted();
  virtual void OnRemoteAudioStarting(const std::string& user_id,
                                     const std::string& key);
  virtual void OnRemoteAudioDecoding(const std::string& user_id,
                                     const std::string& key);
  virtual void OnLocalVideoEvent(int32_t type, int32_t error_index);

  int32_t local_audio_state() const;
  int32_t local_video_state() const;
  // The entry of `key`; false when the stream is unknown.
  bool GetRemoteState(const std::string& key, RemoteMediaState* out) const;

 private:
  using Report = std::function<void(RTCRoomEventSender*)>;
  // Runs `report` through the sender when it is alive.
  void Send(const Report& report);
  Report RemoteAudio(const std::string& user_id, int32_t state, int32_t reason);
  Report RemoteVideo(const std::string& user_id, int32_t state, int32_t reason);
  void RemoteMute(const std::string& user_id,
                  const std::string& key,
                  bool muted,
                  bool video,
                  int32_t muted_reason,
                  int32_t unmuted_reason);
  void SetLocalAudio(int32_t state, int32_t error, bool report);
  void SetLocalVideo(int32_t state, int32_t error, bool report);
  void RemoteStep(const std::string& user_id,
                  const std::string& key,
                  bool video,
                  int32_t state,
                  int32_t reason);

  SharedObserver observer_;
  EngineContextRef engine_;
  mutable std::mutex mutex_;
  std::map<std::string, RemoteMediaState> streams_;
  std::string room_id_;
  std::string room_text_;
  int64_t room_text_ns_ = 0;
  std::string published_stream_id_;
  int32_t local_video_state_ = 0;
  int32_t local_audio_state_ = 0;
  std::weak_ptr<RTCRoomEventSender> sender_;
};

}  // namespace vexo

#endif  // ROOM_STREAMS_ROOM_MEDIA_STATE_REPORTER_H_
