/*
 * NBRVideoSubStreamPerfCtrlInternal: the receive-side ("recvPerf") CPU
 * control of the remote video streams of one type (camera or screen) that
 * this client subscribes to. When decoding costs too much it lowers what is
 * subscribed (a smaller spatial layer, fewer temporal layers, or mute) along
 * a list of degradation transitions; when the CPU has room it raises them
 * back. It decides a target layer per stream and reports each decision to
 * its owner through SubStreamAdjustObserver.
 *
 * Threads: one mutex guards all state; every public operation holds it for
 * its whole run, including the calls to the observer, so the observer must
 * never call back into the same instance synchronously.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_VIDEO_SUB_STREAM_PERF_CTRL_INTERNAL_H_
#define MEDIA_ENGINE_PERF_NBR_VIDEO_SUB_STREAM_PERF_CTRL_INTERNAL_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_engine/video/degrade_transition.h"

namespace nbr {

class NbrClock;
struct MaxSubscribeLayer;

enum SubStreamGroup : int32_t {
  kSubStreamGroupMain = 0,
  kSubStreamGroupOther = 1,
  kSubStreamGroupAll = 2,
};

// The limits a group has after one transition of the level list.
struct DegradeLevelInfo {
  SubStreamGroup group = kSubStreamGroupAll;
  uint8_t sid = 0;
  uint8_t tid = 0;
};

// One layer of a remote stream as its publisher announced it.
struct VideoDescription {
  int32_t framerate = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxkbps = 0;
};

// What the media engine passes for a subscribed (or about to be subscribed)
// remote stream.
struct SubStreamSubscribeParams {
  bool is_screen = false;
  bool muted = false;
  int32_t priority = 0;
  int32_t as_priority = 0;
  uint8_t expected_sid = 0;
  uint8_t expected_tid = 0;
  uint8_t actual_sid = 0;
  uint8_t actual_tid = 0;
  bool actual_muted = false;
  std::vector<VideoDescription> descriptions;
};

// One subscribed remote stream, kept in ranking order.
struct SubStreamRecord {
  int32_t pipeline_id = 0;
  bool is_screen = false;
  bool muted = false;
  int32_t priority = 0;
  // Second of the monotonic clock at which the stream became the active
  // speaker; INT32_MAX when it is not or the feature is off.
  int32_t as_start = INT32_MAX;
  uint8_t expected_sid = 0;
  uint8_t expected_tid = 0;
  uint8_t actual_sid = 0;
  uint8_t actual_tid = 0;
  bool perf_muted = false;
  std::vector<VideoDescription> descriptions;
};

struct LocalStreamState {
  int32_t group = kSubStreamGroupAll;
  uint8_t sid = 0;
  uint8_t tid = 0;
};

// One decision on one stream, for the owner.
struct SubStreamAdjustment {
  int32_t pipeline_id = 0;
  uint8_t sid = 0;
  uint8_t tid = 0;
  bool muted = false;
  int32_t group = kSubStreamGroupAll;
  int32_t level = kInitState;
};

class SubStreamAdjustObserver {
 public:
  virtual ~SubStreamAdjustObserver() = default;
  virtual void OnSubStreamAdjust(const SubStreamAdjustment& adjustment) = 0;
};

class NBRVideoSubStreamPerfCtrlInternal {
 public:
  // `steady_clock` and `wall_clock` replace the monotonic and the wall clock
  // (tests); null means the system clocks. They must outlive the instance.
  static std::unique_ptr<NBRVideoSubStreamPerfCtrlInternal> Create(
      SubStreamAdjustObserver* owner,
      bool enable_mute,
      bool is_screen,
      bool enabled,
      NbrClock* steady_clock = nullptr,
      NbrClock* wall_clock = nullptr);

  NBRVideoSubStreamPerfCtrlInternal(SubStreamAdjustObserver* owner,
                                    bool enable_mute,
                                    bool is_screen,
                                    bool enabled,
                                    NbrClock* steady_clock,
                                    NbrClock* wall_clock);
  ~NBRVideoSubStreamPerfCtrlInternal();
  NBRVideoSubStreamPerfCtrlInternal(const NBRVideoSubStreamPerfCtrlInternal&) =
      delete;
  NBRVideoSubStreamPerfCtrlInternal& operator=(
      const NBRVideoSubStreamPerfCtrlInternal&) = delete;

  // The built-in list for the instance type; built once and shared.
  static const std::vector<int32_t>& DefaultDegradeLevelList(bool is_screen,
                                                             bool enable_mute);
  // Names of the entries joined by "->".
  static std::string DegradeLevelListToString(const std::vector<int32_t>& list);

  // --- Configuration ---
  bool UpdateDegradeLevelList(const std::optional<std::vector<int32_t>>& route,
                              std::optional<bool> enable_mute,
                              std::optional<bool> enable);
  void SetMainStreamCount(std::optional<int64_t> count);
  void SetConsecutiveCount(std::optional<int32_t> count);
  void UpdateConfigure(std::optional<float> min_resolution_scale,
                       std::optional<double> min_framerate);
  void UpdateConfigure(std::optional<bool> enable_active_speaker);
  void SetStartupWindow(int64_t window_ms);

  // --- Subscribed streams ---
  bool UpdateSubscribe(int32_t pipeline_id,
                       const SubStreamSubscribeParams& params);
  bool Unsubscribe(int32_t pipeline_id);
  void RefreshLocalStates();
  MaxSubscribeLayer GetMaxSubscribeLayer(
      const SubStreamSubscribeParams& params);

  // --- Global steps ---
  // One step down (`is_global`) the level list for the group the level
  // names. False when the control is disabled.
  bool Degrade(bool is_global);
  // One step up the level list.
  bool Upgrade(bool is_global);
  bool CanDegrade();
  bool CanUpgrade();

  // --- Local steps ---
  // Decode load state per pipeline id: 0 normal, 1 overuse, 2 underuse.
  void SetLocalPerfStates(const std::unordered_map<int32_t, int32_t>& states);
  // 0 nothing to do, 1 some stream can be degraded on its own, 2 none can be
  // degraded but some can be upgraded on its own.
  int32_t CheckLocalPerf();
  std::vector<int32_t> overusing_streams() const;
  std::vector<int32_t> locally_degradable_streams() const;
  std::vector<int32_t> underusing_streams() const;
  std::vector<int32_t> locally_upgradable_streams() const;

  // The layer `record` gets at `level` of the level map: the level's limits,
  // never above the stream's expected layer, never under the resolution and
  // frame-rate floors.
  void TargetLayerAt(const SubStreamRecord& record,
                     int32_t level,
                     uint8_t* sid,
                     uint8_t* tid) const;

  // --- Inspection ---
  bool enabled() const;
  bool enable_mute() const;
  bool is_screen() const { return is_screen_; }
  int32_t current_level_index() const;
  uint64_t main_stream_count() const;
  uint64_t configured_main_stream_count() const;
  int32_t consecutive_count() const;
  int32_t min_framerate() const;
  float min_resolution_scale() const;
  bool enable_active_speaker() const;
  int64_t startup_window_ms() const;
  std::vector<int32_t> degrade_level_list() const;
  // The level map's entry of `transition`, or null when it has none.
  std::optional<DegradeLevelInfo> level_info(int32_t transition) const;
  std::vector<SubStreamRecord> streams() const;
  std::optional<LocalStreamState> local_state(int32_t pipeline_id) const;

 private:
  using LevelMap = std::unordered_map<int32_t, DegradeLevelInfo>;
  struct ActiveSpeakerStart {
    int32_t start = INT32_MAX;
    int32_t count = 0;
  };

  const char* TypeName() const { return is_screen_ ? "screen" : "camera"; }
  static LevelMap BuildLevelMap(const std::vector<int32_t>& list);
  bool ValidateRoute(const std::vector<int32_t>& candidate) const;
  static bool ValidateSubscribeParams(const SubStreamSubscribeParams& params);
  // The largest index i from the last down to 1 whose layer keeps at least
  // `min_resolution_scale_` of the top layer's pixels; 0 when none.
  size_t ResolutionFloor(const std::vector<VideoDescription>& layers) const;
  // The temporal limit at a level limit `level_tid` for a layer of
  // `framerate` frames per second.
  uint8_t TemporalLimit(uint8_t level_tid, int32_t framerate) const;
  // The target layer of `record` at a level of `info`.
  void TargetLayer(const SubStreamRecord& record,
                   const DegradeLevelInfo& info,
                   uint8_t* sid,
                   uint8_t* tid) const;
  // Positions [first, second) of the streams of `group` in ranking order.
  std::pair<size_t, size_t> GroupRange(int32_t group) const;
  size_t MaxDescriptionCount() const;
  DegradeLevelInfo& LevelInfoLocked(int32_t level);
  bool IsEffectiveLevel(int32_t level);
  bool LevelIndexValid() const;
  void LogInvalidIndex() const;
  bool GlobalDegrade();
  bool GlobalUpgrade();
  bool ApplyDegradeLevel(int32_t level);
  bool ApplyUpgradeLevel(int32_t level);
  bool MuteStream(SubStreamRecord* record, int32_t level, int32_t group);
  bool ReinitStream(SubStreamRecord* record);
  // Sends a target layer of a level to the owner and keeps it in the record;
  // the local state takes it in every case. `verb` is "degrade" or
  // "upgrade", `prefix` begins the log line.
  void SendTarget(SubStreamRecord* record,
                  int32_t level,
                  int32_t group,
                  uint8_t sid,
                  uint8_t tid,
                  bool degrade,
                  const std::string& prefix);
  // Local adjustment of single streams.
  SubStreamRecord* FindStream(int32_t pipeline_id, size_t* position);
  LocalStreamState& RefreshLocalState(size_t position);
  int32_t GlobalPosition(int32_t group);
  int32_t LocalStartIndex() const;
  bool CanDegradeLocally(size_t position);
  int32_t FindLocalDegradeLevel(size_t position, int32_t start);
  bool LocalDegrade(int32_t pipeline_id);
  bool CanUpgradeLocally(size_t position);
  int32_t FindLocalUpgradeLevel(size_t position);
  bool LocalUpgrade(int32_t pipeline_id);
  bool LocalDegradeAll();
  bool LocalUpgradeAll();
  void SortStreams();
  void RecomputeMainStreamCount();
  void RefreshAllLocalStatesLocked();
  std::string LevelNameAt(int32_t index) const;
  void LogGlobalLevel() const;
  int64_t SteadyNowNsLocked() const;
  int64_t WallNowNsLocked() const;

  SubStreamAdjustObserver* const owner_;
  std::vector<SubStreamRecord> streams_;
  std::vector<int32_t> degrade_level_list_;
  LevelMap level_map_;
  mutable std::mutex mutex_;
  int32_t current_level_index_ = 0;
  uint64_t main_stream_count_ = 1;
  uint64_t configured_main_stream_count_ = 1;
  bool enable_mute_;
  const bool is_screen_;
  bool enabled_;
  std::vector<int32_t> overusing_streams_;
  std::vector<int32_t> locally_degradable_streams_;
  std::vector<int32_t> underusing_streams_;
  std::vector<int32_t> locally_upgradable_streams_;
  std::unordered_map<int32_t, LocalStreamState> local_states_;
  int32_t min_framerate_ = 0;
  float min_resolution_scale_ = 0.0f;
  bool enable_active_speaker_ = false;
  std::unordered_map<int32_t, ActiveSpeakerStart> active_speaker_starts_;
  std::unordered_map<int32_t, int32_t> local_perf_states_;
  int32_t consecutive_count_ = 4;
  struct PerfCounter {
    int32_t overuse = 0;
    int32_t underuse = 0;
  };
  std::unordered_map<int32_t, PerfCounter> perf_counters_;
  NbrClock* const steady_clock_;
  NbrClock* const wall_clock_;
  int64_t creation_time_ms_ = 0;
  int64_t startup_window_ms_ = 5000;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_VIDEO_SUB_STREAM_PERF_CTRL_INTERNAL_H_
