// The peer connection as its offer/answer handler sees it: every operation
// of SdpOfferAnswerContext answered from one NBRPeerConnection (its
// threads, transport controller, port allocator, transmission manager,
// data channels and media engine).
//
// Owned by the peer connection, created before and destroyed after its
// handler. Threads are those of each operation's contract: the handler
// calls it on the signaling thread, except the media-engine operations
// (worker thread) and the port-allocator operations (network thread).
#ifndef PC_PEER_CONNECTION_NBR_PEER_CONNECTION_SDP_CONTEXT_H_
#define PC_PEER_CONNECTION_NBR_PEER_CONNECTION_SDP_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/peer_connection/sdp_offer_answer.h"

namespace vexo {

class NBRPeerConnection;
class RtpTransceiver;

class NBRPeerConnectionSdpContext : public SdpOfferAnswerContext {
 public:
  explicit NBRPeerConnectionSdpContext(NBRPeerConnection* pc) : pc_(pc) {}

  rtc::Thread* signaling_thread() const override;
  rtc::Thread* worker_thread() const override;
  rtc::Thread* network_thread() const override;
  std::string session_id() const override;
  bool IsClosed() const override;
  bool IsUnifiedPlan() const override;
  bool dtls_enabled() const override;
  bool encryption_disabled() const override;
  int32_t bundle_policy() const override;
  CryptoOptions crypto_options() const override;
  int32_t channel_profile() const override;

  std::vector<AudioCodec> GetSupportedAudioSendCodecs() const override;
  std::vector<AudioCodec> GetSupportedAudioReceiveCodecs() const override;
  std::vector<RtpExtension> GetSupportedAudioRtpHeaderExtensions()
      const override;
  std::vector<VideoCodec> GetSupportedVideoCodecs() const override;
  std::vector<RtpExtension> GetSupportedVideoRtpHeaderExtensions()
      const override;

  void OnSignalingStateChanged(SignalingState state) override;
  void OnNegotiationNeeded() override;
  void OnStreamAdded(rtc::scoped_refptr<MediaStreamInterface> s) override;
  void OnStreamRemoved(rtc::scoped_refptr<MediaStreamInterface> s) override;

  void PostSetSessionDescriptionSuccess(
      SetSessionDescriptionObserver* observer) override;
  void PostSetSessionDescriptionFailure(SetSessionDescriptionObserver* observer,
                                        RTCError error) override;
  void PostCreateSessionDescriptionFailure(
      CreateSessionDescriptionObserver* observer,
      RTCError error) override;

  RTCError SetTransportDescription(bool local,
                                   SdpType type,
                                   const SessionDescription* desc) override;
  void SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) override;
  void MaybeStartGathering() override;
  bool IceRestartNeeded(const std::string& mid) const override;
  void InspectReceivedOfferFormat(
      const SessionDescriptionInterface& offer) override;
  std::optional<rtc::SslRole> GetDtlsRole(
      const std::string& mid) const override;
  bool CheckBundleRtcpMux(const SessionDescription& desc) const override;
  std::string TransportNameOfContent(const std::string& mid) const override;
  bool UseRemoteCandidate(const IceCandidateInterface* candidate) override;
  RTCError RemoveRemoteCandidates(
      const std::vector<Candidate>& candidates) override;
  void DiscardCandidatePool() override;
  std::vector<IceCredentials> GetPooledIceCredentials() override;
  int32_t ice_connection_state() const override;
  void SetIceConnectionState(int32_t state) override;
  void NoteUsageEvent(int32_t event) override;

  int32_t data_channel_type() const override;
  bool HasRtpDataChannels() const override;
  bool HasDataChannels() const override;
  bool HasDataChannelOrTransport() const override;
  bool CreateDataChannelTransport(const std::string& mid) override;
  void DestroyDataChannelTransport() override;
  std::optional<std::string> sctp_mid() const override;
  std::optional<std::string> GetDataMid() const override;
  void StartSctpTransport(int32_t local_port, int32_t remote_port) override;
  void SetSctpRemoteMaxMessageSize(int64_t size) override;
  void AllocateStreamIds() override;
  void AddRtpDataChannelOptions(MediaSectionOptions* options) override;
  void ApplyLocalDataStreams(const std::vector<StreamParams>& streams) override;
  void ApplyRemoteDataStreams(
      const std::vector<StreamParams>& streams) override;

  std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders()
      const override;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> GetTransceivers()
      const override;
  std::vector<uint32_t> TransceiverSenderSsrcs(
      const RtpTransceiverInterface& transceiver) const override;
  std::vector<uint32_t> TransceiverReceiverTrackIds(
      const RtpTransceiverInterface& transceiver) const override;
  void OnLocalSenderAdded(const TrackInfo& info) override;
  void AddAudioTrack(AudioTrack* track,
                     MediaStreamInterface* stream,
                     std::optional<uint32_t> track_id) override;
  void AddVideoTrack(VideoTrack* track,
                     MediaStreamInterface* stream,
                     std::optional<uint32_t> track_id) override;
  void RemoveAudioTrack(AudioTrack* track,
                        MediaStreamInterface* stream) override;
  void RemoveVideoTrack(VideoTrack* track,
                        MediaStreamInterface* stream) override;

  void SetTransceiverMid(RtpTransceiverInterface* transceiver,
                         const std::optional<std::string>& mid) override;
  std::optional<size_t> TransceiverMLineIndex(
      const RtpTransceiverInterface& transceiver) const override;
  void SetTransceiverMLineIndex(RtpTransceiverInterface* transceiver,
                                std::optional<size_t> index) override;
  bool TransceiverCreatedByAddTrack(
      const RtpTransceiverInterface& transceiver) const override;
  bool TransceiverHasEverSent(
      const RtpTransceiverInterface& transceiver) const override;
  void SetTransceiverDirectionDirectly(RtpTransceiverInterface* transceiver,
                                       MediaDirection direction) override;
  rtc::scoped_refptr<RtpTransceiverInterface> CreateRemoteTransceiver(
      MediaType type,
      const std::string& sender_id,
      const std::vector<SimulcastEntry>& layers,
      const std::string& receiver_id) override;
  void SetReceiverTrackContentHint(RtpTransceiverInterface* transceiver,
                                   int32_t hint) override;
  void AddTransceiverOfType(MediaType type, MediaDirection direction) override;
  void SetTransceiverNegotiatedDirections(
      RtpTransceiverInterface* transceiver,
      std::optional<MediaDirection> current,
      std::optional<MediaDirection> fired) override;
  void StopTransceiver(RtpTransceiverInterface* transceiver) override;
  void SetSenderStreamIds(RtpTransceiverInterface* transceiver,
                          const std::vector<std::string>& ids) override;
  void SetSenderSsrc(RtpTransceiverInterface* transceiver,
                     uint32_t ssrc) override;
  int32_t ReceiverTrackContentHint(
      const RtpTransceiverInterface& transceiver) const override;
  void SetReceiverStreams(
      RtpTransceiverInterface* transceiver,
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams)
      override;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> ReceiverStreams(
      const RtpTransceiverInterface& transceiver) const override;
  void SetReceiverTrackId(RtpTransceiverInterface* transceiver,
                          uint32_t track_id) override;
  void OnTransceiverReceiving(RtpTransceiverInterface* transceiver) override;
  void OnTrackAdded(RtpTransceiverInterface* transceiver) override;
  void OnTrackRemoved(RtpTransceiverInterface* transceiver) override;
  RTCError UpdateDataMediaSection(
      ContentSource source,
      const SessionContent& content,
      const std::vector<StreamParams>& streams) override;
  void OnLocalSenderRemoved(const TrackInfo& info) override;
  void OnRemoteSenderAdded(
      const TrackInfo& info,
      rtc::scoped_refptr<MediaStreamInterface> stream) override;
  void OnRemoteSenderRemoved(
      const TrackInfo& info,
      rtc::scoped_refptr<MediaStreamInterface> stream) override;

  bool AddMediaEngineTrack(TrackInfo* info,
                           const MediaDescription* media,
                           const StreamParams& stream) override;
  void RemoveMediaEngineTrack(uint32_t track_id, int32_t kind) override;
  void ConfirmRemoteTrack(uint32_t track_id) override;
  bool KeepTrackAheadOfDescription(const TrackInfo& info) override;
  std::optional<int32_t> UpdateTrackLocalSdp(
      uint32_t track_id,
      const TrackSdpParams& params) override;
  std::optional<int32_t> UpdateTrackRemoteSdp(
      uint32_t track_id,
      const TrackSdpParams& params) override;

  // The internal transceiver behind what the handler holds (the handler is
  // given internal objects, never proxies).
  static RtpTransceiver* Internal(const RtpTransceiverInterface* transceiver);

 private:
  NBRPeerConnection* const pc_;
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_NBR_PEER_CONNECTION_SDP_CONTEXT_H_
