// The paced sender spreads the outgoing RTP packets of one send-side
// congestion controller over time. The controller owns it, queues every media
// packet and retransmission with EnqueuePacket, feeds it rates, the
// congestion window and probe requests, and drives TimeUntilNextProcess and
// Process from its periodic processing. When a packet's turn comes the sender
// calls the controller back through its PacingSink.
//
// Idle sleep: once a wake callback is set (SetWakeCallback), a sender with
// nothing to do (queue empty, not paused, not congested, not probing, no
// padding rate) and no traffic for kIdleAfterMs (nothing queued or sent;
// a sender with media flowing keeps its passes exactly as before) answers
// TimeUntilNextProcess with up to kIdleWaitMs instead of its 5 ms interval, and
// the first change that gives it work (a packet, a probe cluster, a padding
// rate, pause, congestion) calls the callback with the wait
// TimeUntilNextProcess would now answer: 0 when the last pass is at least one
// interval old, so a packet after an idle spell leaves at once, else the rest
// of the interval, so passes stay one interval apart. The pass after an idle
// sleep credits the budgets exactly as the 5 ms passes it slept through would
// have, and a long idle sleep is not reported as a late pass.
//
// Threads: any thread may call any operation. One recursive lock guards all
// state (queue and prober included); it is released around every sink call,
// so the sink never runs under it and other threads may enqueue, pause or
// reconfigure meanwhile; the popped packet stays reserved in the queue.
// The clock (monotonic nanoseconds) and the sink are not owned and must
// outlive the sender.
#ifndef MEDIA_ENGINE_NET_PACED_SENDER_H_
#define MEDIA_ENGINE_NET_PACED_SENDER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/net/bitrate_prober.h"
#include "media_engine/net/pacer_packet_queue.h"

namespace nbr {

// One sending budget: octets that may leave, refilled at a target rate.
class PacingBudget {
 public:
  void SetTargetRate(int32_t kbps);
  void IncreaseBudget(int64_t delta_ms);
  void UseBudget(uint64_t octets, bool skip_self);
  uint64_t OctetsRemaining() const;
  int BudgetLevelPercent() const;
  // Rate 0 and nothing remaining; the maximum is kept.
  void Reset();
  // 1..499 ms sets that window with carry-over of unused octets; anything
  // else 500 ms, with carry-over when above 0. `clamp` limits the remainder
  // to 5 ms of the rate when it holds more than 10 ms.
  void SetWindow(int64_t window_ms, bool clamp);
  void set_parent(PacingBudget* parent) { parent_ = parent; }
  void set_skip_self_when_asked(bool skip) { skip_self_when_asked_ = skip; }

  int32_t target_rate_kbps() const { return target_rate_kbps_; }
  int32_t max_octets_in_budget() const { return max_octets_in_budget_; }
  int32_t octets_remaining() const { return octets_remaining_; }
  bool can_build_up_underuse() const { return can_build_up_underuse_; }
  int64_t window_ms() const { return window_ms_; }

 private:
  void RecomputeMax();

  int32_t target_rate_kbps_ = 0;
  int32_t max_octets_in_budget_ = 0;
  int32_t octets_remaining_ = 0;
  bool can_build_up_underuse_ = false;
  int64_t window_ms_ = 500;
  bool skip_self_when_asked_ = false;
  PacingBudget* parent_ = nullptr;
};

// The pacer settings of the engine configuration.
struct PacerSettings {
  std::optional<uint16_t> pacer_delay;
  std::optional<float> pacer_times;
  std::optional<bool> pacer_unique_queue;
  std::optional<bool> pacer_switch_mode;
  std::optional<bool> pacer_enable_stream_pacing;
};

struct PacerQueueStats {
  int64_t average_queue_time_ms = 0;
  int64_t expected_queue_time_ms = 0;
  int64_t reserved_a = 0;
  int64_t reserved_b = 0;
  std::map<uint32_t, int64_t> reserved_map_a;
  std::map<uint32_t, int64_t> reserved_map_b;
};

// The operations the congestion controller uses, in slot order.
class PacerInterface {
 public:
  virtual ~PacerInterface() = default;
  virtual void CreateProbeCluster(const ProbeClusterRequest& request) = 0;
  virtual void ApplyPacerSettings(const PacerSettings& settings) = 0;
  virtual void SetPacerConfig(int64_t queue_limit_ms,
                              bool enable_unique_queue,
                              bool enable_switch_mode,
                              float pacing_factor) = 0;
  // Four operations without effect in the paced sender.
  virtual void UnusedOperationA() {}
  virtual void UnusedOperationB() {}
  virtual void UnusedOperationC() {}
  virtual void UnusedOperationD() {}
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void SetDirectMode(bool on) = 0;
  virtual bool IsQueueDrainedInDirectMode() = 0;
  virtual void SetCongestionWindow(int64_t octets) = 0;
  virtual void UpdateOutstandingData(int64_t octets) = 0;
  virtual void SetProbingEnabled(bool enabled) = 0;
  virtual void SetEstimatedBitrate(uint32_t bitrate_bps) = 0;
  virtual void SetSendBitrateLimits(int32_t min_send_bitrate_bps,
                                    int32_t max_padding_bitrate_bps) = 0;
  virtual void SetPacingRates(uint32_t pacing_rate_bps,
                              uint32_t padding_rate_bps) = 0;
  // Five operations without effect in the paced sender.
  virtual void UnusedOperationE() {}
  virtual void UnusedOperationF() {}
  virtual void UnusedOperationG() {}
  virtual void UnusedOperationH() {}
  virtual void UnusedOperationI() {}
  virtual void SetPacingRatesAndTag(uint32_t pacing_rate_bps,
                                    uint32_t padding_rate_bps,
                                    int32_t tag) = 0;
  virtual void SetMediaBudgetWindow(int32_t window_ms, bool clamp) = 0;
  virtual void EnqueuePacket(int32_t priority,
                             int32_t media_class,
                             uint64_t stream_key,
                             uint16_t sequence_number,
                             int64_t capture_time_ms,
                             uint64_t octets,
                             bool retransmission,
                             bool history_flag,
                             int64_t frame_word,
                             int32_t frame_tag) = 0;
  virtual PacerQueueStats GetQueueStats() = 0;
  virtual void SetAccountForAudio(bool account_for_audio) = 0;
  virtual uint64_t QueueSizePacketsAlias() = 0;
  virtual int64_t OldestPacketAgeMs() = 0;
  virtual uint64_t QueueSizePackets() = 0;
  virtual uint64_t QueueSizeOctets() = 0;
  virtual int64_t FirstSentPacketTimeMs() = 0;
  virtual int64_t ExpectedQueueTimeMs() = 0;
  virtual int64_t TimeUntilNextProcess() = 0;
  virtual void Process() = 0;
  virtual void SetQueueTimeLimit(int32_t limit_ms) = 0;
};

class PacedSender : public PacerInterface {
 public:
  static constexpr int32_t kMinPacketLimitMs = 5;
  static constexpr int64_t kMaxElapsedMs = 2000;
  static constexpr int64_t kMaxIntervalMs = 30;
  static constexpr int64_t kKeepaliveIntervalUs = 500000;
  // The longest idle sleep TimeUntilNextProcess answers.
  static constexpr int64_t kIdleWaitMs = 500;
  // Traffic-free time before a sender may sleep.
  static constexpr int64_t kIdleAfterMs = 100;

  PacedSender(NbrClock* clock, PacingSink* sink);
  ~PacedSender() override;

  PacedSender(const PacedSender&) = delete;
  PacedSender& operator=(const PacedSender&) = delete;

  void CreateProbeCluster(const ProbeClusterRequest& request) override;
  void ApplyPacerSettings(const PacerSettings& settings) override;
  void SetPacerConfig(int64_t queue_limit_ms,
                      bool enable_unique_queue,
                      bool enable_switch_mode,
                      float pacing_factor) override;
  void Pause() override;
  void Resume() override;
  void SetDirectMode(bool on) override;
  bool IsQueueDrainedInDirectMode() override;
  void SetCongestionWindow(int64_t octets) override;
  void UpdateOutstandingData(int64_t octets) override;
  void SetProbingEnabled(bool enabled) override;
  void SetEstimatedBitrate(uint32_t bitrate_bps) override;
  void SetSendBitrateLimits(int32_t min_send_bitrate_bps,
                            int32_t max_padding_bitrate_bps) override;
  void SetPacingRates(uint32_t pacing_rate_bps,
                      uint32_t padding_rate_bps) override;
  void SetPacingRatesAndTag(uint32_t pacing_rate_bps,
                            uint32_t padding_rate_bps,
                            int32_t tag) override;
  void SetMediaBudgetWindow(int32_t window_ms, bool clamp) override;
  void EnqueuePacket(int32_t priority,
                     int32_t media_class,
                     uint64_t stream_key,
                     uint16_t sequence_number,
                     int64_t capture_time_ms,
                     uint64_t octets,
                     bool retransmission,
                     bool history_flag,
                     int64_t frame_word,
                     int32_t frame_tag) override;
  PacerQueueStats GetQueueStats() override;
  void SetAccountForAudio(bool account_for_audio) override;
  uint64_t QueueSizePacketsAlias() override { return QueueSizePackets(); }
  int64_t OldestPacketAgeMs() override;
  uint64_t QueueSizePackets() override;
  uint64_t QueueSizeOctets() override;
  int64_t FirstSentPacketTimeMs() override;
  int64_t ExpectedQueueTimeMs() override;
  int64_t TimeUntilNextProcess() override;
  void Process() override;
  void SetQueueTimeLimit(int32_t limit_ms) override;

  // Enables idle sleep: `wake` is called (on the thread that gave the
  // sleeping sender work, outside the sender's lock, at most once per idle
  // sleep) with the milliseconds (0 or more) after which Process should
  // run. An empty function disables it.
  using WakeCallback = std::function<void(int64_t delay_ms)>;
  void SetWakeCallback(WakeCallback wake);
  // True while the last TimeUntilNextProcess answered an idle sleep that no
  // pass or wake has ended yet.
  bool idle_sleep() const;

  // Read-outs for the owner's statistics and tests.
  int32_t media_rate_kbps() const;
  int32_t padding_rate_kbps() const;
  uint32_t pacing_bitrate_kbps() const;
  int64_t outstanding_octets() const;
  PacingBudget media_budget() const;
  float pacing_factor() const;
  int64_t queue_time_limit_ms() const;
  bool enable_unique_queue() const;
  bool enable_switch_mode() const;
  bool probing() const;

 private:
  int64_t TimeMilliseconds();
  int64_t NowUs() const { return clock_->NowNs() / 1000; }
  bool Congested() const;
  void ChargeBudgets(uint64_t octets);
  void OnPacketSent(const QueuedPacket& packet, int32_t sent_size);
  // The pacing pass; called with the lock held.
  void ProcessPass();
  void EnqueueLocked(int32_t priority,
                     int32_t media_class,
                     uint64_t stream_key,
                     uint16_t sequence_number,
                     int64_t capture_time_ms,
                     uint64_t octets,
                     bool retransmission,
                     bool history_flag,
                     int64_t frame_word,
                     int32_t frame_tag);
  // Nothing to send and nothing due but the next idle pass.
  bool IdleLocked() const;
  // Ends an armed idle sleep when the sender has work now; the wake call to
  // make once the lock is released, or an empty one.
  std::function<void()> EndIdleSleepLocked();
  // TimeUntilNextProcess; `may_sleep` lets it answer (and arm) an idle
  // sleep.
  int64_t NextProcessWaitLocked(bool may_sleep);
  // The budget steps of `passes` idle passes of one interval each.
  void CreditIdlePasses(int64_t passes);

  NbrClock* const clock_;
  PacingSink* const sink_;
  const int32_t min_packet_limit_ms_ = kMinPacketLimitMs;
  bool direct_mode_ = false;
  bool queue_drained_in_direct_mode_ = false;
  bool enable_switch_mode_ = false;
  rtc::CriticalSection lock_;
  int64_t last_timestamp_ms_ = 0;
  bool paused_ = false;
  PacingBudget media_budget_;
  PacingBudget padding_budget_;
  BitrateProber prober_;
  bool probing_send_failure_ = false;
  uint32_t estimated_bitrate_bps_ = 0;
  uint32_t min_send_bitrate_kbps_ = 0;
  uint32_t max_padding_bitrate_kbps_ = 0;
  uint32_t pacing_bitrate_kbps_ = 0;
  int64_t time_last_process_us_;
  int64_t last_send_time_us_;
  int64_t first_sent_packet_ms_ = -1;
  PacerPacketQueue packets_;
  uint64_t packet_counter_ = 0;
  int64_t congestion_window_octets_ = -1;
  int64_t outstanding_octets_ = 0;
  float pacing_factor_ = 2.5f;
  int64_t queue_time_limit_ms_ = 2000;
  bool account_for_audio_ = false;
  bool enable_unique_queue_ = true;
  int32_t pacing_info_tag_ = -1;
  // A pass is running (its lock may be released around a sink call); a
  // second pass, from another thread or from the sink itself, returns at once
  // so that at most one packet is popped at a time.
  bool pass_running_ = false;
  WakeCallback wake_;
  // TimeUntilNextProcess answered an idle sleep: `slept_idle_` until the next
  // pass, `wake_armed_` until that pass or the wake it calls for.
  bool slept_idle_ = false;
  bool wake_armed_ = false;
  // The last packet queued or octets sent (µs); none yet: far past.
  int64_t last_traffic_us_ = INT64_MIN / 2;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_PACED_SENDER_H_
