// The record of one first-frame telemetry event (the frame-session event and
// its six milestone events, in both directions) and the enumerations whose
// values it carries. A producer fills the slots it reports on its stack and
// hands the record, with the telemetry room key, to the event-report function
// of its event; the writer copies every present slot into the event's
// first-frame information message. An empty slot leaves its field absent; an
// empty text in a slot still sets the field.
#ifndef STATS_TRACES_FIRST_FRAME_EVENT_ARGS_H_
#define STATS_TRACES_FIRST_FRAME_EVENT_ARGS_H_

#include <cstdint>
#include <string>

#include "stats/traces/event_report_args.h"

namespace vexo {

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

}  // namespace vexo

#endif  // STATS_TRACES_FIRST_FRAME_EVENT_ARGS_H_
