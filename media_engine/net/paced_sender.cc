#include "media_engine/net/paced_sender.h"

#include <algorithm>
#include <limits>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

constexpr float kPacerDefaultSettingsFactor = 6.0f;
constexpr int64_t kPacerDefaultQueueLimitMs = 2000;
constexpr int64_t kPacerDefaultWindowMs = 500;

// Leaves the lock for the lifetime of the scope (around sink calls).
class PacerUnlockScope {
 public:
  explicit PacerUnlockScope(const rtc::CriticalSection* lock) : lock_(lock) {
    lock_->Leave();
  }
  ~PacerUnlockScope() { lock_->Enter(); }
  PacerUnlockScope(const PacerUnlockScope&) = delete;
  PacerUnlockScope& operator=(const PacerUnlockScope&) = delete;

 private:
  const rtc::CriticalSection* const lock_;
};

int32_t PacerClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::min<int64_t>(std::max<int64_t>(value, INT32_MIN), INT32_MAX));
}

}  // namespace

// PacingBudget.

void PacingBudget::RecomputeMax() {
  max_octets_in_budget_ =
      PacerClampToInt32(int64_t{target_rate_kbps_} * window_ms_ / 8);
  octets_remaining_ =
      std::min(std::max(octets_remaining_, -max_octets_in_budget_),
               max_octets_in_budget_);
}

void PacingBudget::SetTargetRate(int32_t kbps) {
  target_rate_kbps_ = kbps;
  RecomputeMax();
}

void PacingBudget::IncreaseBudget(int64_t delta_ms) {
  const int64_t octets = int64_t{target_rate_kbps_} * delta_ms / 8;
  if (octets_remaining_ < 0 || can_build_up_underuse_) {
    octets_remaining_ = PacerClampToInt32(std::min<int64_t>(
        int64_t{octets_remaining_} + octets, max_octets_in_budget_));
  } else {
    octets_remaining_ =
        PacerClampToInt32(std::min<int64_t>(octets, max_octets_in_budget_));
  }
}

void PacingBudget::UseBudget(uint64_t octets, bool skip_self) {
  if (!(skip_self_when_asked_ && skip_self)) {
    const int64_t used = static_cast<int64_t>(
        std::min<uint64_t>(octets, std::numeric_limits<int32_t>::max()));
    octets_remaining_ = PacerClampToInt32(std::max<int64_t>(
        int64_t{octets_remaining_} - used, -int64_t{max_octets_in_budget_}));
  }
  if (parent_)
    parent_->UseBudget(octets, skip_self);
}

uint64_t PacingBudget::OctetsRemaining() const {
  const uint64_t own = static_cast<uint64_t>(std::max(octets_remaining_, 0));
  if (!parent_)
    return own;
  return parent_->OctetsRemaining() != 0 ? own : 0;
}

int PacingBudget::BudgetLevelPercent() const {
  if (max_octets_in_budget_ == 0)
    return 0;
  return static_cast<int>(int64_t{octets_remaining_} * 100 /
                          max_octets_in_budget_);
}

void PacingBudget::Reset() {
  target_rate_kbps_ = 0;
  octets_remaining_ = 0;
}

void PacingBudget::SetWindow(int64_t window_ms, bool clamp) {
  if (window_ms != window_ms_) {
    window_ms_ =
        window_ms >= 1 && window_ms <= 499 ? window_ms : kPacerDefaultWindowMs;
    can_build_up_underuse_ = window_ms > 0;
    RecomputeMax();
  }
  if (clamp) {
    const int32_t five_ms = target_rate_kbps_ * 5 / 8;
    if (int64_t{octets_remaining_} > 2 * int64_t{five_ms})
      octets_remaining_ = std::min(max_octets_in_budget_, five_ms);
  }
}

// PacedSender.

PacedSender::PacedSender(NbrClock* clock, PacingSink* sink)
    : clock_(clock),
      sink_(sink),
      last_timestamp_ms_(clock->NowNs() / 1000000),
      time_last_process_us_(clock->NowNs() / 1000),
      last_send_time_us_(time_last_process_us_),
      packets_(last_timestamp_ms_) {
  const int64_t credit =
      std::min<int64_t>(min_packet_limit_ms_, kMaxIntervalMs);
  media_budget_.IncreaseBudget(credit);
  padding_budget_.IncreaseBudget(credit);
}

PacedSender::~PacedSender() = default;

int64_t PacedSender::TimeMilliseconds() {
  int64_t now_ms = clock_->NowNs() / 1000000;
  if (now_ms < last_timestamp_ms_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Non-monotonic clock behavior observed. Previous timestamp: "
        << last_timestamp_ms_ << ", new timestamp: " << now_ms;
    now_ms = last_timestamp_ms_;
  }
  last_timestamp_ms_ = now_ms;
  return now_ms;
}

bool PacedSender::Congested() const {
  return congestion_window_octets_ != -1 &&
         outstanding_octets_ >= congestion_window_octets_;
}

void PacedSender::ChargeBudgets(uint64_t octets) {
  media_budget_.UseBudget(octets, false);
  padding_budget_.UseBudget(octets, false);
}

void PacedSender::CreateProbeCluster(const ProbeClusterRequest& request) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    const int64_t rate = request.target_rate_bps;
    if (!CcIsFinite(rate))
      return;
    const int32_t rate32 = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(rate) & 0xffffffffu));
    if (rate32 <= 0)
      return;
    prober_.CreateProbeCluster(rate32, TimeMilliseconds(), request);
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::ApplyPacerSettings(const PacerSettings& settings) {
  int64_t queue_limit_ms = kPacerDefaultQueueLimitMs;
  float factor = kPacerDefaultSettingsFactor;
  bool unique_queue = true;
  bool switch_mode = false;
  if (settings.pacer_delay) {
    queue_limit_ms = *settings.pacer_delay;
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << " pacer_delay:" << queue_limit_ms;
  }
  if (settings.pacer_times) {
    factor = *settings.pacer_times;
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << " pacer_times:" << factor;
  }
  if (settings.pacer_unique_queue) {
    unique_queue = *settings.pacer_unique_queue;
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << " pacer_unique_queue:" << (unique_queue ? 1 : 0);
  }
  if (settings.pacer_switch_mode) {
    switch_mode = *settings.pacer_switch_mode;
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << " pacer_switch_mode:" << (switch_mode ? 1 : 0);
  }
  if (settings.pacer_enable_stream_pacing) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << " pacer_enable_stream_pacing:"
        << (*settings.pacer_enable_stream_pacing ? 1 : 0);
  }
  SetPacerConfig(queue_limit_ms, unique_queue, switch_mode, factor);
}

void PacedSender::SetPacerConfig(int64_t queue_limit_ms,
                                 bool enable_unique_queue,
                                 bool enable_switch_mode,
                                 float pacing_factor) {
  rtc::CritScope scope(&lock_);
  if (queue_limit_ms > 0) {
    queue_time_limit_ms_ = queue_limit_ms;
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "PacedSender queuelimit: " << queue_limit_ms;
  }
  if (pacing_factor > 0) {
    pacing_factor_ = pacing_factor;
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "PacedSender pacing_factor: " << pacing_factor;
  }
  enable_unique_queue_ = enable_unique_queue;
  enable_switch_mode_ = enable_switch_mode;
  RTC_LOG_M(LM_NETWORK, LS_WARNING)
      << "PacedSender enable_unique_queue_: " << (enable_unique_queue ? 1 : 0);
  RTC_LOG_M(LM_NETWORK, LS_WARNING)
      << "PacedSender enable_switch_mode_: " << (enable_switch_mode ? 1 : 0);
}

void PacedSender::SetQueueTimeLimit(int32_t limit_ms) {
  rtc::CritScope scope(&lock_);
  queue_time_limit_ms_ = limit_ms;
}

void PacedSender::SetAccountForAudio(bool account_for_audio) {
  rtc::CritScope scope(&lock_);
  account_for_audio_ = account_for_audio;
}

void PacedSender::SetProbingEnabled(bool enabled) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    prober_.SetEnabled(enabled);
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::SetEstimatedBitrate(uint32_t bitrate_bps) {
  if (bitrate_bps == 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "PacedSender is not designed to handle 0 bitrate.";
  }
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    estimated_bitrate_bps_ = bitrate_bps;
    padding_budget_.SetTargetRate(static_cast<int32_t>(
        std::min(bitrate_bps / 1000, max_padding_bitrate_kbps_)));
    pacing_bitrate_kbps_ =
        static_cast<uint32_t>(static_cast<float>(std::max(
                                  min_send_bitrate_kbps_, bitrate_bps / 1000)) *
                              pacing_factor_);
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::SetSendBitrateLimits(int32_t min_send_bitrate_bps,
                                       int32_t max_padding_bitrate_bps) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    min_send_bitrate_kbps_ =
        static_cast<uint32_t>(std::max(min_send_bitrate_bps, 0) / 1000);
    pacing_bitrate_kbps_ = static_cast<uint32_t>(
        static_cast<float>(
            std::max(min_send_bitrate_kbps_, estimated_bitrate_bps_ / 1000)) *
        pacing_factor_);
    max_padding_bitrate_kbps_ =
        static_cast<uint32_t>(std::max(max_padding_bitrate_bps, 0) / 1000);
    padding_budget_.SetTargetRate(static_cast<int32_t>(
        std::min(max_padding_bitrate_kbps_, estimated_bitrate_bps_ / 1000)));
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::SetPacingRates(uint32_t pacing_rate_bps,
                                 uint32_t padding_rate_bps) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    pacing_bitrate_kbps_ = static_cast<uint32_t>(
        static_cast<uint64_t>(static_cast<float>(pacing_rate_bps) *
                              pacing_factor_) /
        1000);
    padding_budget_.SetTargetRate(
        static_cast<int32_t>(padding_rate_bps / 1000));
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::SetPacingRatesAndTag(uint32_t pacing_rate_bps,
                                       uint32_t padding_rate_bps,
                                       int32_t tag) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    pacing_bitrate_kbps_ = pacing_rate_bps / 1000;
    padding_budget_.SetTargetRate(
        static_cast<int32_t>(padding_rate_bps / 1000));
    pacing_info_tag_ = tag;
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::SetMediaBudgetWindow(int32_t window_ms, bool clamp) {
  rtc::CritScope scope(&lock_);
  media_budget_.SetWindow(window_ms, clamp);
}

void PacedSender::SetCongestionWindow(int64_t octets) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    congestion_window_octets_ = octets;
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::UpdateOutstandingData(int64_t octets) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    outstanding_octets_ = octets;
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::Pause() {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    if (!paused_)
      RTC_LOG_M(LM_NETWORK, LS_INFO) << "PacedSender paused.";
    paused_ = true;
    packets_.SetPauseState(true, TimeMilliseconds());
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::Resume() {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    if (paused_)
      RTC_LOG_M(LM_NETWORK, LS_INFO) << "PacedSender resumed.";
    paused_ = false;
    packets_.SetPauseState(false, TimeMilliseconds());
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::SetDirectMode(bool on) {
  rtc::CritScope scope(&lock_);
  if (!enable_switch_mode_ || on == direct_mode_)
    return;
  direct_mode_ = on;
  if (on) {
    queue_drained_in_direct_mode_ = packets_.Empty();
    return;
  }
  if (queue_drained_in_direct_mode_) {
    media_budget_.Reset();
    padding_budget_.Reset();
  }
  queue_drained_in_direct_mode_ = false;
}

bool PacedSender::IsQueueDrainedInDirectMode() {
  rtc::CritScope scope(&lock_);
  return enable_switch_mode_ && queue_drained_in_direct_mode_;
}

void PacedSender::EnqueuePacket(int32_t priority,
                                int32_t media_class,
                                uint64_t stream_key,
                                uint16_t sequence_number,
                                int64_t capture_time_ms,
                                uint64_t octets,
                                bool retransmission,
                                bool history_flag,
                                int64_t frame_word,
                                int32_t frame_tag) {
  std::function<void()> wake;
  {
    rtc::CritScope scope(&lock_);
    EnqueueLocked(priority, media_class, stream_key, sequence_number,
                  capture_time_ms, octets, retransmission, history_flag,
                  frame_word, frame_tag);
    wake = EndIdleSleepLocked();
  }
  if (wake)
    wake();
}

void PacedSender::EnqueueLocked(int32_t priority,
                                int32_t media_class,
                                uint64_t stream_key,
                                uint16_t sequence_number,
                                int64_t capture_time_ms,
                                uint64_t octets,
                                bool retransmission,
                                bool history_flag,
                                int64_t frame_word,
                                int32_t frame_tag) {
  const int64_t now_ms = TimeMilliseconds();
  last_traffic_us_ = NowUs();
  prober_.OnIncomingPacket(octets, now_ms);
  QueuedPacket packet;
  packet.priority = priority;
  // With the unique queue, packets without the history flag form a stream
  // of their own next to the key's history packets.
  packet.stream_key =
      enable_unique_queue_ && !history_flag ? stream_key + 1 : stream_key;
  packet.sequence_number = sequence_number;
  packet.capture_time_ms = capture_time_ms < 0 ? now_ms : capture_time_ms;
  packet.enqueue_time_ms = now_ms;
  packet.octets = octets;
  packet.retransmission = retransmission;
  packet.enqueue_order = packet_counter_++;
  packet.history_flag = history_flag;
  packet.media_class = media_class;
  packet.frame_word = frame_word;
  packet.frame_tag = frame_tag;
  packets_.Push(packet);
  queue_drained_in_direct_mode_ = false;
}

PacerQueueStats PacedSender::GetQueueStats() {
  rtc::CritScope scope(&lock_);
  PacerQueueStats stats;
  stats.average_queue_time_ms = packets_.AverageQueueTimeMs();
  stats.expected_queue_time_ms = ExpectedQueueTimeMs();
  return stats;
}

int64_t PacedSender::OldestPacketAgeMs() {
  rtc::CritScope scope(&lock_);
  if (packets_.Empty())
    return 0;
  return TimeMilliseconds() - packets_.OldestEnqueueTimeMs();
}

uint64_t PacedSender::QueueSizePackets() {
  rtc::CritScope scope(&lock_);
  return packets_.SizeInPackets();
}

uint64_t PacedSender::QueueSizeOctets() {
  rtc::CritScope scope(&lock_);
  return packets_.SizeInOctets();
}

int64_t PacedSender::FirstSentPacketTimeMs() {
  rtc::CritScope scope(&lock_);
  return first_sent_packet_ms_;
}

int64_t PacedSender::ExpectedQueueTimeMs() {
  rtc::CritScope scope(&lock_);
  if (pacing_bitrate_kbps_ == 0)
    return 0;
  return static_cast<int64_t>(packets_.SizeInOctets() * 8 /
                              pacing_bitrate_kbps_);
}

int64_t PacedSender::TimeUntilNextProcess() {
  rtc::CritScope scope(&lock_);
  return NextProcessWaitLocked(true);
}

int64_t PacedSender::NextProcessWaitLocked(bool may_sleep) {
  const int64_t elapsed_ms = (NowUs() - time_last_process_us_ + 500) / 1000;
  if (paused_)
    return std::max<int64_t>(kKeepaliveIntervalUs / 1000 - elapsed_ms, 0);
  if (prober_.IsProbing()) {
    const int32_t t = prober_.TimeUntilNextProbe(TimeMilliseconds());
    if (t > 0)
      return t;
    if (t == 0 && !probing_send_failure_)
      return 0;
  }
  if (may_sleep && wake_ && IdleLocked() &&
      NowUs() - last_traffic_us_ >= kIdleAfterMs * 1000) {
    slept_idle_ = true;
    wake_armed_ = true;
    return std::max<int64_t>(kIdleWaitMs - elapsed_ms, 0);
  }
  return std::max<int64_t>(min_packet_limit_ms_ - elapsed_ms, 0);
}

bool PacedSender::IdleLocked() const {
  return !paused_ && !Congested() && packets_.Empty() && !prober_.IsProbing() &&
         (padding_budget_.target_rate_kbps() <= 0 || packet_counter_ == 0);
}

std::function<void()> PacedSender::EndIdleSleepLocked() {
  if (!wake_armed_ || IdleLocked())
    return nullptr;
  wake_armed_ = false;
  const int64_t delay_ms = NextProcessWaitLocked(false);
  return [wake = wake_, delay_ms] { wake(delay_ms); };
}

void PacedSender::CreditIdlePasses(int64_t passes) {
  // An idle pass sets the media rate to the pacing rate (nothing queued)
  // and credits both budgets with one interval. Once both budgets stop
  // changing, further passes change nothing either.
  for (int64_t i = 0; i < passes; ++i) {
    const int32_t media_before = media_budget_.octets_remaining();
    const int32_t padding_before = padding_budget_.octets_remaining();
    media_budget_.SetTargetRate(static_cast<int32_t>(pacing_bitrate_kbps_));
    media_budget_.IncreaseBudget(min_packet_limit_ms_);
    padding_budget_.IncreaseBudget(min_packet_limit_ms_);
    if (i > 0 && media_budget_.octets_remaining() == media_before &&
        padding_budget_.octets_remaining() == padding_before) {
      break;
    }
  }
}

void PacedSender::SetWakeCallback(WakeCallback wake) {
  rtc::CritScope scope(&lock_);
  wake_ = std::move(wake);
  if (!wake_) {
    wake_armed_ = false;
  }
}

bool PacedSender::idle_sleep() const {
  rtc::CritScope scope(&lock_);
  return wake_armed_;
}

void PacedSender::OnPacketSent(const QueuedPacket& packet, int32_t sent_size) {
  if (first_sent_packet_ms_ == -1)
    first_sent_packet_ms_ = TimeMilliseconds();
  if (packet.priority != 0 || account_for_audio_) {
    if (sent_size != 0) {
      outstanding_octets_ += static_cast<int64_t>(packet.octets);
      ChargeBudgets(packet.octets);
    }
    last_send_time_us_ = NowUs();
  }
  packets_.FinalizePop();
}

void PacedSender::Process() {
  rtc::CritScope scope(&lock_);
  if (pass_running_)
    return;
  pass_running_ = true;
  ProcessPass();
  pass_running_ = false;
}

void PacedSender::ProcessPass() {
  const int64_t now_us = NowUs();
  int64_t elapsed_ms = (now_us - time_last_process_us_ + 500) / 1000;
  const int64_t previous_us = time_last_process_us_;
  time_last_process_us_ = now_us;
  const bool slept_idle = slept_idle_;
  slept_idle_ = false;
  wake_armed_ = false;
  if (slept_idle) {
    // An intended idle sleep: the passes a sender polling every interval
    // would have made meanwhile found nothing to send; replay their budget
    // steps so that this pass starts from the same budgets and credits one
    // interval (plus the part of one it came late) itself.
    elapsed_ms = std::min(elapsed_ms, kMaxElapsedMs);
    const int64_t idle_passes = elapsed_ms / min_packet_limit_ms_ - 1;
    if (idle_passes > 0) {
      CreditIdlePasses(idle_passes);
      elapsed_ms -= idle_passes * min_packet_limit_ms_;
    }
  } else if (now_us - previous_us >= kMaxElapsedMs * 1000 + 500) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Elapsed time (" << elapsed_ms
        << " ms) longer than expected, limiting to " << kMaxElapsedMs << " ms";
    elapsed_ms = kMaxElapsedMs;
  }

  // Keepalive: a paused or congested sender still sends a little padding
  // every 500 ms once anything was ever queued.
  if ((paused_ || Congested()) &&
      now_us - last_send_time_us_ >= kKeepaliveIntervalUs &&
      packet_counter_ > 0) {
    uint64_t sent = 0;
    {
      PacerUnlockScope unlock(&lock_);
      sent = sink_->time_to_send_padding(1, PacingInfo());
    }
    if (sent > 0) {
      outstanding_octets_ += static_cast<int64_t>(sent);
      ChargeBudgets(sent);
    }
    last_send_time_us_ = NowUs();
  }
  if (paused_)
    return;

  if (elapsed_ms > 0) {
    int32_t target = static_cast<int32_t>(pacing_bitrate_kbps_);
    const uint64_t queued_octets = packets_.SizeInOctets();
    if (queued_octets > 0) {
      packets_.UpdateQueueTime(TimeMilliseconds());
      const int64_t time_left = std::max<int64_t>(
          1, queue_time_limit_ms_ - packets_.AverageQueueTimeMs());
      const int32_t needed = static_cast<int32_t>(static_cast<uint32_t>(
          queued_octets * 8 / static_cast<uint64_t>(time_left)));
      target = std::max(target, needed);
      if (direct_mode_ && packets_.SizeInPackets() <= 9) {
        target = std::max(target, static_cast<int32_t>(static_cast<uint32_t>(
                                      queued_octets * 8 /
                                      static_cast<uint64_t>(elapsed_ms))));
      }
    }
    media_budget_.SetTargetRate(target);
    const int64_t credit = std::min(elapsed_ms, kMaxIntervalMs);
    media_budget_.IncreaseBudget(credit);
    padding_budget_.IncreaseBudget(credit);
  }

  const bool probing = prober_.IsProbing();
  PacingInfo pacing_info;
  pacing_info.pacer_value_a = pacing_info_tag_;
  pacing_info.pacer_value_b = pacing_bitrate_kbps_;
  int32_t probe_size = 0;
  if (probing) {
    pacing_info = prober_.CurrentCluster();
    probe_size = prober_.RecommendedMinProbeSize();
  }

  int64_t octets_sent = 0;
  while (!packets_.Empty()) {
    if (paused_)
      break;
    const QueuedPacket packet = packets_.BeginPop();
    if (Congested() ||
        (media_budget_.OctetsRemaining() == 0 &&
         pacing_info.probe_cluster_id == PacingInfo::kNotAProbe)) {
      packets_.CancelPop();
      break;
    }
    const uint64_t sink_key = enable_unique_queue_ && !packet.history_flag
                                  ? packet.stream_key - 1
                                  : packet.stream_key;
    int32_t sent_size = 0;
    bool ok = false;
    {
      PacerUnlockScope unlock(&lock_);
      ok = sink_->time_to_send_packet(
          sink_key, packet.sequence_number, packet.capture_time_ms,
          packet.retransmission, pacing_info, &sent_size, packet.history_flag);
    }
    if (!ok) {
      packets_.CancelPop();
      break;
    }
    if (sent_size > 0)
      octets_sent += static_cast<int64_t>(packet.octets);
    OnPacketSent(packet, sent_size);
    if (probing && octets_sent > probe_size)
      break;
  }

  if (packets_.Empty() && !Congested() && packet_counter_ > 0) {
    const int64_t needed =
        probing ? probe_size - octets_sent
                : static_cast<int64_t>(padding_budget_.OctetsRemaining());
    if (static_cast<int32_t>(needed) > 0) {
      uint64_t sent = 0;
      {
        PacerUnlockScope unlock(&lock_);
        sent = sink_->time_to_send_padding(static_cast<uint64_t>(needed),
                                           pacing_info);
      }
      if (sent > 0) {
        outstanding_octets_ += static_cast<int64_t>(sent);
        ChargeBudgets(sent);
      }
      octets_sent += static_cast<int64_t>(sent);
      last_send_time_us_ = NowUs();
    }
  }

  if (octets_sent > 0)
    last_traffic_us_ = NowUs();
  if (probing) {
    probing_send_failure_ = octets_sent == 0;
    if (octets_sent > 0)
      prober_.ProbeSent(TimeMilliseconds(), PacerClampToInt32(octets_sent));
  }
  queue_drained_in_direct_mode_ = direct_mode_ && packets_.Empty();
}

int32_t PacedSender::media_rate_kbps() const {
  rtc::CritScope scope(&lock_);
  return media_budget_.target_rate_kbps();
}

int32_t PacedSender::padding_rate_kbps() const {
  rtc::CritScope scope(&lock_);
  return padding_budget_.target_rate_kbps();
}

uint32_t PacedSender::pacing_bitrate_kbps() const {
  rtc::CritScope scope(&lock_);
  return pacing_bitrate_kbps_;
}

int64_t PacedSender::outstanding_octets() const {
  rtc::CritScope scope(&lock_);
  return outstanding_octets_;
}

PacingBudget PacedSender::media_budget() const {
  rtc::CritScope scope(&lock_);
  return media_budget_;
}

float PacedSender::pacing_factor() const {
  rtc::CritScope scope(&lock_);
  return pacing_factor_;
}

int64_t PacedSender::queue_time_limit_ms() const {
  rtc::CritScope scope(&lock_);
  return queue_time_limit_ms_;
}

bool PacedSender::enable_unique_queue() const {
  rtc::CritScope scope(&lock_);
  return enable_unique_queue_;
}

bool PacedSender::enable_switch_mode() const {
  rtc::CritScope scope(&lock_);
  return enable_switch_mode_;
}

bool PacedSender::probing() const {
  rtc::CritScope scope(&lock_);
  return prober_.IsProbing();
}

}  // namespace nbr
