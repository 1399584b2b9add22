#include "media_engine/congestion_control/acked_throughput_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nbr {

namespace {

// 1 bps, the smallest rate Bitrate reports.
constexpr float kAckedMinEstimateKbps = 0.001f;

}  // namespace

ThroughputWindowEstimator::~ThroughputWindowEstimator() = default;

// The sum is 32-bit; octet counts come from the peer's feedback, so it stops
// at the limits rather than wrap.
void ThroughputWindowEstimator::AddToWindow(int32_t octets) {
  const int64_t sum = static_cast<int64_t>(window_sum_) + octets;
  window_sum_ = static_cast<int32_t>(
      std::min<int64_t>(std::max<int64_t>(sum, INT32_MIN), INT32_MAX));
}

void ThroughputWindowEstimator::Update(int64_t now_ms, int32_t octets) {
  const int64_t window_ms =
      estimate_kbps_ >= 0 ? window_ms_ : initial_window_ms_;
  if (prev_time_ms_ > now_ms) {
    // Time went backwards: restart the window, keep the estimate.
    window_sum_ = 0;
    current_window_ms_ = 0;
    prev_time_ms_ = now_ms;
    AddToWindow(octets);
    return;
  }
  if (prev_time_ms_ >= 0) {
    const int64_t elapsed = now_ms - prev_time_ms_;
    current_window_ms_ += elapsed;
    if (elapsed > window_ms) {
      window_sum_ = 0;
      current_window_ms_ %= window_ms;
    }
  }
  prev_time_ms_ = now_ms;
  if (current_window_ms_ < window_ms) {
    AddToWindow(octets);
    return;
  }
  const float sample =
      static_cast<float>(window_sum_) * 8.0f / static_cast<float>(window_ms);
  current_window_ms_ -= window_ms;
  window_sum_ = octets;
  if (sample < 0.0f)
    return;
  if (estimate_kbps_ < 0.0f) {
    // An empty window is no measurement: the filter below divides by the
    // estimate, so it starts from the first window that carried bytes.
    if (sample > 0.0f)
      estimate_kbps_ = sample;
    return;
  }
  const float pred_variance = variance_ + 5.0f;
  if (estimate_kbps_ < kAckedMinEstimateKbps) {
    // The filter divides by the estimate. One that decayed below what
    // Bitrate reports (1 bps) through empty windows holds nothing to weigh
    // a real sample against (it would stay there, or become 0/0 at 0): a
    // sample with bytes restarts it as a first sample does.
    if (sample > 0.0f) {
      estimate_kbps_ = sample;
      return;
    }
    if (estimate_kbps_ == 0.0f) {
      variance_ = 0.0f;  // equal to the sample: no uncertainty
      return;
    }
  }
  const float uncertainty = static_cast<float>(uncertainty_scale_) *
                            std::fabs(estimate_kbps_ - sample) / estimate_kbps_;
  const float sample_variance = uncertainty * uncertainty;
  const float denominator = sample_variance + pred_variance;
  estimate_kbps_ =
      (sample_variance * estimate_kbps_ + pred_variance * sample) / denominator;
  if (estimate_kbps_ < 0.0f)
    estimate_kbps_ = 0.0f;
  variance_ = sample_variance * pred_variance / denominator;
}

std::optional<uint32_t> ThroughputWindowEstimator::Bitrate() const {
  if (estimate_kbps_ < 0.0f)
    return std::nullopt;
  // Windows of up to 2^31 - 1 octets reach rates beyond 32 bits of bps.
  const float bps = estimate_kbps_ * 1000.0f;
  if (!(bps < 4294967296.0f))
    return 4294967295u;
  return static_cast<uint32_t>(bps);
}

std::optional<uint32_t> ThroughputWindowEstimator::PeekRate() const {
  if (current_window_ms_ <= 0)
    return std::nullopt;
  return static_cast<uint32_t>(static_cast<int64_t>(window_sum_) * 8000 /
                               current_window_ms_);
}

void ThroughputWindowEstimator::ExpectFastRateChange() {
  variance_ += 200.0f;
}

AckedThroughputEstimator::AckedThroughputEstimator()
    : window_(std::make_unique<ThroughputWindowEstimator>()) {}

AckedThroughputEstimator::~AckedThroughputEstimator() = default;

void AckedThroughputEstimator::IncomingPacketFeedback(
    const std::vector<SentPacketRecord>& records) {
  for (const SentPacketRecord& record : records) {
    if (record.send_time_ms == -1)
      continue;
    if (has_alr_end_time_ && alr_end_time_ms_ < record.send_time_ms) {
      window_->ExpectFastRateChange();
      has_alr_end_time_ = false;
    }
    window_->Update(record.arrival_time_ms,
                    static_cast<int32_t>(record.payload_size +
                                         record.unacknowledged_octets));
  }
}

std::optional<uint32_t> AckedThroughputEstimator::Bitrate() const {
  return window_->Bitrate();
}

std::optional<uint32_t> AckedThroughputEstimator::PeekRate() const {
  return window_->PeekRate();
}

void AckedThroughputEstimator::SetAlrEndedTime(int64_t time_ms) {
  has_alr_end_time_ = true;
  alr_end_time_ms_ = time_ms;
}

}  // namespace nbr
