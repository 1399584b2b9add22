#include "media_engine/perf/nbr_video_sub_stream_perf_ctrl_internal.h"

#include <algorithm>
#include <cmath>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/engine/nbr_media_engine.h"

namespace nbr {

namespace sub_stream_perf {

// Pixel count of a layer, formed in 32 bits (wrapping, as the signalled
// sizes are outside input).
int32_t LayerPixels(const VideoDescription& layer) {
  return static_cast<int32_t>(static_cast<uint32_t>(layer.width) *
                              static_cast<uint32_t>(layer.height));
}

bool IsSpatialLevel(int32_t level) {
  return (level >= kOtherToS1 && level <= kOtherToS4) ||
         (level >= kMainToS1 && level <= kMainToS4);
}

bool IsTemporalLevel(int32_t level) {
  return level == kOtherToT1 || level == kMainToT1 || level == kOtherToT0 ||
         level == kMainToT0;
}

// With t' the temporal limit where 0 (none) counts as 3: the target keeps
// no larger layer and no more temporal layers, and differs in one of them.
bool IsLowerLayer(uint8_t sid, uint8_t tid, uint8_t cur_sid, uint8_t cur_tid) {
  const int t = tid == 0 ? 3 : tid;
  const int cur_t = cur_tid == 0 ? 3 : cur_tid;
  return sid >= cur_sid && t <= cur_t && (sid > cur_sid || t < cur_t);
}

bool IsHigherLayer(uint8_t sid, uint8_t tid, uint8_t cur_sid, uint8_t cur_tid) {
  const int t = tid == 0 ? 3 : tid;
  const int cur_t = cur_tid == 0 ? 3 : cur_tid;
  return sid <= cur_sid && t >= cur_t && (sid < cur_sid || t > cur_t);
}

bool IsMuteLevel(int32_t level) {
  return level == kOtherToMute || level == kMainToMute;
}

}  // namespace sub_stream_perf

std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal>
NBRVideoSubStreamPerfCtrlInternal::Create(SubStreamAdjustObserver* owner,
                                          bool enable_mute,
                                          bool is_screen,
                                          bool enabled,
                                          NbrClock* steady_clock,
                                          NbrClock* wall_clock) {
  return std::make_unique<NBRVideoSubStreamPerfCtrlInternal>(
      owner, enable_mute, is_screen, enabled, steady_clock, wall_clock);
}

NBRVideoSubStreamPerfCtrlInternal::NBRVideoSubStreamPerfCtrlInternal(
    SubStreamAdjustObserver* owner,
    bool enable_mute,
    bool is_screen,
    bool enabled,
    NbrClock* steady_clock,
    NbrClock* wall_clock)
    : owner_(owner),
      degrade_level_list_(DefaultDegradeLevelList(is_screen, enable_mute)),
      level_map_(BuildLevelMap(degrade_level_list_)),
      enable_mute_(enable_mute),
      is_screen_(is_screen),
      enabled_(enabled),
      steady_clock_(steady_clock),
      wall_clock_(wall_clock) {
  creation_time_ms_ = SteadyNowNsLocked() / 1000000;
  RTC_LOG_M(LM_VIDEO, LS_DEBUG)
      << "degrade level list: "
      << DegradeLevelListToString(degrade_level_list_);
}

NBRVideoSubStreamPerfCtrlInternal::~NBRVideoSubStreamPerfCtrlInternal() =
    default;

const std::vector<int32_t>&
NBRVideoSubStreamPerfCtrlInternal::DefaultDegradeLevelList(bool is_screen,
                                                           bool enable_mute) {
  static const std::vector<int32_t> kCameraWithMute = {
      kInitState, kOtherToT1, kMainToT1,  kOtherToS1,   kOtherToS2,
      kOtherToS3, kOtherToS4, kOtherToT0, kOtherToMute, kMainToS1,
      kMainToS2,  kMainToS3,  kMainToS4,  kMainToT0,    kMainToMute};
  static const std::vector<int32_t> kCameraWithoutMute = {
      kInitState, kOtherToT1, kMainToT1,  kOtherToS1, kOtherToS2,
      kOtherToS3, kOtherToS4, kOtherToT0, kMainToS1,  kMainToS2,
      kMainToS3,  kMainToS4,  kMainToT0};
  static const std::vector<int32_t> kScreenWithMute = {kInitState, kMainToT1,
                                                       kMainToT0, kMainToMute};
  static const std::vector<int32_t> kScreenWithoutMute = {kInitState, kMainToT1,
                                                          kMainToT0};
  if (is_screen)
    return enable_mute ? kScreenWithMute : kScreenWithoutMute;
  return enable_mute ? kCameraWithMute : kCameraWithoutMute;
}

std::string NBRVideoSubStreamPerfCtrlInternal::DegradeLevelListToString(
    const std::vector<int32_t>& list) {
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0)
      text += "->";
    text += DegradeTransitionToString(list[i]);
  }
  return text;
}

NBRVideoSubStreamPerfCtrlInternal::LevelMap
NBRVideoSubStreamPerfCtrlInternal::BuildLevelMap(
    const std::vector<int32_t>& list) {
  LevelMap map;
  if (list.empty()) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "degrade level list is empty!";
    return map;
  }
  uint8_t main_sid = 0, main_tid = 0, other_sid = 0, other_tid = 0;
  for (int32_t level : list) {
    DegradeLevelInfo info;
    switch (level) {
      case kInitState:
        main_sid = main_tid = other_sid = other_tid = 0;
        info = {kSubStreamGroupAll, 0, 0};
        break;
      case kOtherToT1:
      case kOtherToT0:
        other_tid = level == kOtherToT1 ? 2 : 1;
        info = {kSubStreamGroupOther, other_sid, other_tid};
        break;
      case kMainToT1:
      case kMainToT0:
        main_tid = level == kMainToT1 ? 2 : 1;
        info = {kSubStreamGroupMain, main_sid, main_tid};
        break;
      case kOtherToS1:
      case kOtherToS2:
      case kOtherToS3:
      case kOtherToS4:
        other_sid = static_cast<uint8_t>(level - kOtherToS1 + 1);
        info = {kSubStreamGroupOther, other_sid, other_tid};
        break;
      case kMainToS1:
      case kMainToS2:
      case kMainToS3:
      case kMainToS4:
        main_sid = static_cast<uint8_t>(level - kMainToS1 + 1);
        info = {kSubStreamGroupMain, main_sid, main_tid};
        break;
      case kOtherToMute:
        info = {kSubStreamGroupOther, other_sid, other_tid};
        break;
      case kMainToMute:
        info = {kSubStreamGroupMain, main_sid, main_tid};
        break;
      default:
        continue;
    }
    map[level] = info;
  }
  return map;
}

bool NBRVideoSubStreamPerfCtrlInternal::ValidateRoute(
    const std::vector<int32_t>& candidate) const {
  LevelMap map = BuildLevelMap(candidate);
  struct Tracker {
    uint8_t sid = 0;
    uint8_t tid = 255;
  };
  Tracker main_tracker, other_tracker;
  for (size_t i = 1; i < candidate.size(); ++i) {
    const int32_t level = candidate[i];
    // Only the named transitions are steps; 0 after the start and the
    // parser's "unknown" 15 (or anything outside the table) are refused.
    if (level <= kInitState || level > kMainToMute) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "[" << TypeName() << "] degrade list is invalid! level list: "
          << DegradeLevelListToString(candidate);
      return false;
    }
    const DegradeLevelInfo& info = map[level];
    Tracker* tracker = info.group == kSubStreamGroupMain    ? &main_tracker
                       : info.group == kSubStreamGroupOther ? &other_tracker
                                                            : nullptr;
    if (!tracker)
      continue;
    const uint8_t tid = info.tid == 0 ? 255 : info.tid;
    if (info.sid < tracker->sid || tid > tracker->tid) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "[" << TypeName() << "] degrade list is invalid! level list: "
          << DegradeLevelListToString(candidate)
          << ", error position: " << DegradeTransitionToString(level);
      return false;
    }
    tracker->sid = info.sid;
    tracker->tid = tid;
  }
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::UpdateDegradeLevelList(
    const std::optional<std::vector<int32_t>>& route,
    std::optional<bool> enable_mute,
    std::optional<bool> enable) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_level_index_ != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "in degrading, don't allow update degrade level list!";
    return false;
  }
  enabled_ = enable.value_or(false);
  if (!enabled_) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "subperf is disabeld!";
    return false;
  }
  if (enable_mute) {
    enable_mute_ = *enable_mute;
    degrade_level_list_ = DefaultDegradeLevelList(is_screen_, enable_mute_);
    level_map_ = BuildLevelMap(degrade_level_list_);
  }
  if (route && !route->empty()) {
    std::vector<int32_t> candidate;
    if (route->front() != kInitState)
      candidate.push_back(kInitState);
    for (int32_t level : *route) {
      if (sub_stream_perf::IsMuteLevel(level) && !enable_mute_)
        continue;
      candidate.push_back(level);
    }
    if (!ValidateRoute(candidate))
      return false;
    degrade_level_list_ = std::move(candidate);
    level_map_ = BuildLevelMap(degrade_level_list_);
  }
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "[" << TypeName() << "] degrade level list: "
                               << DegradeLevelListToString(degrade_level_list_);
  return true;
}

void NBRVideoSubStreamPerfCtrlInternal::SetMainStreamCount(
    std::optional<int64_t> count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative count would read as a huge unsigned one: it is not taken.
  if (count && *count >= 0 && current_level_index_ == 0)
    configured_main_stream_count_ = static_cast<uint64_t>(*count);
}

void NBRVideoSubStreamPerfCtrlInternal::SetConsecutiveCount(
    std::optional<int32_t> count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count)
    consecutive_count_ = *count;
}

void NBRVideoSubStreamPerfCtrlInternal::UpdateConfigure(
    std::optional<float> min_resolution_scale,
    std::optional<double> min_framerate) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (min_resolution_scale)
    min_resolution_scale_ = *min_resolution_scale;
  if (min_framerate)
    min_framerate_ = static_cast<int32_t>(*min_framerate);
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "update configure: min_resolution_scale_: " << min_resolution_scale_
      << " |min_framerate_: " << min_framerate_;
}

void NBRVideoSubStreamPerfCtrlInternal::UpdateConfigure(
    std::optional<bool> enable_active_speaker) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (enable_active_speaker)
    enable_active_speaker_ = *enable_active_speaker;
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "update configure: enable_active_speaker_: "
                               << (enable_active_speaker_ ? 1 : 0);
}

void NBRVideoSubStreamPerfCtrlInternal::SetStartupWindow(int64_t window_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  startup_window_ms_ = window_ms;
}

// --- Layers ---

size_t NBRVideoSubStreamPerfCtrlInternal::ResolutionFloor(
    const std::vector<VideoDescription>& layers) const {
  if (layers.empty())
    return 0;
  const float top =
      static_cast<float>(sub_stream_perf::LayerPixels(layers[0])) *
      min_resolution_scale_;
  for (size_t i = layers.size() - 1; i >= 1; --i) {
    if (static_cast<float>(sub_stream_perf::LayerPixels(layers[i])) >= top)
      return i;
  }
  return 0;
}

uint8_t NBRVideoSubStreamPerfCtrlInternal::TemporalLimit(
    uint8_t level_tid,
    int32_t framerate) const {
  const double rate = static_cast<double>(framerate);
  uint8_t floor_tid = 0;
  if (std::floor(0.25 * rate) >= min_framerate_)
    floor_tid = 1;
  else if (std::floor(0.5 * rate) >= min_framerate_)
    floor_tid = 2;
  if (level_tid == 0 || floor_tid == 0)
    return 0;
  return std::max(level_tid, floor_tid);
}

void NBRVideoSubStreamPerfCtrlInternal::TargetLayer(
    const SubStreamRecord& record,
    const DegradeLevelInfo& info,
    uint8_t* sid,
    uint8_t* tid) const {
  const std::vector<VideoDescription>& layers = record.descriptions;
  if (layers.empty()) {
    *sid = 0;
    *tid = 0;
    return;
  }
  const size_t last = layers.size() - 1;
  const size_t level_sid = std::min<size_t>(info.sid, last);
  const size_t wanted = std::max<size_t>(record.expected_sid, level_sid);
  const size_t target = std::min(ResolutionFloor(layers), wanted);
  *sid = static_cast<uint8_t>(target);
  *tid = TemporalLimit(info.tid, layers[target].framerate);
}

void NBRVideoSubStreamPerfCtrlInternal::TargetLayerAt(
    const SubStreamRecord& record,
    int32_t level,
    uint8_t* sid,
    uint8_t* tid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = level_map_.find(level);
  TargetLayer(record, it == level_map_.end() ? DegradeLevelInfo() : it->second,
              sid, tid);
}

// --- Global steps ---

std::pair<size_t, size_t> NBRVideoSubStreamPerfCtrlInternal::GroupRange(
    int32_t group) const {
  const size_t n = streams_.size();
  const size_t split =
      static_cast<size_t>(std::min<uint64_t>(main_stream_count_, n));
  if (group == kSubStreamGroupMain)
    return {0, split};
  if (group == kSubStreamGroupOther)
    return {split, n};
  return {0, n};
}

size_t NBRVideoSubStreamPerfCtrlInternal::MaxDescriptionCount() const {
  size_t count = 0;
  for (const SubStreamRecord& stream : streams_)
    count = std::max(count, stream.descriptions.size());
  return count;
}

DegradeLevelInfo& NBRVideoSubStreamPerfCtrlInternal::LevelInfoLocked(
    int32_t level) {
  return level_map_[level];
}

bool NBRVideoSubStreamPerfCtrlInternal::IsEffectiveLevel(int32_t level) {
  const DegradeLevelInfo info = LevelInfoLocked(level);
  const std::pair<size_t, size_t> range = GroupRange(info.group);
  if (range.first >= range.second)
    return false;
  bool all_muted = true;
  uint8_t min_expected_sid = UINT8_MAX;
  uint8_t max_expected_tid = 0;
  for (size_t i = range.first; i < range.second; ++i) {
    const SubStreamRecord& stream = streams_[i];
    all_muted = all_muted && stream.muted;
    min_expected_sid = std::min(min_expected_sid, stream.expected_sid);
    max_expected_tid = std::max(max_expected_tid, stream.expected_tid);
  }
  if (all_muted)
    return false;
  if (level > kMainToT0)
    return true;
  if (sub_stream_perf::IsSpatialLevel(level))
    return info.sid > min_expected_sid;
  if (sub_stream_perf::IsTemporalLevel(level)) {
    // An expected limit of 0 (none) wraps to 255: more than any level keeps.
    return static_cast<uint8_t>(max_expected_tid - 1) >= info.tid;
  }
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::LevelIndexValid() const {
  return current_level_index_ >= 0 &&
         static_cast<size_t>(current_level_index_) < level_map_.size();
}

void NBRVideoSubStreamPerfCtrlInternal::LogInvalidIndex() const {
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "[" << TypeName()
      << "] current level is invalid. current level index: "
      << current_level_index_
      << ", degrade_level_list size: " << degrade_level_list_.size();
}

bool NBRVideoSubStreamPerfCtrlInternal::Degrade(bool is_global) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  return is_global ? GlobalDegrade() : LocalDegradeAll();
}

bool NBRVideoSubStreamPerfCtrlInternal::Upgrade(bool is_global) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  return is_global ? GlobalUpgrade() : LocalUpgradeAll();
}

bool NBRVideoSubStreamPerfCtrlInternal::CanDegrade() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  if (degrade_level_list_.empty()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "[" << TypeName() << "] degrade_level_list is empty!";
    return false;
  }
  if (streams_.empty())
    return false;
  if (!LevelIndexValid()) {
    LogInvalidIndex();
    return false;
  }
  if (static_cast<size_t>(current_level_index_) ==
      degrade_level_list_.size() - 1) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "[" << TypeName()
        << "] current level is lowest. current level index: "
        << current_level_index_
        << ", degrade_level_list size: " << degrade_level_list_.size();
    return false;
  }
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::CanUpgrade() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_)
    return false;
  if (degrade_level_list_.empty()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "[" << TypeName() << "] degrade_level_list is empty!";
    return false;
  }
  if (streams_.empty())
    return false;
  if (!LevelIndexValid()) {
    LogInvalidIndex();
    return false;
  }
  if (current_level_index_ == 0) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "[" << TypeName()
        << "] current level is highest. current level index: "
        << current_level_index_
        << ", degrade_level_list size: " << degrade_level_list_.size();
    return false;
  }
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::GlobalDegrade() {
  if (!LevelIndexValid()) {
    LogInvalidIndex();
    return false;
  }
  const int32_t last = static_cast<int32_t>(degrade_level_list_.size()) - 1;
  if (current_level_index_ == last) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "[" << TypeName()
        << "] current level is lowest. current level index: "
        << current_level_index_
        << ", degrade_level_list size: " << degrade_level_list_.size();
    return true;
  }
  const size_t layers = MaxDescriptionCount();
  ++current_level_index_;
  while (current_level_index_ < last) {
    const int32_t level = degrade_level_list_[current_level_index_];
    const bool unusable_layer = sub_stream_perf::IsSpatialLevel(level) &&
                                LevelInfoLocked(level).sid >= layers;
    if (!unusable_layer && IsEffectiveLevel(level))
      break;
    ++current_level_index_;
  }
  const int32_t level = degrade_level_list_[current_level_index_];
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "[" << TypeName()
      << "] will degrade! next level: " << DegradeTransitionToString(level);
  return ApplyDegradeLevel(level);
}

bool NBRVideoSubStreamPerfCtrlInternal::GlobalUpgrade() {
  if (current_level_index_ == 0) {
    RTC_LOG_M(LM_VIDEO, LS_DEBUG)
        << "[" << TypeName()
        << "] current level is highest. current level index: "
        << current_level_index_
        << ", degrade_level_list size: " << degrade_level_list_.size();
    return true;
  }
  if (!LevelIndexValid()) {
    LogInvalidIndex();
    return false;
  }
  const size_t layers = MaxDescriptionCount();
  --current_level_index_;
  while (current_level_index_ >= 1) {
    const int32_t level = degrade_level_list_[current_level_index_];
    const bool skip = sub_stream_perf::IsMuteLevel(level) ||
                      level == kInitState ||
                      (sub_stream_perf::IsSpatialLevel(level) &&
                       LevelInfoLocked(level).sid >= layers);
    if (!skip)
      break;
    --current_level_index_;
  }
  const int32_t level = degrade_level_list_[current_level_index_];
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "[" << TypeName()
      << "] will upgrade! next level: " << DegradeTransitionToString(level);
  return ApplyUpgradeLevel(level);
}

void NBRVideoSubStreamPerfCtrlInternal::SendTarget(SubStreamRecord* record,
                                                   int32_t level,
                                                   int32_t group,
                                                   uint8_t sid,
                                                   uint8_t tid,
                                                   bool degrade,
                                                   const std::string& prefix) {
  if (owner_) {
    const char* group_word = group == kSubStreamGroupMain ? "main " : "other ";
    if (degrade) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << prefix << "] the " << group_word
          << "stream(subpipeline id: " << record->pipeline_id
          << ") degrade, level: " << DegradeTransitionToString(level)
          << ", spatial_layer_id: " << static_cast<int>(sid)
          << ", temporal layer id: " << static_cast<int>(tid)
          << ", muted: " << 0;
    } else {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << prefix << "] the " << group_word
          << "stream(pipeline id: " << record->pipeline_id
          << ") upgrade, level: " << DegradeTransitionToString(level)
          << ", spatial layer id: " << static_cast<int>(sid)
          << ", temporal layer id: " << static_cast<int>(tid)
          << ", muted: " << 0;
    }
    SubStreamAdjustment adjustment;
    adjustment.pipeline_id = record->pipeline_id;
    adjustment.sid = sid;
    adjustment.tid = tid;
    adjustment.muted = false;
    adjustment.group = group;
    adjustment.level = level;
    owner_->OnSubStreamAdjust(adjustment);
    record->actual_sid = sid;
    record->actual_tid = tid;
    record->perf_muted = false;
  }
  LocalStreamState& state = local_states_[record->pipeline_id];
  state.sid = sid;
  state.tid = tid;
}

bool NBRVideoSubStreamPerfCtrlInternal::MuteStream(SubStreamRecord* record,
                                                   int32_t level,
                                                   int32_t group) {
  if (record->muted || record->perf_muted)
    return false;
  if (!owner_)
    return true;
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "[" << TypeName() << "] stream(subpipeline id: " << record->pipeline_id
      << ") will be muted due to performance!";
  SubStreamAdjustment adjustment;
  adjustment.pipeline_id = record->pipeline_id;
  adjustment.sid = record->actual_sid;
  adjustment.tid = record->actual_tid;
  adjustment.muted = true;
  adjustment.group = group;
  adjustment.level = level;
  owner_->OnSubStreamAdjust(adjustment);
  record->perf_muted = true;
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::ReinitStream(SubStreamRecord* record) {
  if (record->muted)
    return false;
  if (owner_) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "[" << TypeName() << "] stream(pipeline id: " << record->pipeline_id
        << ") will be reinited! "
        << "expected_sub_sid: " << static_cast<int>(record->expected_sid)
        << ", expected_sub_tid: " << static_cast<int>(record->expected_tid)
        << ", muted: " << record->muted;
    SubStreamAdjustment adjustment;
    adjustment.pipeline_id = record->pipeline_id;
    adjustment.sid = record->expected_sid;
    adjustment.tid = record->expected_tid;
    adjustment.muted = false;
    adjustment.group = kSubStreamGroupAll;
    adjustment.level = kInitState;
    owner_->OnSubStreamAdjust(adjustment);
    record->actual_sid = record->expected_sid;
    record->actual_tid = record->expected_tid;
    record->perf_muted = false;
  }
  LocalStreamState& state = local_states_[record->pipeline_id];
  state.sid = record->actual_sid;
  state.tid = record->actual_tid;
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::ApplyDegradeLevel(int32_t level) {
  if (level > kMainToMute || level < kInitState)
    return false;
  const DegradeLevelInfo info = LevelInfoLocked(level);
  const std::pair<size_t, size_t> range = GroupRange(info.group);
  const std::string prefix = std::string("[") + TypeName();
  for (size_t i = range.first; i < range.second; ++i) {
    SubStreamRecord* record = &streams_[i];
    if (level == kInitState) {
      ReinitStream(record);
      continue;
    }
    if (sub_stream_perf::IsMuteLevel(level)) {
      MuteStream(record, level, info.group);
      continue;
    }
    if (record->muted || record->perf_muted)
      continue;
    uint8_t sid = 0, tid = 0;
    TargetLayer(*record, info, &sid, &tid);
    SendTarget(record, level, info.group, sid, tid, true, prefix);
  }
  LogGlobalLevel();
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::ApplyUpgradeLevel(int32_t level) {
  if (level > kMainToMute || level < kInitState)
    return false;
  const DegradeLevelInfo info = LevelInfoLocked(level);
  const std::pair<size_t, size_t> range = GroupRange(info.group);
  const std::string prefix = std::string("[") + TypeName();
  for (size_t i = range.first; i < range.second; ++i) {
    SubStreamRecord* record = &streams_[i];
    if (sub_stream_perf::IsMuteLevel(level)) {
      MuteStream(record, level, info.group);
      continue;
    }
    if (record->muted)
      continue;
    if (std::find(overusing_streams_.begin(), overusing_streams_.end(),
                  record->pipeline_id) != overusing_streams_.end()) {
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "[" << record->pipeline_id
          << "] is in local downgrading, can not upgrade during global "
             "upgradation";
      continue;
    }
    if (level == kInitState) {
      ReinitStream(record);
      continue;
    }
    uint8_t sid = 0, tid = 0;
    TargetLayer(*record, info, &sid, &tid);
    SendTarget(record, level, info.group, sid, tid, false, prefix);
  }
  LogGlobalLevel();
  return true;
}

// --- Local steps ---

void NBRVideoSubStreamPerfCtrlInternal::SetLocalPerfStates(
    const std::unordered_map<int32_t, int32_t>& states) {
  std::lock_guard<std::mutex> lock(mutex_);
  local_perf_states_ = states;
}

SubStreamRecord* NBRVideoSubStreamPerfCtrlInternal::FindStream(
    int32_t pipeline_id,
    size_t* position) {
  for (size_t i = 0; i < streams_.size(); ++i) {
    if (streams_[i].pipeline_id == pipeline_id) {
      *position = i;
      return &streams_[i];
    }
  }
  return nullptr;
}

LocalStreamState& NBRVideoSubStreamPerfCtrlInternal::RefreshLocalState(
    size_t position) {
  const SubStreamRecord& record = streams_[position];
  LocalStreamState& state = local_states_[record.pipeline_id];
  state.group = position < main_stream_count_ ? kSubStreamGroupMain
                                              : kSubStreamGroupOther;
  state.sid = record.actual_sid;
  state.tid = record.actual_tid;
  return state;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::GlobalPosition(int32_t group) {
  const int32_t top =
      std::min<int32_t>(current_level_index_,
                        static_cast<int32_t>(degrade_level_list_.size()) - 1);
  for (int32_t index = top; index >= 1; --index) {
    if (LevelInfoLocked(degrade_level_list_[index]).group == group)
      return index;
  }
  return 0;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::LocalStartIndex() const {
  return current_level_index_ == 0 ? 0 : current_level_index_ - 1;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::FindLocalDegradeLevel(
    size_t position,
    int32_t start) {
  const int32_t last = static_cast<int32_t>(degrade_level_list_.size()) - 1;
  if (start >= last)
    return start;
  const SubStreamRecord& record = streams_[position];
  const LocalStreamState state = local_states_[record.pipeline_id];
  const size_t layers = MaxDescriptionCount();
  for (int32_t candidate = start + 1;; ++candidate) {
    if (candidate >= last)
      return last;
    const int32_t level = degrade_level_list_[candidate];
    const int32_t own_mute =
        state.group == kSubStreamGroupMain ? kMainToMute : kOtherToMute;
    if (level == own_mute) {
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "Local degradation can not mute stream!";
      return candidate - 1;
    }
    const DegradeLevelInfo info = LevelInfoLocked(level);
    if (info.group != state.group)
      continue;
    uint8_t sid = 0, tid = 0;
    TargetLayer(record, info, &sid, &tid);
    RTC_LOG_M(LM_VIDEO, LS_DEBUG)
        << "recvPerf: sid|tid: " << static_cast<int>(state.sid) << "|"
        << static_cast<int>(state.tid)
        << "; level_sid|level_tid: " << static_cast<int>(sid) << "|"
        << static_cast<int>(tid);
    const bool unusable_layer =
        sub_stream_perf::IsSpatialLevel(level) && info.sid >= layers;
    if (sub_stream_perf::IsLowerLayer(sid, tid, state.sid, state.tid) &&
        !unusable_layer && IsEffectiveLevel(level)) {
      return candidate;
    }
  }
}

bool NBRVideoSubStreamPerfCtrlInternal::CanDegradeLocally(size_t position) {
  const LocalStreamState state = RefreshLocalState(position);
  const SubStreamRecord& record = streams_[position];
  if (record.muted || record.perf_muted)
    return false;
  const int32_t index = FindLocalDegradeLevel(position, LocalStartIndex());
  if (index < 0 || index >= static_cast<int32_t>(degrade_level_list_.size()))
    return false;
  const DegradeLevelInfo info = LevelInfoLocked(degrade_level_list_[index]);
  if (info.group != state.group)
    return false;
  uint8_t sid = 0, tid = 0;
  TargetLayer(record, info, &sid, &tid);
  RTC_LOG_M(LM_VIDEO, LS_DEBUG)
      << "recvPerf: sid|tid: " << static_cast<int>(state.sid) << "|"
      << static_cast<int>(state.tid)
      << "; level_sid|level_tid: " << static_cast<int>(sid) << "|"
      << static_cast<int>(tid);
  if (!sub_stream_perf::IsLowerLayer(sid, tid, state.sid, state.tid))
    return false;
  RTC_LOG_M(LM_VIDEO, LS_DEBUG)
      << "recvPerf: [" << record.pipeline_id << "]: can degrade locally.";
  return true;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::FindLocalUpgradeLevel(
    size_t position) {
  const SubStreamRecord& record = streams_[position];
  const LocalStreamState state = local_states_[record.pipeline_id];
  const size_t layers = MaxDescriptionCount();
  for (int32_t index = static_cast<int32_t>(degrade_level_list_.size()) - 2;
       index >= 1; --index) {
    const int32_t level = degrade_level_list_[index];
    const DegradeLevelInfo info = LevelInfoLocked(level);
    if (info.group != state.group || sub_stream_perf::IsMuteLevel(level))
      continue;
    uint8_t sid = 0, tid = 0;
    TargetLayer(record, info, &sid, &tid);
    if (!sub_stream_perf::IsHigherLayer(sid, tid, state.sid, state.tid))
      continue;
    RTC_LOG_M(LM_VIDEO, LS_DEBUG)
        << "recvPerf: sid|tid: " << static_cast<int>(state.sid) << "|"
        << static_cast<int>(state.tid)
        << "; level_sid|level_tid: " << static_cast<int>(sid) << "|"
        << static_cast<int>(tid);
    if (sub_stream_perf::IsTemporalLevel(level) ||
        (sub_stream_perf::IsSpatialLevel(level) && info.sid < layers)) {
      return index;
    }
  }
  return 0;
}

bool NBRVideoSubStreamPerfCtrlInternal::CanUpgradeLocally(size_t position) {
  const LocalStreamState state = RefreshLocalState(position);
  const SubStreamRecord& record = streams_[position];
  if (record.muted || record.perf_muted)
    return false;
  const int32_t index = FindLocalUpgradeLevel(position);
  if (index < GlobalPosition(state.group)) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "recvPerf: adjust(local): [" << record.pipeline_id
        << "] level is higher than global position, will not change.";
    return false;
  }
  if (degrade_level_list_.empty())
    return false;
  const int32_t level = degrade_level_list_[index];
  const DegradeLevelInfo info = LevelInfoLocked(level);
  if (info.group != state.group && level != kInitState)
    return false;
  uint8_t sid = 0, tid = 0;
  TargetLayer(record, info, &sid, &tid);
  RTC_LOG_M(LM_VIDEO, LS_DEBUG)
      << "recvPerf: sid|tid: " << static_cast<int>(state.sid) << "|"
      << static_cast<int>(state.tid)
      << "; level_sid|level_tid: " << static_cast<int>(sid) << "|"
      << static_cast<int>(tid);
  if (!sub_stream_perf::IsHigherLayer(sid, tid, state.sid, state.tid))
    return false;
  RTC_LOG_M(LM_VIDEO, LS_DEBUG)
      << "recvPerf: [" << record.pipeline_id << "]: can upgrade locally.";
  return true;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::CheckLocalPerf() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now_ms = SteadyNowNsLocked() / 1000000;
  if (now_ms - creation_time_ms_ < startup_window_ms_)
    return 0;
  overusing_streams_.clear();
  locally_degradable_streams_.clear();
  underusing_streams_.clear();
  locally_upgradable_streams_.clear();
  for (size_t i = 0; i < streams_.size(); ++i) {
    const int32_t id = streams_[i].pipeline_id;
    auto found = local_perf_states_.find(id);
    const int32_t state = found == local_perf_states_.end() ? 0 : found->second;
    PerfCounter& counter = perf_counters_[id];
    if (state == 1) {
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "recvPerf: local_perf_state: is overusing!";
      ++counter.overuse;
    } else {
      counter.overuse = 0;
    }
    if (counter.overuse >= consecutive_count_) {
      RTC_LOG_M(LM_VIDEO, LS_DEBUG)
          << "recvPerf: decodeUsage: [" << id << "] is overusing.";
      overusing_streams_.push_back(id);
      if (CanDegradeLocally(i))
        locally_degradable_streams_.push_back(id);
    }
    if (state == 2) {
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "recvPerf: local_perf_state: is underusing!";
      ++counter.underuse;
    } else {
      counter.underuse = 0;
    }
    if (counter.underuse >= 2 * consecutive_count_) {
      RTC_LOG_M(LM_VIDEO, LS_DEBUG)
          << "recvPerf: decodeUsage: [" << id << "] is undersing.";
      underusing_streams_.push_back(id);
      if (CanUpgradeLocally(i))
        locally_upgradable_streams_.push_back(id);
    }
  }
  if (!locally_degradable_streams_.empty())
    return 1;
  if (!locally_upgradable_streams_.empty())
    return 2;
  return 0;
}

bool NBRVideoSubStreamPerfCtrlInternal::LocalDegrade(int32_t pipeline_id) {
  size_t position = 0;
  SubStreamRecord* record = FindStream(pipeline_id, &position);
  if (!record)
    return false;
  const LocalStreamState state = RefreshLocalState(position);
  if (record->muted || record->perf_muted) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "[" << pipeline_id << "] is mute, ignore local degradation.";
    return false;
  }
  const int32_t index = FindLocalDegradeLevel(position, LocalStartIndex());
  if (index < 0 || index >= static_cast<int32_t>(degrade_level_list_.size()))
    return false;
  const int32_t level = degrade_level_list_[index];
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "recvPerf: adjust: [" << TypeName() << "]"
      << "[" << pipeline_id
      << "] will degrade !next level : " << DegradeTransitionToString(level);
  if (level > kMainToMute || level < kInitState)
    return false;
  if (level == kInitState)
    return ReinitStream(record);
  const DegradeLevelInfo info = LevelInfoLocked(level);
  if (info.group != state.group) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "[useless level]" << pipeline_id << ": "
                                 << state.group << "; level: " << level;
    return false;
  }
  uint8_t sid = 0, tid = 0;
  TargetLayer(*record, info, &sid, &tid);
  SendTarget(record, level, info.group, sid, tid, true,
             std::string("local adjust[") + TypeName());
  LogGlobalLevel();
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::LocalUpgrade(int32_t pipeline_id) {
  size_t position = 0;
  SubStreamRecord* record = FindStream(pipeline_id, &position);
  if (!record)
    return false;
  const LocalStreamState state = RefreshLocalState(position);
  if (record->muted || record->perf_muted) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "[" << pipeline_id << "]: is mute, ignore local degradation.";
    return false;
  }
  const int32_t index = FindLocalUpgradeLevel(position);
  if (index < GlobalPosition(state.group)) {
    RTC_LOG_M(LM_VIDEO, LS_DEBUG)
        << "recvPerf: adjust(local): [" << pipeline_id
        << "] level is higher than global position, will not change.";
    return false;
  }
  if (degrade_level_list_.empty())
    return false;
  const int32_t level = degrade_level_list_[index];
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "recvPerf: adjust: [" << TypeName() << "]"
      << "[" << pipeline_id
      << "] will upgrade !next level : " << DegradeTransitionToString(level);
  if (level > kMainToMute || level < kInitState)
    return false;
  if (level == kInitState)
    return ReinitStream(record);
  if (record->muted)
    return false;
  const DegradeLevelInfo info = LevelInfoLocked(level);
  uint8_t sid = 0, tid = 0;
  TargetLayer(*record, info, &sid, &tid);
  SendTarget(record, level, info.group, sid, tid, false,
             std::string("local adjust[") + TypeName());
  LogGlobalLevel();
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::LocalDegradeAll() {
  const std::vector<int32_t> ids = locally_degradable_streams_;
  for (int32_t id : ids)
    LocalDegrade(id);
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::LocalUpgradeAll() {
  const std::vector<int32_t> ids = locally_upgradable_streams_;
  for (int32_t id : ids)
    LocalUpgrade(id);
  return true;
}

std::vector<int32_t> NBRVideoSubStreamPerfCtrlInternal::overusing_streams()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return overusing_streams_;
}

std::vector<int32_t>
NBRVideoSubStreamPerfCtrlInternal::locally_degradable_streams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return locally_degradable_streams_;
}

std::vector<int32_t> NBRVideoSubStreamPerfCtrlInternal::underusing_streams()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return underusing_streams_;
}

std::vector<int32_t>
NBRVideoSubStreamPerfCtrlInternal::locally_upgradable_streams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return locally_upgradable_streams_;
}

// --- Subscribed streams ---

bool NBRVideoSubStreamPerfCtrlInternal::ValidateSubscribeParams(
    const SubStreamSubscribeParams& params) {
  const size_t count = params.descriptions.size();
  if (params.expected_sid >= count || params.actual_sid >= count) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "expected_sub_sid(" << static_cast<int>(params.expected_sid)
        << ") or actual_sub_sid (" << static_cast<int>(params.actual_sid)
        << ") is invalid, video description size: " << count;
    return false;
  }
  const int32_t actual_pixels =
      sub_stream_perf::LayerPixels(params.descriptions[params.actual_sid]);
  const int32_t expected_pixels =
      sub_stream_perf::LayerPixels(params.descriptions[params.expected_sid]);
  if (params.actual_sid != params.expected_sid &&
      actual_pixels > expected_pixels) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "actual subsribe pixels(" << actual_pixels
        << ") greater than expected subscribe pxiels(" << expected_pixels
        << "), actual_sub_sid: " << static_cast<int>(params.actual_sid)
        << ", expected_sub_sid: " << static_cast<int>(params.expected_sid);
    return false;
  }
  if (params.expected_tid != 0 && params.actual_tid > params.expected_tid) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "actual_sub_tid(" << static_cast<int>(params.actual_tid)
        << ") keeps more temporal layers than expected_sub_tid("
        << static_cast<int>(params.expected_tid) << ")";
    return false;
  }
  return true;
}

void NBRVideoSubStreamPerfCtrlInternal::SortStreams() {
  std::stable_sort(
      streams_.begin(), streams_.end(),
      [](const SubStreamRecord& a, const SubStreamRecord& b) {
        if (a.priority != b.priority)
          return a.priority > b.priority;
        const int32_t a_pixels =
            sub_stream_perf::LayerPixels(a.descriptions[a.expected_sid]);
        const int32_t b_pixels =
            sub_stream_perf::LayerPixels(b.descriptions[b.expected_sid]);
        if (a_pixels != b_pixels)
          return a_pixels > b_pixels;
        return a.as_start < b.as_start;
      });
}

void NBRVideoSubStreamPerfCtrlInternal::RecomputeMainStreamCount() {
  if (streams_.size() < 2) {
    main_stream_count_ = 1;
    return;
  }
  const SubStreamRecord& first = streams_.front();
  const int32_t first_pixels =
      sub_stream_perf::LayerPixels(first.descriptions[first.expected_sid]);
  bool all_equal = true;
  for (const SubStreamRecord& record : streams_) {
    if (record.priority != first.priority ||
        record.as_start != first.as_start ||
        sub_stream_perf::LayerPixels(
            record.descriptions[record.expected_sid]) != first_pixels) {
      all_equal = false;
      break;
    }
  }
  main_stream_count_ =
      all_equal ? streams_.size() / 2 : configured_main_stream_count_;
}

void NBRVideoSubStreamPerfCtrlInternal::RefreshAllLocalStatesLocked() {
  for (size_t i = 0; i < streams_.size(); ++i) {
    LocalStreamState& state = local_states_[streams_[i].pipeline_id];
    state.group =
        i < main_stream_count_ ? kSubStreamGroupMain : kSubStreamGroupOther;
    state.sid = streams_[i].actual_sid;
    state.tid = streams_[i].actual_tid;
  }
}

bool NBRVideoSubStreamPerfCtrlInternal::UpdateSubscribe(
    int32_t pipeline_id,
    const SubStreamSubscribeParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "[" << TypeName() << "] update subscribe, pipeline_id: " << pipeline_id
      << ",muted: " << params.muted
      << ",expected_sid: " << static_cast<int>(params.expected_sid)
      << ",expected_tid: " << static_cast<int>(params.expected_tid)
      << ", actual_sid: " << static_cast<int>(params.actual_sid)
      << ", actual_tid: " << static_cast<int>(params.actual_tid)
      << ", actual_muted: " << params.actual_muted
      << ", priority: " << params.priority
      << ", as_priority: " << params.as_priority;
  if (!ValidateSubscribeParams(params)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "subscribe params is invalid!";
    return false;
  }

  ActiveSpeakerStart& speaker = active_speaker_starts_[pipeline_id];
  if (params.as_priority == 1 && speaker.start == INT32_MAX) {
    speaker.start = static_cast<int32_t>(SteadyNowNsLocked() / 1000000000LL);
    ++speaker.count;
  } else if (params.as_priority != 1 && speaker.start != INT32_MAX) {
    speaker = ActiveSpeakerStart();
  }
  const int32_t as_start = enable_active_speaker_ ? speaker.start : INT32_MAX;

  SubStreamRecord* record = nullptr;
  for (SubStreamRecord& existing : streams_) {
    if (existing.pipeline_id == pipeline_id) {
      record = &existing;
      break;
    }
  }
  if (!record) {
    streams_.emplace_back();
    record = &streams_.back();
  }
  record->pipeline_id = pipeline_id;
  record->is_screen = params.is_screen;
  record->muted = params.muted;
  record->priority = params.priority;
  record->as_start = as_start;
  record->expected_sid = params.expected_sid;
  record->expected_tid = params.expected_tid;
  record->actual_sid = params.actual_sid;
  record->actual_tid = params.actual_tid;
  record->perf_muted = params.actual_muted;
  record->descriptions = params.descriptions;
  RTC_LOG_M(LM_VIDEO, LS_DEBUG)
      << "[" << pipeline_id << "] as start_time is " << as_start;

  SortStreams();
  std::string order;
  for (const SubStreamRecord& stream : streams_)
    order += std::to_string(stream.pipeline_id) + ",";
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "stream_list order: " << order;

  RecomputeMainStreamCount();
  RefreshAllLocalStatesLocked();
  return true;
}

bool NBRVideoSubStreamPerfCtrlInternal::Unsubscribe(int32_t pipeline_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "[" << TypeName()
      << "] unsubscribe stream, pipeline id : " << pipeline_id;
  auto it = std::find_if(streams_.begin(), streams_.end(),
                         [pipeline_id](const SubStreamRecord& record) {
                           return record.pipeline_id == pipeline_id;
                         });
  if (it == streams_.end()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "subscribe stream subpipeline id cann't found, pipeline id: "
        << pipeline_id;
    return false;
  }
  local_states_.erase(pipeline_id);
  local_perf_states_.erase(pipeline_id);
  streams_.erase(it);
  RecomputeMainStreamCount();
  RefreshAllLocalStatesLocked();
  return true;
}

void NBRVideoSubStreamPerfCtrlInternal::RefreshLocalStates() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (streams_.empty()) {
    current_level_index_ = 0;
    main_stream_count_ = configured_main_stream_count_;
    return;
  }
  RefreshAllLocalStatesLocked();
}

MaxSubscribeLayer NBRVideoSubStreamPerfCtrlInternal::GetMaxSubscribeLayer(
    const SubStreamSubscribeParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  MaxSubscribeLayer answer;
  answer.muted = false;
  answer.spatial = 0;
  answer.temporal = 0;
  answer.state_name = LevelNameAt(current_level_index_);
  answer.decision = kSubStreamGroupAll;
  answer.time_ms = WallNowNsLocked() / 1000000;
  answer.valid = true;
  if (!enabled_) {
    answer.valid = false;
    return answer;
  }
  // The layer search below reads the new stream's expected layer and its
  // descriptions: parameters that would not pass a subscribe are answered
  // with the starting record.
  if (!ValidateSubscribeParams(params)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "subscribe params is invalid!";
    return answer;
  }
  if (current_level_index_ == 0)
    return answer;

  const int32_t new_pixels =
      sub_stream_perf::LayerPixels(params.descriptions[params.expected_sid]);
  bool stopped = false;
  size_t position = 0;
  for (; position < streams_.size(); ++position) {
    if (position == main_stream_count_)
      break;
    const SubStreamRecord& stream = streams_[position];
    if (params.priority != stream.priority) {
      if (params.priority > stream.priority) {
        stopped = true;
        break;
      }
      continue;
    }
    const int32_t pixels =
        sub_stream_perf::LayerPixels(stream.descriptions[stream.expected_sid]);
    if (new_pixels != pixels) {
      if (new_pixels > pixels) {
        stopped = true;
        break;
      }
      continue;
    }
    if (params.as_priority > stream.as_start)
      continue;
    stopped = true;
    break;
  }
  const bool main_group =
      streams_.empty() || (stopped && position < main_stream_count_);
  const SubStreamGroup group =
      main_group ? kSubStreamGroupMain : kSubStreamGroupOther;
  answer.decision = group;

  for (int32_t index = current_level_index_; index >= 1; --index) {
    if (index >= static_cast<int32_t>(degrade_level_list_.size()))
      continue;
    const int32_t level = degrade_level_list_[index];
    const DegradeLevelInfo& info = level_map_[level];
    if (info.group != group)
      continue;
    const std::vector<VideoDescription>& layers = params.descriptions;
    size_t sid = std::min<size_t>(info.sid, layers.size() - 1);
    sid = std::min(sid, ResolutionFloor(layers));
    answer.spatial = static_cast<uint8_t>(sid);
    answer.temporal = TemporalLimit(info.tid, layers[sid].framerate);
    answer.muted = group == kSubStreamGroupMain ? level == kMainToMute
                                                : level == kOtherToMute;
    break;
  }
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "[" << TypeName()
      << "]get_max_subscribe_layer,sid:" << static_cast<int>(answer.spatial)
      << ",tid:" << static_cast<int>(answer.temporal)
      << ",muted:" << (answer.muted ? 1 : 0);
  return answer;
}

std::string NBRVideoSubStreamPerfCtrlInternal::LevelNameAt(
    int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(degrade_level_list_.size()))
    return std::string();
  return DegradeTransitionToString(degrade_level_list_[index]);
}

void NBRVideoSubStreamPerfCtrlInternal::LogGlobalLevel() const {
  std::string text = "recvPerf: global_level: ";
  text += LevelNameAt(current_level_index_);
  text += ";";
  for (const SubStreamRecord& stream : streams_) {
    auto state = local_states_.find(stream.pipeline_id);
    if (state == local_states_.end())
      continue;
    auto perf = local_perf_states_.find(stream.pipeline_id);
    const int32_t perf_state =
        perf == local_perf_states_.end() ? 0 : perf->second;
    text += "{pipeline_id[" + std::to_string(stream.pipeline_id) +
            "] stream_type: " + std::to_string(state->second.group) +
            "|sid: " + std::to_string(state->second.sid) +
            "|tid: " + std::to_string(state->second.tid) +
            "|localPerfState: " + std::to_string(perf_state) + "} ";
  }
  RTC_LOG_M(LM_VIDEO, LS_INFO) << text;
}

int64_t NBRVideoSubStreamPerfCtrlInternal::SteadyNowNsLocked() const {
  return steady_clock_ ? steady_clock_->NowNs() : SteadyNowNs();
}

int64_t NBRVideoSubStreamPerfCtrlInternal::WallNowNsLocked() const {
  return wall_clock_ ? wall_clock_->NowNs() : WallClockNowNs();
}

// --- Inspection ---

bool NBRVideoSubStreamPerfCtrlInternal::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

bool NBRVideoSubStreamPerfCtrlInternal::enable_mute() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enable_mute_;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::current_level_index() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_level_index_;
}

uint64_t NBRVideoSubStreamPerfCtrlInternal::main_stream_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return main_stream_count_;
}

uint64_t NBRVideoSubStreamPerfCtrlInternal::configured_main_stream_count()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configured_main_stream_count_;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::consecutive_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return consecutive_count_;
}

int32_t NBRVideoSubStreamPerfCtrlInternal::min_framerate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return min_framerate_;
}

float NBRVideoSubStreamPerfCtrlInternal::min_resolution_scale() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return min_resolution_scale_;
}

bool NBRVideoSubStreamPerfCtrlInternal::enable_active_speaker() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enable_active_speaker_;
}

int64_t NBRVideoSubStreamPerfCtrlInternal::startup_window_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return startup_window_ms_;
}

std::vector<int32_t> NBRVideoSubStreamPerfCtrlInternal::degrade_level_list()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return degrade_level_list_;
}

std::optional<DegradeLevelInfo> NBRVideoSubStreamPerfCtrlInternal::level_info(
    int32_t transition) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = level_map_.find(transition);
  if (it == level_map_.end())
    return std::nullopt;
  return it->second;
}

std::vector<SubStreamRecord> NBRVideoSubStreamPerfCtrlInternal::streams()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return streams_;
}

std::optional<LocalStreamState> NBRVideoSubStreamPerfCtrlInternal::local_state(
    int32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = local_states_.find(pipeline_id);
  if (it == local_states_.end())
    return std::nullopt;
  return it->second;
}

}  // namespace nbr
