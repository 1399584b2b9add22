// The serialising telemetry event writer: the stamps of every record, the
// room entries and the template, the deny checks of events and fields, the
// composite records, the registration records and concurrent callers. The
// records are parsed back with the schema's lite classes.
#include "rtc/util/logsdk/src/serializing_telemetry_event_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace vexo {
namespace serializing_writer_test {

struct Sent {
  int32_t instance_id;
  std::string session_key;
  int32_t event_key;
  std::string record;
};

// Captures what the writer hands over; deny lists and server time are set
// by the test.
class FakeTransport : public TelemetryRecordTransport {
 public:
  bool IsEventDenied(const std::string& app_id, int32_t event_key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return denied_events.count({app_id, event_key}) > 0;
  }
  bool IsFieldDenied(const std::string& app_id,
                     int32_t event_key,
                     int32_t field) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++field_checks;
    return denied_fields.count({app_id, event_key, field}) > 0;
  }
  uint64_t GetServerTimeMs() override { return server_time_ms; }
  void Record(int32_t instance_id,
              const std::string& session_key,
              int32_t event_key,
              std::string record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    records.push_back({instance_id, session_key, event_key, std::move(record)});
  }
  void SendCommon(int32_t instance_id,
                  const std::string& device_id,
                  const std::string& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    commons.push_back({instance_id, device_id, -1, record});
  }
  void SendEngineCreate(int32_t instance_id,
                        const std::string& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    creates.push_back({instance_id, std::string(), -1, record});
  }
  void SendEngineDestroy(int32_t instance_id,
                         const std::string& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    destroys.push_back({instance_id, std::string(), -1, record});
  }

  std::mutex mutex_;
  std::set<std::pair<std::string, int32_t>> denied_events;
  std::set<std::tuple<std::string, int32_t, int32_t>> denied_fields;
  std::atomic<uint64_t> server_time_ms{0};
  int field_checks = 0;
  std::vector<Sent> records;
  std::vector<Sent> commons;
  std::vector<Sent> creates;
  std::vector<Sent> destroys;
};

LogWrapper Parse(const std::string& bytes) {
  LogWrapper envelope;
  EXPECT_TRUE(envelope.ParseFromString(bytes));
  return envelope;
}

class SerializingWriterTest : public ::testing::Test {
 protected:
  SerializingWriterTest()
      : transport_(std::make_shared<FakeTransport>()),
        writer_(std::make_shared<SerializingTelemetryEventWriter>(
            7,
            transport_,
            [this] { return clock_us_.load(); })) {}

  LogWrapper Last() {
    EXPECT_FALSE(transport_->records.empty());
    return transport_->records.empty()
               ? LogWrapper()
               : Parse(transport_->records.back().record);
  }

  std::atomic<int64_t> clock_us_{1'600'000'000'000'000};
  std::shared_ptr<FakeTransport> transport_;
  std::shared_ptr<SerializingTelemetryEventWriter> writer_;
};

TEST_F(SerializingWriterTest, EveryRecordCarriesKeySequenceAndClocks) {
  writer_->SetEngineSessionId("engine-1");
  writer_->WriteRtcSdkApiCall("", "JoinRoom", 0, "{}");
  // A denied event in between takes no number.
  transport_->denied_events.insert({"", 46});
  writer_->WriteRtcError("", "denied", 1);
  clock_us_ = 1'700'000'000'123'999;
  transport_->server_time_ms = 1'700'000'000'200;
  writer_->WriteRtcCryptError(1, 2, 3, 0);

  ASSERT_EQ(transport_->records.size(), 2u);
  LogWrapper first = Parse(transport_->records[0].record);
  EXPECT_EQ(transport_->records[0].instance_id, 7);
  EXPECT_EQ(transport_->records[0].session_key, "engine-1");
  EXPECT_EQ(transport_->records[0].event_key, 0);
  ASSERT_TRUE(first.has_common());
  EXPECT_TRUE(first.common().has_event_key());
  EXPECT_EQ(first.common().event_key(), 0);
  EXPECT_EQ(first.common().sequence_number(), 0);
  EXPECT_EQ(first.common().timestamp(), 1'600'000'000'000);
  // The server time is unknown: present and 0.
  EXPECT_TRUE(first.common().has_server_timestamp());
  EXPECT_EQ(first.common().server_timestamp(), 0);
  EXPECT_EQ(first.event_case(), LogWrapper::kRtcSdkApiCall);

  LogWrapper second = Parse(transport_->records[1].record);
  EXPECT_EQ(second.common().event_key(), 50);
  EXPECT_EQ(second.event_case(), 52);
  EXPECT_EQ(second.common().sequence_number(), 1);
  EXPECT_EQ(second.common().timestamp(), 1'700'000'000'123);
  EXPECT_EQ(second.common().server_timestamp(), 1'700'000'000'200);
  EXPECT_EQ(writer_->sequence(), 2);
}

TEST_F(SerializingWriterTest, RoomBoundEventsCopyTheEntryOfTheirKey) {
  // Unknown key: field 2 present and empty, the two octets 12 00.
  writer_->WriteRtcError("nobody", "m", 774);
  LogWrapper unknown = Last();
  ASSERT_TRUE(unknown.rtc_error().has_room_info());
  EXPECT_EQ(unknown.rtc_error().room_info().ByteSizeLong(), 0u);
  EXPECT_EQ(unknown.rtc_error().SerializeAsString().substr(0, 2),
            std::string("\x12\x00", 2));
  EXPECT_EQ(unknown.rtc_error().message(), "m");
  EXPECT_EQ(unknown.rtc_error().error_code(), 774);

  writer_->SetRoomId("r_s", "before-add");  // no entry yet: nothing
  writer_->AddRoom("r_s");
  writer_->SetRoomId("r_s", "r");
  writer_->SetRoomUserId("r_s", "u");
  writer_->SetRoomSessionId("r_s", "s");
  writer_->SetRoomCallId("r_s", "c");
  writer_->SetRoomFlag41("r_s", true);
  writer_->SetRoomField42("r_s", 9);  // outside the enumeration, kept
  writer_->SetRoomVid("r_s", "v");
  writer_->AddRoom("r_s");  // keeps the first entry
  writer_->WriteRtcSdkCallback("r_s", "OnX", 0, "t");
  const RoomInfo room = Last().rtc_sdk_callback().room_info();
  EXPECT_EQ(room.room_id(), "r");
  EXPECT_EQ(room.user_id(), "u");
  EXPECT_EQ(room.rtc_session_id(), "s");
  EXPECT_EQ(room.rtc_call_id(), "c");
  EXPECT_TRUE(room.multi_chat_mode());
  EXPECT_EQ(room.channel_role(), 9);
  EXPECT_EQ(room.rtc_vid(), "v");

  writer_->RemoveRoom("unknown");  // changes nothing
  writer_->WriteRtcError("r_s", "", 0);
  EXPECT_EQ(Last().rtc_error().room_info().room_id(), "r");
  writer_->RemoveRoom("r_s");
  writer_->WriteRtcError("r_s", "", 0);
  EXPECT_FALSE(Last().rtc_error().room_info().has_room_id());
}

TEST_F(SerializingWriterTest, TheTemplateIsNoRoom) {
  // A room key equal to the template's old key reaches a room entry only.
  writer_->SetDeviceId("device");
  writer_->AddRoom("logsdk_common");
  writer_->SetRoomId("logsdk_common", "room");
  writer_->RemoveRoom("logsdk_common");
  writer_->RemoveRoom("logsdk_common");
  writer_->WriteRtcError("logsdk_common", "m", 1);
  LogWrapper record = Last();
  EXPECT_EQ(record.common().device_id(), "device");
  EXPECT_FALSE(record.rtc_error().room_info().has_room_id());
  writer_->SetEngineSessionId("e");
  EXPECT_EQ(writer_->GetEngineSessionId(), "e");
}

TEST_F(SerializingWriterTest, CommonSettersFillEveryLaterRecord) {
  writer_->SetDeviceId("d");
  writer_->SetCommonField12(0);
  writer_->SetOs(5);
  writer_->SetRtcSdkVersion("1.2.3");
  writer_->SetEventTimeMs(42);  // overwritten by each event
  writer_->SetServerTime(43);   // overwritten by each event
  writer_->SetCommonFlag20(true);
  writer_->SetProtocol(1);
  writer_->SetCommonField28(3);
  writer_->SetCommonField912(-1);
  writer_->SetCommonFlag977(false);
  writer_->SetRtcEnvType(2);
  writer_->SetDeviceStatus(7);  // no such status, stored unchanged
  writer_->SetMultiLinkList({1, 2, 0});
  writer_->SetMultiLinkList({2});
  writer_->SetAppId("app");
  writer_->WriteRtcPermission(0, 1, 2);
  const Common common = Last().common();
  EXPECT_EQ(common.device_id(), "d");
  EXPECT_TRUE(common.has_product_line());
  EXPECT_EQ(common.os(), 5);
  EXPECT_EQ(common.rtc_sdk_version(), "1.2.3");
  EXPECT_EQ(common.timestamp(), 1'600'000'000'000);
  EXPECT_EQ(common.server_timestamp(), 0);
  EXPECT_TRUE(common.signaling_started());
  EXPECT_EQ(common.protocol(), 1);
  EXPECT_EQ(common.app_state(), 3);
  EXPECT_EQ(common.field_912(), 0xFFFFFFFFu);
  EXPECT_TRUE(common.has_p2p_active());
  EXPECT_EQ(common.rtc_env_type(), 2);
  EXPECT_EQ(common.device_status(), 7);
  ASSERT_EQ(common.multi_link_status_size(), 1);
  EXPECT_EQ(common.multi_link_status(0), 2);
  EXPECT_EQ(common.rtc_app_id(), "app");
  writer_->SetMultiLinkList({});
  writer_->WriteRtcPermission(0, 1, 2);
  EXPECT_EQ(Last().common().multi_link_status_size(), 0);
}

TEST_F(SerializingWriterTest, RoomInfoListKeepsOneEntryPerSerialization) {
  RoomInfoEntry full{MakeEventSlot<std::string>("r"),
                     MakeEventSlot<std::string>("u"),
                     MakeEventSlot<std::string>("s")};
  RoomInfoEntry no_user{MakeEventSlot<std::string>("r"), nullptr,
                        MakeEventSlot<std::string>("s")};
  writer_->AddRoomInfoList(full);
  writer_->AddRoomInfoList(full);
  writer_->AddRoomInfoList(no_user);  // differs: a null member is unset
  writer_->WriteRtcPermission(0, 0, 0);
  Common common = Last().common();
  ASSERT_EQ(common.room_info_lists_size(), 2);
  EXPECT_EQ(common.room_info_lists(0).user_id(), "u");
  EXPECT_FALSE(common.room_info_lists(1).has_user_id());

  // Update rewrites the accepted entries with the present members.
  RoomInfoEntry change{nullptr, MakeEventSlot<std::string>("u2"), nullptr};
  writer_->UpdateRoomInfoLists(change, [](const RoomInfoEntry& e) {
    return e.user_id && *e.user_id == "u";
  });
  writer_->UpdateRoomInfoLists(change, nullptr);
  writer_->AddRoomInfoList(no_user);
  writer_->WriteRtcPermission(0, 0, 0);
  common = Last().common();
  ASSERT_EQ(common.room_info_lists_size(), 2);
  EXPECT_EQ(common.room_info_lists(0).user_id(), "u2");
  EXPECT_EQ(common.room_info_lists(0).room_id(), "r");

  writer_->RemoveRoomInfoList(no_user);
  writer_->RemoveRoomInfoList(full);  // no longer listed: nothing
  writer_->WriteRtcPermission(0, 0, 0);
  common = Last().common();
  ASSERT_EQ(common.room_info_lists_size(), 1);
  EXPECT_EQ(common.room_info_lists(0).user_id(), "u2");
}

TEST_F(SerializingWriterTest, DeniedFieldsStayAbsentPerEventKey) {
  writer_->SetAppId("app");
  transport_->denied_fields.insert({"app", 2, 1467});
  writer_->WriteRtcGetConfig(1, "", 3, "", 0, "", true);
  RtcGetConfigMessage config = Last().rtc_get_config();
  EXPECT_FALSE(config.has_enable_cloud_proxy());
  // An unchecked field is present even when empty or 0.
  EXPECT_TRUE(config.has_message());
  EXPECT_TRUE(config.has_host());
  EXPECT_TRUE(config.has_type());

  // The same first-frame field, denied under 62 only.
  transport_->denied_fields.insert({"app", 62, 1432});
  FirstFrameEventArgs only_stream;
  only_stream.stream_id = MakeEventSlot<std::string>("stream");
  writer_->WriteRtcFirstFrame("", only_stream);
  FirstFrameInfoMessage info = Last().rtc_first_frame().first_frame_info();
  EXPECT_EQ(info.stream_id(), "stream");
  EXPECT_EQ(info.ByteSizeLong(), 9u);  // 1432 only: 2 tag octets, 1 + 6
  writer_->WriteRtcEncodeFirstFrame("", only_stream);
  ASSERT_TRUE(Last().rtc_encode_first_frame().has_first_frame_info());
  EXPECT_EQ(Last().rtc_encode_first_frame().first_frame_info().ByteSizeLong(),
            0u);
  transport_->denied_fields.insert({"app", 51, 1432});
  writer_->WriteRtcFirstFrame("", only_stream);
  EXPECT_TRUE(Last().rtc_first_frame().has_first_frame_info());
  EXPECT_EQ(Last().rtc_first_frame().first_frame_info().ByteSizeLong(), 0u);
}

TEST_F(SerializingWriterTest, SetAppIdChangesTheDenyScope) {
  transport_->denied_events.insert({"b", 46});
  transport_->denied_fields.insert({"b", 58, 1368});
  writer_->SetAppId("a");
  writer_->WriteRtcError("", "", 0);
  writer_->WriteP2pConnectClosed(true, "m");
  ASSERT_EQ(transport_->records.size(), 2u);
  EXPECT_TRUE(Last().p2p_connect_closed().has_message());
  writer_->SetAppId("b");
  writer_->WriteRtcError("", "", 0);
  writer_->WriteP2pConnectClosed(true, "m");
  ASSERT_EQ(transport_->records.size(), 3u);
  EXPECT_FALSE(Last().p2p_connect_closed().has_message());
  EXPECT_EQ(Last().common().sequence_number(), 2);
}

TEST_F(SerializingWriterTest, CompositeRecordsCopyPresentMembersOnly) {
  // Remote mute: an empty list and 802 only.
  writer_->WriteRtcMuteRemote({}, 1);
  RtcMuteRemoteMessage mute = Last().rtc_mute_remote();
  EXPECT_EQ(mute.mute_info_size(), 0);
  EXPECT_EQ(mute.media_type(), 1);
  EXPECT_EQ(mute.ByteSizeLong(), 3u);

  // Task statistics: a null execute-time pointer leaves 828 out.
  QueueTaskStatsRecord task;
  task.queue_name = MakeEventSlot<std::string>("rtc_worker_queue");
  WorstTaskRecord pickup;
  pickup.location = MakeEventSlot<std::string>("file.cc:12");
  pickup.pickup_ms = MakeEventSlot<int64_t>(40);
  task.worst_pickup = MakeEventSlot(pickup);
  writer_->WriteRtcTaskStatistics({task}, WorstTaskPair(), 1.0f, 2.0f, 3.0f, 4,
                                  5, "ip");
  RtcTaskStatisticsMessage tasks = Last().rtc_task_statistics();
  ASSERT_EQ(tasks.tasks_info_size(), 1);
  EXPECT_TRUE(tasks.tasks_info(0).has_max_pickup_time());
  EXPECT_FALSE(tasks.tasks_info(0).has_max_execute_time());
  EXPECT_EQ(tasks.tasks_info(0).max_pickup_time().from(), "file.cc:12");
  EXPECT_EQ(tasks.tasks_info(0).max_pickup_time().pickup_time(), 40);
  EXPECT_FALSE(tasks.tasks_info(0).max_pickup_time().has_thread_name());
  EXPECT_TRUE(tasks.has_message_in_rtc_task_statistics());
  EXPECT_EQ(tasks.message_in_rtc_task_statistics().ByteSizeLong(), 0u);
  EXPECT_EQ(tasks.cpu_total_usage(), 2.0f);
  EXPECT_EQ(tasks.max_execute_time(), 5);
  EXPECT_EQ(tasks.media_server_ip(), "ip");

  // Transport statistics with null lists: 4 present, 837 and 850 empty.
  writer_->WriteRtcTransportStatistics(TransportEventArgs(), "ip");
  RtcTransportStatisticsMessage transport = Last().rtc_transport_statistics();
  EXPECT_TRUE(transport.has_transports_info());
  EXPECT_EQ(transport.transports_info().candidate_pairs_size(), 0);
  EXPECT_EQ(transport.transports_info().candidates_size(), 0);

  // Media start: the present times only.
  MediaStartInfoArgs start;
  start.slots[1] = MakeEventSlot<int64_t>(493);
  start.slots[12] = MakeEventSlot<int64_t>(504);
  writer_->WriteMediaStartProcess("", start, "s", 0, 1, "pc");
  MediaStartProcessMessage media = Last().media_start_process();
  EXPECT_EQ(media.media_start_info().encode_first_frame_time(), 493);
  EXPECT_EQ(media.media_start_info().mark_time(), 504);
  EXPECT_FALSE(media.media_start_info().has_unfilled_492());
  EXPECT_EQ(media.pc_session_id(), "pc");
}

TEST_F(SerializingWriterTest, ListEntriesAreCheckedOneByOne) {
  writer_->SetAppId("app");
  transport_->denied_fields.insert({"app", 45, 1459});
  DcUserMessageEntry user;
  user.peer_user_id = std::make_shared<std::string>("peer");
  user.room_id = std::make_shared<std::string>("room");
  user.kind = std::make_shared<int32_t>(2);
  const int before = transport_->field_checks;
  writer_->WriteRtcMessageStatistics({user, user}, {}, "ip");
  // 17 checks per user entry, made for absent members too.
  EXPECT_EQ(transport_->field_checks - before, 34);
  RtcMessageStatisticsMessage stats = Last().rtc_message_statistics();
  ASSERT_EQ(stats.dc_user_message_size(), 2);
  for (const DcUserMessageMessage& entry : stats.dc_user_message()) {
    EXPECT_EQ(entry.dc_peer_user_id(), "peer");
    EXPECT_FALSE(entry.has_dc_room_id());
    EXPECT_EQ(entry.dc_message_type(), 2);
    EXPECT_FALSE(entry.has_dc_send_total());
  }
}

// A stream information record of a few fields.
class FewStreamFields : public StreamsInfoArgs {
 public:
  void ForEachValue(StreamsInfoValueSink& sink) const override {
    sink.OnUInt32(84, 640);           // capWidth, unchecked
    sink.OnText(115, "openh264");     // unchecked text
    sink.OnInt32(1006, -3);           // checked
    sink.OnInt32(1008, 5);            // checked, denied
    sink.OnUInt32List(1232, {1, 2});  // checked list
    sink.OnUInt32List(1287, {7});     // checked list, denied
    sink.OnInt32(99999, 1);           // no such field: ignored
  }
};

TEST_F(SerializingWriterTest, MediaStatisticsChecksItsListedFields) {
  writer_->SetAppId("app");
  transport_->denied_fields.insert({"app", 44, 1008});
  transport_->denied_fields.insert({"app", 44, 1287});
  transport_->denied_fields.insert({"app", 44, 985});
  transport_->denied_fields.insert({"app", 44, 1363});
  PerformanceValues performance;
  performance.cpu_app_usage = 0.5f;
  performance.cpu_total_usage = 1.0f;
  PerfControllerStates states;
  states.unit_global_state = 3;
  states.unit_local_state = 4;
  writer_->WriteRtcMediaStatistics(FewStreamFields(), performance, states, "ip",
                                   1.0f, 2.0f, 3.0f);
  RtcMediaStatisticsMessage media = Last().rtc_media_statistics();
  EXPECT_EQ(media.streams_info().capwidth(), 640u);
  EXPECT_EQ(media.streams_info().codecimplementationname(), "openh264");
  EXPECT_EQ(media.streams_info().cap_to_enc_elapse(), -3);
  EXPECT_FALSE(media.streams_info().has_video_send_state_1008());
  EXPECT_EQ(media.streams_info().rev_ltr_info_size(), 2);
  EXPECT_EQ(media.streams_info().pre_enc_stall_size(), 0);
  EXPECT_FALSE(media.performance_info().has_cpu_app_usage());
  EXPECT_EQ(media.performance_info().cpu_total_usage(), 1.0f);
  EXPECT_FALSE(media.perf_control_info().has_unit_global_state());
  EXPECT_EQ(media.perf_control_info().unit_local_state(), 4);
  EXPECT_EQ(media.cpu_app_usage(), 1.0f);
  EXPECT_EQ(media.media_server_ip(), "ip");
}

TEST_F(SerializingWriterTest, RegistrationRecordsMoveTheDeviceIdentity) {
  writer_->SetDeviceId("d");
  writer_->SetOs(5);
  writer_->SetRtcSid("sid");
  writer_->SetRtcSdkVersion("v");
  writer_->SetAid("aid");
  writer_->SetDeviceModel("m");
  writer_->SetDeviceBrand("b");
  writer_->SetEngineSessionId("e");
  writer_->SetAppId("app");
  writer_->SetServerIp("kept");

  writer_->ReportEngineCreate();
  ASSERT_EQ(transport_->commons.size(), 1u);
  EXPECT_EQ(transport_->commons[0].instance_id, 7);
  EXPECT_EQ(transport_->commons[0].session_key, "d");
  LogWrapper device = Parse(transport_->commons[0].record);
  EXPECT_EQ(device.event_case(), LogWrapper::EVENT_NOT_SET);
  const Common& c = device.common();
  EXPECT_EQ(c.device_id(), "d");
  EXPECT_EQ(c.os(), 5);
  EXPECT_EQ(c.rtc_sid(), "sid");
  EXPECT_EQ(c.rtc_sdk_version(), "v");
  EXPECT_EQ(c.aid(), "aid");
  EXPECT_EQ(c.device_model(), "m");
  EXPECT_EQ(c.device_brand(), "b");
  EXPECT_FALSE(c.has_server_ip());
  EXPECT_FALSE(c.has_event_key() || c.has_timestamp() ||
               c.has_sequence_number() || c.has_engine_session_id());
  ASSERT_EQ(transport_->creates.size(), 1u);
  Common created = Parse(transport_->creates[0].record).common();
  EXPECT_EQ(created.engine_session_id(), "e");
  EXPECT_EQ(created.rtc_app_id(), "app");
  EXPECT_EQ(created.ByteSizeLong(), 9u);

  // The moved fields are gone from the template; the version stays.
  writer_->ReportEngineCreate();
  Common again = Parse(transport_->commons[1].record).common();
  EXPECT_EQ(again.rtc_sdk_version(), "v");
  EXPECT_EQ(again.ByteSizeLong(), 3u);
  EXPECT_EQ(transport_->commons[1].session_key, "");
  writer_->WriteRtcPermission(0, 0, 0);
  Common event = Last().common();
  EXPECT_FALSE(event.has_device_id() || event.has_os() || event.has_aid());
  EXPECT_EQ(event.server_ip(), "kept");
  // No registration record took a number.
  EXPECT_EQ(event.sequence_number(), 0);

  writer_->ReportEngineDestroy();
  ASSERT_EQ(transport_->destroys.size(), 1u);
  Common destroyed = Parse(transport_->destroys[0].record).common();
  EXPECT_EQ(destroyed.engine_session_id(), "e");
  EXPECT_EQ(destroyed.ByteSizeLong(), 4u);
  EXPECT_EQ(writer_->sequence(), 1);
}

TEST_F(SerializingWriterTest, RunLockedHoldsTheLockAndAllowsCallsBack) {
  writer_->RunLocked(nullptr);
  writer_->RunLocked(std::function<void()>());
  bool ran = false;
  writer_->RunLocked([&] {
    writer_->SetEngineSessionId("inside");
    writer_->ReportEngineCreate();
    writer_->WriteRtcPermission(0, 0, 0);
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(transport_->records.size(), 1u);
  EXPECT_EQ(transport_->records[0].session_key, "inside");
  // Another thread waits until the function has returned.
  std::atomic<bool> inside{false};
  std::atomic<bool> released{false};
  std::thread other;
  writer_->RunLocked([&] {
    inside = true;
    other = std::thread([&] {
      writer_->WriteRtcPermission(1, 1, 1);
      EXPECT_TRUE(released.load());
    });
    released = true;
  });
  other.join();
  EXPECT_TRUE(inside);
  EXPECT_EQ(transport_->records.size(), 2u);
}

TEST_F(SerializingWriterTest, BadTextsAreWrittenAndNumbered) {
  const std::string bad("\xff\xfe", 2);
  writer_->WriteRtcSdkApiCall("", bad, 0, bad);
  writer_->WriteRtcSdkApiCall("", "ok", 0, "");
  ASSERT_EQ(transport_->records.size(), 2u);
  // The lite parser refuses the bad text; the octets are there unchanged.
  LogWrapper parsed;
  EXPECT_FALSE(parsed.ParseFromString(transport_->records[0].record));
  EXPECT_NE(transport_->records[0].record.find(bad), std::string::npos);
  EXPECT_EQ(Parse(transport_->records[1].record).common().sequence_number(), 1);

  // A record far over any transfer limit is built and handed over whole;
  // what the transfer does with it is its own business.
  const std::string huge(4 << 20, 'x');
  writer_->WriteRtcSignalingSendFeedback(0, huge);
  writer_->WriteRtcSignalingSendFeedback(0, "");
  ASSERT_EQ(transport_->records.size(), 4u);
  EXPECT_GT(transport_->records[2].record.size(), huge.size());
  EXPECT_EQ(Parse(transport_->records[3].record).common().sequence_number(), 3);
}

TEST_F(SerializingWriterTest, ConcurrentEventsGetUniqueIncreasingNumbers) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        writer_->WriteRtcError("room", std::to_string(t), i);
        writer_->SetServerIp(std::to_string(i));
        writer_->AddRoom("room");
        writer_->SetRoomId("room", std::to_string(t));
        writer_->SetAppId(t % 2 ? "odd" : "even");
        if (i % 50 == 0)
          writer_->RemoveRoom("room");
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  ASSERT_EQ(transport_->records.size(), size_t{kThreads * kEach});
  // Handed over in the order of their numbers.
  for (size_t i = 0; i < transport_->records.size(); ++i) {
    EXPECT_EQ(Parse(transport_->records[i].record).common().sequence_number(),
              static_cast<int64_t>(i));
  }
}

}  // namespace serializing_writer_test
}  // namespace vexo
