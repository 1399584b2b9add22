// The stats collector of one peer connection. It answers stats requests
// with a report built from the peer connection (data channels, transports,
// certificates) and from the media engine's per-track records
// (NBRReportManager), keyed by the track infos of the negotiated SDP.
//
// Threads: every public operation runs on the peer connection's signaling
// thread. A gather runs in two halves, one on the signaling thread and one
// on the network thread; the network half comes back to the signaling
// thread, where the two partial reports are merged, cached for the cache
// lifetime and delivered. Delivery is always posted, never made inside the
// request, except for a request without report source, which gets an empty
// report at once. Posted work goes through the collector's invoker and holds
// a reference on the report it carries; the collector's invoker drops what
// is still queued when the collector goes and waits for what runs.
#ifndef PC_STATS_RTC_STATS_COLLECTOR_H_
#define PC_STATS_RTC_STATS_COLLECTOR_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/async_invoker.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/ssl_certificate.h"
#include "base/rtc/thread.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/perf/nbr_report_manager.h"
#include "pc/api/stats_report_callback.h"
#include "pc/data_channel/data_channel.h"
#include "pc/ice/candidate.h"
#include "pc/rtp/rtp_receiver_interface.h"
#include "pc/rtp/rtp_sender_interface.h"
#include "pc/stats/track_info.h"
#include "pc/transport/jsep_transport.h"
#include "stats/model/rtc_stats_report.h"

namespace vexo {

// One data channel as the report shows it.
struct DataChannelStatsInfo {
  std::string label;
  std::string protocol;
  int32_t id = -1;
  int32_t state = 0;  // 0 connecting, 1 open, 2 closing, 3 closed.
  uint32_t messages_sent = 0;
  uint64_t bytes_sent = 0;
  uint32_t messages_received = 0;
  uint64_t bytes_received = 0;
};

// What the collector reads of its peer connection. The threads are read
// once at creation; the transport and certificate queries are made on the
// network thread, the others on the signaling thread.
class RTCStatsCollectorPeer {
 public:
  virtual ~RTCStatsCollectorPeer() = default;

  virtual rtc::Thread* signaling_thread() const = 0;
  virtual rtc::Thread* worker_thread() const = 0;
  virtual rtc::Thread* network_thread() const = 0;
  virtual std::vector<DataChannelStatsInfo> GetDataChannelStats() const = 0;
  virtual std::set<std::string> GetTransportNames() const = 0;
  virtual std::map<std::string, TransportStats> GetTransportStatsByNames(
      const std::set<std::string>& names) = 0;
  // True and the certificate when the transport has one.
  virtual bool GetLocalCertificate(
      const std::string& transport_name,
      rtc::scoped_refptr<rtc::RTCCertificate>* certificate) = 0;
  // Null when the transport has no remote certificate.
  virtual std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(
      const std::string& transport_name) = 0;
  // Fired with each new data channel; the collector connects to it.
  virtual rtc::Signal<DataChannel*>* SignalDataChannelCreated() = 0;
};

// The requests a peer connection makes of its statistics collector, each
// with the callback, the statistics source and the four track-info lists
// (local audio, local video, remote audio, remote video). Without a source
// the full, sender and receiver reports are delivered at once, empty and
// stamped with the current time.
class StatsCollector {
 public:
  virtual void CollectReport(rtc::scoped_refptr<StatsReportCallback> callback,
                             NBRReportManager* report_source,
                             const std::vector<TrackInfo>& local_audio,
                             const std::vector<TrackInfo>& local_video,
                             const std::vector<TrackInfo>& remote_audio,
                             const std::vector<TrackInfo>& remote_video) = 0;
  // Limited to the internal sender (receiver); null gives an empty report.
  virtual void CollectSenderReport(
      rtc::scoped_refptr<RtpSenderInterface> sender,
      rtc::scoped_refptr<StatsReportCallback> callback,
      NBRReportManager* report_source,
      const std::vector<TrackInfo>& local_audio,
      const std::vector<TrackInfo>& local_video,
      const std::vector<TrackInfo>& remote_audio,
      const std::vector<TrackInfo>& remote_video) = 0;
  virtual void CollectReceiverReport(
      rtc::scoped_refptr<RtpReceiverInterface> receiver,
      rtc::scoped_refptr<StatsReportCallback> callback,
      NBRReportManager* report_source,
      const std::vector<TrackInfo>& local_audio,
      const std::vector<TrackInfo>& local_video,
      const std::vector<TrackInfo>& remote_audio,
      const std::vector<TrackInfo>& remote_video) = 0;
  // "audio-level" or "local-audio-level"; any other kind delivers nothing.
  virtual void CollectNamedReport(
      const std::string& kind,
      rtc::scoped_refptr<StatsReportCallback> callback,
      NBRReportManager* report_source,
      const std::vector<TrackInfo>& local_audio,
      const std::vector<TrackInfo>& local_video,
      const std::vector<TrackInfo>& remote_audio,
      const std::vector<TrackInfo>& remote_video) = 0;

 protected:
  virtual ~StatsCollector() = default;
};

// A selector (sender or receiver, or its proxy) keeps the RTP stream
// objects whose track object id ends in its attachment number; a selector
// of another kind selects nothing.
class RTCStatsCollector : public StatsCollector, public rtc::SignalReceiver {
 public:
  // Reference count 1, held by the returned pointer.
  static rtc::scoped_refptr<RTCStatsCollector> Create(
      RTCStatsCollectorPeer* pc,
      int64_t cache_lifetime_us);

  // The whole report.
  void GetStatsReport(rtc::scoped_refptr<StatsReportCallback> callback,
                      NBRReportManager* report_source,
                      const std::vector<TrackInfo>& local_audio,
                      const std::vector<TrackInfo>& local_video,
                      const std::vector<TrackInfo>& remote_audio,
                      const std::vector<TrackInfo>& remote_video);
  // The outbound RTP streams of `selector` and what they refer to.
  void GetStatsReport(rtc::scoped_refptr<RtpSenderInterface> selector,
                      rtc::scoped_refptr<StatsReportCallback> callback,
                      NBRReportManager* report_source,
                      const std::vector<TrackInfo>& local_audio,
                      const std::vector<TrackInfo>& local_video,
                      const std::vector<TrackInfo>& remote_audio,
                      const std::vector<TrackInfo>& remote_video);
  // The inbound RTP streams of `selector` and what they refer to.
  void GetStatsReport(rtc::scoped_refptr<RtpReceiverInterface> selector,
                      rtc::scoped_refptr<StatsReportCallback> callback,
                      NBRReportManager* report_source,
                      const std::vector<TrackInfo>& local_audio,
                      const std::vector<TrackInfo>& local_video,
                      const std::vector<TrackInfo>& remote_audio,
                      const std::vector<TrackInfo>& remote_video);
  // "audio-level" (local and remote levels) or "local-audio-level"; any
  // other type delivers nothing and releases the callback.
  void GetStatsReport(const std::string& type,
                      rtc::scoped_refptr<StatsReportCallback> callback,
                      NBRReportManager* report_source,
                      const std::vector<TrackInfo>& local_audio,
                      const std::vector<TrackInfo>& local_video,
                      const std::vector<TrackInfo>& remote_audio,
                      const std::vector<TrackInfo>& remote_video);

  // StatsCollector: the four request forms above.
  void CollectReport(rtc::scoped_refptr<StatsReportCallback> callback,
                     NBRReportManager* report_source,
                     const std::vector<TrackInfo>& local_audio,
                     const std::vector<TrackInfo>& local_video,
                     const std::vector<TrackInfo>& remote_audio,
                     const std::vector<TrackInfo>& remote_video) override;
  void CollectSenderReport(rtc::scoped_refptr<RtpSenderInterface> sender,
                           rtc::scoped_refptr<StatsReportCallback> callback,
                           NBRReportManager* report_source,
                           const std::vector<TrackInfo>& local_audio,
                           const std::vector<TrackInfo>& local_video,
                           const std::vector<TrackInfo>& remote_audio,
                           const std::vector<TrackInfo>& remote_video) override;
  void CollectReceiverReport(
      rtc::scoped_refptr<RtpReceiverInterface> receiver,
      rtc::scoped_refptr<StatsReportCallback> callback,
      NBRReportManager* report_source,
      const std::vector<TrackInfo>& local_audio,
      const std::vector<TrackInfo>& local_video,
      const std::vector<TrackInfo>& remote_audio,
      const std::vector<TrackInfo>& remote_video) override;
  void CollectNamedReport(const std::string& kind,
                          rtc::scoped_refptr<StatsReportCallback> callback,
                          NBRReportManager* report_source,
                          const std::vector<TrackInfo>& local_audio,
                          const std::vector<TrackInfo>& local_video,
                          const std::vector<TrackInfo>& remote_audio,
                          const std::vector<TrackInfo>& remote_video) override;

  void ClearCachedStatsReport();
  // Returns when no gather is pending, processing this thread's messages
  // meanwhile.
  void WaitForPendingRequest();

  void OnDataChannelCreated(DataChannel* channel);
  void OnDataChannelOpened(DataChannel* channel);
  void OnDataChannelClosed(DataChannel* channel);

  virtual void AddRef() const;
  virtual rtc::RefCountReleaseStatus Release() const;
  virtual bool HasOneRef() const;

  uint32_t data_channels_opened() const { return data_channels_opened_; }
  uint32_t data_channels_closed() const { return data_channels_closed_; }

 protected:
  RTCStatsCollector(RTCStatsCollectorPeer* pc, int64_t cache_lifetime_us);
  ~RTCStatsCollector() override;

  virtual void ProducePartialResultsOnSignalingThread(int64_t timestamp_us);
  virtual void ProducePartialResultsOnNetworkThread(int64_t timestamp_us);
  virtual void ProduceAudioLevelReport(bool local_only,
                                       int64_t timestamp_us,
                                       RTCStatsReport* report) const;

 private:
  struct RequestInfo {
    enum FilterMode { kAll = 0, kSenderSelector = 1, kReceiverSelector = 2 };
    FilterMode filter_mode = kAll;
    rtc::scoped_refptr<StatsReportCallback> callback;
    rtc::scoped_refptr<RtpSenderInterface> sender_selector;
    rtc::scoped_refptr<RtpReceiverInterface> receiver_selector;
  };

  // The lists and source a gather works on, fixed when it starts.
  struct GatherInputs {
    std::vector<TrackInfo> local_audio;
    std::vector<TrackInfo> local_video;
    std::vector<TrackInfo> remote_audio;
    std::vector<TrackInfo> remote_video;
    NBRReportManager* report_source = nullptr;
    std::set<std::string> transport_names;
  };

  struct CertificateStatsPair {
    std::unique_ptr<rtc::SSLCertificateStats> local;
    std::unique_ptr<rtc::SSLCertificateStats> remote;
  };

  bool AcceptRequest(const rtc::scoped_refptr<StatsReportCallback>& callback,
                     NBRReportManager* report_source,
                     const std::vector<TrackInfo>& local_audio,
                     const std::vector<TrackInfo>& local_video,
                     const std::vector<TrackInfo>& remote_audio,
                     const std::vector<TrackInfo>& remote_video);
  void GetStatsReportInternal(RequestInfo request);
  void GetVexoAudioLevelReportInternal(bool local_only, RequestInfo request);
  void AddPartialResults(const rtc::scoped_refptr<RTCStatsReport>& report);
  void AddPartialResults_s(rtc::scoped_refptr<RTCStatsReport> report);
  void DeliverReport(rtc::scoped_refptr<const RTCStatsReport> report,
                     std::vector<RequestInfo> requests);

  // Signaling-thread producers.
  void ProduceDataChannelStats(int64_t timestamp_us,
                               RTCStatsReport* report) const;
  void ProduceMediaStreamStats(int64_t timestamp_us,
                               RTCStatsReport* report) const;
  void ProducePeerConnectionStats(int64_t timestamp_us,
                                  RTCStatsReport* report) const;
  void ProduceLocalAudioTrackStats(int64_t timestamp_us,
                                   RTCStatsReport* report) const;
  void ProduceLocalVideoTrackStats(int64_t timestamp_us,
                                   RTCStatsReport* report) const;
  void ProduceRemoteAudioTrackStats(int64_t timestamp_us,
                                    RTCStatsReport* report) const;
  void ProduceRemoteVideoTrackStats(int64_t timestamp_us,
                                    RTCStatsReport* report) const;

  // Network-thread producers.
  void ProduceCertificateStats(int64_t timestamp_us,
                               const rtc::SSLCertificateStats& certificate,
                               RTCStatsReport* report) const;
  void ProduceCodecStats(int64_t timestamp_us, RTCStatsReport* report) const;
  void ProducePerformanceStats(int64_t timestamp_us,
                               RTCStatsReport* report) const;
  void ProducePerfControllerStats(int64_t timestamp_us,
                                  RTCStatsReport* report) const;
  void ProduceIceCandidateAndPairStats(
      int64_t timestamp_us,
      const std::map<std::string, TransportStats>& transport_stats,
      RTCStatsReport* report) const;
  std::string ProduceIceCandidateStats(int64_t timestamp_us,
                                       const Candidate& candidate,
                                       bool local,
                                       const std::string& transport_id,
                                       RTCStatsReport* report) const;
  void ProduceOutboundAudioRtpStats(int64_t timestamp_us,
                                    RTCStatsReport* report) const;
  void ProduceOutboundVideoRtpStats(int64_t timestamp_us,
                                    RTCStatsReport* report) const;
  void ProduceInboundAudioRtpStats(int64_t timestamp_us,
                                   RTCStatsReport* report) const;
  void ProduceInboundVideoRtpStats(int64_t timestamp_us,
                                   RTCStatsReport* report) const;
  void ProduceTransportStats(
      int64_t timestamp_us,
      const std::map<std::string, TransportStats>& transport_stats,
      const std::map<std::string, CertificateStatsPair>& certificates,
      RTCStatsReport* report) const;

  RTCStatsCollectorPeer* const pc_;
  rtc::Thread* const signaling_thread_;
  rtc::Thread* const worker_thread_;
  rtc::Thread* const network_thread_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;

  // Lists and source of the latest request; a gather copies them into
  // gather_ when it starts and works only on that copy.
  GatherInputs latest_;
  GatherInputs gather_;

  uint32_t num_pending_partial_reports_ = 0;
  int64_t partial_report_timestamp_us_ = 0;
  rtc::scoped_refptr<RTCStatsReport> partial_report_;
  std::vector<RequestInfo> requests_;

  int64_t cache_timestamp_us_ = 0;
  const int64_t cache_lifetime_us_;
  rtc::scoped_refptr<const RTCStatsReport> cached_report_;

  uint32_t data_channels_opened_ = 0;
  uint32_t data_channels_closed_ = 0;
  std::set<uintptr_t> opened_data_channels_;

  mutable std::atomic<int> ref_count_{0};
};

// Ids of the collector's stats objects. Numbers marked signed print as
// signed 32-bit decimals (4294967291 gives -5).
std::string RTCMediaStreamTrackStatsId(bool is_local, uint32_t track_number);
std::string RTCRtpStreamStatsId(bool outbound, bool audio, uint32_t ssrc);
std::string RTCTransportStatsId(const std::string& transport_name,
                                int component);

}  // namespace vexo

#endif  // PC_STATS_RTC_STATS_COLLECTOR_H_
