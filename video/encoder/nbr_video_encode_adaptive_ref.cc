#include "video/encoder/nbr_video_encode_adaptive_ref.h"

#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

namespace adaptive_ref_internal {

std::vector<uint16_t> ReadIdList(const NbrMessageValue* value) {
  std::vector<uint16_t> out;
  if (value == nullptr)
    return out;
  const void* data = value->GetData(nullptr);
  if (data == nullptr)
    return out;
  out.resize(static_cast<size_t>(value->size()) / sizeof(uint16_t));
  if (!out.empty())
    memcpy(out.data(), data, out.size() * sizeof(uint16_t));
  return out;
}

struct Band {
  int32_t answer;
  double avg_above;  // exclusive lower bound (-1: none)
  double avg_at_most;
  int64_t b_below;
  int64_t a_below;
};

constexpr Band kBands[] = {
    {2, -1, 100, 3000, 2000},    {3, 100, 150, 4000, 3000},
    {4, 150, 200, 5000, 4000},   {5, 200, 300, 6000, 5000},
    {6, 300, 400, 7000, 6000},   {7, 400, 600, 8000, 7000},
    {8, 600, 1e300, 9000, 8000},
};

}  // namespace adaptive_ref_internal

AdaptiveRefStatistics::AdaptiveRefStatistics()
    : matched_acks(1000, 10),
      reference_uses(1000, 10),
      ack_delays(100),
      far_references(1000, 10),
      multi_frame_references(100),
      reference_distances(100),
      refresh_frame_qp(100),
      acks(100),
      flag_1026_acks(100) {}

NBRVideoEncodeAdaptiveRef::NBRVideoEncodeAdaptiveRef(
    std::function<int64_t()> now_ms)
    : now_ms_(std::move(now_ms)) {}

void NBRVideoEncodeAdaptiveRef::Init(AdaptiveRefStatistics* statistics,
                                     int32_t ltr_count,
                                     uint32_t pipeline_id,
                                     int32_t layer_index) {
  std::lock_guard<std::mutex> lock(mutex_);
  statistics_ = statistics;
  ltr_count_ = ltr_count;
  pipeline_id_ = pipeline_id;
  layer_index_ = layer_index;
  frame_mark_record_.clear();
}

void NBRVideoEncodeAdaptiveRef::set_ltr_count(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  ltr_count_ = count;
}

void NBRVideoEncodeAdaptiveRef::SetParam(int32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  param_n_ = n;
}

bool NBRVideoEncodeAdaptiveRef::disabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return feedback_.disabled != 0;
}

AdaptiveRefMarking NBRVideoEncodeAdaptiveRef::pending_marking() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

size_t NBRVideoEncodeAdaptiveRef::frame_mark_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frame_mark_record_.size();
}

double NBRVideoEncodeAdaptiveRef::ack_delay_average() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ack_delay_average_;
}

int64_t NBRVideoEncodeAdaptiveRef::WaitMs(int32_t n) {
  if (n == 1)
    return 0;
  return std::max<int64_t>(10000, int64_t{1000} * n - 1000);
}

void NBRVideoEncodeAdaptiveRef::AddFrameMarkLocked(const NBRBuffer& unit,
                                                   int64_t now) {
  const NBREncodedVideoInfo& info = *unit.encoded_video_info();
  const int64_t timestamp_us = unit.timestamp_ns() / 1000;
  if (info.picture_type == 1) {
    last_key_frame_timestamp_us_ = timestamp_us;
    frame_mark_record_.clear();
  }
  FrameMark mark;
  mark.pipeline_id = static_cast<int32_t>(pipeline_id_);
  mark.frame_id = encoded_frame_fields::frame_id(info);
  mark.short_id = static_cast<uint16_t>(mark.frame_id & 0xFFF);
  mark.timestamp_us = timestamp_us;
  mark.refresh_flag = encoded_frame_fields::refresh_flag(info) ? 1 : 0;
  mark.second_flag = info.frame_descriptor.frame_flag_a ? 1 : 0;
  mark.insert_ms = now;
  frame_mark_record_.push_back(mark);
}

void NBRVideoEncodeAdaptiveRef::TrimLocked() {
  if (static_cast<int64_t>(frame_mark_record_.size()) <= ltr_count_ ||
      frame_mark_record_.size() <= kMaxFrameMarks) {
    return;
  }
  while (frame_mark_record_.size() > kMaxFrameMarks) {
    const FrameMark& oldest = frame_mark_record_.front();
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "frame_mark_record_, pop frame: " << oldest.timestamp_us
        << " frame_id: " << oldest.frame_id;
    frame_mark_record_.pop_front();
  }
}

void NBRVideoEncodeAdaptiveRef::OnFrameSent(NBRBuffer* unit) {
  if (unit == nullptr || unit->encoded_video_info() == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "send frame is null";
    return;
  }
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  const int64_t now = now_ms_();
  const int64_t timestamp_us = unit->timestamp_ns() / 1000;
  std::unique_lock<std::mutex> lock(mutex_);
  AddFrameMarkLocked(*unit, now);
  if (info->picture_type == 2) {
    const int64_t r = encoded_frame_fields::reference_timestamp_us(*info);
    auto found =
        std::find_if(frame_mark_record_.begin(), frame_mark_record_.end(),
                     [r](const FrameMark& m) {
                       return static_cast<int32_t>(m.timestamp_us) ==
                              static_cast<int32_t>(r);
                     });
    if (found == frame_mark_record_.end()) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "frame_mark_record_ is not find frame_id=" << r;
      return;
    }
    const int64_t reference_id = found->frame_id;
    const int64_t own_id = frame_mark_record_.back().frame_id;
    if (own_id != reference_id && own_id != reference_id + 1) {
      reference_age_ =
          static_cast<int32_t>(static_cast<uint64_t>(timestamp_us - r) / 1000u);
    }
    AdaptiveRefStatistics* stats = statistics_;
    const int32_t ltr_count = ltr_count_;
    lock.unlock();
    const int64_t distance =
        encoded_frame_fields::frame_id(*info) - reference_id;
    encoded_frame_fields::set_reference_kind(
        info, encoded_frame_fields::kReferenceLongTerm);
    encoded_frame_fields::set_reference_distance(info, distance);
    if (encoded_frame_fields::refresh_flag(*info) && stats != nullptr) {
      ++stats->refresh_frames;
      if (static_cast<uint64_t>(distance) >=
          static_cast<uint64_t>(std::max(0, ltr_count))) {
        stats->far_references.Update(1);
      }
      if (distance >= 2) {
        stats->multi_frame_references.Add(1);
        stats->reference_distances.Add(static_cast<int32_t>(distance));
      }
      stats->refresh_frame_qp.Add(info->quantizer);
    }
    lock.lock();
  } else if (info->picture_type == 1) {
    encoded_frame_fields::set_reference_kind(
        info, encoded_frame_fields::kReferenceKeyFrame);
    encoded_frame_fields::set_reference_distance(info, 0);
  } else {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "picture_type error: " << info->picture_type;
  }
  TrimLocked();
}

int32_t NBRVideoEncodeAdaptiveRef::ChooseReferenceLocked(const FrameMark& mark,
                                                         int64_t now,
                                                         int64_t* use_value) {
  using adaptive_ref_internal::kBands;
  const double avg = ack_delay_average_;
  *use_value = std::max(mark.timestamp_us + 1, last_key_frame_timestamp_us_);

  int32_t window = 180;
  if (in_recovery_) {
    const int32_t g = static_cast<int32_t>((now - flag_1028_time_) / 20 + 200);
    const int32_t h = static_cast<int32_t>((now - flag_1026_time_) / 20 + 200);
    window = std::min({g, h, static_cast<int32_t>(avg) + 30, 400});
  }
  const int32_t f = reference_age_;
  int32_t hold_off = 0;
  int32_t limit = 0;
  if (f <= 600) {
    hold_off = static_cast<int32_t>(std::min(avg, 150.0));
    limit = window;
  } else {
    int32_t base = 0;
    int32_t floor = 0;
    if (f <= 5000) {
      base = static_cast<int32_t>(std::min(avg, 150.0));
      floor = window;
    } else {
      base = floor =
          std::max(static_cast<int32_t>((f - 5000) / 100 + avg), window);
    }
    if (avg <= floor) {
      hold_off = limit = floor;
    } else {
      int32_t v = static_cast<int32_t>((f - 600) * 0.125 + base);
      v = std::max(v, floor);
      v = std::max(v, static_cast<int32_t>(0.4 * avg));
      v = std::min(v, static_cast<int32_t>(avg + 5));
      hold_off = limit = v;
    }
  }

  if (feedback_.flag_1026 && now > last_use_ms_ + hold_off) {
    *use_value = mark.timestamp_us + 1;
    in_recovery_ = 0;
    return 1;
  }
  if (param_n_ < 1)
    return 0;
  const int64_t wait = WaitMs(param_n_);
  if (now - last_use_ms_ <= limit)
    return 0;
  const int64_t a = (now - flag_1026_time_) - wait;
  const int64_t b = (now - flag_1028_time_) - wait;
  for (const auto& band : kBands) {
    if (avg > band.avg_above && avg <= band.avg_at_most && b < band.b_below &&
        a < band.a_below) {
      in_recovery_ = 1;
      return band.answer;
    }
  }
  if (b < 10000 && last_match_ms_ + 500 < now) {
    in_recovery_ = 1;
    return 9;
  }
  return 0;
}

void NBRVideoEncodeAdaptiveRef::OnEncodeFrame(const NBRVideoFrame* frame,
                                              int32_t frame_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.mark_requested = 0;
  pending_.use_requested = 0;
  if (statistics_ != nullptr)
    statistics_->frame_mark_count =
        static_cast<uint32_t>(frame_mark_record_.size());
  if (frame == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "receive frame is null";
    return;
  }
  if (frame_type == 1)
    return;
  const int64_t now = now_ms_();
  // No acknowledgement within 10 seconds, or none yet.
  if (frame_mark_record_.empty() || feedback_.time_ms == 0 ||
      feedback_.time_ms + 10000 < now) {
    return;
  }
  const uint16_t acked = feedback_.last_acked_id;
  auto found =
      std::find_if(frame_mark_record_.begin(), frame_mark_record_.end(),
                   [acked](const FrameMark& m) { return m.short_id == acked; });
  if (found == frame_mark_record_.end()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "received frame is no mathing frame_id" << acked;
    return;
  }
  const FrameMark mark = *found;
  const int64_t delay = now - mark.insert_ms;
  if (mark.timestamp_us != last_matched_timestamp_us_) {
    const double d = static_cast<double>(delay);
    if (d > ack_delay_average_)
      ack_delay_average_ += (d - ack_delay_average_) * 0.05;
    else
      ack_delay_average_ += (d - ack_delay_average_) * 0.02;
  }
  if (feedback_.flag_1028)
    flag_1028_time_ = now;
  pending_.mark_value = 0;
  pending_.use_value = 0;
  int64_t use_value = 0;
  const int32_t answer = ChooseReferenceLocked(mark, now, &use_value);
  if (statistics_ != nullptr)
    statistics_->matched_acks.Update(1);
  if (answer < 1) {
    pending_.mark_requested = 1;
    pending_.use_requested = 0;
    pending_.mark_value = mark.timestamp_us;
    pending_.use_value = 0;
  } else {
    if (statistics_ != nullptr)
      statistics_->reference_uses.Update(1);
    pending_.mark_requested = 1;
    pending_.use_requested = 1;
    pending_.mark_value = mark.timestamp_us;
    pending_.use_value = use_value;
    last_use_ms_ = now;
    feedback_.flag_1026 = 0;
  }
  last_matched_timestamp_us_ = mark.timestamp_us;
  last_match_ms_ = now;
  if (statistics_ != nullptr)
    statistics_->ack_delays.Add(static_cast<int32_t>(delay));
}

void NBRVideoEncodeAdaptiveRef::OnFeedback(const NBRMessage& message) {
  const NbrMessageValue* stream = message.find_value(3);
  if (stream == nullptr || stream->AsUint32() == 0)
    return;
  const NbrMessageValue* v1026 = message.find_value(1026);
  const NbrMessageValue* v1028 = message.find_value(1028);
  const NbrMessageValue* v1006 = message.find_value(1006);
  const NbrMessageValue* v1029 = message.find_value(1029);
  const NbrMessageValue* v1025 = message.find_value(1025);
  const bool flag_1026 = v1026 != nullptr && v1026->AsBool();
  const bool flag_1028 = v1028 != nullptr && v1028->AsBool();
  const bool flag_1029 = v1029 != nullptr && v1029->AsBool();
  const uint32_t value_1006 = v1006 != nullptr ? v1006->AsUint32() : 0;
  const int64_t now = now_ms_();

  std::lock_guard<std::mutex> lock(mutex_);
  if (flag_1029) {
    feedback_.disabled = 1;
    return;
  }
  if (v1025 == nullptr)
    return;
  const std::vector<uint16_t> ids = adaptive_ref_internal::ReadIdList(v1025);
  feedback_.stream_id = stream->AsUint32();
  feedback_.value_1006 = value_1006;
  feedback_.disabled = 0;
  if (ids.empty())
    return;
  feedback_.last_acked_id = ids.back();
  feedback_.spare = 0;
  feedback_.flag_1026 = flag_1026 ? 1 : 0;
  feedback_.flag_1028 = flag_1028 ? 1 : 0;
  feedback_.time_ms = now;
  if (statistics_ != nullptr) {
    statistics_->acks.Add(1);
    statistics_->last_acked_id = ids.back();
  }
  if (flag_1026) {
    if (statistics_ != nullptr)
      statistics_->flag_1026_acks.Add(1);
    flag_1026_time_ = now;
  }
}

}  // namespace nbr
