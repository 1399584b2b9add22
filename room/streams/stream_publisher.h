// The room's publisher of one local stream (main or screen): it asks the
// session mux for an offer, sends it as a "publish" request, applies the
// relayed answer, keeps the stream's attributes and publish channel in step
// with the server, retries after server errors and sends "unpublish" when
// the stream stops. States: 0 idle, 1 creating the offer, 2 offer ready,
// 3 publish sent, 4 acknowledged, 5 applying the answer, 6 published.
// The room owns it and calls it on the worker queue.
#ifndef ROOM_STREAMS_STREAM_PUBLISHER_H_
#define ROOM_STREAMS_STREAM_PUBLISHER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_message.h"
#include "room/streams/abstract_stream.h"
#include "room/streams/audio_send_trace_relay.h"
#include "room/streams/local_publish_stream.h"
#include "stats/stream_stats/stream_stats_entry.h"
#include "stats/traces/fail_report_manager.h"

namespace vexo {

class SignalingRequest;
class SignalingAck;
struct SignalingSdp;

// Posts one request object on the engine's bus (type 0x1000c).
void PostRoomRequest(const EngineContextRef& engine,
                     const std::shared_ptr<SignalingRequest>& request);
// The answer record of a publish or subscribe acknowledgement ("answer":
// {"type", "sdp", "text", "value"}).
RemoteAnswer ParseRemoteAnswer(const SignalingAck& ack);
// The answer record of a relayed SDP ("type", "sdp", "sequenceId").
RemoteAnswer ParseRemoteAnswer(const SignalingSdp& relay);

// What a publisher asks of its room when it has finished.
class RoomPublisherOwner {
 public:
  virtual ~RoomPublisherOwner() = default;
  virtual void OnMainPublisherFinished() = 0;
  virtual void OnScreenPublisherFinished() = 0;
};

// The room's answer to a publication the server refused (codes 427 and
// 428): it stops that publisher without an unpublish request and drops it.
class PublishRoomHooks {
 public:
  virtual ~PublishRoomHooks() = default;
  virtual void OnMainPublishRefused() = 0;
  virtual void OnScreenPublishRefused() = 0;
};

// The frame-trace hooks of a publication's tracks, reached by media kind
// (1 audio, 2 video; other kinds do nothing). The stream's send frame trace
// calls the second when it ends a frame cycle.
class PublishTrackHooks {
 public:
  virtual ~PublishTrackHooks() = default;
  virtual void ForwardTrackHook1(int32_t kind, int32_t value) = 0;
  virtual void ForwardTrackHook2(int32_t kind, int32_t value) = 0;
};

// The SSRCs a publication announces ("sourceSSRCs"), read from the local SDP
// for the media stream `media_stream_id`: the first simulcast video SSRC,
// else the first video SSRC with a retransmission SSRC, else the first video
// SSRC; for audio the first with a retransmission SSRC, else the first.
SourceSsrcs ParsePublishSourceSsrcs(const std::string& sdp,
                                    const std::string& media_stream_id);

class StreamPublisher : public AbstractStream,
                        public PublishTrackHooks,
                        public PublishTrackEvents,
                        public FrameTraceListener {
 public:
  // `local_stream` may be null: the publication then carries no tracks.
  StreamPublisher(const EngineContextRef& engine,
                  std::shared_ptr<StreamIdentity> info,
                  std::weak_ptr<PCSessionMux> mux,
                  std::weak_ptr<RTCRoomEventSender> sender,
                  RoomPublisherOwner* owner,
                  PublishRoomHooks* hooks = nullptr,
                  std::shared_ptr<LocalPublishStream> local_stream = nullptr);
  // Sends "unpublish" when the publication is still active.
  ~StreamPublisher() override;

  // 0 when publishing starts, -1 unless the publisher is idle.
  int32_t Start();
  // 0, or -1 when the publisher is not active. Without `send_unpublish` the
  // stop is reported as a failure for the network reconnection instead.
  int32_t StopPublish(bool send_unpublish);
  // The room's stop: `reason` 1 for API calls and leave, 0 for the owner's
  // tasks; the publication ends with an unpublish request.
  void Stop(int32_t reason);
  // Publishes again (after a fresh join) under the same stream id.
  int32_t Restart();
  void SetStreamFlags(bool audio, bool video);
  bool audio_enabled() const { return audio_; }
  bool video_enabled() const { return video_; }
  // The publish channel; once published a change is sent to the server.
  void SetChannelName(const std::string& name);
  const std::string& channel_name() const { return channel_name_; }
  void SetAudioSyncClientId(const std::string& client_id);
  void SetAVSyncAudioUser(const std::string& user) {
    SetAudioSyncClientId(user);
  }
  const std::string& av_sync_audio_user() const {
    return audio_sync_client_id_;
  }
  // The value sent as "streamFlag" (1, the default, is not written).
  void SetStreamFlag(int32_t flag) { stream_flag_ = flag; }
  const std::vector<int32_t>& states() const { return states_; }
  int32_t stop_reason() const { return stop_reason_; }
  bool attributes_pending() const { return attributes_pending_; }
  bool media_started() const { return media_started_; }

  void OnSignalingPublishAck(const SignalingAck& ack,
                             const SignalingRequest& request);
  void OnSignalingUnPublishAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUpdateStreamAttrAck(const SignalingAck& ack,
                                      const SignalingRequest& request);
  void OnSignalingUpdatePubStreamChannelAck(const SignalingAck& ack,
                                            const SignalingRequest& request);
  // The tracks' events: an attribute changed, the first frame went out
  // (kind 1 audio, 2 video). The first frame of each kind in a publication
  // (from StartPublish on) records the publish telemetry with that kind and
  // reports the publication as succeeded; later ones, other kinds and
  // frames while idle (state 0) change nothing. Worker queue.
  void OnAttributesChanged() override;
  void OnFirstFrameSent(int32_t kind) override;
  void OnTrackNotice() override {}
  // The tracks' frame-trace hooks by kind.
  void ForwardTrackHook1(int32_t kind, int32_t value) override;
  void ForwardTrackHook2(int32_t kind, int32_t value) override;
  // FrameTraceListener: the stream's send frame trace hands each session's
  // id to the local audio (media 1) or video (2) track, so that the frames
  // carry it and the stream attribute announces it. Worker queue.
  void OnFrameEventBegin(int32_t media, uint16_t event_session_id) override;
  void OnFrameEventEnd(int32_t media) override;

  void SetFailReportManager(std::weak_ptr<FailReportManager> manager) override;
  std::shared_ptr<LocalPublishStream> GetLocalStream() const {
    return local_stream_;
  }
  // The session mux's audio send observer of the publication, which the
  // media engine's audio send track hands its events.
  AudioSendTraceRelay* audio_send_relay() { return &audio_send_relay_; }
  // Fills the entry of the media stream id (inserted when absent).
  void FillStreamStats(StreamStatsMap* stats) const;

  // The negotiation steps under the base's names.
  void AttachToMux() override { RequestOffer(); }
  void SendSignalingRequest() override { SendPublishIfReady(); }
  void RestartNegotiation() override { StartPublish(); }
  void OnSignalingAckCode(int32_t code) override { OnPublishResult(code); }
  // Stays empty: the 5xx retry and ICE-failure paths rely on that.
  void OnNegotiationFailed() override {}
  // A failed offer or local description would otherwise leave the publisher
  // in state 1 for ever (Start only starts from 0): back to 0 with a report.
  void OnLocalDescriptionFailed() override {
    if (state_ >= 1 && state_ <= 2)
      SetState(0);
  }

 protected:
  void NotifyInit() override;
  void NotifySetRemoteAnswerSdpFailed() override;
  void NotifySuccess() override;
  void NotifyIceFailed() override;
  void NotifyStreamFailed() override;
  void NotifyStreamStateChange(int32_t state) override;

 private:
  // Sets `listener` (this publisher, or null to detach it) on the stream's
  // send frame trace when the failure-report manager has one.
  void AttachToSendTrace(FrameTraceListener* listener);
  // The stream's send frame trace, null without one (worker queue).
  SendFrameTrace* FindSendTrace();
  void StartPublish();
  void RequestOffer();
  void SendPublishIfReady();
  void OnPublishResult(int32_t code);
  void SendPublishMessage();
  void SendUnPublishMessage();
  void SendUpdateStreamAttrMessage();
  void SendUpdatePublishStreamChannelMessage();
  void FillAttributes(SignalingStreamMedia* attributes) const;
  void NotifyLog(const char* function) const;
  // The record of the failure-report manager with the current state.
  PublishResultRecord StateRecord() const;
  // Reports a publish failure with the reason number, when the manager
  // lives.
  void ReportPublishFailed(int32_t reason);
  void PostRequest(const std::shared_ptr<SignalingRequest>& request,
                   const std::string& operation);

  std::shared_ptr<LocalPublishStream> local_stream_;
  std::shared_ptr<LocalVideoTrack> video_track_;
  std::shared_ptr<LocalAudioTrack> audio_track_;
  // The session mux's audio send observer: the audio frame cycles' ids go
  // to the media engine's send track, its first-frame events to the trace.
  AudioSendTraceRelay audio_send_relay_;
  RoomPublisherOwner* owner_;
  PublishRoomHooks* hooks_;
  bool attributes_pending_ = false;
  std::string audio_sync_client_id_;
  bool audio_ = true;
  bool video_ = true;
  std::string channel_name_;
  int32_t stream_flag_ = 1;
  bool media_started_ = false;
  // Bits 1 << kind of the kinds whose first frame this publication saw.
  uint32_t first_frame_kinds_ = 0;
  std::vector<int32_t> states_;
  int32_t stop_reason_ = -1;
};

}  // namespace vexo

#endif  // ROOM_STREAMS_STREAM_PUBLISHER_H_
