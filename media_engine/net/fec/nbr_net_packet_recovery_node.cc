#include "media_engine/net/fec/nbr_net_packet_recovery_node.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_config.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_test_taps.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {
namespace nbr_net_packet_recovery_node {

constexpr int32_t kPrReportedBatches = 11;
constexpr int64_t kPrDiscardIntervalMs = 200;
constexpr int64_t kPrGapThresholdMs = 200;
constexpr int32_t kPrVideoClockRate = 90000;
constexpr int32_t kPrDefaultAudioClockRate = 48000;
constexpr uint32_t kPrClassProtection = 1;
constexpr uint32_t kPrClassMedia = 4;
constexpr uint32_t kPrClassRebuilt = 5;
constexpr uint32_t kPrClassRestored = 6;

size_t PrPacketSize(const NBRBuffer& buffer) {
  size_t size = 0;
  for (const auto& memory : buffer.memories()) {
    const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (cpu)
      size += cpu->size();
  }
  return size;
}

}  // namespace nbr_net_packet_recovery_node

namespace prnode = nbr_net_packet_recovery_node;

NBRNetPacketRecoveryNode::NBRNetPacketRecoveryNode(
    NBRNodeFactory* factory,
    const NBRPacketRecoverySettings& settings)
    : NBRNode(factory),
      clock_(settings.clock ? settings.clock
                            : std::make_shared<NbrSteadyClock>()) {
  last_discard_ms_ = NowMs();
}

NBRNetPacketRecoveryNode::~NBRNetPacketRecoveryNode() = default;

uint32_t NBRNetPacketRecoveryNode::pipeline_id() const {
  return pipeline() ? static_cast<uint32_t>(pipeline()->pipeline_id()) : 0;
}

bool NBRNetPacketRecoveryNode::has_receiver() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return receiver_ != nullptr;
}

void NBRNetPacketRecoveryNode::SubscribeType(int32_t type, bool with_pipeline) {
  NBRMessageFilter filter(type);
  if (with_pipeline)
    filter.add(kFieldPipelineId, NbrMessageValue::FromUint32(pipeline_id()));
  const int32_t result = subscribe(filter);
  if (result != 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "handler(" << name()
        << ") message_filter subscribe error, msg_type:" << type
        << ", ret:" << result;
  }
}

int32_t NBRNetPacketRecoveryNode::on_state_change(int32_t from, int32_t to) {
  if (from == kNull && to == kReady) {
    set_input_queue(std::make_unique<NBRPacketQueue>(1, kQueueDropOldest));
    SubscribeType(kFecConfigurationMessage, false);
  }
  if (to == kPaused) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    receiver_.reset();
  }
  if (to == kPlaying) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      ConfigureLocked();
    }
    // Outside the node mutex: the message manager holds its own lock while
    // it calls the message hook.
    SubscribeType(kRecoveryP2PConnectionChanged, true);
    SubscribeType(kRecoveryPipelineActiveChanged, true);
  }
  return 0;
}

void NBRNetPacketRecoveryNode::ConfigureLocked() {
  global_context_ = NodePipelineContext(this);
  const uint32_t id = pipeline_id();
  network_context_ =
      global_context_ ? global_context_->find_network_context(id) : nullptr;
  network_statistics_.store(
      global_context_ ? global_context_->find_network_statistics(id) : nullptr);
  if (!network_context_) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "fec_recv pipeline " << id
        << " has no network context, packets pass unrecovered";
    receiver_.reset();
    rtx_maps_.reset();
    return;
  }
  NBRNetworkContext& network = *network_context_;
  is_audio_ = network.media_kind == 1;
  audio_clock_rates_.clear();
  if (is_audio_) {
    NBRAudioRecvSubpipelineContext* audio =
        global_context_->find_audio_recv_subpipeline_context(
            static_cast<int32_t>(id));
    if (audio) {
      for (const auto& codec : audio->codec_list) {
        if (codec.id >= 0 && codec.id < 256)
          audio_clock_rates_[static_cast<uint8_t>(codec.id)] = codec.clockrate;
      }
    }
  }
  red_payload_type_.store(network.red_payload_type);
  if (!network.rtx_ssrcs.empty() && !network.rtx_payload_types.empty()) {
    auto maps = std::make_unique<RtxRestoreMaps>();
    for (const auto& entry : network.rtx_ssrcs)
      maps->ssrcs[entry.second] = entry.first;
    for (const auto& entry : network.rtx_payload_types)
      maps->payload_types[entry.second] = entry.first;
    rtx_maps_ = std::move(maps);
  } else {
    rtx_maps_.reset();
  }
  fec_mode_ = network.no_separate_fec_stream;
  fec_payload_type_ = network.kvfec_payload_type;
  // FEC packets arrive on the stream's FEC SSRC (its FEC-FR partner); a
  // context without one names the protection SSRC first in its list.
  has_ssrc_list_ = !network.fec_ssrcs.empty() || !network.ssrc_list.empty();
  red_ssrc_ = !network.fec_ssrcs.empty()   ? network.fec_ssrcs.front()
              : !network.ssrc_list.empty() ? network.ssrc_list.front()
                                           : 0;
  media_ssrc_ = network.ssrc != 0            ? network.ssrc
                : network.remote_ssrc != 0   ? network.remote_ssrc
                : !network.ssrc_list.empty() ? network.ssrc_list.front()
                                             : 0;
  extension_map_.clear();
  for (const auto& entry : network.extension_map) {
    if (entry.first <= 0 || entry.first >= kRtpExtensionNone ||
        entry.second <= 0 || entry.second > 255)
      continue;
    extension_map_.emplace_back(static_cast<RtpExtensionType>(entry.first),
                                static_cast<uint8_t>(entry.second));
  }
  CreateReceiverLocked();
}

void NBRNetPacketRecoveryNode::CreateReceiverLocked() {
  if (!network_context_)
    return;
  NBRNetworkStatistics* statistics = network_statistics_.load();
  const bool nack_for_fec =
      global_context_ && global_context_->config().enable_fec_nack != 0;
  if (fec_mode_ == 0 || fec_mode_ == 1) {
    receiver_.reset();
    const bool protected_stream = fec_mode_ == 0;
    const bool wanted = fec_mode_ == 0 || fec_payload_type_ != 255;
    // The protection SSRC is the list's first entry: without one there is
    // nothing to recover from.
    if (wanted && !has_ssrc_list_) {
      if (!empty_list_logged_) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "fec_recv pipeline " << pipeline_id()
            << " has no ssrc list, no FEC receiver";
        empty_list_logged_ = true;
      }
    } else if (wanted) {
      receiver_ = std::make_unique<NBRNetRsFecReceiver>(
          red_ssrc_, media_ssrc_, fec_payload_type_, extension_map_,
          fec_mode_ == 0 && nack_for_fec, clock_.get());
    }
    network_context_->fec_protected.store(protected_stream);
    network_context_->receive_statistics.SetFecEnabled(protected_stream);
    if (statistics) {
      statistics->recovery.fec_protected.store(protected_stream);
      statistics->receive_statistics.SetFecEnabled(protected_stream);
    }
  }
  if (receiver_ && statistics)
    InstallCallbacksLocked();
}

void NBRNetPacketRecoveryNode::InstallCallbacksLocked() {
  NBRNetworkStatistics* statistics = network_statistics_.load();
  NBRNetRecoveryMetrics* metrics = &statistics->recovery;
  receiver_->SetGroupStartCallback([metrics](int k, int m) {
    metrics->fec_packets_per_group.Add(m);
    metrics->media_packets_per_group.Add(k);
    metrics->groups_started.fetch_add(1);
  });
  receiver_->SetGroupDoneCallback(
      [metrics](int direct, int retransmitted, int fec_used, int delay) {
        metrics->groups_finished.fetch_add(1);
        if (direct > 0 && retransmitted == 0 && fec_used == 0)
          metrics->groups_direct_only.fetch_add(1);
        else if (fec_used > 0 && retransmitted == 0)
          metrics->groups_fec_only.fetch_add(1);
        else if (retransmitted > 0 && fec_used == 0)
          metrics->groups_retransmitted_only.fetch_add(1);
        else
          metrics->groups_retransmitted_and_fec.fetch_add(1);
        if (delay != 0) {
          metrics->recovery_delay_ms.Add(delay);
          metrics->recovery_delay_histogram.Add(
              static_cast<uint32_t>(delay < 0 ? 0 : delay));
        }
      });
  receiver_->SetGroupFailedCallback(
      [metrics](int k, int m, int media_received, int fec_received) {
        metrics->groups_failed.fetch_add(1);
        metrics->failed_media_count.Add(k);
        metrics->failed_fec_count.Add(m);
        metrics->failed_media_received.Add(media_received);
        metrics->failed_fec_received.Add(fec_received);
      });
  // Sent once the node mutex is released.
  receiver_->SetNackListCallback([this](const std::vector<uint16_t>& list) {
    if (!list.empty())
      pending_nacks_.push_back(list);
  });
}

int32_t NBRNetPacketRecoveryNode::on_message(const NBRMessage& message) {
  switch (message.type()) {
    case kRecoveryPipelineActiveChanged:
    case kRecoveryP2PConnectionChanged: {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      receiver_.reset();
      return 1;
    }
    case kFecConfigurationMessage: {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (input_queue()) {
        auto copy = std::make_unique<NBRMessage>(message);
        input_queue()->push(copy);
      }
      return 1;
    }
    default:
      return 0;
  }
}

void NBRNetPacketRecoveryNode::on_queued_message(
    std::unique_ptr<NBRMessage>& /*message*/) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!global_context_ || !global_context_->config_valid.load())
    return;
  if (receiver_)
    receiver_->SetNackEnabled(global_context_->config().enable_fec_nack != 0);
}

int32_t NBRNetPacketRecoveryNode::on_push(NBRInputPort* port,
                                          std::unique_ptr<NBRBuffer>& buffer) {
  NBRBufferBatch batch;
  if (buffer)
    batch.push_back(std::move(buffer));
  const int32_t result = on_push_batch(port, batch);
  batch.clear();
  return result;
}

void NBRNetPacketRecoveryNode::ReportFirstBatches() {
  if (batches_reported_ >= prnode::kPrReportedBatches)
    return;
  if (batches_reported_ == 0) {
    NBRMessage event(kRecoveryFirstBatchEvent);
    event.fields().set(10, NbrMessageValue::FromUint16(0));
    event.fields().set(11, NbrMessageValue::FromUint16(0));
    stamp_message(&event, true);
    send_message(event);
  }
  ++batches_reported_;
  NBRMessage first(kRecoveryFirstPacketsReceived);
  first.fields().set(kFieldPipelineId,
                     NbrMessageValue::FromUint32(pipeline_id()));
  first.fields().set(5, NbrMessageValue::FromInt64(SteadyNowNs() / 1000));
  send_message(first);
}

void NBRNetPacketRecoveryNode::CountPacket(const NBRBuffer& packet) {
  NBRNetworkStatistics* statistics = network_statistics_.load();
  if (!statistics || packet.kind() != kRtpPacket || !packet.info())
    return;
  const NBRRtpPacketInfo* info = packet.packet_info();
  const size_t size = prnode::PrPacketSize(packet);
  NBRNetRecoveryMetrics& metrics = statistics->recovery;
  statistics->receive_rate.Update(8 * size);
  const int64_t now_ms = NowMs();
  if (last_packet_ms_ >= 0) {
    const int64_t gap = now_ms - last_packet_ms_;
    // Long gaps always count; short ones are sampled (about one in ten).
    if (gap > prnode::kPrGapThresholdMs ||
        (gap < prnode::kPrGapThresholdMs && now_ms % 10 == 1)) {
      const int32_t value = static_cast<int32_t>(gap);
      metrics.arrival_gap_max.Update(value);
      metrics.arrival_gap_min.Update(value);
      metrics.arrival_gap_average.Add(value);
    }
  }
  last_packet_ms_ = now_ms;
  switch (info->packet_type) {
    case prnode::kPrClassProtection:
      metrics.class1_rate.Update(8 * size);
      metrics.class1_packets.fetch_add(1);
      break;
    case prnode::kPrClassMedia:
      metrics.class4_rate.Update(8 * size);
      metrics.class4_packets.fetch_add(1);
      break;
    case prnode::kPrClassRestored:
      metrics.class6_rate.Update(8 * size);
      metrics.class6_packets.fetch_add(1);
      break;
    default:
      break;
  }
  metrics.total_octets.fetch_add(static_cast<int64_t>(size));
  metrics.total_packets.fetch_add(1);
  if (info->packet_type != prnode::kPrClassMedia)
    return;
  const int32_t jitter =
      static_cast<int32_t>(ReceiveJitterQ4ToUnits(jitter_.jitter_q4));
  if (info->ssrc != last_ssrc_ && last_ssrc_ != 0)
    statistics->receive_statistics.CalculateRtcpStatistics();
  last_ssrc_ = info->ssrc;
  if (!statistics->receive_statistics.IsInitialized())
    statistics->receive_statistics.Initialize(0);
  const bool rtx_configured = rtx_maps_ != nullptr;
  statistics->receive_statistics.IncomingPacket(
      info->timestamp, info->sequence_number, jitter,
      static_cast<int32_t>(prnode::kPrClassMedia), rtx_configured, 90);
  if (network_context_) {
    network_context_->receive_statistics.IncomingPacket(
        info->timestamp, info->sequence_number, jitter,
        static_cast<int32_t>(prnode::kPrClassMedia), rtx_configured, 90);
  }
}

NBRBufferBatch NBRNetPacketRecoveryNode::RunFec(NBRBufferBatch& batch) {
  NBRBufferBatch result;
  if (!receiver_)
    CreateReceiverLocked();
  if (receiver_) {
    const int32_t red = red_payload_type_.load();
    for (auto& buffer : batch) {
      if (buffer && buffer->kind() == kRtpPacket && buffer->info() &&
          buffer->packet_info()->payload_type == red) {
        receiver_->AddReceivedPacket(&buffer);
      }
    }
    receiver_->Process();
    for (auto& rebuilt : receiver_->TakeRecoveredPackets()) {
      if (!rebuilt)
        continue;
      rebuilt->packet_info()->packet_type = prnode::kPrClassRebuilt;
      result.push_back(std::move(rebuilt));
    }
  }
  for (auto& buffer : batch) {
    if (!buffer)
      continue;
    if (buffer->kind() == kRtpPacket && buffer->info() &&
        buffer->packet_info()->packet_type == prnode::kPrClassProtection)
      continue;
    result.push_back(std::move(buffer));
  }
  batch.clear();
  return result;
}

void NBRNetPacketRecoveryNode::UpdateTimestampStatistics(
    const NBRBufferBatch& batch) {
  NBRNetworkStatistics* statistics = network_statistics_.load();
  const int64_t now_ms = NowMs();
  for (const auto& buffer : batch) {
    if (!buffer || buffer->kind() != kRtpPacket || !buffer->info())
      continue;
    const NBRRtpPacketInfo* info = buffer->packet_info();
    if (info->packet_type != prnode::kPrClassMedia)
      continue;
    int32_t clock_rate = prnode::kPrVideoClockRate;
    if (is_audio_) {
      auto it = audio_clock_rates_.find(info->payload_type);
      clock_rate = it != audio_clock_rates_.end() && it->second > 0
                       ? it->second
                       : prnode::kPrDefaultAudioClockRate;
    }
    jitter_.Update(info->timestamp, now_ms, clock_rate / 1000);
  }
  if (statistics)
    statistics->jitter_q4 = static_cast<uint32_t>(jitter_.jitter_q4);
}

void NBRNetPacketRecoveryNode::SendPendingNacks() {
  std::vector<std::vector<uint16_t>> lists;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    lists.swap(pending_nacks_);
  }
  for (auto& list : lists) {
    NBRMessage message(kRecoverySendFecNack);
    message.fields().set(kFieldPipelineId,
                         NbrMessageValue::FromUint32(pipeline_id()));
    message.fields().set(
        1001,
        NbrMessageValue::FromData(list.data(), list.size() * sizeof(uint16_t)));
    send_message(message);
  }
}

int32_t NBRNetPacketRecoveryNode::on_push_batch(NBRInputPort* /*port*/,
                                                NBRBufferBatch& batch) {
  if (state() != kPlaying) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "fec_recv error! receive packet in wrong state";
    return kTransferNotCarried;
  }
  ReportFirstBatches();
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  for (auto it = batch.begin(); it != batch.end();) {
    if (*it && rtx_maps_)
      rtx_maps_->Restore(&*it);
    if (!*it) {
      it = batch.erase(it);
      continue;
    }
    CountPacket(**it);
    ++it;
  }
  int32_t result = 0;
  if (!batch.empty()) {
    NBRBufferBatch out = RunFec(batch);
    if (out.empty()) {
      result = kRecoveryNothingToForward;
    } else {
      int64_t rebuilt = 0;
      for (const auto& buffer : out) {
        if (buffer->kind() == kRtpPacket && buffer->info() &&
            buffer->packet_info()->packet_type == prnode::kPrClassRebuilt)
          ++rebuilt;
      }
      NBRNetworkStatistics* statistics = network_statistics_.load();
      if (statistics && rebuilt > 0)
        statistics->recovery.rebuilt_packets.fetch_add(rebuilt);
      UpdateTimestampStatistics(out);
      if (auto taps = NBRTestTapsInForce()) {
        if (taps->recovery_output) {
          for (const auto& buffer : out)
            taps->recovery_output(pipeline_id(), *buffer);
        }
      }
      NBROutputPort* output = first_output_port();
      if (output)
        NBRFecPushList(output, out);
    }
  }
  if (result == 0) {
    const int64_t now_ms = NowMs();
    const uint16_t taken =
        network_context_ ? network_context_->last_taken_sequence_number.load()
                         : 0;
    if (receiver_ && now_ms - last_discard_ms_ > prnode::kPrDiscardIntervalMs &&
        taken != 0) {
      receiver_->DiscardOldGroups(taken);
      last_discard_ms_ = now_ms;
    }
    NBRNetworkStatistics* statistics = network_statistics_.load();
    if (receiver_ && statistics)
      receiver_->SetRtt(statistics->rtt_ms);
    if (output_ports().size() >= 2) {
      std::unique_ptr<NBRBuffer> empty;
      output_ports()[1]->push(empty);
    }
  }
  lock.unlock();
  SendPendingNacks();
  return result;
}

}  // namespace nbr
