#include "media_engine/rtp_rtcp/nbr_net_rtcp_sender.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/dlrr.h"
#include "media_engine/rtp_rtcp/extended_reports.h"
#include "media_engine/rtp_rtcp/fir.h"
#include "media_engine/rtp_rtcp/first_rtp_fb.h"
#include "media_engine/rtp_rtcp/frame_ack.h"
#include "media_engine/rtp_rtcp/mlos.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/net_feedback.h"
#include "media_engine/rtp_rtcp/net_quality_reports.h"
#include "media_engine/rtp_rtcp/performance_notify.h"
#include "media_engine/rtp_rtcp/pli.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/rtcp_ntp_time.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"
#include "media_engine/rtp_rtcp/system_info_feedback.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace nbr {
namespace nbr_net_rtcp_sender {

constexpr uint32_t kRandomModulus = 2147483647u;
constexpr uint32_t kXrBits = 0x42C0000u;
constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kStatisticsRefreshNs = 1000000000;
constexpr uint32_t kDefaultRrtrVideoSsrc = 1;
constexpr uint32_t kDefaultRrtrSsrc = 0xFA17FA17u;

struct FragmentSink {
  std::vector<std::vector<uint8_t>>* fragments;
};

void CollectFragment(void* context, const uint8_t* data, size_t length) {
  auto* sink = static_cast<FragmentSink*>(context);
  sink->fragments->emplace_back(data, data + length);
}

template <typename T>
T EntryOrZero(const std::vector<T>& values, size_t index) {
  return index < values.size() ? values[index] : T();
}

uint16_t CapSystemValue(double value) {
  if (!(value > 0))
    return 0;
  return static_cast<uint16_t>(std::min(value, 65535.0));
}

}  // namespace nbr_net_rtcp_sender

NBRNetRtcpSender::NBRNetRtcpSender(uint32_t pipeline_id,
                                   std::shared_ptr<NbrClock> clock,
                                   NBRGlobalContext* global_context,
                                   Scheduler scheduler,
                                   int32_t ssrc_index)
    : clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()),
      global_context_(global_context),
      pipeline_id_(pipeline_id),
      ssrc_index_(ssrc_index),
      scheduler_(std::move(scheduler)) {
  last_statistics_refresh_ns_ = NowNs();
  const int32_t id = static_cast<int32_t>(pipeline_id);
  if (global_context_) {
    network_context_ = global_context_->find_network_context(pipeline_id);
    network_statistics_ = global_context_->find_network_statistics(pipeline_id);
    jitter_statistics_ =
        global_context_->find_audio_jitter_buffer_statistics(id);
    video_recv_context_ =
        global_context_->find_video_recv_subpipeline_context(id);
    video_track_statistics_ =
        global_context_->find_video_receive_track_statistics_group(id);
    extended_key_frame_request_ =
        global_context_->config().extended_key_frame_request;
  }
  const uint32_t seed =
      static_cast<uint32_t>(static_cast<uint64_t>(NowNs()) & 0xFFFFFFFFu) %
      nbr_net_rtcp_sender::kRandomModulus;
  random_state_ = seed == 0 ? 1 : seed;
  next_report_time_ns_ = NowNs();
  int32_t media_kind = 0;
  if (network_context_) {
    is_sender_ = network_context_->is_sender;
    rrtr_enabled_ = network_context_->rrtr_enabled;
    sys_feedback_enabled_ = network_context_->sys_feedback_enabled;
    frame_ack_enabled_ = network_context_->frame_ack_enabled;
    media_kind = network_context_->media_kind;
  }
  uint16_t audio_interval = 5000;
  uint16_t video_interval = 1000;
  if (global_context_) {
    const NBRGlobalConfig& config = global_context_->config();
    net_quality_report_enabled_ = config.net_quality_report_enabled;
    idle_report_switch_a_ = config.idle_report_switch_a;
    idle_report_switch_b_ = config.idle_report_switch_b;
    xr_stream_bitrate_enabled_ = config.xr_stream_bitrate_enabled;
    audio_interval = config.audio_report_interval_ms;
    video_interval = config.video_report_interval_ms;
  }
  if (media_kind == 1) {
    if (net_quality_report_enabled_) {
      report_interval_ms_ = (idle_report_switch_a_ && idle_report_switch_b_)
                                ? audio_interval
                                : 2000;
    } else {
      report_interval_ms_ = audio_interval;
    }
  } else {
    report_interval_ms_ = video_interval;
  }
  if (net_quality_report_enabled_ && global_context_) {
    NBRNetworkStatisticsGroup& group =
        global_context_->network_statistics_group();
    group.quality_octet = 0;
    group.lnqr_value = 0;
  }
}

NBRNetRtcpSender::~NBRNetRtcpSender() {
  // Waits for an operation in progress.
  std::lock_guard<std::mutex> lock(mutex_);
}

void NBRNetRtcpSender::SetSendCallback(SendCallback callback) {
  std::swap(send_callback_, callback);
}

void NBRNetRtcpSender::Start() {
  int64_t delay_ms = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!is_sender_) {
      delay_ms = static_cast<int64_t>(report_interval_ms_ * NextRandomFactor());
    }
    next_report_time_ns_ = NowNs() + delay_ms * nbr_net_rtcp_sender::kNsPerMs;
  }
  if (scheduler_)
    scheduler_([this] { Process(); }, delay_ms);
}

void NBRNetRtcpSender::Process() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!send_callback_)
    return;
  const int64_t now_ms = NowNs() / nbr_net_rtcp_sender::kNsPerMs;
  if (now_ms + 100 < next_report_time_ns_ / nbr_net_rtcp_sender::kNsPerMs)
    return;
  Deliver(BuildCompound(true));
}

void NBRNetRtcpSender::SendBye() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < 2; ++i) {
    AddRequest(kBye, true);
    SendNowLocked();
  }
}

void NBRNetRtcpSender::RequestKeyFrame(bool force_fir) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (global_context_) {
    extended_key_frame_request_ =
        global_context_->config().extended_key_frame_request;
  }
  const bool fir_allowed =
      (video_recv_context_ &&
       video_recv_context_->key_frame_request_value == 0) ||
      force_fir;
  AddRequest(fir_allowed && extended_key_frame_request_ ? kFir : kPli, true);
  SendNowLocked();
}

void NBRNetRtcpSender::SendNack(const std::vector<uint16_t>& sequence_numbers,
                                bool fec) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<uint16_t>& list = fec ? fec_nacks_ : media_nacks_;
  list.insert(list.end(), sequence_numbers.begin(), sequence_numbers.end());
  AddRequest(kNack, true);
  SendNowLocked();
}

void NBRNetRtcpSender::SendFirstRtpFeedback() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (is_sender_)
    return;
  AddRequest(kFirstRtpFb, true);
  // Goes out with a full periodic report, which also reschedules.
  if (send_callback_)
    Deliver(BuildCompound(true));
}

void NBRNetRtcpSender::SendTransportFeedback(
    std::unique_ptr<TransportFeedback> packet,
    bool with_system_info) {
  if (!packet)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!send_callback_)
    return;
  CompoundPacket compound;
  compound.Append(packet.get());
  SystemInfoFeedback system_info;
  if (with_system_info && sys_feedback_enabled_) {
    system_info.SetSsrc(network_context_ ? network_context_->ssrc : 0);
    system_info.SetCounter(system_info_counter_++);
    const double process_cpu =
        global_context_ ? global_context_->process_cpu_usage.load() : 0.0;
    const double system_cpu =
        global_context_ ? global_context_->system_cpu_usage.load() : 0.0;
    const double memory_mb =
        global_context_ ? global_context_->memory_footprint_mb.load() : 0.0;
    system_info.AddItem(1,
                        nbr_net_rtcp_sender::CapSystemValue(process_cpu * 100));
    system_info.AddItem(2,
                        nbr_net_rtcp_sender::CapSystemValue(system_cpu * 100));
    system_info.AddItem(3, nbr_net_rtcp_sender::CapSystemValue(memory_mb));
    compound.Append(&system_info);
  }
  std::vector<std::vector<uint8_t>> fragments;
  nbr_net_rtcp_sender::FragmentSink sink{&fragments};
  compound.Build(kRtcpMaxDatagramSize, &sink,
                 &nbr_net_rtcp_sender::CollectFragment);
  Deliver(fragments);
}

void NBRNetRtcpSender::SetRemb(int64_t bitrate_bps,
                               const std::vector<uint32_t>& ssrcs) {
  std::lock_guard<std::mutex> lock(mutex_);
  remb_bitrate_bps_ = bitrate_bps;
  remb_ssrcs_ = ssrcs;
  AddRequest(kRemb, true);
  SendNowLocked();
}

void NBRNetRtcpSender::SendNetFeedback() {
  std::lock_guard<std::mutex> lock(mutex_);
  AddRequest(kNetFeedback, true);
  SendNowLocked();
}

void NBRNetRtcpSender::SetFrameAck(const std::vector<uint16_t>& values,
                                   uint8_t state_flag0,
                                   uint8_t state_flag2,
                                   uint32_t state_level,
                                   std::optional<uint16_t> last_rtp_seq) {
  std::lock_guard<std::mutex> lock(mutex_);
  ack_values_ = values;
  ack_state_flag0_ = state_flag0;
  ack_state_flag2_ = state_flag2;
  ack_state_level_ = state_level;
  ack_last_rtp_seq_ = last_rtp_seq;
  AddRequest(kFrameAck, true);
  SendNowLocked();
}

void NBRNetRtcpSender::SetStreamBitrates(
    const std::map<uint32_t, StreamBitrateEntry>& table) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!is_sender_)
    return;
  stream_bitrates_ = table;
  stream_bitrate_pending_ = true;
  AddRequest(kXrStreamBitrate, true);
  SendNowLocked();
}

void NBRNetRtcpSender::SetTargetBitrate(int32_t /*bitrate*/,
                                        int32_t /*second*/,
                                        int32_t /*third*/) {}

void NBRNetRtcpSender::OnRrtrReceived(const RrtrInfo& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (rrtr_records_.size() > kMaxRrtrRecords - 1)
    rrtr_records_.pop_front();
  rrtr_records_.push_back(record);
}

void NBRNetRtcpSender::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  media_nacks_.clear();
  fec_nacks_.clear();
  rrtr_records_.clear();
  target_bitrates_[0] = -1;
  performance_notify_counter_ = 0;
  system_info_counter_ = 0;
  net_feedback_counter_ = 0;
  last_net_feedback_[0] = last_net_feedback_[1] = last_net_feedback_[2] = 0;
}

int64_t NBRNetRtcpSender::next_report_time_ns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_report_time_ns_;
}

bool NBRNetRtcpSender::HasRequest(uint32_t type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.count(type) != 0;
}

void NBRNetRtcpSender::AddRequest(uint32_t type, bool one_shot) {
  if (requests_.count(type))
    return;
  const uint32_t key = (type & nbr_net_rtcp_sender::kXrBits) ? kXrGroup : type;
  requests_[key] = one_shot;
}

bool NBRNetRtcpSender::RemoveRequest(uint32_t type, bool force) {
  auto it = requests_.find(type);
  if (it == requests_.end() || !(force || it->second))
    return false;
  requests_.erase(it);
  return true;
}

void NBRNetRtcpSender::SendNowLocked() {
  if (!send_callback_)
    return;
  Deliver(BuildCompound(false));
}

void NBRNetRtcpSender::Deliver(
    const std::vector<std::vector<uint8_t>>& fragments) {
  if (!send_callback_)
    return;
  for (const std::vector<uint8_t>& fragment : fragments)
    send_callback_(fragment);
}

std::vector<std::vector<uint8_t>> NBRNetRtcpSender::BuildCompound(
    bool periodic) {
  if (is_sender_ && network_context_) {
    const size_t index = static_cast<size_t>(ssrc_index_);
    int64_t capture_ms = 0;
    {
      std::lock_guard<std::mutex> lock(network_context_->send_timing_mutex);
      last_rtp_timestamp_ = nbr_net_rtcp_sender::EntryOrZero(
          network_context_->last_rtp_timestamps, index);
      capture_ms = nbr_net_rtcp_sender::EntryOrZero(
          network_context_->last_capture_times_ms, index);
    }
    if (capture_ms != 0)
      last_capture_time_ms_ = static_cast<int32_t>(capture_ms);
  }
  if (periodic) {
    const bool silent_profile =
        global_context_ && global_context_->channel_profile() == 5 &&
        last_rtp_timestamp_ == 0 && last_capture_time_ms_ == 0;
    if (!silent_profile)
      AddRequest(is_sender_ ? kSenderReport : kReceiverReport, true);
    if (!is_sender_ && rrtr_enabled_)
      AddRequest(kXrReceiverTime, true);
    if (!rrtr_records_.empty())
      AddRequest(kXrDlrr, true);
    if (last_capture_time_ms_ != 0 && is_sender_ && net_quality_report_enabled_)
      AddRequest(kNetQualityReport, true);
    if (idle_report_switch_a_ && idle_report_switch_b_)
      SuppressIdleReports();
  }

  PacketList packets;
  for (auto it = requests_.begin(); it != requests_.end();) {
    const uint32_t type = it->first;
    ++it;
    if (type == kBye)
      continue;
    BuildRequest(type, &packets);
  }
  if (requests_.count(kBye))
    BuildRequest(kBye, &packets);

  std::vector<std::vector<uint8_t>> fragments;
  if (!packets.empty()) {
    CompoundPacket compound;
    for (const std::unique_ptr<RtcpPacket>& packet : packets)
      compound.Append(packet.get());
    nbr_net_rtcp_sender::FragmentSink sink{&fragments};
    compound.Build(kRtcpMaxDatagramSize, &sink,
                   &nbr_net_rtcp_sender::CollectFragment);
  }

  if (periodic) {
    const double factor = NextRandomFactor();
    const int64_t delay_ms = static_cast<int64_t>(report_interval_ms_ * factor);
    next_report_time_ns_ = NowNs() + delay_ms * nbr_net_rtcp_sender::kNsPerMs;
    if (scheduler_)
      scheduler_([this] { Process(); }, delay_ms);
  }
  return fragments;
}

std::optional<uint32_t> NBRNetRtcpSender::RtcpSsrcAt(size_t index,
                                                     uint32_t kind) {
  if (network_context_ && index < network_context_->rtcp_ssrcs.size())
    return network_context_->rtcp_ssrcs[index];
  if (missing_ssrc_logged_.insert(kind).second) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "rtcp sender of pipeline " << pipeline_id_ << " has no RTCP SSRC "
        << index << " for request " << kind;
  }
  return std::nullopt;
}

uint32_t NBRNetRtcpSender::ReportRate() const {
  if (!network_context_)
    return 0;
  if (network_context_->media_kind == 2)
    return 90;
  return static_cast<uint32_t>(network_context_->clock_rate / 1000);
}

void NBRNetRtcpSender::BuildRequest(uint32_t type, PacketList* packets) {
  const uint32_t remote_ssrc = network_context_ ? network_context_->ssrc : 0;
  switch (type) {
    case kSenderReport:
      BuildSenderReport(packets);
      break;
    case kReceiverReport:
      BuildReceiverReport(packets);
      break;
    case kBye: {
      std::optional<uint32_t> own = OwnSsrc(type);
      if (!own)
        break;
      auto bye = std::make_unique<Bye>();
      bye->SetSenderSsrc(*own);
      if (network_context_)
        bye->SetCsrcs(network_context_->csrc_list);
      packets->push_back(std::move(bye));
      break;
    }
    case kPli: {
      std::optional<uint32_t> own = OwnSsrc(type);
      if (!own)
        break;
      auto pli = std::make_unique<Pli>();
      pli->SetSenderSsrc(*own);
      pli->SetMediaSsrc(remote_ssrc);
      pli->SetHasExtension(extended_key_frame_request_);
      if (extended_key_frame_request_ && video_recv_context_) {
        pli->SetExtensionValue(static_cast<uint32_t>(
            video_recv_context_->key_frame_request_value));
      }
      packets->push_back(std::move(pli));
      if (network_statistics_)
        ++network_statistics_->pli_sent_count;
      break;
    }
    case kNack:
      BuildNack(packets);
      break;
    case kFir: {
      std::optional<uint32_t> own = OwnSsrc(type);
      if (!own)
        break;
      ++fir_sequence_number_;
      auto fir = std::make_unique<Fir>();
      fir->SetSenderSsrc(*own);
      fir->AddRequestTo(remote_ssrc,
                        static_cast<uint8_t>(fir_sequence_number_ & 0xFF));
      packets->push_back(std::move(fir));
      if (network_statistics_)
        ++network_statistics_->fir_sent_count;
      break;
    }
    case kNetFeedback:
      BuildNetFeedback(packets);
      break;
    case kRemb: {
      auto remb = std::make_unique<Remb>();
      remb->SetSenderSsrc(remote_ssrc);
      remb->SetBitrateBps(static_cast<uint64_t>(
          std::max<int64_t>(remb_bitrate_bps_, kMinRembBitrateBps)));
      remb->SetSsrcs(remb_ssrcs_);
      packets->push_back(std::move(remb));
      break;
    }
    case kFirstRtpFb: {
      std::optional<uint32_t> first = FirstSsrc(type);
      if (!first)
        break;
      auto feedback = std::make_unique<FirstRtpFb>();
      feedback->SetSenderSsrc(*first);
      feedback->SetMediaSsrc(remote_ssrc);
      feedback->SetFirstFlags(0);
      const int32_t kind = network_context_ ? network_context_->media_kind : 0;
      if (kind == 2)
        feedback->SetIsVideo(1);
      else if (kind == 1)
        feedback->SetIsVideo(0);
      feedback->SetFirstValue(0);
      packets->push_back(std::move(feedback));
      break;
    }
    case kNetQualityReport: {
      std::optional<uint32_t> own = OwnSsrc(type);
      if (!own || !global_context_)
        break;
      NBRNetworkStatisticsGroup& group =
          global_context_->network_statistics_group();
      Rnqr rnqr;
      rnqr.rnqr_a = group.quality_octet;
      rnqr.rnqr_b = group.lnqr_value;
      if (network_statistics_) {
        rnqr.rnqr_c = static_cast<uint16_t>(
            network_statistics_->quality_average.TakeAverage() / 1000);
      }
      auto report = std::make_unique<NetQualityReports>();
      report->SetSenderSsrc(*own);
      report->SetRnqr(rnqr);
      packets->push_back(std::move(report));
      break;
    }
    case kFrameAck: {
      std::optional<uint32_t> first = FirstSsrc(type);
      if (!first)
        break;
      auto ack = std::make_unique<FrameAck>();
      ack->SetSenderSsrc(*first);
      ack->SetMediaSsrc(remote_ssrc);
      ack->AddAckList(ack_values_);
      ack->SetStateLevel(static_cast<uint8_t>(ack_state_level_));
      ack->SetStateFlag0(ack_state_flag0_);
      ack->SetStateFlag2(ack_state_flag2_);
      if (ack_last_rtp_seq_)
        ack->SetLastRtpSeq(*ack_last_rtp_seq_);
      packets->push_back(std::move(ack));
      break;
    }
    case kXrGroup:
      BuildExtendedReports(packets);
      break;
    default:
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "receive unknow rtcp packet type " << type;
      break;
  }
  // Removed even when nothing was built.
  RemoveRequest(type, false);
}

void NBRNetRtcpSender::BuildSenderReport(PacketList* packets) {
  std::optional<uint32_t> own = OwnSsrc(kSenderReport);
  if (!own || !network_context_)
    return;
  const size_t index = static_cast<size_t>(ssrc_index_);
  const uint32_t rate = ReportRate();
  auto report = std::make_unique<SenderReport>();
  report->SetSenderSsrc(*own);
  bool recorded = false;
  int64_t capture_ms = 0;
  uint32_t recorded_rtp_timestamp = 0;
  {
    std::lock_guard<std::mutex> lock(network_context_->send_timing_mutex);
    recorded = network_context_->use_recorded_capture;
    capture_ms = nbr_net_rtcp_sender::EntryOrZero(
        network_context_->capture_ntp_times_ms, index);
    recorded_rtp_timestamp = nbr_net_rtcp_sender::EntryOrZero(
        network_context_->last_rtp_timestamps, index);
  }
  if (recorded) {
    report->SetNtp(MonotonicUsToNtp(capture_ms * 1000));
    report->SetRtpTimestamp(recorded_rtp_timestamp);
  } else {
    const int64_t now_us = NowUs();
    report->SetNtp(MonotonicUsToNtp(now_us));
    const uint32_t elapsed_ms = static_cast<uint32_t>((now_us + 500) / 1000) -
                                static_cast<uint32_t>(last_capture_time_ms_);
    report->SetRtpTimestamp(last_rtp_timestamp_ + rate * elapsed_ms);
  }
  if (last_capture_time_ms_ != 0 && network_statistics_) {
    std::lock_guard<std::mutex> lock(network_statistics_->send_counts_mutex);
    report->SetPacketCount(nbr_net_rtcp_sender::EntryOrZero(
        network_statistics_->packets_sent, index));
    report->SetOctetCount(nbr_net_rtcp_sender::EntryOrZero(
        network_statistics_->octets_sent, index));
  } else {
    report->SetPacketCount(0);
    report->SetOctetCount(0);
  }
  packets->push_back(std::move(report));
  auto sdes = std::make_unique<Sdes>();
  sdes->AddCName(*own, network_context_->cname);
  packets->push_back(std::move(sdes));
}

void NBRNetRtcpSender::BuildReceiverReport(PacketList* packets) {
  std::optional<uint32_t> own = OwnSsrc(kReceiverReport);
  if (!own || !network_context_)
    return;
  auto report = std::make_unique<ReceiverReport>();
  report->SetSenderSsrc(*own);
  // The block describes the stream received: its source is the remote
  // SSRC (the RTCP SSRC list holds the local one), or the sender cannot
  // tell which of its streams the loss and delay belong to.
  ReportBlock block;
  MakeReportBlock(&block,
                  network_context_->ssrc != 0 ? network_context_->ssrc : *own);
  report->AddReportBlock(block);
  packets->push_back(std::move(report));
  auto sdes = std::make_unique<Sdes>();
  sdes->AddCName(*own, network_context_->cname);
  packets->push_back(std::move(sdes));

  const uint32_t remote_ssrc = network_context_->ssrc;
  if (statistics_.burst_loss != 0) {
    std::optional<uint32_t> first = FirstSsrc(kReceiverReport);
    if (first) {
      uint32_t value = static_cast<uint32_t>(statistics_.burst_loss);
      if (jitter_statistics_) {
        const uint32_t ratio =
            static_cast<uint32_t>(jitter_statistics_->mlos_ratio * 100);
        value = (value & 0x00FFFFFFu) | ((ratio & 0xFFu) << 24);
      }
      auto mlos = std::make_unique<Mlos>();
      mlos->SetSenderSsrc(*first);
      mlos->SetMediaSsrc(remote_ssrc);
      mlos->SetMaxLoss(value);
      packets->push_back(std::move(mlos));
    }
  }
  if (video_track_statistics_) {
    auto notify = std::make_unique<PerformanceNotify>();
    notify->SetSsrc(remote_ssrc);
    notify->SetName(performance_notify_counter_++);
    const int level =
        video_track_statistics_->level_samples
            ? video_track_statistics_->level_samples->Average(2000)
            : 0;
    // The decode node renames its decoder on its own thread, under the
    // statistics' text mutex.
    std::string decoder_name;
    {
      std::lock_guard<std::mutex> lock(
          video_track_statistics_->decode.text_mutex);
      decoder_name = video_track_statistics_->decoder_name;
    }
    notify->AddItem(
        decoder_name, level,
        video_track_statistics_->size_a * video_track_statistics_->size_b);
    packets->push_back(std::move(notify));
  }
}

void NBRNetRtcpSender::MakeReportBlock(ReportBlock* block,
                                       uint32_t source_ssrc) {
  const int64_t now_ns = NowNs();
  if (!statistics_taken_ || now_ns - last_statistics_refresh_ns_ >=
                                nbr_net_rtcp_sender::kStatisticsRefreshNs) {
    statistics_ =
        network_context_->receive_statistics.CalculateRtcpStatistics();
    last_statistics_refresh_ns_ = now_ns;
    statistics_taken_ = true;
  }
  block->SetMediaSsrc(source_ssrc);
  block->SetFractionLost(statistics_.fraction_lost);
  block->SetCumulativeLost(statistics_.cumulative_lost);

  const uint16_t value =
      static_cast<uint16_t>(statistics_.extended_highest_seq & 0xFFFF);
  if (last_extended_sequence_ < 0) {
    last_extended_sequence_ = value;
  } else {
    const uint16_t last_low =
        static_cast<uint16_t>(last_extended_sequence_ & 0xFFFF);
    const uint16_t forward = static_cast<uint16_t>(value - last_low);
    const bool newer = forward == 0x8000 ? value > last_low
                                         : (forward != 0 && forward < 0x8000);
    int64_t d = static_cast<int64_t>(value) - last_low;
    if (newer) {
      if (d < 0)
        d += 65536;
    } else if (d > 0 && last_extended_sequence_ + d > 65535) {
      d -= 65536;
    }
    last_extended_sequence_ += d;
  }
  block->SetExtHighestSeqNum(static_cast<uint32_t>(last_extended_sequence_));

  if (network_statistics_) {
    block->SetJitter(ReportRate() *
                     static_cast<uint32_t>(ReceiveJitterQ4ToUnits(
                         int64_t{network_statistics_->jitter_q4.load()})));
  }
  int64_t last_sr_receive_time_us = 0;
  uint32_t last_sr_compact_ntp = 0;
  {
    std::lock_guard<std::mutex> lock(network_context_->last_sr_mutex);
    last_sr_receive_time_us = network_context_->last_sr_receive_time_us;
    last_sr_compact_ntp = network_context_->last_sr_compact_ntp;
  }
  const uint64_t last_sr_ntp = MonotonicUsToNtp(last_sr_receive_time_us);
  if ((last_sr_ntp >> 32) != 0 && (last_sr_ntp & 0xFFFFFFFFu) != 0) {
    block->SetLastSr(last_sr_compact_ntp);
    block->SetDelayLastSr(CompactNtp(MonotonicUsToNtp(now_ns / 1000)) -
                          CompactNtp(last_sr_ntp));
  }
}

void NBRNetRtcpSender::BuildNack(PacketList* packets) {
  std::optional<uint32_t> first = FirstSsrc(kNack);
  if (!first || !network_context_) {
    media_nacks_.clear();
    fec_nacks_.clear();
    return;
  }
  auto take = [&](std::deque<uint16_t>* list, uint32_t media_ssrc) {
    while (!list->empty()) {
      const size_t before = list->size();
      const size_t count = std::min(before, kMaxNackItems);
      std::vector<uint16_t> ids(list->begin(), list->begin() + count);
      list->erase(list->begin(), list->begin() + count);
      auto nack = std::make_unique<Nack>();
      nack->SetSenderSsrc(*first);
      nack->SetMediaSsrc(media_ssrc);
      nack->SetPacketIds(std::move(ids));
      packets->push_back(std::move(nack));
      if (network_statistics_) {
        network_statistics_->nack_last_size = static_cast<int32_t>(before);
        network_statistics_->nack_total += static_cast<int32_t>(before);
        network_statistics_->nack_sent_packets += 1;
      }
    }
  };
  take(&media_nacks_, network_context_->ssrc);
  if (!fec_nacks_.empty()) {
    // FEC NACKs name the FEC stream's SSRC, the first of the FEC SSRCs
    // when the stream has them, else the first of its list.
    const std::vector<uint32_t>& fec_ssrcs = network_context_->fec_ssrcs.empty()
                                                 ? network_context_->ssrc_list
                                                 : network_context_->fec_ssrcs;
    if (fec_ssrcs.empty()) {
      // FEC mode 1 empties the SSRC list: nobody to address them to.
      if (missing_ssrc_logged_.insert(kNack | 1u).second) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "rtcp sender of pipeline " << pipeline_id_
            << " has no media SSRC for FEC NACKs";
      }
      fec_nacks_.clear();
    } else {
      take(&fec_nacks_, fec_ssrcs[0]);
    }
  }
}

void NBRNetRtcpSender::BuildNetFeedback(PacketList* packets) {
  uint8_t a = 0;
  uint8_t b = 0;
  uint8_t c = 0;
  if (network_statistics_) {
    a = static_cast<uint8_t>(
        static_cast<int32_t>(network_statistics_->feedback_ratio_a * 100));
    b = static_cast<uint8_t>(
        static_cast<int32_t>(network_statistics_->feedback_ratio_b * 100));
  }
  if (global_context_) {
    c = global_context_->network_statistics_group()
            .receive_loss_window.LossPercent();
  }
  if (a == 0 && b == 0 && c == 0 && last_net_feedback_[0] == 0 &&
      last_net_feedback_[1] == 0 && last_net_feedback_[2] == 0)
    return;
  std::optional<uint32_t> own = OwnSsrc(kNetFeedback);
  if (!own)
    return;
  auto feedback = std::make_unique<NetFeedback>();
  feedback->SetSsrc(*own);
  feedback->SetValues(a, b, c);
  feedback->SetName(net_feedback_counter_++, 7);
  last_net_feedback_[0] = a;
  last_net_feedback_[1] = b;
  last_net_feedback_[2] = c;
  packets->push_back(std::move(feedback));
}

void NBRNetRtcpSender::BuildExtendedReports(PacketList* packets) {
  std::optional<uint32_t> own = OwnSsrc(kXrGroup);
  if (!own || !network_context_)
    return;
  auto xr = std::make_unique<ExtendedReports>();
  xr->SetSenderSsrc(*own);
  bool has_block = false;
  if (!is_sender_ && rrtr_enabled_) {
    uint32_t sender = network_context_->local_rtcp_ssrc;
    if (sender == 0) {
      sender = network_context_->media_kind == 2
                   ? nbr_net_rtcp_sender::kDefaultRrtrVideoSsrc
                   : nbr_net_rtcp_sender::kDefaultRrtrSsrc;
    }
    xr->SetSenderSsrc(sender);
    Rrtr rrtr;
    rrtr.SetNtp(MonotonicUsToNtp(NowUs()));
    xr->SetRrtr(rrtr);
    has_block = true;
  }
  const uint32_t now_compact = CompactNtp(MonotonicUsToNtp(NowUs()));
  for (size_t i = 0; i < kMaxDlrrItems && !rrtr_records_.empty(); ++i) {
    const RrtrInfo& record = rrtr_records_.front();
    xr->AddDlrrItem(DlrrItem(record.remote_ssrc, record.rrtr_compact_ntp,
                             now_compact - record.receive_compact_ntp));
    rrtr_records_.pop_front();
    has_block = true;
  }
  if (xr_stream_bitrate_enabled_ && stream_bitrate_pending_) {
    StreamBitrate bitrate;
    for (const auto& entry : stream_bitrates_) {
      bitrate.AddItem(
          entry.first,
          static_cast<int32_t>(entry.second.second_bitrate_bps / 1000),
          static_cast<int32_t>(entry.second.first_bitrate_bps / 1000));
    }
    xr->SetStreamBitrate(bitrate);
    stream_bitrate_pending_ = false;
    has_block = true;
  }
  if (has_block)
    packets->push_back(std::move(xr));
}

void NBRNetRtcpSender::SuppressIdleReports() {
  if (!network_context_ || network_context_->media_kind == 1 ||
      !network_statistics_)
    return;
  if (is_sender_) {
    int64_t activity = 0;
    for (int32_t count : network_statistics_->send_activity_counts)
      activity += count;
    if (activity == 0) {
      RemoveRequest(kSenderReport, false);
      RemoveRequest(kNetQualityReport, false);
    }
  } else {
    const double rate = network_statistics_->receive_rate.Rate(2000);
    if (static_cast<int64_t>(rate / 1000) < 1)
      RemoveRequest(kReceiverReport, false);
  }
}

uint32_t NBRNetRtcpSender::NextRandom() {
  random_state_ =
      static_cast<uint32_t>((static_cast<uint64_t>(random_state_) * 48271u) %
                            nbr_net_rtcp_sender::kRandomModulus);
  return random_state_;
}

double NBRNetRtcpSender::NextRandomFactor() {
  const double x1 = NextRandom();
  const double x2 = NextRandom();
  const double u = ((x1 - 1) + (x2 - 1) * 2147483646.0) / 4.6116860098374533e18;
  return 0.5 + u * (1.5 - 0.5);
}

}  // namespace nbr
