#include "tests/tools/cc_link_sim/cc_link_sim.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/nbr_net_remote_controller_node.h"
#include "media_engine/congestion_control/nimbra_cc_network_control.h"
#include "media_engine/congestion_control/remote_estimator_proxy.h"
#include "media_engine/congestion_control/transport_feedback_adapter.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace nbr {
namespace cc_link_sim {

namespace {

constexpr int64_t kSimEpochUs = 1000000000;  // the virtual clock starts here
constexpr uint32_t kSimMediaSsrc = 0x5EED0001;
constexpr int64_t kSimStepUs = 250;
constexpr int64_t kSimTickUs = 100000;
constexpr int64_t kSimFeedbackUs = 100000;
constexpr int64_t kSimReportUs = 1000000;
constexpr int64_t kSimPacketOctets = 1200;
constexpr int64_t kSimAdaptWindowUs = 5000000;
constexpr uint32_t kSimPipelineId = 7;

class SimClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_us_ * 1000; }
  void SetUs(int64_t us) { now_us_ = us; }

 private:
  int64_t now_us_ = kSimEpochUs;
};

struct SimPacket {
  bool media = true;
  uint16_t sequence_number = 0;
  int64_t send_us = 0;
  int64_t media_index = 0;
  int64_t size = kSimPacketOctets;
  int64_t enqueue_us = 0;
  int64_t queue_delay_us = 0;
  int64_t arrival_us = 0;
};

struct SimActiveCluster {
  ProbeClusterRequest request;
  int32_t id = 0;
  int32_t min_octets = 0;
  int32_t sent_packets = 0;
  int64_t sent_octets = 0;
  double budget = 0;
};

struct SimReportBlock {
  int64_t deliver_us = 0;
  int32_t lost = 0;
  int32_t expected = 0;
};

// A transport feedback packet on its way back: the RTCP octets the receiver
// built.
struct SimPendingFeedback {
  int64_t deliver_us = 0;
  rtc::CopyOnWriteBuffer octets;
};

double SimPercentile(std::vector<double> values, double fraction) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t index =
      std::min(values.size() - 1,
               static_cast<size_t>(
                   fraction * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

// The competing flow: a window that grows by one packet per window of
// acknowledgements and halves at most once per round trip on a loss.
struct SimWindowFlow {
  double window = 10;
  int64_t in_flight = 0;
  int64_t last_halving_us = 0;
};

// Takes the proxy's feedback packets onto the way back to the sender.
class SimProxyFeedbackSink : public TransportFeedbackSenderInterface {
 public:
  SimProxyFeedbackSink(std::deque<SimPendingFeedback>* pending,
                       SimClock* clock,
                       int64_t one_way_delay_us)
      : pending_(pending), clock_(clock), delay_us_(one_way_delay_us) {}
  void SendTransportFeedback(TransportFeedback* packet) override {
    SimPendingFeedback feedback;
    feedback.octets = packet->BuildBuffer();
    feedback.deliver_us = clock_->NowNs() / 1000 + delay_us_;
    pending_->push_back(std::move(feedback));
  }

 private:
  std::deque<SimPendingFeedback>* pending_;
  SimClock* clock_;
  int64_t delay_us_;
};

// Keeps the estimate of the receive-side node's latest message 1004.
class SimEstimateRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    const std::optional<int64_t> estimate = message.fields().get_int64(1002);
    if (estimate && *estimate > 0)
      latest_bps = *estimate;
    ++messages;
    return 0;
  }
  int64_t latest_bps = 0;
  int64_t messages = 0;
};

// The receive-side node and what it needs around it.
struct SimReceiveSide {
  explicit SimReceiveSide(std::shared_ptr<NbrClock> clock)
      : factory(std::move(clock)),
        context(0),
        description{static_cast<int32_t>(kSimPipelineId), 1},
        pipeline(&registry, &context, "net", &manager, &description) {}
  ~SimReceiveSide() {
    if (node) {
      node->set_state(kPaused);
      node.reset();
    }
    manager.unsubscribe_all(&recorder);
  }
  SimEstimateRecorder recorder;
  NBRNetRemoteControllerNodeFactory factory;
  NBRGlobalContext context;
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  NBRPipeline pipeline;
  std::unique_ptr<NBRNode> node;
};

class SimRun {
 public:
  SimRun(const SimScenario& scenario, SimControllerKind kind)
      : scenario_(scenario),
        random_(scenario.seed),
        adapter_(CongestionControlConfig()) {
    const NetworkControllerConfig config = SimControllerConfig(kind);
    clock_.SetUs(kSimEpochUs);
    controller_ = CreateNimbraCcNetworkControl(config, &clock_);
    if (kind == SimControllerKind::kActiveProberEnhanced)
      controller_->reconfigure(config);
    if (scenario.feedback_builder == SimFeedbackBuilder::kEstimatorProxy) {
      proxy_ = std::make_unique<RemoteEstimatorProxy>(shared_clock_);
      proxy_sink_ = std::make_unique<SimProxyFeedbackSink>(
          &pending_feedback_, &clock_, scenario.one_way_delay_ms * 1000);
    }
  }

  // A run of the receive-side loop instead of the send-side chain.
  void UseReceiveSide() {
    receive_side_ = std::make_unique<SimReceiveSide>(shared_clock_);
    SimReceiveSide& rs = *receive_side_;
    rs.context.add_network_pipeline(kSimPipelineId, false, 1);
    NBRNetworkContext* network =
        rs.context.find_network_context(kSimPipelineId);
    network->transport_cc_enabled = false;
    network->ssrc_list = {kSimMediaSsrc};
    rs.manager.subscribe(&rs.recorder, NBRMessageFilter(1004));
    RemoteNodeCreationRecord record;
    record.pipeline_id = kSimPipelineId;
    rs.node = rs.factory.create(&record);
    rs.node->set_pipeline(&rs.pipeline);
    rs.node->set_state(kReady);
    rs.node->set_state(kPlaying);
  }

  SimResult Run();

 private:
  int64_t CapacityAt(int64_t t_us) const;
  void ApplyUpdate(const CcUpdate& update);
  void SendMedia(int64_t now_us, const PacingInfo& pacing_info);
  void Enqueue(SimPacket packet, int64_t now_us);
  void ServeLink(int64_t now_us);
  void DeliverToReceiver(int64_t now_us);
  void BuildFeedback(int64_t now_us);
  void HandleSenderInputs(int64_t now_us);
  void RunPacer(int64_t now_us);
  void RunWindowFlow(int64_t now_us);

  SimScenario scenario_;
  std::mt19937 random_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
  SimClock clock_;
  // The same clock for the receiving side's objects, not owned.
  std::shared_ptr<NbrClock> shared_clock_{&clock_, [](NbrClock*) {}};
  TransportFeedbackAdapter adapter_;
  std::unique_ptr<NimbraCcNetworkControl> controller_;
  std::unique_ptr<RemoteEstimatorProxy> proxy_;
  std::unique_ptr<SimProxyFeedbackSink> proxy_sink_;
  std::unique_ptr<SimReceiveSide> receive_side_;

  // Sender.
  uint16_t next_sequence_number_ = 1;
  int64_t pacing_rate_bps_ = 300000;
  int64_t target_bps_ = 300000;
  int32_t cycle_index_ = -1;
  double budget_octets_ = 0;
  std::deque<ProbeClusterRequest> pending_clusters_;
  std::optional<SimActiveCluster> active_cluster_;
  int32_t next_cluster_id_ = 1;

  // Link.
  std::deque<SimPacket> queue_;
  int64_t queued_octets_ = 0;
  std::optional<SimPacket> in_service_;
  int64_t service_start_us_ = 0;
  int64_t service_end_us_ = 0;
  int64_t link_free_us_ = 0;
  std::deque<SimPacket> propagating_;

  // Receiver.
  std::map<uint16_t, int64_t> unreported_arrivals_;
  bool have_next_base_ = false;
  uint16_t next_feedback_base_ = 1;
  std::deque<SimPendingFeedback> pending_feedback_;
  int64_t highest_received_ = 0;
  int64_t received_since_block_ = 0;
  int64_t highest_at_last_block_ = 0;
  std::deque<SimReportBlock> pending_blocks_;

  // Competing flow.
  SimWindowFlow flow_;
  std::deque<int64_t> flow_acks_us_;
  std::deque<int64_t> flow_losses_us_;

  // Measurements.
  std::vector<std::pair<int64_t, double>> queue_delays_ms_;  // (time, delay)
  int64_t media_sent_ = 0;
  int64_t media_lost_ = 0;
  int64_t media_delivered_octets_ = 0;
  int64_t flow_delivered_octets_ = 0;
  double capacity_octets_ = 0;
  int64_t feedbacks_ = 0;
  int64_t unparsed_feedbacks_ = 0;
  uint8_t feedback_count_ = 0;
  std::vector<SimTraceSample> trace_;
};

int64_t SimRun::CapacityAt(int64_t now_us) const {
  const int64_t t_us = now_us - kSimEpochUs;
  int64_t capacity = scenario_.capacity_steps.front().second;
  for (const auto& step : scenario_.capacity_steps) {
    if (step.first * 1000 <= t_us)
      capacity = step.second;
  }
  return capacity;
}

void SimRun::ApplyUpdate(const CcUpdate& update) {
  if (update.pacing)
    pacing_rate_bps_ = update.pacing->pacing_rate;
  if (update.target.target_bitrate_bps > 0 && update.pacing)
    target_bps_ = update.target.target_bitrate_bps;
  if (update.gain)
    cycle_index_ = update.gain->cycle_index;
  for (const auto& cluster : update.probe_clusters) {
    if (cluster.target_rate_bps > 0 && CcIsFinite(cluster.target_rate_bps))
      pending_clusters_.push_back(cluster);
  }
}

void SimRun::Enqueue(SimPacket packet, int64_t now_us) {
  packet.enqueue_us = now_us;
  if (uniform_(random_) < scenario_.random_loss) {
    if (packet.media)
      ++media_lost_;
    else
      flow_losses_us_.push_back(now_us + 2 * scenario_.one_way_delay_ms * 1000);
    return;
  }
  const int64_t capacity = CapacityAt(now_us);
  const int64_t buffer_octets = capacity * scenario_.buffer_ms / 8000;
  if (queued_octets_ + packet.size > buffer_octets) {
    if (packet.media)
      ++media_lost_;
    else
      flow_losses_us_.push_back(now_us + 2 * scenario_.one_way_delay_ms * 1000);
    return;
  }
  queued_octets_ += packet.size;
  queue_.push_back(packet);
}

void SimRun::ServeLink(int64_t now_us) {
  while (true) {
    if (in_service_) {
      if (service_end_us_ > now_us)
        return;
      SimPacket done = *in_service_;
      in_service_.reset();
      link_free_us_ = service_end_us_;
      done.arrival_us = service_end_us_ + scenario_.one_way_delay_ms * 1000;
      propagating_.push_back(done);
    }
    if (queue_.empty())
      return;
    SimPacket next = queue_.front();
    queue_.pop_front();
    queued_octets_ -= next.size;
    const int64_t start = std::max(link_free_us_, next.enqueue_us);
    const int64_t capacity = std::max<int64_t>(CapacityAt(start), 1000);
    next.queue_delay_us = start - next.enqueue_us;
    service_start_us_ = start;
    service_end_us_ = start + next.size * 8 * 1000000 / capacity;
    in_service_ = next;
  }
}

void SimRun::DeliverToReceiver(int64_t now_us) {
  while (!propagating_.empty() && propagating_.front().arrival_us <= now_us) {
    const SimPacket packet = propagating_.front();
    propagating_.pop_front();
    if (!packet.media) {
      flow_delivered_octets_ += packet.size;
      flow_acks_us_.push_back(packet.arrival_us +
                              scenario_.one_way_delay_ms * 1000);
      continue;
    }
    media_delivered_octets_ += packet.size;
    queue_delays_ms_.emplace_back(packet.enqueue_us - kSimEpochUs,
                                  packet.queue_delay_us / 1000.0);
    // The arrival is stamped with the receiver's clock (the same virtual
    // clock here).
    if (receive_side_) {
      RtpHeaderRecord header;
      header.ssrc = kSimMediaSsrc;
      header.sequence_number = packet.sequence_number;
      header.has_abs_send_time = true;
      header.abs_send_time =
          static_cast<uint32_t>(((packet.send_us << 18) / 1000000) & 0xffffff);
      static_cast<NBRNetRemoteControllerNode*>(receive_side_->node.get())
          ->OnRtpPacket(header, kSimPacketOctets, true);
    } else if (proxy_) {
      RtpHeaderRecord header;
      header.ssrc = kSimMediaSsrc;
      header.sequence_number = packet.sequence_number;
      header.has_transport_sequence_number = true;
      header.transport_sequence_number = packet.sequence_number;
      proxy_->IncomingPacket(packet.arrival_us / 1000, header, true,
                             proxy_sink_.get());
    } else {
      unreported_arrivals_[packet.sequence_number] = packet.arrival_us;
    }
    highest_received_ = std::max(highest_received_, packet.media_index);
    ++received_since_block_;
  }
}

void SimRun::BuildFeedback(int64_t now_us) {
  if (unreported_arrivals_.empty())
    return;
  // Numbers in send order: the map is ordered by 16-bit value, so rotate it
  // to start at the base when the numbers wrapped.
  std::vector<std::pair<uint16_t, int64_t>> arrivals(
      unreported_arrivals_.begin(), unreported_arrivals_.end());
  unreported_arrivals_.clear();
  const uint16_t base =
      have_next_base_ ? next_feedback_base_ : arrivals.front().first;
  std::stable_sort(arrivals.begin(), arrivals.end(),
                   [base](const auto& a, const auto& b) {
                     return static_cast<uint16_t>(a.first - base) <
                            static_cast<uint16_t>(b.first - base);
                   });
  // Packets behind the base arrived after their feedback: reported lost.
  std::vector<std::pair<uint16_t, int64_t>> usable;
  for (const auto& arrival : arrivals) {
    if (static_cast<uint16_t>(arrival.first - base) < 0x8000)
      usable.push_back(arrival);
  }
  if (usable.empty())
    return;
  // As the receiving side's estimator proxy does: a packet starts at the
  // first number of the window with that packet's arrival time, takes
  // arrivals in order until one does not fit, and the next packet starts at
  // that one.
  size_t next = 0;
  while (next < usable.size()) {
    TransportFeedback feedback;
    feedback.SetMediaSsrc(kSimMediaSsrc);
    feedback.SetBase(next == 0 ? base : usable[next].first,
                     usable[next].second);
    feedback.SetFeedbackCount(feedback_count_++);
    const size_t first = next;
    while (next < usable.size() &&
           feedback.AddReceivedPacket(usable[next].first, usable[next].second))
      ++next;
    if (next == first) {
      ++next;  // Cannot be reported at all; counts as lost.
      continue;
    }
    SimPendingFeedback pending;
    pending.octets = feedback.BuildBuffer();
    pending.deliver_us = now_us + scenario_.one_way_delay_ms * 1000;
    pending_feedback_.push_back(std::move(pending));
  }
  next_feedback_base_ = static_cast<uint16_t>(usable.back().first + 1);
  have_next_base_ = true;
}

void SimRun::HandleSenderInputs(int64_t now_us) {
  while (!pending_feedback_.empty() &&
         pending_feedback_.front().deliver_us <= now_us) {
    const rtc::CopyOnWriteBuffer octets = pending_feedback_.front().octets;
    pending_feedback_.pop_front();
    std::unique_ptr<TransportFeedback> feedback =
        TransportFeedback::ParseFromBuffer(octets.data(), octets.size());
    if (!feedback) {
      ++unparsed_feedbacks_;
      continue;
    }
    std::optional<FeedbackReport> report =
        adapter_.HandleFeedback(*feedback, now_us);
    adapter_.ExpireOlderThan(now_us / 1000);
    if (report) {
      ++feedbacks_;
      ApplyUpdate(controller_->on_feedback_report(*report));
    }
  }
  while (!pending_blocks_.empty() &&
         pending_blocks_.front().deliver_us <= now_us) {
    const SimReportBlock block = pending_blocks_.front();
    pending_blocks_.pop_front();
    const int64_t rtt_us = 2 * scenario_.one_way_delay_ms * 1000;
    if (block.expected > block.lost) {
      controller_->on_rtt_update(now_us, rtt_us);
      controller_->on_loss_report(now_us, block.lost, block.expected);
    }
  }
}

void SimRun::SendMedia(int64_t now_us, const PacingInfo& pacing_info) {
  SimPacket packet;
  packet.media = true;
  packet.sequence_number = next_sequence_number_;
  packet.media_index = ++media_sent_;
  packet.send_us = now_us;
  next_sequence_number_ = static_cast<uint16_t>(next_sequence_number_ + 1);
  if (receive_side_) {
    Enqueue(packet, now_us);
    return;
  }
  PacingInfo info = pacing_info;
  info.pacer_value_a = cycle_index_;
  adapter_.RegisterPacket(1, packet.sequence_number, kSimPacketOctets, info,
                          now_us, 0, 1, 4);
  Enqueue(packet, now_us);
  std::optional<SentPacketReport> report = adapter_.HandleSentPacket(
      rtc::SentPacket(packet.sequence_number, now_us / 1000));
  if (report) {
    report->reserved = static_cast<int32_t>(
        std::min<int64_t>(target_bps_, std::numeric_limits<int32_t>::max()));
    controller_->on_packet_sent(*report);
  }
}

void SimRun::RunPacer(int64_t now_us) {
  if (!active_cluster_ && !pending_clusters_.empty()) {
    SimActiveCluster cluster;
    cluster.request = pending_clusters_.front();
    pending_clusters_.pop_front();
    cluster.id = next_cluster_id_++;
    cluster.min_octets = static_cast<int32_t>(CcOctetsAtRate(
        cluster.request.target_rate_bps, cluster.request.target_duration_us));
    active_cluster_ = cluster;
  }
  if (active_cluster_) {
    SimActiveCluster& cluster = *active_cluster_;
    cluster.budget +=
        static_cast<double>(cluster.request.target_rate_bps) * kSimStepUs / 8e6;
    while (cluster.budget >= kSimPacketOctets) {
      cluster.budget -= kSimPacketOctets;
      PacingInfo info(cluster.id, cluster.request.target_probe_count,
                      cluster.min_octets);
      info.probe_bitrate_bps =
          static_cast<int32_t>(cluster.request.target_rate_bps);
      SendMedia(now_us, info);
      ++cluster.sent_packets;
      cluster.sent_octets += kSimPacketOctets;
    }
    if (cluster.sent_packets >= cluster.request.target_probe_count &&
        cluster.sent_octets >= cluster.min_octets)
      active_cluster_.reset();
    return;
  }
  budget_octets_ += static_cast<double>(pacing_rate_bps_) * kSimStepUs / 8e6;
  const double burst = std::max<double>(
      2 * kSimPacketOctets, static_cast<double>(pacing_rate_bps_) * 0.005 / 8);
  budget_octets_ = std::min(budget_octets_, burst);
  while (budget_octets_ >= kSimPacketOctets) {
    budget_octets_ -= kSimPacketOctets;
    SendMedia(now_us, PacingInfo());
  }
}

void SimRun::RunWindowFlow(int64_t now_us) {
  if (!scenario_.competing_flow)
    return;
  while (!flow_acks_us_.empty() && flow_acks_us_.front() <= now_us) {
    flow_acks_us_.pop_front();
    --flow_.in_flight;
    flow_.window += 1.0 / flow_.window;
  }
  while (!flow_losses_us_.empty() && flow_losses_us_.front() <= now_us) {
    flow_losses_us_.pop_front();
    --flow_.in_flight;
    const int64_t rtt_us = 2 * scenario_.one_way_delay_ms * 1000;
    if (now_us - flow_.last_halving_us > rtt_us) {
      flow_.window = std::max(2.0, flow_.window / 2);
      flow_.last_halving_us = now_us;
    }
  }
  while (flow_.in_flight < static_cast<int64_t>(flow_.window)) {
    SimPacket packet;
    packet.media = false;
    ++flow_.in_flight;
    Enqueue(packet, now_us);
  }
}

SimResult SimRun::Run() {
  const int64_t duration_us = scenario_.duration_ms * 1000;
  int64_t next_tick = 0;
  int64_t next_feedback = kSimFeedbackUs;
  int64_t next_block = kSimReportUs;
  for (int64_t t = 0; t < duration_us; t += kSimStepUs) {
    const int64_t now = kSimEpochUs + t;
    clock_.SetUs(now);
    capacity_octets_ += static_cast<double>(CapacityAt(now)) * kSimStepUs / 8e6;
    ServeLink(now);
    DeliverToReceiver(now);
    if (t >= next_feedback) {
      if (!proxy_ && !receive_side_)
        BuildFeedback(now);
      next_feedback += kSimFeedbackUs;
    }
    if (t >= next_block) {
      SimReportBlock block;
      const int64_t highest = highest_received_;
      const int64_t expected = highest - highest_at_last_block_;
      block.expected = static_cast<int32_t>(expected);
      block.lost = static_cast<int32_t>(expected - received_since_block_);
      block.deliver_us = now + scenario_.one_way_delay_ms * 1000;
      highest_at_last_block_ = highest;
      received_since_block_ = 0;
      if (block.expected > 0 && !receive_side_)
        pending_blocks_.push_back(block);
      next_block += kSimReportUs;
    }
    HandleSenderInputs(now);
    if (t >= next_tick && receive_side_) {
      // The sender follows the receiver's latest reported estimate.
      if (receive_side_->recorder.latest_bps > 0) {
        target_bps_ = receive_side_->recorder.latest_bps;
        pacing_rate_bps_ = target_bps_;
      }
      feedbacks_ = receive_side_->recorder.messages;
      trace_.push_back(SimTraceSample{t / 1000, target_bps_, CapacityAt(now)});
      next_tick += kSimTickUs;
    } else if (t >= next_tick) {
      ApplyUpdate(controller_->on_periodic_tick(now));
      trace_.push_back(SimTraceSample{t / 1000, target_bps_, CapacityAt(now)});
      next_tick += kSimTickUs;
    }
    RunPacer(now);
    RunWindowFlow(now);
  }

  SimResult result;
  result.trace = trace_;
  result.feedbacks = feedbacks_;
  result.unparsed_feedbacks = unparsed_feedbacks_;
  result.media_packets = media_sent_;
  result.loss =
      media_sent_ ? static_cast<double>(media_lost_) / media_sent_ : 0;
  result.utilisation =
      capacity_octets_ > 0 ? media_delivered_octets_ / capacity_octets_ : 0;
  const int64_t delivered = media_delivered_octets_ + flow_delivered_octets_;
  result.competing_share =
      delivered ? static_cast<double>(flow_delivered_octets_) / delivered : 0;
  std::vector<double> all_delays;
  for (const auto& delay : queue_delays_ms_)
    all_delays.push_back(delay.second);
  result.queue_p50_ms = SimPercentile(all_delays, 0.5);
  result.queue_p95_ms = SimPercentile(all_delays, 0.95);

  result.min_target_bps = trace_.empty() ? 0 : trace_.front().target_bps;
  for (const auto& sample : trace_)
    result.min_target_bps = std::min(result.min_target_bps, sample.target_bps);

  const auto& steps = scenario_.capacity_steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    SimStepResult step;
    step.start_ms = steps[i].first;
    step.capacity_bps = steps[i].second;
    const int64_t end_ms =
        i + 1 < steps.size() ? steps[i + 1].first : scenario_.duration_ms;
    const int64_t window_start = std::max(step.start_ms, end_ms - 10000);
    double error_sum = 0;
    int count = 0;
    step.min_target_ratio = 1e9;
    for (const auto& sample : trace_) {
      if (sample.time_ms < window_start || sample.time_ms >= end_ms)
        continue;
      const double ratio =
          static_cast<double>(sample.target_bps) / step.capacity_bps;
      error_sum += std::fabs(ratio - 1.0);
      step.min_target_ratio = std::min(step.min_target_ratio, ratio);
      step.max_target_ratio = std::max(step.max_target_ratio, ratio);
      step.target_at_end_bps = sample.target_bps;
      ++count;
    }
    step.tracking_error = count ? error_sum / count : 0;
    std::vector<double> delays;
    for (const auto& delay : queue_delays_ms_) {
      if (delay.first >= window_start * 1000 && delay.first < end_ms * 1000)
        delays.push_back(delay.second);
    }
    step.queue_p95_ms = SimPercentile(delays, 0.95);
    result.steps.push_back(step);

    if (i == 0)
      continue;
    int64_t adapt = -1;
    for (const auto& sample : trace_) {
      if (sample.time_ms < step.start_ms || sample.time_ms >= end_ms)
        continue;
      if (std::fabs(static_cast<double>(sample.target_bps) -
                    step.capacity_bps) <= 0.25 * step.capacity_bps) {
        adapt = sample.time_ms - step.start_ms;
        break;
      }
    }
    if (steps[i].second < steps[i - 1].second && result.adapt_after_drop_ms < 0)
      result.adapt_after_drop_ms = adapt;
    if (steps[i].second > steps[i - 1].second && result.adapt_after_rise_ms < 0)
      result.adapt_after_rise_ms = adapt;
  }
  // Largest target / capacity, leaving out the adaptation time after drops.
  for (const auto& sample : trace_) {
    bool adapting = false;
    for (size_t i = 1; i < steps.size(); ++i) {
      if (steps[i].second < steps[i - 1].second &&
          sample.time_ms >= steps[i].first &&
          sample.time_ms < steps[i].first + kSimAdaptWindowUs / 1000)
        adapting = true;
    }
    if (!adapting)
      result.max_settled_ratio =
          std::max(result.max_settled_ratio,
                   static_cast<double>(sample.target_bps) /
                       static_cast<double>(sample.capacity_bps));
  }
  return result;
}

}  // namespace

NetworkControllerConfig SimControllerConfig(SimControllerKind kind) {
  NetworkControllerConfig config;
  // The send-side controller hands the network controller a pacing factor of
  // 1.0 unless the pacer options say otherwise.
  config.pacing_factor = 1.0;
  config.cc_config.enable_delaybwe = true;
  if (kind == SimControllerKind::kLinkQuality)
    config.cc_config.enable_netest = true;
  if (kind == SimControllerKind::kActiveProber ||
      kind == SimControllerKind::kActiveProberEnhanced)
    config.stream_options.enable_active_prober = true;
  if (kind == SimControllerKind::kActiveProberEnhanced)
    config.cc_config.enable_new_active_probe = true;
  return config;
}

std::string SimControllerName(SimControllerKind kind) {
  switch (kind) {
    case SimControllerKind::kDelayBased:
      return "delay";
    case SimControllerKind::kLinkQuality:
      return "delay+netest";
    case SimControllerKind::kActiveProber:
      return "delay+prober";
    case SimControllerKind::kActiveProberEnhanced:
      return "delay+prober-enh";
  }
  return "?";
}

SimResult RunCcLinkSim(const SimScenario& scenario, SimControllerKind kind) {
  SimRun run(scenario, kind);
  return run.Run();
}

SimResult RunReceiveSideLoop(const SimScenario& scenario) {
  SimScenario receive_scenario = scenario;
  receive_scenario.feedback_builder = SimFeedbackBuilder::kSimReceiver;
  SimRun run(receive_scenario, SimControllerKind::kDelayBased);
  run.UseReceiveSide();
  return run.Run();
}

}  // namespace cc_link_sim
}  // namespace nbr
