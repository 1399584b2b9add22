// Wire behaviour of the telemetry schema's header, room identity,
// enumerations and information records, as the lite classes generated from
// rtc/util/logsdk/proto/ give it.
#include <google/protobuf/arena.h>
#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtc/util/logsdk/proto/telemetry_common.pb.h"
#include "rtc/util/logsdk/proto/telemetry_info_records.pb.h"
#include "rtc/util/logsdk/proto/telemetry_media_event_enums.pb.h"
#include "rtc/util/logsdk/proto/telemetry_session_event_enums.pb.h"
#include "rtc/util/logsdk/proto/telemetry_streams_info_enums.pb.h"

namespace vexo {
namespace telemetry_schema_test {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty())
      out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Bytes(const std::vector<int>& octets) {
  std::string out;
  for (int o : octets)
    out += static_cast<char>(o);
  return out;
}

template <typename M>
std::string Serialize(const M& message) {
  std::string out;
  EXPECT_TRUE(message.SerializeToString(&out));
  return out;
}

// Every log line of the protocol-buffers runtime while an instance lives.
class RuntimeLog {
 public:
  RuntimeLog() {
    Lines().clear();
    previous_ = google::protobuf::SetLogHandler(&Handle);
  }
  ~RuntimeLog() { google::protobuf::SetLogHandler(previous_); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static void Handle(google::protobuf::LogLevel,
                     const char*,
                     int,
                     const std::string& message) {
    Lines().push_back(message);
  }
  google::protobuf::LogHandler* previous_;
};

// The byte examples of the schema: each message is built, serialized,
// compared octet for octet, parsed back and serialized again unchanged.
TEST(TelemetrySchemaTest, ByteTableRoundTrips) {
  struct Case {
    const char* what;
    std::function<std::string(std::string*)> build;  // serializes, returns
                                                     // the re-serialized parse
    const char* hex;
  };
  auto common = [](std::function<void(Common*)> fill) {
    return [fill](std::string* out) {
      Common m;
      fill(&m);
      *out = Serialize(m);
      Common back;
      EXPECT_TRUE(back.ParseFromString(*out));
      return Serialize(back);
    };
  };
  auto room = [](std::function<void(RoomInfo*)> fill) {
    return [fill](std::string* out) {
      RoomInfo m;
      fill(&m);
      *out = Serialize(m);
      RoomInfo back;
      EXPECT_TRUE(back.ParseFromString(*out));
      return Serialize(back);
    };
  };
  const Case cases[] = {
      {"event key 0 alone", common([](Common* m) {
         m->set_event_key(COMMON_EVENTKEY_RTC_SDK_API_CALL);
       }),
       "48 00"},
      {"rom_version empty", common([](Common* m) { m->set_rom_version(""); }),
       "92 5F 00"},
      {"stamped header", common([](Common* m) {
         m->set_event_key(COMMON_EVENTKEY_RTC_GET_CONFIG);
         m->set_timestamp(1000);
         m->set_sequence_number(5);
         m->set_server_timestamp(0);
       }),
       "48 02 80 01 E8 07 98 01 05 E8 49 00"},
      {"rom_version after lower fields", common([](Common* m) {
         m->set_rom_version("");
         m->set_event_key(COMMON_EVENTKEY_RTC_GET_CONFIG);
         m->set_device_status(COMMON_DEVICESTATUS_AWAKE);
       }),
       "48 02 D0 59 02 92 5F 00"},
      {"multi-link states packed", common([](Common* m) {
         for (CommonMultiLink v :
              {COMMON_MULTILINK_ENABLE, COMMON_MULTILINK_DISABLE,
               COMMON_MULTILINK_UNSET, COMMON_MULTILINK_UNSET,
               COMMON_MULTILINK_ENABLE})
           m->add_multi_link_status(v);
       }),
       "EA 59 05 01 02 00 00 01"},
      {"room list entry",
       common([](Common* m) { m->add_room_info_lists()->set_room_id("r1"); }),
       "EA 37 05 F2 37 02 72 31"},
      {"os -1 in ten octets",
       common([](Common* m) { m->set_os(static_cast<CommonOs>(-1)); }),
       "70 FF FF FF FF FF FF FF FF FF 01"},
      {"largest uint32 in five octets",
       common([](Common* m) { m->set_field_912(4294967295u); }),
       "80 39 FF FF FF FF 0F"},
      {"false is written",
       common([](Common* m) { m->set_signaling_started(false); }), "A0 01 00"},
      {"room identity", room([](RoomInfo* m) {
         m->set_room_id("r");
         m->set_multi_chat_mode(false);
         m->set_channel_role(ROOMINFO_CHANNELROLE_BROADCASTER);
         m->set_rtc_vid("");
       }),
       "A2 02 01 72 C8 02 00 D0 02 01 CA 32 00"},
      {"room identity after leaving", room([](RoomInfo* m) {
         m->set_room_id("r");
         m->set_user_id("");
         m->set_rtc_session_id("");
       }),
       "A2 02 01 72 AA 02 00 BA 02 00"},
      {"nothing set", room([](RoomInfo*) {}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    std::string again = c.build(&bytes);
    EXPECT_EQ(Hex(bytes), c.hex);
    EXPECT_EQ(Hex(again), c.hex);
  }
}

TEST(TelemetrySchemaTest, RecordsWriteInNumberOrderWithNegativeValues) {
  MaxPickupTimeV1Message pickup;
  pickup.set_post_time(-1);     // 825
  pickup.set_thread_name("q");  // 821
  EXPECT_EQ(Hex(Serialize(pickup)),
            "AA 33 01 71 C8 33 FF FF FF FF FF FF FF FF FF 01");

  CandidatesInfoV1Message candidate;
  candidate.set_port(-1);                             // int32, 853
  candidate.set_remote_candidate_index(4294967295u);  // uint32, 1335
  EXPECT_EQ(Hex(Serialize(candidate)),
            "A8 35 FF FF FF FF FF FF FF FF FF 01 B8 53 FF FF FF FF 0F");

  PerformanceInfoMessage perf;
  perf.set_cpu_app_usage(0.5f);              // float, 985
  perf.set_device_time_cpu_app_usage(-1.0);  // double, 1195
  EXPECT_EQ(Hex(Serialize(perf)),
            "CD 3D 00 00 00 3F D9 4A 00 00 00 00 00 00 F0 BF");
}

TEST(TelemetrySchemaTest, ZeroValuesParsedKeepPresence) {
  Common m;
  ASSERT_TRUE(m.ParseFromString(
      Bytes({0x48, 0x00, 0xA0, 0x01, 0x00, 0x92, 0x5F, 0x00})));
  EXPECT_TRUE(m.has_event_key());
  EXPECT_EQ(m.event_key(), COMMON_EVENTKEY_RTC_SDK_API_CALL);
  EXPECT_TRUE(m.has_signaling_started());
  EXPECT_FALSE(m.signaling_started());
  EXPECT_TRUE(m.has_rom_version());
  EXPECT_FALSE(m.has_device_id());
  EXPECT_FALSE(m.has_timestamp());
  EXPECT_EQ(Hex(Serialize(m)), "48 00 A0 01 00 92 5F 00");

  m.clear_rom_version();
  EXPECT_EQ(Hex(Serialize(m)), "48 00 A0 01 00");
  m.Clear();
  EXPECT_EQ(Serialize(m), "");
  EXPECT_TRUE(m.IsInitialized());
}

// Enumerations are open: numbers outside a table are stored as read,
// written back unchanged and never moved to the unknown fields.
TEST(TelemetrySchemaTest, OpenEnumerationsKeepAnyNumber) {
  struct Case {
    const char* what;
    std::vector<int> in;
    int expected;
  };
  const Case cases[] = {
      {"event key 4 names no event", {0x48, 0x04}, 4},
      {"os 1000", {0x70, 0xE8, 0x07}, 1000},
      {"os -1",
       {0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Common m;
    ASSERT_TRUE(m.ParseFromString(Bytes(c.in)));
    if (c.in[0] == 0x48)
      EXPECT_EQ(static_cast<int>(m.event_key()), c.expected);
    else
      EXPECT_EQ(static_cast<int>(m.os()), c.expected);
    // Without its defined fields nothing is left: no unknown field.
    Common rest(m);
    rest.clear_event_key();
    rest.clear_os();
    EXPECT_EQ(Serialize(rest), "");
    EXPECT_EQ(Serialize(m), Bytes(c.in));
  }

  RoomInfo room;
  ASSERT_TRUE(room.ParseFromString(Bytes({0xD0, 0x02, 0x09})));
  EXPECT_EQ(static_cast<int>(room.channel_role()), 9);
  EXPECT_EQ(Hex(Serialize(room)), "D0 02 09");

  FirstFrameInfoMessage first;
  first.set_reason(
      static_cast<::FirstFrameInfoReason>(12));  // one past the end
  FirstFrameInfoMessage back;
  ASSERT_TRUE(back.ParseFromString(Serialize(first)));
  EXPECT_EQ(static_cast<int>(back.reason()), 12);
}

TEST(TelemetrySchemaTest, PackedEnumListReadsBothFormsWritesPacked) {
  // Field 1437 unpacked (tag E8 59 per element), then one packed run: the
  // elements are appended in input order, numbers outside the table
  // included.
  Common m;
  ASSERT_TRUE(m.ParseFromString(Bytes(
      {0xE8, 0x59, 0x01, 0xE8, 0x59, 0x07, 0xEA, 0x59, 0x02, 0x02, 0x00})));
  ASSERT_EQ(m.multi_link_status_size(), 4);
  EXPECT_EQ(m.multi_link_status(0), COMMON_MULTILINK_ENABLE);
  EXPECT_EQ(static_cast<int>(m.multi_link_status(1)), 7);
  EXPECT_EQ(m.multi_link_status(2), COMMON_MULTILINK_DISABLE);
  EXPECT_EQ(m.multi_link_status(3), COMMON_MULTILINK_UNSET);
  EXPECT_EQ(Hex(Serialize(m)), "EA 59 04 01 07 02 00");

  m.clear_multi_link_status();
  EXPECT_EQ(Serialize(m), "");
}

// Unknown numbers and defined numbers with another wire type are kept in
// input order and written after all defined fields.
TEST(TelemetrySchemaTest, UnknownFieldsAreKeptAndWrittenLast) {
  const std::string unknown_number = Bytes({0xC0, 0x38, 0x2A});  // 904 = 42
  const std::string wrong_type = Bytes({0x4A, 0x01, 0x41});      // 9 as "A"
  Common m;
  ASSERT_TRUE(m.ParseFromString(unknown_number + Bytes({0x70, 0x04}) +
                                wrong_type + Bytes({0x48, 0x03})));
  EXPECT_TRUE(m.has_event_key());
  EXPECT_EQ(m.event_key(), COMMON_EVENTKEY_RTC_GET_CONFIG_PHASE);
  EXPECT_EQ(m.os(), COMMON_OS_MAC);
  EXPECT_EQ(Hex(Serialize(m)), "48 03 70 04 C0 38 2A 4A 01 41");

  // Field 9 as a length-delimited value alone leaves the event key unset.
  Common only_wrong;
  ASSERT_TRUE(only_wrong.ParseFromString(wrong_type));
  EXPECT_FALSE(only_wrong.has_event_key());
  EXPECT_EQ(Serialize(only_wrong), wrong_type);

  // A merge appends the source's unknown fields to the target's.
  Common target;
  ASSERT_TRUE(target.ParseFromString(unknown_number));
  target.MergeFrom(only_wrong);
  EXPECT_EQ(Serialize(target), unknown_number + wrong_type);

  // The records behave the same.
  PerfControlInfoMessage control;
  ASSERT_TRUE(control.ParseFromString(
      Bytes({0xF8, 0x7F, 0x01, 0x90, 0x55, 0x02})));  // 2047, then 1362
  EXPECT_EQ(control.unit_limit_state(), 2);
  EXPECT_EQ(Hex(Serialize(control)), "90 55 02 F8 7F 01");
}

TEST(TelemetrySchemaTest, InvalidUtf8FailsParseButIsWrittenWithALogLine) {
  RuntimeLog log;
  Common parsed;
  EXPECT_FALSE(parsed.ParseFromString(Bytes({0x52, 0x02, 0xC3, 0x28})));
  ASSERT_EQ(RuntimeLog::Lines().size(), 1u);
  EXPECT_NE(RuntimeLog::Lines()[0].find("parsing"), std::string::npos);

  RuntimeLog::Lines().clear();
  Common m;
  m.set_device_id(Bytes({0xC3, 0x28}));
  std::string out;
  EXPECT_TRUE(m.SerializeToString(&out));
  EXPECT_EQ(Hex(out), "52 02 C3 28");
  ASSERT_FALSE(RuntimeLog::Lines().empty());
  EXPECT_NE(RuntimeLog::Lines()[0].find("Common.device_id"), std::string::npos)
      << RuntimeLog::Lines()[0];

  RuntimeLog::Lines().clear();
  CaptureEventInfoMessage capture;
  capture.set_message(Bytes({0xFF}));
  EXPECT_EQ(Hex(Serialize(capture)), "C2 4A 01 FF");
  ASSERT_FALSE(RuntimeLog::Lines().empty());
  EXPECT_NE(RuntimeLog::Lines()[0].find("CaptureEventInfoMessage.message"),
            std::string::npos);
}

TEST(TelemetrySchemaTest, MergeOverwritesOnlyFieldsSetInTheSource) {
  Common target;
  target.set_device_id("x");
  target.set_rtc_app_id("app");
  target.add_room_info_lists()->set_room_id("a");

  Common unset_source;
  target.MergeFrom(unset_source);
  EXPECT_EQ(target.device_id(), "x");

  Common empty_source;
  empty_source.set_device_id("");
  empty_source.add_room_info_lists()->set_room_id("b");
  target.MergeFrom(empty_source);
  EXPECT_TRUE(target.has_device_id());
  EXPECT_EQ(target.device_id(), "");
  EXPECT_EQ(target.rtc_app_id(), "app");
  ASSERT_EQ(target.room_info_lists_size(), 2);
  EXPECT_EQ(target.room_info_lists(1).room_id(), "b");

  // Embedded records merge field by field, also when the same field arrives
  // twice in one input.
  MessageInRtcTaskStatisticsMessage tasks;
  tasks.mutable_max_pickup_time()->set_thread_name("worker");
  tasks.mutable_max_pickup_time()->set_pickup_time(7);
  MessageInRtcTaskStatisticsMessage later;
  later.mutable_max_pickup_time()->set_pickup_time(9);
  later.mutable_max_execute_time()->set_from("a.cc:1");
  tasks.MergeFrom(later);
  EXPECT_EQ(tasks.max_pickup_time().thread_name(), "worker");
  EXPECT_EQ(tasks.max_pickup_time().pickup_time(), 9);
  EXPECT_EQ(tasks.max_execute_time().from(), "a.cc:1");

  MessageInRtcTaskStatisticsMessage twice;
  // 820 {821: "w"}, 820 {822: 5}
  ASSERT_TRUE(
      twice.ParseFromString(Bytes({0xA2, 0x33, 0x04, 0xAA, 0x33, 0x01, 0x77,
                                   0xA2, 0x33, 0x03, 0xB0, 0x33, 0x05})));
  EXPECT_EQ(twice.max_pickup_time().thread_name(), "w");
  EXPECT_EQ(twice.max_pickup_time().pickup_time(), 5);
  EXPECT_FALSE(twice.has_max_execute_time());
  EXPECT_EQ(Hex(Serialize(twice)), "A2 33 07 AA 33 01 77 B0 33 05");
}

TEST(TelemetrySchemaTest, CopyOntoItselfCopyAndSwap) {
  Common m;
  m.set_event_key(COMMON_EVENTKEY_RTC_ERROR);
  m.set_rom_version("");
  m.add_multi_link_status(COMMON_MULTILINK_DISABLE);
  ASSERT_TRUE(m.MergeFromString(Bytes({0xC0, 0x38, 0x01})));
  const std::string before = Serialize(m);
  m.CopyFrom(m);
  EXPECT_EQ(Serialize(m), before);

  Common copy(m);
  EXPECT_EQ(Serialize(copy), before);
  Common other;
  other.set_os(COMMON_OS_LINUX);
  copy.Swap(&other);
  EXPECT_EQ(Hex(Serialize(copy)), "70 05");
  EXPECT_EQ(Serialize(other), before);
  EXPECT_EQ(m.GetTypeName(), "Common");
  EXPECT_EQ(RoomInfo().GetTypeName(), "RoomInfo");
  EXPECT_EQ(PerfControlInfoMessage().GetTypeName(), "PerfControlInfoMessage");
}

TEST(TelemetrySchemaTest, ArenaMessagesEncodeLikeHeapMessages) {
  Common heap;
  heap.set_device_id("device");
  heap.add_room_info_lists()->set_room_id("r1");
  heap.add_multi_link_status(COMMON_MULTILINK_ENABLE);
  ASSERT_TRUE(heap.MergeFromString(Bytes({0xC0, 0x38, 0x01})));
  const std::string expected = Serialize(heap);

  google::protobuf::Arena arena;
  Common* on_arena = google::protobuf::Arena::CreateMessage<Common>(&arena);
  ASSERT_TRUE(on_arena->ParseFromString(expected));
  EXPECT_EQ(on_arena->GetArena(), &arena);
  EXPECT_EQ(Serialize(*on_arena), expected);

  // Another message of the same type, empty, on the arena or the heap.
  google::protobuf::MessageLite* another = on_arena->New(&arena);
  EXPECT_EQ(another->GetTypeName(), "Common");
  EXPECT_EQ(another->ByteSizeLong(), 0u);
  std::unique_ptr<google::protobuf::MessageLite> owned(heap.New());
  EXPECT_EQ(owned->ByteSizeLong(), 0u);

  // Swapping across an arena and the heap exchanges whole contents.
  Common other;
  other.set_os(COMMON_OS_MAC);
  on_arena->Swap(&other);
  EXPECT_EQ(Hex(Serialize(*on_arena)), "70 04");
  EXPECT_EQ(Serialize(other), expected);
}

// The three generated helpers of each enumeration.
TEST(TelemetrySchemaTest, EnumerationHelpers) {
  EXPECT_FALSE(EventKey_IsValid(4));
  EXPECT_EQ(EventKey_Name(static_cast<EventKey>(4)), "");
  EXPECT_TRUE(EventKey_IsValid(78));
  EXPECT_EQ(EventKey_Name(COMMON_EVENTKEY_VAE_API_CALL),
            "COMMON_EVENTKEY_VAE_API_CALL");
  EXPECT_EQ(CommonReportVersion_Name(COMMON_REPORTVERSION_5),
            "COMMON_REPORTVERSION_5");
  EXPECT_EQ(static_cast<int>(COMMON_REPORTVERSION_5), 0);
  EXPECT_EQ(CommonReportVersion_Name(static_cast<CommonReportVersion>(5)), "");
  EXPECT_EQ(RtcIcmpPingEventPingResult_Name(
                static_cast<RtcIcmpPingEventPingResult>(7)),
            "RTCICMPPINGEVENT_PINGRESULT_255");
  EXPECT_EQ(RtcIcmpPingEventPingResult_Name(
                static_cast<RtcIcmpPingEventPingResult>(255)),
            "");
  EXPECT_EQ(RtcSignalingSignalingEvent_Name(
                static_cast<RtcSignalingSignalingEvent>(77)),
            "");
  EXPECT_TRUE(RtcPublishDirection_IsValid(0));
  EXPECT_FALSE(RtcPublishDirection_IsValid(1));
  EXPECT_FALSE(RtcPublishDirection_IsValid(-1));
  EXPECT_EQ(StreamsInfoStreamIndex_Name(STREAMSINFO_STREAMINDEX_INDEX_SCREEN),
            "STREAMSINFO_STREAMINDEX_INDEX_SCREEN");

  struct ParseCase {
    const char* text;
    std::function<bool(const std::string&, int*)> parse;
    bool found;
    int value;
  };
  auto os = [](const std::string& t, int* out) {
    CommonOs v = static_cast<CommonOs>(*out);
    bool ok = CommonOs_Parse(t, &v);
    *out = v;
    return ok;
  };
  auto thermal = [](const std::string& t, int* out) {
    PerformanceInfoThermalState v =
        static_cast<PerformanceInfoThermalState>(*out);
    bool ok = PerformanceInfoThermalState_Parse(t, &v);
    *out = v;
    return ok;
  };
  auto mapping = [](const std::string& t, int* out) {
    P2pNatProbeEventMappingType v =
        static_cast<P2pNatProbeEventMappingType>(*out);
    bool ok = P2pNatProbeEventMappingType_Parse(t, &v);
    *out = v;
    return ok;
  };
  auto ping = [](const std::string& t, int* out) {
    RtcIcmpPingEventPingResult v =
        static_cast<RtcIcmpPingEventPingResult>(*out);
    bool ok = RtcIcmpPingEventPingResult_Parse(t, &v);
    *out = v;
    return ok;
  };
  auto capture = [](const std::string& t, int* out) {
    CaptureEventInfoType v = static_cast<CaptureEventInfoType>(*out);
    bool ok = CaptureEventInfoType_Parse(t, &v);
    *out = v;
    return ok;
  };
  auto download = [](const std::string& t, int* out) {
    RtcResourceDownloadEventType v =
        static_cast<RtcResourceDownloadEventType>(*out);
    bool ok = RtcResourceDownloadEventType_Parse(t, &v);
    *out = v;
    return ok;
  };
  auto ice = [](const std::string& t, int* out) {
    RtcIceStateIceState v = static_cast<RtcIceStateIceState>(*out);
    bool ok = RtcIceStateIceState_Parse(t, &v);
    *out = v;
    return ok;
  };
  const ParseCase cases[] = {
      {"COMMON_OS_MAC", os, true, 4},
      {"common_os_mac", os, false, 0},
      {"COMMON_OS_", os, false, 0},
      {"", os, false, 0},
      {"COMMON_OS_MAC ", os, false, 0},
      {"PERFORMANCEINFO_THERMALSTATE_UNKNWON", thermal, true, 4},
      {"PERFORMANCEINFO_THERMALSTATE_UNKNOWN", thermal, false, 0},
      {"P2PNATPROBEEVENT_MAPINGTYPE_EIM", mapping, true, 1},
      {"P2PNATPROBEEVENT_MAPPINGTYPE_EIM", mapping, false, 0},
      {"RTCICMPPINGEVENT_PINGRESULT_255", ping, true, 7},
      {"CAPTUREEVENTINFO_TYPE_QZCAMERA", capture, true, 5},
      {"RTCRESOURCEDOWNLOAD_EVENTTYPE_FERROW", download, true, 1},
      {"RTCICESTATE_ICESTATE_ICETIMEOUT_MEDIACONNTECTED", ice, true, 7},
      {"RTCICESTATE_ICESTATE_ICETIMEOUT_MEDIACONNECTED", ice, false, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const int kUntouched = 99;
    int out = kUntouched;
    EXPECT_EQ(c.parse(c.text, &out), c.found);
    EXPECT_EQ(out, c.found ? c.value : kUntouched);
  }
}

// Malformed octets fail the parse or are kept as unknown fields, never
// crash.
TEST(TelemetrySchemaTest, MalformedInputFailsCleanly) {
  struct Case {
    const char* what;
    std::vector<int> in;
    bool parses;
  };
  RuntimeLog quiet;
  const Case cases[] = {
      {"truncated varint", {0x48, 0x80}, false},
      {"truncated tag", {0x92}, false},
      {"length beyond the end", {0x52, 0x05, 0x41}, false},
      {"huge length", {0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false},
      {"varint of eleven octets",
       {0x48, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       false},
      {"group not closed", {0xC3, 0x38, 0x48, 0x01}, false},
      {"end group without start", {0x4C}, false},
      {"room list entry truncated", {0xEA, 0x37, 0x05, 0xF2, 0x37}, false},
      {"room list entry with bad UTF-8",
       {0xEA, 0x37, 0x04, 0xF2, 0x37, 0x01, 0xC3},
       false},
      {"closed group kept", {0xC3, 0x38, 0x48, 0x01, 0xC4, 0x38}, true},
      {"wire type 1 for an enum", {0x71, 1, 2, 3, 4, 5, 6, 7, 8}, true},
      {"wire type 5 for a string", {0x55, 1, 2, 3, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Common m;
    EXPECT_EQ(m.ParseFromString(Bytes(c.in)), c.parses);
    if (c.parses) {
      EXPECT_EQ(Serialize(m), Bytes(c.in));
    }
  }
}

}  // namespace telemetry_schema_test
}  // namespace vexo
