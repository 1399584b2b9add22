// The receiving end of transport-wide congestion control: records when each
// RTP packet with a transport-wide sequence number arrived and regularly
// turns the recorded arrivals into transport-wide feedback packets that the
// receive-side node sends back to the sender.
//
// Sequence numbers are unwrapped to 64 bits. A number more than 32767 ahead
// of the next number to report is taken for reordering the unwrapper could
// not explain and skipped; one 5001 or more away is recorded but counted as
// a jump. Ten jumps in a row reset the proxy. The feedback interval (a
// process-wide default, replaced by each receive-side node when it starts
// playing) can be stretched by a factor while a condition reported by the
// node holds, and no feedback is built while the RTP transport still has
// streams waiting for their pipeline.
//
// Threads: one lock guards the proxy. IncomingPacket holds it while it
// builds feedback and calls the sender, so the sender must not call back
// into the proxy. A shared proxy is called from the task queues of several
// nodes. The process-wide defaults are atomics.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_REMOTE_ESTIMATOR_PROXY_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_REMOTE_ESTIMATOR_PROXY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace vexo {
class RtpTransport;
}

namespace nbr {

// Where the proxy hands its feedback packets (the receive-side node).
class TransportFeedbackSenderInterface {
 public:
  virtual ~TransportFeedbackSenderInterface() = default;
  virtual void SendTransportFeedback(TransportFeedback* packet) = 0;
};

class RemoteEstimatorProxy {
 public:
  static constexpr int64_t kMaxArrivalTimeMs = 9223372036854775;
  static constexpr int64_t kMaxSkipAhead = 32767;
  static constexpr int64_t kJumpDistance = 5001;
  static constexpr int64_t kMaxJumps = 10;
  // Reported arrivals are forgotten once a newer packet arrives this much
  // later.
  static constexpr int64_t kKeepReportedMs = 500;
  static constexpr int64_t kFactorHoldMs = 3000;

  // A private proxy.
  explicit RemoteEstimatorProxy(std::shared_ptr<NbrClock> clock);
  // A proxy shared by the pipelines of `transport`.
  RemoteEstimatorProxy(std::shared_ptr<NbrClock> clock,
                       vexo::RtpTransport* transport);
  RemoteEstimatorProxy(const RemoteEstimatorProxy&) = delete;
  RemoteEstimatorProxy& operator=(const RemoteEstimatorProxy&) = delete;

  // Process-wide feedback interval (ms) and interval factor of new and
  // reset proxies.
  static void SetFeedbackIntervalDefaults(int32_t interval_ms, float factor);
  static int32_t DefaultFeedbackIntervalMs();
  static float DefaultIntervalFactor();

  // Records the packet's arrival and sends any due feedback through
  // `sender`. With `use_ssrc` the header's SSRC becomes the feedback's media
  // SSRC.
  void IncomingPacket(int64_t arrival_ms,
                      const RtpHeaderRecord& header,
                      bool use_ssrc,
                      TransportFeedbackSenderInterface* sender);

  // With `condition` the interval factor becomes the process-wide default;
  // without it the factor returns to 1.0 once it was last set more than
  // 3000 ms ago.
  void UpdateIntervalFactor(int64_t now_ms, bool condition);

  void AttachPipeline(uint32_t pipeline_id);
  void DetachPipeline(uint32_t pipeline_id);
  bool HasNoPipelines() const;

  vexo::RtpTransport* transport() const { return transport_; }

  // State, for statistics and tests.
  int64_t window_start() const;
  int64_t jump_count() const;
  uint8_t feedback_sequence_number() const;
  size_t recorded_count() const;
  float interval_factor() const;
  int64_t feedback_interval_ms() const;

 private:
  int64_t NowMs() const;
  // The rest run with lock_ held.
  void ResetLocked();
  void OnPacketArrival(uint16_t sequence_number, int64_t arrival_ms);
  int64_t UnwrapLocked(uint16_t sequence_number);
  bool BuildFeedbackPacket(TransportFeedback* packet);

  const std::shared_ptr<NbrClock> clock_;
  vexo::RtpTransport* const transport_;
  rtc::CriticalSection lock_;
  int64_t last_process_time_ms_;
  uint32_t media_ssrc_ = 0;
  uint8_t feedback_sequence_number_ = 0;
  int64_t last_unwrapped_ = -1;
  int64_t window_start_ = -1;
  std::map<int64_t, int64_t> arrival_times_;
  int64_t feedback_interval_ms_;
  std::set<uint32_t> pipelines_;
  int64_t jump_count_ = 0;
  float interval_factor_ = 1.0f;
  int64_t factor_time_ms_ = -1;
};

// The proxies shared per RTP transport, kept by the receive-side node
// factory. Acquire makes the proxy of a transport on first use and attaches
// the pipeline; release detaches it and forgets the proxy once no pipeline
// is left (nodes that still hold a reference keep it alive).
class SharedRemoteEstimatorProxies {
 public:
  explicit SharedRemoteEstimatorProxies(std::shared_ptr<NbrClock> clock);

  std::shared_ptr<RemoteEstimatorProxy> AcquireSharedProxy(
      uint32_t pipeline_id,
      vexo::RtpTransport* transport);
  void ReleaseSharedProxy(uint32_t pipeline_id, vexo::RtpTransport* transport);

  size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<RemoteEstimatorProxy> proxy;
    vexo::RtpTransport* transport = nullptr;
  };

  rtc::CriticalSection lock_;
  std::vector<Entry> entries_;
  const std::shared_ptr<NbrClock> clock_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_REMOTE_ESTIMATOR_PROXY_H_
