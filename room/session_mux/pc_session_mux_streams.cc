// The session mux's operations for the streams outside rooms: the stream
// manager's push publisher and public-stream subscribers.
#include "room/session_mux/pc_session_mux_streams.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "room/stream_manager/rtc_base_stream.h"
#include "room/stream_manager/rtc_stream_media.h"

namespace vexo {

#define SESSMUX_STREAMS_LOG VEXO_ENGINE_LOG(2, "PCSessionMux")

PCSessionMux::BaseStreamObserver::BaseStreamObserver(PCSessionMux* mux,
                                                     SharedObserverRef stream,
                                                     std::string session_key)
    : mux_(mux),
      stream_(std::move(stream)),
      session_key_(std::move(session_key)) {}

void PCSessionMux::BaseStreamObserver::Forward(
    std::function<void(RtcBaseStream*)> call) {
  SharedObserverRef stream = stream_;
  mux_->PostGuarded([stream, call = std::move(call)] {
    SharedObserver::ReadGuard<RtcBaseStream> lock(stream);
    if (RtcBaseStream* target = lock.get())
      call(target);
  });
}

void PCSessionMux::BaseStreamObserver::OnLocalSdp(
    const std::string& stream_id,
    const std::string& sdp,
    int32_t code,
    const std::string& message,
    const std::string& /*pc_session_id*/,
    const std::string& /*event_session_id*/,
    const std::string& /*conn_id*/) {
  Forward([stream_id, sdp, code, message,
           session_key = session_key_](RtcBaseStream* stream) {
    stream->OnLocalOfferReady(stream_id, sdp, code, message, session_key);
  });
}

void PCSessionMux::BaseStreamObserver::OnCreateSessionDescription(
    const std::string& stream_id,
    int32_t code,
    const std::string& message,
    const std::string& /*pc_session_id*/,
    const std::string& /*event_session_id*/,
    const std::string& /*conn_id*/) {
  Forward([stream_id, code, message](RtcBaseStream* stream) {
    stream->OnCreateOfferResult(stream_id, code, message);
  });
}

void PCSessionMux::BaseStreamObserver::OnSetSessionDescription(
    bool is_local,
    const std::string& stream_id,
    int32_t code,
    const std::string& message,
    const std::string& /*pc_session_id*/,
    const std::string& /*event_session_id*/,
    const std::string& /*conn_id*/) {
  Forward([is_local, stream_id, code, message](RtcBaseStream* stream) {
    stream->OnSetDescriptionResult(is_local ? 1 : 0, stream_id, code, message);
  });
}

void PCSessionMux::BaseStreamObserver::ReportRefusedAnswer(
    const std::string& stream_key,
    const std::string& message) {
  OnSetSessionDescription(false, stream_key, 1, message, std::string(),
                          std::string(), std::string());
}

void PCSessionMux::BaseStreamObserver::FillSendTrackInit(
    const std::string& stream_id,
    SendTrackInit* init) {
  if (!init)
    return;
  if (video_track_observer_ && init->layers.empty()) {
    SendTrackInit asked;
    video_track_observer_->FillSendTrackInit(stream_id, &asked);
    for (const SendLayer& layer : asked.layers) {
      if (layer.active) {
        init->layers.push_back(layer);
        break;
      }
    }
  }
  if (init->layers.empty())
    init->layers.push_back(SendLayer());
}

void PCSessionMux::BaseStreamObserver::OnFirstPacket(
    const std::string& stream_id,
    int64_t value,
    const std::string& pc_session_id,
    const std::string& event_session_id,
    const std::string& conn_id) {
  if (video_track_observer_)
    video_track_observer_->OnFirstPacket(stream_id, value, pc_session_id,
                                         event_session_id, conn_id);
  if (!receiving_)
    return;
  // The played stream's first video: its first-frame record closes.
  Forward([](RtcBaseStream* stream) {
    if (auto* media = dynamic_cast<StreamMediaObserver*>(stream))
      media->OnFirstFrame(kStreamMediaKindVideo);
  });
}

void PCSessionMux::BaseStreamObserver::OnPrepareTrack(
    const std::string& stream_id,
    const MuxTrack& track) {
  if (video_track_observer_)
    video_track_observer_->OnPrepareTrack(stream_id, track);
}

void PCSessionMux::BaseStreamObserver::OnTrackReady(
    const std::string& stream_id,
    const MuxTrack& track) {
  if (video_track_observer_)
    video_track_observer_->OnTrackReady(stream_id, track);
}

void PCSessionMux::BaseStreamObserver::OnTrackRemove(
    const std::string& stream_id) {
  if (video_track_observer_)
    video_track_observer_->OnTrackRemove(stream_id);
}

PCSessionMux::BaseStreamObserver* PCSessionMux::MakeBaseStreamObserver(
    const std::string& stream_key,
    RtcBaseStream* stream,
    const std::string& session_key) {
  std::shared_ptr<BaseStreamObserver>& slot =
      base_stream_observers_[stream_key];
  // An operation of the key still waiting refers to the observer that is
  // replaced: the new operation supersedes it.
  if (slot)
    pending_ops_.erase(stream_key);
  slot = std::make_shared<BaseStreamObserver>(
      this, stream ? stream->LivenessRef() : SharedObserverRef(), session_key);
  return slot.get();
}

TrackObserver* PCSessionMux::ForwardedVideoReceiveObserver(
    const std::string& stream_id,
    TrackObserver* observer) const {
  auto it = base_stream_observers_.find(stream_id);
  if (!observer || it == base_stream_observers_.end() ||
      it->second.get() != observer)
    return nullptr;
  return it->second->video_receive_observer();
}

void PCSessionMux::ForgetBaseStreamObserver(const std::string& stream_key) {
  base_stream_observers_.erase(stream_key);
}

int32_t PCSessionMux::Publish(const std::string& stream_key,
                              RtcBaseStream* observer,
                              MediaStreamTrackInterface* /*audio_track*/,
                              MediaStreamTrackInterface* /*video_track*/,
                              const std::string& session_key,
                              int32_t /*value*/) {
  // The tracks are those of the stream registered under the key; the
  // stream's own parts hand the same ones.
  rtc::scoped_refptr<MediaStream> stream = FindLocalMediaStream(stream_key);
  if (!stream) {
    SESSMUX_STREAMS_LOG << "Publish, no local media stream, stream_id:"
                        << stream_key;
    return -1;
  }
  if (media_stream_.count(stream_key)) {
    SESSMUX_STREAMS_LOG << "Publish, already in media_stream, stream_id:"
                        << stream_key;
    return -1;
  }
  BaseStreamObserver* record =
      MakeBaseStreamObserver(stream_key, observer, session_key);
  auto track_observer = local_video_send_observers_.find(stream_key);
  if (track_observer != local_video_send_observers_.end())
    record->set_video_track_observer(track_observer->second);
  TrackObserver* video_send =
      stream->GetVideoTracks().empty() ? nullptr : record;
  const int32_t result = PublishInternal(stream_key, stream, record, nullptr,
                                         video_send, session_key, false);
  if (result != 0)
    ForgetBaseStreamObserver(stream_key);
  return result;
}

void PCSessionMux::Unpublish(const MediaStreamDescription& description) {
  Unpublish(description.stream_key);
  ForgetBaseStreamObserver(description.stream_key);
}

int32_t PCSessionMux::Subscribe(const MediaStreamDescription& description,
                                RtcBaseStream* observer,
                                StreamReceiveSink* audio_sink,
                                StreamReceiveSink* video_sink,
                                const std::string& session_key) {
  const std::string& stream_key = description.stream_key;
  if (media_stream_.count(stream_key)) {
    SESSMUX_STREAMS_LOG << "Subscribe, already in media_stream, stream_id:"
                        << stream_key;
    return -1;
  }
  BaseStreamObserver* record =
      MakeBaseStreamObserver(stream_key, observer, session_key);
  // The record hears the video receive track's notices and passes them to
  // the stream's video part, which hands the track to its remote video
  // track: without it the video is negotiated and received but never
  // decoded for the application's sink.
  TrackObserver* video_receive = nullptr;
  if (video_sink) {
    record->set_video_receive_observer(
        dynamic_cast<TrackObserver*>(video_sink));
    video_receive = record;
  }
  const int32_t result =
      Subscribe(stream_key, record, dynamic_cast<TrackObserver*>(audio_sink),
                video_receive, session_key);
  if (result != 0)
    ForgetBaseStreamObserver(stream_key);
  return result;
}

void PCSessionMux::GetExistingRtpReceiver(
    const MediaStreamDescription& description,
    StreamReceiveSink* audio_sink,
    StreamReceiveSink* video_sink) {
  auto* audio = dynamic_cast<TrackObserver*>(audio_sink);
  auto* video = dynamic_cast<TrackObserver*>(video_sink);
  // The sinks that take a track here are told of its removal until the
  // stream unsubscribes.
  std::vector<TrackObserver*>& takers =
      base_stream_receive_takers_[description.stream_key];
  for (TrackObserver* taker : {audio, video}) {
    if (taker && std::find(takers.begin(), takers.end(), taker) == takers.end())
      takers.push_back(taker);
  }
  if (takers.empty())
    base_stream_receive_takers_.erase(description.stream_key);
  GetExistingRtpReceiver(description.stream_key, audio, video);
}

void PCSessionMux::Unsubscribe(const MediaStreamDescription& description) {
  Unsubscribe(description.stream_key);
  ForgetBaseStreamObserver(description.stream_key);
  // The stream's sinks may go once it stopped: the mux must not tell them
  // of a track it removes later.
  auto takers = base_stream_receive_takers_.find(description.stream_key);
  if (takers != base_stream_receive_takers_.end()) {
    for (TrackObserver* taker : takers->second)
      ReleaseReceiveTrackObserver(taker);
    base_stream_receive_takers_.erase(takers);
  }
}

void PCSessionMux::SetRemoteSdp(const std::string& sdp,
                                const MediaStreamDescription& description,
                                uint32_t sequence_id,
                                const std::string& /*peer_connection_id*/,
                                bool incremental,
                                int32_t value_a,
                                int32_t value_b) {
  const std::string& stream_key = description.stream_key;
  // Sequence ids above the int32 range cannot be ordered with the mux's.
  const int32_t seq_id = sequence_id > static_cast<uint32_t>(INT32_MAX)
                             ? -1
                             : static_cast<int32_t>(sequence_id);
  const int32_t result =
      seq_id < 0 ? -1
                 : SetRemoteSdp(sdp, stream_key, seq_id,
                                incremental ? "incranswer" : "answer",
                                incremental, value_a != 0, value_b);
  last_stream_answer_result_ = result == 0 ? 0 : -1;
  if (result == 0)
    return;
  SESSMUX_STREAMS_LOG << "SetRemoteSdp, answer refused, stream_id:"
                      << stream_key << ", seqid:" << sequence_id;
  auto it = base_stream_observers_.find(stream_key);
  if (it != base_stream_observers_.end())
    it->second->ReportRefusedAnswer(stream_key, "answer refused");
}

#undef SESSMUX_STREAMS_LOG

}  // namespace vexo
