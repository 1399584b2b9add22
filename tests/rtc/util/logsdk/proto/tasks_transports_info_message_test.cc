// TasksInfoMessage and TransportsInfoMessage on the wire: their example
// octets, presence of zeros, embedded entries that arrive twice or merge,
// list order, wrong wire types kept as unknown fields, invalid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "rtc/util/logsdk/proto/tasks_info_message.pb.h"
#include "rtc/util/logsdk/proto/transports_info_message.pb.h"
#include "tests/rtc/util/logsdk/proto/telemetry_stats_test_support.h"

namespace vexo {
namespace telemetry_stats_test {

TEST(TasksInfoMessageTest, ExampleOctets) {
  struct Row {
    const char* what;
    void (*build)(TasksInfoMessage*);
    const char* octets;
  };
  const Row rows[] = {
      {"empty thread name", [](TasksInfoMessage* m) { m->set_thread_name(""); },
       "E2 02 00"},
      {"wrapped pickup sum in ten octets",
       [](TasksInfoMessage* m) { m->set_total_pickup_time(-2147483647 - 1); },
       "F8 02 80 80 80 80 F8 FF FF FF FF 01"},
      {"average as a little-endian double",
       [](TasksInfoMessage* m) { m->set_avg_pickup_time(1.5); },
       "89 03 00 00 00 00 00 00 F8 3F"},
      {"zero counts are written",
       [](TasksInfoMessage* m) {
         m->set_execute_count(0);
         m->set_last_post_count(0);
       },
       "98 03 00 C0 03 00"},
      {"empty worst tasks are present",
       [](TasksInfoMessage* m) {
         m->mutable_max_execute_time();
         m->mutable_max_pickup_time();
       },
       "A2 33 00 E2 33 00"},
      {"worst task with its times",
       [](TasksInfoMessage* m) {
         m->mutable_max_pickup_time()->set_thread_name("q");
         m->mutable_max_pickup_time()->set_pickup_time(5);
         m->set_thread_name("q");
       },
       "E2 02 01 71 A2 33 07 AA 33 01 71 B0 33 05"},
  };
  for (const Row& row : rows) {
    TasksInfoMessage m;
    row.build(&m);
    const std::string written = m.SerializeAsString();
    EXPECT_EQ(Hex(written), row.octets) << row.what;
    TasksInfoMessage parsed;
    ASSERT_TRUE(parsed.ParseFromString(written)) << row.what;
    EXPECT_EQ(parsed.SerializeAsString(), written) << row.what;
  }
}

TEST(TasksInfoMessageTest, WorstTaskArrivingTwiceIsMergedLaterValuesWinning) {
  TasksInfoMessage m;
  ASSERT_TRUE(m.ParseFromString(
      Octets("A2 33 07 AA 33 01 61 B0 33 05 "  // thread "a", pickup 5
             "A2 33 06 B0 33 07 B8 33 02")));  // pickup 7, execute 2
  ASSERT_TRUE(m.has_max_pickup_time());
  EXPECT_EQ(m.max_pickup_time().thread_name(), "a");
  EXPECT_EQ(m.max_pickup_time().pickup_time(), 7);
  EXPECT_EQ(m.max_pickup_time().execute_time(), 2);
  EXPECT_FALSE(m.has_max_execute_time());
}

TEST(TasksInfoMessageTest, MergeOverwritesPresentFieldsAndMergesWorstTasks) {
  TasksInfoMessage target;
  target.set_thread_name("x");
  target.set_post_count(3);
  target.mutable_max_pickup_time()->set_thread_name("t");
  target.mutable_max_pickup_time()->set_pickup_time(9);
  target.mutable_max_execute_time()->set_execute_time(4);

  // Only the (empty) thread name present: the rest stays, 828 included.
  TasksInfoMessage absent;
  absent.set_thread_name("");
  TasksInfoMessage copy = target;
  copy.MergeFrom(absent);
  EXPECT_EQ(copy.thread_name(), "");
  EXPECT_EQ(copy.post_count(), 3);
  EXPECT_EQ(copy.max_execute_time().execute_time(), 4);

  TasksInfoMessage source;
  source.mutable_max_pickup_time()->set_pickup_time(11);
  source.set_post_count(0);
  target.MergeFrom(source);
  EXPECT_EQ(target.post_count(), 0);
  EXPECT_EQ(target.max_pickup_time().thread_name(), "t");  // field by field
  EXPECT_EQ(target.max_pickup_time().pickup_time(), 11);
  EXPECT_EQ(target.max_execute_time().execute_time(), 4);

  // Present but empty in the source: creates the entry in the target.
  TasksInfoMessage bare;
  TasksInfoMessage empty_source;
  empty_source.mutable_max_execute_time();
  bare.MergeFrom(empty_source);
  EXPECT_TRUE(bare.has_max_execute_time());
  EXPECT_FALSE(bare.has_max_pickup_time());
  EXPECT_EQ(Hex(bare.SerializeAsString()), "E2 33 00");
}

TEST(TasksInfoMessageTest, WrongWireTypeIsKeptAndWrittenLast) {
  TasksInfoMessage m;
  // Field 47 as a length-delimited field, then the thread name.
  ASSERT_TRUE(m.ParseFromString(Octets("FA 02 01 00 E2 02 01 61")));
  EXPECT_FALSE(m.has_total_pickup_time());
  EXPECT_EQ(m.thread_name(), "a");
  EXPECT_EQ(Hex(m.SerializeAsString()), "E2 02 01 61 FA 02 01 00");
  EXPECT_EQ(m.GetTypeName(), "TasksInfoMessage");
}

TEST(TransportsInfoMessageTest, ExampleOctets) {
  struct Row {
    const char* what;
    void (*build)(TransportsInfoMessage*);
    const char* octets;
  };
  const Row rows[] = {
      {"-60 dBm in ten octets",
       [](TransportsInfoMessage* m) { m->set_wifi_rssi(-60); },
       "D0 57 C4 FF FF FF FF FF FF FF FF 01"},
      {"handshake not begun",
       [](TransportsInfoMessage* m) {
         m->set_dtls_state("DTLS_NEW");
         m->set_dtls_session_tickets(0);
         m->set_dtls_server_key_exchanges(0);
         m->set_dtls_client_key_exchanges(0);
         m->set_dtls_server_hellos(0);
         m->set_dtls_client_hellos(0);
       },
       "F0 03 00 F8 03 00 80 04 00 88 04 00 90 04 00 B2 04 08 44 54 4C 53 5F "
       "4E 45 57"},
      {"largest count in five octets",
       [](TransportsInfoMessage* m) { m->set_dtls_client_hellos(4294967295u); },
       "F0 03 FF FF FF FF 0F"},
      {"lists after the singular fields, unpacked, in order",
       [](TransportsInfoMessage* m) {
         m->set_wifi_rssi(-30);
         m->add_candidates()->set_port(1);
         m->add_candidate_pairs()->set_local_candidate_index(0);
         m->add_candidate_pairs()->set_local_candidate_index(2);
         m->set_dtls_state("");
       },
       "B2 04 00 AA 34 03 C0 53 00 AA 34 03 C0 53 02 92 35 03 A8 35 01 "
       "D0 57 E2 FF FF FF FF FF FF FF FF 01"},
  };
  for (const Row& row : rows) {
    TransportsInfoMessage m;
    row.build(&m);
    const std::string written = m.SerializeAsString();
    EXPECT_EQ(Hex(written), row.octets) << row.what;
    TransportsInfoMessage parsed;
    ASSERT_TRUE(parsed.ParseFromString(written)) << row.what;
    EXPECT_EQ(parsed.SerializeAsString(), written) << row.what;
  }
}

TEST(TransportsInfoMessageTest, EntriesKeepInputOrderAndMergeAppends) {
  TransportsInfoMessage m;
  const std::string input = Octets(
      "AA 34 03 C0 53 05 AA 34 03 C0 53 06 AA 34 03 C0 53 07 "  // three pairs
      "92 35 03 A8 35 09");                                     // one candidate
  ASSERT_TRUE(m.ParseFromString(input));
  ASSERT_EQ(m.candidate_pairs_size(), 3);
  ASSERT_EQ(m.candidates_size(), 1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m.candidate_pairs(i).local_candidate_index(),
              static_cast<uint32_t>(5 + i));
  EXPECT_EQ(m.SerializeAsString(), input);

  TransportsInfoMessage target;
  target.add_candidate_pairs()->set_local_candidate_index(1);
  TransportsInfoMessage source;
  source.add_candidate_pairs()->set_local_candidate_index(2);
  source.add_candidate_pairs()->set_local_candidate_index(3);
  target.MergeFrom(source);
  ASSERT_EQ(target.candidate_pairs_size(), 3);
  EXPECT_EQ(target.candidate_pairs(0).local_candidate_index(), 1u);
  EXPECT_EQ(target.candidate_pairs(2).local_candidate_index(), 3u);
  EXPECT_EQ(source.candidate_pairs_size(), 2);
}

TEST(TransportsInfoMessageTest, WrongWireTypeIsKeptAndWrittenLast) {
  TransportsInfoMessage m;
  // Field 70 as a varint, then field 62.
  ASSERT_TRUE(m.ParseFromString(Octets("B0 04 03 F0 03 01")));
  EXPECT_FALSE(m.has_dtls_state());
  EXPECT_EQ(m.dtls_client_hellos(), 1u);
  EXPECT_EQ(Hex(m.SerializeAsString()), "F0 03 01 B0 04 03");
  EXPECT_EQ(m.GetTypeName(), "TransportsInfoMessage");
}

TEST(TasksTransportsInfoMessageTest,
     InvalidUtf8FailsParsingAndIsLoggedWhenWritten) {
  TasksInfoMessage task;
  EXPECT_FALSE(task.ParseFromString(Octets("E2 02 01 FF")));
  TransportsInfoMessage transport;
  EXPECT_FALSE(transport.ParseFromString(Octets("B2 04 01 FF")));

  ProtobufLogCapture capture;
  task.set_thread_name("\xff");
  transport.set_dtls_state("\xfe");
  EXPECT_EQ(Hex(task.SerializeAsString()), "E2 02 01 FF");
  EXPECT_EQ(Hex(transport.SerializeAsString()), "B2 04 01 FE");
  bool task_named = false;
  bool transport_named = false;
  for (const std::string& line : ProtobufLogCapture::Lines()) {
    task_named |=
        line.find("TasksInfoMessage.thread_name") != std::string::npos;
    transport_named |=
        line.find("TransportsInfoMessage.dtls_state") != std::string::npos;
  }
  EXPECT_TRUE(task_named);
  EXPECT_TRUE(transport_named);
}

}  // namespace telemetry_stats_test
}  // namespace vexo
