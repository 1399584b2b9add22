#include "pc/stats/rtc_stats_collector.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/time_utils.h"
#include "base/rtc/trace_event.h"
#include "pc/rtp/rtp_receiver_proxy.h"
#include "pc/rtp/rtp_sender_proxy.h"
#include "pc/stats/rtc_stats_traversal.h"
#include "stats/model/rtcstats_objects.h"

namespace vexo {

namespace {

const char kRtcStatsCollectorLogSource[] = "rtc_stats_collector";
const char kAudioLevelType[] = "audio-level";
const char kLocalAudioLevelType[] = "local-audio-level";

// The attachment number of a selector, read through its proxy (on the
// signaling thread, the proxy's own) or from the sender or receiver itself;
// none for anything else.
std::optional<int> SelectorAttachmentNumber(RtpSenderInterface* selector) {
  if (auto* proxy = dynamic_cast<RtpSenderProxyWithInternal*>(selector))
    return proxy->internal()->attachment_number();
  if (auto* sender = dynamic_cast<RtpSenderInternal*>(selector))
    return sender->attachment_number();
  return std::nullopt;
}

std::optional<int> SelectorAttachmentNumber(RtpReceiverInterface* selector) {
  if (auto* proxy = dynamic_cast<RtpReceiverProxyWithInternal*>(selector))
    return proxy->internal()->attachment_number();
  if (auto* receiver = dynamic_cast<RtpReceiverInternal*>(selector))
    return receiver->attachment_number();
  return std::nullopt;
}

}  // namespace

std::string RTCMediaStreamTrackStatsId(bool is_local, uint32_t track_number) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "RTCMediaStreamTrack_%s_%d",
           is_local ? "sender" : "receiver", static_cast<int>(track_number));
  return buf;
}

std::string RTCRtpStreamStatsId(bool outbound, bool audio, uint32_t ssrc) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "RTC%sRTP%sStream_%u",
           outbound ? "Outbound" : "Inbound", audio ? "Audio" : "Video", ssrc);
  return buf;
}

std::string RTCTransportStatsId(const std::string& transport_name,
                                int component) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "RTCTransport_%s_%d", transport_name.c_str(),
           component);
  return buf;
}

rtc::scoped_refptr<RTCStatsCollector> RTCStatsCollector::Create(
    RTCStatsCollectorPeer* pc,
    int64_t cache_lifetime_us) {
  return rtc::scoped_refptr<RTCStatsCollector>(
      new RTCStatsCollector(pc, cache_lifetime_us));
}

RTCStatsCollector::RTCStatsCollector(RTCStatsCollectorPeer* pc,
                                     int64_t cache_lifetime_us)
    : pc_(pc),
      signaling_thread_(pc->signaling_thread()),
      worker_thread_(pc->worker_thread()),
      network_thread_(pc->network_thread()),
      invoker_(new rtc::AsyncInvoker()),
      cache_lifetime_us_(cache_lifetime_us) {
  if (rtc::Signal<DataChannel*>* created = pc_->SignalDataChannelCreated())
    created->Connect(this, &RTCStatsCollector::OnDataChannelCreated);
}

RTCStatsCollector::~RTCStatsCollector() {
  // Queued calls are dropped and running ones waited for before the signal
  // connections go (the base class drops them after this body).
  invoker_.reset();
}

void RTCStatsCollector::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus RTCStatsCollector::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

bool RTCStatsCollector::HasOneRef() const {
  return ref_count_.load(std::memory_order_acquire) == 1;
}

bool RTCStatsCollector::AcceptRequest(
    const rtc::scoped_refptr<StatsReportCallback>& callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  if (!report_source) {
    if (callback) {
      callback->OnStatsDelivered(RTCStatsReport::Create(rtc::TimeUTCMicros()));
    }
    return false;
  }
  latest_.report_source = report_source;
  latest_.local_audio = local_audio;
  latest_.local_video = local_video;
  latest_.remote_audio = remote_audio;
  latest_.remote_video = remote_video;
  return true;
}

void RTCStatsCollector::GetStatsReport(
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  if (!AcceptRequest(callback, report_source, local_audio, local_video,
                     remote_audio, remote_video)) {
    return;
  }
  RequestInfo request;
  request.filter_mode = RequestInfo::kAll;
  request.callback = std::move(callback);
  GetStatsReportInternal(std::move(request));
}

void RTCStatsCollector::GetStatsReport(
    rtc::scoped_refptr<RtpSenderInterface> selector,
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  if (!AcceptRequest(callback, report_source, local_audio, local_video,
                     remote_audio, remote_video)) {
    return;
  }
  RequestInfo request;
  request.filter_mode = RequestInfo::kSenderSelector;
  request.callback = std::move(callback);
  request.sender_selector = std::move(selector);
  GetStatsReportInternal(std::move(request));
}

void RTCStatsCollector::GetStatsReport(
    rtc::scoped_refptr<RtpReceiverInterface> selector,
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  if (!AcceptRequest(callback, report_source, local_audio, local_video,
                     remote_audio, remote_video)) {
    return;
  }
  RequestInfo request;
  request.filter_mode = RequestInfo::kReceiverSelector;
  request.callback = std::move(callback);
  request.receiver_selector = std::move(selector);
  GetStatsReportInternal(std::move(request));
}

void RTCStatsCollector::GetStatsReport(
    const std::string& type,
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  if (!AcceptRequest(callback, report_source, local_audio, local_video,
                     remote_audio, remote_video)) {
    return;
  }
  RequestInfo request;
  request.filter_mode = RequestInfo::kAll;
  request.callback = std::move(callback);
  if (type == kAudioLevelType) {
    GetVexoAudioLevelReportInternal(false, std::move(request));
  } else if (type == kLocalAudioLevelType) {
    GetVexoAudioLevelReportInternal(true, std::move(request));
  }
  // Any other type: the request (and its callback reference) is dropped.
}

void RTCStatsCollector::GetStatsReportInternal(RequestInfo request) {
  requests_.push_back(std::move(request));
  const int64_t now_us = rtc::TimeMicros();
  if (cached_report_ && now_us - cache_timestamp_us_ <= cache_lifetime_us_) {
    std::vector<RequestInfo> requests;
    requests.swap(requests_);
    rtc::scoped_refptr<const RTCStatsReport> report = cached_report_;
    invoker_->AsyncInvoke<void>(
        rtc::Location("GetStatsReportInternal", kRtcStatsCollectorLogSource,
                      __LINE__),
        signaling_thread_,
        [this, report, requests = std::move(requests)]() mutable {
          DeliverReport(report, std::move(requests));
        });
    return;
  }
  if (num_pending_partial_reports_ != 0)
    return;

  const int64_t timestamp_us = rtc::TimeUTCMicros();
  num_pending_partial_reports_ = 2;
  partial_report_timestamp_us_ = now_us;
  gather_ = latest_;
  gather_.transport_names = pc_->GetTransportNames();

  invoker_->AsyncInvoke<void>(
      rtc::Location("GetStatsReportInternal", kRtcStatsCollectorLogSource,
                    __LINE__),
      network_thread_, [this, timestamp_us] {
        ProducePartialResultsOnNetworkThread(timestamp_us);
      });
  ProducePartialResultsOnSignalingThread(timestamp_us);
}

void RTCStatsCollector::GetVexoAudioLevelReportInternal(bool local_only,
                                                        RequestInfo request) {
  std::vector<RequestInfo> requests;
  requests.push_back(std::move(request));
  rtc::scoped_refptr<RTCStatsReport> report =
      RTCStatsReport::Create(rtc::TimeUTCMicros());
  ProduceAudioLevelReport(local_only, report->timestamp_us(), report.get());
  rtc::scoped_refptr<const RTCStatsReport> delivered(report);
  invoker_->AsyncInvoke<void>(
      rtc::Location("GetVexoAudioLevelReportInternal",
                    kRtcStatsCollectorLogSource, __LINE__),
      signaling_thread_,
      [this, delivered, requests = std::move(requests)]() mutable {
        DeliverReport(delivered, std::move(requests));
      });
}

void RTCStatsCollector::ProducePartialResultsOnSignalingThread(
    int64_t timestamp_us) {
  rtc::scoped_refptr<RTCStatsReport> report =
      RTCStatsReport::Create(timestamp_us);
  ProduceDataChannelStats(timestamp_us, report.get());
  ProduceMediaStreamStats(timestamp_us, report.get());
  ProduceLocalAudioTrackStats(timestamp_us, report.get());
  ProduceLocalVideoTrackStats(timestamp_us, report.get());
  ProduceRemoteAudioTrackStats(timestamp_us, report.get());
  ProduceRemoteVideoTrackStats(timestamp_us, report.get());
  ProducePeerConnectionStats(timestamp_us, report.get());
  AddPartialResults(report);
}

void RTCStatsCollector::ProducePartialResultsOnNetworkThread(
    int64_t timestamp_us) {
  rtc::scoped_refptr<RTCStatsReport> report =
      RTCStatsReport::Create(timestamp_us);
  std::map<std::string, TransportStats> transport_stats =
      pc_->GetTransportStatsByNames(gather_.transport_names);

  std::map<std::string, CertificateStatsPair> certificates;
  for (const auto& entry : transport_stats) {
    CertificateStatsPair pair;
    rtc::scoped_refptr<rtc::RTCCertificate> local;
    if (pc_->GetLocalCertificate(entry.first, &local) && local)
      pair.local = local->GetSSLCertificateChain().GetStats();
    std::unique_ptr<rtc::SSLCertChain> remote =
        pc_->GetRemoteSSLCertChain(entry.first);
    if (remote)
      pair.remote = remote->GetStats();
    certificates.emplace(entry.first, std::move(pair));
  }

  for (const auto& entry : certificates) {
    if (entry.second.local)
      ProduceCertificateStats(timestamp_us, *entry.second.local, report.get());
    if (entry.second.remote) {
      ProduceCertificateStats(timestamp_us, *entry.second.remote, report.get());
    }
  }
  ProduceCodecStats(timestamp_us, report.get());
  ProducePerformanceStats(timestamp_us, report.get());
  ProducePerfControllerStats(timestamp_us, report.get());
  ProduceIceCandidateAndPairStats(timestamp_us, transport_stats, report.get());
  ProduceOutboundAudioRtpStats(timestamp_us, report.get());
  ProduceOutboundVideoRtpStats(timestamp_us, report.get());
  ProduceInboundAudioRtpStats(timestamp_us, report.get());
  ProduceInboundVideoRtpStats(timestamp_us, report.get());
  ProduceTransportStats(timestamp_us, transport_stats, certificates,
                        report.get());
  AddPartialResults(report);
}

void RTCStatsCollector::AddPartialResults(
    const rtc::scoped_refptr<RTCStatsReport>& report) {
  if (signaling_thread_->IsCurrent()) {
    AddPartialResults_s(report);
    return;
  }
  invoker_->AsyncInvoke<void>(
      rtc::Location("AddPartialResults", kRtcStatsCollectorLogSource, __LINE__),
      signaling_thread_, [this, report] { AddPartialResults_s(report); });
}

void RTCStatsCollector::AddPartialResults_s(
    rtc::scoped_refptr<RTCStatsReport> report) {
  if (!partial_report_)
    partial_report_ = report;
  else
    partial_report_->TakeMembersFrom(report);
  if (num_pending_partial_reports_ == 0 || --num_pending_partial_reports_ != 0)
    return;
  cache_timestamp_us_ = partial_report_timestamp_us_;
  cached_report_ = partial_report_;
  partial_report_ = nullptr;
  TRACE_EVENT_INSTANT1("webrtc_stats", "webrtc_stats", "report",
                       cached_report_->ToJson());
  std::vector<RequestInfo> requests;
  requests.swap(requests_);
  DeliverReport(cached_report_, std::move(requests));
}

void RTCStatsCollector::DeliverReport(
    rtc::scoped_refptr<const RTCStatsReport> report,
    std::vector<RequestInfo> requests) {
  for (RequestInfo& request : requests) {
    if (!request.callback)
      continue;
    if (request.filter_mode == RequestInfo::kAll) {
      request.callback->OnStatsDelivered(report);
      continue;
    }
    std::vector<std::string> ids;
    std::optional<int> number;
    const char* rtp_type = nullptr;
    bool is_local = false;
    if (request.filter_mode == RequestInfo::kSenderSelector) {
      number = SelectorAttachmentNumber(request.sender_selector.get());
      rtp_type = RTCOutboundRtpStreamStats::kType;
      is_local = true;
    } else {
      number = SelectorAttachmentNumber(request.receiver_selector.get());
      rtp_type = RTCInboundRtpStreamStats::kType;
    }
    if (number) {
      const std::string track_id =
          RTCMediaStreamTrackStatsId(is_local, static_cast<uint32_t>(*number));
      for (const RTCStats& stats : *report) {
        if (stats.type() != rtp_type)
          continue;
        const auto& rtp = static_cast<const RTCRtpStreamStats&>(stats);
        if (rtp.track_id.is_defined() && *rtp.track_id == track_id)
          ids.push_back(stats.id());
      }
    }
    rtc::scoped_refptr<RTCStatsReport> filtered;
    if (ids.empty())
      filtered = RTCStatsReport::Create(report->timestamp_us());
    else
      filtered = TakeReferencedStats(report->Copy(), ids);
    request.callback->OnStatsDelivered(filtered);
  }
}

void RTCStatsCollector::ClearCachedStatsReport() {
  cached_report_ = nullptr;
}

void RTCStatsCollector::WaitForPendingRequest() {
  while (num_pending_partial_reports_ != 0) {
    rtc::Thread::Current()->ProcessMessages(0);
    if (num_pending_partial_reports_ != 0)
      rtc::Thread::SleepMs(1);
  }
}

void RTCStatsCollector::OnDataChannelCreated(DataChannel* channel) {
  channel->SignalClosed.Connect(this, &RTCStatsCollector::OnDataChannelClosed);
}

void RTCStatsCollector::OnDataChannelOpened(DataChannel* channel) {
  opened_data_channels_.insert(reinterpret_cast<uintptr_t>(channel));
  ++data_channels_opened_;
}

void RTCStatsCollector::OnDataChannelClosed(DataChannel* channel) {
  if (opened_data_channels_.erase(reinterpret_cast<uintptr_t>(channel)))
    ++data_channels_closed_;
}

void RTCStatsCollector::CollectReport(
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  GetStatsReport(std::move(callback), report_source, local_audio, local_video,
                 remote_audio, remote_video);
}

void RTCStatsCollector::CollectSenderReport(
    rtc::scoped_refptr<RtpSenderInterface> sender,
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  GetStatsReport(std::move(sender), std::move(callback), report_source,
                 local_audio, local_video, remote_audio, remote_video);
}

void RTCStatsCollector::CollectReceiverReport(
    rtc::scoped_refptr<RtpReceiverInterface> receiver,
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  GetStatsReport(std::move(receiver), std::move(callback), report_source,
                 local_audio, local_video, remote_audio, remote_video);
}

void RTCStatsCollector::CollectNamedReport(
    const std::string& kind,
    rtc::scoped_refptr<StatsReportCallback> callback,
    NBRReportManager* report_source,
    const std::vector<TrackInfo>& local_audio,
    const std::vector<TrackInfo>& local_video,
    const std::vector<TrackInfo>& remote_audio,
    const std::vector<TrackInfo>& remote_video) {
  GetStatsReport(kind, std::move(callback), report_source, local_audio,
                 local_video, remote_audio, remote_video);
}

}  // namespace vexo
