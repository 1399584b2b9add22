// The collector's producers of the connection-wide objects: data channels,
// media streams and the peer connection on the signaling thread;
// certificates, codecs, performance, candidate pairs, candidates and
// transports on the network thread.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/stats/rtc_stats_collector.h"
#include "stats/model/rtcstats_objects.h"

namespace vexo {

namespace rtc_stats_connection_producers {

const char* DataChannelStateText(int32_t state) {
  switch (state) {
    case 0:
      return "connecting";
    case 1:
      return "open";
    case 2:
      return "closing";
    case 3:
      return "closed";
  }
  return "closed";
}

const char* PairStateText(int state) {
  switch (state) {
    case 0:
      return "waiting";
    case 1:
      return "in-progress";
    case 2:
      return "succeeded";
  }
  return "failed";
}

const char* DtlsStateText(int32_t state) {
  switch (state) {
    case 0:
      return "new";
    case 1:
      return "connecting";
    case 2:
      return "connected";
    case 3:
      return "closed";
  }
  return "failed";
}

std::string CandidateTypeText(const std::string& type) {
  if (type == "local")
    return "host";
  if (type == "stun")
    return "srflx";
  return type;  // "prflx" and "relay" keep their names.
}

const char* NetworkTypeText(int32_t type) {
  switch (type) {
    case 1:
      return "ethernet";
    case 2:
      return "wifi";
    case 4:
      return "cellular";
    case 8:
      return "vpn";
  }
  return "unknown";
}

const char* MediaKindText(int kind) {
  switch (kind) {
    case 0:
      return "audio";
    case 1:
      return "video";
  }
  return "data";
}

std::string CodecStatsId(const char* key,
                         uint32_t track_number,
                         bool outbound,
                         uint32_t payload_type) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "RTCCodec_%s%u_%s_%u", key, track_number,
           outbound ? "Outbound" : "Inbound", payload_type);
  return buf;
}

void AddCodecs(int64_t timestamp_us,
               const char* key,
               uint32_t track_number,
               bool outbound,
               const std::vector<NBRStatsCodec>& codecs,
               RTCStatsReport* report) {
  for (const NBRStatsCodec& codec : codecs) {
    std::string id =
        CodecStatsId(key, track_number, outbound, codec.payload_type);
    if (report->Get(id))
      continue;
    auto stats = std::make_unique<RTCCodecStats>(std::move(id), timestamp_us);
    stats->payload_type = codec.payload_type;
    stats->mime_type =
        std::string(MediaKindText(codec.media_kind)) + "/" + codec.name;
    if (codec.clock_rate)
      stats->clock_rate = *codec.clock_rate;
    report->AddStats(std::move(stats));
  }
}

}  // namespace rtc_stats_connection_producers

void RTCStatsCollector::ProduceDataChannelStats(int64_t timestamp_us,
                                                RTCStatsReport* report) const {
  for (const DataChannelStatsInfo& channel : pc_->GetDataChannelStats()) {
    char buf[1024];
    snprintf(buf, sizeof(buf), "RTCDataChannel_%d", channel.id);
    auto stats = std::make_unique<RTCDataChannelStats>(buf, timestamp_us);
    stats->label = channel.label;
    stats->protocol = channel.protocol;
    stats->datachannelid = channel.id;
    stats->state =
        rtc_stats_connection_producers::DataChannelStateText(channel.state);
    stats->messages_sent = channel.messages_sent;
    stats->bytes_sent = channel.bytes_sent;
    stats->messages_received = channel.messages_received;
    stats->bytes_received = channel.bytes_received;
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceMediaStreamStats(int64_t timestamp_us,
                                                RTCStatsReport* report) const {
  std::map<std::string, std::vector<std::string>> track_ids;
  auto add = [&track_ids](const std::vector<TrackInfo>& list, bool local) {
    for (const TrackInfo& info : list) {
      track_ids[info.stream_id].push_back(
          RTCMediaStreamTrackStatsId(local, info.track_id));
    }
  };
  add(gather_.local_audio, true);
  add(gather_.local_video, true);
  add(gather_.remote_audio, false);
  add(gather_.remote_video, false);
  for (auto& entry : track_ids) {
    std::string id = "RTCMediaStream_" + entry.first;
    if (id.size() > 1023)
      id.resize(1023);
    auto stats =
        std::make_unique<RTCMediaStreamStats>(std::move(id), timestamp_us);
    stats->stream_identifier = entry.first;
    stats->track_ids = std::move(entry.second);
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProducePeerConnectionStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  auto stats = std::make_unique<RTCPeerConnectionStats>("RTCPeerConnection",
                                                        timestamp_us);
  stats->data_channels_opened = data_channels_opened_;
  stats->data_channels_closed = data_channels_closed_;
  report->AddStats(std::move(stats));
}

void RTCStatsCollector::ProduceCertificateStats(
    int64_t timestamp_us,
    const rtc::SSLCertificateStats& certificate,
    RTCStatsReport* report) const {
  RTCCertificateStats* previous = nullptr;
  for (const rtc::SSLCertificateStats* cert = &certificate; cert;
       cert = cert->issuer.get()) {
    std::string id = "RTCCertificate_" + cert->fingerprint;
    if (report->Get(id))
      break;
    auto stats = std::make_unique<RTCCertificateStats>(id, timestamp_us);
    stats->fingerprint = cert->fingerprint;
    stats->fingerprint_algorithm = cert->fingerprint_algorithm;
    stats->base64_certificate = cert->base64_certificate;
    if (previous)
      previous->issuer_certificate_id = id;
    // The report owns the object from here on; the link to its issuer is
    // set through this pointer before the walk leaves it.
    previous = stats.get();
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceCodecStats(int64_t timestamp_us,
                                          RTCStatsReport* report) const {
  NBRReportManager* source = gather_.report_source;
  if (!source)
    return;
  using rtc_stats_connection_producers::AddCodecs;
  for (const TrackInfo& info : gather_.local_audio) {
    AudioSendStatsRecord record;
    if (source->GetAudioSendRecord(info.track_id, &record))
      AddCodecs(timestamp_us, "audio_sender", info.track_id, true,
                record.codecs, report);
  }
  for (const TrackInfo& info : gather_.local_video) {
    VideoSendStatsRecord record;
    if (source->GetVideoSendRecord(info.track_id, &record))
      AddCodecs(timestamp_us, "video_sender", info.track_id, true,
                record.codecs, report);
  }
  for (const TrackInfo& info : gather_.remote_audio) {
    AudioReceiveStatsRecord record;
    if (source->GetAudioReceiveRecord(info.track_id, &record))
      AddCodecs(timestamp_us, "audio_receiver", info.track_id, false,
                record.codecs, report);
  }
  for (const TrackInfo& info : gather_.remote_video) {
    VideoReceiveStatsRecord record;
    if (source->GetVideoReceiveRecord(info.track_id, &record))
      AddCodecs(timestamp_us, "video_receiver", info.track_id, false,
                record.codecs, report);
  }
}

void RTCStatsCollector::ProducePerformanceStats(int64_t timestamp_us,
                                                RTCStatsReport* report) const {
  NBRReportManager* source = gather_.report_source;
  if (!source)
    return;
  const PerformanceRecord& record = source->performance_record();
  auto stats =
      std::make_unique<RTCPerformanceStats>("RTCPerformance", timestamp_us);
#define VEXO_COPY_PERFORMANCE_MEMBER(Class, field, name) \
  stats->field = record.field;
  VEXO_PERFORMANCE_STATS_MEMBERS(VEXO_COPY_PERFORMANCE_MEMBER)
#undef VEXO_COPY_PERFORMANCE_MEMBER
  report->AddStats(std::move(stats));
}

void RTCStatsCollector::ProducePerfControllerStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  NBRReportManager* source = gather_.report_source;
  if (!source)
    return;
  const PerfControllerRecord& record = source->perf_controller_record();
  auto stats = std::make_unique<RTCPerfControllerStats>("RTCPerfController",
                                                        timestamp_us);
  stats->unit_limit_state = static_cast<int64_t>(record.unit_limit_state);
  stats->unit_global_state = static_cast<int64_t>(record.unit_global_state);
  stats->unit_local_state = static_cast<int64_t>(record.unit_local_state);
  report->AddStats(std::move(stats));
}

void RTCStatsCollector::ProduceIceCandidateAndPairStats(
    int64_t timestamp_us,
    const std::map<std::string, TransportStats>& transport_stats,
    RTCStatsReport* report) const {
  for (const auto& entry : transport_stats) {
    for (const TransportChannelStats& channel : entry.second.channel_stats) {
      const std::string transport_id =
          RTCTransportStatsId(entry.first, channel.component);
      for (const ConnectionInfo& info : channel.connection_infos) {
        NetworkMetaRecord meta;
        if (gather_.report_source)
          meta = gather_.report_source->GetNetworkMetaRecord();
        std::string id = "RTCIceCandidatePair_" + info.local_candidate.id() +
                         "_" + info.remote_candidate.id();
        if (id.size() > 4095)
          id.resize(4095);
        auto stats = std::make_unique<RTCIceCandidatePairStats>(std::move(id),
                                                                timestamp_us);
        stats->transport_id = transport_id;
        stats->local_candidate_id = ProduceIceCandidateStats(
            timestamp_us, info.local_candidate, true, transport_id, report);
        stats->remote_candidate_id = ProduceIceCandidateStats(
            timestamp_us, info.remote_candidate, false, transport_id, report);
        stats->state =
            rtc_stats_connection_producers::PairStateText(info.state);
        stats->priority = info.priority;
        stats->nominated = info.nominated;
        stats->writable = info.writable;
        stats->bytes_sent = info.sent_total_octets;
        stats->bytes_received = info.recv_total_octets;
        stats->total_round_trip_time =
            static_cast<double>(info.total_round_trip_time_ms) / 1000.0;
        if (info.current_round_trip_time_ms) {
          stats->current_round_trip_time =
              static_cast<double>(*info.current_round_trip_time_ms) / 1000.0;
        }
        stats->requests_received = info.recv_ping_requests;
        stats->requests_sent = info.sent_ping_requests_before_first_response;
        stats->responses_received = info.recv_ping_responses;
        stats->responses_sent = info.sent_ping_responses;
        stats->consent_requests_sent =
            info.sent_ping_requests_total -
            info.sent_ping_requests_before_first_response;
        stats->best_connection = info.best_connection;
        stats->standby_connection = info.standby_connection;
        stats->is_p2p = meta.is_p2p;
        report->AddStats(std::move(stats));
      }
    }
  }
}

std::string RTCStatsCollector::ProduceIceCandidateStats(
    int64_t timestamp_us,
    const Candidate& candidate,
    bool local,
    const std::string& transport_id,
    RTCStatsReport* report) const {
  std::string id = "RTCIceCandidate_" + candidate.id();
  if (id.size() > 1023)
    id.resize(1023);
  if (report->Get(id))
    return id;
  std::unique_ptr<RTCIceCandidateStats> stats;
  if (local) {
    stats = std::make_unique<RTCLocalIceCandidateStats>(id, timestamp_us);
    stats->network_type = rtc_stats_connection_producers::NetworkTypeText(
        candidate.network_type());
    if (candidate.type() == "relay")
      stats->relay_protocol = candidate.relay_protocol();
  } else {
    stats = std::make_unique<RTCRemoteIceCandidateStats>(id, timestamp_us);
  }
  stats->transport_id = transport_id;
  stats->ip = candidate.address().ipaddr().ToString();
  stats->port = candidate.address().port();
  stats->protocol = candidate.protocol();
  stats->candidate_type =
      rtc_stats_connection_producers::CandidateTypeText(candidate.type());
  stats->priority = static_cast<int32_t>(candidate.priority());
  report->AddStats(std::move(stats));
  return id;
}

void RTCStatsCollector::ProduceTransportStats(
    int64_t timestamp_us,
    const std::map<std::string, TransportStats>& transport_stats,
    const std::map<std::string, CertificateStatsPair>& certificates,
    RTCStatsReport* report) const {
  for (const auto& entry : transport_stats) {
    const std::string& name = entry.first;
    std::string rtcp_id;
    for (const TransportChannelStats& channel : entry.second.channel_stats) {
      if (channel.component == 2) {
        rtcp_id = RTCTransportStatsId(name, 2);
        break;
      }
    }
    std::string local_certificate_id;
    std::string remote_certificate_id;
    auto certs = certificates.find(name);
    if (certs != certificates.end()) {
      if (certs->second.local)
        local_certificate_id =
            "RTCCertificate_" + certs->second.local->fingerprint;
      if (certs->second.remote)
        remote_certificate_id =
            "RTCCertificate_" + certs->second.remote->fingerprint;
    }
    for (const TransportChannelStats& channel : entry.second.channel_stats) {
      auto stats = std::make_unique<RTCTransportStats>(
          RTCTransportStatsId(name, channel.component), timestamp_us);
      uint64_t bytes_sent = 0;
      uint64_t bytes_received = 0;
      uint32_t tx_cellular = 0;
      uint32_t rx_cellular = 0;
      stats->dtls_state =
          rtc_stats_connection_producers::DtlsStateText(channel.dtls_state);
      const std::vector<int32_t>& counters = channel.handshake_counters;
      auto counter = [&counters](size_t i) -> uint32_t {
        return i < counters.size() ? static_cast<uint32_t>(counters[i]) : 0;
      };
      stats->dtls_client_hellos = counter(0);
      stats->dtls_server_hellos = counter(1);
      stats->dtls_client_key_exchanges = counter(2);
      stats->dtls_server_key_exchanges = counter(3);
      stats->session_tickets = counter(4);
      for (const ConnectionInfo& info : channel.connection_infos) {
        bytes_sent += info.sent_total_octets;
        bytes_received += info.recv_total_octets;
        if (info.best_connection) {
          std::string pair_id = "RTCIceCandidatePair_" +
                                info.local_candidate.id() + "_" +
                                info.remote_candidate.id();
          if (pair_id.size() > 4095)
            pair_id.resize(4095);
          stats->selected_candidate_pair_id = pair_id;
          stats->transport_type = info.local_candidate.protocol();
        }
        if (info.local_candidate.network_type() == 4) {
          tx_cellular +=
              static_cast<uint32_t>(info.sent_octets_per_second >> 7);
          rx_cellular +=
              static_cast<uint32_t>(info.recv_octets_per_second >> 7);
        }
      }
      stats->bytes_sent = bytes_sent;
      stats->bytes_received = bytes_received;
      stats->tx_cellular_kbitrate = tx_cellular;
      stats->rx_cellular_kbitrate = rx_cellular;
      if (channel.component != 2 && !rtcp_id.empty())
        stats->rtcp_transport_stats_id = rtcp_id;
      if (!local_certificate_id.empty())
        stats->local_certificate_id = local_certificate_id;
      if (!remote_certificate_id.empty())
        stats->remote_certificate_id = remote_certificate_id;
      report->AddStats(std::move(stats));
    }
  }
}

}  // namespace vexo
