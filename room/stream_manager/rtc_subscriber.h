// Plays one public stream outside rooms: adds it to the engine's shared peer
// connection through the session mux, sends the offer in "startPullStream",
// applies the answer of the acknowledgement, tells the server about changed
// subscribe configurations with "updatePullStream" and ends the pull with
// "stopPullStream". Every "startPullStream" answer reaches the application
// as "OnPlayPublicStreamResult" (public stream id, error code).
//
// Made and driven by the stream manager on the worker queue; the
// acknowledgement handler (0x1000d) runs on the signaling thread and only
// posts guarded tasks.
#ifndef ROOM_STREAM_MANAGER_RTC_SUBSCRIBER_H_
#define ROOM_STREAM_MANAGER_RTC_SUBSCRIBER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "room/stream_manager/rtc_base_stream.h"
#include "room/stream_manager/rtc_stream_media.h"
#include "stats/stream_stats/stream_stats_entry.h"

namespace vexo {

class SignalingAck;
class SignalingRequest;

// Error code of "OnPlayPublicStreamResult" when the server accepted the pull
// (code 200) but its answer could not be applied: the relay message is not
// of type "answer" or "incranswer", its SDP is empty, or the session mux is
// gone. No media will flow; the application should stop the play.
constexpr int32_t kPlayPublicStreamAnswerNotApplied = -1;

// What the application asked to play.
struct PublicStreamPlayInfo {
  std::string public_stream_id;
  std::string token;
};

// The options the stream manager hands to a play.
struct PublicStreamPlayOptions {
  bool play_audio = true;
  bool play_video = true;
  int32_t layer = 0;
};

class RtcSubscriber : public RtcBaseStream, public StreamMediaObserver {
 public:
  RtcSubscriber(const EngineContextRef& engine,
                std::shared_ptr<MediaStreamDescription> description,
                std::weak_ptr<PCSessionMux> session_mux);
  ~RtcSubscriber() override;

  void Start() override;
  void Stop() override;
  void SendStartRequest(const std::string& sdp) override;
  void SendStopRequest() override;
  void SendUpdateRequest() override;

  void OnMediaStateReport(int32_t status) override;
  void OnFirstFrame(int32_t media_kind) override;

  void SetMediaStream(std::shared_ptr<RemoteMediaStream> media_stream);
  // Hands the options to the media parts; sends "updatePullStream" when the
  // video flag, audio flag or spatial layer they report changed while
  // answered.
  void SetPlayOptions(const PublicStreamPlayOptions& options);
  // Keeps the play info and starts, unless one is kept already.
  void StartPlay(const std::string& public_stream_id, const std::string& token);
  // Drops the play info and stops.
  void StopPlay();
  void FillStreamStats(StreamStatsMap* stats);

  bool has_play_info() const { return play_info_ != nullptr; }
  uint16_t cycle() const { return cycle_; }
  const SignalingSubscribeConfig& subscribe_config() const { return config_; }

 private:
  void OnSignalingAck(const BusMessage& message);
  void OnStartPullStreamAck(const SignalingAck& ack,
                            const SignalingRequest& request);
  void OnUpdatePullStreamAck(const SignalingAck& ack,
                             const SignalingRequest& request);
  void OnStopPullStreamAck(const SignalingAck& ack,
                           const SignalingRequest& request);
  void PostPlayResult(const std::string& public_stream_id, int32_t code);
  void BeginFirstFrameCycle();
  void EndFirstFrameCycle();
  void ReportFirstAudio();
  void ReportFirstVideo();
  void ReportFirstFrame(int32_t event_type, int32_t media_type, bool received);
  static SignalingSubscribeConfig InitialConfig();

  std::shared_ptr<RemoteMediaStream> media_stream_;
  std::shared_ptr<RemoteMediaStreamPart> audio_;
  std::shared_ptr<RemoteMediaStreamPart> video_;
  std::unique_ptr<PublicStreamPlayInfo> play_info_;
  SignalingSubscribeConfig config_;
  uint16_t cycle_ = 0;
  int64_t cycle_start_ms_ = 0;
  bool audio_pending_ = false;
  bool video_pending_ = false;
};

}  // namespace vexo

#endif  // ROOM_STREAM_MANAGER_RTC_SUBSCRIBER_H_
