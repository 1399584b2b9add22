#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/rtp_rtcp/app.h"
#include "media_engine/rtp_rtcp/bye.h"
#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/extended_reports.h"
#include "media_engine/rtp_rtcp/feedback_stream_change.h"
#include "media_engine/rtp_rtcp/feedback_stream_count.h"
#include "media_engine/rtp_rtcp/fir.h"
#include "media_engine/rtp_rtcp/frame_ack.h"
#include "media_engine/rtp_rtcp/mlos.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_send_node.h"
#include "media_engine/rtp_rtcp/net_feedback.h"
#include "media_engine/rtp_rtcp/net_quality_reports.h"
#include "media_engine/rtp_rtcp/packet_loss.h"
#include "media_engine/rtp_rtcp/pli.h"
#include "media_engine/rtp_rtcp/receiver_report.h"
#include "media_engine/rtp_rtcp/remb.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/rtcp_ntp_time.h"
#include "media_engine/rtp_rtcp/sdes.h"
#include "media_engine/rtp_rtcp/sender_report.h"

namespace nbr {
namespace nbr_net_rtcp_recv_node {

constexpr int64_t kUnknownSummaryIntervalMs = 30000;
constexpr size_t kMaxChangeIds = 17;
constexpr uint32_t kDefaultVideoRtcpSsrc = 1;
constexpr uint32_t kDefaultRtcpSsrc = 0xFA17FA17u;

// Owns one datagram until the node's queue runs it; finds the node through
// its weak guard.
class DatagramTask : public NBRQueuedTask {
 public:
  DatagramTask(std::weak_ptr<NBRNetRtcpRecvNode::Guard> guard,
               std::unique_ptr<NBRBuffer> buffer)
      : guard_(std::move(guard)), buffer_(std::move(buffer)) {}
  bool Run() override {
    std::shared_ptr<NBRNetRtcpRecvNode::Guard> guard = guard_.lock();
    if (!guard)
      return true;
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (guard->node)
      guard->node->process_task(std::move(buffer_));
    return true;
  }

 private:
  std::weak_ptr<NBRNetRtcpRecvNode::Guard> guard_;
  std::unique_ptr<NBRBuffer> buffer_;
};

// a is newer than b (16-bit serial numbers; at exactly half the range the
// numerically larger one).
bool SequenceNewer(uint16_t a, uint16_t b) {
  const uint16_t forward = static_cast<uint16_t>(a - b);
  if (forward == 0x8000)
    return a > b;
  return forward != 0 && forward < 0x8000;
}

NbrMessageValue U32(uint32_t value) {
  return NbrMessageValue::FromUint32(value);
}

}  // namespace nbr_net_rtcp_recv_node

NBRNetRtcpRecvNode::NBRNetRtcpRecvNode(NBRNodeFactory* factory,
                                       const RtcpRecvNodeParams& params)
    : NBRNode(factory),
      task_queue_(params.task_queue),
      clock_(params.clock ? params.clock : std::make_shared<NbrSteadyClock>()),
      guard_(std::make_shared<Guard>()) {
  if (!task_queue_)
    task_queue_ = CreateNbrTaskQueue("NBRNetRtcpRecv", 0);
  guard_->node = this;
}

NBRNetRtcpRecvNode::~NBRNetRtcpRecvNode() {
  {
    std::lock_guard<std::mutex> lock(guard_->mutex);
    guard_->node = nullptr;
  }
  task_queue_.reset();
}

NBRInputPort* NBRNetRtcpRecvNode::create_input_port(
    const NBRPortParams& params) {
  rtcp_input_port_ = NBRNode::create_input_port(params);
  return rtcp_input_port_;
}

void NBRNetRtcpRecvNode::remove_input_port(NBRInputPort* /*port*/) {
  if (state() != kNull) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "release rtcp receive port before set state to null";
    return;
  }
  if (rtcp_input_port_ == nullptr)
    return;
  NBRNode::remove_input_port(rtcp_input_port_);
  rtcp_input_port_ = nullptr;
}

int32_t NBRNetRtcpRecvNode::on_state_change(int32_t /*from*/, int32_t to) {
  playing_.store(to == kPlaying, std::memory_order_release);
  return 0;
}

int32_t NBRNetRtcpRecvNode::on_push(NBRInputPort* /*port*/,
                                    std::unique_ptr<NBRBuffer>& buffer) {
  if (!buffer)
    return 0;
  task_queue_->post_task(std::make_unique<nbr_net_rtcp_recv_node::DatagramTask>(
      guard_, std::move(buffer)));
  return 0;
}

void NBRNetRtcpRecvNode::process_task(std::unique_ptr<NBRBuffer> buffer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!playing_.load(std::memory_order_acquire))
    return;
  if (handle_rtcp(*buffer) == -1)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "receive invalid RTCP packet";
}

int32_t NBRNetRtcpRecvNode::ProcessForTesting(const NBRBuffer& buffer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return handle_rtcp(buffer);
}

bool NBRNetRtcpRecvNode::add_pipeline(uint32_t pipeline_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NBRGlobalContext* context = NodePipelineContext(this);
  NBRNetworkContext* network =
      context ? context->find_network_context(pipeline_id) : nullptr;
  network_contexts_[pipeline_id] = network;
  network_statistics_[pipeline_id] =
      context ? context->find_network_statistics(pipeline_id) : nullptr;
  if (context == nullptr || network == nullptr)
    return true;
  network->use_filtered_offset = context->config().ntp_use_filtered_offset;
  network->SetFilterUpdateIntervalMs(context->config().ntp_filter_interval_ms);
  rtcp_counters_ = &context->network_statistics_group();
  const int32_t id = static_cast<int32_t>(pipeline_id);
  if (network->is_sender && network->media_kind == 1) {
    audio_send_contexts_[pipeline_id] =
        context->find_audio_send_subpipeline_context(id);
  } else if (network->is_sender && network->media_kind == 2) {
    video_send_contexts_[pipeline_id] =
        context->find_video_send_subpipeline_context(id);
    per_stream_key_frame_ = context->config().per_stream_key_frame;
  } else if (!network->is_sender && network->media_kind == 2) {
    video_recv_contexts_[pipeline_id] =
        context->find_video_recv_subpipeline_context(id);
  } else if (!network->is_sender && network->media_kind == 1) {
    audio_recv_contexts_[pipeline_id] =
        context->find_audio_recv_subpipeline_context(id);
  }
  RtcpRecvPipelineInfo& info = pipelines_[pipeline_id];
  for (uint32_t ssrc : info.ssrcs) {
    auto it = ssrc_pipelines_.find(ssrc);
    if (it == ssrc_pipelines_.end())
      continue;
    it->second.erase(pipeline_id);
    if (it->second.empty())
      ssrc_pipelines_.erase(it);
  }
  info.ssrcs.clear();
  std::vector<uint32_t> ssrcs = network->ssrc_list;
  ssrcs.push_back(network->ssrc);
  for (uint32_t ssrc : ssrcs) {
    info.ssrcs.insert(ssrc);
    ssrc_pipelines_[ssrc].insert(pipeline_id);
  }
  info.media_type = network->media_kind;
  info.is_sender = network->is_sender;
  return true;
}

bool NBRNetRtcpRecvNode::remove_pipeline(uint32_t pipeline_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = pipelines_.find(pipeline_id);
  if (it != pipelines_.end()) {
    for (uint32_t ssrc : it->second.ssrcs) {
      auto entry = ssrc_pipelines_.find(ssrc);
      if (entry != ssrc_pipelines_.end()) {
        entry->second.erase(pipeline_id);
        if (entry->second.empty())
          ssrc_pipelines_.erase(entry);
      }
      if (it->second.is_sender)
        fir_sequence_.erase(ssrc);
    }
    pipelines_.erase(it);
  }
  audio_recv_contexts_.erase(pipeline_id);
  video_recv_contexts_.erase(pipeline_id);
  video_send_contexts_.erase(pipeline_id);
  audio_send_contexts_.erase(pipeline_id);
  network_contexts_.erase(pipeline_id);
  network_statistics_.erase(pipeline_id);
  return true;
}

bool NBRNetRtcpRecvNode::set_nack_callback(NackCallback callback) {
  if (nack_callback_)
    return false;
  nack_callback_ = std::move(callback);
  return true;
}

bool NBRNetRtcpRecvNode::set_net_feedback_callback(
    NetFeedbackCallback callback) {
  if (net_feedback_callback_)
    return false;
  net_feedback_callback_ = std::move(callback);
  return true;
}

bool NBRNetRtcpRecvNode::set_receiver_report_callback(
    ReceiverReportCallback callback) {
  if (receiver_report_callback_)
    return false;
  receiver_report_callback_ = std::move(callback);
  return true;
}

void NBRNetRtcpRecvNode::set_transport_feedback_callback(
    TransportFeedbackCallback callback) {
  transport_feedback_callback_ = std::move(callback);
}

void NBRNetRtcpRecvNode::set_rrtr_callback(RrtrCallback callback) {
  rrtr_callback_ = std::move(callback);
}

void NBRNetRtcpRecvNode::set_remb_callback(RembCallback callback) {
  remb_callback_ = std::move(callback);
}

void NBRNetRtcpRecvNode::set_qos_feedback_callback(
    QosFeedbackCallback callback) {
  qos_feedback_callback_ = std::move(callback);
}

RtcpRecvPipelineInfo* NBRNetRtcpRecvNode::FindInfo(uint32_t pipeline_id) {
  auto it = pipelines_.find(pipeline_id);
  return it == pipelines_.end() ? nullptr : &it->second;
}

uint32_t NBRNetRtcpRecvNode::find_pipeline(uint32_t ssrc,
                                           const PipelineIds& ids,
                                           bool sender,
                                           uint8_t packet_type) {
  const int64_t now_ms = NowMs();
  if (!unknown_rtcp_.empty() &&
      (last_unknown_log_ms_ == 0 ||
       now_ms - last_unknown_log_ms_ >
           nbr_net_rtcp_recv_node::kUnknownSummaryIntervalMs)) {
    std::ostringstream summary;
    summary << "receive unknown rtcp: ";
    for (const auto& entry : unknown_rtcp_) {
      summary << entry.first << "( ";
      for (const auto& count : entry.second)
        summary << static_cast<int>(count.first) << ":" << count.second << " ";
      summary << ") ";
    }
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << summary.str();
    if (last_unknown_log_ms_ != 0)
      unknown_rtcp_.clear();
    last_unknown_log_ms_ = now_ms;
  }
  auto it = ssrc_pipelines_.find(ssrc);
  if (it != ssrc_pipelines_.end()) {
    for (uint32_t pipeline_id : it->second) {
      if (!ids.count(pipeline_id))
        continue;
      const RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
      if (info == nullptr) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << " receive rtcp with unknow pipeline id";
        continue;
      }
      if (info->ssrcs.count(ssrc) && info->is_sender == sender)
        return pipeline_id;
    }
    return 0;
  }
  ++unknown_rtcp_[ssrc][packet_type];
  return 0;
}

void NBRNetRtcpRecvNode::HandOverReportBlocks() {
  if (!report_blocks_.empty() && receiver_report_callback_) {
    const std::vector<RtcpReportBlockInfo> blocks = report_blocks_;
    receiver_report_callback_(blocks, static_cast<int64_t>(last_rtt_ms_),
                              NowMs(), last_max_loss_);
  }
  // Every datagram ends here, a malformed one too: nothing collected in it
  // is left for the next datagram's time.
  report_blocks_.clear();
  last_rtt_ms_ = 0;
  last_max_loss_ = 0;
}

int32_t NBRNetRtcpRecvNode::handle_rtcp(const NBRBuffer& buffer) {
  if (buffer.memories().empty())
    return -1;
  const NBRCpuMemory* memory =
      dynamic_cast<const NBRCpuMemory*>(buffer.memory(0));
  if (memory == nullptr)
    return -1;
  const uint8_t* data = memory->data();
  const size_t length = static_cast<size_t>(memory->size());
  if (rtcp_counters_)
    rtcp_counters_->rtcp_receive_bitrate.Update(length * 8);
  const NBRNetworkPacketInfo* info = buffer.network_info();
  if (info == nullptr || info->pipeline_ids.empty())
    return -1;
  const PipelineIds& ids = info->pipeline_ids;
  for (uint32_t id : ids) {
    NBRNetworkStatistics* statistics = Lookup(network_statistics_, id);
    if (statistics && statistics->first_rtcp_time_ms == -1)
      statistics->first_rtcp_time_ms = NowMs();
  }
  int32_t failures = 0;
  if (length > 0 && data != nullptr) {
    const uint8_t* position = data;
    const uint8_t* end = data + length;
    while (true) {
      const ptrdiff_t remain = end - position;
      if (remain < 0) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "receive invalid RTCP packet. receive length: " << length
            << ", remain: " << remain;
        HandOverReportBlocks();
        return -1;
      }
      CommonHeader header;
      if (!header.Parse(position, static_cast<size_t>(remain))) {
        HandOverReportBlocks();
        return -1;
      }
      bool counted = false;
      if (!Dispatch(header, end, ids, &counted) || counted)
        ++failures;
      if (header.payload() == nullptr) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR) << "next packet return null?";
        HandOverReportBlocks();
        return -1;
      }
      position = header.payload() + header.payload_size_bytes() +
                 header.padding_size();
      if (position == end)
        break;
      if (position > end) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "receive invalid RTCP packet. receive length: " << length
            << ", remain: " << (end - position);
        HandOverReportBlocks();
        return -1;
      }
    }
  }
  HandOverReportBlocks();
  return failures;
}

bool NBRNetRtcpRecvNode::Dispatch(const CommonHeader& header,
                                  const uint8_t* datagram_end,
                                  const PipelineIds& ids,
                                  bool* counted) {
  switch (header.type()) {
    case 200:
      return handle_sender_report(header, ids);
    case 201:
      return handle_receiver_report(header, ids);
    case 202:
      return handle_sdes(header);
    case 203:
      return handle_bye(header, ids);
    case 204: {
      const uint8_t sub_type = header.fmt();
      if (sub_type == 2 || sub_type == 3) {
        NamedApp app;
        if (!app.Parse(header))
          return false;
        if (app.HasPrefix("SSC"))
          return handle_stream_change_report(header, ids);
        if (app.HasPrefix("SCP"))
          return handle_stream_count_report(header, ids);
        if (app.HasPrefix("ACK")) {
          RTC_LOG_M(LM_NETWORK, LS_ERROR) << "recevie ack from client";
          return false;
        }
        RTC_LOG_M(LM_NETWORK, LS_ERROR) << "receive unknow rtcp packet";
        return false;
      }
      if (sub_type == 6)
        return handle_net_feedback(header, ids);
      return true;  // ignored
    }
    case 205:
      switch (header.fmt()) {
        case 1:
          return handle_nack(header, ids);
        case 15:
          handle_transport_feedback(header, datagram_end);
          return true;
        case 17:
          return handle_qos_feedback_sender(header, ids);
        case 18:
          return handle_qos_feedback_subscribe(header, ids);
        case 19:
          return handle_first_rtp_feedback(header, ids);
        default:
          *counted = true;
          return true;
      }
    case 206:
      switch (header.fmt()) {
        case 1:
          return handle_pli(header, ids);
        case 4:
          return handle_fir(header, ids);
        case 8:
          return handle_max_loss(header, ids);
        case 9:
          return handle_packet_loss(header, ids);
        case 12:
          return handle_frame_ack(header, ids);
        case 15:
          return handle_remb(header);
        default:
          *counted = true;
          return true;
      }
    case 207:
      return handle_extended_reports(header, ids);
    case 216:
      return handle_net_quality_reports(header, ids);
    default:
      *counted = true;
      return true;
  }
}

void NBRNetRtcpRecvNode::SendPipelineMessage(NBRMessage* message) {
  send_message(*message);
}

// Reports.

bool NBRNetRtcpRecvNode::handle_sender_report(const CommonHeader& header,
                                              const PipelineIds& ids) {
  SenderReport report;
  if (!report.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "fail to parse sender report";
    return false;
  }
  if (report.sender_packet_count() == 0 && report.sender_octet_count() == 0)
    return true;
  const uint32_t pipeline_id =
      find_pipeline(report.sender_ssrc(), ids, false, 200);
  if (pipeline_id == 0)
    return false;
  const RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
  const uint32_t seconds = static_cast<uint32_t>(report.ntp() >> 32);
  const uint32_t fraction = static_cast<uint32_t>(report.ntp() & 0xFFFFFFFFu);
  NBRNetworkContext* network = Lookup(network_contexts_, pipeline_id);
  auto store_network = [&]() {
    if (network) {
      std::lock_guard<std::mutex> lock(network->last_sr_mutex);
      network->last_sr_receive_time_us = NowUs();
      network->last_sr_compact_ntp = CompactNtp(report.ntp());
    }
  };
  if (info && info->media_type == 2) {
    if (NBRVideoRecvSubpipelineContext* video =
            Lookup(video_recv_contexts_, pipeline_id)) {
      video->last_sr_ntp_seconds = seconds;
      video->last_sr_ntp_fraction = fraction;
      video->last_sr_rtp_timestamp = report.rtp_timestamp();
    }
    store_network();
    if (network) {
      NBRNetworkStatistics* statistics =
          Lookup(network_statistics_, pipeline_id);
      const int64_t rtt = statistics ? statistics->receiver_rtt_ms.load() : 0;
      network->UpdateRtcpTimestamp(rtt, seconds, fraction,
                                   report.rtp_timestamp(), NowMs());
    }
  } else if (info && info->media_type == 1) {
    if (NBRAudioRecvSubpipelineContext* audio =
            Lookup(audio_recv_contexts_, pipeline_id)) {
      std::lock_guard<std::mutex> lock(audio->timing_mutex);
      audio->last_sr_ntp_seconds = seconds;
      audio->last_sr_ntp_fraction = fraction;
      audio->last_sr_rtp_timestamp = report.rtp_timestamp();
    }
    store_network();
  }
  for (const ReportBlock& block : report.report_blocks())
    handle_report_block(block, report.sender_ssrc(), ids);
  return true;
}

bool NBRNetRtcpRecvNode::handle_receiver_report(const CommonHeader& header,
                                                const PipelineIds& ids) {
  ReceiverReport report;
  if (!report.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "parse receiver report for pipeline_id fail";
    return false;
  }
  for (const ReportBlock& block : report.report_blocks())
    handle_report_block(block, report.sender_ssrc(), ids);
  return true;
}

void NBRNetRtcpRecvNode::handle_report_block(const ReportBlock& block,
                                             uint32_t sender_ssrc,
                                             const PipelineIds& ids) {
  uint32_t pipeline_id = find_pipeline(sender_ssrc, ids, true, 201);
  if (pipeline_id == 0)
    pipeline_id = find_pipeline(block.source_ssrc(), ids, true, 201);
  if (pipeline_id == 0)
    return;
  if (block.last_sr() != 0) {
    const uint32_t now_compact = CompactNtp(MonotonicUsToNtp(NowUs()));
    const uint32_t rtt = static_cast<uint32_t>(CompactNtpIntervalToMs(
        now_compact - block.delay_since_last_sr() - block.last_sr()));
    last_rtt_ms_ = rtt;
    NBRNetworkStatistics* statistics = Lookup(network_statistics_, pipeline_id);
    const RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
    if (statistics) {
      statistics->rtt_ms = rtt;
      if (info && info->media_type == 2) {
        statistics->jitter_ms = block.jitter() / 90;
      } else if (info && info->media_type == 1) {
        if (NBRAudioSendSubpipelineContext* audio =
                Lookup(audio_send_contexts_, pipeline_id)) {
          if (audio->sample_rate != 0)
            statistics->jitter_ms = block.jitter() * 1000u / audio->sample_rate;
          audio->loss_percent = block.fraction_lost() * 100u / 255u;
        }
      }
      statistics->loss_fraction = block.fraction_lost() / 255.0f;
      statistics->loss_fraction_precise = block.fraction_lost() / 255.0;
    }
  }
  RtcpReportBlockInfo info;
  info.sender_ssrc = sender_ssrc;
  info.source_ssrc = block.source_ssrc();
  info.fraction_lost = block.fraction_lost();
  info.packets_lost = block.cumulative_lost_signed();
  info.extended_highest_sequence_number = block.extended_high_seq_num();
  info.jitter = block.jitter();
  info.last_sr = block.last_sr();
  info.delay_since_last_sr = block.delay_since_last_sr();
  report_blocks_.push_back(info);
}

bool NBRNetRtcpRecvNode::handle_sdes(const CommonHeader& header) {
  Sdes sdes;
  if (!sdes.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "receive sdes but parse fail";
    return false;
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_bye(const CommonHeader& header,
                                    const PipelineIds& ids) {
  Bye bye;
  if (!bye.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "parse bye for pipeline_id fail";
    return false;
  }
  if (find_pipeline(bye.sender_ssrc(), ids, false, 203) != 0)
    return true;
  return find_pipeline(bye.sender_ssrc(), ids, true, 203) != 0;
}

bool NBRNetRtcpRecvNode::handle_extended_reports(const CommonHeader& header,
                                                 const PipelineIds& ids) {
  ExtendedReports xr;
  if (!xr.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "fail to parse xr packet";
    return false;
  }
  const uint64_t now_ntp = MonotonicUsToNtp(NowUs());
  if (xr.rrtr()) {
    RrtrInfo rrtr;
    rrtr.remote_ssrc = xr.sender_ssrc();
    rrtr.rrtr_compact_ntp = CompactNtp(xr.rrtr()->ntp());
    rrtr.receive_compact_ntp = CompactNtp(now_ntp);
    if (rrtr_callback_) {
      for (const auto& entry : pipelines_) {
        if (entry.second.is_sender)
          rrtr_callback_(entry.first, rrtr);
      }
    }
  }
  for (const DlrrItem& item : xr.dlrr().sub_blocks()) {
    const uint32_t pipeline_id =
        find_pipeline(xr.sender_ssrc(), ids, false, 207);
    if (pipeline_id == 0)
      continue;
    NBRNetworkContext* network = Lookup(network_contexts_, pipeline_id);
    uint32_t expected = network ? network->local_rtcp_ssrc : 0;
    if (expected == 0) {
      const RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
      expected = (info && info->media_type == 2)
                     ? nbr_net_rtcp_recv_node::kDefaultVideoRtcpSsrc
                     : nbr_net_rtcp_recv_node::kDefaultRtcpSsrc;
    }
    if (item.ssrc != expected || item.last_rr == 0)
      continue;
    const uint32_t delay_units = item.delay_since_last_rr & 0x7FFFF;
    const int64_t extra_ms = item.delay_since_last_rr >> 19;
    const int64_t rtt = CompactNtpIntervalToMs(CompactNtp(now_ntp) -
                                               delay_units - item.last_rr);
    if (NBRNetworkStatistics* statistics =
            Lookup(network_statistics_, pipeline_id)) {
      statistics->receiver_rtt_ms = rtt;
      statistics->receiver_rtt_without_delay_ms =
          rtt - extra_ms > 0 ? rtt - extra_ms : 0;
    }
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_net_quality_reports(const CommonHeader& header,
                                                    const PipelineIds& ids) {
  NetQualityReports reports;
  if (!reports.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "fail to parse nr packet";
    return false;
  }
  uint32_t pipeline_id = 0;
  bool looked_up = false;
  if (reports.rnqr()) {
    pipeline_id = find_pipeline(reports.sender_ssrc(), ids, false, 216);
    looked_up = true;
    if (pipeline_id == 0)
      return true;
    if (NBRNetworkStatistics* statistics =
            Lookup(network_statistics_, pipeline_id)) {
      statistics->rnqr_value1 = reports.rnqr()->rnqr_a;
      statistics->rnqr_value2 = reports.rnqr()->rnqr_b;
      statistics->rnqr_value3 = reports.rnqr()->rnqr_c;
    }
  }
  if (reports.lnqr()) {
    if (!looked_up)
      pipeline_id = find_pipeline(reports.sender_ssrc(), ids, false, 216);
    if (pipeline_id != 0 && rtcp_counters_ && !rtcp_counters_->lnqr_locked)
      rtcp_counters_->lnqr_value = reports.lnqr()->lnqr_b;
  }
  return true;
}

// Feedback.

bool NBRNetRtcpRecvNode::remember_change_report_id(RtcpRecvPipelineInfo* info,
                                                   uint8_t id) {
  for (uint8_t seen : info->recent_change_ids) {
    if (seen == id)
      return false;
  }
  // Keeps at most 17: 16 old ones and the new one.
  while (info->recent_change_ids.size() >=
         nbr_net_rtcp_recv_node::kMaxChangeIds)
    info->recent_change_ids.pop_front();
  info->recent_change_ids.push_back(id);
  return true;
}

bool NBRNetRtcpRecvNode::handle_stream_change_report(const CommonHeader& header,
                                                     const PipelineIds& ids) {
  FeedbackStreamChange report;
  if (!report.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "parse stream change report fail";
    return false;
  }
  const uint32_t pipeline_id = find_pipeline(report.ssrc(), ids, false, 204);
  if (pipeline_id == 0)
    return false;
  NBRMessage ack(kReportAckRequest, this);
  ack.fields().set(1011, nbr_net_rtcp_recv_node::U32(2));
  ack.fields().set(1006, nbr_net_rtcp_recv_node::U32(report.ssrc()));
  ack.fields().set(1007, nbr_net_rtcp_recv_node::U32(report.name_char(3)));
  ack.fields().set(3, nbr_net_rtcp_recv_node::U32(pipeline_id));
  SendPipelineMessage(&ack);
  for (const StreamChangeItem& item : report.items()) {
    const uint32_t item_pipeline = find_pipeline(item.ssrc, ids, false, 204);
    if (item_pipeline == 0)
      return false;
    RtcpRecvPipelineInfo* info = FindInfo(item_pipeline);
    if (info == nullptr || !remember_change_report_id(info, item.change_id))
      continue;
    NBRMessage change(kStreamChange, this);
    change.fields().set(8, nbr_net_rtcp_recv_node::U32(2));
    change.fields().set(3, nbr_net_rtcp_recv_node::U32(item_pipeline));
    change.fields().set(1005, NbrMessageValue::FromInt32(item.flag_high & 1));
    change.fields().set(1011, NbrMessageValue::FromInt32(item.flag_low & 1));
    change.fields().set(1008, NbrMessageValue::FromInt32(item.level_high));
    change.fields().set(1009, NbrMessageValue::FromInt32(item.level_low));
    change.fields().set(1010, NbrMessageValue::FromInt32(item.reason));
    SendPipelineMessage(&change);
    if (NBRNetworkStatistics* statistics =
            Lookup(network_statistics_, item_pipeline)) {
      statistics->remote_video_decreased = item.reason == 4;
      statistics->local_decreased = item.reason == 0;
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "handle_stream_change_report, sssrc: " << report.ssrc()
          << ", reason:" << static_cast<int>(item.reason)
          << ", id:" << item_pipeline << ",remote video decreased:"
          << (statistics->remote_video_decreased ? 1 : 0)
          << ", local decreased:" << (statistics->local_decreased ? 1 : 0);
    }
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_stream_count_report(const CommonHeader& header,
                                                    const PipelineIds& ids) {
  FeedbackStreamCount report;
  if (!report.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "parse stream count report fail";
    return false;
  }
  const uint32_t pipeline_id = find_pipeline(report.ssrc(), ids, true, 204);
  if (pipeline_id == 0)
    return false;
  const uint8_t report_id = report.name_char(3);
  NBRMessage ack(kReportAckRequest, this);
  ack.fields().set(1011, nbr_net_rtcp_recv_node::U32(3));
  ack.fields().set(1006, nbr_net_rtcp_recv_node::U32(report.ssrc()));
  ack.fields().set(1007, nbr_net_rtcp_recv_node::U32(report_id));
  ack.fields().set(3, nbr_net_rtcp_recv_node::U32(pipeline_id));
  SendPipelineMessage(&ack);
  RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
  if (info == nullptr)
    return false;
  if (info->last_count_report_id != -1 &&
      static_cast<int32_t>(report_id) - (info->last_count_report_id & 0xFF) >
          127)
    return false;
  info->last_count_report_id = report_id;
  if (NBRVideoSendSubpipelineContext* video =
          Lookup(video_send_contexts_, pipeline_id)) {
    const uint32_t last = video->last_on_demand_stat;
    if (report.stat() != last) {
      NBRMessage update(kOnDemandBitmaskUpdate, this);
      update.fields().set(8, nbr_net_rtcp_recv_node::U32(2));
      update.fields().set(1013, nbr_net_rtcp_recv_node::U32(report.stat()));
      update.fields().set(3, nbr_net_rtcp_recv_node::U32(pipeline_id));
      SendPipelineMessage(&update);
    }
    video->last_on_demand_stat = report.stat();
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "handle_stream_count_report, recv on-demand report rtcp, "
           "pipeline id: "
        << pipeline_id << ", ssrc: " << report.ssrc()
        << ", report id: " << static_cast<int>(report_id)
        << ", last stat: " << last
        << ", cur stat: " << static_cast<int>(report.stat());
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_net_feedback(const CommonHeader& header,
                                             const PipelineIds& ids) {
  NetFeedback feedback;
  if (!feedback.Parse(header))
    return false;
  const uint32_t pipeline_id = find_pipeline(feedback.ssrc(), ids, true, 204);
  if (pipeline_id == 0)
    return false;
  if (net_feedback_callback_) {
    net_feedback_callback_(feedback.value1(), feedback.value3(),
                           feedback.value2(), NowMs(), 0xFFFFFFFFu);
  }
  if (NBRNetworkStatistics* statistics =
          Lookup(network_statistics_, pipeline_id))
    statistics->loss_fraction = static_cast<float>(feedback.value3() / 100.0);
  return true;
}

bool NBRNetRtcpRecvNode::handle_nack(const CommonHeader& header,
                                     const PipelineIds& ids) {
  Nack nack;
  if (!nack.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "parse nack feedback failed";
    return false;
  }
  uint32_t pipeline_id = find_pipeline(nack.sender_ssrc(), ids, true, 205);
  if (pipeline_id == 0)
    pipeline_id = find_pipeline(nack.media_ssrc(), ids, true, 205);
  if (pipeline_id == 0)
    return false;
  RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
  if (info == nullptr || !info->is_sender) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive pipeline " << pipeline_id << " receive a nack request";
    return false;
  }
  if (!nack_callback_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "receive nack request in " << pipeline_id << " before callback set";
    return false;
  }
  NBRNetworkStatistics* statistics = Lookup(network_statistics_, pipeline_id);
  if (statistics == nullptr) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive nack request before rtcp recv node add pipeline for "
        << pipeline_id;
    return false;
  }
  const bool first = statistics->nack_requests == 0;
  for (uint16_t sequence : nack.packet_ids()) {
    if (first || nbr_net_rtcp_recv_node::SequenceNewer(info->last_nack_sequence,
                                                       sequence)) {
      ++statistics->unique_nack_requests;
      info->last_nack_sequence = sequence;
    }
  }
  ++statistics->nack_packets;
  statistics->nack_requests += static_cast<uint32_t>(nack.packet_ids().size());
  nack_callback_(pipeline_id, nack.media_ssrc(), nack.packet_ids());
  return true;
}

void NBRNetRtcpRecvNode::handle_transport_feedback(
    const CommonHeader& header,
    const uint8_t* datagram_end) {
  if (!transport_feedback_callback_)
    return;
  // The header starts 4 octets before the payload.
  const uint8_t* start = header.payload() - RtcpPacket::kHeaderLength;
  std::vector<uint8_t> octets(start, datagram_end);
  transport_feedback_callback_(octets, SteadyNowNs() / 1000000);
}

bool NBRNetRtcpRecvNode::handle_qos_feedback_sender(const CommonHeader& header,
                                                    const PipelineIds& ids) {
  QosFeedback feedback;
  if (!feedback.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "parse sender qos feedback";
    return false;
  }
  const QosFeedbackInfo info = feedback.info();
  if (qos_feedback_callback_)
    qos_feedback_callback_(info, NowMs());
  const uint32_t pipeline_id = find_pipeline(info.media_ssrc, ids, true, 205);
  NBRNetworkStatistics* statistics =
      pipeline_id ? Lookup(network_statistics_, pipeline_id) : nullptr;
  if (statistics == nullptr)
    return false;
  const int32_t values[10] = {static_cast<int32_t>(info.sender_ssrc),
                              static_cast<int32_t>(info.media_ssrc),
                              info.media_bitrate_kbps,
                              info.code_high,
                              info.rate_a,
                              info.rate_b,
                              info.values[0],
                              info.values[1],
                              info.values[2],
                              info.values[3]};
  std::copy(values, values + 10, statistics->qos_values);
  if (info.media_target_bitrate_kbps != 0) {
    if (qos_sender_logged_ == 0) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "qos-fb-sender received, media_target_birtate_kbps: "
          << info.media_target_bitrate_kbps
          << ", replace media_br:" << statistics->qos_values[2];
    }
    statistics->qos_values[2] =
        static_cast<int32_t>(info.media_target_bitrate_kbps);
  }
  if (qos_sender_logged_ == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "qos-fb-sender received, media_target_birtate_kbps: "
        << info.media_target_bitrate_kbps;
    ++qos_sender_logged_;
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_qos_feedback_subscribe(
    const CommonHeader& header,
    const PipelineIds& ids) {
  QosFeedback feedback;
  if (!feedback.Parse(header))
    return false;
  const QosFeedbackInfo info = feedback.info();
  const uint32_t pipeline_id =
      find_pipeline(feedback.media_ssrc(), ids, false, 205);
  NBRNetworkStatistics* statistics =
      pipeline_id ? Lookup(network_statistics_, pipeline_id) : nullptr;
  if (statistics == nullptr)
    return false;
  const int32_t values[10] = {static_cast<int32_t>(info.sender_ssrc),
                              static_cast<int32_t>(info.media_ssrc),
                              info.media_bitrate_kbps,
                              info.code_high,
                              info.rate_a,
                              info.rate_b,
                              info.values[0],
                              info.values[1],
                              info.values[2],
                              info.values[3]};
  std::copy(values, values + 10, statistics->qos_values);
  if (qos_subscribe_logged_ == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "qos-fb-subscribe received!";
    ++qos_subscribe_logged_;
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_first_rtp_feedback(const CommonHeader& header,
                                                   const PipelineIds& ids) {
  FirstRtpFb feedback;
  if (!feedback.Parse(header))
    return false;
  const uint32_t pipeline_id =
      find_pipeline(feedback.media_ssrc(), ids, true, 205);
  if (pipeline_id == 0)
    return false;
  RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
  if (info == nullptr || !info->is_sender) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "receive receive first rtp feedback in receiver side";
    return false;
  }
  if ((feedback.is_video() == 1 && info->media_type != 2) ||
      (feedback.is_video() == 0 && info->media_type != 1)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "receive error media type in first for pipeline_ids " << pipeline_id;
    return false;
  }
  if (!info->first_rtp_feedback_sent) {
    NBRMessage message(kFirstRtpFeedback, this);
    message.fields().set(3, nbr_net_rtcp_recv_node::U32(pipeline_id));
    message.fields().set(8, nbr_net_rtcp_recv_node::U32(
                                static_cast<uint32_t>(info->media_type)));
    SendPipelineMessage(&message);
    info->first_rtp_feedback_sent = true;
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_pli(const CommonHeader& header,
                                    const PipelineIds& ids) {
  Pli pli;
  if (!pli.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "fail to parse pli packet";
    return false;
  }
  const uint32_t pipeline_id = find_pipeline(pli.media_ssrc(), ids, true, 206);
  if (pipeline_id == 0)
    return false;
  if (NBRNetworkStatistics* statistics =
          Lookup(network_statistics_, pipeline_id))
    ++statistics->pli_count;
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "receive pli key frame request for " << pipeline_id;
  return request_key_frame(pipeline_id, pli.media_ssrc(), false);
}

bool NBRNetRtcpRecvNode::handle_fir(const CommonHeader& header,
                                    const PipelineIds& ids) {
  Fir fir;
  if (!fir.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "fail to parse fir packet";
    return false;
  }
  for (const Fir::Request& request : fir.requests()) {
    const uint32_t pipeline_id = find_pipeline(request.ssrc, ids, true, 206);
    if (pipeline_id == 0)
      continue;
    auto seen = fir_sequence_.find(request.ssrc);
    if (seen != fir_sequence_.end() && seen->second == request.seq_nr)
      continue;
    fir_sequence_[request.ssrc] = request.seq_nr;
    if (NBRNetworkStatistics* statistics =
            Lookup(network_statistics_, pipeline_id))
      ++statistics->fir_count;
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "receive fir key frame request for " << pipeline_id;
    if (!request_key_frame(pipeline_id, request.ssrc, true))
      return false;
  }
  return true;
}

bool NBRNetRtcpRecvNode::request_key_frame(uint32_t pipeline_id,
                                           uint32_t ssrc,
                                           bool fir) {
  const RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
  if (info == nullptr || !info->is_sender) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive pli packet for receive pipeline " << pipeline_id;
    return false;
  }
  if (info->media_type != 2) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive pli packet for no video pipeline " << pipeline_id
        << " witch meida type is " << info->media_type;
    return false;
  }
  const int64_t now_ms = NowMs();
  NBRVideoSendSubpipelineContext* video =
      Lookup(video_send_contexts_, pipeline_id);
  if (video == nullptr)
    return true;
  std::lock_guard<std::mutex> lock(video->key_frame_request_mutex);
  std::vector<int64_t>& stamps =
      fir ? video->fir_request_times_ms : video->pli_request_times_ms;
  if (per_stream_key_frame_) {
    size_t position = 0;
    if (NBRNetworkContext* network = Lookup(network_contexts_, pipeline_id)) {
      for (size_t i = 0; i < network->ssrc_list.size(); ++i) {
        if (network->ssrc_list[i] == ssrc) {
          position = i;
          break;
        }
      }
    }
    if (position < stamps.size()) {
      stamps[position] = now_ms;
      return true;
    }
  }
  for (int64_t& stamp : stamps)
    stamp = now_ms;
  return true;
}

bool NBRNetRtcpRecvNode::handle_max_loss(const CommonHeader& header,
                                         const PipelineIds& ids) {
  Mlos mlos;
  if (!mlos.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "parse max loss packet fail";
    return false;
  }
  const uint32_t pipeline_id = find_pipeline(mlos.media_ssrc(), ids, true, 206);
  if (pipeline_id == 0)
    return false;
  const RtcpRecvPipelineInfo* info = FindInfo(pipeline_id);
  if (info == nullptr || !info->is_sender) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "only sender should receive mlos rtcp";
    return false;
  }
  last_max_loss_ = mlos.max_loss();
  if (NBRAudioSendSubpipelineContext* audio =
          Lookup(audio_send_contexts_, pipeline_id))
    audio->max_loss_percent = mlos.max_loss() >> 24;
  return true;
}

bool NBRNetRtcpRecvNode::handle_packet_loss(const CommonHeader& header,
                                            const PipelineIds& ids) {
  PacketLoss loss;
  if (!loss.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "receive ploss but parse fail";
    return false;
  }
  const uint32_t pipeline_id = find_pipeline(loss.media_ssrc(), ids, true, 206);
  if (pipeline_id == 0)
    return false;
  if (net_feedback_callback_) {
    net_feedback_callback_(0xFF, loss.loss_percent(), loss.plos_value2(),
                           NowMs(), loss.plos_value3());
  }
  return true;
}

bool NBRNetRtcpRecvNode::handle_frame_ack(const CommonHeader& header,
                                          const PipelineIds& ids) {
  FrameAck ack;
  if (!ack.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "frame ack parse error.";
    return false;
  }
  const uint32_t pipeline_id = find_pipeline(ack.sender_ssrc(), ids, true, 206);
  const std::vector<uint16_t> values = ack.ack_list();
  NBRMessage message(kFrameAckReceived, this);
  message.fields().set(3, nbr_net_rtcp_recv_node::U32(pipeline_id));
  message.fields().set(1027, NbrMessageValue::FromUint16(ack.last_rtp_seq()));
  message.fields().set(1026, NbrMessageValue::FromBool(ack.state_flag0()));
  message.fields().set(1028, NbrMessageValue::FromBool(ack.state_flag2()));
  message.fields().set(1006, nbr_net_rtcp_recv_node::U32(ack.media_ssrc()));
  message.fields().set(1029, NbrMessageValue::FromBool(ack.state_flag1()));
  message.fields().set(
      1025, NbrMessageValue::FromData(values.data(),
                                      values.size() * sizeof(uint16_t)));
  message.fields().set(4, nbr_net_rtcp_recv_node::U32(ack.state_level()));
  SendPipelineMessage(&message);
  return true;
}

bool NBRNetRtcpRecvNode::handle_remb(const CommonHeader& header) {
  Remb remb;
  if (!remb.Parse(header)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "fail to parse remb packet";
    return false;
  }
  if (!remb_callback_) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "receive remb before set callback";
    return false;
  }
  remb_callback_(0, static_cast<uint32_t>(remb.bitrate_bps()), NowMs());
  return true;
}

static_assert(sizeof(NBRSenderQosRecord) == 56,
              "the sender QoS record is 56 octets");

void NBRNetRtcpRecvNode::register_pipeline_id(uint32_t pipeline_id) {
  add_pipeline(pipeline_id);
}

void NBRNetRtcpRecvNode::remove_pipeline_id(uint32_t pipeline_id) {
  remove_pipeline(pipeline_id);
}

void NBRNetRtcpRecvNode::set_sender_qos_callback(NBRSenderQosCallback cb) {
  if (!cb) {
    set_qos_feedback_callback(nullptr);
    return;
  }
  set_qos_feedback_callback(
      [cb = std::move(cb)](const QosFeedbackInfo& info, int64_t now_ms) {
        NBRSenderQosRecord record;
        record.info = info;
        record.now_ms = now_ms;
        cb(reinterpret_cast<const uint8_t*>(&record), sizeof(record));
      });
}

void NBRNetRtcpRecvNode::set_nack_callback(NBRNackRequestCallback cb) {
  if (!cb)
    return;
  set_nack_callback(NackCallback(
      [cb = std::move(cb)](uint32_t pipeline_id, uint32_t media_ssrc,
                           const std::vector<uint16_t>& sequence_numbers) {
        cb(static_cast<int32_t>(pipeline_id), static_cast<int32_t>(media_ssrc),
           sequence_numbers);
      }));
}

void NBRNetRtcpRecvNode::set_remb_callback(NBRRembCallback cb) {
  if (!cb) {
    set_remb_callback(RembCallback());
    return;
  }
  set_remb_callback(RembCallback(
      [cb = std::move(cb)](uint32_t first, uint32_t bitrate_bps,
                           int64_t /*now_ms*/) { cb(bitrate_bps, first); }));
}

void NBRNetRtcpRecvNode::set_packet_loss_callback(NBRPacketLossCallback cb) {
  if (!cb)
    return;
  set_net_feedback_callback([cb = std::move(cb)](uint8_t first, uint8_t loss,
                                                 uint8_t third, int64_t now_ms,
                                                 uint32_t value) {
    cb(first, loss, third, &now_ms, value);
  });
}

void NBRNetRtcpRecvNode::set_report_blocks_callback(
    NBRReportBlocksCallback cb) {
  if (!cb)
    return;
  set_receiver_report_callback(
      [cb = std::move(cb)](const std::vector<RtcpReportBlockInfo>& blocks,
                           int64_t rtt_ms, int64_t now_ms,
                           uint32_t last_max_loss) {
        cb(&blocks, rtt_ms, now_ms, static_cast<int64_t>(last_max_loss));
      });
}

void NBRNetRtcpRecvNode::set_transport_feedback_callback(
    NBRTransportFeedbackCallback cb) {
  if (!cb) {
    set_transport_feedback_callback(TransportFeedbackCallback());
    return;
  }
  set_transport_feedback_callback(TransportFeedbackCallback(
      [cb = std::move(cb)](const std::vector<uint8_t>& octets,
                           int64_t arrival_ms) {
        NBRTransportFeedbackOctets feedback{&octets, arrival_ms};
        cb(&feedback);
      }));
}

void NBRNetRtcpRecvNode::set_extended_report_callback(
    NBRExtendedReportCallback cb) {
  if (!cb) {
    set_rrtr_callback(nullptr);
    return;
  }
  set_rrtr_callback(
      [cb = std::move(cb)](uint32_t pipeline_id, const RrtrInfo& info) {
        cb(static_cast<int32_t>(pipeline_id), &info);
      });
}

std::unique_ptr<NBRNode> NBRNetRtcpRecvNodeFactory::create(void* argument) {
  RtcpRecvNodeParams params;
  if (const auto* own = NBRSettingsAs<RtcpRecvNodeParams>(argument)) {
    params = *own;
  } else if (const auto* settings =
                 NBRSettingsAs<NBRRtcpRecvNodeSettings>(argument)) {
    params.task_queue = settings->task_queue;
  }
  return std::make_unique<NBRNetRtcpRecvNode>(this, params);
}

}  // namespace nbr
