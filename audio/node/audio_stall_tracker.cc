#include "audio/node/audio_stall_tracker.h"

namespace nbr {

AudioStallTracker::AudioStallTracker(bool report_stall, NbrClock* clock)
    : clock_(clock != nullptr ? clock : &steady_clock_),
      report_stall_(report_stall) {}

int64_t AudioStallTracker::NowMs() {
  return clock_->NowNs() / 1000000;
}

void AudioStallTracker::CheckLongGap(int64_t now_ms) {
  if (!report_stall_ && last_arrival_ms_ >= 0 &&
      now_ms - last_arrival_ms_ > 4000)
    long_gap_ = true;
}

void AudioStallTracker::OnPacket(uint16_t sequence_number,
                                 uint32_t timestamp,
                                 bool in_dtx,
                                 int32_t samples_per_packet,
                                 int32_t sample_rate) {
  const int64_t now = NowMs();
  int32_t candidate = kNormal;
  if (in_dtx) {
    candidate = kDtx;
  } else if (last_packet_valid_ && sample_rate >= 1000) {
    // Distances in the direction in which the timestamp grew (serial-number
    // arithmetic, so wrap-around counts as growth).
    uint32_t ts_distance;
    uint16_t seq_distance;
    if (static_cast<int32_t>(timestamp - last_timestamp_) >= 0) {
      ts_distance = timestamp - last_timestamp_;
      seq_distance =
          static_cast<uint16_t>(sequence_number - last_sequence_number_);
    } else {
      ts_distance = last_timestamp_ - timestamp;
      seq_distance =
          static_cast<uint16_t>(last_sequence_number_ - sequence_number);
    }
    const int64_t expected =
        static_cast<int64_t>(seq_distance) * samples_per_packet;
    const int64_t excess = static_cast<int64_t>(ts_distance) - expected;
    if (seq_distance != 0 && excess > 0 && excess / (sample_rate / 1000) > 19)
      candidate = kGap;
  }

  if (candidate != state_) {
    if (state_ == kGap) {
      if (candidate == kNormal) {
        if (++transitions_ >= 2) {
          state_ = kNormal;
          transitions_ = 0;
        }
      } else {
        state_ = kDtx;
        transitions_ = 0;
      }
    } else if (state_ == kDtx) {
      transitions_ = 0;
      state_ = kGap;
    } else {
      state_ = candidate;
      transitions_ = 0;
    }
  } else if (state_ == kGap) {
    // A further gap: the normal packets must come in a row again.
    transitions_ = 0;
  }

  CheckLongGap(now);
  last_arrival_ms_ = now;
  last_sequence_number_ = sequence_number;
  last_timestamp_ = timestamp;
  last_packet_valid_ = true;
  last_rate_ = sample_rate;
  last_samples_per_packet_ = samples_per_packet;
}

void AudioStallTracker::OnOutput(int32_t speech_type) {
  const int64_t now = NowMs();
  CheckLongGap(now);

  if (state_ != kNormal) {
    const int64_t start =
        abnormal_reference_ms_ >= 0 && previous_state_ != kNormal
            ? abnormal_reference_ms_
            : now - 10;
    abnormal_total_ms_ += now - start;
    abnormal_reference_ms_ = now;
    if (state_ == kDtx) {
      previous_state_ = kDtx;
      run_length_ = 0;
      good_reference_ms_ = now;
      return;
    }
  } else {
    if (abnormal_reference_ms_ < 0)
      abnormal_reference_ms_ = now;
    if (previous_state_ != kNormal)
      good_reference_ms_ = now - 10;
  }

  if (speech_type != 0) {
    if (state_ == kGap) {
      run_length_ = 0;
      good_reference_ms_ = now;
    } else {
      if (run_length_ == 0)
        run_start_ms_ = now;
      ++run_length_;
    }
  } else {
    if (state_ == kGap) {
      run_length_ = 0;
      good_reference_ms_ = now;
    }
    if (long_gap_) {
      long_gap_ = false;
      run_length_ = 0;
      good_reference_ms_ = now;
    }
    if (run_length_ >= run_threshold_) {
      ++stall_count_;
      stall_total_ms_ += now - run_start_ms_;
    }
    run_length_ = 0;
    good_play_total_ms_ +=
        good_reference_ms_ >= 0 ? now - good_reference_ms_ : 0;
    good_reference_ms_ = now;
  }
  previous_state_ = state_;
}

AudioStallSnapshot AudioStallTracker::Snapshot() const {
  AudioStallSnapshot s;
  s.stall_count = stall_count_;
  s.stall_total_ms = stall_total_ms_;
  s.good_play_total_ms = good_play_total_ms_;
  s.abnormal_total_ms = abnormal_total_ms_;
  return s;
}

}  // namespace nbr
