/*
 * RtpToNtpEstimatorHolder: the video stream's RTP-to-NTP estimator shared
 * with the audio jitter buffer node for audio/video synchronisation. The
 * holder owns a reference to the estimator and a lock of its own; the video
 * node (which feeds the estimator with sender reports) and the audio node
 * (which asks it for capture times) both call the estimator under that lock,
 * so neither reads it while the other writes it, and the estimator lives as
 * long as any holder reference does. It travels in field 1021 of message
 * 1027 as a message object; a holder without an estimator (or no object at
 * all) unbinds the audio node.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_RTP_TO_NTP_ESTIMATOR_HOLDER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_RTP_TO_NTP_ESTIMATOR_HOLDER_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <utility>

#include "base/media/nbr_message_value.h"
#include "media_engine/estimators/rtp_to_ntp_estimator.h"

namespace nbr {

class RtpToNtpEstimatorHolder : public NbrMessageObject {
 public:
  explicit RtpToNtpEstimatorHolder(
      std::shared_ptr<RtpToNtpEstimator> estimator = nullptr)
      : estimator_(std::move(estimator)) {}

  // Runs fn(RtpToNtpEstimator&) under the holder's lock; false (fn not run)
  // when the holder is empty.
  template <typename Fn>
  bool WithEstimator(Fn&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!estimator_)
      return false;
    fn(*estimator_);
    return true;
  }

  // The estimator's sender NTP time in ms for the timestamp; false when
  // empty or when the estimator has no answer.
  bool Estimate(uint32_t rtp_timestamp, int64_t* ntp_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    return estimator_ && ntp_ms && estimator_->Estimate(rtp_timestamp, ntp_ms);
  }

  // Drops the estimator: later calls through this holder do nothing.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    estimator_.reset();
  }

  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !estimator_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<RtpToNtpEstimator> estimator_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_RTP_TO_NTP_ESTIMATOR_HOLDER_H_
