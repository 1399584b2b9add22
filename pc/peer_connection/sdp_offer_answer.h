// The offer/answer handler of one peer connection: it owns the local and
// remote session descriptions and the signaling state, validates and applies
// descriptions, builds the options of offers and answers, keeps the remote
// candidates, and ties every audio and video track of a description to a
// media-engine track through its TrackInfo record.
//
// Threads: every operation runs on the signaling thread. Media-engine work
// runs on the worker thread and port-allocator work on the network thread,
// through synchronous invokes while the signaling thread waits; no lock is
// held across them. The handler reaches its peer connection only through
// SdpOfferAnswerContext, so it can be driven by a double.
#ifndef PC_PEER_CONNECTION_SDP_OFFER_ANSWER_H_
#define PC_PEER_CONNECTION_SDP_OFFER_ANSWER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/rtc_certificate_generator.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"
#include "media_engine/session/rtc_error.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/api/set_session_description_observer.h"
#include "pc/dtls_srtp/rtcp_mux_filter.h"
#include "pc/ice/ice_credentials.h"
#include "pc/media_stream/audio_options.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/media_stream.h"
#include "pc/media_stream/video_track.h"
#include "pc/rtp/rtp_sender_interface.h"
#include "pc/rtp/rtp_transceiver_interface.h"
#include "pc/sdp/description_state_provider.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/media_session.h"
#include "pc/sdp/webrtc_session_description_factory.h"
#include "pc/stats/track_info.h"

namespace vexo {

enum class SignalingState : int32_t {
  kStable = 0,
  kHaveLocalOffer = 1,
  kHavePrAnswer = 2,
  kHaveRemoteOffer = 3,
  kHaveRemotePrAnswer = 4,
  kClosed = 5,
};
// "kStable" ... "kClosed"; empty for a value outside the enumeration.
std::string SignalingStateName(SignalingState state);

enum class SessionError : int32_t {
  kNone = 0,
  kContent = 1,
  kTransport = 2,
};
// "ERROR_NONE", "ERROR_CONTENT", "ERROR_TRANSPORT"; empty otherwise.
std::string SessionErrorName(SessionError error);

// What one track is told of the negotiated content of its media section.
struct TrackSdpParams {
  std::string mid;
  int32_t fec_type = kKvfecTypeNone;
  StreamParams stream;
  bool extmap_allow_mixed = false;
  std::vector<RtpExtension> rtp_header_extensions;
  std::vector<AudioCodec> audio_codecs;
  std::vector<VideoCodec> video_codecs;
};

// The peer-connection services the handler uses. The peer connection
// implements it; tests use a double.
class SdpOfferAnswerContext {
 public:
  virtual ~SdpOfferAnswerContext() = default;

  // Threads: null or the current thread runs work inline.
  virtual rtc::Thread* signaling_thread() const = 0;
  virtual rtc::Thread* worker_thread() const = 0;
  virtual rtc::Thread* network_thread() const = 0;

  virtual std::string session_id() const = 0;
  virtual bool IsClosed() const = 0;
  virtual bool IsUnifiedPlan() const = 0;
  virtual bool dtls_enabled() const = 0;
  // The factory options switch media encryption off: descriptions carry
  // neither a fingerprint nor crypto lines and none is asked for.
  virtual bool encryption_disabled() const { return false; }
  // 1: max-bundle.
  virtual int32_t bundle_policy() const = 0;
  virtual bool renomination() const { return false; }
  virtual bool offer_extmap_allow_mixed() const { return false; }
  virtual CryptoOptions crypto_options() const = 0;
  virtual int32_t channel_profile() const = 0;

  // Capabilities of the media engine.
  // The same engine list serves both audio directions.
  virtual std::vector<AudioCodec> GetSupportedAudioSendCodecs() const = 0;
  virtual std::vector<AudioCodec> GetSupportedAudioReceiveCodecs() const = 0;
  virtual std::vector<RtpExtension> GetSupportedAudioRtpHeaderExtensions()
      const = 0;
  virtual std::vector<VideoCodec> GetSupportedVideoCodecs() const = 0;
  virtual std::vector<RtpExtension> GetSupportedVideoRtpHeaderExtensions()
      const = 0;
  // Data channels carry no codecs in this system.
  virtual std::vector<DataCodec> GetSupportedDataCodecs() const { return {}; }

  // Observer of the peer connection.
  virtual void OnSignalingStateChanged(SignalingState state) = 0;
  virtual void OnNegotiationNeeded() = 0;
  virtual void OnStreamAdded(rtc::scoped_refptr<MediaStreamInterface> s) = 0;
  virtual void OnStreamRemoved(rtc::scoped_refptr<MediaStreamInterface> s) = 0;

  // Outcomes, posted to the signaling thread's message loop.
  virtual void PostSetSessionDescriptionSuccess(
      SetSessionDescriptionObserver* observer) = 0;
  virtual void PostSetSessionDescriptionFailure(
      SetSessionDescriptionObserver* observer,
      RTCError error) = 0;
  virtual void PostCreateSessionDescriptionFailure(
      CreateSessionDescriptionObserver* observer,
      RTCError error) = 0;

  // Transports.
  virtual RTCError SetTransportDescription(bool local,
                                           SdpType type,
                                           const SessionDescription* desc) = 0;
  virtual void SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) = 0;
  virtual void MaybeStartGathering() = 0;
  virtual bool IceRestartNeeded(const std::string& mid) const = 0;
  // Looks at a remote offer being applied; records nothing.
  virtual void InspectReceivedOfferFormat(
      const SessionDescriptionInterface& /*offer*/) {}
  virtual std::optional<rtc::SslRole> GetDtlsRole(
      const std::string& mid) const = 0;
  virtual bool CheckBundleRtcpMux(const SessionDescription& desc) const = 0;
  // Empty when the m-section has no transport yet.
  virtual std::string TransportNameOfContent(const std::string& mid) const = 0;
  virtual bool UseRemoteCandidate(const IceCandidateInterface* candidate) = 0;
  virtual RTCError RemoveRemoteCandidates(
      const std::vector<Candidate>& candidates) = 0;
  // Port allocator, called on the network thread.
  virtual void DiscardCandidatePool() = 0;
  virtual std::vector<IceCredentials> GetPooledIceCredentials() = 0;
  // 0 new, 1 checking, ...
  virtual int32_t ice_connection_state() const = 0;
  virtual void SetIceConnectionState(int32_t state) = 0;
  virtual void NoteUsageEvent(int32_t event) = 0;

  // Data channels. Type: 0 none, 1 RTP, 2 SCTP.
  virtual int32_t data_channel_type() const = 0;
  virtual bool HasRtpDataChannels() const = 0;
  virtual bool HasDataChannels() const = 0;
  virtual bool HasDataChannelOrTransport() const = 0;
  virtual bool CreateDataChannelTransport(const std::string& mid) = 0;
  virtual void DestroyDataChannelTransport() = 0;
  virtual std::optional<std::string> sctp_mid() const = 0;
  // The mid of the data section in use (the SCTP mid for SCTP data
  // channels), or none.
  virtual std::optional<std::string> GetDataMid() const { return sctp_mid(); }
  virtual void StartSctpTransport(int32_t local_port, int32_t remote_port) = 0;
  // The remote data section's "max-message-size" (-1 when it has none): the
  // data channels refuse larger messages.
  virtual void SetSctpRemoteMaxMessageSize(int64_t /*size*/) {}
  virtual void AllocateStreamIds() = 0;
  virtual void AddRtpDataChannelOptions(MediaSectionOptions* options) = 0;
  virtual void ApplyLocalDataStreams(
      const std::vector<StreamParams>& streams) = 0;
  virtual void ApplyRemoteDataStreams(
      const std::vector<StreamParams>& streams) = 0;

  // Senders and transceivers (the RTP transmission manager).
  virtual std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders()
      const = 0;
  virtual std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>
  GetTransceivers() const = 0;
  // The SSRCs of the transceiver's senders and the track ids of its
  // receivers (0 when unset), in the transceiver's order.
  virtual std::vector<uint32_t> TransceiverSenderSsrcs(
      const RtpTransceiverInterface& transceiver) const = 0;
  virtual std::vector<uint32_t> TransceiverReceiverTrackIds(
      const RtpTransceiverInterface& transceiver) const = 0;
  virtual void OnLocalSenderAdded(const TrackInfo& info) = 0;

  // Local stream tracks handed to the transmission manager; a track id found
  // in the local track infos becomes the new sender's SSRC.
  virtual void AddAudioTrack(AudioTrack* track,
                             MediaStreamInterface* stream,
                             std::optional<uint32_t> track_id) = 0;
  virtual void AddVideoTrack(VideoTrack* track,
                             MediaStreamInterface* stream,
                             std::optional<uint32_t> track_id) = 0;
  virtual void RemoveAudioTrack(AudioTrack* track,
                                MediaStreamInterface* stream) = 0;
  virtual void RemoveVideoTrack(VideoTrack* track,
                                MediaStreamInterface* stream) = 0;

  // Unified Plan state of a transceiver that the handler negotiates.
  virtual void SetTransceiverMid(RtpTransceiverInterface* transceiver,
                                 const std::optional<std::string>& mid) = 0;
  virtual std::optional<size_t> TransceiverMLineIndex(
      const RtpTransceiverInterface& transceiver) const = 0;
  virtual void SetTransceiverMLineIndex(RtpTransceiverInterface* transceiver,
                                        std::optional<size_t> index) = 0;
  virtual bool TransceiverCreatedByAddTrack(
      const RtpTransceiverInterface& transceiver) const = 0;
  virtual bool TransceiverHasEverSent(
      const RtpTransceiverInterface& transceiver) const = 0;
  // Stores the direction without negotiation-needed handling.
  virtual void SetTransceiverDirectionDirectly(
      RtpTransceiverInterface* transceiver,
      MediaDirection direction) = 0;
  // Makes and adds a transceiver for a remote section: a sender with the
  // id, no track and one encoding per layer (rid, active = not paused), a
  // receiver with the id.
  virtual rtc::scoped_refptr<RtpTransceiverInterface> CreateRemoteTransceiver(
      MediaType type,
      const std::string& sender_id,
      const std::vector<SimulcastEntry>& layers,
      const std::string& receiver_id) = 0;
  virtual void SetReceiverTrackContentHint(RtpTransceiverInterface* transceiver,
                                           int32_t hint) = 0;
  // Adds a transceiver with no track, without negotiation-needed handling.
  virtual void AddTransceiverOfType(MediaType type,
                                    MediaDirection direction) = 0;
  // Negotiated directions: the current one (answers only) and the fired
  // one; an absent value is left as it is.
  virtual void SetTransceiverNegotiatedDirections(
      RtpTransceiverInterface* transceiver,
      std::optional<MediaDirection> current,
      std::optional<MediaDirection> fired) = 0;
  virtual void StopTransceiver(RtpTransceiverInterface* transceiver) = 0;
  virtual void SetSenderStreamIds(RtpTransceiverInterface* transceiver,
                                  const std::vector<std::string>& ids) = 0;
  // The sender looks its media-engine track up by this number.
  virtual void SetSenderSsrc(RtpTransceiverInterface* transceiver,
                             uint32_t ssrc) = 0;
  // The content hint of the receiver's track (3: text).
  virtual int32_t ReceiverTrackContentHint(
      const RtpTransceiverInterface& transceiver) const = 0;
  // Replaces the receiver's streams (its track moves into and out of them).
  virtual void SetReceiverStreams(
      RtpTransceiverInterface* transceiver,
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams) = 0;
  virtual std::vector<rtc::scoped_refptr<MediaStreamInterface>> ReceiverStreams(
      const RtpTransceiverInterface& transceiver) const = 0;
  virtual void SetReceiverTrackId(RtpTransceiverInterface* transceiver,
                                  uint32_t track_id) = 0;
  // Observer calls of a Unified Plan remote description.
  virtual void OnTransceiverReceiving(RtpTransceiverInterface* transceiver) = 0;
  virtual void OnTrackAdded(RtpTransceiverInterface* transceiver) = 0;
  virtual void OnTrackRemoved(RtpTransceiverInterface* transceiver) = 0;
  // The data m-section of a Unified Plan description.
  virtual RTCError UpdateDataMediaSection(
      ContentSource source,
      const SessionContent& content,
      const std::vector<StreamParams>& streams) = 0;
  virtual void OnLocalSenderRemoved(const TrackInfo& info) = 0;
  virtual void OnRemoteSenderAdded(
      const TrackInfo& info,
      rtc::scoped_refptr<MediaStreamInterface> stream) = 0;
  virtual void OnRemoteSenderRemoved(
      const TrackInfo& info,
      rtc::scoped_refptr<MediaStreamInterface> stream) = 0;

  // Media-engine tracks, called on the worker thread. Adding writes
  // `session_id` and `track_id` into the record.
  virtual bool AddMediaEngineTrack(TrackInfo* info,
                                   const MediaDescription* media,
                                   const StreamParams& stream) = 0;
  virtual void RemoveMediaEngineTrack(uint32_t track_id, int32_t kind) = 0;
  virtual void ConfirmRemoteTrack(uint32_t track_id) = 0;
  // Whether a remote track created ahead of its description stays.
  virtual bool KeepTrackAheadOfDescription(const TrackInfo& info) = 0;
  // The track's answer, or none when no track has that id.
  virtual std::optional<int32_t> UpdateTrackLocalSdp(
      uint32_t track_id,
      const TrackSdpParams& params) = 0;
  virtual std::optional<int32_t> UpdateTrackRemoteSdp(
      uint32_t track_id,
      const TrackSdpParams& params) = 0;
};

class SdpOfferAnswerHandler;

// Makes the mids of new media sections: every mid seen in a description is
// offered to it, and a mid that reads as an unsigned decimal number below
// 2^32 is remembered. A new mid is the counter's next value (from 0) that
// is not remembered, in decimal; it is remembered from then on.
class MidGenerator {
 public:
  std::string NextMid();
  void AddKnownMid(const std::string& mid);

 private:
  uint32_t counter_ = 0;
  std::set<uint32_t> known_;
};

// Reference-counted completion around a set-description observer: it posts
// the outcome through the peer connection while the handler exists.
class SetSessionDescriptionObserverAdapter
    : public SetRemoteDescriptionObserverInterface {
 public:
  SetSessionDescriptionObserverAdapter(
      std::weak_ptr<SdpOfferAnswerHandler*> handler,
      rtc::scoped_refptr<SetSessionDescriptionObserver> inner);
  void OnSetRemoteDescriptionComplete(RTCError error) override;

 private:
  std::weak_ptr<SdpOfferAnswerHandler*> handler_;
  rtc::scoped_refptr<SetSessionDescriptionObserver> inner_;
};

class SdpOfferAnswerHandler : public DescriptionStateProvider,
                              public rtc::SignalReceiver {
 public:
  static std::unique_ptr<SdpOfferAnswerHandler> Create(
      SdpOfferAnswerContext* pc,
      const RTCConfiguration& configuration,
      std::unique_ptr<rtc::RTCCertificateGenerator> cert_generator);
  explicit SdpOfferAnswerHandler(SdpOfferAnswerContext* pc);
  ~SdpOfferAnswerHandler() override;
  SdpOfferAnswerHandler(const SdpOfferAnswerHandler&) = delete;
  SdpOfferAnswerHandler& operator=(const SdpOfferAnswerHandler&) = delete;

  // Capability queries of the session description factory.
  std::vector<AudioCodec> GetSupportedAudioSendCodecs() const override;
  std::vector<AudioCodec> GetSupportedAudioReceiveCodecs() const override;
  std::vector<RtpExtension> AudioHeaderExtensions() const override;
  std::vector<VideoCodec> VideoCodecs() const override;
  std::vector<RtpExtension> VideoHeaderExtensions() const override;
  bool NegotiateH264Limits() const override { return true; }
  // The peer connection has no data codecs: always empty.
  std::vector<DataCodec> GetSupportedDataCodecs() const {
    return pc_->GetSupportedDataCodecs();
  }
  bool IsSlidesProfile() const { return pc_->channel_profile() == 7; }

  SignalingState signaling_state() const { return signaling_state_; }
  const SessionDescriptionInterface* local_description() const override;
  const SessionDescriptionInterface* remote_description() const override;
  const SessionDescriptionInterface* current_local_description() const {
    return current_local_description_.get();
  }
  const SessionDescriptionInterface* current_remote_description() const {
    return current_remote_description_.get();
  }
  const SessionDescriptionInterface* pending_local_description() const {
    return pending_local_description_.get();
  }
  const SessionDescriptionInterface* pending_remote_description() const {
    return pending_remote_description_.get();
  }
  bool IsIceRestartNeeded(const std::string& mid) const override;
  bool IsIceRestartPending(const std::string& mid) const override;
  std::optional<rtc::SslRole> GetDtlsRole(
      const std::string& mid) const override;
  bool NeedsIceRestart(const std::string& mid) const {
    return IsIceRestartNeeded(mid);
  }
  bool IceRestartPending(const std::string& mid) const {
    return IsIceRestartPending(mid);
  }

  // Entry points. The screen stream id is the one of the stream the
  // operation negotiates (empty when none).
  void SetLocalDescription(SetSessionDescriptionObserver* observer,
                           SessionDescriptionInterface* desc,
                           const std::string& screen_stream_id = "");
  void SetRemoteDescription(SetSessionDescriptionObserver* observer,
                            SessionDescriptionInterface* desc,
                            const std::string& screen_stream_id = "");
  void SetRemoteDescription(
      std::unique_ptr<SessionDescriptionInterface> desc,
      rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> observer);
  void Close();
  void PrepareForShutdown() {}
  void NotifyRenegotiationNeeded() { pc_->OnNegotiationNeeded(); }

  void DoCreateOffer(const OfferAnswerOptions& options,
                     rtc::scoped_refptr<CreateSessionDescriptionObserver> o);
  void DoCreateAnswer(const OfferAnswerOptions& options,
                      rtc::scoped_refptr<CreateSessionDescriptionObserver> o);
  void GetOptionsForOffer(const OfferAnswerOptions& options,
                          MediaSessionOptions* session_options);
  void GetOptionsForAnswer(const OfferAnswerOptions& options,
                           MediaSessionOptions* session_options);

  // Remote and local candidates. AddIceCandidate answers the codes
  // kAddIce*.
  enum AddIceCandidateResult : int32_t {
    kAddIceCandidateSuccess = 0,
    kAddIceCandidateFailClosed = 1,
    kAddIceCandidateFailNoRemoteDescription = 2,
    kAddIceCandidateFailNullCandidate = 3,
    kAddIceCandidateFailNotValid = 4,
    kAddIceCandidateFailNotReady = 5,
    kAddIceCandidateFailInAddition = 6,
    kAddIceCandidateFailNotUsable = 7,
  };
  int32_t AddIceCandidate(const IceCandidateInterface* candidate);
  bool RemoveIceCandidates(const std::vector<Candidate>& candidates);
  bool UseCandidatesInRemoteDescription();
  bool ReadyToUseRemoteCandidate(const IceCandidateInterface* candidate,
                                 const SessionDescriptionInterface* desc,
                                 bool* valid);
  bool AddLocalCandidate(const IceCandidateInterface* candidate);
  bool RemoveLocalCandidates(const std::vector<Candidate>& candidates);

  // Track infos.
  std::vector<TrackInfo>* TrackInfoList(uint32_t kind);
  std::vector<TrackInfo>& local_track_infos(bool video) {
    return video ? local_video_track_infos_ : local_audio_track_infos_;
  }
  std::vector<TrackInfo>& remote_track_infos(bool video) {
    return video ? remote_video_track_infos_ : remote_audio_track_infos_;
  }
  const std::vector<TrackInfo>& local_audio_track_infos() const {
    return local_audio_track_infos_;
  }
  const std::vector<TrackInfo>& local_video_track_infos() const {
    return local_video_track_infos_;
  }
  const std::vector<TrackInfo>& remote_audio_track_infos() const {
    return remote_audio_track_infos_;
  }
  const std::vector<TrackInfo>& remote_video_track_infos() const {
    return remote_video_track_infos_;
  }
  // Mids whose remote side asked for an ICE restart.
  const std::set<std::string>& pending_ice_restarts() const {
    return pending_ice_restarts_;
  }
  const std::set<std::pair<std::string, std::string>>&
  local_ice_credentials_to_replace() const {
    return local_ice_credentials_to_replace_;
  }
  // The media options taken from the configuration at initialization.
  const AudioOptions& audio_options() const { return audio_options_; }
  const VideoOptions& video_options() const { return video_options_; }
  const std::string& session_error_desc() const { return session_error_desc_; }
  std::optional<uint32_t> FindTrackInfoTrackId(uint32_t kind,
                                               const std::string& stream_id,
                                               const std::string& sender_id);
  void RemoveTrackInfo(const TrackInfo& info);
  void ClearTrackInfos();
  void RemoveRecvStreamByMsid(const std::string& msid);
  // The receive-stream path of the peer connection: no default stream.
  void UpdateRemoteSendersAndStreams(const std::vector<TrackInfo>& added,
                                     const std::vector<TrackInfo>& removed,
                                     const std::vector<StreamParams>& streams);

  const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& remote_streams()
      const {
    return remote_streams_;
  }
  const std::vector<rtc::scoped_refptr<MediaStream>>& local_streams() const {
    return local_streams_;
  }
  size_t stream_observer_count() const { return stream_observers_.size(); }
  // One observer per local stream, with the id of the stream it watches.
  const std::vector<
      std::pair<std::string, std::unique_ptr<MediaStreamObserver>>>&
  stream_observers() const {
    return stream_observers_;
  }
  // The stream that remote tracks without msid join (none until needed).
  const rtc::scoped_refptr<MediaStreamInterface>& missing_msid_default_stream()
      const {
    return missing_msid_default_stream_;
  }
  const MidGenerator& mid_generator() const { return mid_generator_; }
  // Local streams (Plan B): their tracks become senders.
  bool AddStream(MediaStream* stream);
  void RemoveStream(MediaStream* stream);
  void OnAudioTrackAdded(AudioTrack* track, MediaStream* stream);
  void OnAudioTrackRemoved(AudioTrack* track, MediaStream* stream);
  void OnVideoTrackAdded(VideoTrack* track, MediaStream* stream);
  void OnVideoTrackRemoved(VideoTrack* track, MediaStream* stream);

  // Content push-down.
  RTCError PushdownMediaDescription(SdpType type, ContentSource source);
  bool UpdateLocalContent(std::vector<TrackInfo> infos,
                          const SessionContent& content);
  bool UpdateRemoteContent(std::vector<TrackInfo> infos,
                           const SessionContent& content);
  void BuildTrackSdpParams(const SessionContent& content,
                           const StreamParams& stream,
                           TrackSdpParams* params);
  static int32_t GetSctpPort(const DataMediaDescription* data);
  void DestroyAllChannels();

  // Small decisions.
  static bool MediaSectionsInSameOrder(const SessionDescription& current,
                                       const SessionDescription* secondary,
                                       const SessionDescription& desc,
                                       SdpType type);
  static RTCErrorOr<const SessionContent*> FindContentInfo(
      const SessionDescriptionInterface* desc,
      const IceCandidateInterface* candidate);
  // Adds the (ufrag, pwd) pair of every transport of the description.
  static void AppendIceCredentials(
      const SessionDescriptionInterface& desc,
      std::set<std::pair<std::string, std::string>>* credentials);
  std::optional<bool> is_caller() const { return is_caller_; }
  std::string remote_screen_stream_id() const {
    return remote_screen_stream_id_;
  }
  std::string local_screen_stream_id() const { return local_screen_stream_id_; }
  const std::string& rtcp_cname() const { return rtcp_cname_; }
  SessionError session_error() const { return session_error_; }
  bool remote_peer_supports_msid() const { return remote_peer_supports_msid_; }
  WebRtcSessionDescriptionFactory* session_description_factory() {
    return session_description_factory_.get();
  }

  // Transceiver association.
  // 0 none, 1 main, 2 slides (a screencast track under channel profile 7).
  int32_t GetSenderContentType(RtpTransceiverInterface* transceiver) const;
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AssociateTransceiver(
      ContentSource source,
      SdpType type,
      size_t mline_index,
      const SessionContent& content,
      const SessionContent* old_local_content,
      const SessionContent* old_remote_content);
  rtc::scoped_refptr<RtpTransceiverInterface> FindAvailableTransceiverToReceive(
      MediaType type) const;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>
  GetReceivingTransceiversOfType(MediaType type) const;
  void RemoveRecvDirectionFromReceivingTransceiversOfType(MediaType type);
  void AddUpToOneReceivingTransceiverOfType(MediaType type);
  RTCError UpdateTransceiversAndDataChannels(
      ContentSource source,
      const SessionDescriptionInterface& new_session,
      const SessionDescriptionInterface* old_local,
      const SessionDescriptionInterface* old_remote);

  // Makes a new mid: the counter's next value that no known mid uses.
  std::string NextMid() { return mid_generator_.NextMid(); }
  void AddKnownMid(const std::string& mid) { mid_generator_.AddKnownMid(mid); }

 private:
  void Initialize(const RTCConfiguration& configuration,
                  std::unique_ptr<rtc::RTCCertificateGenerator> generator);
  void ChangeSignalingState(SignalingState state);
  std::string SessionErrorToString() const;
  void SetSessionError(SessionError error, const std::string& desc);
  RTCError ValidateDescription(const SessionDescriptionInterface* desc,
                               ContentSource source);
  void FillInMissingRemoteMids(SessionDescription* desc);
  RTCError ApplyLocalDescription(
      std::unique_ptr<SessionDescriptionInterface> desc);
  RTCError ApplyRemoteDescription(
      std::unique_ptr<SessionDescriptionInterface> desc);
  RTCError CreateChannels(const SessionDescription& desc);
  void RemoveUnusedDataTransport(const SessionDescription& desc);
  void ApplyPerKindRemote();
  void ApplyPerTransceiverRemote(SdpType type);
  void ApplyPerTransceiverLocal(SdpType type);
  void ReconcileLocalTransceiverTracks();
  void AssociateReceiverStreams(
      RtpTransceiverInterface* transceiver,
      const std::vector<std::string>& stream_ids,
      std::vector<rtc::scoped_refptr<MediaStreamInterface>>* added,
      std::vector<rtc::scoped_refptr<MediaStreamInterface>>* removed);
  void RemoveEmptyStreams(
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
      std::vector<rtc::scoped_refptr<MediaStreamInterface>>* removed);
  void ReconcileLocalKind(const SessionContent& content, bool video);
  void ReconcileRemoteKind(
      const SessionContent& content,
      bool default_needed,
      std::vector<rtc::scoped_refptr<MediaStreamInterface>>* new_streams);
  rtc::scoped_refptr<MediaStreamInterface> EnsureRemoteStream(
      const std::string& id,
      std::vector<rtc::scoped_refptr<MediaStreamInterface>>* new_streams);
  rtc::scoped_refptr<MediaStreamInterface> FindRemoteStream(
      const std::string& id) const;
  void GetOptionsForPlanBOffer(const OfferAnswerOptions& options,
                               MediaSessionOptions* session_options);
  void GetOptionsForPlanBAnswer(const OfferAnswerOptions& options,
                                MediaSessionOptions* session_options);
  void GetOptionsForUnifiedPlanOffer(const OfferAnswerOptions& options,
                                     MediaSessionOptions* session_options);
  void GetOptionsForUnifiedPlanAnswer(const OfferAnswerOptions& options,
                                      MediaSessionOptions* session_options);
  void GenerateMediaDescriptionOptions(const SessionDescriptionInterface* desc,
                                       MediaDirection audio_direction,
                                       MediaDirection video_direction,
                                       std::optional<size_t>* audio_index,
                                       std::optional<size_t>* video_index,
                                       std::optional<size_t>* data_index,
                                       MediaSessionOptions* session_options);
  MediaDescriptionOptions GetMediaDescriptionOptionsForActiveData(
      const std::string& mid);
  MediaDescriptionOptions GetMediaDescriptionOptionsForRejectedData(
      const std::string& mid);
  MediaDescriptionOptions GetMediaDescriptionOptionsForTransceiver(
      RtpTransceiverInterface* transceiver,
      const std::string& mid,
      int32_t content_type);
  template <class F>
  auto OnWorker(F&& f) -> decltype(f());
  template <class F>
  auto OnNetwork(F&& f) -> decltype(f());

  SdpOfferAnswerContext* const pc_;
  std::unique_ptr<WebRtcSessionDescriptionFactory> session_description_factory_;
  std::unique_ptr<SessionDescriptionInterface> current_local_description_;
  std::unique_ptr<SessionDescriptionInterface> pending_local_description_;
  std::unique_ptr<SessionDescriptionInterface> current_remote_description_;
  std::unique_ptr<SessionDescriptionInterface> pending_remote_description_;
  SignalingState signaling_state_ = SignalingState::kStable;
  std::optional<bool> is_caller_;
  std::vector<rtc::scoped_refptr<MediaStream>> local_streams_;
  // One observer per local stream, with the id of the stream it watches.
  std::vector<std::pair<std::string, std::unique_ptr<MediaStreamObserver>>>
      stream_observers_;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> remote_streams_;
  std::string rtcp_cname_;
  MidGenerator mid_generator_;
  std::set<std::string> pending_ice_restarts_;
  // ICE credentials of the local description that an ICE restart replaces.
  std::set<std::pair<std::string, std::string>>
      local_ice_credentials_to_replace_;
  bool remote_peer_supports_msid_ = false;
  rtc::scoped_refptr<MediaStreamInterface> missing_msid_default_stream_;
  SessionError session_error_ = SessionError::kNone;
  std::string session_error_desc_;
  std::vector<TrackInfo> local_audio_track_infos_;
  std::vector<TrackInfo> local_video_track_infos_;
  std::vector<TrackInfo> remote_audio_track_infos_;
  std::vector<TrackInfo> remote_video_track_infos_;
  std::string remote_screen_stream_id_;
  std::string local_screen_stream_id_;
  AudioOptions audio_options_;
  VideoOptions video_options_;
  // Observed by the completion adapters; reset at destruction.
  std::shared_ptr<SdpOfferAnswerHandler*> self_;

  friend class SetSessionDescriptionObserverAdapter;
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_SDP_OFFER_ANSWER_H_
