// The argument records of the composite telemetry events: plain records of
// optional values that the event writer copies into the event's
// sub-messages. An empty holder is an absent value and leaves its field
// absent; the writer only reads the records, during the call. The statistics,
// trace and device code fill them.
#ifndef RTC_UTIL_LOGSDK_TELEMETRY_EVENT_ARGS_H_
#define RTC_UTIL_LOGSDK_TELEMETRY_EVENT_ARGS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo {

// A value held through a shared holder, or nothing. Setting a slot allocates
// a new value and never changes one already stored, so a finished record is
// handed on without copying its values.
template <typename T>
using EventSlot = std::shared_ptr<const T>;

template <typename T>
EventSlot<T> MakeEventSlot(T value) {
  return std::make_shared<const T>(std::move(value));
}

// The media start phases of one stream: 13 times in ms.
struct MediaStartInfoArgs {
  std::array<EventSlot<int64_t>, 13> slots;
};

// One capture event of a video source.
struct CaptureEventInfoArgs {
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
struct RoomInfoEntry {
  EventSlot<std::string> room_id;
  EventSlot<std::string> user_id;
  EventSlot<std::string> rtc_session_id;
};

// The values of one first-frame event (FirstFrameInfoMessage, field 788 of
// the first-frame and frame-stage events), by position; absent ones stay
// empty. The comments give the field each member fills.
struct FirstFrameEventArgs {
  std::optional<int32_t> event_type;                 // 789
  std::optional<int32_t> media_type;                 // 790
  std::optional<int32_t> cycle;                      // 791
  std::optional<int32_t> value4;                     // 792
  std::optional<int32_t> type;                       // 793
  std::optional<int32_t> value6;                     // 794
  std::optional<int64_t> time_ms;                    // 795
  std::optional<bool> flag8;                         // 796
  std::optional<int32_t> value9;                     // 797
  std::optional<std::string> stream_user_id;         // 798
  std::optional<std::string> remote_rtc_session_id;  // 1004
  std::optional<int32_t> value12;                    // 1005
  std::optional<int64_t> value13;                    // 1047
  std::optional<int32_t> value14;                    // 1172
  std::optional<std::string> pc_session_id;          // 1212
  std::optional<std::string> capture_session_id;     // 1270
  std::optional<int32_t> value17;                    // 1400
  std::optional<bool> flag18;                        // 1431
  std::optional<std::string> stream_id;              // 1432
};

// One entry of the report; an empty pointer is an absent field.
template <typename T>
using DcField = std::shared_ptr<T>;

struct DcUserMessageEntry {
  DcField<std::string> peer_user_id;
  DcField<int64_t> sent;
  DcField<int64_t> received;
  DcField<int64_t> acknowledged;
  DcField<int64_t> latency_sum;
  DcField<int64_t> remainder_sum;
  DcField<int64_t> s2s_sum;
  DcField<int64_t> s2e_sum;
  DcField<int64_t> unused_8;  // Always absent.
  DcField<int64_t> unused_9;  // Always absent.
  DcField<int64_t> min_latency;
  DcField<int64_t> max_latency;
  DcField<int32_t> kind;
  DcField<int32_t> failed;
  DcField<int32_t> failed_code1;  // Present only when failed > 0 (to 102).
  DcField<int32_t> failed_code2;
  DcField<int32_t> failed_code3;
  DcField<int32_t> failed_code4;
  DcField<int32_t> failed_code102;
  DcField<int32_t> within_201ms;  // Present only when acknowledged > 0.
  DcField<int32_t> within_401ms;
  DcField<int32_t> within_801ms;
  DcField<int32_t> within_2001ms;
  DcField<int32_t> binary_sent;
  DcField<std::string> room_id;
  DcField<std::string> user_id;
  DcField<int32_t> channel_type;  // The table's channel type plus 1.
  DcField<int64_t> sent_octets;
  DcField<int64_t> received_octets;
};

struct DcRoomMessageEntry {
  DcField<std::string> room_id;
  DcField<int64_t> sent;
  DcField<int64_t> acknowledged;
  DcField<int64_t> latency_sum;
  DcField<int64_t> unused_4;  // Always absent.
  DcField<int64_t> unused_5;  // Always absent.
  DcField<int64_t> min_latency;
  DcField<int64_t> max_latency;
  DcField<int32_t> failed;
  DcField<int32_t> failed_code102;  // Present only when failed > 0.
  DcField<int32_t> within_201ms;    // Present only when acknowledged > 0.
  DcField<int32_t> within_401ms;
  DcField<int32_t> within_801ms;
  DcField<int32_t> within_2001ms;
  DcField<int32_t> binary_sent;
  DcField<std::string> user_id;
  DcField<int32_t> channel_type;  // Always 1.
  DcField<int64_t> sent_octets;
  DcField<int64_t> unused_18;  // Always absent.
};

// Receives the present values of a stream information record, each with its
// StreamsInfoMessage field number, in ascending field-number order. Float
// fields arrive as doubles, enumerations as 32-bit integers.
class StreamsInfoValueSink {
 public:
  virtual ~StreamsInfoValueSink() = default;
  virtual void OnInt32(int field, int32_t value) = 0;
  virtual void OnUInt32(int field, uint32_t value) = 0;
  virtual void OnInt64(int field, int64_t value) = 0;
  virtual void OnDouble(int field, double value) = 0;
  virtual void OnBool(int field, bool value) = 0;
  virtual void OnText(int field, const std::string& value) = 0;
  // A repeated field: the whole list, appended in its order.
  virtual void OnInt32List(int field, const std::vector<int32_t>& values) = 0;
  virtual void OnUInt32List(int field, const std::vector<uint32_t>& values) = 0;
  virtual void OnInt64List(int field, const std::vector<int64_t>& values) = 0;
  virtual void OnDoubleList(int field, const std::vector<double>& values) = 0;
  virtual void OnBoolList(int field, const std::vector<bool>& values) = 0;
  virtual void OnTextList(int field,
                          const std::vector<std::string>& values) = 0;
};

// The values of one StreamsInfoMessage (field 5 of the media statistics
// event): one optional member per field of the message. The statistics
// layer's stream record implements it.
class StreamsInfoArgs {
 public:
  virtual ~StreamsInfoArgs() = default;
  // Hands every present member to `sink`, in ascending field-number order.
  virtual void ForEachValue(StreamsInfoValueSink& sink) const = 0;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_TELEMETRY_EVENT_ARGS_H_
