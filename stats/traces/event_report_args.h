// The argument records of the telemetry events. Every slot holds its value
// through a shared holder, or nothing: an empty slot leaves its telemetry
// field absent. Setting a slot allocates a new value and never changes one
// already stored, so a finished record is handed on without copying its
// values.
#ifndef STATS_TRACES_EVENT_REPORT_ARGS_H_
#define STATS_TRACES_EVENT_REPORT_ARGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo {

template <typename T>
using EventSlot = std::shared_ptr<const T>;

template <typename T>
EventSlot<T> MakeEventSlot(T value) {
  return std::make_shared<const T>(std::move(value));
}

// A text argument of an event-report function: a view of the caller's text
// for the duration of the call. A null C text is an empty text.
class ReportText {
 public:
  ReportText(const std::string& text)  // NOLINT(runtime/explicit)
      : data_(text.data()), size_(text.size()) {}
  ReportText(std::string_view text)  // NOLINT(runtime/explicit)
      : data_(text.data() ? text.data() : ""), size_(text.size()) {}
  ReportText(const char* text)  // NOLINT(runtime/explicit)
      : data_(text ? text : ""), size_(text ? std::strlen(text) : 0) {}
  ReportText(std::nullptr_t)  // NOLINT(runtime/explicit)
      : data_(""), size_(0) {}

  std::string str() const { return std::string(data_, size_); }

 private:
  const char* data_;
  size_t size_;
};

// The media start phases of one stream: 13 times in ms.
struct MediaStartEventArgs {
  std::array<EventSlot<int64_t>, 13> slots;
};

// One capture event of a video source.
struct CaptureEventArgs {
  EventSlot<int32_t> value_1185;
  EventSlot<std::string> capture_session_id;
  EventSlot<std::string> model;
  EventSlot<int32_t> value_1188;
  EventSlot<int64_t> value_1189;
  EventSlot<int32_t> value_1190;
  EventSlot<int32_t> value_1191;
  EventSlot<std::string> message;
  EventSlot<std::string> media_device_name;
  EventSlot<std::string> media_device_id;
};

// One element of a remote mute event.
struct MuteInfoArgs {
  EventSlot<std::string> room_id;
  EventSlot<std::string> stream_user_ids;
  EventSlot<std::string> user_id;
};

// One candidate pair of a transport.
struct CandidatePairArgs {
  EventSlot<std::string> candidate_state;
  EventSlot<bool> value_842;
  EventSlot<bool> value_843;
  EventSlot<int64_t> value_844;
  EventSlot<int64_t> value_847;
  EventSlot<int64_t> value_848;
  EventSlot<int64_t> value_849;
  EventSlot<int64_t> value_1025;
  EventSlot<int64_t> value_1026;
  EventSlot<double> value_1028;
  EventSlot<bool> value_1325;
  EventSlot<bool> value_1326;
  std::array<EventSlot<int64_t>, 6> value_1327_to_1332;
  EventSlot<double> value_1333;
  EventSlot<int32_t> value_1336;
  EventSlot<int32_t> value_1337;
  EventSlot<bool> value_1438;
};

// One candidate of a transport.
struct CandidateArgs {
  EventSlot<int32_t> value_853;
  EventSlot<std::string> protocol;
  EventSlot<std::string> candidate_type;
  EventSlot<int32_t> value_856;
  EventSlot<std::string> network_type;
  EventSlot<std::string> candidate_ip;
  EventSlot<std::string> network_name;
  EventSlot<int32_t> value_1334;
  EventSlot<int32_t> value_1335;
};

// The figures of one transport.
struct TransportEventArgs {
  std::array<EventSlot<int32_t>, 5> value_62_to_66;
  EventSlot<std::string> dtls_state;
  EventSlot<int32_t> value_1402;
  EventSlot<std::vector<CandidatePairArgs>> candidate_pairs;
  EventSlot<std::vector<CandidateArgs>> candidates;
};

// One task of one queue: the queue's worst pickup or execute of a period.
struct WorstTaskRecord {
  EventSlot<std::string> queue_name;
  EventSlot<int64_t> pickup_ms;
  EventSlot<int64_t> execute_ms;
  EventSlot<std::string> location;
  EventSlot<int64_t> post_ms;
  EventSlot<int64_t> start_ms;
  EventSlot<int64_t> finish_ms;
};

// The task statistics of one queue over one check period.
struct QueueTaskStatsRecord {
  EventSlot<std::string> queue_name;
  EventSlot<int32_t> total_pickup_ms;
  EventSlot<int32_t> total_execute_ms;
  EventSlot<double> average_pickup_ms;
  EventSlot<double> average_execute_ms;
  EventSlot<int32_t> posted_before;
  EventSlot<int32_t> posted_total;
  EventSlot<int32_t> started_before;
  EventSlot<int32_t> started_total;
  EventSlot<int32_t> finished_before;
  EventSlot<int32_t> finished_total;
  EventSlot<WorstTaskRecord> worst_execute;
  EventSlot<WorstTaskRecord> worst_pickup;
};

// The longest execute and the longest pickup of a check, over all queues.
struct WorstTaskPair {
  EventSlot<WorstTaskRecord> longest_execute;
  EventSlot<WorstTaskRecord> longest_pickup;
};

// The members of the report's "performance" object, in their fixed order;
// empty until a report carried one. Value 18 is never filled.
struct PerformanceValues {
  std::optional<float> cpu_app_usage;
  std::optional<float> cpu_total_usage;
  std::optional<float> app_memory_usage;
  std::optional<uint32_t> cpu_cores;
  std::optional<uint32_t> thread_count;
  std::optional<int32_t> charge_status;
  std::optional<int32_t> battery_save_status;
  std::optional<int32_t> battery_level;
  std::optional<int32_t> battery_temperature;
  std::optional<uint64_t> full_memory;
  std::optional<uint64_t> total_memory_usage;
  std::optional<uint64_t> free_memory;
  std::optional<float> app_memory_ratio;
  std::optional<float> total_memory_ratio;
  std::optional<int32_t> thermal_state;
  std::optional<double> device_time_cpu_app_usage;
  std::optional<double> device_time_cpu_total_usage;
  std::optional<int32_t> unused_18;
  std::optional<float> gpu_app_usage;
  std::optional<float> gpu_total_usage;
  std::optional<int32_t> screen_brightness;
  std::optional<int64_t> cpu_cur_frequency;
  std::optional<uint32_t> bad_alloc_count;
};

// The members of the report's "perf_controller" object.
struct PerfControllerStates {
  std::optional<int64_t> unit_limit_state;
  std::optional<int64_t> unit_global_state;
  std::optional<int64_t> unit_local_state;
};

// One element of the room list of the telemetry common header.
struct RoomInfoListArgs {
  EventSlot<std::string> room_id;
  EventSlot<std::string> user_id;
  EventSlot<std::string> rtc_session_id;
};

}  // namespace vexo

#endif  // STATS_TRACES_EVENT_REPORT_ARGS_H_
