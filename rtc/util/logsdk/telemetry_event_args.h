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

// The record of one first-frame telemetry event (the frame-session event and
// its six milestone events, in both directions) and the enumerations whose
// values it carries. A producer fills the slots it reports and hands the
// record to the event-report function of its event; the writer copies every
// present slot into the event's first-frame information message (field 788
// of the first-frame and frame-stage events). An empty slot leaves its field
// absent; an empty text in a slot still sets the field.
// What happened: a session began or ended, sending or receiving.
enum FirstFrameInfoEventType : int32_t {
  FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND = 0,
  FIRSTFRAMEINFO_EVENTTYPE_SENT_END = 1,
  FIRSTFRAMEINFO_EVENTTYPE_BEGIN_RECV = 2,
  FIRSTFRAMEINFO_EVENTTYPE_RECV_END = 3,
};

enum FirstFrameInfoMediaType : int32_t {
  FIRSTFRAMEINFO_MEDIATYPE_AUDIO = 0,
  FIRSTFRAMEINFO_MEDIATYPE_VIDEO = 1,
  FIRSTFRAMEINFO_MEDIATYPE_SCREEN_VIDEO = 2,
  FIRSTFRAMEINFO_MEDIATYPE_SCREEN_AUDIO = 3,
};

// Why a session began.
enum FirstFrameInfoType : int32_t {
  FIRSTFRAMEINFO_TYPE_LOGIN = 0,
  FIRSTFRAMEINFO_TYPE_PUBLISHER = 1,
  FIRSTFRAMEINFO_TYPE_UNMUTE = 2,
  FIRSTFRAMEINFO_TYPE_ENABLE = 3,
  FIRSTFRAMEINFO_TYPE_PUSH = 4,
  FIRSTFRAMEINFO_TYPE_PUBLISH = 5,
  FIRSTFRAMEINFO_TYPE_ONDEMAND = 6,
  FIRSTFRAMEINFO_TYPE_SUBSCRIBE = 7,
  FIRSTFRAMEINFO_TYPE_PUSH_TRACK = 8,
  FIRSTFRAMEINFO_TYPE_REMOTE_UNMUTE = 9,
  FIRSTFRAMEINFO_TYPE_P2P = 10,
};

// Why a session ended without success.
enum FirstFrameInfoReason : int32_t {
  FIRSTFRAMEINFO_REASON_TIMEOUT = 0,
  FIRSTFRAMEINFO_REASON_AUDIENCE = 1,
  FIRSTFRAMEINFO_REASON_MUTE = 2,
  FIRSTFRAMEINFO_REASON_DISABLE = 3,
  FIRSTFRAMEINFO_REASON_STOP_PUSH = 4,
  FIRSTFRAMEINFO_REASON_UNPUBLISH = 5,
  FIRSTFRAMEINFO_REASON_NO_DEMAND = 6,
  FIRSTFRAMEINFO_REASON_LEAVE_ROOM = 7,
  FIRSTFRAMEINFO_REASON_UNSUBSCRIBE = 8,
  FIRSTFRAMEINFO_REASON_REMOVE_TRACK = 9,
  FIRSTFRAMEINFO_REASON_REMOTE_MUTE = 10,
  FIRSTFRAMEINFO_REASON_USER_LEAVE = 11,
};

enum FirstFrameInfoSourceType : int32_t {
  FIRSTFRAMEINFO_SOURCETYPE_UNKNOWN = 0,
  FIRSTFRAMEINFO_SOURCETYPE_INTERNAL_CAPTURE = 1,
  FIRSTFRAMEINFO_SOURCETYPE_EXTERNAL_CAPTURE = 2,
};

// The 19 slots in field order; the comment gives each slot's field number
// in the first-frame information message. Members are destroyed in reverse
// order, so the slots are released from the last to the first.
struct FirstFrameEventArgs {
  EventSlot<int32_t> event_type;                 // 789, FirstFrameInfoEventType
  EventSlot<int32_t> media_type;                 // 790, FirstFrameInfoMediaType
  EventSlot<uint32_t> event_session_id;          // 791, a 16-bit id
  EventSlot<int32_t> session_cycle;              // 792
  EventSlot<int32_t> begin_type;                 // 793, FirstFrameInfoType
  EventSlot<uint32_t> remote_event_session_id;   // 794, a 16-bit id
  EventSlot<int64_t> begin_time_ms;              // 795, ms since the epoch
  EventSlot<bool> success;                       // 796
  EventSlot<int32_t> stop_reason;                // 797, FirstFrameInfoReason
  EventSlot<std::string> stream_user_id;         // 798
  EventSlot<std::string> remote_rtc_session_id;  // 1004
  EventSlot<int32_t> delay_hint;                 // 1005
  EventSlot<int64_t> value_1047;                 // 1047, other producers'
  EventSlot<int32_t> stop_detail;                // 1172
  EventSlot<std::string> pc_session_id;          // 1212
  EventSlot<std::string> capture_session_id;     // 1270
  EventSlot<int32_t> source_type;    // 1400, FirstFrameInfoSourceType
  EventSlot<bool> value_1431;        // 1431, other producers'
  EventSlot<std::string> stream_id;  // 1432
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
