// The engine's session mux (slot 30): every stream that the engine
// publishes or subscribes shares its one peer connection with the server
// node. Streams are told apart only by their "a=ssrc" lines and media stream
// ids; the mux runs one offer/answer exchange at a time, queues the publish
// and subscribe operations that arrive meanwhile, applies full answers in
// sequence-id order and incremental answers per stream, and routes track,
// first-packet, ICE and volume notifications to the streams' observers.
// It runs on the engine's worker queue "rtc_worker_queue"; notifications
// from other threads are posted there in tasks guarded by its AliveGate.
// The receive-track caches have their own lock, and the older stream list
// (AttachStream(AbstractStream*) and its siblings) has its own mutex.
#ifndef ROOM_SESSION_MUX_PC_SESSION_MUX_H_
#define ROOM_SESSION_MUX_PC_SESSION_MUX_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/engine_parameter_types.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/media_stream/media_stream.h"
#include "room/alive_gate.h"
#include "room/media_stream_description.h"
#include "room/session_mux/pc_session_mux_observers.h"
#include "room/session_mux/pc_session_mux_sdp.h"

namespace vexo {

class TaskThread;

class AbstractStream;
class MediaStreamTrackInterface;
class RtcBaseStream;
class StreamReceiveSink;
struct StreamIdentity;
using StreamSessionInfo = StreamIdentity;
class CreateSessionDescriptionObserverMux;
class SetSessionDescriptionObserverMux;

// offer_status values.
enum OfferStatus : int32_t {
  kOfferIdle = 0,
  kOfferCreating = 1,
  kOfferCreated = 2,
  kLocalDescriptionSetting = 3,
  kLocalDescriptionSet = 4,
};

// One stream that the mux carries.
struct MediaStreamEntry {
  rtc::scoped_refptr<MediaStream> stream;  // Published streams only.
  StreamSdpObserver* stream_observer_ = nullptr;
  TrackObserver* audio_receive_observer = nullptr;
  TrackObserver* video_receive_observer = nullptr;
  TrackObserver* audio_send_observer = nullptr;
  TrackObserver* video_send_observer = nullptr;
  bool local_sdp_reported = false;
  std::string event_session_id;
  int32_t last_incremental_seq_id = -1;
  bool is_publish = false;
};

// A publish ("pub") or subscribe ("sub") waiting for a negotiation to end.
struct PendingStreamOp {
  std::string kind;
  std::string stream_id;
  rtc::scoped_refptr<MediaStream> stream;
  StreamSdpObserver* stream_observer = nullptr;
  TrackObserver* audio_receive_observer = nullptr;
  TrackObserver* video_receive_observer = nullptr;
  TrackObserver* audio_send_observer = nullptr;
  TrackObserver* video_send_observer = nullptr;
  std::string event_session_id;
  bool use_send_init = false;
};

// A first packet that arrived before its stream was carried.
struct FirstPacketRecord {
  std::string kind;
  std::string stream_id;
  std::string pc_session_id;
  int64_t value = 0;
};

// The ICE state names of telemetry and their codes; "" for an index
// outside the tables.
std::string IceConnectionStateName(int32_t state);
std::string IceExtendedStateName(int32_t index);
int32_t IceStateCode(const std::string& name);
// The peer connection factory options that the mux applies before it makes
// its connection.
// The six decoder flags (`VideoDecoderFlags`): each codec's decoder and
// hardware flag, whether preferences were given, and whether hardware
// decoding is forced.
struct MuxFactoryOptions : VideoDecoderFlags {
  // The fourth flag is set when the transport is not DTLS.
  bool flags[4] = {false, false, false, false};
  // Loopback adapters are ignored.
  int32_t network_ignore_mask = 16;
  // DTLS 1.2.
  int32_t max_ssl_version = 2;
  int32_t value = 2;
  int32_t values[3] = {300, 2000, 2000};
};

// `transport_mode` 1 is DTLS. Preferences apply in list order.
MuxFactoryOptions BuildMuxFactoryOptions(
    int32_t transport_mode,
    const std::vector<VideoDecoderPreference>& preferences);
// The factory's option record with the mux's values; every other field
// has its default.
FactoryOptions ToFactoryOptions(const MuxFactoryOptions& options);

// What the room handlers know of a remote stream.
struct RemoteAudioStreamInfo {
  std::string user_id;
  std::string room_id;
  int32_t stream_index = 0;
};
using RemoteAudioStreamMap = std::map<std::string, RemoteAudioStreamInfo>;

// The period of the volume indication for an interval the application
// gives: 0 (off) for 0 or less, at least kMinVolumeIndicationIntervalMs.
constexpr int32_t kMinVolumeIndicationIntervalMs = 100;
int32_t VolumeIndicationPeriod(int32_t interval_ms);
// 0 to 255 and -127 to 0 dB of a raw volume of 0 to 32767.
int32_t RemoteLinearVolume(int32_t raw_volume);
int32_t RemoteNonlinearVolume(int32_t raw_volume);

// "none", "audio", "video", "both" for track types 0 to 3; "" otherwise.
std::string MediaKindOfTrackType(int32_t track_type);

class PCSessionMux : public PeerConnectionObserver,
                     public StreamFirstPacketObserver,
                     public AliveGate,
                     public nbr::NBRTrackObserver,
                     public std::enable_shared_from_this<PCSessionMux> {
 public:
  using TaskPoster = std::function<void(std::function<void()>)>;
  using PeerConnectionMaker =
      std::function<rtc::scoped_refptr<PeerConnectionInterface>(
          const RTCConfiguration&,
          const MuxFactoryOptions&,
          PeerConnectionObserver*)>;
  using StatsCallback =
      std::function<void(const rtc::scoped_refptr<const RTCStatsReport>&,
                         const std::string&)>;

  PCSessionMux();
  explicit PCSessionMux(const EngineContextRef& engine);
  ~PCSessionMux() override;

  // The component steps: Start runs the reset step; Stop detaches the
  // observer records, clears the streams and closes the peer connection.
  void Start();
  void Stop();
  bool running() const { return running_.load(); }
  int32_t audio_volume_report_interval_ms() const {
    return audio_volume_report_interval_ms_;
  }
  std::weak_ptr<TaskThread> task_runner() const { return task_runner_; }
  // Runs the reset step when started.
  void ResetIfStarted();
  // Closes the peer connection and starts over with a new one, a new pc
  // session id and an initial offer.
  void Reset();

  // Seams of the owner and the tests: where guarded tasks go (default: the
  // engine's worker queue) and how the peer connection is made (default:
  // the peer connection factory).
  void SetTaskPoster(TaskPoster poster) { task_poster_ = std::move(poster); }
  void SetPeerConnectionMaker(PeerConnectionMaker maker) {
    pc_maker_ = std::move(maker);
  }
  void SetListener(SessionMuxListener* listener) { listener_ = listener; }
  // The engine's video decoder preferences ("rtc.video_decoder").
  void SetVideoDecoderPreferences(
      std::vector<VideoDecoderPreference> preferences) {
    decoder_preferences_ = std::move(preferences);
  }
  // The engine's sources of the remote audio properties callback: the
  // media control switch (absent: no callback) and the streams that the
  // room handlers know (false when the event handler manager is gone).
  void SetRemoteAudioPropertiesSwitch(std::function<bool()> enabled) {
    remote_audio_properties_enabled_ = std::move(enabled);
  }
  void SetRemoteAudioStreamSource(
      std::function<bool(RemoteAudioStreamMap*)> source) {
    remote_audio_stream_source_ = std::move(source);
  }
  // 1: DTLS. Taken from the signaling manager's channel by its owner.
  void set_transport_mode(int32_t mode) { transport_mode_ = mode; }
  int32_t transport_mode() const { return transport_mode_; }
  void SetConnId(const std::string& conn_id);
  // The room manager's name: the signaling connection that came up.
  void SetConnectionId(const std::string& connection_id) {
    SetConnId(connection_id);
  }
  const std::string& conn_id() const { return conn_id_; }

  // Publish and subscribe by stream id (0 success, -1 failure).
  int32_t Publish(const std::string& stream_id,
                  StreamSdpObserver* stream_observer,
                  TrackObserver* audio_send_observer,
                  TrackObserver* video_send_observer,
                  const std::string& event_session_id,
                  bool use_send_init);
  int32_t Unpublish(const std::string& stream_id);
  int32_t Subscribe(const std::string& stream_id,
                    StreamSdpObserver* stream_observer,
                    TrackObserver* audio_receive_observer,
                    TrackObserver* video_receive_observer,
                    const std::string& event_session_id);
  int32_t AttachStream(const std::string& stream_id,
                       StreamSdpObserver* stream_observer,
                       TrackObserver* audio_receive_observer,
                       TrackObserver* video_receive_observer,
                       const std::string& event_session_id);
  int32_t Unsubscribe(const std::string& stream_id);
  // Applies a full answer (ordered by `seq_id` across the mux) or an
  // incremental one (ordered per stream); -1 when refused.
  int32_t SetRemoteSdp(const std::string& sdp,
                       const std::string& stream_id,
                       int32_t seq_id,
                       const std::string& answer_type,
                       bool is_incremental_answer,
                       bool is_dummy,
                       int32_t track_type);
  // On the worker queue.
  const std::string& GetPcSessionId() const { return pc_session_id_; }
  // A copy, from any thread.
  std::string CurrentSessionId();
  bool CreateLocalMediaStream(const std::string& stream_id,
                              rtc::scoped_refptr<VideoTrack> video_track,
                              rtc::scoped_refptr<AudioTrack> audio_track);
  // The engine layer's name of CreateLocalMediaStream, for the tracks the
  // peer-connection factory made (its thread proxies or the tracks
  // themselves; either may be null): false when the key is registered, the
  // factory is missing or a track is of neither kind. `video_send_observer`
  // is the send observer of the engine's local video track behind
  // `video_track` (not owned; it outlives the registration): a stream
  // published under the key hands it the media engine's video send track
  // notices, so that the track feeds its pictures to the send track.
  bool AddLocalMediaStream(const std::string& stream_key,
                           VideoTrackInterface* video_track,
                           AudioTrackInterface* audio_track,
                           TrackObserver* video_send_observer = nullptr);
  void RemoveLocalMediaStream(const std::string& stream_id);
  // The local stream registered under the id; null when none is.
  rtc::scoped_refptr<MediaStream> FindLocalMediaStream(
      const std::string& stream_id) const {
    auto it = local_streams_.find(stream_id);
    return it == local_streams_.end() ? nullptr : it->second;
  }
  void SetStreamVideoDecoderConfig(const std::string& stream_id, int32_t type);
  void SetReportAudioVolumeParameters(const int32_t& interval);
  // The remote audio properties report's interval (ms): stored, and handed
  // to the session's media part when one exists.
  void SetAudioPropertiesInterval(int32_t interval_ms) {
    SetReportAudioVolumeParameters(interval_ms);
  }
  void RescaleRecvStreamVolume(const std::string& stream_id,
                               int32_t fade_in_interval,
                               double volume_rescale);
  void OnVideoSubscribeStatusUpdated(const std::string& stream_id,
                                     bool subscribed);
  // The video flag of a subscriber's request as the stream's mute status in
  // the media engine: without video the stream's video receive track waits
  // as a pending track, with video it is active again. Nothing while there
  // is no peer connection.
  void SetStreamMuteStatus(const std::string& stream_id, bool video);
  void DestroyAllTransports();
  int32_t GetHalfRtt();
  void SetUpSessionText(const std::string& text) { up_session_text_ = text; }
  void SetDownSessionText(const std::string& text) {
    down_session_text_ = text;
  }
  // Statistics requests; -1 without a peer connection.
  int32_t GetStats(StatsCallback callback);
  int32_t GetVexoStats(const std::string& argument, StatsCallback callback);

  // Receive tracks that became ready before the stream was subscribed. A
  // track handed out here leaves the cache, but the mux remembers who took
  // it: that observer is told OnTrackRemove (on the media engine's thread)
  // when the media engine removes the track or the mux stops, so it never
  // keeps a track that is gone; that call runs under the cache lock and must
  // not call the mux. An observer that took a track must call
  // ReleaseReceiveTrackObserver before it goes away.
  void GetExistingRtpReceiver(const std::string& stream_id,
                              TrackObserver* audio_receive_observer,
                              TrackObserver* video_receive_observer);
  void ReleaseReceiveTrackObserver(TrackObserver* observer);
  // Runs `function` in a task on the worker queue if the pc session is
  // still the current one by then.
  void RunIfCurrentSession(std::function<void()> function);
  void NotifyIceMediaConnectedTimeout();
  void ReplayMeidaStreamCallback(const std::string& stream_id);

  // PeerConnectionObserver.
  void OnAddStream(rtc::scoped_refptr<MediaStream> stream) override;
  void OnRenegotiationNeeded() override {}
  void OnIceConnectionChange(int32_t state) override;
  void OnIceStateReport(int32_t index, int32_t value) override;
  void OnIceGatheringChange(int32_t state) override;
  void OnAddTrack(
      rtc::scoped_refptr<RtpReceiverInterface> /*receiver*/,
      const std::vector<rtc::scoped_refptr<MediaStream>>& /*streams*/)
      override {}
  void OnRemoveTrack(
      rtc::scoped_refptr<RtpReceiverInterface> /*receiver*/) override {}
  void OnRemoteAudioVolume(const RemoteAudioVolumeReport& report) override;

  // StreamFirstPacketObserver (the media streams' thread).
  void OnFirstPacketArrived(const std::string& stream_id,
                            const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override;

  // nbr::NBRTrackObserver (the media engine's threads).
  void OnPrepareVideoSendTrack(
      const std::string& stream_id,
      std::shared_ptr<nbr::VideoSendTrackParams> params) override;
  void OnVideoSendTrackReady(
      const std::string& stream_id,
      nbr::NBRVideoSendTrackProxyWithInternal* track) override;
  void OnVideoSendTrackRemove(const std::string& stream_id) override;
  void OnPrepareVideoReceiveTrack(
      const std::string& stream_id,
      std::shared_ptr<nbr::VideoReceiveTrackParams> params) override;
  void OnVideoReceiveTrackReady(
      const std::string& stream_id,
      nbr::NBRVideoReceiveTrackProxyWithInternal* track) override;
  void OnVideoReceiveTrackRemove(const std::string& stream_id) override;
  void OnPrepareAudioSendTrack(
      const std::string& stream_id,
      std::shared_ptr<nbr::AudioSendTrackParams> params) override;
  void OnAudioSendTrackReady(
      const std::string& stream_id,
      nbr::NBRAudioSendTrackProxyWithInternal* track) override;
  void OnAudioSendTrackRemove(const std::string& stream_id) override;
  void OnPrepareAudioReceiveTrack(
      const std::string& stream_id,
      std::shared_ptr<nbr::AudioReceiveTrackParams> params) override;
  void OnAudioReceiveTrackReady(
      const std::string& stream_id,
      nbr::NBRAudioReceiveTrackProxyWithInternal* track) override;
  void OnAudioReceiveTrackRemove(const std::string& stream_id) override;
  void PostTask(std::function<void()> task) override;

  // Results of the observer records (worker queue).
  void OnCreateSDPSuccess(const SessionDescriptionInterface* desc,
                          const std::string& stream_id,
                          const std::string& event_session_id,
                          const std::string& pc_session_id,
                          const std::string& conn_id);
  void OnCreateSDPFailed(const std::string& stream_id,
                         const std::string& message,
                         const std::string& event_session_id,
                         const std::string& pc_session_id,
                         const std::string& conn_id);
  void OnSetDescriptionSuccess(bool is_local,
                               const std::string& stream_id,
                               bool report,
                               const std::string& event_session_id,
                               const std::string& pc_session_id);
  void OnSetDescriptionFailure(bool is_local,
                               const std::string& message,
                               const std::string& stream_id,
                               const std::string& event_session_id,
                               const std::string& pc_session_id);
  // The room key of telemetry events.
  std::string RoomKey() const;
  // Records an ICE state of the peer connection in the telemetry.
  void ReportIceState(int32_t code,
                      int64_t value,
                      const std::string& pc_session_id);
  const EngineContextRef& engine() const { return engine_; }

  // State read by the owner and the tests.
  int32_t offer_status() const { return offer_status_; }
  int32_t last_seq_id() const { return last_seq_id_; }
  const std::string& offer_sdp() const { return offer_sdp_; }
  const std::string& remote_sdp_template() const {
    return remote_sdp_template_;
  }
  int32_t ice_gathering_state() const { return ice_gathering_state_; }
  bool HasMediaStream(const std::string& stream_id) const {
    return media_stream_.count(stream_id) != 0;
  }
  const MediaStreamEntry* FindMediaStream(const std::string& stream_id) const;
  RemoteSsrcLines ssrc_lines(const std::string& stream_id) const;
  bool HasPendingOp(const std::string& stream_id) const {
    return pending_ops_.count(stream_id) != 0;
  }
  size_t pending_op_count() const { return pending_ops_.size(); }
  bool HasFirstPacketRecord(const std::string& stream_id,
                            const std::string& kind) const;
  bool HasCachedReceiveTrack(const std::string& stream_id,
                             const std::string& kind);
  PeerConnectionInterface* peer_connection() const { return pc_mux_.get(); }

  // The older stream list of the room layer. A stream asks to be
  // negotiated; the offer is made by the peer
  // connection, which reports through the Fire operations below.
  void AttachStream(AbstractStream* stream);
  void DetachStream(AbstractStream* stream);
  bool HasStream(const AbstractStream* stream);
  std::vector<AbstractStream*> streams();

  // Calls the stream's callback; false when the stream is not registered.
  bool FireCreateSessionDescription(AbstractStream* stream,
                                    int code,
                                    const std::string& message);
  bool FireLocalSdp(AbstractStream* stream,
                    const std::string& media_stream_id,
                    const std::string& sdp,
                    const std::string& event_session_id,
                    const std::string& mux_session);
  bool FireSetSessionDescription(AbstractStream* stream,
                                 bool is_local,
                                 int code,
                                 const std::string& message);

  struct RemoteSdpCall {
    std::string sdp;
    std::string media_stream_id;
    int32_t answer_int = 0;
    std::string answer_text;
    bool incremental = false;
    uint8_t value_b = 0;
    int32_t value_a = 0;
  };
  void SetRemoteSdp(const std::string& sdp,
                    const StreamIdentity& info,
                    int32_t answer_int,
                    const std::string& answer_text,
                    bool incremental,
                    uint8_t value_b,
                    int32_t value_a);
  std::vector<RemoteSdpCall> remote_sdp_calls();

  // Streams outside rooms (the stream manager's publishers and
  // subscribers), carried under their description's stream key. The stream
  // is the observer of its negotiation: the mux reports the offer through
  // its OnCreateOfferResult, OnSetDescriptionResult and OnLocalOfferReady
  // from tasks of their own on the worker queue, with `session_key` as
  // given here, and only while the stream lives (its liveness guard). The
  // stream's own Start may call these operations from inside a guarded
  // task of the stream, hence the tasks. Publish takes the tracks of the
  // local stream registered under the key (AddLocalMediaStream) and sends
  // its video as one layer; it returns -1 when no stream is registered
  // under the key, and Publish and Subscribe return -1 without a peer
  // connection or when the key is carried already. A receive sink that is
  // also a TrackObserver gets the stream's receive track of its kind.
  virtual int32_t Publish(const std::string& stream_key,
                          RtcBaseStream* observer,
                          MediaStreamTrackInterface* audio_track,
                          MediaStreamTrackInterface* video_track,
                          const std::string& session_key,
                          int32_t value);
  virtual void Unpublish(const MediaStreamDescription& description);
  virtual int32_t Subscribe(const MediaStreamDescription& description,
                            RtcBaseStream* observer,
                            StreamReceiveSink* audio_sink,
                            StreamReceiveSink* video_sink,
                            const std::string& session_key);
  virtual void GetExistingRtpReceiver(const MediaStreamDescription& description,
                                      StreamReceiveSink* audio_sink,
                                      StreamReceiveSink* video_sink);
  virtual void Unsubscribe(const MediaStreamDescription& description);
  // Applies an answer (or, with `incremental`, an incremental answer) to the
  // session of the described stream: `value_a` is the dummy flag and
  // `value_b` the track type of the stream-id form. An answer the mux
  // refuses (unknown stream, stale sequence id) is reported to the stream
  // as a failed remote description, and last_stream_answer_result() is -1
  // until the next answer (0 when it was taken).
  virtual void SetRemoteSdp(const std::string& sdp,
                            const MediaStreamDescription& description,
                            uint32_t sequence_id,
                            const std::string& peer_connection_id,
                            bool incremental,
                            int32_t value_a,
                            int32_t value_b);

  int32_t last_stream_answer_result() const {
    return last_stream_answer_result_;
  }

  // Hands (event, value) to the listener (the room manager).
  void RaiseListenerEvent(int32_t event, int32_t value);
  std::vector<std::pair<int32_t, int32_t>> listener_events();

  void SetScreenPublishMediaStreamId(const std::string& id);
  void SetScreenSubscribeMediaStreamId(const std::string& id);
  // The speakers' volume indication every `interval_ms` (see
  // VolumeIndicationPeriod): stored and handed to the peer connection's
  // audio volume report, whose reports reach the rooms through the
  // listener. Worker queue.
  void SetAudioVolumeIndicationInterval(int32_t interval_ms);
  int32_t audio_volume_indication_interval();
  // 0: no connection and no transport yet.
  int32_t HalfRoundTrip() { return GetHalfRtt(); }
  int32_t GetTransportDelay() const { return 0; }
  int32_t CurrentValue() const { return 0; }

 protected:
  // The last slot: files the "a=ssrc" lines of an answer per stream and
  // keeps the rest as the template of incremental answers.
  virtual void UpdateRemoteSdpTemplate(const std::string& stream_id,
                                       const std::string& sdp,
                                       int32_t track_type);

 private:
  friend class CreateSessionDescriptionObserverMux;
  friend class SetSessionDescriptionObserverMux;
  class BaseStreamObserver;

  // The observer of a stream outside rooms, made for `stream_key` (and
  // replacing an earlier one); Forget drops it.
  BaseStreamObserver* MakeBaseStreamObserver(const std::string& stream_key,
                                             RtcBaseStream* stream,
                                             const std::string& session_key);
  void ForgetBaseStreamObserver(const std::string& stream_key);

  int32_t PublishInternal(const std::string& stream_id,
                          rtc::scoped_refptr<MediaStream> stream,
                          StreamSdpObserver* stream_observer,
                          TrackObserver* audio_send_observer,
                          TrackObserver* video_send_observer,
                          const std::string& event_session_id,
                          bool use_send_init);
  void InsertEntry(const std::string& stream_id,
                   StreamSdpObserver* stream_observer,
                   TrackObserver* audio_receive_observer,
                   TrackObserver* video_receive_observer,
                   const std::string& event_session_id);
  void ReplayPendingSubscribes();
  void ReplayPendingPublishes();
  void CreatePeerConnectionForMux(const RTCConfiguration& config);
  // The engine's peer connection factory (component 12) with the mux's
  // options; null without a factory.
  rtc::scoped_refptr<PeerConnectionInterface> MakeFactoryPeerConnection(
      const RTCConfiguration& config,
      const MuxFactoryOptions& options);
  void StartInitialOffer();
  void CreateOfferInternal(const std::string& stream_id, int32_t layer_count);
  void SetLocalDescriptionInternal(const std::string& stream_id,
                                   const std::string& event_session_id,
                                   bool early);
  void SetRemoteSdpInternal(const std::string& remote_sdp,
                            const std::string& stream_id,
                            const std::string& caller,
                            bool report);
  std::string RemoveMediaStreamFromRemoteSDP(const std::string& stream_id,
                                             const std::string& media_kind);
  std::string MergeIncrementalAnswer(const std::string& stream_id,
                                     const std::string& sdp,
                                     int32_t track_type);
  std::string LocalDescriptionText() const;
  void DetachObserverRecords();
  void ClosePeerConnection();
  // Runs `task` later on the worker queue, only while the mux lives.
  void PostGuarded(std::function<void()> task);
  void CacheReceiveTrack(const std::string& stream_id,
                         bool video,
                         const MuxTrack& track);
  void EraseCachedReceiveTrack(const std::string& stream_id, bool video);
  // Tells the observers that took the stream's receive track of that kind
  // that it is gone (all but `already_told` and the observer it passes the
  // notice to) and forgets them.
  void TellReceiveTrackTakers(const std::string& stream_id,
                              bool video,
                              TrackObserver* already_told);
  // The observer a stream outside rooms' record passes the stream's video
  // receive notices to, when `observer` is that record; else null.
  TrackObserver* ForwardedVideoReceiveObserver(const std::string& stream_id,
                                               TrackObserver* observer) const;
  // Whether `observer` still holds the take numbered `serial`.
  bool HoldsTakenReceiveTrack(const std::string& stream_id,
                              bool video,
                              TrackObserver* observer,
                              uint64_t serial);
  void HandleFirstPacket(const std::string& stream_id,
                         const std::string& kind,
                         int64_t value);
  void DeliverRemoteAudioVolume(const RemoteAudioVolumeReport& report);

  EngineContextRef engine_;
  TaskPoster task_poster_;
  PeerConnectionMaker pc_maker_;
  SessionMuxListener* listener_ = nullptr;
  std::vector<VideoDecoderPreference> decoder_preferences_;
  std::function<bool()> remote_audio_properties_enabled_;
  std::function<bool(RemoteAudioStreamMap*)> remote_audio_stream_source_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_mux_;
  int32_t ice_gathering_state_ = 0;
  int32_t last_seq_id_ = -1;
  // Written on the worker queue under the lock; read there freely and
  // from other threads under the lock.
  std::mutex session_id_lock_;
  std::string pc_session_id_;
  // The interval of the audio volume report; each new peer connection gets
  // it when it is above 0.
  int32_t audio_volume_report_interval_ms_ = -1;
  // The engine's real-time thread "rtc_worker_thread" (component 24), taken
  // by Start.
  std::weak_ptr<TaskThread> task_runner_;
  std::chrono::steady_clock::time_point reset_time_;
  int32_t transport_mode_ = 0;
  std::string conn_id_;
  std::string up_session_text_;
  std::string down_session_text_;
  std::map<std::string, MediaStreamEntry> media_stream_;
  // The "a=ssrc" lines of the last answer, per stream.
  RemoteSsrcLinesMap ssrc_lines_;
  std::map<std::string, rtc::scoped_refptr<CreateSessionDescriptionObserverMux>>
      create_offer_observers_;
  std::map<std::string, rtc::scoped_refptr<SetSessionDescriptionObserverMux>>
      local_description_observers_;
  std::map<std::string, rtc::scoped_refptr<SetSessionDescriptionObserverMux>>
      early_local_description_observers_;
  std::map<std::string, rtc::scoped_refptr<SetSessionDescriptionObserverMux>>
      remote_description_observers_;
  int32_t offer_status_ = kOfferIdle;
  std::string offer_sdp_;
  std::string remote_sdp_template_;
  std::map<std::string, rtc::scoped_refptr<MediaStream>> local_streams_;
  // The local video tracks' send observers of the registered streams that
  // have one, by key.
  std::map<std::string, TrackObserver*> local_video_send_observers_;
  std::map<std::string, PendingStreamOp> pending_ops_;
  std::map<std::string,
           std::pair<std::shared_ptr<FirstPacketRecord>,
                     std::shared_ptr<FirstPacketRecord>>>
      first_packet_cache_;
  std::mutex receive_track_cache_lock_;
  std::map<std::string, MuxTrack> video_receive_track_cache_;
  std::map<std::string, MuxTrack> audio_receive_track_cache_;
  // The observers that took a cached receive track, per stream (under the
  // cache lock). Each take has its own serial number.
  struct ReceiveTrackTaker {
    TrackObserver* observer = nullptr;
    uint64_t serial = 0;
  };
  using ReceiveTrackTakerMap =
      std::map<std::string, std::vector<ReceiveTrackTaker>>;
  ReceiveTrackTakerMap video_receive_track_takers_;
  ReceiveTrackTakerMap audio_receive_track_takers_;
  uint64_t receive_track_take_serial_ = 0;

  int32_t last_stream_answer_result_ = 0;
  // The observers of the streams outside rooms, by stream key.
  std::map<std::string, std::shared_ptr<BaseStreamObserver>>
      base_stream_observers_;
  // The receive sinks of streams outside rooms that took existing receive
  // tracks, by stream key; released when the stream unsubscribes.
  std::map<std::string, std::vector<TrackObserver*>>
      base_stream_receive_takers_;

  std::mutex mutex_;
  std::vector<AbstractStream*> streams_;
  std::vector<RemoteSdpCall> remote_sdp_calls_;
  std::vector<std::pair<int32_t, int32_t>> listener_events_;
  std::string screen_publish_id_;
  std::string screen_subscribe_id_;
  int32_t volume_interval_ = 0;
  std::atomic<bool> running_{false};
};

// The session mux of an engine's slot 30; empty when none is there.
std::shared_ptr<PCSessionMux> GetPCSessionMux(const EngineContextRef& engine);
// Puts `mux` in slot 30, or empties the slot for null.
void SetPCSessionMux(const EngineContextRef& engine,
                     std::shared_ptr<PCSessionMux> mux);

// The component manager's steps for slot 30. Start hands the mux to the peer
// connection factory wrapper as its track observer; Stop takes it back.
void CreateSessionMuxComponent(const EngineContextRef& engine);
void StartSessionMuxComponent(const EngineContextRef& engine);
void StopSessionMuxComponent(const EngineContextRef& engine);
void DestroySessionMuxComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_SESSION_MUX_PC_SESSION_MUX_H_
