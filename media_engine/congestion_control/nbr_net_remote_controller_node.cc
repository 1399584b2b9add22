#include "media_engine/congestion_control/nbr_net_remote_controller_node.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

namespace nbr_net_remote_controller_node {

constexpr int32_t kConfigurationMessage = 4000;
constexpr int32_t kEstimateMessage = 1004;
constexpr int32_t kFeedbackMessage = 1005;
constexpr int32_t kStatusMessage = 1013;
constexpr int32_t kFieldEstimate = 1002;
constexpr int32_t kFieldSsrcList = 1003;
constexpr int32_t kFieldFeedback = 1004;

// Processes every packet waiting in the guard's inbox, in arrival order.
// One such task is on the queue at a time, so a burst of packets costs one
// post and one wake-up of the queue's thread.
class PacketDrainRunner : public NBRQueuedTask {
 public:
  explicit PacketDrainRunner(
      std::weak_ptr<NBRNetRemoteControllerNode::Guard> guard)
      : guard_(std::move(guard)) {}
  bool Run() override {
    std::shared_ptr<NBRNetRemoteControllerNode::Guard> guard = guard_.lock();
    if (!guard)
      return true;
    std::lock_guard<std::mutex> lock(guard->mutex);
    {
      std::lock_guard<std::mutex> inbox_lock(guard->inbox_mutex);
      guard->draining.swap(guard->inbox);
      guard->drain_posted = false;
    }
    for (std::unique_ptr<NBRBuffer>& buffer : guard->draining) {
      if (guard->node)
        guard->node->PacketTask(std::move(buffer));
    }
    guard->draining.clear();
    return true;
  }

 private:
  std::weak_ptr<NBRNetRemoteControllerNode::Guard> guard_;
};

}  // namespace nbr_net_remote_controller_node

NBRNetRemoteControllerNode::NBRNetRemoteControllerNode(
    NBRNetRemoteControllerNodeFactory* factory,
    const RemoteNodeCreationRecord& record,
    std::shared_ptr<NbrClock> clock)
    : NBRNode(factory),
      factory_(factory),
      record_(record),
      clock_(std::move(clock)),
      last_estimate_message_ms_(static_cast<uint32_t>(NowMs())),
      last_status_message_ms_(NowMs()),
      guard_(std::make_shared<Guard>()) {
  guard_->node = this;
}

NBRNetRemoteControllerNode::~NBRNetRemoteControllerNode() {
  {
    std::lock_guard<std::mutex> lock(guard_->mutex);
    guard_->node = nullptr;
  }
  record_.task_queue.reset();
  pending_.clear();
  rtc::CritScope scope(&lock_);
  estimator_.reset();
  proxy_.reset();
}

int64_t NBRNetRemoteControllerNode::NowMs() const {
  return clock_->NowNs() / 1000000;
}

vexo::RtpTransport* NBRNetRemoteControllerNode::transport() const {
  return static_cast<vexo::RtpTransport*>(record_.rtp_transport);
}

bool NBRNetRemoteControllerNode::has_proxy() const {
  rtc::CritScope scope(&lock_);
  return proxy_ != nullptr;
}

bool NBRNetRemoteControllerNode::has_estimator() const {
  rtc::CritScope scope(&lock_);
  return estimator_ != nullptr;
}

int32_t NBRNetRemoteControllerNode::on_state_change(int32_t from, int32_t to) {
  node_state_.store(to);
  if (from == kNull && to == kReady) {
    set_input_queue(std::make_unique<NBRPacketQueue>(1, kQueueDropOldest));
    const int32_t result = subscribe(NBRMessageFilter(
        nbr_net_remote_controller_node::kConfigurationMessage));
    if (result != 0) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "handler(" << name()
          << ") message_filter subscribe error, msg_type:"
          << nbr_net_remote_controller_node::kConfigurationMessage
          << ", ret:" << result;
    }
    return 0;
  }
  if (to == kPlaying) {
    ReadConfiguration();
    rtc::CritScope scope(&lock_);
    if (send_side_.load()) {
      if (transport_wide_feedback_ && factory_) {
        proxy_ = factory_->AcquireSharedProxy(record_.pipeline_id, transport());
      } else {
        proxy_ = std::make_shared<RemoteEstimatorProxy>(clock_);
      }
      estimator_.reset();
    } else {
      estimator_ =
          std::make_unique<RemoteBitrateEstimatorAbsSendTime>(this, clock_);
      proxy_.reset();
    }
    return 0;
  }
  if (to == kPaused) {
    rtc::CritScope scope(&lock_);
    proxy_.reset();
    if (send_side_.load() && transport_wide_feedback_ && factory_)
      factory_->ReleaseSharedProxy(record_.pipeline_id, transport());
  }
  return 0;
}

void NBRNetRemoteControllerNode::ReadConfiguration() {
  NBRGlobalContext* context = NodePipelineContext(this);
  NBRNetworkContext* network =
      context ? context->find_network_context(record_.pipeline_id) : nullptr;
  send_side_.store(network && network->transport_cc_enabled);
  record_.send_side = send_side_.load() ? 1 : 0;
  transport_wide_feedback_ = network && network->transport_cc_feedback;
  ReadStatusSettings();
  if (context) {
    const NBRGlobalConfig& config = context->config();
    factor_threshold_ =
        static_cast<uint32_t>(config.tccfb_control_bandwidth_threshold);
    // The configuration has no switches for the interval factor yet: it
    // stays at 1.0 until it does.
    factor_switch_a_ = false;
    factor_switch_b_ = false;
    RemoteEstimatorProxy::SetFeedbackIntervalDefaults(
        config.tccfb_control_interval_ms, config.tccfb_control_interval_factor);
  }
  if (network) {
    rtc::CritScope scope(&lock_);
    ssrcs_ = network->ssrc_list;
  }
}

void NBRNetRemoteControllerNode::ReadStatusSettings() {
  NBRGlobalContext* context = NodePipelineContext(this);
  if (!context)
    return;
  const int32_t interval = context->config().net_feedback_interval;
  status_interval_ms_.store(static_cast<uint32_t>(std::max(interval, 0)));
  status_messages_on_.store(interval != 0 && transport_wide_feedback_);
}

int32_t NBRNetRemoteControllerNode::on_push(
    NBRInputPort* /*port*/,
    std::unique_ptr<NBRBuffer>& buffer) {
  if (!buffer)
    return 0;
  if (!record_.task_queue)
    return 0;
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(guard_->inbox_mutex);
    guard_->inbox.push_back(std::move(buffer));
    post = !guard_->drain_posted;
    guard_->drain_posted = true;
  }
  if (post &&
      !record_.task_queue->post_task(
          std::make_unique<nbr_net_remote_controller_node::PacketDrainRunner>(
              guard_))) {
    // The queue takes no more tasks: nothing would process what waits.
    std::vector<std::unique_ptr<NBRBuffer>> dropped;
    std::lock_guard<std::mutex> lock(guard_->inbox_mutex);
    dropped.swap(guard_->inbox);
    guard_->drain_posted = false;
  }
  return 0;
}

void NBRNetRemoteControllerNode::PacketTask(std::unique_ptr<NBRBuffer> buffer) {
  if (node_state_.load() != kPlaying) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "remote cc node receive packet when pipeline not playing";
    return;
  }
  if (!buffer)
    return;
  {
    NBRNetRtpPacket packet(std::move(buffer));
    if (packet.valid()) {
      RtpHeaderRecord header;
      packet.GetHeader(&header);
      bool in_list = false;
      {
        rtc::CritScope scope(&lock_);
        in_list = std::find(ssrcs_.begin(), ssrcs_.end(), header.ssrc) !=
                  ssrcs_.end();
      }
      OnRtpPacket(header, MediaUnitRtpPacketSize(packet), in_list);
    }
    buffer = packet.Release();
  }
  if (!buffer)
    return;

  NBROutputPort* out = first_output_port();
  if (out && out->active()) {
    if (!pending_.empty()) {
      NBRBufferBatch batch;
      for (auto& waiting : pending_)
        batch.push_back(std::move(waiting));
      pending_.clear();
      out->push_batch(batch);
    }
    out->push(buffer);
    return;
  }
  pending_.push_back(std::move(buffer));
  if (pending_.size() > kMaxPendingPackets)
    pending_.pop_front();
}

bool NBRNetRemoteControllerNode::OnRtpPacket(const RtpHeaderRecord& header,
                                             size_t size,
                                             bool in_list) {
  if (!send_side_.load()) {
    if (!header.has_abs_send_time)
      return false;
    rtc::CritScope scope(&lock_);
    if (!estimator_)
      return false;
    // The estimator calls back into OnReceiveBitrateChanged after it has
    // released its own lock; the node lock is recursive.
    estimator_->IncomingPacket(NowMs(), size, header);
    return true;
  }
  if (!header.has_transport_sequence_number)
    return false;
  rtc::CritScope scope(&lock_);
  if (!proxy_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "remote estimator proxy is null state is "
        << NBRStateName(node_state_.load());
    return false;
  }
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
    return false;
  }
  NBRGlobalContext* context = NodePipelineContext(this);
  if (!context) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
    return false;
  }
  const int64_t now_ms = NowMs();
  if (factor_switch_a_ && factor_switch_b_) {
    const uint32_t statistic = context->send_side_statistic.load();
    proxy_->UpdateIntervalFactor(
        now_ms, statistic != 0 && statistic < factor_threshold_);
  }
  proxy_->IncomingPacket(now_ms, header, in_list, this);
  context->receive_sequence_tracker.RecordReceived(
      header.transport_sequence_number, now_ms);
  // The engine-wide receive loss (the report's receive loss figure) counts
  // the transport-wide numbers that never arrived.
  context->network_statistics_group().receive_loss_window.Insert(
      header.transport_sequence_number, now_ms);
  if (status_messages_on_.load() &&
      now_ms - last_status_message_ms_ >
          static_cast<int64_t>(status_interval_ms_.load())) {
    SendStatusMessage();
    last_status_message_ms_ = now_ms;
  }
  return true;
}

void NBRNetRemoteControllerNode::OnReceiveBitrateChanged(
    const std::vector<uint32_t>& ssrcs,
    uint32_t bitrate) {
  const int64_t now_ms = NowMs();
  const uint32_t now32 = static_cast<uint32_t>(now_ms);
  const uint32_t last_sent = last_sent_estimate_;
  if (last_sent != 0) {
    // A drop below 97 % of the last reported estimate is reported at once.
    const int64_t compared = static_cast<int64_t>(static_cast<uint32_t>(
                                 last_sent - previous_estimate_)) +
                             bitrate;
    if (compared < static_cast<int64_t>(last_sent) * 97 / 100)
      last_estimate_message_ms_ = now32 - kEstimateIntervalMs;
  }
  previous_estimate_ = bitrate;
  if (static_cast<int32_t>(now32 - last_estimate_message_ms_) <
      kEstimateIntervalMs) {
    return;
  }
  last_estimate_message_ms_ = static_cast<uint32_t>(now_ms);
  last_sent_estimate_ = bitrate;
  const int64_t value = std::max<int64_t>(
      std::min<int64_t>(bitrate, max_bitrate_bps_), record_.min_bitrate_bps);
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
    return;
  }
  NBRGlobalContext* context = NodePipelineContext(this);
  if (!context) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
    return;
  }
  context->remote_estimate_bps.store(bitrate);
  NBRMessage message(nbr_net_remote_controller_node::kEstimateMessage, this);
  message.fields().set(kFieldPipelineId,
                       NbrMessageValue::FromUint32(record_.pipeline_id));
  message.fields().set(nbr_net_remote_controller_node::kFieldEstimate,
                       NbrMessageValue::FromInt64(value));
  message.fields().set(
      nbr_net_remote_controller_node::kFieldSsrcList,
      NbrMessageValue::FromData(ssrcs.data(), ssrcs.size() * sizeof(uint32_t)));
  send_message(message);
}

void NBRNetRemoteControllerNode::SendTransportFeedback(
    TransportFeedback* packet) {
  if (!packet)
    return;
  std::vector<uint8_t> octets;
  const bool built =
      packet->Build(kMaxFeedbackSize, &octets,
                    [](void* context, const uint8_t* data, size_t size) {
                      auto* out = static_cast<std::vector<uint8_t>*>(context);
                      out->insert(out->end(), data, data + size);
                    });
  if (!built || octets.empty())
    return;
  NBRMessage message(nbr_net_remote_controller_node::kFeedbackMessage, this);
  message.fields().set(kFieldPipelineId,
                       NbrMessageValue::FromUint32(record_.pipeline_id));
  message.fields().set(nbr_net_remote_controller_node::kFieldFeedback,
                       NbrMessageValue::FromData(octets.data(), octets.size()));
  send_message(message);
}

void NBRNetRemoteControllerNode::SendStatusMessage() {
  NBRMessage message(nbr_net_remote_controller_node::kStatusMessage, this);
  message.fields().set(kFieldPipelineId,
                       NbrMessageValue::FromUint32(record_.pipeline_id));
  send_message(message);
}

int32_t NBRNetRemoteControllerNode::on_message(const NBRMessage& message) {
  if (node_state_.load() != kPlaying ||
      message.type() != nbr_net_remote_controller_node::kConfigurationMessage) {
    return 0;
  }
  const std::optional<std::string> target =
      message.fields().get_text(kFieldNodeTag);
  if (!target || *target != name() || !input_queue())
    return 0;
  auto copy = std::make_unique<NBRMessage>(message);
  input_queue()->push(copy);
  return 1;
}

void NBRNetRemoteControllerNode::on_queued_message(
    std::unique_ptr<NBRMessage>& /*message*/) {
  NBRGlobalContext* context = NodePipelineContext(this);
  if (context && context->config_valid.load())
    ReadStatusSettings();
}

void NBRNetRemoteControllerNode::SetOutputEnabled(bool enabled) {
  NBROutputPort* out = first_output_port();
  if (out)
    out->set_active(enabled);
}

NBRNetRemoteControllerNodeFactory::NBRNetRemoteControllerNodeFactory()
    : NBRNetRemoteControllerNodeFactory(std::make_shared<NbrSteadyClock>()) {}

NBRNetRemoteControllerNodeFactory::NBRNetRemoteControllerNodeFactory(
    std::shared_ptr<NbrClock> clock)
    : clock_(clock), proxies_(clock) {}

std::unique_ptr<NBRNode> NBRNetRemoteControllerNodeFactory::create(
    void* argument) {
  const auto* record = NBRSettingsAs<RemoteNodeCreationRecord>(argument);
  RemoteNodeCreationRecord defaults;
  return std::make_unique<NBRNetRemoteControllerNode>(
      this, record ? *record : defaults, clock_);
}

std::shared_ptr<RemoteEstimatorProxy>
NBRNetRemoteControllerNodeFactory::AcquireSharedProxy(
    uint32_t pipeline_id,
    vexo::RtpTransport* transport) {
  return proxies_.AcquireSharedProxy(pipeline_id, transport);
}

void NBRNetRemoteControllerNodeFactory::ReleaseSharedProxy(
    uint32_t pipeline_id,
    vexo::RtpTransport* transport) {
  proxies_.ReleaseSharedProxy(pipeline_id, transport);
}

}  // namespace nbr
