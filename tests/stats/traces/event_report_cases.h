// The event-report functions as a table: one case per function with
// distinct argument values (numbers carry their field number, texts their
// name and the row), the writer call it must make and the arguments that
// call carries. Shared by the tests of the recording and the serialising
// writer.
#ifndef TESTS_STATS_TRACES_EVENT_REPORT_CASES_H_
#define TESTS_STATS_TRACES_EVENT_REPORT_CASES_H_

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "stats/dc_message_stats.h"
#include "stats/stream_stats/stream_stats_record.h"
#include "stats/traces/event_reports.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {
namespace event_report_cases {

// The records and lists handed to the functions that take them.
struct Fixtures {
  MediaStartInfoArgs mediaStartEventArgs;
  FirstFrameEventArgs firstFrameEventArgs;
  CaptureEventInfoArgs captureEventArgs;
  TransportEventArgs transportEventArgs;
  WorstTaskPair worstTaskPair;
  PerformanceValues performanceValues;
  PerfControllerStates perfControllerStates;
  StreamStatsRecord stream_record;
  std::vector<MuteInfoArgs> MuteInfoArgs_list;
  std::vector<QueueTaskStatsRecord> QueueTaskStatsRecord_list;
  std::vector<DcUserMessageEntry> DcUserMessageEntry_list;
  std::vector<DcRoomMessageEntry> DcRoomMessageEntry_list;
};

// An expected argument of which only the type is compared.
struct TypeOnly {
  std::type_index type;
};
template <typename T>
inline std::any Typed() {
  return std::any(TypeOnly{std::type_index(typeid(T))});
}

// Equal type and, for the plain kinds, equal value.
inline ::testing::AssertionResult SameArg(const std::any& expected,
                                          const std::any& actual) {
  if (const TypeOnly* only = std::any_cast<TypeOnly>(&expected)) {
    if (std::type_index(actual.type()) == only->type)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "type " << actual.type().name()
                                         << ", expected " << only->type.name();
  }
  if (expected.type() != actual.type())
    return ::testing::AssertionFailure()
           << "type " << actual.type().name() << ", expected "
           << expected.type().name();
  bool equal = false;
  if (const auto* s = std::any_cast<std::string>(&expected))
    equal = *s == std::any_cast<std::string>(actual);
  else if (const auto* i = std::any_cast<int32_t>(&expected))
    equal = *i == std::any_cast<int32_t>(actual);
  else if (const auto* l = std::any_cast<int64_t>(&expected))
    equal = *l == std::any_cast<int64_t>(actual);
  else if (const auto* b = std::any_cast<bool>(&expected))
    equal = *b == std::any_cast<bool>(actual);
  else if (const auto* f = std::any_cast<float>(&expected))
    equal = *f == std::any_cast<float>(actual);
  return equal ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << "different value";
}

struct ReportCase {
  const char* operation;
  int32_t event_key;
  const char* room_key;
  std::function<void(const EngineContextRef&, const Fixtures&)> report;
  std::vector<std::any> args;
};

// Every event-report function with distinct values: numbers carry their
// field number, texts their name and the row.
inline std::vector<ReportCase> AllReports() {
  return {
      {"WriteRtcSdkApiCall",
       0,
       "room_0",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSdkApiCall(engine, "room_0", "sdk_api_name_0",
                             int64_t{1099511631320LL}, "message_0");
       },
       {std::any(std::string("sdk_api_name_0")),
        std::any(int64_t{1099511631320LL}),
        std::any(std::string("message_0"))}},
      {"WriteRtcSdkCallback",
       1,
       "room_1",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSdkCallback(engine, "room_1", "sdk_callback_name_1",
                              int64_t{1099511631341LL}, "message_1");
       },
       {std::any(std::string("sdk_callback_name_1")),
        std::any(int64_t{1099511631341LL}),
        std::any(std::string("message_1"))}},
      {"WriteRtcGetConfig",
       2,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcGetConfig(engine, int64_t{1099511631353LL}, "message_2",
                            int64_t{1099511631369LL}, "host_2", int32_t{1549},
                            "config_id_2", true);
       },
       {std::any(int64_t{1099511631353LL}), std::any(std::string("message_2")),
        std::any(int64_t{1099511631369LL}), std::any(std::string("host_2")),
        std::any(int32_t{1549}), std::any(std::string("config_id_2")),
        std::any(true)}},
      {"WriteRtcGetConfigPhase",
       3,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcGetConfigPhase(engine, int32_t{1551}, "message_3", "host_3",
                                 int64_t{1099511631419LL}, "config_id_3",
                                 "proxy_server_3", int32_t{2829}, true);
       },
       {std::any(int32_t{1551}), std::any(std::string("message_3")),
        std::any(std::string("host_3")), std::any(int64_t{1099511631419LL}),
        std::any(std::string("config_id_3")),
        std::any(std::string("proxy_server_3")), std::any(int32_t{2829}),
        std::any(true)}},
      {"WriteRtcReconnect",
       6,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcReconnect(engine, int64_t{1099511631570LL}, int32_t{1630},
                            "stream_id_4", "stream_user_id_4", "reconnect_id_4",
                            int32_t{1646}, "pc_session_id_4");
       },
       {std::any(int64_t{1099511631570LL}), std::any(int32_t{1630}),
        std::any(std::string("stream_id_4")),
        std::any(std::string("stream_user_id_4")),
        std::any(std::string("reconnect_id_4")), std::any(int32_t{1646}),
        std::any(std::string("pc_session_id_4"))}},
      {"WriteRtcReconnected",
       7,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcReconnected(engine, int32_t{1647}, "stream_id_5",
                              "stream_user_id_5", "reconnect_id_5",
                              int32_t{1663}, "pc_session_id_5",
                              int64_t{1099511631667LL});
       },
       {std::any(int32_t{1647}), std::any(std::string("stream_id_5")),
        std::any(std::string("stream_user_id_5")),
        std::any(std::string("reconnect_id_5")), std::any(int32_t{1663}),
        std::any(std::string("pc_session_id_5")),
        std::any(int64_t{1099511631667LL})}},
      {"WriteRtcGetAccess",
       8,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcGetAccess(engine, int64_t{1099511631668LL}, "message_6",
                            int64_t{1099511631684LL}, int32_t{1680}, "host_6",
                            "httpdns_ip_6", "config_id_6", "group_config_id_6",
                            "connect_session_id_6", false, true);
       },
       {std::any(int64_t{1099511631668LL}), std::any(std::string("message_6")),
        std::any(int64_t{1099511631684LL}), std::any(int32_t{1680}),
        std::any(std::string("host_6")), std::any(std::string("httpdns_ip_6")),
        std::any(std::string("config_id_6")),
        std::any(std::string("group_config_id_6")),
        std::any(std::string("connect_session_id_6")), std::any(false),
        std::any(true)}},
      {"WriteRtcGetAccessPhase",
       9,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcGetAccessPhase(engine, "message_7", int32_t{1702},
                                 int64_t{1099511631754LL}, "host_7",
                                 "httpdns_ip_7", false, "config_id_7",
                                 "group_config_id_7", "connect_session_id_7",
                                 "proxy_server_7", int32_t{2839}, true);
       },
       {std::any(std::string("message_7")), std::any(int32_t{1702}),
        std::any(int64_t{1099511631754LL}), std::any(std::string("host_7")),
        std::any(std::string("httpdns_ip_7")), std::any(false),
        std::any(std::string("config_id_7")),
        std::any(std::string("group_config_id_7")),
        std::any(std::string("connect_session_id_7")),
        std::any(std::string("proxy_server_7")), std::any(int32_t{2839}),
        std::any(true)}},
      {"WriteRtcPreIceState",
       10,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcPreIceState(engine, "message_8", int32_t{1729}, "server_ip_8",
                              "connection_id_8", "connect_session_id_8",
                              "proxy_server_8");
       },
       {std::any(std::string("message_8")), std::any(int32_t{1729}),
        std::any(std::string("server_ip_8")),
        std::any(std::string("connection_id_8")),
        std::any(std::string("connect_session_id_8")),
        std::any(std::string("proxy_server_8"))}},
      {"WriteRtcPreIce",
       11,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcPreIce(engine, "message_9", int32_t{1744},
                         int64_t{1099511631852LL}, int64_t{1099511631860LL},
                         "server_ip_9", "connection_id_9",
                         "group_connection_id_9", "connect_session_id_9", false,
                         false, false, int32_t{3965}, true);
       },
       {std::any(std::string("message_9")), std::any(int32_t{1744}),
        std::any(int64_t{1099511631852LL}), std::any(int64_t{1099511631860LL}),
        std::any(std::string("server_ip_9")),
        std::any(std::string("connection_id_9")),
        std::any(std::string("group_connection_id_9")),
        std::any(std::string("connect_session_id_9")), std::any(false),
        std::any(false), std::any(false), std::any(int32_t{3965}),
        std::any(true)}},
      {"WriteRtcPreConnection",
       12,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcPreConnection(engine, "message_10", int32_t{1777},
                                int64_t{1099511631929LL},
                                "connect_session_id_10", true, true, false);
       },
       {std::any(std::string("message_10")), std::any(int32_t{1777}),
        std::any(int64_t{1099511631929LL}),
        std::any(std::string("connect_session_id_10")), std::any(true),
        std::any(true), std::any(false)}},
      {"WriteRtcNodeChange",
       13,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcNodeChange(engine, int64_t{1099511631955LL}, "message_11",
                             "reason_11", "server_ip_11", "connection_id_11",
                             "connect_session_id_11");
       },
       {std::any(int64_t{1099511631955LL}), std::any(std::string("message_11")),
        std::any(std::string("reason_11")),
        std::any(std::string("server_ip_11")),
        std::any(std::string("connection_id_11")),
        std::any(std::string("connect_session_id_11"))}},
      {"WriteRtcReportPreIceResult",
       14,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcReportPreIceResult(engine, int64_t{1099511631997LL},
                                     "message_12", "host_12");
       },
       {std::any(int64_t{1099511631997LL}), std::any(std::string("message_12")),
        std::any(std::string("host_12"))}},
      {"WriteRtcIcmpPingEvent",
       15,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcIcmpPingEvent(engine, int32_t{1818}, "ping_host_13",
                                "ping_ip_13", int64_t{1099511632042LL}, 610.5f);
       },
       {std::any(int32_t{1818}), std::any(std::string("ping_host_13")),
        std::any(std::string("ping_ip_13")), std::any(int64_t{1099511632042LL}),
        std::any(610.5f)}},
      {"WriteRtcSignalingMsgError",
       17,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSignalingMsgError(engine, int64_t{1099511632081LL},
                                    "message_14", int32_t{1853});
       },
       {std::any(int64_t{1099511632081LL}), std::any(std::string("message_14")),
        std::any(int32_t{1853})}},
      {"WriteRtcSignalingSendFeedback",
       18,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSignalingSendFeedback(engine, int64_t{1099511632102LL},
                                        "message_15");
       },
       {std::any(int64_t{1099511632102LL}),
        std::any(std::string("message_15"))}},
      {"WriteRtcSignaling",
       19,
       "room_16",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSignaling(engine, "room_16", int64_t{1099511632117LL},
                            "message_16", int32_t{1869}, "signaling_type_16",
                            "pc_session_id_16", "stream_id_16",
                            "stream_user_id_16", int32_t{1889},
                            int64_t{1099511632181LL}, int32_t{3010}, false,
                            "audio_session_id_16");
       },
       {std::any(int64_t{1099511632117LL}), std::any(std::string("message_16")),
        std::any(int32_t{1869}), std::any(std::string("signaling_type_16")),
        std::any(std::string("pc_session_id_16")),
        std::any(std::string("stream_id_16")),
        std::any(std::string("stream_user_id_16")), std::any(int32_t{1889}),
        std::any(int64_t{1099511632181LL}), std::any(int32_t{3010}),
        std::any(false), std::any(std::string("audio_session_id_16"))}},
      {"WriteRtcJoinRoom",
       20,
       "room_17",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcJoinRoom(engine, "room_17", int64_t{1099511632201LL},
                           "deviceModel_17", "deviceManufacturer_17",
                           int64_t{1099511632232LL});
       },
       {std::any(int64_t{1099511632201LL}),
        std::any(std::string("deviceModel_17")),
        std::any(std::string("deviceManufacturer_17")),
        std::any(int64_t{1099511632232LL})}},
      {"WriteRtcLeaveRoom",
       21,
       "room_18",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcLeaveRoom(engine, "room_18", int64_t{1099511632250LL},
                            "message_18", int64_t{1099511632266LL});
       },
       {std::any(int64_t{1099511632250LL}), std::any(std::string("message_18")),
        std::any(int64_t{1099511632266LL})}},
      {"WriteRtcBeginCreateOffer",
       22,
       "room_19",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcBeginCreateOffer(engine, "room_19", int32_t{1927},
                                   "stream_id_19", "stream_user_id_19",
                                   "pc_session_id_19", false);
       },
       {std::any(int32_t{1927}), std::any(std::string("stream_id_19")),
        std::any(std::string("stream_user_id_19")),
        std::any(std::string("pc_session_id_19")), std::any(false)}},
      {"WriteRtcCreateOffer",
       23,
       "room_20",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcCreateOffer(engine, "room_20", int64_t{1099511632299LL},
                              int32_t{1946}, "stream_id_20",
                              "stream_user_id_20", "pc_session_id_20",
                              int64_t{1099511632346LL}, true);
       },
       {std::any(int64_t{1099511632299LL}), std::any(int32_t{1946}),
        std::any(std::string("stream_id_20")),
        std::any(std::string("stream_user_id_20")),
        std::any(std::string("pc_session_id_20")),
        std::any(int64_t{1099511632346LL}), std::any(true)}},
      {"WriteRtcSetDescription",
       24,
       "room_21",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSetDescription(
             engine, "room_21", int64_t{1099511632348LL}, "message_21",
             int32_t{1968}, int32_t{1972}, "stream_id_21", "stream_user_id_21",
             "pc_session_id_21", int64_t{1099511632404LL}, "media_server_ip_21",
             true, "audio_session_id_21");
       },
       {std::any(int64_t{1099511632348LL}), std::any(std::string("message_21")),
        std::any(int32_t{1968}), std::any(int32_t{1972}),
        std::any(std::string("stream_id_21")),
        std::any(std::string("stream_user_id_21")),
        std::any(std::string("pc_session_id_21")),
        std::any(int64_t{1099511632404LL}),
        std::any(std::string("media_server_ip_21")), std::any(true),
        std::any(std::string("audio_session_id_21"))}},
      {"WriteRtcRecvAnswer",
       25,
       "room_22",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcRecvAnswer(
             engine, "room_22", int64_t{1099511632411LL}, int32_t{1991},
             int64_t{1099511632427LL}, int32_t{2002}, "stream_id_22",
             "stream_user_id_22", "pc_session_id_22", int64_t{1099511632474LL},
             "media_server_ip_22", false, "audio_session_id_22");
       },
       {std::any(int64_t{1099511632411LL}), std::any(int32_t{1991}),
        std::any(int64_t{1099511632427LL}), std::any(int32_t{2002}),
        std::any(std::string("stream_id_22")),
        std::any(std::string("stream_user_id_22")),
        std::any(std::string("pc_session_id_22")),
        std::any(int64_t{1099511632474LL}),
        std::any(std::string("media_server_ip_22")), std::any(false),
        std::any(std::string("audio_session_id_22"))}},
      {"WriteRtcPublish",
       26,
       "room_23",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcPublish(engine, "room_23", int64_t{1099511632481LL},
                          "message_23", "stream_id_23", "stream_user_id_23",
                          int32_t{2033}, "pc_session_id_23",
                          int64_t{1099511632529LL}, int32_t{2045},
                          "media_server_ip_23", false);
       },
       {std::any(int64_t{1099511632481LL}), std::any(std::string("message_23")),
        std::any(std::string("stream_id_23")),
        std::any(std::string("stream_user_id_23")), std::any(int32_t{2033}),
        std::any(std::string("pc_session_id_23")),
        std::any(int64_t{1099511632529LL}), std::any(int32_t{2045}),
        std::any(std::string("media_server_ip_23")), std::any(false)}},
      {"WriteRtcSubscribe",
       27,
       "room_24",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSubscribe(engine, "room_24", int64_t{1099511632558LL},
                            "message_24", "stream_id_24", "stream_user_id_24",
                            int32_t{2066}, "pc_session_id_24",
                            int64_t{1099511632606LL}, int32_t{2078},
                            "media_server_ip_24", true, "audio_session_id_24");
       },
       {std::any(int64_t{1099511632558LL}), std::any(std::string("message_24")),
        std::any(std::string("stream_id_24")),
        std::any(std::string("stream_user_id_24")), std::any(int32_t{2066}),
        std::any(std::string("pc_session_id_24")),
        std::any(int64_t{1099511632606LL}), std::any(int32_t{2078}),
        std::any(std::string("media_server_ip_24")), std::any(true),
        std::any(std::string("audio_session_id_24"))}},
      {"WriteFirstRemoteAudioRender",
       28,
       "room_25",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportFirstRemoteAudioRender(engine, "room_25", "stream_id_25",
                                      "stream_user_id_25", "pc_session_id_25",
                                      int64_t{1099511632659LL}, true,
                                      "audio_session_id_25");
       },
       {std::any(std::string("stream_id_25")),
        std::any(std::string("stream_user_id_25")),
        std::any(std::string("pc_session_id_25")),
        std::any(int64_t{1099511632659LL}), std::any(true),
        std::any(std::string("audio_session_id_25"))}},
      {"WriteFirstRemoteVideoRender",
       29,
       "room_26",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportFirstRemoteVideoRender(engine, "room_26", "stream_id_26",
                                      "stream_user_id_26", "pc_session_id_26",
                                      int64_t{1099511632687LL}, false);
       },
       {std::any(std::string("stream_id_26")),
        std::any(std::string("stream_user_id_26")),
        std::any(std::string("pc_session_id_26")),
        std::any(int64_t{1099511632687LL}), std::any(false)}},
      {"WriteRtcIceState",
       30,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcIceState(engine, int64_t{1099511632690LL}, "message_27",
                           int32_t{2114}, int32_t{2118}, "stream_id_27",
                           "stream_user_id_27", "pc_session_id_27",
                           "peer_connection_id_27", int64_t{1099511632754LL},
                           "media_server_ip_27", "ice_config_27",
                           "proxy_server_27");
       },
       {std::any(int64_t{1099511632690LL}), std::any(std::string("message_27")),
        std::any(int32_t{2114}), std::any(int32_t{2118}),
        std::any(std::string("stream_id_27")),
        std::any(std::string("stream_user_id_27")),
        std::any(std::string("pc_session_id_27")),
        std::any(std::string("peer_connection_id_27")),
        std::any(int64_t{1099511632754LL}),
        std::any(std::string("media_server_ip_27")),
        std::any(std::string("ice_config_27")),
        std::any(std::string("proxy_server_27"))}},
      {"WriteRtcPublishStat",
       33,
       "room_28",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcPublishStat(engine, "room_28", int32_t{2161}, int32_t{2165},
                              int32_t{2169}, int32_t{2173},
                              int64_t{1099511632849LL}, int32_t{2181});
       },
       {std::any(int32_t{2161}), std::any(int32_t{2165}),
        std::any(int32_t{2169}), std::any(int32_t{2173}),
        std::any(int64_t{1099511632849LL}), std::any(int32_t{2181})}},
      {"WriteRtcPublishFail",
       34,
       "room_29",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcPublishFail(engine, "room_29", int32_t{2179},
                              "pc_session_id_29", int64_t{1099511632875LL},
                              int32_t{2191}, int32_t{2195});
       },
       {std::any(int32_t{2179}), std::any(std::string("pc_session_id_29")),
        std::any(int64_t{1099511632875LL}), std::any(int32_t{2191}),
        std::any(int32_t{2195})}},
      {"WriteRtcSubscribeStat",
       35,
       "room_30",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSubscribeStat(engine, "room_30", int32_t{2200}, int32_t{2204},
                                int32_t{2208}, int64_t{1099511632932LL},
                                int32_t{2216}, "stream_user_id_30");
       },
       {std::any(int32_t{2200}), std::any(int32_t{2204}),
        std::any(int32_t{2208}), std::any(int64_t{1099511632932LL}),
        std::any(int32_t{2216}), std::any(std::string("stream_user_id_30"))}},
      {"WriteRtcSubscribeFail",
       36,
       "room_31",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSubscribeFail(engine, "room_31", "stream_id_31",
                                "stream_user_id_31", "pc_session_id_31",
                                int64_t{1099511632974LL}, int32_t{2234},
                                int32_t{2238});
       },
       {std::any(std::string("stream_id_31")),
        std::any(std::string("stream_user_id_31")),
        std::any(std::string("pc_session_id_31")),
        std::any(int64_t{1099511632974LL}), std::any(int32_t{2234}),
        std::any(int32_t{2238})}},
      {"WriteMediaStartProcess",
       37,
       "room_32",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportMediaStartProcess(engine, "room_32", f.mediaStartEventArgs,
                                 "stream_id_32", int32_t{2247}, int32_t{3193},
                                 "pc_session_id_32");
       },
       {Typed<MediaStartInfoArgs>(), std::any(std::string("stream_id_32")),
        std::any(int32_t{2247}), std::any(int32_t{3193}),
        std::any(std::string("pc_session_id_32"))}},
      {"WriteRtcAudioDevice",
       40,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcAudioDevice(engine, int32_t{2262}, "message_33",
                              int64_t{1099511633070LL});
       },
       {std::any(int32_t{2262}), std::any(std::string("message_33")),
        std::any(int64_t{1099511633070LL})}},
      {"WriteRtcPermission",
       41,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcPermission(engine, int32_t{2271}, int32_t{2275},
                             int32_t{2279});
       },
       {std::any(int32_t{2271}), std::any(int32_t{2275}),
        std::any(int32_t{2279})}},
      {"WriteRtcTaskStatistics",
       42,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcTaskStatistics(engine, f.QueueTaskStatsRecord_list,
                                 f.worstTaskPair, int64_t{1099511633119LL},
                                 int64_t{1099511633127LL}, "media_server_ip_35",
                                 760.5f, 761.5f, 762.5f);
       },
       {Typed<std::vector<QueueTaskStatsRecord>>(), Typed<WorstTaskPair>(),
        std::any(760.5f), std::any(761.5f), std::any(762.5f),
        std::any(int64_t{1099511633119LL}), std::any(int64_t{1099511633127LL}),
        std::any(std::string("media_server_ip_35"))}},
      {"WriteRtcTransportStatistics",
       43,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcTransportStatistics(engine, f.transportEventArgs,
                                      "media_server_ip_36");
       },
       {Typed<TransportEventArgs>(),
        std::any(std::string("media_server_ip_36"))}},
      {"WriteRtcMediaStatistics",
       44,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcMediaStatistics(engine, f.stream_record, f.performanceValues,
                                  f.perfControllerStates, "media_server_ip_37",
                                  768.5f, 769.5f, 770.5f);
       },
       {Typed<StreamStatsSlots>(), Typed<PerformanceValues>(),
        Typed<PerfControllerStates>(),
        std::any(std::string("media_server_ip_37")), std::any(768.5f),
        std::any(769.5f), std::any(770.5f)}},
      {"WriteRtcMessageStatistics",
       45,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcMessageStatistics(engine, f.DcUserMessageEntry_list,
                                    f.DcRoomMessageEntry_list,
                                    "media_server_ip_38");
       },
       {Typed<std::vector<DcUserMessageEntry>>(),
        Typed<std::vector<DcRoomMessageEntry>>(),
        std::any(std::string("media_server_ip_38"))}},
      {"WriteRtcError",
       46,
       "room_39",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcError(engine, "room_39", "message_39",
                        int64_t{1099511633196LL});
       },
       {std::any(std::string("message_39")),
        std::any(int64_t{1099511633196LL})}},
      {"WriteRtcInvokeStatus",
       47,
       "room_40",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcInvokeStatus(engine, "room_40", "message_40",
                               int64_t{1099511633210LL}, "sdk_api_name_40",
                               "stream_id_40", int64_t{1099511633234LL});
       },
       {std::any(std::string("message_40")), std::any(int64_t{1099511633210LL}),
        std::any(std::string("sdk_api_name_40")),
        std::any(std::string("stream_id_40")),
        std::any(int64_t{1099511633234LL})}},
      {"WriteAudioDeviceEvent",
       49,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportAudioDeviceEvent(engine, "message_41", int64_t{1099511633251LL},
                                "sdk_api_name_41");
       },
       {std::any(std::string("message_41")), std::any(int64_t{1099511633251LL}),
        std::any(std::string("sdk_api_name_41"))}},
      {"WriteRtcCryptError",
       50,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcCryptError(engine, int32_t{2352}, int32_t{2356},
                             int32_t{2360}, int32_t{2364});
       },
       {std::any(int32_t{2352}), std::any(int32_t{2356}),
        std::any(int32_t{2360}), std::any(int32_t{2364})}},
      {"WriteRtcFirstFrame",
       51,
       "room_43",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcFirstFrame(engine, "room_43", f.firstFrameEventArgs);
       },
       {Typed<FirstFrameEventArgs>()}},
      {"WriteRtcMuteRemote",
       52,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcMuteRemote(engine, f.MuteInfoArgs_list, int32_t{2407});
       },
       {Typed<std::vector<MuteInfoArgs>>(), std::any(int32_t{2407})}},
      {"WriteSdkInitEngine",
       53,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportSdkInitEngine(engine, int64_t{1099511633453LL}, int32_t{2437},
                             int32_t{4331});
       },
       {std::any(int64_t{1099511633453LL}), std::any(int32_t{2437}),
        std::any(int32_t{4331})}},
      {"WriteJoinRoom",
       54,
       "room_46",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportJoinRoom(engine, "room_46", int32_t{2440},
                        int64_t{1099511633476LL}, false, int32_t{2452},
                        int32_t{3692}, true, int64_t{1099511637835LL}, true);
       },
       {std::any(int32_t{2440}), std::any(int64_t{1099511633476LL}),
        std::any(false), std::any(int32_t{2452}), std::any(int32_t{3692}),
        std::any(true), std::any(int64_t{1099511637835LL}), std::any(true)}},
      {"WriteRtcUdpProxy",
       55,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcUdpProxy(engine, "proxy_server_47", int32_t{2842});
       },
       {std::any(std::string("proxy_server_47")), std::any(int32_t{2842})}},
      {"WriteP2pConnectionStatus",
       57,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportP2pConnectionStatus(engine, "peer_user_id_48", int32_t{2914},
                                   int64_t{1099511634582LL}, "message_48",
                                   int32_t{2918});
       },
       {std::any(std::string("peer_user_id_48")), std::any(int32_t{2914}),
        std::any(int64_t{1099511634582LL}), std::any(std::string("message_48")),
        std::any(int32_t{2918})}},
      {"WriteP2pConnectClosed",
       58,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportP2pConnectClosed(engine, true, "message_49");
       },
       {std::any(true), std::any(std::string("message_49"))}},
      {"WriteRtcDeviceError",
       59,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcDeviceError(
             engine, int32_t{3105}, int32_t{3109}, int32_t{3113}, int32_t{3117},
             "system_api_50", "call_parameters_50", "location_50", "message_50",
             "media_device_id_50", "media_device_name_50",
             int64_t{1099511636487LL}, int32_t{3743}, "event_session_id_50",
             "device_pid_50", "device_vid_50", int32_t{3801}, int32_t{4117});
       },
       {std::any(int32_t{3105}), std::any(int32_t{3109}),
        std::any(int32_t{3113}), std::any(int32_t{3117}),
        std::any(std::string("system_api_50")),
        std::any(std::string("call_parameters_50")),
        std::any(std::string("location_50")),
        std::any(std::string("message_50")),
        std::any(std::string("media_device_id_50")),
        std::any(std::string("media_device_name_50")),
        std::any(int64_t{1099511636487LL}), std::any(int32_t{3743}),
        std::any(std::string("event_session_id_50")),
        std::any(std::string("device_pid_50")),
        std::any(std::string("device_vid_50")), std::any(int32_t{3801}),
        std::any(int32_t{4117})}},
      {"WriteDarEvuroDevice",
       60,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportDarEvuroDevice(engine, "media_device_id_51",
                              "media_device_name_51");
       },
       {std::any(std::string("media_device_id_51")),
        std::any(std::string("media_device_name_51"))}},
      {"WriteDarEvuroCaptureEvent",
       61,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportDarEvuroCaptureEvent(engine, f.captureEventArgs);
       },
       {Typed<CaptureEventInfoArgs>()}},
      {"WriteRtcEncodeFirstFrame",
       62,
       "room_53",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcEncodeFirstFrame(engine, "room_53", f.firstFrameEventArgs);
       },
       {Typed<FirstFrameEventArgs>()}},
      {"WriteRtcFirstFrameEncoded",
       63,
       "room_54",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcFirstFrameEncoded(engine, "room_54", f.firstFrameEventArgs);
       },
       {Typed<FirstFrameEventArgs>()}},
      {"WriteRtcSendFirstPacket",
       64,
       "room_55",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSendFirstPacket(engine, "room_55", f.firstFrameEventArgs);
       },
       {Typed<FirstFrameEventArgs>()}},
      {"WriteRtcRecvFirstPacket",
       65,
       "room_56",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcRecvFirstPacket(engine, "room_56", f.firstFrameEventArgs);
       },
       {Typed<FirstFrameEventArgs>()}},
      {"WriteRtcRecvFirstFrame",
       66,
       "room_57",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcRecvFirstFrame(engine, "room_57", f.firstFrameEventArgs);
       },
       {Typed<FirstFrameEventArgs>()}},
      {"WriteRtcDecodeFirstFrame",
       67,
       "room_58",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcDecodeFirstFrame(engine, "room_58", f.firstFrameEventArgs);
       },
       {Typed<FirstFrameEventArgs>()}},
      {"WriteRtcInterruptState",
       68,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcInterruptState(engine, int32_t{3744}, int32_t{3748},
                                 int32_t{3752}, int64_t{1099511636935LL});
       },
       {std::any(int32_t{3744}), std::any(int32_t{3748}),
        std::any(int32_t{3752}), std::any(int64_t{1099511636935LL})}},
      {"WriteRtcAudioDeviceEvent",
       69,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcAudioDeviceEvent(
             engine, int32_t{3753}, int32_t{3757}, "event_session_id_60",
             int64_t{1099511636557LL}, int64_t{1099511636565LL}, "message_60",
             "media_device_name_60", "media_device_id_60", "device_vid_60",
             "device_pid_60", int32_t{3793});
       },
       {std::any(int32_t{3753}), std::any(int32_t{3757}),
        std::any(std::string("event_session_id_60")),
        std::any(int64_t{1099511636557LL}), std::any(int64_t{1099511636565LL}),
        std::any(std::string("message_60")),
        std::any(std::string("media_device_name_60")),
        std::any(std::string("media_device_id_60")),
        std::any(std::string("device_vid_60")),
        std::any(std::string("device_pid_60")), std::any(int32_t{3793})}},
      {"WriteRtcSendSignaling",
       70,
       "room_61",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSendSignaling(engine, "room_61", int32_t{3958}, int32_t{3962},
                                int32_t{3966}, int32_t{3970}, int32_t{3974});
       },
       {std::any(int32_t{3958}), std::any(int32_t{3962}),
        std::any(int32_t{3966}), std::any(int32_t{3970}),
        std::any(int32_t{3974})}},
      {"WriteRtcIceWorkerInvoke",
       71,
       "room_62",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcIceWorkerInvoke(engine, "room_62", "connection_id_62");
       },
       {std::any(std::string("connection_id_62"))}},
      {"WriteRtcNetDetectEvent",
       72,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcNetDetectEvent(
             engine, int32_t{4245}, "host_63", int32_t{4253}, "config_id_63",
             "group_config_id_63", int64_t{1099511637721LL}, "reason_63",
             "message_63", int64_t{1099511637745LL});
       },
       {std::any(int32_t{4245}), std::any(std::string("host_63")),
        std::any(int32_t{4253}), std::any(std::string("config_id_63")),
        std::any(std::string("group_config_id_63")),
        std::any(int64_t{1099511637721LL}), std::any(std::string("reason_63")),
        std::any(std::string("message_63")),
        std::any(int64_t{1099511637745LL})}},
      {"WriteRtcMultiLinkState",
       73,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcMultiLinkState(engine, "message_64", int32_t{4321},
                                 "connection_id_64");
       },
       {std::any(std::string("message_64")), std::any(int32_t{4321}),
        std::any(std::string("connection_id_64"))}},
      {"WriteRtcMultiLinkConfig",
       74,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcMultiLinkConfig(engine, "message_65", int32_t{4330});
       },
       {std::any(std::string("message_65")), std::any(int32_t{4330})}},
      {"WriteRtcResourceDownload",
       75,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcResourceDownload(
             engine, "name_66", false, "version_66", "hash_66", "message_66",
             int32_t{4370}, int32_t{4374}, int32_t{4378}, "config_id_66");
       },
       {std::any(std::string("name_66")), std::any(false),
        std::any(std::string("version_66")), std::any(std::string("hash_66")),
        std::any(std::string("message_66")), std::any(int32_t{4370}),
        std::any(int32_t{4374}), std::any(int32_t{4378}),
        std::any(std::string("config_id_66"))}},
      {"WriteP2pNatProbeEvent",
       76,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportP2pNatProbeEvent(engine, int32_t{4548}, int32_t{4552},
                                "maping_probe_addr_67", "filter_probe_addr_67",
                                "p2p_connection_id_67");
       },
       {std::any(int32_t{4548}), std::any(int32_t{4552}),
        std::any(std::string("maping_probe_addr_67")),
        std::any(std::string("filter_probe_addr_67")),
        std::any(std::string("p2p_connection_id_67"))}},
      {"WriteRtcSourceWanted",
       77,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportRtcSourceWanted(engine, int32_t{4593}, int32_t{4597},
                               int32_t{4601}, int32_t{4605}, int32_t{4609},
                               int32_t{4613});
       },
       {std::any(int32_t{4593}), std::any(int32_t{4597}),
        std::any(int32_t{4601}), std::any(int32_t{4605}),
        std::any(int32_t{4609}), std::any(int32_t{4613})}},
      {"WriteVaeApiCall",
       78,
       "",
       [](const EngineContextRef& engine, const Fixtures& f) {
         (void)f;
         ReportVaeApiCall(engine, "sdk_api_name_69", "message_69",
                          "stream_id_69", "stream_name_69", int32_t{4690},
                          int64_t{1099511638722LL});
       },
       {std::any(std::string("sdk_api_name_69")),
        std::any(std::string("message_69")),
        std::any(std::string("stream_id_69")),
        std::any(std::string("stream_name_69")), std::any(int32_t{4690}),
        std::any(int64_t{1099511638722LL})}},
  };
}

}  // namespace event_report_cases
}  // namespace vexo

#endif  // TESTS_STATS_TRACES_EVENT_REPORT_CASES_H_
