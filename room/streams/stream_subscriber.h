// The incoming side of one remote stream of a room (its main or its screen
// stream). It has the session mux make a receive offer, sends it as a
// "subscribe" request with the configuration computed from its two tracks,
// applies the relayed answer, keeps the server's view of the subscription in
// step through "updateSubscribe" requests, follows the server's pushed
// streams and tracks, and sends "unsubscribe" when it stops. Results reach
// the application through the room event sender.
//
// The room owns every subscriber and calls it on the worker queue
// "rtc_worker_queue"; the subscriber takes no lock of its own. Media mask
// bits: 1 audio, 2 video.
#ifndef ROOM_STREAMS_STREAM_SUBSCRIBER_H_
#define ROOM_STREAMS_STREAM_SUBSCRIBER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "room/session_mux/pc_session_mux_observers.h"
#include "room/shared_observer.h"
#include "room/signaling/signaling_message.h"
#include "room/streams/abstract_stream.h"
#include "room/streams/audio_recv_trace_relay.h"
#include "room/streams/remote_media_tracks.h"
#include "room/streams/remote_stream_info.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/stream_stats/stream_stats_entry.h"
#include "stats/traces/fail_report_manager.h"

namespace vexo {

class SignalingRequest;

// The room's side of a subscriber that gives up: a subscription refused for
// the subscribe limit is ended through the room's strategy.
class RoomSubscribeStrategyHost {
 public:
  virtual ~RoomSubscribeStrategyHost() = default;
  virtual void OnSubscriberUnsubscribe(const std::string& stream_id) = 0;
};

// The frame-trace hooks of the two tracks, as the room's subscription trace
// reaches them (kind 1 the audio track, 2 the video track).
class SubscribeTrackHooks {
 public:
  virtual ~SubscribeTrackHooks() = default;
  virtual void ForwardTrackHook1(int32_t kind, uint16_t value) = 0;
  virtual void ForwardTrackHook2(int32_t kind) = 0;
  virtual void ForwardTrackHook3() = 0;
  virtual void ForwardTrackHook4() = 0;
};

// What the tracks tell their subscriber.
class SubscribeTrackEvents {
 public:
  virtual ~SubscribeTrackEvents() = default;
  virtual void RefreshRequestConfig() = 0;
  // Kind 1 audio, 2 video.
  virtual void OnFirstFrameReceived(int32_t kind) = 0;
  virtual void OnTrackNotice() {}
  // The remote video's state steps: the track's first video event (the
  // video is starting) and its first decoded frame (it is decoding).
  virtual void OnRemoteVideoStarting() {}
  virtual void OnRemoteVideoDecoding() {}
};

// The engine configuration as a subscriber follows it: entry 19 (the mute
// status for the media server).
class SubscriberConfigObserver : public VpaasConfigObserver {
 public:
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override;
  virtual void OnEngineConfig(const std::map<int32_t, bool>& config) = 0;
};

// The room's record of a remote stream from the signaling stream record.
RemoteStreamInfo RemoteStreamInfoFromRecord(const SignalingStreamRecord& s);

class StreamSubscriber : public AbstractStream,
                         public SubscribeTrackHooks,
                         public SubscribeTrackEvents,
                         public SubscriberConfigObserver,
                         public FrameTraceListener {
 public:
  StreamSubscriber(const EngineContextRef& engine,
                   std::shared_ptr<StreamIdentity> info,
                   std::weak_ptr<PCSessionMux> mux,
                   std::weak_ptr<RTCRoomEventSender> sender,
                   const SignalingStreamRecord& stream);
  // Sends "unsubscribe" when still active.
  ~StreamSubscriber() override;

  // 0 when subscribing starts; -1 outside state 0, where the configuration
  // is applied as by UpdateSubscribeConfig.
  int32_t Start(const SubscribeConfig& config, int32_t media_mask);
  // 0, or -1 when not active.
  int32_t StopSubscribe(bool send_unsubscribe);
  void SetSubscribeFallbackOption(int32_t option) { fallback_option_ = option; }
  void SetSubscriberDelegate(RoomSubscribeStrategyHost* delegate) {
    delegate_ = delegate;
  }
  void SetClientRole(int32_t role);
  void SetChannelName(const std::string& name) { channel_name_ = name; }
  int32_t GetMediaMask() const { return media_mask_; }
  const RemoteStreamInfo& GetRemoteStream() const { return remote_stream_; }
  // The storage writes its subscription decisions into the stream.
  RemoteStreamInfo* mutable_remote_stream() { return &remote_stream_; }
  RemoteAudioTrack* audio_track() { return &audio_track_; }
  // Null when the engine made no video track for the stream.
  RemoteVideoTrack* video_track() { return video_track_.get(); }
  // Takes the media engine's video receive track of the stream from the
  // session mux when the track became ready before anyone asked for it
  // (the room's subscriptions are not in the mux's stream table), and
  // hands it to the video track.
  void TakeReadyReceiveTracks();
  const SubscribeConfigInfo& request_config() const { return request_config_; }
  bool mute_status_flag() const { return mute_status_flag_; }
  const std::string& channel_name() const { return channel_name_; }

  // Keeping the subscription in step.
  void UpdateSubscribeConfig(const SubscribeConfig& config);
  void SyncSubscribeConfig(int32_t media_mask, const SubscribeConfig& config);
  void RefreshRequestConfig() override;
  void SendUpdateSubscribeMesage();
  void SubscribeVideoWithOffer(const SubscribeConfig& config,
                               const std::string& offer);
  void UnsubscribeVideo();
  // Server pushes.
  void OnSignalingPushStream(int32_t media_mask,
                             const SubscribeConfig& config,
                             const SignalingSdp& relay,
                             const std::string& event_session_id);
  void OnSignalingAddSubTrack(int32_t media_mask,
                              const SignalingSdp& relay,
                              const std::string& event_session_id);
  void OnSignalingRemoveSubTrack(int32_t media_mask, const SignalingSdp& relay);
  // Entry 19 of the engine configuration: hand the video flag of every
  // update to the session mux as the stream's mute status.
  void OnEngineConfig(const std::map<int32_t, bool>& config) override;
  // The first audio (1) or video (2) frame of the stream was received. The
  // first of each kind in a subscription (from StartSubscribe on) records
  // the subscribe telemetry with that kind and reports the subscription as
  // succeeded; later ones, other kinds and frames while idle (state 0)
  // change nothing. Worker queue.
  void OnFirstFrameReceived(int32_t kind) override;
  // Tell the room's media-state reporter (remote video state 1 and 2).
  void OnRemoteVideoStarting() override;
  void OnRemoteVideoDecoding() override;
  bool media_started() const { return media_started_; }
  // Fills the entry of the stream id (inserted when absent): direction 1.
  void FillStreamStats(StreamStatsMap* stats) const;
  // SubscribeTrackHooks.
  void ForwardTrackHook1(int32_t kind, uint16_t value) override;
  void ForwardTrackHook2(int32_t kind) override;
  void ForwardTrackHook3() override;
  void ForwardTrackHook4() override;
  // FrameTraceListener: the stream's receive frame trace hands each
  // session's id to the remote audio (media 1) or video (2) track and
  // pauses or resumes the video track's expected-video accounting. Worker
  // queue.
  void OnFrameEventBegin(int32_t media, uint16_t event_session_id) override;
  void OnFrameEventEnd(int32_t media) override;
  void OnVideoPaused() override { ForwardTrackHook3(); }
  void OnVideoResumed() override { ForwardTrackHook4(); }
  // The room's media-state reporter, told of failed remote media.
  void SetMediaStateReporter(SharedObserverRef reporter) {
    media_state_reporter_ = std::move(reporter);
  }
  // The remote audio and video failed, as far as they were asked for.
  void ReportMediaFailed();
  void UpdateStreamArribute(const RemoteStreamInfo& stream);

  // The room's earlier calls: Start with the wanted media as configuration
  // and mask, Stop as StopSubscribe(true).
  void Start();
  void Stop(int32_t reason);
  void SetWantedMedia(bool audio, bool video);
  void UpdateStreamRecord(const SignalingStreamRecord& stream);
  const SignalingStreamRecord& stream() const { return stream_; }
  void SetAudioPlaybackVolume(int32_t volume) {
    volume_ = volume;
    audio_track_.SetPlaybackVolume(volume, 0);
  }
  int32_t audio_playback_volume() const { return volume_; }
  const std::vector<int32_t>& states() const { return states_; }
  int32_t failures() const { return failures_; }

  void OnSignalingSubscribeAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUpdateSubAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUnSubscribeAck(const SignalingAck& ack,
                                 const SignalingRequest& request);

  // Asks the session mux for the receive offer.
  void RequestOffer();
  void AttachToMux() override { RequestOffer(); }
  // SendSubscribeIfReady: in state 2, state 3 and the "subscribe" request.
  void SendSignalingRequest() override;
  // The media failure report after a failed step.
  void OnNegotiationFailed() override { ReportMediaFailed(); }
  // StartSubscribe.
  void RestartNegotiation() override;
  // OnSubscribeResult: the warnings and errors of a subscription code.
  void OnSignalingAckCode(int32_t code) override;
  // Drops the receive track and stops hearing about it before the stream
  // leaves the mux.
  void DetachFromMux() override;
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager) override;

 protected:
  // The failure-report bookkeeping of the subscription.
  void NotifyInit() override;
  void NotifySetRemoteAnswerSdpFailed() override { ReportSubscribeFailed(2); }
  void NotifySuccess() override;
  void NotifyIceFailed() override { ReportSubscribeFailed(3); }
  void NotifyStreamFailed() override { ReportSubscribeFailed(4); }
  void NotifyStreamStateChange(int32_t state) override;

 private:
  // Sets `listener` (this subscriber, or null to detach it) on the stream's
  // receive frame trace when the failure-report manager has one.
  void AttachToRecvTrace(FrameTraceListener* listener);
  SubscribeConfigInfo ComputeRequestConfig(bool recompute) const;
  // The record of the failure-report manager; `state` the current one.
  SubscribeResultRecord ResultRecord() const;
  // Reports a subscribe failure with the reason number, when the manager
  // lives.
  void ReportSubscribeFailed(int32_t reason);
  void SendSubscribeMessage(bool sub_video, bool sub_audio);
  void SendUnSubscribeMessage(bool unsub_video, bool unsub_audio);
  void ApplyRelayedSdp(const SignalingSdp& relay, int32_t mask, bool remove);
  std::string Ids() const;
  // Drops the video receive track and releases the receive observer from
  // the session mux, which then no longer reports removed tracks to it.
  void ReleaseReceiveTracks();
  // The stream's receive frame trace, null without one (worker queue).
  RecvFrameTrace* FindRecvTrace();

  // The video receive observer handed to the session mux: a track about
  // to be made gets the engine's renderer of the stream (its frames go to
  // the application's remote video sink, through whatever the video track
  // puts in front of it), a ready track goes to the video track.
  class VideoReceiveObserver : public TrackObserver {
   public:
    explicit VideoReceiveObserver(StreamSubscriber* owner) : owner_(owner) {}
    void OnPrepareTrack(const std::string& stream_id,
                        const MuxTrack& track) override;
    void OnTrackReady(const std::string& stream_id,
                      const MuxTrack& track) override;
    void OnTrackRemove(const std::string& stream_id) override;

   private:
    StreamSubscriber* const owner_;
  };

  SignalingStreamRecord stream_;
  RemoteStreamInfo remote_stream_;
  RemoteAudioTrack audio_track_;
  std::shared_ptr<RemoteVideoTrack> video_track_;
  VideoReceiveObserver video_receive_observer_{this};
  // The engine's remote audio track of the stream, behind the relay below;
  // null when the engine installed no maker.
  std::shared_ptr<TrackObserver> audio_receive_observer_;
  // The session mux's audio receive observer: the audio frame cycles' ids
  // go to the media engine's receive track, its first-frame events to the
  // receive trace; tracks and events are passed on to the engine's remote
  // audio track. Declared after it, so it goes first.
  AudioRecvTraceRelay audio_recv_relay_;
  RoomSubscribeStrategyHost* delegate_ = nullptr;
  SubscribeConfigInfo request_config_;
  int32_t fallback_option_ = 0;
  int32_t media_mask_ = 0;
  bool mute_status_flag_ = false;
  std::string channel_name_;
  int32_t volume_ = 100;
  std::vector<int32_t> states_;
  int32_t failures_ = 0;
  bool media_started_ = false;
  // Bits 1 << kind of the kinds whose first frame this subscription saw.
  uint32_t first_frame_kinds_ = 0;
  SharedObserverRef media_state_reporter_;
  bool config_registered_ = false;
};

// Equal in every field but the fallback option.
bool SameSubscribeConfigInfo(const SubscribeConfigInfo& a,
                             const SubscribeConfigInfo& b);

}  // namespace vexo

#endif  // ROOM_STREAMS_STREAM_SUBSCRIBER_H_
