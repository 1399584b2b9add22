#include "media_engine/congestion_control/nbr_net_sendside_congestioncontroller_node.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "base/media/nbr_paced_queue.h"
#include "base/rtc/logging.h"
#include "media_engine/congestion_control/bwa_strategy_settings.h"
#include "media_engine/congestion_control/nbr_buffer_holder.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_test_taps.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

namespace nbr_sscc_node {

using Node = NBRNetSendSideCongestionControllerNode;

// A posted closure that runs only while the node lives.
class GuardedTask : public NBRQueuedTask {
 public:
  GuardedTask(std::weak_ptr<Node::Guard> guard, std::function<void(Node*)> fn)
      : guard_(std::move(guard)), fn_(std::move(fn)) {}
  bool Run() override {
    std::shared_ptr<Node::Guard> guard = guard_.lock();
    if (!guard)
      return true;
    std::shared_lock<std::shared_mutex> lock(guard->mutex);
    if (guard->node)
      fn_(guard->node);
    return true;
  }

 private:
  std::weak_ptr<Node::Guard> guard_;
  std::function<void(Node*)> fn_;
};

// A closure of the controller, run on the worker queue as it is.
class ClosureTask : public NBRQueuedTask {
 public:
  explicit ClosureTask(std::function<void()> fn) : fn_(std::move(fn)) {}
  bool Run() override {
    if (fn_)
      fn_();
    return true;
  }

 private:
  std::function<void()> fn_;
};

// The value of a port property as an unsigned number (uint32 or int32 tag),
// or `fallback` when absent.
bool PortNumber(const NBRPort* port,
                const NBRPortParams* params,
                uint32_t key,
                uint32_t* out) {
  const NbrMessageValue* value = nullptr;
  if (port) {
    value = port->find_param(key);
  } else if (params) {
    auto it = params->find(key);
    if (it != params->end())
      value = &it->second;
  }
  if (!value || value->type() == NbrMessageValue::kNone)
    return false;
  switch (value->type()) {
    case NbrMessageValue::kBool:
      *out = value->AsBool() ? 1 : 0;
      return true;
    case NbrMessageValue::kUint16:
      *out = value->AsUint16();
      return true;
    case NbrMessageValue::kInt64:
    case NbrMessageValue::kUint64:
      *out = static_cast<uint32_t>(value->AsUint64());
      return true;
    default:
      *out = value->AsUint32();
      return true;
  }
}

// Reads a two-octet header extension as a big-endian 16-bit value.
bool ReadUint16Extension(const NBRNetRtpPacket& packet,
                         RtpExtensionType type,
                         uint16_t* value) {
  NBRRtpSpan span = packet.GetExtension(type);
  if (span.size < 2 || !span.data)
    return false;
  *value = static_cast<uint16_t>((span.data[0] << 8) | span.data[1]);
  return true;
}

int MediaKindFor(int media_type, bool share) {
  if (media_type == 1)
    return share ? kMediaKindScreenAudio : kMediaKindAudio;
  return share ? kMediaKindScreenVideo : kMediaKindVideo;
}

template <typename T>
std::optional<float> Scaled(T value, double divisor) {
  return static_cast<float>(static_cast<double>(value) / divisor);
}

ResilienceParameterSet ToResilienceSet(const NBRStrategyGroup& group) {
  ResilienceParameterSet set;
  set.strategy_mode = group.strategy_mode;
  set.calibration_switch = group.enable_pacer_control;
  set.statistics_switch = group.enable_qos_feedback_control;
  set.minimum_limit_switch = group.enable_min_bitrate_limit;
  set.maximum_limit_switch = group.enable_max_bitrate_limit;
  set.payload_ratio = group.encode_payload_ratio;
  set.rate_window_ms = group.peak_rate_window_size_ms;
  set.rtx_budget_ratio = group.max_rtx_budget_ratio;
  set.proactive_resend = group.support_audio_forward_retransmit;
  set.fractions = {group.threshold_once, group.threshold_twice,
                   group.threshold_thrice, group.threshold_fourth};
  set.values = {group.allow_delay_max, group.low_rtt, group.high_rtt,
                group.audio_retrans_max_kbps};
  set.factor1 = group.update_factor;
  set.factor2 = group.loss_raise_update_factor;
  set.resend_delay_ms = group.max_resend_delay;
  set.resend_count = group.max_resend_times;
  set.loss_increase = group.loss_increase;
  set.recover_probability = group.recover_probability;
  set.media_packets = group.max_media_packet_nums;
  return set;
}

}  // namespace nbr_sscc_node

using nbr_sscc_node::GuardedTask;

// Re-posts itself on `queue` while the node lives and it is not stopped; the
// next run is due at the previous due time plus the step's wait, so a late
// run shortens the next wait (never below 0).
class NBRNetSendSideCongestionControllerNode::RepeatingTask
    : public NBRQueuedTask {
 public:
  using Step = int64_t (NBRNetSendSideCongestionControllerNode::*)();
  // With `wake`, the task runs only while `generation` is the current one.
  RepeatingTask(std::weak_ptr<Guard> guard,
                NBRTaskQueue* queue,
                std::shared_ptr<std::atomic<bool>> stop,
                Step step,
                std::shared_ptr<NbrClock> clock,
                std::shared_ptr<PacerWakeState> wake = nullptr,
                uint64_t generation = 0,
                int64_t first_delay_ms = 0)
      : guard_(std::move(guard)),
        queue_(queue),
        stop_(std::move(stop)),
        step_(step),
        clock_(std::move(clock)),
        next_due_ms_(clock_->NowNs() / 1000000 + first_delay_ms),
        wake_(std::move(wake)),
        generation_(generation) {}

  bool Run() override {
    std::shared_ptr<Guard> guard = guard_.lock();
    if (!guard || stop_->load())
      return true;
    if (wake_ && !StillCurrent())
      return true;
    std::shared_lock<std::shared_mutex> lock(guard->mutex);
    if (!guard->node || stop_->load())
      return true;
    const int64_t wait = (guard->node->*step_)();
    if (wake_ && !ContinueAfterStep())
      return true;
    next_due_ms_ += std::max<int64_t>(0, wait);
    const int64_t now_ms = clock_->NowNs() / 1000000;
    const int64_t delay = std::max<int64_t>(0, next_due_ms_ - now_ms);
    // On failure the queue destroys the task; either way it is not ours.
    queue_->post_delayed_task(std::unique_ptr<NBRQueuedTask>(this),
                              static_cast<uint32_t>(delay));
    return false;
  }

 private:
  std::weak_ptr<Guard> guard_;
  NBRTaskQueue* const queue_;
  std::shared_ptr<std::atomic<bool>> stop_;
  const Step step_;
  std::shared_ptr<NbrClock> clock_;
  int64_t next_due_ms_;
  // Whether this pacer task may run; a superseded sleeper that gives up
  // is no longer pending.
  bool StillCurrent() {
    std::lock_guard<std::mutex> lock(wake_->mutex);
    if (wake_->generation.load() == generation_)
      return true;
    if (wake_->sleeper_pending && wake_->sleeper_generation == generation_)
      wake_->sleeper_pending = false;
    return false;
  }
  // After a pacer step: whether this task goes on (re-posts itself).
  bool ContinueAfterStep() {
    std::lock_guard<std::mutex> lock(wake_->mutex);
    // A wake during the step started a newer generation.
    if (wake_->generation.load() != generation_)
      return StillCurrentLocked();
    const bool is_sleeper =
        wake_->sleeper_pending && wake_->sleeper_generation == generation_;
    if (!wake_->last_step_idle) {
      if (is_sleeper)
        wake_->sleeper_pending = false;
      return true;
    }
    if (wake_->sleeper_pending && !is_sleeper) {
      // An older task sleeps already and is due first: it carries on.
      wake_->generation.store(wake_->sleeper_generation);
      return false;
    }
    wake_->sleeper_pending = true;
    wake_->sleeper_generation = generation_;
    return true;
  }
  bool StillCurrentLocked() {
    if (wake_->sleeper_pending && wake_->sleeper_generation == generation_)
      wake_->sleeper_pending = false;
    return false;
  }

  const std::shared_ptr<PacerWakeState> wake_;
  const uint64_t generation_;
};

uint32_t NBRNetSendSideCongestionControllerNode::MediaClassOf(int kind) {
  switch (kind) {
    case 0:
      return 0;
    case kMediaKindAudio:
    case kMediaKindScreenAudio:
      return 1;
    case kMediaKindVideo:
    case kMediaKindScreenVideo:
      return 2;
    default:
      return 3;
  }
}

int32_t NBRNetSendSideCongestionControllerNode::SendPriorityClassOf(int kind) {
  switch (kind) {
    case kMediaKindAudio:
    case kMediaKindOther:
    case kMediaKindScreenAudio:
      return 0;
    case kMediaKindVideo:
      return 3;
    default:
      return 6;
  }
}

bool NBRNetSendSideCongestionControllerNode::RouteTagNewer(uint16_t a,
                                                           uint16_t b) {
  const uint16_t diff = static_cast<uint16_t>(a - b);
  if (diff >= 1 && diff <= 32767)
    return true;
  return diff == 32768 && a > b;
}

NBRNetSendSideCongestionControllerNode::NBRNetSendSideCongestionControllerNode(
    NBRNodeFactory* factory,
    const SendSideCcNodeOptions& options,
    std::shared_ptr<NbrClock> clock)
    : NBRNode(factory),
      clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()),
      last_refresh_ms_(clock_->NowNs() / 1000000),
      options_(options),
      pacer_flag_(options.pacer_enabled != 0),
      pacer_interval_cap_ms_(options.pacer_interval_cap_ms == 0
                                 ? 5
                                 : options.pacer_interval_cap_ms),
      probe_mode_(options.probe_rate_cap_kbps > 0),
      guard_(std::make_shared<Guard>()) {
  guard_->node = this;
  set_name("SSCC");
}

NBRNetSendSideCongestionControllerNode::
    ~NBRNetSendSideCongestionControllerNode() {
  {
    std::unique_lock<std::shared_mutex> lock(guard_->mutex);
    guard_->node = nullptr;
  }
  StopPacer();
  if (statistics_task_stop_)
    statistics_task_stop_->store(true);
  std::shared_ptr<NetSendSideCongestionController> controller;
  {
    std::unique_lock<std::shared_mutex> lock(controller_lock_);
    controller = std::move(controller_);
  }
  controller.reset();
  options_.worker_queue.reset();
}

bool NBRNetSendSideCongestionControllerNode::Post(
    std::function<void(NBRNetSendSideCongestionControllerNode*)> fn) {
  if (!options_.worker_queue)
    return false;
  return options_.worker_queue->post_task(
      std::make_unique<GuardedTask>(guard_, std::move(fn)));
}

std::shared_ptr<NetSendSideCongestionController>
NBRNetSendSideCongestionControllerNode::controller() const {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  return controller_;
}

bool NBRNetSendSideCongestionControllerNode::pacer_task_running() const {
  return pacer_task_stop_ && !pacer_task_stop_->load() && pacer_queue_;
}

bool NBRNetSendSideCongestionControllerNode::statistics_task_running() const {
  return statistics_task_stop_ && !statistics_task_stop_->load();
}

std::map<int32_t, int32_t>
NBRNetSendSideCongestionControllerNode::send_priorities() const {
  std::lock_guard<std::mutex> lock(priorities_lock_);
  return send_priorities_;
}

int32_t NBRNetSendSideCongestionControllerNode::PriorityOfClass(
    int32_t priority_class,
    int32_t fallback) const {
  std::lock_guard<std::mutex> lock(priorities_lock_);
  auto it = send_priorities_.find(priority_class);
  return it == send_priorities_.end() ? fallback : it->second;
}

std::map<uint64_t, uint32_t>
NBRNetSendSideCongestionControllerNode::stream_ssrcs() const {
  std::lock_guard<std::recursive_mutex> lock(stream_lock_);
  return stream_ssrcs_;
}

std::map<uint64_t, int32_t>
NBRNetSendSideCongestionControllerNode::stream_media_types() const {
  std::lock_guard<std::recursive_mutex> lock(stream_lock_);
  return stream_media_types_;
}

std::map<uint64_t, int64_t>
NBRNetSendSideCongestionControllerNode::stream_last_input_ms() const {
  std::lock_guard<std::recursive_mutex> lock(stream_lock_);
  return stream_last_input_ms_;
}

bool NBRNetSendSideCongestionControllerNode::has_network_context(
    uint32_t pipeline_id) const {
  std::lock_guard<std::recursive_mutex> lock(context_lock_);
  return network_contexts_.count(pipeline_id) != 0;
}

void NBRNetSendSideCongestionControllerNode::SetPacerQueueFactoryForTesting(
    std::function<std::unique_ptr<NBRTaskQueue>()> factory) {
  pacer_queue_factory_ = std::move(factory);
}

NBRGlobalContext*
NBRNetSendSideCongestionControllerNode::GlobalContextLogged() {
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "no pipeline when try to get global context";
    return nullptr;
  }
  return NodePipelineContext(this);
}

// ---------------------------------------------------------------------------
// States, controller and tasks.

int32_t NBRNetSendSideCongestionControllerNode::on_state_change(int32_t from,
                                                                int32_t to) {
  if (to == kReady && from == kNull) {
    set_input_queue(std::make_unique<NBRPacketQueue>(1, kQueueDropOldest));
    for (int32_t type : {static_cast<int32_t>(kSsccMessageRouteChanged),
                         static_cast<int32_t>(kSsccMessageAcknowledged),
                         static_cast<int32_t>(kSsccMessageConfiguration)}) {
      const int32_t result = subscribe(NBRMessageFilter(type));
      if (result != 0) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "handler(" << name()
            << ") message_filter subscribe error, msg_type: " << type
            << ", ret: " << result;
      }
    }
    StopPacer();
    const int32_t result = RebuildController();
    if (result == 0)
      node_state_.store(to);
    return result;
  }
  if (to == kPlaying) {
    if (cc_mode_.load() == 3) {
      StopPacer();
      if (RebuildController() != 0)
        return 1;
    }
    node_state_.store(to);
    ApplyStreamConfigs();
    return 0;
  }
  node_state_.store(to);
  if (to == kNull)
    StopPacer();
  return 0;
}

void NBRNetSendSideCongestionControllerNode::ApplyStreamConfigs() {
  std::shared_lock<std::shared_mutex> controller_lock(controller_lock_);
  std::lock_guard<std::recursive_mutex> lock(stream_lock_);
  for (const auto& entry : stream_ssrcs_) {
    stream_media_types_.emplace(entry.first, 0);
    RegisterStreamConfig(static_cast<uint32_t>(entry.first & 0xffffffffu),
                         entry.second);
  }
}

void NBRNetSendSideCongestionControllerNode::StopPacer() {
  if (pacer_task_stop_)
    pacer_task_stop_->store(true);
  {
    std::lock_guard<std::mutex> lock(pacer_wake_->mutex);
    pacer_wake_->queue = nullptr;
    pacer_wake_->stop.reset();
    pacer_wake_->sleeper_pending = false;
  }
  // Deleting the queue drops the waiting task and waits for a running one.
  pacer_queue_.reset();
}

int32_t NBRNetSendSideCongestionControllerNode::RebuildController() {
  std::unique_lock<std::shared_mutex> lock(controller_lock_);
  CongestionControlConfig config;
  PacerOptions pacer_options;
  StreamOptions stream_options;
  DesiredBwaConfig bwa_config;
  RateConstraints constraints;
  if (!FillControllerConfig(&config, &pacer_options, &stream_options,
                            &constraints, &bwa_config)) {
    return 1;
  }
  if (probe_mode_) {
    constraints.max_rate =
        static_cast<int64_t>(options_.probe_rate_cap_kbps) * 1000;
  }
  auto controller = std::make_shared<NetSendSideCongestionController>(
      config, pacer_options, stream_options, clock_.get(), bwa_config,
      constraints, 0, cc_mode_.load(), probe_mode_);
  controller_ = controller;

  std::weak_ptr<NetSendSideCongestionController> weak = controller;
  controller->SetSendPacketCallback(
      [this, weak](std::unique_ptr<NBRNetRtpPacket> packet, int kind,
                   int send_type, uint32_t pipeline_id,
                   int64_t transport_sequence_number)
          -> std::unique_ptr<NBRNetRtpPacket> {
        std::shared_ptr<NetSendSideCongestionController> owner = weak.lock();
        SendPacket(owner.get(), std::move(packet), kind, send_type, pipeline_id,
                   transport_sequence_number);
        return nullptr;
      });
  {
    const std::map<int32_t, int32_t> priorities = send_priorities();
    if (!priorities.empty())
      controller->SetSendPriorityTable(priorities);
  }
  std::weak_ptr<NBRTaskQueue> worker = options_.worker_queue;
  controller->SetPostTaskCallback([worker](std::function<void()> closure) {
    if (std::shared_ptr<NBRTaskQueue> queue = worker.lock())
      queue->post_task(
          std::make_unique<nbr_sscc_node::ClosureTask>(std::move(closure)));
  });
  {
    std::weak_ptr<PacerWakeState> wake = pacer_wake_;
    controller->SetPacerWakeCallback([wake](int64_t delay_ms) {
      if (std::shared_ptr<PacerWakeState> state = wake.lock())
        WakePacerTask(state, delay_ms);
    });
  }
  if (probe_mode_) {
    std::weak_ptr<Guard> guard = guard_;
    controller->SetDetectorScoreObserver(
        [guard](uint32_t pipeline_id, int32_t bandwidth_kbps, float loss,
                int32_t rtt_ms, int32_t jitter, int32_t score) {
          std::shared_ptr<Guard> alive = guard.lock();
          if (!alive || !alive->node)
            return;
          alive->node->DetectorScoreReport(pipeline_id, bandwidth_kbps, loss,
                                           rtt_ms, jitter, score);
        });
  }
  air_play_.store(config.enable_air_play_up_policy.value_or(false) &&
                  cc_mode_.load() == 3);
  if (options_.pacer_task_allowed == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "no period task for pacedsender!";
    pacer_flag_.store(false);
  } else if (pacer_flag_.load()) {
    if (!air_play_.load() || probe_mode_) {
      pacer_queue_ = pacer_queue_factory_
                         ? pacer_queue_factory_()
                         : std::make_unique<NBRPacedQueue>("NBRPacedQueue", 0);
      StartNodeTasks();
    } else {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "use air play policy, we no need pacedsender!";
    }
  }
  return 0;
}

void NBRNetSendSideCongestionControllerNode::StartNodeTasks() {
  if (pacer_task_stop_)
    pacer_task_stop_->store(true);
  pacer_task_stop_ = std::make_shared<std::atomic<bool>>(false);
  if (pacer_queue_) {
    uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> lock(pacer_wake_->mutex);
      pacer_wake_->queue = pacer_queue_.get();
      pacer_wake_->stop = pacer_task_stop_;
      pacer_wake_->guard = guard_;
      pacer_wake_->clock = clock_;
      pacer_wake_->sleeper_pending = false;
      generation = ++pacer_wake_->generation;
    }
    pacer_queue_->post_task(std::make_unique<RepeatingTask>(
        guard_, pacer_queue_.get(), pacer_task_stop_,
        &NBRNetSendSideCongestionControllerNode::PacerTaskRun, clock_,
        pacer_wake_, generation));
  }
  if (!probe_mode_) {
    if (statistics_task_stop_)
      statistics_task_stop_->store(true);
    statistics_task_stop_ = std::make_shared<std::atomic<bool>>(false);
    if (options_.worker_queue) {
      options_.worker_queue->post_task(std::make_unique<RepeatingTask>(
          guard_, options_.worker_queue.get(), statistics_task_stop_,
          &NBRNetSendSideCongestionControllerNode::StatisticsTaskRun, clock_));
    }
  }
}

int64_t NBRNetSendSideCongestionControllerNode::PacerTaskRun() {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  int64_t wait = pacer_interval_cap_ms_;
  bool idle_sleep = false;
  if (controller_)
    wait = controller_->PacerProcess(&idle_sleep);
  pacer_wake_->last_step_idle = idle_sleep;
  // An idle sleep is ended by the paced sender's wake, not by the cap.
  if (idle_sleep)
    return wait;
  return std::min<int64_t>(wait, pacer_interval_cap_ms_);
}

void NBRNetSendSideCongestionControllerNode::WakePacerTask(
    const std::shared_ptr<PacerWakeState>& state,
    int64_t delay_ms) {
  std::lock_guard<std::mutex> lock(state->mutex);
  if (!state->queue || !state->stop || state->stop->load())
    return;
  const uint64_t generation = ++state->generation;
  const int64_t delay = std::min<int64_t>(std::max<int64_t>(delay_ms, 0),
                                          PacedSender::kIdleWaitMs);
  auto task = std::make_unique<RepeatingTask>(
      state->guard, state->queue, state->stop,
      &NBRNetSendSideCongestionControllerNode::PacerTaskRun, state->clock,
      state, generation, delay);
  if (delay == 0)
    state->queue->post_task(std::move(task));
  else
    state->queue->post_delayed_task(std::move(task),
                                    static_cast<uint32_t>(delay));
}

int64_t NBRNetSendSideCongestionControllerNode::StatisticsTaskRun() {
  const int64_t now_ms = NowMs();
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (now_ms - last_statistics_ms_.load() >= kProcessIntervalMs) {
    StatisticsRefresh(now_ms);
    last_refresh_ms_.store(now_ms);
  }
  return kProcessIntervalMs;
}

// ---------------------------------------------------------------------------
// Messages.

int32_t NBRNetSendSideCongestionControllerNode::on_message(
    const NBRMessage& message) {
  switch (message.type()) {
    case kSsccMessageConfiguration: {
      const std::optional<std::string> target =
          message.fields().get_text(kFieldNodeTag);
      if (!target || *target != name())
        return 0;
      if (input_queue()) {
        auto copy = std::make_unique<NBRMessage>(message);
        input_queue()->push(copy);
      }
      return 1;
    }
    case kSsccMessageAcknowledged: {
      const NbrMessageValue* list =
          message.find_value(kSsccFieldAckSequenceNumbers);
      if (!list)
        return 0;
      const uint32_t pipeline_id =
          message.fields().get_uint32(kFieldPipelineId).value_or(0);
      if (pipeline_id == 0)
        return 0;
      const uint32_t ssrc =
          message.fields().get_uint32(kSsccFieldSsrc).value_or(0);
      const uint16_t value =
          message.fields().get_uint16(kSsccFieldAckValue).value_or(0);
      std::vector<uint16_t> numbers;
      const auto* data = static_cast<const uint8_t*>(list->AsData());
      const size_t count = static_cast<size_t>(list->size() / 2);
      if (data) {
        numbers.reserve(count);
        for (size_t i = 0; i < count; ++i) {
          uint16_t number;
          std::memcpy(&number, data + 2 * i, 2);
          numbers.push_back(number);
        }
      }
      std::shared_lock<std::shared_mutex> lock(controller_lock_);
      if (controller_ && !numbers.empty())
        controller_->PruneAcknowledged(pipeline_id, ssrc, numbers, value);
      return 0;
    }
    case kSsccMessageRouteChanged: {
      if (node_state_.load() != kPlaying)
        return 0;
      NetworkRouteChangeNotice notice;
      notice.constraints = BuildRateConstraints();
      notice.at_time = notice.constraints.at_time;
      bool start_at_max = false;
      if (NBRGlobalContext* context = NodePipelineContext(this)) {
        std::shared_lock<std::shared_mutex> config_lock(
            context->config().lock());
        start_at_max = context->config().route_change_start_at_max_a != 0 &&
                       context->config().route_change_start_at_max_b != 0;
      }
      if (start_at_max) {
        notice.constraints.start_rate = notice.constraints.max_rate;
        notice.route_flag = 1;
      }
      Post([notice](NBRNetSendSideCongestionControllerNode* node) {
        std::shared_lock<std::shared_mutex> lock(node->controller_lock_);
        if (node->controller_)
          node->controller_->OnRouteChanged(notice);
      });
      return 0;
    }
    default:
      return 0;
  }
}

void NBRNetSendSideCongestionControllerNode::on_queued_message(
    std::unique_ptr<NBRMessage>& message) {
  on_queued_item(message);
}

void NBRNetSendSideCongestionControllerNode::on_queued_item(
    std::unique_ptr<NBRMessage>& /*item*/) {
  Post([](NBRNetSendSideCongestionControllerNode* node) {
    node->ReconfigureTask();
  });
}

NBROutputPort* NBRNetSendSideCongestionControllerNode::create_output_port(
    const NBRPortParams& params) {
  NBROutputPort* port = NBRNode::create_output_port(params);
  output_port_.store(port);
  return port;
}

void NBRNetSendSideCongestionControllerNode::remove_output_port(
    NBROutputPort* port) {
  if (output_port_.load() == port)
    output_port_.store(nullptr);
  NBRNode::remove_output_port(port);
}

// ---------------------------------------------------------------------------
// Stream registration.

NBRInputPort* NBRNetSendSideCongestionControllerNode::create_input_port(
    const NBRPortParams& params) {
  using nbr_sscc_node::PortNumber;
  uint32_t pipeline_id = 0;
  if (!PortNumber(nullptr, &params, kSsccPortPipelineId, &pipeline_id)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! new input port but not provide pipeline_id value";
    return nullptr;
  }
  uint32_t simulcast_index = 0;
  PortNumber(nullptr, &params, kSsccPortSimulcastIndex, &simulcast_index);
  uint32_t share = 0;
  PortNumber(nullptr, &params, kSsccPortShare, &share);

  std::unique_lock<std::shared_mutex> controller_lock(controller_lock_);
  uint32_t ssrc = 0;
  int32_t media_type = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!context) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
      return nullptr;
    }
    NBRNetworkContext* network = context->find_network_context(pipeline_id);
    if (!network) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "no find pipeline id " << pipeline_id << " in global ctx";
      return nullptr;
    }
    if (simulcast_index >= network->ssrc_list.size()) {
      // The pipeline has no SSRC for this index: the port is refused.
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "subid: " << pipeline_id << ", simid: " << simulcast_index
          << " beyond media ssrc list of size " << network->ssrc_list.size();
      return nullptr;
    }
    network_contexts_.emplace(pipeline_id, network);
    if (NBRNetworkStatistics* statistics =
            context->find_network_statistics(pipeline_id)) {
      network_statistics_.emplace(pipeline_id, statistics);
    }
    ssrc = network->ssrc_list[simulcast_index];
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "subid: " << pipeline_id << ", simid: " << simulcast_index
        << ", media_ssrc: " << ssrc;
    media_type = network->media_kind;
    const int32_t id = static_cast<int32_t>(pipeline_id);
    if (media_type == 1) {
      if (auto* statistics = context->find_audio_send_statistics(id))
        audio_send_statistics_.emplace(pipeline_id, statistics);
      if (auto* send = context->find_audio_send_subpipeline_context(id))
        audio_send_contexts_.emplace(pipeline_id, send);
    } else if (media_type == 2) {
      if (auto* statistics = context->find_sub_pipeline_statistics(id))
        video_send_statistics_.emplace(pipeline_id, statistics);
      if (auto* send = context->find_video_send_subpipeline_context(id))
        video_send_contexts_.emplace(pipeline_id, send);
    }
    pipeline_streams_[pipeline_id][simulcast_index] = ssrc;
  }
  const int kind = nbr_sscc_node::MediaKindFor(media_type, share != 0);
  Post([pipeline_id, kind](NBRNetSendSideCongestionControllerNode* node) {
    std::unique_lock<std::shared_mutex> lock(node->controller_lock_);
    if (!node->controller_)
      return;
    const int32_t priority =
        node->PriorityOfClass(SendPriorityClassOf(kind), 0);
    node->controller_->AddPipeline(pipeline_id, priority, kind);
  });
  {
    std::lock_guard<std::recursive_mutex> lock(stream_lock_);
    const uint64_t key = StreamKey(pipeline_id, simulcast_index);
    stream_ssrcs_.emplace(key, ssrc);
    stream_media_types_.emplace(key, kind);
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << " playing subid: " << pipeline_id << ", simid: " << simulcast_index
        << ", media_type: " << media_type;
    RegisterStreamConfig(pipeline_id, stream_ssrcs_[key]);
  }
  NBRInputPort* port = NBRNode::create_input_port(params);
  RegisterStreamConfig(pipeline_id, ssrc);
  return port;
}

void NBRNetSendSideCongestionControllerNode::RegisterStreamConfig(
    uint32_t pipeline_id,
    uint32_t ssrc) {
  std::vector<std::pair<int32_t, int32_t>> extensions;
  std::vector<std::pair<uint8_t, uint8_t>> payload_types;
  std::vector<std::pair<uint32_t, uint32_t>> rtx_ssrcs;
  std::string mid;
  std::string rid;
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!context) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
      return;
    }
    auto it = network_contexts_.find(pipeline_id);
    if (it == network_contexts_.end() || !it->second) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "no find pipeline id " << pipeline_id << " in global ctx";
      return;
    }
    const NBRNetworkContext& network = *it->second;
    mid = network.mid;
    rid = network.rsid;
    extensions = network.extension_map;
    payload_types.assign(network.rtx_payload_types.begin(),
                         network.rtx_payload_types.end());
    rtx_ssrcs.assign(network.rtx_ssrcs.begin(), network.rtx_ssrcs.end());
  }
  if (!controller_)
    return;
  for (const auto& extension : extensions) {
    controller_->AddStreamExtension(pipeline_id, ssrc,
                                    static_cast<uint8_t>(extension.first),
                                    extension.second);
  }
  int32_t rtx_status = 0;
  for (const auto& pair : payload_types) {
    controller_->SetRtxPayloadType(pipeline_id, pair.second, pair.first);
    if (pair.second != 0)
      rtx_status = 3;
  }
  for (const auto& pair : rtx_ssrcs) {
    controller_->SetRtxSsrc(pipeline_id, pair.second, pair.first);
    if (pair.second == 0)
      rtx_status = 0;
  }
  controller_->SetRtxStatus(pipeline_id, ssrc, rtx_status);
  if (!mid.empty())
    controller_->SetMid(pipeline_id, ssrc, mid);
  if (!rid.empty())
    controller_->SetRepairedRid(pipeline_id, ssrc, rid);
}

void NBRNetSendSideCongestionControllerNode::remove_input_port(
    NBRInputPort* port) {
  using nbr_sscc_node::PortNumber;
  if (!port)
    return;
  uint32_t pipeline_id = 0;
  if (!PortNumber(port, nullptr, kSsccPortPipelineId, &pipeline_id)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! new input port but not provide sublinepipe_id value";
    return;
  }
  uint32_t simulcast_index = 0;
  PortNumber(port, nullptr, kSsccPortSimulcastIndex, &simulcast_index);
  {
    std::unique_lock<std::shared_mutex> lock(controller_lock_);
    UnregisterStream(pipeline_id, simulcast_index);
  }
  NBRNode::remove_input_port(port);
}

void NBRNetSendSideCongestionControllerNode::UnregisterStream(
    uint32_t pipeline_id,
    uint32_t simulcast_index) {
  uint32_t media_ssrc = 0;
  uint32_t fec_ssrc = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!context) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
      return;
    }
    NBRNetworkContext* network = context->find_network_context(pipeline_id);
    if (!network) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "no find pipeline id " << pipeline_id << " in global ctx";
      return;
    }
    if (simulcast_index >= network->ssrc_list.size()) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "pipelineId: " << pipeline_id << ", simid: " << simulcast_index
          << " beyond media ssrc list, nothing removed";
      return;
    }
    media_ssrc = network->ssrc_list[simulcast_index];
    if (simulcast_index < network->fec_ssrcs.size())
      fec_ssrc = network->fec_ssrcs[simulcast_index];
    content_type_.store(1);
    // The pipeline's records are forgotten only with its last stream, so
    // that its other streams keep being sent and counted.
    bool last_stream = true;
    auto streams = pipeline_streams_.find(pipeline_id);
    if (streams != pipeline_streams_.end()) {
      streams->second.erase(simulcast_index);
      last_stream = streams->second.empty();
      if (last_stream)
        pipeline_streams_.erase(streams);
    }
    if (last_stream) {
      network_contexts_.erase(pipeline_id);
      network_statistics_.erase(pipeline_id);
      if (network->media_kind == 1) {
        audio_send_statistics_.erase(pipeline_id);
        audio_send_contexts_.erase(pipeline_id);
      } else if (network->media_kind == 2) {
        video_send_statistics_.erase(pipeline_id);
        video_send_contexts_.erase(pipeline_id);
      }
    }
  }
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "pipelineId: " << pipeline_id << ", simid: " << simulcast_index
      << ", media_ssrc: " << media_ssrc << ", fec_ssrc: " << fec_ssrc;
  size_t remaining = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(stream_lock_);
    const uint64_t key = StreamKey(pipeline_id, simulcast_index);
    if (stream_last_input_ms_.erase(key) != 0) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << " remove active simulsubid map ssrc: " << media_ssrc
          << ", subid: " << pipeline_id << ", simid: " << simulcast_index;
    }
    stream_ssrcs_.erase(key);
    stream_media_types_.erase(key);
    remaining = stream_ssrcs_.size();
  }
  if (controller_) {
    controller_->RemoveSsrc(pipeline_id, media_ssrc, fec_ssrc);
    if (remaining == 0 && reset_on_empty_.load()) {
      Post([](NBRNetSendSideCongestionControllerNode* node) {
        std::shared_lock<std::shared_mutex> lock(node->controller_lock_);
        if (node->controller_)
          node->controller_->ResetRoute();
      });
    }
  }
  {
    std::lock_guard<std::mutex> lock(frame_start_lock_);
    frame_start_tags_.erase(pipeline_id);
  }
  {
    std::lock_guard<std::mutex> lock(frame_end_lock_);
    frame_end_tags_.erase(pipeline_id);
  }
}

void NBRNetSendSideCongestionControllerNode::release_input_port_by_pipeline_id(
    uint32_t pipeline_id) {
  size_t count = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!context)
      return;
    if (NBRNetworkContext* network = context->find_network_context(pipeline_id))
      count = network->ssrc_list.size();
  }
  for (size_t i = 0; i < count; ++i) {
    std::unique_lock<std::shared_mutex> lock(controller_lock_);
    UnregisterStream(pipeline_id, static_cast<uint32_t>(i));
  }
  Post([pipeline_id](NBRNetSendSideCongestionControllerNode* node) {
    std::shared_lock<std::shared_mutex> lock(node->controller_lock_);
    if (!node->controller_)
      return;
    node->controller_->RemovePipeline(pipeline_id);
    node->StatisticsRefresh(node->NowMs());
  });
  NBRNode::release_input_port_by_pipeline_id(pipeline_id);
}

// ---------------------------------------------------------------------------
// Input path.

int32_t NBRNetSendSideCongestionControllerNode::on_push(
    NBRInputPort* port,
    std::unique_ptr<NBRBuffer>& buffer) {
  using nbr_sscc_node::PortNumber;
  if (node_state_.load() != kPlaying) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! state is not playing! not process input packet";
    return kTransferNotCarried;
  }
  std::shared_lock<std::shared_mutex> controller_lock(controller_lock_);
  const int64_t now_ms = NowMs();
  uint32_t pipeline_id = 0;
  if (!PortNumber(port, nullptr, kSsccPortPipelineId, &pipeline_id)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! input port has not pipeline_id property";
    return kTransferNotCarried;
  }
  uint32_t simulcast_index = 0;
  PortNumber(port, nullptr, kSsccPortSimulcastIndex, &simulcast_index);
  const uint64_t key = StreamKey(pipeline_id, simulcast_index);
  uint32_t ssrc = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(stream_lock_);
    auto it = stream_ssrcs_.find(key);
    if (it == stream_ssrcs_.end()) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "error! input port has not registered media_type property";
      return kTransferNotCarried;
    }
    ssrc = it->second;
    stream_last_input_ms_[key] = now_ms;
    for (auto entry = stream_last_input_ms_.begin();
         entry != stream_last_input_ms_.end();) {
      if (entry->second + kStreamIdleMs <= now_ms)
        entry = stream_last_input_ms_.erase(entry);
      else
        ++entry;
    }
  }
  if (!controller_ || !buffer) {
    buffer.reset();
    return 0;
  }
  const NBRRtpPacketInfo* info = buffer->packet_info();
  const int media_type = info ? static_cast<int>(info->media_kind) : 0;
  const int packet_type = info ? static_cast<int>(info->packet_type) : 0;
  uint64_t encode_ns = 0;
  if (buffer->find_side_data(venc, &encode_ns)) {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    auto it = video_send_statistics_.find(pipeline_id);
    if (it != video_send_statistics_.end() && it->second) {
      NBRSendSideStatistics& statistics = it->second->send_side;
      std::lock_guard<std::mutex> record_lock(statistics.mutex);
      if (simulcast_index < statistics.layers.size()) {
        statistics.layers[simulcast_index].last_input_encode_ms =
            static_cast<int64_t>(encode_ns / 1000000);
      }
    }
  }
  uint32_t share = 0;
  PortNumber(port, nullptr, kSsccPortShare, &share);
  const int kind = nbr_sscc_node::MediaKindFor(media_type, share != 0);
  const int32_t priority = PriorityOfClass(SendPriorityClassOf(kind), 0);
  auto packet = std::make_unique<NBRNetRtpPacket>(std::move(buffer));
  const PacketFrameInfo frame_info = GetPacketFrameInfo(*packet);
  Post([pipeline_id, priority, kind, share, frame_info,
        now_ms](NBRNetSendSideCongestionControllerNode* node) {
    node->InputBookkeepingTask(pipeline_id, priority, kind, share != 0,
                               frame_info, now_ms);
  });
  controller_->InsertPacket(pipeline_id, ssrc, media_type, packet_type,
                            std::move(packet), share != 0);
  return 0;
}

int32_t NBRNetSendSideCongestionControllerNode::on_push_batch(
    NBRInputPort* port,
    NBRBufferBatch& batch) {
  if (node_state_.load() != kPlaying) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! state is not playing! not process input packet";
    return kTransferNotCarried;
  }
  const size_t total = batch.size();
  size_t position = 0;
  for (auto it = batch.begin(); it != batch.end(); ++it) {
    ++position;
    const int32_t result = on_push(port, *it);
    if (result != 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "error! process push buffer once fail!"
          << " push_num: " << position << " total: " << total;
      return result;
    }
  }
  return 0;
}

void NBRNetSendSideCongestionControllerNode::InputBookkeepingTask(
    uint32_t pipeline_id,
    int32_t priority,
    int kind,
    bool share,
    const PacketFrameInfo& frame_info,
    int64_t now_ms) {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (now_ms >= last_refresh_ms_.load() + kProcessIntervalMs) {
    StatisticsRefresh(now_ms);
    last_refresh_ms_.store(now_ms);
  }
  if (!controller_)
    return;
  controller_->SetPipelineFrameInfo(frame_info, pipeline_id);
  controller_->AddPipeline(pipeline_id, priority, kind);
  if (share && kind == kMediaKindScreenVideo) {
    int32_t content_type = 0;
    bool found = false;
    {
      std::lock_guard<std::recursive_mutex> context_lock(context_lock_);
      auto it = video_send_contexts_.find(pipeline_id);
      if (it != video_send_contexts_.end() && it->second) {
        content_type = it->second->content_type;
        found = true;
      }
    }
    if (found && content_type != content_type_.load()) {
      content_type_.store(content_type);
      controller_->UpdatePipelineMediaType(pipeline_id, kMediaKindScreenVideo,
                                           content_type);
    }
  }
}

// ---------------------------------------------------------------------------
// Output path.

void NBRNetSendSideCongestionControllerNode::UpdateStreamCounters(
    NBRNetworkContext* network,
    NBRNetworkStatistics* statistics,
    uint32_t media_class,
    int packet_type,
    uint32_t ssrc,
    uint16_t sequence_number,
    size_t size) {
  if (!statistics)
    return;
  size_t index = SIZE_MAX;
  if (media_class == 1) {
    index = 0;
  } else if (media_class == 2) {
    const std::vector<uint32_t>& media = network->ssrc_list;
    if (packet_type == kPacketTypeRetransmission) {
      for (const auto& pair : network->rtx_ssrcs) {
        if (pair.second != ssrc)
          continue;
        auto it = std::find(media.begin(), media.end(), pair.first);
        if (it != media.end())
          index = static_cast<size_t>(it - media.begin());
        break;
      }
    } else if (packet_type == kPacketTypeFec) {
      auto it =
          std::find(network->fec_ssrcs.begin(), network->fec_ssrcs.end(), ssrc);
      if (it != network->fec_ssrcs.end())
        index = static_cast<size_t>(it - network->fec_ssrcs.begin());
    } else if (packet_type == kPacketTypeMedia) {
      auto it = std::find(media.begin(), media.end(), ssrc);
      if (it != media.end())
        index = static_cast<size_t>(it - media.begin());
    }
  }
  // The RTCP sender reports these counts in its sender reports and the
  // report cycle reads them and the sequence gaps, all under this mutex.
  std::lock_guard<std::mutex> lock(statistics->send_counts_mutex);
  if (index == SIZE_MAX || index >= statistics->packets_sent.size() ||
      index >= statistics->octets_sent.size()) {
    return;
  }
  statistics->packets_sent[index] += 1;
  statistics->octets_sent[index] += static_cast<uint32_t>(size);
  std::vector<int32_t>* count = nullptr;
  std::vector<int16_t>* step = nullptr;
  std::vector<int32_t>* last = nullptr;
  if (packet_type == kPacketTypeFec) {
    count = &statistics->stream_c;
    step = &statistics->stream_d;
    last = &statistics->stream_e;
  } else if (packet_type == kPacketTypeRetransmission) {
    count = &statistics->stream_f;
    step = &statistics->stream_g;
    last = &statistics->stream_h;
  } else if (packet_type == kPacketTypeMedia) {
    count = &statistics->stream_i;
    step = &statistics->stream_j;
    last = &statistics->stream_k;
  }
  if (!count || index >= count->size() || index >= step->size() ||
      index >= last->size()) {
    return;
  }
  (*count)[index] += 1;
  if ((*last)[index] != -1) {
    const uint16_t gap =
        static_cast<uint16_t>(sequence_number - (*last)[index]);
    const uint16_t largest = static_cast<uint16_t>((*step)[index]);
    (*step)[index] = static_cast<int16_t>(std::max(largest, gap));
  }
  (*last)[index] = sequence_number;
}

void NBRNetSendSideCongestionControllerNode::SendPacket(
    NetSendSideCongestionController* controller,
    std::unique_ptr<NBRNetRtpPacket> packet,
    int kind,
    int packet_type,
    uint32_t pipeline_id,
    int64_t transport_sequence_number) {
  if (node_state_.load() != kPlaying) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! state is not playing! not process output packet";
    return;
  }
  if (!packet || !packet->info()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "rtp packet null pointer";
    return;
  }
  const uint32_t media_class = MediaClassOf(kind);
  const size_t size = MediaUnitRtpPacketSize(*packet);
  const uint32_t ssrc = packet->Ssrc();
  const bool marker = packet->Marker();
  const uint16_t sequence_number = packet->SequenceNumber();
  uint16_t session_id = 0;
  const bool has_session_id = nbr_sscc_node::ReadUint16Extension(
      *packet, kRtpExtensionStreamEventSessionId, &session_id);
  packet->info()->pipeline_id = pipeline_id;
  const int64_t queued = controller ? controller->PacerQueuedPackets() : 0;
  const int64_t now_ns = clock_->NowNs();
  const uint16_t route_tag =
      packet->buffer() ? packet->buffer()->route_tag() : 0;

  std::unique_lock<std::recursive_mutex> lock(context_lock_);
  NBRGlobalContext* context = nullptr;
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "no pipeline when try to get global context";
  } else {
    context = NodePipelineContext(this);
    if (!context)
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "no global context get";
  }
  NBRNetworkContext* network = nullptr;
  NBRNetworkStatistics* statistics = nullptr;
  if (context) {
    {
      std::lock_guard<std::mutex> send_lock(context->send_side_mutex);
      context->pacer_queue_samples.Add(static_cast<int32_t>(queued));
      context->send_side_rate.Update(size * 8);
    }
    auto it = network_contexts_.find(pipeline_id);
    if (it == network_contexts_.end() || !it->second) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "transport_config is null";
      return;
    }
    network = it->second;
    auto stats = network_statistics_.find(pipeline_id);
    if (stats != network_statistics_.end() && stats->second) {
      statistics = stats->second;
      if (statistics->send_rates[0])
        statistics->send_rates[0]->Update(size * 8);
    }
    UpdateStreamCounters(network, statistics, media_class, packet_type, ssrc,
                         sequence_number, size);
  }
  if (transport_sequence_number >= 0)
    packet->info()->transport_packet_id = transport_sequence_number;

  const int64_t now_us = now_ns / 1000;
  // The frame start and end notices are sent once the node's lock is
  // released: their dispatch takes the message manager's lock, which other
  // threads hold while they call into this node.
  int32_t frame_messages[2];
  int frame_message_count = 0;
  auto send_frame_message = [&](int32_t type) {
    frame_messages[frame_message_count++] = type;
  };
  {
    std::lock_guard<std::mutex> start_lock(frame_start_lock_);
    auto it = frame_start_tags_.find(pipeline_id);
    if (it == frame_start_tags_.end() ||
        (has_session_id && RouteTagNewer(route_tag, it->second))) {
      send_frame_message(kSsccMessageFrameStartSent);
      frame_start_tags_[pipeline_id] = route_tag;
    }
  }

  // Capture time in ns (the packet info carries milliseconds).
  const int64_t capture_ms = packet->info()->capture_time_ms;
  const bool has_capture = capture_ms != 4294967295LL && capture_ms > 0;
  const int64_t capture_ns = has_capture ? capture_ms * 1000000 : 0;
  if (media_class == 2 && has_capture && statistics && network) {
    const std::vector<uint32_t>& media = network->ssrc_list;
    auto it = std::find(media.begin(), media.end(), ssrc);
    if (it != media.end()) {
      const size_t position = static_cast<size_t>(it - media.begin());
      int64_t& last = last_capture_ns_[{pipeline_id, position}];
      if (last < capture_ns) {
        last = capture_ns;
        if (position < statistics->stall_counters_a.size() &&
            statistics->stall_counters_a[position]) {
          statistics->stall_counters_a[position]->OnFrame();
        }
        if (context && position < statistics->stall_counters_b.size() &&
            statistics->stall_counters_b[position]) {
          bool screen = network->is_screen;
          auto send = video_send_contexts_.find(pipeline_id);
          if (send != video_send_contexts_.end() && send->second)
            screen = send->second->content_type == 1;
          int32_t threshold = 1500;
          if (!screen) {
            std::shared_lock<std::shared_mutex> config_lock(
                context->config().lock());
            threshold = context->config().stall_threshold;
          }
          statistics->stall_counters_b[position]->SetThreshold(threshold);
          statistics->stall_counters_b[position]->OnFrame();
        }
      }
    }
  }
  if (media_class == 1 || (media_class == 2 && marker)) {
    std::lock_guard<std::mutex> end_lock(frame_end_lock_);
    auto it = frame_end_tags_.find(pipeline_id);
    if (it == frame_end_tags_.end() || it->second != route_tag) {
      send_frame_message(kSsccMessageFrameEndSent);
      frame_end_tags_[pipeline_id] = route_tag;
    }
  }
  uint64_t encode_ns = 0;
  const bool has_encode =
      packet->buffer() && packet->buffer()->find_side_data(venc, &encode_ns);
  packet->info()->packet_type = static_cast<uint32_t>(packet_type);
  std::unique_ptr<NBRBuffer> buffer = packet->Release();
  if (NBROutputPort* port = output_port_.load())
    port->push(buffer);

  if (packet_type == kPacketTypeMedia && has_capture) {
    const int64_t delay = (now_ns - capture_ns + 500) / 1000;
    if (media_class == 2 && network) {
      auto record = video_send_statistics_.find(pipeline_id);
      const std::vector<uint32_t>& media = network->ssrc_list;
      auto it = std::find(media.begin(), media.end(), ssrc);
      if (record != video_send_statistics_.end() && record->second &&
          it != media.end()) {
        const size_t position = static_cast<size_t>(it - media.begin());
        NBRSendSideStatistics& send = record->second->send_side;
        std::lock_guard<std::mutex> record_lock(send.mutex);
        if (position < send.layers.size()) {
          NBRSendSideLayerStatistics& layer = send.layers[position];
          layer.send_delays->Add(static_cast<int32_t>(delay));
          if (has_encode && layer.last_input_encode_ms != -1) {
            const int64_t encode_ms = static_cast<int64_t>(encode_ns / 1000000);
            layer.encode_lag_ms = layer.last_input_encode_ms - encode_ms;
            layer.encode_to_send_ms = now_ns / 1000000 - encode_ms;
          }
        }
      }
    } else if (media_class == 1 && statistics && statistics->averages_a[0]) {
      statistics->averages_a[0]->Add(static_cast<int32_t>(delay));
    }
  }
  lock.unlock();
  for (int i = 0; i < frame_message_count; ++i) {
    NBRMessage message(frame_messages[i], this);
    message.fields().set(kFieldPipelineId,
                         NbrMessageValue::FromUint32(pipeline_id));
    message.fields().set(kSsccFieldMediaClass,
                         NbrMessageValue::FromUint32(media_class));
    message.fields().set(kSsccFieldRouteTag,
                         NbrMessageValue::FromUint16(route_tag));
    message.fields().set(kSsccFieldTime, NbrMessageValue::FromInt64(now_us));
    send_message(message);
  }
}

// ---------------------------------------------------------------------------
// Entry points.

void NBRNetSendSideCongestionControllerNode::OnTransportSentPacket(
    uint16_t transport_sequence_number,
    int64_t send_time_ms) {
  Post([transport_sequence_number,
        send_time_ms](NBRNetSendSideCongestionControllerNode* node) {
    std::shared_lock<std::shared_mutex> lock(node->controller_lock_);
    if (node->controller_) {
      node->controller_->OnSentPacket(
          SentPacketNotice(transport_sequence_number, send_time_ms));
    }
  });
}

void NBRNetSendSideCongestionControllerNode::OnTransportFeedbackPacket(
    const uint8_t* buffer,
    size_t length,
    int64_t arrival_time_ms) {
  if (!buffer || (length % 65536) == 0)
    return;
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (controller_) {
    controller_->OnTransportFeedbackPacket(
        buffer, static_cast<uint32_t>(length), arrival_time_ms);
  }
}

void NBRNetSendSideCongestionControllerNode::OnRemoteLossReport(
    uint8_t a,
    uint8_t b,
    uint8_t c,
    int64_t time_ms,
    uint32_t value) {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (controller_)
    controller_->OnRemoteLossReport(a, b, c, time_ms, value);
}

void NBRNetSendSideCongestionControllerNode::OnReportBlocks(
    const std::vector<ReportBlock>& blocks,
    int64_t rtt_ms,
    int64_t now_ms,
    uint32_t value) {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (controller_)
    controller_->OnReportBlocks(blocks, rtt_ms, now_ms, value);
}

void NBRNetSendSideCongestionControllerNode::OnReceiverBitrateLimit(
    uint32_t limit_bps,
    int64_t time_ms) {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (controller_)
    controller_->OnReceiverBitrateLimit(limit_bps, time_ms);
}

void NBRNetSendSideCongestionControllerNode::OnNackList(
    uint32_t pipeline_id,
    uint32_t ssrc,
    const std::vector<uint16_t>& sequence_numbers) {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (!controller_)
    return;
  {
    std::lock_guard<std::recursive_mutex> context_lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!pipeline())
      return;
    if (context) {
      std::shared_lock<std::shared_mutex> config_lock(context->config().lock());
      if (context->config().disable_nack_in_white_box_test != 0)
        return;
    }
  }
  controller_->OnNackList(pipeline_id, ssrc, sequence_numbers);
}

void NBRNetSendSideCongestionControllerNode::OnNetworkReportRecord(
    const NetworkReportRecord& record) {
  std::shared_lock<std::shared_mutex> lock(controller_lock_);
  if (!controller_)
    return;
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "no pipeline when try to get global context";
    return;
  }
  controller_->OnNetworkReportRecord(record);
  const int64_t sources = controller_->ReportBlockSourceCount();
  std::lock_guard<std::recursive_mutex> context_lock(context_lock_);
  if (NBRGlobalContext* context = NodePipelineContext(this))
    context->network_statistics_group().report_block_sources.store(sources);
}

// ---------------------------------------------------------------------------
// Configuration.

bool NBRNetSendSideCongestionControllerNode::FillControllerConfig(
    CongestionControlConfig* cc,
    PacerOptions* pacer,
    StreamOptions* stream,
    RateConstraints* constraints,
    DesiredBwaConfig* bwa) {
  using nbr_sscc_node::Scaled;
  std::lock_guard<std::recursive_mutex> lock(context_lock_);
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "no pipeline when try to get global context";
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "no global context when ready to play";
    return false;
  }
  NBRGlobalContext* context = NodePipelineContext(this);
  if (!context) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "no global context when ready to play";
    return false;
  }
  const NBRGlobalConfig& g = context->config();
  std::shared_lock<std::shared_mutex> config_lock(g.lock());

  cc->enable_lossbwe = g.enable_lossbwe != 0;
  cc->low_loss = Scaled(g.low_loss, 100.0);
  cc->high_loss = Scaled(g.high_loss, 100.0);
  cc->enable_delaybwe = g.enable_delaybwe != 0;
  cc->aimd_max_bitrate = g.aimd_max_bitrate;
  cc->overuse_thresh_low = g.overuse_thresh_low;
  cc->overuse_thresh_high = g.overuse_thresh_high;
  cc->overuse_thresh_time = g.overuse_thresh_time;
  cc->tcc_min_bwe = static_cast<int32_t>(g.tcc_min_bwe) * 1000;
  cc->tcc_start_bwe_kbps = static_cast<int32_t>(g.tcc_start_bwe_kbps) * 1000;
  cc->enable_netest = g.enable_netest != 0;
  cc->enable_losskeep = g.enable_losskeep != 0;
  cc->loss_std_small = Scaled(g.loss_std_small, 1000.0);
  cc->loss_std_big = Scaled(g.loss_std_big, 1000.0);
  cc->sendside_bwe_min = static_cast<int32_t>(g.sendside_bwe_min) * 1000;
  cc->enable_bwa = g.enable_bwa;
  cc->use_video_probe = g.use_video_probe != 0;
  cc->first_probe_time_out_ms = g.first_probe_time_out_ms;
  cc->bw_adjust_ratio = g.bw_increase_adjust_ratio;
  cc->resend_max_times = g.resend_max_times;
  cc->disable_rtx_rtt = g.disable_rtx_rtt;
  cc->rtx_rtt_factor = g.rtx_rtt_factor;
  cc->share_packet_duration_ms = g.share_packet_duration_ms;
  cc->enable_air_play_up_policy = g.enable_air_play_up_policy != 0;
  cc->retran_mode_in_air_play = g.retran_mode_in_air_play;
  cc->enable_jitter_adjust = g.enable_jitter_adjust != 0;
  cc->use_gcc_if_higher = g.use_gcc_if_higher != 0;
  cc->use_active_rtt = g.use_active_rtt != 0;
  cc->enable_loss_gain = g.enable_loss_gain != 0;
  cc->base_cycle_time_ms = g.base_cycle_time_ms;
  cc->pacing_gain_offset = g.pacing_gain_offset;
  cc->gain_normal_length = g.gain_normal_length;
  cc->low_sendrate_filter_ratio = g.low_sendrate_filter_ratio;
  cc->high_sendrate_filter_ratio = g.high_sendrate_filter_ratio;
  cc->send_receive_sharp_down_ratio = g.send_receive_sharp_down_ratio;
  cc->sharp_down_count_ratio = g.sharp_down_count_ratio;
  cc->num_to_enter_sharp_down = g.num_to_enter_sharp_down;
  cc->sharp_down_probertt_length = g.sharp_down_probertt_length;
  cc->sharp_down_probertt_mode = g.sharp_down_probertt_mode;
  cc->min_rtt_expire_time_ms = g.min_rtt_expire_time_ms;
  cc->num_to_overuse_state = g.num_to_overuse_state;
  cc->num_to_heavy_compete_state = g.num_to_heavy_compete_state;
  cc->enable_new_active_probe = g.enable_new_active_probe != 0;
  cc->enable_check_max_limit = g.enable_check_max_limit != 0;
  cc->ploss_for_loss_gain_thresh = g.ploss_for_loss_gain_thresh;
  cc->rtt_history_thresh_ms = g.rtt_history_thresh_ms;
  cc->disorder_jitter_weight = g.disorder_jitter_weight;
  cc->check_max_decline_factor = g.check_max_decline_factor;
  cc->filter_repeat_resend = g.filter_repeat_resend != 0;
  cc->dtx_nack_max_delay_ms = g.dtx_nack_max_delay_ms;
  cc->remove_hist_before_ack_frame_n = g.remove_hist_before_ack_frame_n;
  cc->allow_history_frame_control = g.allow_history_frame_control;
  cc->allow_history_forward_send = g.allow_history_forward_send;
  cc->pacerfree_forwardrtx = g.pacerfree_forwardrtx;
  cc->forwardrtx_limit_period_ms = g.forwardrtx_limit_period_ms;
  cc->notallowsend_min_unacked_packets = g.notallowsend_min_unacked_packets;
  cc->frame_unactive_ms = g.frame_unactive_ms;
  cc->frame_statistic_enable = g.frame_statistic.enable;
  reset_on_empty_.store(g.enable_sendside_reset != 0);

  pacer->pacer_enable = g.enable_pacer != 0;
  pacer->pacer_delay = g.pacer_delay;
  pacer->pacer_times = g.pacer_times;
  pacer->pacer_unique_queue = g.pacer_unique_queue != 0;
  pacer->pacer_switch_mode = g.pacer_switch_mode != 0;
  pacer->pacer_enable_stream_pacing = g.pacer_enable_stream_pacing != 0;
  pacer->pacer_enable_feedback_control_for_share =
      g.pacer_enable_feedback_control_for_share != 0;
  pacer->pacer_enable_feedback_control_for_video =
      g.pacer_enable_feedback_control_for_video != 0;
  pacer->pacer_buildup_underuse_ms = g.pacer_buildup_underuse_ms;
  pacer->pacer_clear_buildup_overuse_cnt = g.pacer_clear_buildup_overuse_cnt;
  pacer->enable_different_drop_threshold =
      g.enable_different_drop_threshold != 0;
  pacer->drop_threshold_delta_ms = g.drop_threshold_delta_ms;
  pacer->use_oldest_queue_to_control_media =
      g.use_oldest_queue_to_control_media != 0;

  stream->enable_rtppad_for_padding = g.enable_rtppad_for_padding != 0;
  stream->enable_p2p_rtppad_for_padding = g.enable_p2p_rtppad_for_padding != 0;
  stream->enable_audio_tcc = g.enable_audio_tcc != 0;
  stream->enable_active_prober = g.enable_active_prober != 0;
  stream->screen_history_buffer_size = g.screen_history_buffer_size;
  stream->video_history_buffer_size = g.video_history_buffer_size;
  stream->audio_history_buffer_size = g.audio_history_buffer_size;
  stream->enable_erase_packet_after_ack = g.enable_erase_packet_after_ack != 0;
  stream->enable_fec_nack = g.enable_fec_nack != 0;
  // The allocation strategies' settings from the engine configuration.
  FillBwaStrategySettings(g.bwa_settings, cc, stream);

  pacer_flag_.store(g.enable_pacer != 0);
  bitrate_report_flag_.store(g.enable_xr_stream_bitrate_send != 0);
  cc_mode_.store(context->channel_profile());
  {
    std::lock_guard<std::mutex> priorities_lock(priorities_lock_);
    send_priorities_ = g.send_priority;
  }
  constraints->at_time = NowMs() * 1000;
  constraints->min_rate = static_cast<int64_t>(g.min_bitrate_kbps) * 1000;
  constraints->max_rate = static_cast<int64_t>(g.max_bitrate_kbps) * 1000;
  constraints->start_rate = static_cast<int64_t>(g.tcc_start_bwe_kbps) * 1000;

  bwa->audio_set = nbr_sscc_node::ToResilienceSet(g.audio_strategy);
  bwa->screen_set = nbr_sscc_node::ToResilienceSet(g.screen_strategy);
  bwa->video_set = nbr_sscc_node::ToResilienceSet(g.video_strategy);
  bwa->desired_bwa = g.enable_desired_bwa;
  bwa->proportional_switch = g.enable_distribute_extra_proportionally;
  bwa->enable_rate_calibration = g.enable_rate_calibration;
  video_rate_floor_bps_.store(static_cast<int32_t>(g.target_video_minbr) *
                              1000);
  return true;
}

void NBRNetSendSideCongestionControllerNode::ReconfigureTask() {
  CongestionControlConfig config;
  PacerOptions pacer_options;
  StreamOptions stream_options;
  DesiredBwaConfig bwa_config;
  RateConstraints constraints;
  std::unique_lock<std::shared_mutex> controller_lock(controller_lock_);
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    if (!pipeline())
      return;
    NBRGlobalContext* context = NodePipelineContext(this);
    if (!context)
      return;
    {
      std::shared_lock<std::shared_mutex> config_lock(context->config().lock());
      if (context->config().enable_network_configure_update == 0)
        return;
    }
    if (!FillControllerConfig(&config, &pacer_options, &stream_options,
                              &constraints, &bwa_config)) {
      return;
    }
  }
  if (controller_) {
    controller_->ApplyConfiguration(config, pacer_options, stream_options,
                                    bwa_config, cc_mode_.load(), constraints);
  }
  air_play_.store(config.enable_air_play_up_policy.value_or(false) &&
                  cc_mode_.load() == 3);
  if (options_.pacer_task_allowed == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "no period task for pacedsender!";
    pacer_flag_.store(false);
  }
  std::lock_guard<std::recursive_mutex> stream_lock(stream_lock_);
  if (controller_)
    controller_->SetSendPriorityTable(send_priorities());
  for (const auto& entry : stream_media_types_) {
    if (!controller_)
      break;
    const uint32_t pipeline_id =
        static_cast<uint32_t>(entry.first & 0xffffffffu);
    const int kind = entry.second;
    int32_t priority_class = 0;
    if (kind == kMediaKindScreenVideo) {
      controller_->UpdatePipelineMediaType(pipeline_id, kMediaKindScreenVideo,
                                           content_type_.load());
      priority_class = 6;
    } else {
      controller_->UpdatePipelineMediaType(pipeline_id, kind, std::nullopt);
      priority_class = SendPriorityClassOf(kind);
    }
    const int32_t priority = PriorityOfClass(priority_class, -1);
    if (priority >= 0) {
      controller_->SetPipelinePriority(pipeline_id,
                                       static_cast<uint8_t>(priority));
    }
  }
}

RateConstraints NBRNetSendSideCongestionControllerNode::BuildRateConstraints() {
  std::lock_guard<std::recursive_mutex> lock(context_lock_);
  RateConstraints constraints;
  NBRGlobalContext* context = nullptr;
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "no pipeline when try to get global context";
  } else {
    context = NodePipelineContext(this);
  }
  if (context) {
    const NBRGlobalConfig& g = context->config();
    std::shared_lock<std::shared_mutex> config_lock(g.lock());
    constraints.min_rate = static_cast<int64_t>(g.min_bitrate_kbps) * 1000;
    constraints.max_rate = static_cast<int64_t>(g.max_bitrate_kbps) * 1000;
    constraints.start_rate = static_cast<int64_t>(g.tcc_start_bwe_kbps) * 1000;
  } else {
    constraints.min_rate = 200000;
    constraints.max_rate = 5000000;
    constraints.start_rate = 2000000;
  }
  constraints.at_time = NowMs() * 1000;
  return constraints;
}

// ---------------------------------------------------------------------------
// Statistics.

namespace nbr_sscc_node {

NBRFecParameters ToFecParameters(const BwaFecSetting& setting) {
  // Stored as level, the two 32-bit fields, kind, layer values, cap.
  NBRFecParameters out;
  out.fec_rate = setting.level;
  out.second = static_cast<int32_t>(setting.reserved1);
  out.third = static_cast<int32_t>(setting.reserved2);
  out.fourth = setting.kind;
  out.fifth = static_cast<int32_t>(setting.layer_values);
  out.max_fec_rate = setting.cap;
  return out;
}

void StoreSendSideState(
    NBRSendSideStatistics* statistics,
    uint32_t total,
    const std::pair<std::array<uint32_t, 7>, int32_t>& state) {
  std::lock_guard<std::mutex> lock(statistics->mutex);
  statistics->allocation_total = total;
  statistics->allocator_state = state.first;
  statistics->allocator_percent = state.second;
}

}  // namespace nbr_sscc_node

void NBRNetSendSideCongestionControllerNode::StatisticsRefresh(int64_t now_ms) {
  last_statistics_ms_.store(now_ms);
  if (!controller_)
    return;
  {
    std::lock_guard<std::recursive_mutex> lock(stream_lock_);
    for (const auto& entry : stream_last_input_ms_) {
      const uint64_t key = entry.first;
      auto type = stream_media_types_.find(key);
      if (type == stream_media_types_.end()) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "pipeline_id: " << key << " not register media type";
        continue;
      }
      uint32_t ssrc = 0;
      auto it = stream_ssrcs_.find(key);
      if (it == stream_ssrcs_.end()) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "pipeline_id: " << key << " not register media ssrc";
      } else {
        ssrc = it->second;
      }
      StreamSendRatesUpdate(MediaClassOf(type->second), ssrc,
                            static_cast<uint32_t>(key & 0xffffffffu));
    }
  }
  SessionObserverRefresh(now_ms);
  if (bitrate_report_flag_.load())
    StreamBitrateReport(now_ms);
  const BwaAllocationMap allocations = controller_->Process(now_ms);
  for (const auto& entry : allocations) {
    const uint32_t id = entry.first;
    const BwaAllocation& allocation = entry.second;
    const uint32_t media_class = MediaClassOf(allocation.media_type);
    const auto state = controller_->GetPipelineResilienceState(id);
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!context) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
      return;
    }
    if (media_class == 2) {
      auto send = video_send_contexts_.find(id);
      if (send != video_send_contexts_.end() && send->second) {
        NBRVideoSendSubpipelineContext* video = send->second;
        video->send_side_target.encoder_rate_bps.store(allocation.encoder_rate);
        video->fec_parameters_1.Set(
            nbr_sscc_node::ToFecParameters(allocation.fec1));
        video->fec_parameters_2.Set(
            nbr_sscc_node::ToFecParameters(allocation.fec2));
        {
          std::lock_guard<std::mutex> layer_lock(
              video->send_side_target.layer_mutex);
          video->send_side_target.layer_budget = allocation.layer_budget;
          video->send_side_target.layer_count = allocation.layer_count;
        }
        context->encoder_rate_window.Add(
            static_cast<int32_t>(allocation.encoder_rate));
        if (auto taps = NBRTestTapsInForce()) {
          if (taps->video_encoder_rate)
            taps->video_encoder_rate(this, id, allocation.encoder_rate);
        }
      }
      auto statistics = video_send_statistics_.find(id);
      if (statistics != video_send_statistics_.end() && statistics->second) {
        nbr_sscc_node::StoreSendSideState(&statistics->second->send_side,
                                          allocation.total, state);
      }
    } else if (media_class == 1) {
      auto send = audio_send_contexts_.find(id);
      if (send != audio_send_contexts_.end() && send->second) {
        NBRAudioSendSubpipelineContext* audio = send->second;
        audio->send_side_target.encoder_rate_bps.store(allocation.encoder_rate);
        audio->fec_parameters_1.Set(
            nbr_sscc_node::ToFecParameters(allocation.fec1));
        audio->fec_parameters_2.Set(
            nbr_sscc_node::ToFecParameters(allocation.fec2));
      }
      auto statistics = audio_send_statistics_.find(id);
      if (statistics != audio_send_statistics_.end() && statistics->second) {
        nbr_sscc_node::StoreSendSideState(&statistics->second->send_side,
                                          allocation.total, state);
      }
    }
    auto network = network_statistics_.find(id);
    if (network != network_statistics_.end() && network->second) {
      network->second->allocation_fec_level.store(allocation.fec1.level);
      network->second->allocation_encoder_rate.store(allocation.encoder_rate);
      network->second->allocation_remainder.store(allocation.remainder);
    }
  }
  ControllerStatisticsExport();
}

void NBRNetSendSideCongestionControllerNode::StreamSendRatesUpdate(
    uint32_t media_class,
    uint32_t ssrc,
    uint32_t pipeline_id) {
  size_t index = 255;
  if (media_class == 1) {
    index = 0;
  } else if (media_class == 2) {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    auto it = network_contexts_.find(pipeline_id);
    if (it != network_contexts_.end() && it->second) {
      const std::vector<uint32_t>& media = it->second->ssrc_list;
      auto found = std::find(media.begin(), media.end(), ssrc);
      if (found != media.end())
        index = static_cast<size_t>(found - media.begin());
    }
  }
  int32_t media = 0;
  int32_t fec = 0;
  int32_t retransmission = 0;
  int32_t fec_retransmission = 0;
  int32_t padding = 0;
  controller_->GetPipelineSendRates(pipeline_id, ssrc, &media, &fec,
                                    &retransmission, &fec_retransmission,
                                    &padding);
  std::lock_guard<std::recursive_mutex> lock(context_lock_);
  NBRGlobalContext* context = GlobalContextLogged();
  if (!context) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
    return;
  }
  auto it = network_statistics_.find(pipeline_id);
  if (it == network_statistics_.end() || !it->second)
    return;
  // The report cycle reads the rates under this mutex.
  std::lock_guard<std::mutex> counts_lock(it->second->send_counts_mutex);
  std::array<std::vector<int32_t>, 5>& arrays = it->second->stream_l;
  for (size_t i = 0; i < 4; ++i) {
    if (index >= arrays[i].size())
      return;
  }
  arrays[0][index] = media;
  arrays[1][index] = fec;
  arrays[2][index] = retransmission + fec_retransmission;
  arrays[3][index] = padding;
}

void NBRNetSendSideCongestionControllerNode::SessionObserverRefresh(
    int64_t now_ms) {
  struct Record {
    uint32_t id;
    uint8_t flag;
    uint32_t a;
    uint32_t b;
    int32_t c;
    int32_t d;
  };
  std::vector<Record> records;
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = nullptr;
    bool context_looked_up = false;
    for (const auto& entry : network_contexts_) {
      NBRNetworkContext* network = entry.second;
      if (!network)
        continue;
      Record record{entry.first, 0, 0, 0, 0, 0};
      if (!network->stream_rings_a.empty() && network->stream_rings_a[0]) {
        record.c = std::max(0, network->stream_rings_a[0]->Max(1000) / 100);
        if (!network->stream_rings_b.empty() && network->stream_rings_b[0])
          record.d = std::max(0, network->stream_rings_b[0]->Max(1000));
      }
      if (network->media_kind != 1) {
        auto send = video_send_contexts_.find(entry.first);
        if (send == video_send_contexts_.end() || !send->second)
          continue;
        const NBRVideoSendSubpipelineContext& video = *send->second;
        record.flag = static_cast<uint8_t>(video.adaptation_flag.load());
        // The bitrate analysis's limits for the layers in demand once it
        // has published them; the encodings' own limits before.
        const int32_t max_enc = video.max_enc_bps.load();
        const uint32_t min_rate =
            max_enc > 0
                ? static_cast<uint32_t>(std::max(video.min_enc_bps.load(), 0))
                : static_cast<uint32_t>(video.value_y);
        record.a = std::max(
            min_rate, static_cast<uint32_t>(video_rate_floor_bps_.load()));
        record.b = max_enc > 0 ? static_cast<uint32_t>(max_enc)
                               : static_cast<uint32_t>(video.value_x);
      } else {
        auto send = audio_send_contexts_.find(entry.first);
        if (send == audio_send_contexts_.end() || !send->second)
          continue;
        record.flag = send->second->audio_send_on.load() ? 1 : 0;
        if (!context_looked_up) {
          context = GlobalContextLogged();
          context_looked_up = true;
        }
        record.a = kDefaultAudioSendRate;
        record.b = kDefaultAudioSendRate;
        if (context) {
          std::shared_lock<std::shared_mutex> config_lock(
              context->config().lock());
          record.a = context->config().audio_send_rate_first.value_or(
              kDefaultAudioSendRate);
          record.b = context->config().audio_send_rate_second.value_or(
              kDefaultAudioSendRate);
        }
      }
      records.push_back(record);
    }
  }
  for (const Record& record : records) {
    if (!controller_)
      return;
    controller_->UpdateSessionObserverState(
        record.id, record.flag, record.a, record.b, record.c, record.d, now_ms);
  }
}

void NBRNetSendSideCongestionControllerNode::StreamBitrateReport(
    int64_t now_ms) {
  if (now_ms - last_bitrate_report_ms_ < kBitrateReportIntervalMs)
    return;
  last_bitrate_report_ms_ = now_ms;
  auto map = std::make_shared<SsccStreamBitrateMap>();
  uint32_t first_id = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    for (const auto& entry : network_contexts_) {
      if (first_id == 0 && entry.first != 0)
        first_id = entry.first;
      NBRNetworkContext* network = entry.second;
      if (!network)
        return;
      if (network->media_kind == 2) {
        auto record = video_send_statistics_.find(entry.first);
        if (record == video_send_statistics_.end() || !record->second)
          continue;
        NBRSendSideStatistics& send = record->second->send_side;
        std::lock_guard<std::mutex> record_lock(send.mutex);
        for (size_t i = 0;
             i < network->ssrc_list.size() && i < send.layers.size(); ++i) {
          const uint64_t value =
              (static_cast<uint64_t>(send.layers[i].send_rates[0]) << 32) |
              send.layers[i].send_rates[1];
          map->rates.emplace(network->ssrc_list[i], value);
        }
      } else if (network->media_kind == 1) {
        uint64_t first = kDefaultAudioSendRate;
        uint64_t second = kDefaultAudioSendRate;
        if (NBRGlobalContext* context = GlobalContextLogged()) {
          std::shared_lock<std::shared_mutex> config_lock(
              context->config().lock());
          first = context->config().audio_send_rate_first.value_or(
              kDefaultAudioSendRate);
          second = context->config().audio_send_rate_second.value_or(
              kDefaultAudioSendRate);
        }
        for (uint32_t ssrc : network->ssrc_list)
          map->rates.emplace(ssrc, (first << 32) | (second & 0xffffffffu));
      }
    }
  }
  NBRMessage message(kSsccMessageStreamBitrates, this);
  message.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(first_id));
  message.fields().set(kSsccFieldBitrateMap,
                       NbrMessageValue::FromObject(map, map->rates.size()));
  send_message(message);
}

void NBRNetSendSideCongestionControllerNode::ControllerStatisticsExport() {
  CcStatisticsReport report;
  PacerQueueStats pacer;
  std::map<media_ssrcid, uint64_t> history;
  std::map<media_ssrcid, FrameControlStatistics> frame_control;
  controller_->GetNetworkControlStatistics(&report);
  controller_->GetPacerStatistics(&pacer);
  controller_->GetHistoryStatistics(&history);
  controller_->GetFrameControlStatistics(&frame_control);
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!context) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
      return;
    }
    NBRCongestionControlStatistics& out = context->cc_statistics;
    std::lock_guard<std::mutex> out_lock(out.mutex);
    if (!report.reserved_section) {
      out.reserved_section_values[0] = 0;
      out.reserved_section_values[1] = 0;
    }
    if (report.statistics) {
      const CcStatistics& s = *report.statistics;
      out.receiver_limit = s.receiver_limit;
      out.loss_based_bitrate = s.loss_based_bitrate;
      out.delay_state = s.delay_state;
      out.capacity_estimate_bps = s.link_quality.capacity_estimate_bps;
      out.mean_loss_percent = s.link_quality.mean_loss_percent;
      out.delay_ms = s.link_quality.delay_ms;
      out.deviation = s.link_quality.deviation;
      out.link_flags = static_cast<uint32_t>(s.link_quality.flags);
      out.fraction_loss = s.link_quality.fraction_loss;
      out.estimator_bandwidth = s.estimator_bandwidth;
      out.plos[0] = s.plos_a;
      out.plos[1] = s.plos_b;
      out.plos[2] = s.plos_c;
      out.congestion_backoffs = s.congestion_backoffs;
      out.hold_count = s.hold_count;
      out.last_probe_target = s.last_probe_target;
      if (s.probe_estimate != 0)
        context->detector_bandwidth_kbps.store(s.probe_estimate);
      out.reserved_after_probe = s.reserved_e;
      out.reserved_gauges[0] = s.reserved_a;
      out.reserved_gauges[1] = s.reserved_b;
      out.reserved_gauges[2] = s.reserved_c;
      out.limit_decrease_count = s.limit_decrease_count;
      out.loss_decrease_count = s.loss_decrease_count;
      out.current_rate_count += s.current_rate_count;
      out.estimator_query_count += s.estimator_query_count;
      out.valid_samples += s.valid_samples;
      out.computed_samples += s.computed_samples;
      out.send_kbps_sum += s.send_kbps_sum;
      out.receive_kbps_sum += s.receive_kbps_sum;
      out.feedbacks_without_valid_sample += s.feedbacks_without_valid_sample;
    }
  }
  std::lock_guard<std::recursive_mutex> stream_lock(stream_lock_);
  for (const auto& entry : stream_last_input_ms_) {
    if (stream_media_types_.count(entry.first) == 0)
      continue;
    const uint32_t pipeline_id =
        static_cast<uint32_t>(entry.first & 0xffffffffu);
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    auto network = network_contexts_.find(pipeline_id);
    if (network == network_contexts_.end() || !network->second)
      continue;
    const std::vector<uint32_t>& ssrcs = network->second->ssrc_list;
    auto video = video_send_statistics_.find(pipeline_id);
    auto audio = audio_send_statistics_.find(pipeline_id);
    NBRSendSideStatistics* send = nullptr;
    const bool is_video =
        video != video_send_statistics_.end() && video->second;
    if (is_video)
      send = &video->second->send_side;
    else if (audio != audio_send_statistics_.end() && audio->second)
      send = &audio->second->send_side;
    if (!send)
      continue;
    std::lock_guard<std::mutex> record_lock(send->mutex);
    for (size_t i = 0; i < ssrcs.size(); ++i) {
      // Audio records have one slot, which every SSRC of the pipeline uses.
      const size_t slot = is_video ? i : 0;
      if (slot >= send->layers.size())
        break;
      NBRSendSideLayerStatistics& layer = send->layers[slot];
      layer.pacer_values[0] = pacer.average_queue_time_ms;
      layer.pacer_values[1] = pacer.expected_queue_time_ms;
      const media_ssrcid key = MakeMediaSsrcId(pipeline_id, ssrcs[i]);
      auto resend = history.find(key);
      if (resend != history.end()) {
        layer.resend_span_ms = static_cast<uint32_t>(resend->second);
        layer.resend_count = static_cast<uint32_t>(resend->second >> 32);
      }
      auto control = frame_control.find(key);
      if (control != frame_control.end() && is_video) {
        const FrameControlStatistics& f = control->second;
        layer.frame_control = {f.pause_count,          f.paused_time_ms,
                               f.nack_resend_delay_ms, f.stuck_frames,
                               f.stuck_packets,        f.paused_resend_kbps,
                               f.allowed_resend_kbps};
      }
    }
  }
}

void NBRNetSendSideCongestionControllerNode::DetectorScoreReport(
    uint32_t pipeline_id,
    int32_t bandwidth_kbps,
    float loss,
    int32_t rtt_ms,
    int32_t jitter,
    int32_t score) {
  {
    std::lock_guard<std::recursive_mutex> lock(context_lock_);
    NBRGlobalContext* context = GlobalContextLogged();
    if (!context)
      return;
    NBRNetworkStatistics* statistics =
        context->find_network_statistics(pipeline_id);
    if (!statistics)
      return;
    statistics->uplink_rtt_ms.store(rtt_ms);
    statistics->uplink_jitter_ms.store(jitter);
    statistics->uplink_tcc_loss_rate.store(loss);
    context->detector_bandwidth_kbps.store(bandwidth_kbps);
    context->detector_score.store(score);
  }
  NBRMessage message(kSsccMessageDetectorScore, this);
  message.fields().set(kFieldPipelineId,
                       NbrMessageValue::FromUint32(pipeline_id));
  message.fields().set(kSsccFieldTime,
                       NbrMessageValue::FromInt64(clock_->NowNs() / 1000));
  send_message(message);
}

// ---------------------------------------------------------------------------
// Factory.

NBRNetSendSideCongestionControllerNodeFactory::
    NBRNetSendSideCongestionControllerNodeFactory()
    : clock_(std::make_shared<NbrSteadyClock>()) {}

NBRNetSendSideCongestionControllerNodeFactory::
    NBRNetSendSideCongestionControllerNodeFactory(
        std::shared_ptr<NbrClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()) {}

std::unique_ptr<NBRNode> NBRNetSendSideCongestionControllerNodeFactory::create(
    void* argument) {
  const auto* options = NBRSettingsAs<SendSideCcNodeOptions>(argument);
  SendSideCcNodeOptions defaults;
  return std::make_unique<NBRNetSendSideCongestionControllerNode>(
      this, options ? *options : defaults, clock_);
}

}  // namespace nbr
