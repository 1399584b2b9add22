#include "media_engine/video_jitter_buffer/nbr_net_frame_buffer2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_network_context.h"

namespace nbr {

namespace nbr_net_frame_buffer2 {

bool IsNewerTimestamp(uint32_t a, uint32_t b) {
  if (a == b)
    return false;
  const uint32_t forward = a - b;
  if (forward == 0x80000000u)
    return a > b;
  return forward < 0x80000000u;
}

constexpr int64_t kDelayBoundMs = 10000;
constexpr int64_t kExtendedDelayBoundMs = 30000;

}  // namespace nbr_net_frame_buffer2

NBRNetFrameBuffer::NBRNetFrameBuffer(std::shared_ptr<NbrClock> clock,
                                     NBRNetJitterEstimator* jitter_estimator,
                                     VideoTiming* timing,
                                     FrameBufferWaitFunction wait)
    : clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()),
      jitter_estimator_(jitter_estimator),
      timing_(timing),
      wait_(std::move(wait)),
      decoded_history_(kHistoryWindow),
      inter_frame_delay_(clock_->NowNs() / 1000000),
      insertion_window_(new IntervalWindow()),
      capture_window_(new IntervalWindow()) {
  if (!wait_) {
    wait_ = [](rtc::Event* event, int64_t wait_ms) {
      return event->Wait(static_cast<int>(
          std::min<int64_t>(std::max<int64_t>(wait_ms, 0), INT32_MAX)));
    };
  }
}

NBRNetFrameBuffer::~NBRNetFrameBuffer() = default;

int64_t NBRNetFrameBuffer::NowMs() const {
  return clock_->NowNs() / 1000000;
}

void NBRNetFrameBuffer::Start() {
  rtc::CritScope lock(&crit_);
  stopped_ = false;
}

void NBRNetFrameBuffer::Stop() {
  {
    rtc::CritScope lock(&crit_);
    stopped_ = true;
  }
  new_continuous_frame_event_.Set();
}

void NBRNetFrameBuffer::Clear() {
  rtc::CritScope lock(&crit_);
  ClearFramesAndHistory();
}

void NBRNetFrameBuffer::SetProtectionMode(int mode) {
  rtc::CritScope lock(&crit_);
  protection_mode_ = mode;
}

void NBRNetFrameBuffer::UpdateRtt(int64_t rtt_ms) {
  rtc::CritScope lock(&crit_);
  if (jitter_estimator_)
    jitter_estimator_->UpdateRtt(rtt_ms);
}

void NBRNetFrameBuffer::UpdateNetworkJitter(int64_t jitter_ms) {
  rtc::CritScope lock(&crit_);
  const double x = static_cast<double>(jitter_ms);
  const double weight = x > network_jitter_ms_ ? 0.9 : 0.2;
  network_jitter_ms_ += (x - network_jitter_ms_) * weight;
}

void NBRNetFrameBuffer::SetReferenceRequestCallback(
    ReferenceRequestCallback* callback) {
  rtc::CritScope lock(&crit_);
  reference_callback_ = callback;
}

void NBRNetFrameBuffer::ConfigureJitterEstimator(
    const std::function<void(NBRNetJitterEstimator*)>& configure) {
  rtc::CritScope lock(&crit_);
  if (jitter_estimator_ && configure)
    configure(jitter_estimator_);
}

void NBRNetFrameBuffer::SetEnableLtr(bool enable) {
  rtc::CritScope lock(&crit_);
  enable_ltr_ = enable;
}

void NBRNetFrameBuffer::SetJbRequestLtrMultiFactor(float factor) {
  rtc::CritScope lock(&crit_);
  jb_request_ltr_multi_factor_ = factor;
}

void NBRNetFrameBuffer::SetJbRequestMinLtrMultiFactor(float factor) {
  rtc::CritScope lock(&crit_);
  jb_request_min_ltr_multi_factor_ = factor;
}

void NBRNetFrameBuffer::SetJbRequestMaxThresholdMs(int32_t ms) {
  rtc::CritScope lock(&crit_);
  jb_request_max_threshold_ms_ = ms;
}

void NBRNetFrameBuffer::SetFrameBufferAccumulationTimeLimit(int64_t ms) {
  frame_buffer_accumulation_time_limit_.store(ms);
  if (ms == 0)
    buffered_span_ms_.store(0);
}

bool NBRNetFrameBuffer::InReferenceRecoveryWindow() const {
  const int64_t marker = marker_ms_.load();
  return marker != 0 && NowMs() < marker + kReferenceRecoveryWindowMs;
}

bool NBRNetFrameBuffer::NoReferenceRecoveryInProgress() const {
  rtc::CritScope lock(&crit_);
  const int64_t now = NowMs();
  const bool recovering = InReferenceRecoveryWindow() &&
                          decoded_history_.GetLastDecodedTimestamp() != 0 &&
                          last_drop_ms_ + kReferenceRecoveryWindowMs < now;
  return !recovering;
}

int32_t NBRNetFrameBuffer::reference_feedbacks_sent() const {
  rtc::CritScope lock(&crit_);
  return reference_feedbacks_sent_;
}

int32_t NBRNetFrameBuffer::reference_feedback_repeats() const {
  rtc::CritScope lock(&crit_);
  return reference_feedback_repeats_;
}

// After a reference marker frame the sender waits to learn which frames
// arrived whole: every continuous frame from the new one on is listed by its
// 12-bit picture id.
void NBRNetFrameBuffer::SendReferenceFeedback(FrameMap::iterator entry) {
  namespace k = nbr_net_frame_buffer2;
  const int64_t now = NowMs();
  if (!InReferenceRecoveryWindow() || !entry->second.frame)
    return;
  const uint32_t last_decoded_ts = decoded_history_.GetLastDecodedTimestamp();
  const uint32_t timestamp = entry->second.frame->timestamp;
  if (last_decoded_ts != 0 && timestamp != last_decoded_ts &&
      k::IsNewerTimestamp(last_decoded_ts, timestamp)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "+++Timestamp is old,curent stamp=" << timestamp
        << ",last_decoded_frame_timestamp=last_decoded_frame_timestamp";
    return;
  }
  std::vector<uint16_t> ids;
  uint16_t seq = 0;
  for (auto it = entry; it != frames_.end(); ++it) {
    if (!it->second.continuous || it->first.picture_id < 0)
      continue;
    ids.push_back(static_cast<uint16_t>(it->first.picture_id & 0xfff));
    seq = it->second.last_seq_num;
  }
  if (ids.empty())
    return;
  const AssembledFrame& frame = *entry->second.frame;
  const uint32_t simulcast_index =
      frame.header ? frame.header->simulcast_index : 0;
  last_feedback_ms_ = now;
  last_feedback_seq_ = seq;
  last_feedback_picture_id_ = ids.back();
  last_feedback_simulcast_index_ = simulcast_index;
  ++reference_feedbacks_sent_;
  entry->second.frame->ltr_reported = true;
  if (reference_callback_) {
    reference_callback_->OnReferenceRequest(
        seq, false, now - last_old_packet_ms_.load() < 1000, ids,
        simulcast_index);
  }
}

void NBRNetFrameBuffer::ResendReferenceFeedback() {
  rtc::CritScope lock(&crit_);
  const int64_t now = NowMs();
  if (!InReferenceRecoveryWindow() ||
      decoded_history_.GetLastDecodedTimestamp() == 0) {
    return;
  }
  const int64_t j = jitter_estimator_
                        ? static_cast<int64_t>(
                              jitter_estimator_->GetExpectedFrameIntervalMs())
                        : 0;
  int64_t interval = std::min<int64_t>(
      200, static_cast<int64_t>((static_cast<double>(j) + network_jitter_ms_) *
                                jb_request_ltr_multi_factor_));
  interval = std::max(interval, j);
  const int64_t age = now - last_old_packet_ms_.load();
  if (age > 30000)
    interval += 300;
  else if (age > 20000)
    interval += 200;
  else if (age > 10000)
    interval += 100;
  if (jitter_estimator_) {
    int64_t e =
        static_cast<int64_t>(jitter_estimator_->GetJitterEstimateMs(1.0)) / 4;
    if (age > 10000)
      e *= 2;
    interval = std::max(interval, e);
  }
  interval = std::min<int64_t>(interval, jb_request_max_threshold_ms_);
  interval = std::max(interval,
                      static_cast<int64_t>(static_cast<double>(j) *
                                           jb_request_min_ltr_multi_factor_));
  if (last_feedback_ms_ != 0 && last_feedback_ms_ + interval > now)
    return;
  last_feedback_ms_ = now;
  ++reference_feedbacks_sent_;
  ++reference_feedback_repeats_;
  if (reference_callback_) {
    reference_callback_->OnReferenceRequest(
        last_feedback_seq_, true, age < 1000, {last_feedback_picture_id_},
        last_feedback_simulcast_index_);
  }
}

size_t NBRNetFrameBuffer::FrameCount() const {
  rtc::CritScope lock(&crit_);
  return frames_.size();
}

void NBRNetFrameBuffer::SetJbHistoryMaxMs(int32_t ms) {
  rtc::CritScope lock(&crit_);
  jb_history_max_ms_ = ms;
  inter_frame_delay_.SetWindowMs(ms);
}

void NBRNetFrameBuffer::SetEnableSmoothRender(bool enable) {
  rtc::CritScope lock(&crit_);
  enable_smooth_render_ = enable;
}

void NBRNetFrameBuffer::SetStallThreshold(int32_t ms) {
  rtc::CritScope lock(&crit_);
  stall_threshold_ = ms;
}

void NBRNetFrameBuffer::SetGapLimitMs(int64_t ms) {
  rtc::CritScope lock(&crit_);
  gap_limit_ms_ = ms;
}

void NBRNetFrameBuffer::SetFrameIntervalMs(int32_t ms) {
  rtc::CritScope lock(&crit_);
  frame_interval_ms_ = ms;
}

void NBRNetFrameBuffer::SetMaxSmoothDelay(int32_t ms) {
  rtc::CritScope lock(&crit_);
  max_smooth_delay_ = ms;
  if (timing_)
    timing_->SetJitterDelayCap(ms);
}

void NBRNetFrameBuffer::SetSmoothThreshold(int32_t ms) {
  rtc::CritScope lock(&crit_);
  smooth_threshold_ = ms;
}

void NBRNetFrameBuffer::SetSmoothWinSize(int32_t ms) {
  rtc::CritScope lock(&crit_);
  smooth_win_size_ = ms;
}

int32_t NBRNetFrameBuffer::StallLimitMs() const {
  return PacingStallLimitMs(stall_threshold_, false, 0, *capture_window_);
}

void NBRNetFrameBuffer::RecordInsertionSamples(const AssembledFrame& frame,
                                               int64_t now_ms) {
  const int64_t capture =
      timing_ ? timing_->EstimatedCompleteTime(frame.timestamp, now_ms) : -1;
  insertion_window_->Prune(now_ms, smooth_win_size_);
  insertion_window_->Push(now_ms, last_insertion_ms_ > 0
                                      ? static_cast<int32_t>(std::min<int64_t>(
                                            now_ms - last_insertion_ms_, 5000))
                                      : 0);
  if (capture != -1) {
    capture_window_->Prune(now_ms, smooth_win_size_);
    capture_window_->Push(capture,
                          last_capture_sample_ms_ > 0
                              ? static_cast<int32_t>(std::min<int64_t>(
                                    capture - last_capture_sample_ms_, 5000))
                              : 0);
    last_capture_sample_ms_ = capture;
  }
  const int32_t smooth = PacingSmoothDelayMs(
      StallLimitMs(), max_smooth_delay_, *insertion_window_, *capture_window_);
  if (smooth >= smooth_threshold_ && timing_)
    timing_->SetMinTargetDelay(smooth);
}

int64_t NBRNetFrameBuffer::last_drop_time_ms() const {
  rtc::CritScope lock(&crit_);
  return last_drop_ms_;
}

int64_t NBRNetFrameBuffer::dropped_frames() const {
  rtc::CritScope lock(&crit_);
  return dropped_frames_;
}

bool NBRNetFrameBuffer::ValidReferences(const AssembledFrame& frame) const {
  const size_t n =
      std::min(frame.num_references, AssembledFrame::kMaxReferences);
  for (size_t i = 0; i < n; ++i) {
    if (frame.references[i] >= frame.picture_id)
      return false;
    for (size_t j = i + 1; j < n; ++j) {
      if (frame.references[i] == frame.references[j])
        return false;
    }
  }
  return !(frame.inter_layer_predicted && frame.spatial_layer == 0);
}

void NBRNetFrameBuffer::ClearFramesAndHistory() {
  frames_.clear();
  last_continuous_key_.reset();
  frames_to_decode_.clear();
  decoded_history_.Clear();
  last_drop_ms_ = 0;
  last_pacing_render_ms_ = 0;
  last_insertion_ms_ = 0;
  last_capture_sample_ms_ = 0;
  insertion_window_->Reset();
  capture_window_->Reset();
  last_feedback_seq_ = 0;
  last_feedback_picture_id_ = 0;
  last_feedback_simulcast_index_ = 0;
  last_feedback_ms_ = 0;
  marker_ms_.store(0);
}

int64_t NBRNetFrameBuffer::AddFrame(std::unique_ptr<AssembledFrame>& frame,
                                    bool* new_continuous) {
  namespace k = nbr_net_frame_buffer2;
  if (!frame)
    return -1;
  if (statistics_observer_) {
    statistics_observer_->OnFrameReceived(frame->num_references == 0,
                                          frame->size(), frame->content_type);
  }
  rtc::CritScope lock(&crit_);
  int64_t result = last_continuous_key_ ? last_continuous_key_->picture_id : -1;
  const FrameKey key(frame->picture_id, frame->spatial_layer);
  const bool key_frame = frame->num_references == 0;

  if (!ValidReferences(*frame)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Frame with (picture_id:spatial_id) (" << key.picture_id << ":"
        << static_cast<int>(key.spatial_layer)
        << ") has invalid frame references, dropping frame.";
    ++dropped_frames_;
    frame.reset();
    return result;
  }

  if (frames_.size() >= kMaxFramesBuffered) {
    if (!key_frame) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Frame with (picture_id:spatial_id) (" << key.picture_id << ":"
          << static_cast<int>(key.spatial_layer)
          << ") could not be inserted due to the frame "
          << "buffer being full, dropping frame.";
      ++dropped_frames_;
      frame.reset();
      return result;
    }
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Inserting keyframe (picture_id:spatial_id) (" << key.picture_id
        << ":" << static_cast<int>(key.spatial_layer)
        << ") but buffer is full, clearing"
        << " buffer and inserting the frame.";
    ClearFramesAndHistory();
    result = -1;
  }

  if (enable_ltr_ && frame->header && frame->header->frame_descriptor) {
    // A delta frame of descriptor kind 2 without the flag of bit 6 marks
    // the start of a long-term-reference recovery.
    const NBRVideoFrameDescriptor& descriptor =
        *frame->header->frame_descriptor;
    if (descriptor.descriptor_kind == 2 && !descriptor.frame_flag_a) {
      if (frame->num_references > 0 &&
          static_cast<uint32_t>(frame->picture_id - frame->references[0]) >=
              2) {
        ++long_reference_markers_;
      }
      marker_ms_.store(NowMs());
    }
  }

  const std::shared_ptr<FrameKey> last_decoded =
      decoded_history_.GetLastDecodedFrameKey();
  if (last_decoded && key <= *last_decoded) {
    if (key_frame &&
        k::IsNewerTimestamp(frame->timestamp,
                            decoded_history_.GetLastDecodedTimestamp())) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "A jump in picture id was detected, clearing buffer.";
      ClearFramesAndHistory();
      result = -1;
    } else {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Frame with (picture_id:spatial_id) (" << key.picture_id << ":"
          << static_cast<int>(key.spatial_layer) << ") inserted after frame ("
          << last_decoded->picture_id << ":"
          << static_cast<int>(last_decoded->spatial_layer)
          << ") was handed off for decoding, dropping frame.";
      ++dropped_frames_;
      frame.reset();
      return result;
    }
  }

  const uint16_t last_decoded_seq = decoded_history_.GetLastDecodedSeqNum();
  const uint32_t last_decoded_ts = decoded_history_.GetLastDecodedTimestamp();
  const uint16_t seq = frame->last_seq_num();
  if (decoded_history_.GetLastDecodedFrameKey() && seq != last_decoded_seq &&
      static_cast<uint16_t>(seq - last_decoded_seq) < 0x8000 &&
      frame->timestamp != last_decoded_ts &&
      k::IsNewerTimestamp(last_decoded_ts, frame->timestamp)) {
    // Newer packets carrying an older picture: the sender restarted its
    // timestamps. Only a key frame can start over.
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << (key_frame ? "Inserting keyframe (picture_id:spatial_id) ("
                      : "Inserting pframe (picture_id:spatial_id) (")
        << key.picture_id << ":" << static_cast<int>(key.spatial_layer)
        << ") but timestamp is fail"
        << "(last_seq: " << last_decoded_seq
        << ", last_time: " << last_decoded_ts << "), (new_seq: " << seq
        << (key_frame ? ", new_last_time: " : ", new_last_time:")
        << frame->timestamp << ") buffer and inserting the frame.";
    if (!key_frame) {
      ++dropped_frames_;
      frame.reset();
      return result;
    }
    ClearFramesAndHistory();
    result = -1;
  }

  if (statistics_observer_) {
    statistics_observer_->OnFrameInserted(key_frame, frame->size(),
                                          frame->content_type, frames_.size());
  }
  auto inserted = frames_.emplace(key, FrameInfo());
  const FrameMap::iterator entry = inserted.first;
  if (entry->second.frame) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Frame with (picture_id:spatial_id) (" << key.picture_id << ":"
        << static_cast<int>(key.spatial_layer)
        << ") already inserted, dropping frame.";
    ++dropped_frames_;
    frame.reset();
    return result;
  }

  if (!ResolveReferences(*frame, &entry->second)) {
    ++dropped_frames_;
    // An entry made only for this frame would stay empty for good; frames
    // referencing undecodable pictures must not fill the map with them.
    if (inserted.second && entry->second.dependents.empty())
      frames_.erase(entry);
    frame.reset();
    return result;
  }

  ApplyPlayoutDelays(*frame);
  entry->second.last_seq_num = frame->last_seq_num();
  entry->second.frame = std::move(frame);

  if (frame_buffer_accumulation_time_limit_.load() != 0 &&
      frames_.begin()->second.frame) {
    buffered_span_ms_.store(entry->second.frame->receive_finish_ms -
                            frames_.begin()->second.frame->receive_finish_ms);
  }

  if (entry->second.num_missing_continuous == 0) {
    entry->second.continuous = true;
    MarkContinuousFrom(entry);
    if (enable_ltr_)
      SendReferenceFeedback(entry);
    result = last_continuous_key_ ? last_continuous_key_->picture_id : -1;
    const int64_t now = NowMs();
    const AssembledFrame& stored = *entry->second.frame;
    if (enable_smooth_render_) {
      RecordInsertionSamples(stored, now);
      if (stored.times_nacked >= 2 && jitter_estimator_)
        jitter_estimator_->OnFrameRetransmitted();
    }
    last_insertion_ms_ = now;
    new_continuous_frame_event_.Set();
    if (new_continuous)
      *new_continuous = true;
  }
  return result;
}

bool NBRNetFrameBuffer::ResolveReferences(const AssembledFrame& frame,
                                          FrameInfo* info) {
  const std::shared_ptr<FrameKey> last_decoded =
      decoded_history_.GetLastDecodedFrameKey();
  std::vector<FrameKey> unfulfilled;
  size_t not_continuous = 0;
  auto add_unfulfilled = [&](const FrameKey& ref) {
    unfulfilled.push_back(ref);
    auto it = frames_.find(ref);
    if (it == frames_.end() || !it->second.continuous)
      ++not_continuous;
  };
  const size_t n =
      std::min(frame.num_references, AssembledFrame::kMaxReferences);
  for (size_t i = 0; i < n; ++i) {
    const FrameKey ref(frame.references[i], frame.spatial_layer);
    if (last_decoded && ref <= *last_decoded) {
      if (!decoded_history_.WasDecoded(ref)) {
        const int64_t now = NowMs();
        if (last_log_non_decoded_ms_ + kLogNonDecodedIntervalMs < now) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Frame with (picture_id:spatial_id) (" << frame.picture_id
              << ":" << static_cast<int>(frame.spatial_layer)
              << ") depends on a non-decoded frame more previous than"
              << " the last decoded frame, dropping frame.";
          last_log_non_decoded_ms_ = now;
        }
        return false;
      }
      continue;
    }
    add_unfulfilled(ref);
  }
  if (frame.inter_layer_predicted && frame.spatial_layer > 0) {
    const FrameKey ref(frame.picture_id,
                       static_cast<uint8_t>(frame.spatial_layer - 1));
    if (!(last_decoded && ref == *last_decoded))
      add_unfulfilled(ref);
  }
  const FrameKey own(frame.picture_id, frame.spatial_layer);
  info->num_missing_continuous = not_continuous;
  info->num_missing_decodable = unfulfilled.size();
  for (const FrameKey& ref : unfulfilled)
    frames_[ref].dependents.push_back(own);
  return true;
}

void NBRNetFrameBuffer::MarkContinuousFrom(FrameMap::iterator start) {
  std::deque<FrameMap::iterator> queue;
  queue.push_back(start);
  while (!queue.empty()) {
    const FrameMap::iterator it = queue.front();
    queue.pop_front();
    if (!last_continuous_key_ || *last_continuous_key_ < it->first)
      last_continuous_key_.reset(new FrameKey(it->first));
    for (const FrameKey& dependent : it->second.dependents) {
      auto d = frames_.find(dependent);
      if (d == frames_.end() || d->second.num_missing_continuous == 0)
        continue;
      if (--d->second.num_missing_continuous == 0) {
        d->second.continuous = true;
        queue.push_back(d);
      }
    }
  }
}

void NBRNetFrameBuffer::ApplyPlayoutDelays(const AssembledFrame& frame) {
  if (!timing_)
    return;
  timing_->SetMinDelayTarget(
      frame.playout_delay.min_ms >= 0 ? frame.playout_delay.min_ms : -1, false,
      extended_delay_mode_);
  if (frame.playout_delay.max_ms >= 0) {
    timing_->SetMaxPlayoutDelay(frame.playout_delay.max_ms);
  } else {
    timing_->SetMaxPlayoutDelay(-1);
    if (extended_delay_mode_)
      timing_->SetMaxPlayoutDelay(100000);
  }
  if (frame.times_nacked <= 0)
    timing_->IncomingTimestamp(frame.timestamp, frame.receive_finish_ms);
}

bool NBRNetFrameBuffer::LateFrameIsSkipped(const AssembledFrame& frame,
                                           int64_t now_ms,
                                           int32_t pull_margin_ms,
                                           bool peek,
                                           bool* reference_marked_drop) {
  const bool early =
      first_pull_ms_ == 0 || now_ms - first_pull_ms_ < kEarlyPhaseMs;
  const int64_t target = timing_ ? timing_->TargetDelay() : 0;
  const bool crowded =
      pull_margin_ms >= 31 && frames_.size() >= 51 &&
      static_cast<int64_t>(frames_.size()) > (2 * target) / pull_margin_ms;
  const bool catch_up = early || crowded || !frame.ltr_reported;
  if (!catch_up)
    return false;
  if (peek) {
    last_drop_ms_ = now_ms;
    return true;
  }
  if (extended_delay_mode_ || !enable_drop_frames_)
    return false;
  last_drop_ms_ = now_ms;
  if (frame.ltr_reported)
    *reference_marked_drop = true;
  return true;
}

int64_t NBRNetFrameBuffer::SelectFrames(int64_t now_ms,
                                        int64_t max_wait_ms,
                                        int32_t pull_margin_ms,
                                        bool keyframe_required,
                                        bool peek,
                                        bool* reference_marked_drop,
                                        uint8_t* reasons) {
  namespace k = nbr_net_frame_buffer2;
  uint8_t unused_reasons = 0;
  if (!reasons)
    reasons = &unused_reasons;
  int64_t wait = max_wait_ms;
  frames_to_decode_.clear();
  if (!last_continuous_key_)
    return wait;
  const uint32_t last_decoded_ts = decoded_history_.GetLastDecodedTimestamp();
  for (auto it = frames_.begin();
       it != frames_.end() && it->first <= *last_continuous_key_; ++it) {
    FrameInfo& info = it->second;
    if (!info.continuous || info.num_missing_decodable > 0 || !info.frame) {
      *reasons |= kSkipNotDecodable;
      continue;
    }
    AssembledFrame& frame = *info.frame;
    if (extended_delay_mode_ &&
        (first_pull_ms_ == 0 || !decoded_history_.GetLastDecodedFrameKey())) {
      const int64_t applied = timing_ ? timing_->AppliedDelay() : 0;
      const int64_t hold =
          frame.receive_finish_ms + std::max<int64_t>(applied, 100) - now_ms;
      wait = std::max<int64_t>(hold, 0);
      if (hold > 0)
        return wait;
    }
    if (keyframe_required && frame.num_references > 0) {
      *reasons |= kSkipIncomplete;
      continue;
    }
    if (last_decoded_ts != 0 && last_decoded_ts != frame.timestamp &&
        k::IsNewerTimestamp(last_decoded_ts, frame.timestamp)) {
      *reasons |= kSkipOlder;
      continue;
    }
    if (frame.inter_layer_predicted) {
      *reasons |= kSkipIncomplete;
      continue;
    }

    std::vector<FrameMap::iterator> superframe{it};
    for (auto next = std::next(it); next != frames_.end(); ++next) {
      const FrameInfo& n = next->second;
      if (next->first.picture_id != frame.picture_id || !n.continuous ||
          !n.frame ||
          n.num_missing_decodable >
              (n.frame->inter_layer_predicted ? 1u : 0u)) {
        break;
      }
      if (n.frame->timestamp != frame.timestamp) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Frames in a single superframe have different timestamps. "
               "Skipping undecodable superframe.";
        break;
      }
      superframe.push_back(next);
    }
    if (!superframe.back()->second.frame->is_last_spatial_layer) {
      *reasons |= kSkipIncomplete;
      continue;
    }

    frames_to_decode_ = superframe;
    if (frame.render_time_ms == -1) {
      frame.render_time_ms =
          timing_ ? timing_->RenderTimeMs(frame.timestamp, now_ms) : now_ms;
      if (enable_smooth_render_) {
        frame.render_time_ms =
            PacingSmoothRenderTime(frame.render_time_ms, now_ms,
                                   last_pacing_render_ms_, StallLimitMs());
        last_pacing_render_ms_ = frame.render_time_ms;
      }
    }
    buffered_delay_ms_ = BufferedDelayMs(now_ms);
    target_delay_snapshot_ms_ = timing_ ? timing_->TargetDelay() : 0;
    wait = timing_ ? timing_->MaxWaitingTime(frame.render_time_ms, now_ms) : 0;
    if (wait < -max_allowed_frame_delay_ &&
        LateFrameIsSkipped(frame, now_ms, pull_margin_ms, peek,
                           reference_marked_drop)) {
      // Stays the frames to decode unless a later candidate is selected.
      *reasons |= kSkipLate;
      continue;
    }
    break;
  }
  return wait;
}

std::unique_ptr<AssembledFrame> NBRNetFrameBuffer::DeliverFrames(
    int64_t now_ms) {
  namespace k = nbr_net_frame_buffer2;
  AssembledFrame& first = *frames_to_decode_.front()->second.frame;
  const uint32_t first_timestamp = first.timestamp;
  int64_t render = first.render_time_ms;
  int64_t receive = first.receive_finish_ms;
  if (render != 0 && timing_) {
    const int64_t bound =
        extended_delay_mode_ ? k::kExtendedDelayBoundMs : k::kDelayBoundMs;
    bool bad = render < 0;
    if (!bad && std::llabs(render - now_ms) > bound) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "A frame about to be decoded is out of the configured "
          << "delay bounds (" << std::llabs(render - now_ms) << " > " << bound
          << "). Resetting the video jitter buffer.";
      bad = true;
    } else if (!bad && timing_->TargetDelay() > bound) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "The video target delay has grown larger than " << bound << " ms.";
      bad = true;
    }
    if (bad) {
      if (jitter_estimator_)
        jitter_estimator_->Reset();
      timing_->Reset();
      render = timing_->RenderTimeMs(first_timestamp, now_ms);
    }
  }
  const int64_t render_used = render == 0 ? now_ms : render;

  std::vector<std::unique_ptr<AssembledFrame>> out;
  bool retransmitted = false;
  size_t total_size = 0;
  for (const FrameMap::iterator& it : frames_to_decode_) {
    std::unique_ptr<AssembledFrame> frame = std::move(it->second.frame);
    frame->render_time_ms = render_used;
    retransmitted |= frame->times_nacked > 0;
    receive = std::max(receive, frame->receive_finish_ms);
    total_size += frame->size();
    for (const FrameKey& dependent : it->second.dependents) {
      auto d = frames_.find(dependent);
      if (d != frames_.end() && d->second.num_missing_decodable > 0)
        --d->second.num_missing_decodable;
    }
    decoded_history_.InsertDecoded(it->first, frame->timestamp,
                                   it->second.last_seq_num);
    if (enable_update_jitter_no_dec_frame_)
      UpdateJitterWithUndecodedFrames(now_ms, it);
    // Everything before the handed-out frame can no longer be decoded.
    const int64_t erased = std::distance(frames_.begin(), it);
    frames_.erase(frames_.begin(), std::next(it));
    RecordSelectionStatistics(selection_reasons_, erased);
    pulled_timestamp_ = frame->timestamp;
    if (frame->frame_offset_ms != 0) {
      if (frame->num_references == 0) {
        delay_hint_ms_ = static_cast<int32_t>(std::min<uint32_t>(
            static_cast<uint32_t>(frame->frame_offset_ms), 200u));
      } else if (timing_) {
        timing_->SetExtraTarget(delay_hint_ms_);
      }
    }
    out.push_back(std::move(frame));
  }
  frames_to_decode_.clear();

  if (!retransmitted && jitter_estimator_ && timing_) {
    int64_t delay = 0;
    if (inter_frame_delay_.CalculateDelay(first_timestamp, &delay, receive)) {
      jitter_estimator_->AddFrameSample(
          delay, static_cast<uint32_t>(total_size), false);
    }
    const int jitter = jitter_estimator_->GetJitterEstimateMs(
        enable_smooth_render_ || protection_mode_ != 3 ? 1.0 : 0.0);
    timing_->SetJitterDelay(jitter);
    timing_->UpdateCurrentDelay(render_used, now_ms);
  }

  std::unique_ptr<AssembledFrame> result = std::move(out.front());
  if (out.size() > 1) {
    // One frame out of the superframe: payloads in layer order.
    std::vector<uint8_t> payload(result->data(),
                                 result->data() + result->size());
    for (size_t i = 1; i < out.size(); ++i)
      payload.insert(payload.end(), out[i]->data(),
                     out[i]->data() + out[i]->size());
    uint8_t* dst = result->AllocateBitstream(payload.size());
    if (!payload.empty())
      std::memcpy(dst, payload.data(), payload.size());
    result->spatial_layer = out.back()->spatial_layer;
    result->timing.network_timestamp_ms =
        out.back()->timing.network_timestamp_ms;
    result->timing.network2_timestamp_ms =
        out.back()->timing.network2_timestamp_ms;
  }
  if (statistics_observer_ && timing_) {
    int values[7] = {0, 0, 0, 0, 0, 0, 0};
    if (timing_->GetTimings(&values[0], &values[1], &values[2], &values[3],
                            &values[4], &values[5], &values[6])) {
      int32_t timings[7];
      for (int i = 0; i < 7; ++i)
        timings[i] = values[i];
      statistics_observer_->OnFrameBufferTimingsUpdated(timings);
    }
    if (std::shared_ptr<const TimingFrameInfo> info =
            timing_->GetTimingFrameInfo()) {
      statistics_observer_->OnTimingFrameInfoUpdated(*info);
    }
  }
  if (timing_)
    timing_->RampStep();
  if (network_statistics_) {
    network_statistics_->frame_buffer_selection.buffered_delay_ms.store(
        buffered_delay_ms_);
    network_statistics_->frame_buffer_selection.target_delay_ms.store(
        target_delay_snapshot_ms_);
  }
  last_pull_ms_ = now_ms;
  if (first_pull_ms_ == 0)
    first_pull_ms_ = now_ms;
  return result;
}

int64_t NBRNetFrameBuffer::NextFrameWaitMs(int64_t max_wait_ms,
                                           bool keyframe_required) {
  const int64_t now0 = NowMs();
  const int64_t now = NowMs();
  int64_t wait;
  {
    rtc::CritScope lock(&crit_);
    if (stopped_)
      return 0;
    bool unused = false;
    wait = SelectFrames(now, max_wait_ms, 10, keyframe_required, true, &unused);
    frames_to_decode_.clear();
  }
  return std::max<int64_t>(0, std::min(wait, now0 + max_wait_ms - now));
}

int NBRNetFrameBuffer::PullNextFrame(int64_t max_wait_ms,
                                     std::unique_ptr<AssembledFrame>* out,
                                     bool keyframe_required) {
  const int64_t now0 = NowMs();
  const int64_t latest = now0 + max_wait_ms;
  const int32_t pull_margin_ms = 10;
  bool reference_marked_drop = false;
  uint8_t reasons = 0;
  while (true) {
    const int64_t now = NowMs();
    int64_t wait;
    {
      rtc::CritScope lock(&crit_);
      new_continuous_frame_event_.Reset();
      if (stopped_)
        return kStopped;
      wait = SelectFrames(now, max_wait_ms, pull_margin_ms, keyframe_required,
                          false, &reference_marked_drop, &reasons);
    }
    wait = std::max<int64_t>(0, std::min(wait, latest - now));
    if (!wait_(&new_continuous_frame_event_, wait))
      break;
  }

  {
    rtc::CritScope lock(&crit_);
    if (stopped_)
      return kStopped;
    const int64_t now = NowMs();
    if (!frames_to_decode_.empty()) {
      selection_reasons_ = reasons;
      std::unique_ptr<AssembledFrame> frame = DeliverFrames(now);
      if (out)
        *out = std::move(frame);
      return kFrameFound;
    }
  }
  if (reference_marked_drop)
    return kNoFrame;
  // Time is left (a frame became continuous but none is due yet): pull
  // again for the rest. A wait that returned without time passing ends here
  // rather than spinning.
  const int64_t now = NowMs();
  if (latest > now && now > now0)
    return PullNextFrame(latest - now, out, false);
  return kTimeout;
}

void NBRNetFrameBuffer::SetStatisticsObserver(
    FrameBufferStatisticsObserver* observer) {
  rtc::CritScope lock(&crit_);
  statistics_observer_ = observer;
}

void NBRNetFrameBuffer::SetNetworkStatistics(NBRNetworkStatistics* statistics) {
  rtc::CritScope lock(&crit_);
  network_statistics_ = statistics;
}

int64_t NBRNetFrameBuffer::buffered_delay_ms() const {
  rtc::CritScope lock(&crit_);
  return buffered_delay_ms_;
}

int64_t NBRNetFrameBuffer::BufferedDelayMs(int64_t now_ms) {
  rtc::CritScope lock(&crit_);
  int64_t largest_age = 0;
  int64_t sum = 0;
  bool first = true;
  uint32_t previous_timestamp = 0;
  if (last_continuous_key_) {
    for (auto it = frames_.begin();
         it != frames_.end() && it->first <= *last_continuous_key_; ++it) {
      const FrameInfo& info = it->second;
      if (!info.continuous || !info.frame)
        continue;
      const AssembledFrame& frame = *info.frame;
      largest_age = std::max<int64_t>(
          largest_age, std::max<int64_t>(0, now_ms - frame.receive_start_ms));
      if (first) {
        first = false;
        const uint32_t distance = frame.timestamp - pulled_timestamp_;
        const int64_t since_pull = now_ms - last_pull_ms_;
        if (since_pull > 9999 || distance > 900000u) {
          sum = 0;
        } else {
          const int64_t span = std::min<int64_t>(
              static_cast<int64_t>(distance / 90u), gap_limit_ms_);
          sum = std::max<int64_t>(
              0, std::max(span, since_pull) - frame_interval_ms_);
        }
      } else {
        const uint32_t distance = frame.timestamp - previous_timestamp;
        sum += std::min<int64_t>(static_cast<int64_t>(distance / 90u),
                                 gap_limit_ms_);
      }
      previous_timestamp = frame.timestamp;
    }
  }
  buffered_delay_ms_ = std::max(sum, largest_age);
  return buffered_delay_ms_;
}

void NBRNetFrameBuffer::UpdateJitterWithUndecodedFrames(
    int64_t now_ms,
    FrameMap::iterator up_to) {
  namespace k = nbr_net_frame_buffer2;
  if (!jitter_estimator_)
    return;
  const int64_t bound =
      extended_delay_mode_ ? k::kExtendedDelayBoundMs : k::kDelayBoundMs;
  for (auto it = frames_.begin(); it != up_to; ++it) {
    const AssembledFrame* frame = it->second.frame.get();
    if (!frame || frame->render_time_ms == 0)
      continue;
    const int64_t render = frame->render_time_ms;
    bool out_of_bounds = render < 0;
    if (!out_of_bounds && std::llabs(render - now_ms) > bound) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "A frame about to be decoded is out of the configured "
          << "delay bounds (" << std::llabs(render - now_ms) << " > " << bound
          << "). Resetting the video jitter buffer.";
      out_of_bounds = true;
    } else if (!out_of_bounds && timing_ && timing_->TargetDelay() > bound) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "The video target delay has grown larger than " << bound << " ms.";
      out_of_bounds = true;
    }
    if (!out_of_bounds)
      continue;
    int64_t delay = 0;
    if (inter_frame_delay_.CalculateDelay(frame->timestamp, &delay, now_ms)) {
      jitter_estimator_->AddFrameSample(
          delay, static_cast<uint32_t>(frame->size()), false);
    }
  }
}

void NBRNetFrameBuffer::RecordSelectionStatistics(uint8_t reasons,
                                                  int64_t erased) {
  if (!network_statistics_)
    return;
  auto& selection = network_statistics_->frame_buffer_selection;
  if (erased > 0)
    selection.erased_without_decoding.fetch_add(erased);
  if (reasons == 0)
    return;
  selection.skipped_late.fetch_add((reasons & kSkipLate) ? 1 : 0);
  selection.skipped_not_decodable.fetch_add((reasons & kSkipNotDecodable) ? 1
                                                                          : 0);
  selection.skipped_older.fetch_add((reasons & kSkipOlder) ? 1 : 0);
  selection.skipped_incomplete.fetch_add((reasons & kSkipIncomplete) ? 1 : 0);
}

}  // namespace nbr
