#include "room/streams/room_media_state_reporter.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {

int32_t LocalAudioErrorCode(int32_t index) {
  static constexpr int32_t kCodes[] = {1, 2, 3, 4, 6};
  return index >= 1 && index <= 5 ? kCodes[index - 1] : 0;
}

int32_t LocalVideoErrorCode(int32_t index) {
  static constexpr int32_t kCodes[] = {2, 3, 5, 4, 7};
  return index >= 1 && index <= 5 ? kCodes[index - 1] : 0;
}

RoomMediaStateReporter::RoomMediaStateReporter(const EngineContextRef& engine,
                                               const std::string& room_id)
    : observer_(this), engine_(engine), room_id_(room_id) {}

RoomMediaStateReporter::~RoomMediaStateReporter() {
  observer_.Reset();
}

void RoomMediaStateReporter::SetEventSender(
    std::weak_ptr<RTCRoomEventSender> sender) {
  std::lock_guard<std::mutex> lock(mutex_);
  sender_ = std::move(sender);
}

void RoomMediaStateReporter::SetRoomText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_text_ = text;
  room_text_ns_ = SteadyNowNs();
}

void RoomMediaStateReporter::SetRoomId(const std::string& room_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_id_ = room_id;
}

void RoomMediaStateReporter::ResetRoomTextTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  room_text_ns_ = 0;
}

void RoomMediaStateReporter::SetPublishedStreamId(
    const std::string& stream_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  published_stream_id_ = stream_id;
}

std::string RoomMediaStateReporter::published_stream_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return published_stream_id_;
}

void RoomMediaStateReporter::ClearLocalStates() {
  std::lock_guard<std::mutex> lock(mutex_);
  local_audio_state_ = 0;
  local_video_state_ = 0;
}

int32_t RoomMediaStateReporter::local_audio_state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return local_audio_state_;
}

int32_t RoomMediaStateReporter::local_video_state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return local_video_state_;
}

bool RoomMediaStateReporter::GetRemoteState(const std::string& key,
                                            RemoteMediaState* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = streams_.find(key);
  if (it == streams_.end())
    return false;
  *out = it->second;
  return true;
}

void RoomMediaStateReporter::Send(const Report& report) {
  if (!report)
    return;
  std::shared_ptr<RTCRoomEventSender> sender;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sender = sender_.lock();
  }
  if (sender)
    report(sender.get());
}

RoomMediaStateReporter::Report RoomMediaStateReporter::RemoteAudio(
    const std::string& user_id,
    int32_t state,
    int32_t reason) {
  std::string room_id = room_id_;
  return [room_id, user_id, state, reason](RTCRoomEventSender* sender) {
    vexortc::RemoteStreamKey key;
    key.room_id = room_id.c_str();
    key.user_id = user_id.c_str();
    sender->OnRemoteAudioStateChanged(key, state, reason);
  };
}

RoomMediaStateReporter::Report RoomMediaStateReporter::RemoteVideo(
    const std::string& user_id,
    int32_t state,
    int32_t reason) {
  std::string room_id = room_id_;
  return [room_id, user_id, state, reason](RTCRoomEventSender* sender) {
    vexortc::RemoteStreamKey key;
    key.room_id = room_id.c_str();
    key.user_id = user_id.c_str();
    sender->OnRemoteVideoStateChanged(key, state, reason);
  };
}

void RoomMediaStateReporter::RemoteMute(const std::string& user_id,
                                        const std::string& key,
                                        bool muted,
                                        bool video,
                                        int32_t muted_reason,
                                        int32_t unmuted_reason) {
  Report report;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(key);
    if (it == streams_.end())
      return;
    RemoteMediaState& s = it->second;
    if (!(video ? s.video_seen : s.audio_seen))
      return;
    int32_t& state = video ? s.video_state : s.audio_state;
    const int32_t target = muted ? 0 : 2;
    if (state == target)
      return;
    state = target;
    const int32_t reason = muted ? muted_reason : unmuted_reason;
    report = video ? RemoteVideo(user_id, target, reason)
                   : RemoteAudio(user_id, target, reason);
  }
  Send(report);
}

void RoomMediaStateReporter::RemoteStep(const std::string& user_id,
                                        const std::string& key,
                                        bool video,
                                        int32_t target,
                                        int32_t reason) {
  Report report;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(key);
    if (it == streams_.end())
      return;
    RemoteMediaState& s = it->second;
    (video ? s.video_seen : s.audio_seen) = true;
    int32_t& state = video ? s.video_state : s.audio_state;
    if (state == target)
      return;
    state = target;
    report = video ? RemoteVideo(user_id, target, reason)
                   : RemoteAudio(user_id, target, reason);
  }
  Send(report);
}

void RoomMediaStateReporter::SetLocalAudio(int32_t target,
                                           int32_t error,
                                           bool report) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (local_audio_state_ == target)
      return;
    local_audio_state_ = target;
  }
  if (report) {
    Send([target, error](RTCRoomEventSender* sender) {
      sender->OnLocalAudioStateChanged(target, error);
    });
  }
}

void RoomMediaStateReporter::SetLocalVideo(int32_t target,
                                           int32_t error,
                                           bool report) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (local_video_state_ == target)
      return;
    local_video_state_ = target;
  }
  if (report) {
    Send([target, error](RTCRoomEventSender* sender) {
      sender->OnLocalVideoStateChanged(0, target, error);
    });
  }
}

void RoomMediaStateReporter::OnLocalAudioEvent(int32_t type,
                                               int32_t error_index) {
  const int32_t error = LocalAudioErrorCode(error_index);
  if (type == 3) {
    SetLocalAudio(3, error, true);
  } else if (type == 1) {
    if (local_audio_state() == 2)
      return;
    SetLocalAudio(1, error, true);
  } else if (type == 0) {
    SetLocalAudio(0, error, true);
  }
}

void RoomMediaStateReporter::OnRemoteAudioLocalMute(const std::string& user_id,
                                                    const std::string& key,
                                                    bool muted) {
  RemoteMute(user_id, key, muted, false, 3, 4);
}

void RoomMediaStateReporter::OnRemoteVideoLocalMute(const std::string& user_id,
                                                    const std::string& key,
                                                    bool muted) {
  RemoteMute(user_id, key, muted, true, 3, 4);
}

void RoomMediaStateReporter::OnRemoteAudioRemoteMute(const std::string& user_id,
                                                     const std::string& key,
                                                     bool muted) {
  RemoteMute(user_id, key, muted, false, 5, 6);
}

void RoomMediaStateReporter::OnRemoteVideoRemoteMute(const std::string& user_id,
                                                     const std::string& key,
                                                     bool muted) {
  RemoteMute(user_id, key, muted, true, 5, 6);
}

void RoomMediaStateReporter::OnRemoteStreamOffline(const std::string& user_id,
                                                   const std::string& key) {
  Report audio;
  Report video;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(key);
    if (it == streams_.end())
      return;
    if (it->second.audio_state == 2) {
      it->second.audio_state = 0;
      audio = RemoteAudio(user_id, 0, 7);
    }
    if (it->second.video_state == 2) {
      it->second.video_state = 0;
      video = RemoteVideo(user_id, 0, 7);
    }
  }
  Send(audio);
  Send(video);
}

void RoomMediaStateReporter::AddRemoteStream(const std::string& user_id,
                                             const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (streams_.count(key))
    return;
  RemoteMediaState state;
  state.user_id = user_id;
  streams_[key] = state;
}

void RoomMediaStateReporter::OnRemoteVideoFailed(const std::string& user_id,
                                                 const std::string& key,
                                                 bool restored) {
  if (restored)
    OnRemoteVideoLocalMute(user_id, key, false);
  else
    RemoteStep(user_id, key, true, 4, 0);
}

void RoomMediaStateReporter::OnRemoteAudioFailed(const std::string& user_id,
                                                 const std::string& key,
                                                 bool restored) {
  if (restored)
    OnRemoteAudioLocalMute(user_id, key, false);
  else
    RemoteStep(user_id, key, false, 4, 0);
}

void RoomMediaStateReporter::OnRemoteAudioLoss(const std::string& user_id,
                                               const std::string& key,
                                               double fraction) {
  Report report;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(key);
    if (it == streams_.end())
      return;
    int32_t& state = it->second.audio_state;
    const double percent = fraction * 100;
    if (percent > 40) {
      if (state == 2) {
        state = 3;
        report = RemoteAudio(user_id, 3, 1);
      }
    } else if (percent <= 10 && state == 3) {
      state = 2;
      report = RemoteAudio(user_id, 2, 2);
    }
  }
  Send(report);
}

void RoomMediaStateReporter::OnRemoteVideoFrozen(const std::string& user_id,
                                                 const std::string& key,
                                                 bool frozen) {
  Report report;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(key);
    if (it == streams_.end())
      return;
    int32_t& state = it->second.video_state;
    if (frozen && state == 2) {
      state = 3;
      report = RemoteVideo(user_id, 3, 1);
    } else if (!frozen && state == 3) {
      state = 2;
      report = RemoteVideo(user_id, 2, 2);
    }
  }
  Send(report);
}

void RoomMediaStateReporter::OnLocalVideoCaptureFailed() {
  if (local_video_state() != 1)
    return;
  Send([](RTCRoomEventSender* sender) {
    sender->OnLocalVideoStateChanged(0, 3, 6);
  });
}

void RoomMediaStateReporter::OnLocalVideoRunning() {
  SetLocalVideo(2, 0, true);
}

void RoomMediaStateReporter::OnLocalVideoStarted() {
  SetLocalVideo(1, 0, true);
}

void RoomMediaStateReporter::OnRemoteVideoStarting(const std::string& user_id,
                                                   const std::string& key) {
  RemoteStep(user_id, key, true, 1, 4);
}

void RoomMediaStateReporter::OnRemoteVideoDecoding(const std::string& user_id,
                                                   const std::string& key) {
  RemoteStep(user_id, key, true, 2, 4);
}

void RoomMediaStateReporter::OnLocalAudioFailed() {
  SetLocalAudio(3, 5, true);
}

void RoomMediaStateReporter::OnLocalAudioRunning() {
  SetLocalAudio(2, 0, true);
}

void RoomMediaStateReporter::OnLocalAudioStarted() {
  SetLocalAudio(1, 0, true);
}

void RoomMediaStateReporter::OnRemoteAudioStarting(const std::string& user_id,
                                                   const std::string& key) {
  RemoteStep(user_id, key, false, 1, 4);
}

void RoomMediaStateReporter::OnRemoteAudioDecoding(const std::string& user_id,
                                                   const std::string& key) {
  RemoteStep(user_id, key, false, 2, 4);
}

void RoomMediaStateReporter::OnLocalVideoEvent(int32_t type,
                                               int32_t error_index) {
  const int32_t error = LocalVideoErrorCode(error_index);
  if (type == 1) {
    const int32_t state = local_video_state();
    if (state == 0 || state == 3)
      SetLocalVideo(1, error, true);
  } else if (type == 3) {
    SetLocalVideo(3, error, true);
  } else if (type == 2) {
    SetLocalVideo(0, error, true);
  }
}

}  // namespace vexo
