// PeerConnectionProxyWithInternal: the single-thread proxy through which
// every caller reaches a peer connection. Each interface operation runs on
// the primary thread (the factory's signaling thread) while the caller
// waits, inline when the caller is already there; results are the peer
// connection's own. Not marshalled: DropCachedStats (the interface's empty
// body), SetBitrateRange (calls SetBitrate on the proxy, which is),
// signaling_thread (asked directly) and HasOneRef (the proxy's count).
// Dropping the last reference releases the peer connection on the primary
// thread before Release returns. A call the primary thread no longer runs
// answers the empty value of its result with a warning (pc/proxy.h).
#ifndef PC_API_PEER_CONNECTION_PROXY_H_
#define PC_API_PEER_CONNECTION_PROXY_H_

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/api/peer_connection_interface.h"
#include "pc/media_stream/stream_collection.h"
#include "pc/proxy.h"

namespace vexo {

class PeerConnectionProxyWithInternal
    : public PeerConnectionInterface,
      public ProxyWithInternal<PeerConnectionInterface> {
 public:
  static rtc::scoped_refptr<PeerConnectionInterface> Create(
      rtc::Thread* primary,
      rtc::scoped_refptr<PeerConnectionInterface> internal) {
    return rtc::scoped_refptr<PeerConnectionInterface>(
        new PeerConnectionProxyWithInternal(primary, std::move(internal)));
  }

  void AddRef() const override {
    ref_count_.fetch_add(1, std::memory_order_relaxed);
  }
  rtc::RefCountReleaseStatus Release() const override {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return rtc::RefCountReleaseStatus::kDroppedLastRef;
    }
    return rtc::RefCountReleaseStatus::kOtherRefsRemained;
  }
  bool HasOneRef() const { return ref_count_.load() == 1; }

  rtc::Thread* signaling_thread() const override {
    return internal() ? internal()->signaling_thread() : nullptr;
  }

  int OnPacketReceived(const char* data, size_t len) override {
    return Primary<int>(Here("OnPacketReceived"), [&] {
      return internal()->OnPacketReceived(data, len);
    });
  }
  rtc::scoped_refptr<StreamCollectionInterface> local_streams() override {
    return Primary<rtc::scoped_refptr<StreamCollectionInterface>>(
        Here("local_streams"), [this] { return internal()->local_streams(); });
  }
  bool OnPacketReceived(const uint8_t* data,
                        uint64_t len,
                        const std::string& mid) override {
    return Primary<bool>(Here("OnPacketReceived"), [&] {
      return internal()->OnPacketReceived(data, len, mid);
    });
  }
  rtc::scoped_refptr<StreamCollectionInterface> remote_streams() override {
    return Primary<rtc::scoped_refptr<StreamCollectionInterface>>(
        Here("remote_streams"),
        [this] { return internal()->remote_streams(); });
  }
  bool AddStream(MediaStreamInterface* stream) override {
    return Primary<bool>(Here("AddStream"),
                         [&] { return internal()->AddStream(stream); });
  }
  void SetStreamSubscribeType(const std::string& stream_id,
                              int32_t type) override {
    Primary<void>(Here("SetStreamSubscribeType"),
                  [&] { internal()->SetStreamSubscribeType(stream_id, type); });
  }
  void RemoveStream(MediaStream* stream) override {
    Primary<void>(Here("RemoveStream"),
                  [&] { internal()->RemoveStream(stream); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const std::vector<std::string>& stream_ids) override {
    return Primary<RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>>(
        Here("AddTrack"),
        [&] { return internal()->AddTrack(std::move(track), stream_ids); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const SendTrackInit& init,
      const std::vector<std::string>& stream_ids) override {
    return Primary<RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>>(
        Here("AddTrack"), [&] {
          return internal()->AddTrack(std::move(track), init, stream_ids);
        });
  }
  void UpgradeVideoStream() override {
    Primary<void>(Here("UpgradeVideoStream"),
                  [this] { internal()->UpgradeVideoStream(); });
  }
  void DowngradeVideoStream() override {
    Primary<void>(Here("DowngradeVideoStream"),
                  [this] { internal()->DowngradeVideoStream(); });
  }
  bool RemoveTrack(RtpSenderInterface* sender) override {
    return Primary<bool>(Here("RemoveTrack"),
                         [&] { return internal()->RemoveTrack(sender); });
  }
  RTCError RemoveTrackNew(RtpSenderInterface* sender) override {
    return Primary<RTCError>(Here("RemoveTrackNew"), [&] {
      return internal()->RemoveTrackNew(sender);
    });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      rtc::scoped_refptr<MediaStreamTrackInterface> track) override {
    return Primary<RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        Here("AddTransceiver"),
        [&] { return internal()->AddTransceiver(std::move(track)); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const RtpTransceiverInit& init) override {
    return Primary<RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        Here("AddTransceiver"),
        [&] { return internal()->AddTransceiver(std::move(track), init); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      MediaType media_type) override {
    return Primary<RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        Here("AddTransceiver"),
        [&] { return internal()->AddTransceiver(media_type); });
  }
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      MediaType media_type,
      const RtpTransceiverInit& init) override {
    return Primary<RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        Here("AddTransceiver"),
        [&] { return internal()->AddTransceiver(media_type, init); });
  }
  rtc::scoped_refptr<RtpSenderInterface> CreateSender(
      const std::string& kind,
      const std::string& stream_id) override {
    return Primary<rtc::scoped_refptr<RtpSenderInterface>>(
        Here("CreateSender"),
        [&] { return internal()->CreateSender(kind, stream_id); });
  }
  std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders()
      const override {
    return Primary<std::vector<rtc::scoped_refptr<RtpSenderInterface>>>(
        Here("GetSenders"), [this] { return internal()->GetSenders(); });
  }
  std::vector<rtc::scoped_refptr<RtpReceiverInterface>> GetReceivers()
      const override {
    return Primary<std::vector<rtc::scoped_refptr<RtpReceiverInterface>>>(
        Here("GetReceivers"), [this] { return internal()->GetReceivers(); });
  }
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> GetTransceivers()
      const override {
    return Primary<std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>>(
        Here("GetTransceivers"),
        [this] { return internal()->GetTransceivers(); });
  }
  bool GetStats(StatsObserver* observer,
                MediaStreamTrackInterface* track,
                int32_t level) override {
    return Primary<bool>(Here("GetStats"), [&] {
      return internal()->GetStats(observer, track, level);
    });
  }
  void GetStats(StatsReportCallback* callback) override {
    Primary<void>(Here("GetStats"), [&] { internal()->GetStats(callback); });
  }
  void GetStats(rtc::scoped_refptr<RtpSenderInterface> selector,
                rtc::scoped_refptr<StatsReportCallback> callback) override {
    Primary<void>(Here("GetStats"), [&] {
      internal()->GetStats(std::move(selector), std::move(callback));
    });
  }
  void GetStats(rtc::scoped_refptr<RtpReceiverInterface> selector,
                rtc::scoped_refptr<StatsReportCallback> callback) override {
    Primary<void>(Here("GetStats"), [&] {
      internal()->GetStats(std::move(selector), std::move(callback));
    });
  }
  void GetVexoStats(const std::string& argument,
                    StatsReportCallback* callback) override {
    Primary<void>(Here("GetVexoStats"),
                  [&] { internal()->GetVexoStats(argument, callback); });
  }
  rtc::scoped_refptr<DataChannelInterface> CreateDataChannel(
      const std::string& label,
      const DataChannelInit* config) override {
    return Primary<rtc::scoped_refptr<DataChannelInterface>>(
        Here("CreateDataChannel"),
        [&] { return internal()->CreateDataChannel(label, config); });
  }
  const SessionDescriptionInterface* local_description() const override {
    return Primary<const SessionDescriptionInterface*>(
        Here("local_description"),
        [this] { return internal()->local_description(); });
  }
  const SessionDescriptionInterface* remote_description() const override {
    return Primary<const SessionDescriptionInterface*>(
        Here("remote_description"),
        [this] { return internal()->remote_description(); });
  }
  SessionDescriptionInterface* mutable_remote_description() override {
    return Primary<SessionDescriptionInterface*>(
        Here("mutable_remote_description"),
        [this] { return internal()->mutable_remote_description(); });
  }
  const SessionDescriptionInterface* current_local_description()
      const override {
    return Primary<const SessionDescriptionInterface*>(
        Here("current_local_description"),
        [this] { return internal()->current_local_description(); });
  }
  const SessionDescriptionInterface* current_remote_description()
      const override {
    return Primary<const SessionDescriptionInterface*>(
        Here("current_remote_description"),
        [this] { return internal()->current_remote_description(); });
  }
  const SessionDescriptionInterface* pending_local_description()
      const override {
    return Primary<const SessionDescriptionInterface*>(
        Here("pending_local_description"),
        [this] { return internal()->pending_local_description(); });
  }
  const SessionDescriptionInterface* pending_remote_description()
      const override {
    return Primary<const SessionDescriptionInterface*>(
        Here("pending_remote_description"),
        [this] { return internal()->pending_remote_description(); });
  }
  void CreateOffer(CreateSessionDescriptionObserver* observer,
                   const OfferAnswerOptions& options) override {
    Primary<void>(Here("CreateOffer"),
                  [&] { internal()->CreateOffer(observer, options); });
  }
  void CreateAnswer(CreateSessionDescriptionObserver* observer,
                    const OfferAnswerOptions& options) override {
    Primary<void>(Here("CreateAnswer"),
                  [&] { internal()->CreateAnswer(observer, options); });
  }
  void SetLocalDescription(SetSessionDescriptionObserver* observer,
                           SessionDescriptionInterface* desc) override {
    Primary<void>(Here("SetLocalDescription"),
                  [&] { internal()->SetLocalDescription(observer, desc); });
  }
  RTCConfiguration GetConfiguration() override {
    return Primary<RTCConfiguration>(Here("GetConfiguration"), [this] {
      return internal()->GetConfiguration();
    });
  }
  bool SetConfiguration(const RTCConfiguration& config,
                        RTCError* error) override {
    return Primary<bool>(Here("SetConfiguration"), [&] {
      return internal()->SetConfiguration(config, error);
    });
  }
  bool SetConfiguration(const RTCConfiguration& config) override {
    return Primary<bool>(Here("SetConfiguration"),
                         [&] { return internal()->SetConfiguration(config); });
  }
  bool AddIceCandidate(const IceCandidateInterface* candidate) override {
    return Primary<bool>(Here("AddIceCandidate"), [&] {
      return internal()->AddIceCandidate(candidate);
    });
  }
  bool RemoveIceCandidates(const std::vector<Candidate>& candidates) override {
    return Primary<bool>(Here("RemoveIceCandidates"), [&] {
      return internal()->RemoveIceCandidates(candidates);
    });
  }
  RTCError SetBitrate(const BitrateSettings& bitrate) override {
    return Primary<RTCError>(Here("SetBitrate"),
                             [&] { return internal()->SetBitrate(bitrate); });
  }
  RTCError SetBitrate(const BitrateParameters& bitrate) override {
    return Primary<RTCError>(Here("SetBitrate"),
                             [&] { return internal()->SetBitrate(bitrate); });
  }
  void SetReportAudioVolumeParameters(
      const ReportAudioVolumeParameters& parameters) override {
    Primary<void>(Here("SetReportAudioVolumeParameters"), [&] {
      internal()->SetReportAudioVolumeParameters(parameters);
    });
  }
  void SetAudioPlayout(bool playout) override {
    Primary<void>(Here("SetAudioPlayout"),
                  [&] { internal()->SetAudioPlayout(playout); });
  }
  void SetAudioRecording(bool recording) override {
    Primary<void>(Here("SetAudioRecording"),
                  [&] { internal()->SetAudioRecording(recording); });
  }
  rtc::scoped_refptr<DtlsTransportHandle> LookupDtlsTransportByMid(
      const std::string& mid) override {
    return Primary<rtc::scoped_refptr<DtlsTransportHandle>>(
        Here("LookupDtlsTransportByMid"),
        [&] { return internal()->LookupDtlsTransportByMid(mid); });
  }
  int32_t signaling_state() override {
    return Primary<int32_t>(Here("signaling_state"),
                            [this] { return internal()->signaling_state(); });
  }
  int32_t ice_connection_state() override {
    return Primary<int32_t>(Here("ice_connection_state"), [this] {
      return internal()->ice_connection_state();
    });
  }
  int32_t standardized_ice_connection_state() override {
    return Primary<int32_t>(Here("standardized_ice_connection_state"), [this] {
      return internal()->standardized_ice_connection_state();
    });
  }
  int32_t peer_connection_state() override {
    return Primary<int32_t>(Here("peer_connection_state"), [this] {
      return internal()->peer_connection_state();
    });
  }
  int32_t ice_gathering_state() override {
    return Primary<int32_t>(Here("ice_gathering_state"), [this] {
      return internal()->ice_gathering_state();
    });
  }
  bool StartRtcEventLog(int file_handle, int64_t max_size_bytes) override {
    return Primary<bool>(Here("StartRtcEventLog"), [&] {
      return internal()->StartRtcEventLog(file_handle, max_size_bytes);
    });
  }
  bool StartRtcEventLog(std::unique_ptr<RtcEventLogOutput> output,
                        int64_t output_period_ms) override {
    return Primary<bool>(Here("StartRtcEventLog"), [&] {
      return internal()->StartRtcEventLog(std::move(output), output_period_ms);
    });
  }
  void StopRtcEventLog() override {
    Primary<void>(Here("StopRtcEventLog"),
                  [this] { internal()->StopRtcEventLog(); });
  }
  void Close() override {
    Primary<void>(Here("Close"), [this] { internal()->Close(); });
  }
  void SetAudioDecodeCallback(void* callback, void* context) override {
    Primary<void>(Here("SetAudioDecodeCallback"), [&] {
      internal()->SetAudioDecodeCallback(callback, context);
    });
  }
  void SetRemoteDescription(SetSessionDescriptionObserver* observer,
                            SessionDescriptionInterface* desc,
                            const std::string& text) override {
    Primary<void>(Here("SetRemoteDescription"), [&] {
      internal()->SetRemoteDescription(observer, desc, text);
    });
  }
  void SetRemoteDescription(
      std::unique_ptr<SessionDescriptionInterface> desc,
      rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> observer,
      const std::string& text) override {
    Primary<void>(Here("SetRemoteDescription"), [&] {
      internal()->SetRemoteDescription(std::move(desc), std::move(observer),
                                       text);
    });
  }
  void SetRemoteDescriptionDiff(SetSessionDescriptionObserver* observer,
                                SessionDescriptionInterface* desc,
                                const std::string& text) override {
    Primary<void>(Here("SetRemoteDescriptionDiff"), [&] {
      internal()->SetRemoteDescriptionDiff(observer, desc, text);
    });
  }
  void OnVideoSubscribeStatusUpdated(const std::string& stream_id,
                                     bool subscribed) override {
    Primary<void>(Here("OnVideoSubscribeStatusUpdated"), [&] {
      internal()->OnVideoSubscribeStatusUpdated(stream_id, subscribed);
    });
  }
  void RemoveRecvStreamByMsid(std::string msid) override {
    Primary<void>(Here("RemoveRecvStreamByMsid"),
                  [&] { internal()->RemoveRecvStreamByMsid(std::move(msid)); });
  }
  void RescaleRecvStreamVolumeByMsid(std::string msid,
                                     double volume_rescale,
                                     int32_t fade_in_interval) override {
    Primary<void>(Here("RescaleRecvStreamVolumeByMsid"), [&] {
      internal()->RescaleRecvStreamVolumeByMsid(std::move(msid), volume_rescale,
                                                fade_in_interval);
    });
  }
  void SetStreamDirection(const std::vector<std::string>& msids,
                          int32_t direction) override {
    Primary<void>(Here("SetStreamDirection"),
                  [&] { internal()->SetStreamDirection(msids, direction); });
  }
  void DestroyAllTransports() override {
    Primary<void>(Here("DestroyAllTransports"),
                  [this] { internal()->DestroyAllTransports(); });
  }
  void SetConnId(const std::string& conn_id) override {
    Primary<void>(Here("SetConnId"), [&] { internal()->SetConnId(conn_id); });
  }

 protected:
  PeerConnectionProxyWithInternal(
      rtc::Thread* primary,
      rtc::scoped_refptr<PeerConnectionInterface> internal)
      : ProxyWithInternal(primary, nullptr, std::move(internal)) {}
  ~PeerConnectionProxyWithInternal() override {
    DestroyInternal(Here("~PeerConnectionProxyWithInternal"));
  }

 private:
  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "peer_connection_proxy", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_API_PEER_CONNECTION_PROXY_H_
