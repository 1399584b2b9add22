#include "media_engine/video_jitter_buffer/nbr_net_rtp_frame_reference_finder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {
namespace nbr_net_rtp_frame_reference_finder {

constexpr char kTag[] = "refenceFinder: ";
// GoP entries older than this behind the newest frame are trimmed.
constexpr uint16_t kMaxGopAgeSeq = 100;
constexpr uint32_t kMaxGopAgeTicks = 270000;
// A GoP entry this far behind is replaced by one at the newest picture.
constexpr uint16_t kMaxGopJumpSeq = 10000;
constexpr uint32_t kMaxGopJumpTicks = 900000;
constexpr uint16_t kMaxPaddingAge = 100;
// Declared references older than this behind the cleared timestamp go.
constexpr uint32_t kMaxFrameInfoAgeTicks = 180000;
constexpr uint32_t kDescriptorPictureIdRange = 4096;
constexpr uint32_t kMarkingRanges[4] = {256, 512, 1024, 2048};

// The map entry with the largest key at or before `key`; end() when none.
template <typename Map, typename Key>
typename Map::iterator AtOrBefore(Map* map, Key key) {
  auto it = map->upper_bound(key);
  if (it == map->begin())
    return map->end();
  return std::prev(it);
}

}  // namespace nbr_net_rtp_frame_reference_finder

namespace rff = nbr_net_rtp_frame_reference_finder;

NBRFrameDescriptorView NBRFrameDescriptorView::Of(
    const NBRVideoFrameDescriptor& d) {
  NBRFrameDescriptorView v;
  v.valid = d.start_of_frame;
  v.from_frame_marking = d.from_frame_marking;
  v.index_is_simulcast = d.frame_flag_b;
  v.temporal_id = d.temporal_layer_id;
  v.layer_index = d.layer_id;
  v.frame_type = d.descriptor_kind;
  v.picture_id = static_cast<uint64_t>(d.frame_number);
  v.model = &d.kind5_lists;
  v.dependencies = &d.kind1_list;
  v.dependency_diff = static_cast<int64_t>(d.kind2_number);
  v.has_own_seq_num = d.has_sequence_number;
  v.own_seq_num = d.sequence_number;
  v.max_temporal_layer = d.pattern_size;
  return v;
}

int64_t NBRNetRtpFrameReferenceFinder::PictureIdUnwrapper::Unwrap(
    uint16_t raw,
    uint32_t range,
    bool reset) {
  raw = static_cast<uint16_t>(raw % range);
  if (!last_raw) {
    last_raw = raw;
    last_value = raw;
    return last_value;
  }
  if (reset) {
    last_raw = raw;
    return ++last_value;
  }
  const uint32_t forward = (raw + range - *last_raw) % range;
  const uint32_t backward = (*last_raw + range - raw) % range;
  const uint32_t half = range / 2;
  bool step_forward;
  if (std::min(forward, backward) == half)
    step_forward = raw > *last_raw;
  else
    step_forward = forward <= half;
  last_value += step_forward ? static_cast<int64_t>(forward)
                             : static_cast<int64_t>(forward) - range;
  last_raw = raw;
  return last_value;
}

int64_t NBRNetRtpFrameReferenceFinder::SeqNumUnwrapper::Unwrap(uint16_t raw) {
  if (!last_raw) {
    last_raw = raw;
    last_value = raw;
    return last_value;
  }
  if (IsNewerSequenceNumber(raw, *last_raw))
    last_value += static_cast<uint16_t>(raw - *last_raw);
  else
    last_value -= static_cast<uint16_t>(*last_raw - raw);
  last_raw = raw;
  return last_value;
}

NBRNetRtpFrameReferenceFinder::NBRNetRtpFrameReferenceFinder(
    OnCompleteFrameCallback* on_complete_frame)
    : on_complete_frame_(on_complete_frame) {}

NBRNetRtpFrameReferenceFinder::~NBRNetRtpFrameReferenceFinder() = default;

int NBRNetRtpFrameReferenceFinder::SimulcastIndexOf(
    const AssembledFrame& frame) {
  return frame.header ? frame.header->simulcast_index : 0;
}

bool NBRNetRtpFrameReferenceFinder::IsCleared(
    const AssembledFrame& frame) const {
  if (cleared_to_timestamp_ != 0)
    return IsNewerTimestamp(cleared_to_timestamp_, frame.timestamp);
  return cleared_to_seq_num_ != -1 &&
         IsNewerSequenceNumber(static_cast<uint16_t>(cleared_to_seq_num_),
                               frame.first_seq_num());
}

void NBRNetRtpFrameReferenceFinder::ManageFrame(
    std::unique_ptr<AssembledFrame> frame) {
  if (!frame)
    return;
  const int index = SimulcastIndexOf(*frame);
  // The frame marking reader accepts layer ids 4 and 255; only 0..3 have a
  // stash queue.
  if (index < 0 || index >= kSimulcastIndexes) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << rff::kTag << "invalid simulcast index " << index
        << ", dropping frame " << frame->timestamp;
    return;
  }
  if ((current_simulcast_index_ == -1 || current_simulcast_index_ == index) &&
      IsCleared(*frame)) {
    return;
  }
  switch (ManageFrameInternal(frame.get())) {
    case Verdict::kHandOff:
      on_complete_frame_->OnCompleteFrame(std::move(frame));
      RetryStashedFrames();
      break;
    case Verdict::kDrop:
      break;
    case Verdict::kStash:
      Stash(std::move(frame));
      break;
  }
}

void NBRNetRtpFrameReferenceFinder::Stash(
    std::unique_ptr<AssembledFrame> frame) {
  auto& queue = stashed_frames_[SimulcastIndexOf(*frame)];
  if (queue.size() > kMaxStashedFrames)
    queue.pop_back();
  queue.push_front(std::move(frame));
}

void NBRNetRtpFrameReferenceFinder::RetryStashedFrames() {
  const int index =
      current_simulcast_index_ == -1 ? 0 : current_simulcast_index_;
  bool progress = true;
  while (progress) {
    progress = false;
    auto& queue = stashed_frames_[index];
    for (size_t i = 0; i < queue.size();) {
      const Verdict verdict = ManageFrameInternal(queue[i].get());
      if (verdict == Verdict::kStash) {
        ++i;
        continue;
      }
      std::unique_ptr<AssembledFrame> frame = std::move(queue[i]);
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
      if (verdict == Verdict::kHandOff) {
        progress = true;
        on_complete_frame_->OnCompleteFrame(std::move(frame));
      }
    }
  }
}

size_t NBRNetRtpFrameReferenceFinder::StashedFrameCount(
    int simulcast_index) const {
  if (simulcast_index < 0 || simulcast_index >= kSimulcastIndexes)
    return 0;
  return stashed_frames_[simulcast_index].size();
}

NBRNetRtpFrameReferenceFinder::Verdict
NBRNetRtpFrameReferenceFinder::ManageFrameInternal(AssembledFrame* frame) {
  const NBRVideoFrameDescriptor* descriptor =
      frame->header ? frame->header->frame_descriptor.get() : nullptr;
  if (descriptor && descriptor->start_of_frame)
    return ManageFrameDescriptor(frame,
                                 NBRFrameDescriptorView::Of(*descriptor));
  return ManageGeneric(frame);
}

bool NBRNetRtpFrameReferenceFinder::UnwrapPictureId(
    AssembledFrame* frame,
    const NBRFrameDescriptorView& d,
    bool reset) {
  PictureIdUnwrapper* unwrapper = &descriptor_unwrapper_;
  uint32_t range = rff::kDescriptorPictureIdRange;
  if (d.from_frame_marking) {
    if (d.max_temporal_layer > 3) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << rff::kTag << "invalid max temporal layer: "
          << static_cast<int>(d.max_temporal_layer);
      return false;
    }
    unwrapper = &marking_unwrappers_[d.max_temporal_layer];
    range = rff::kMarkingRanges[d.max_temporal_layer];
  }
  frame->picture_id = unwrapper->Unwrap(
      static_cast<uint16_t>(d.picture_id % range), range, reset);
  return true;
}

NBRNetRtpFrameReferenceFinder::Verdict
NBRNetRtpFrameReferenceFinder::ManageFrameDescriptor(
    AssembledFrame* frame,
    const NBRFrameDescriptorView& d) {
  const int index = SimulcastIndexOf(*frame);
  if (index != current_simulcast_index_) {
    if (!frame->is_keyframe()) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << rff::kTag << "no I frame received, stashing frame "
          << frame->timestamp << " for the new simulcast stream " << index
          << ", the current simulcast index is " << current_simulcast_index_;
      return Verdict::kStash;
    }
    if (current_simulcast_index_ != -1) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << rff::kTag
          << "a switch between streams detected: " << current_simulcast_index_
          << " => " << index;
      models_.clear();
      for (int i = 0; i < kSimulcastIndexes; ++i) {
        if (i != index)
          stashed_frames_[i].clear();
      }
      cleared_to_seq_num_ = -1;
    }
    current_simulcast_index_ = static_cast<int16_t>(index);
    if (!UnwrapPictureId(frame, d, true))
      return Verdict::kDrop;
    // The same layer rule as for every other frame: a key frame of spatial
    // layer k that started the stream must be the one its deltas reference.
    frame->spatial_layer = d.index_is_simulcast ? 0 : d.layer_index;
  } else if (frame->picture_id == -1) {
    if (!UnwrapPictureId(frame, d, false))
      return Verdict::kDrop;
    frame->spatial_layer = d.index_is_simulcast ? 0 : d.layer_index;
  }
  const int64_t a = frame->picture_id;
  if (frame->is_keyframe()) {
    while (models_.size() >= kMaxModels)
      models_.erase(models_.begin());
  }
  frame->num_references = 0;
  switch (d.frame_type) {
    case 0:
      return ManageModelDelta(frame, d);
    case 1: {
      const std::vector<uint8_t>& deps = *d.dependencies;
      if (deps.size() > AssembledFrame::kMaxReferences) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << rff::kTag
            << "too many dependencies in NBRVideoFrameDescriptor, dropping "
               "frame "
            << a;
        return Verdict::kDrop;
      }
      for (size_t i = 0; i < deps.size(); ++i)
        frame->references[i] = a - deps[i];
      frame->num_references = deps.size();
      return Verdict::kHandOff;
    }
    case 2:
      frame->references[0] = a - d.dependency_diff;
      frame->num_references = 1;
      return Verdict::kHandOff;
    case 4: {
      Model model;
      model.temporal_layer_num = static_cast<uint8_t>(
          (d.from_frame_marking ? d.max_temporal_layer : d.temporal_id) + 1);
      models_.emplace(a, std::move(model));
      return Verdict::kHandOff;
    }
    case 5: {
      auto lists =
          std::make_shared<std::vector<std::vector<uint8_t>>>(*d.model);
      Model model;
      model.model = lists;
      if (lists->empty()) {
        for (auto it = models_.lower_bound(a); it != models_.begin();) {
          --it;
          if (it->second.model && !it->second.model->empty()) {
            RTC_LOG_M(LM_NETWORK, LS_WARNING)
                << rff::kTag << "model specified by " << a
                << " is empty, using the model previously specified by "
                << it->first;
            model.model = it->second.model;
            break;
          }
        }
        if (model.model->empty()) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << rff::kTag << "empty model is inserted by frame " << a;
        }
      }
      models_.emplace(a, std::move(model));
      return Verdict::kHandOff;
    }
    default:
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << rff::kTag
          << "invalid type of frame: " << static_cast<int>(d.frame_type)
          << ", dropping frame " << a;
      return Verdict::kDrop;
  }
}

NBRNetRtpFrameReferenceFinder::Verdict
NBRNetRtpFrameReferenceFinder::ManageModelDelta(
    AssembledFrame* frame,
    const NBRFrameDescriptorView& d) {
  const int64_t a = frame->picture_id;
  if (models_.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << rff::kTag << "no I frame received, stashing frame " << a;
    return Verdict::kStash;
  }
  auto it = models_.lower_bound(a);
  if (it == models_.begin()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << rff::kTag << "GoP cannot be found, dropping frame " << a;
    return Verdict::kDrop;
  }
  --it;
  const int64_t key = it->first;
  const Model& model = it->second;
  const int64_t distance = a - key;
  if (model.model && !model.model->empty()) {
    const auto& lists = *model.model;
    const std::vector<uint8_t>& deps = lists[static_cast<size_t>(
        (distance - 1) % static_cast<int64_t>(lists.size()))];
    if (deps.size() > AssembledFrame::kMaxReferences) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << rff::kTag << "too many dependencies in the model indicated by "
          << key << ", dropping frame " << a;
      return Verdict::kDrop;
    }
    for (size_t i = 0; i < deps.size(); ++i)
      frame->references[i] = a - deps[i];
    frame->num_references = deps.size();
    return Verdict::kHandOff;
  }
  const int g = model.temporal_layer_num;
  if (g > static_cast<int>(AssembledFrame::kMaxReferences)) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << rff::kTag << "invalid model with temporal_layer_num: " << g
        << " was inserted by frame " << key << ", dropping frame " << a;
    return Verdict::kDrop;
  }
  const int t = d.temporal_id;
  bool match = t < g;
  if (match) {
    const int64_t o = int64_t{1} << (g - 1 - t);
    match = distance % o == 0 && (t == 0 || distance % (2 * o) != 0);
    if (match) {
      frame->references[0] = a - o;
      frame->num_references = 1;
      return Verdict::kHandOff;
    }
  }
  RTC_LOG_M(LM_NETWORK, LS_WARNING)
      << rff::kTag << "temporal_layer_num: " << g << " indicated by frame "
      << key << " mismatched, stashing frame " << a
      << " with temporal_id: " << t;
  return Verdict::kStash;
}

NBRNetRtpFrameReferenceFinder::GopInfo* NBRNetRtpFrameReferenceFinder::FindGop(
    uint16_t seq_num,
    uint32_t timestamp) {
  if (ts_check_) {
    auto it = rff::AtOrBefore(&gop_by_timestamp_, timestamp);
    return it == gop_by_timestamp_.end() ? nullptr : &it->second;
  }
  auto it = rff::AtOrBefore(&gop_by_seq_num_, seq_num);
  return it == gop_by_seq_num_.end() ? nullptr : &it->second;
}

NBRNetRtpFrameReferenceFinder::Verdict
NBRNetRtpFrameReferenceFinder::ManageGeneric(AssembledFrame* frame) {
  const uint16_t last = frame->last_seq_num();
  const uint16_t first = frame->first_seq_num();
  const uint32_t ts = frame->timestamp;
  const bool key = frame->is_keyframe();
  // The reference-frame timestamp the packet buffer preset.
  const int64_t preset_reference = frame->references[0];
  const bool delta =
      declared_reference_mode_ ? !key : frame->frame_type == kVideoFrameDelta;

  if (key) {
    GopInfo info;
    info.last_picture_id = last;
    info.last_picture_id_with_padding = last;
    if (ts_check_)
      gop_by_timestamp_.emplace(ts, info);
    else
      gop_by_seq_num_.emplace(last, info);
  }
  if (ts_check_ ? gop_by_timestamp_.empty() : gop_by_seq_num_.empty())
    return Verdict::kStash;
  if (ts_check_) {
    const uint32_t oldest = ts - rff::kMaxGopAgeTicks;
    while (gop_by_timestamp_.size() > 1 &&
           IsNewerTimestamp(oldest, gop_by_timestamp_.begin()->first)) {
      gop_by_timestamp_.erase(gop_by_timestamp_.begin());
    }
  } else {
    const uint16_t oldest = static_cast<uint16_t>(last - rff::kMaxGopAgeSeq);
    while (gop_by_seq_num_.size() > 1 &&
           IsNewerSequenceNumber(oldest, gop_by_seq_num_.begin()->first)) {
      gop_by_seq_num_.erase(gop_by_seq_num_.begin());
    }
  }
  GopInfo* gop = FindGop(last, ts);
  if (!gop) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << rff::kTag << "Generic frame with packet range [" << first << ", "
        << last << "] has no GoP, dropping frame.";
    return Verdict::kDrop;
  }

  frame->num_references = 0;
  if (declared_reference_mode_) {
    if (key)
      frame->references[0] = seq_num_unwrapper_.Unwrap(last);
    TrimFrameInfo(ts);
    if (delta) {
      const Verdict verdict = DeclaredReference(frame, gop);
      if (verdict != Verdict::kHandOff)
        return verdict;
    }
  } else if (delta) {
    if (static_cast<uint16_t>(first - 1) != gop->last_picture_id_with_padding)
      return Verdict::kStash;
    frame->references[0] = seq_num_unwrapper_.Unwrap(gop->last_picture_id);
    frame->num_references = 1;
  }

  if (IsNewerSequenceNumber(last, gop->last_picture_id)) {
    gop->last_picture_id = last;
    gop->last_picture_id_with_padding = last;
  }
  if (declared_reference_mode_ && (key || preset_reference > 0)) {
    FrameInfo& info = frame_info_[ts];
    info.reference_key =
        ts + static_cast<uint32_t>(
                 90 * static_cast<int64_t>(frame->frame_offset_ms));
    info.first_seq_num = first;
    info.last_seq_num = last;
    info.continuation_seq_num = last;
  }
  UpdateLastPictureIdWithPadding(last, ts);
  frame->picture_id = seq_num_unwrapper_.Unwrap(last);
  return Verdict::kHandOff;
}

NBRNetRtpFrameReferenceFinder::Verdict
NBRNetRtpFrameReferenceFinder::DeclaredReference(AssembledFrame* frame,
                                                 GopInfo* gop) {
  const uint16_t h = static_cast<uint16_t>(frame->first_seq_num() - 1);
  const uint16_t p = gop->last_picture_id_with_padding;
  const uint32_t ts = frame->timestamp;
  if (h == p) {
    frame->references[0] = seq_num_unwrapper_.Unwrap(gop->last_picture_id);
    frame->num_references = 1;
    return Verdict::kHandOff;
  }
  if (h > p) {
    // The frame continues a frame it names through its declared reference.
    const int64_t declared = frame->references[0];
    if (declared < 0)
      return Verdict::kStash;
    auto it = frame_info_.upper_bound(ts);
    while (it != frame_info_.begin()) {
      --it;
      if (it->second.reference_key == static_cast<uint32_t>(declared)) {
        frame->references[0] =
            seq_num_unwrapper_.Unwrap(it->second.continuation_seq_num);
        frame->num_references = 1;
        return Verdict::kHandOff;
      }
    }
    return Verdict::kStash;
  }
  auto it = rff::AtOrBefore(&frame_info_, ts);
  if (it == frame_info_.end() || it->second.last_seq_num != h)
    return Verdict::kStash;
  frame->references[0] = seq_num_unwrapper_.Unwrap(h);
  frame->num_references = 1;
  it->second.last_seq_num = frame->last_seq_num();
  return Verdict::kHandOff;
}

void NBRNetRtpFrameReferenceFinder::TrimFrameInfo(uint32_t timestamp) {
  while (frame_info_.size() > kMaxFrameInfo)
    frame_info_.erase(frame_info_.begin());
  if (cleared_to_timestamp_ != 0) {
    const uint32_t oldest = cleared_to_timestamp_ - rff::kMaxFrameInfoAgeTicks;
    while (frame_info_.size() > 1 &&
           IsNewerTimestamp(oldest, frame_info_.begin()->first)) {
      frame_info_.erase(frame_info_.begin());
    }
  }
  if (!frame_info_.empty() &&
      IsNewerTimestamp(frame_info_.begin()->first, timestamp) &&
      IsNewerTimestamp(timestamp, frame_info_.rbegin()->first)) {
    frame_info_.clear();
  }
}

void NBRNetRtpFrameReferenceFinder::UpdateLastPictureIdWithPadding(
    uint16_t seq_num,
    uint32_t timestamp) {
  GopInfo* gop = FindGop(seq_num, timestamp);
  if (!gop)
    return;
  auto next = stashed_padding_.find(
      static_cast<uint16_t>(gop->last_picture_id_with_padding + 1));
  while (next != stashed_padding_.end() &&
         *next ==
             static_cast<uint16_t>(gop->last_picture_id_with_padding + 1)) {
    gop->last_picture_id_with_padding = *next;
    next = stashed_padding_.erase(next);
  }
  const GopInfo kept = *gop;
  if (ts_check_) {
    auto it = rff::AtOrBefore(&gop_by_timestamp_, timestamp);
    if (IsNewerTimestamp(timestamp, it->first) &&
        timestamp - it->first > rff::kMaxGopJumpTicks) {
      gop_by_timestamp_.clear();
      gop_by_timestamp_.emplace(timestamp, kept);
    }
  } else {
    auto it = rff::AtOrBefore(&gop_by_seq_num_, seq_num);
    if (IsNewerSequenceNumber(seq_num, it->first) &&
        static_cast<uint16_t>(seq_num - it->first) > rff::kMaxGopJumpSeq) {
      gop_by_seq_num_.clear();
      gop_by_seq_num_.emplace(seq_num, kept);
    }
  }
}

void NBRNetRtpFrameReferenceFinder::PaddingReceived(uint16_t seq_num,
                                                    uint32_t timestamp) {
  const uint16_t oldest = static_cast<uint16_t>(seq_num - rff::kMaxPaddingAge);
  while (!stashed_padding_.empty() &&
         IsNewerSequenceNumber(oldest, *stashed_padding_.begin())) {
    stashed_padding_.erase(stashed_padding_.begin());
  }
  stashed_padding_.insert(seq_num);
  UpdateLastPictureIdWithPadding(seq_num, timestamp);
  RetryStashedFrames();
}

void NBRNetRtpFrameReferenceFinder::ClearTo(uint16_t seq_num,
                                            uint32_t timestamp,
                                            int32_t simulcast_index) {
  if (current_simulcast_index_ != -1 &&
      current_simulcast_index_ != simulcast_index) {
    return;
  }
  cleared_to_seq_num_ = seq_num;
  cleared_to_timestamp_ = timestamp;
}

void NBRNetRtpFrameReferenceFinder::SetEnableTsCheck(bool on) {
  ts_check_ = on;
  RTC_LOG_M(LM_NETWORK, LS_WARNING)
      << "+++refenceFinder set enable jb ts check. " << on;
}

}  // namespace nbr
