#include "stats/stream_stats/stream_stats_record.h"

#include <map>
#include <set>
#include <utility>

#include "gtest/gtest.h"

namespace vexo {
namespace {

using Schema = StreamFieldSchemaType;

// The stream information message's type table: (type, repeated) -> count.
TEST(StreamStatsFieldsTest, TotalsMatchTheMessageTypeTable) {
  const std::map<std::pair<Schema, bool>, int> expected = {
      {{Schema::kUInt32, false}, 343}, {{Schema::kUInt32, true}, 49},
      {{Schema::kInt32, false}, 164},  {{Schema::kInt32, true}, 13},
      {{Schema::kEnum, false}, 22},    {{Schema::kEnum, true}, 1},
      {{Schema::kInt64, false}, 33},   {{Schema::kInt64, true}, 2},
      {{Schema::kBool, false}, 32},    {{Schema::kBool, true}, 3},
      {{Schema::kDouble, false}, 92},  {{Schema::kDouble, true}, 9},
      {{Schema::kFloat, false}, 6},    {{Schema::kString, false}, 30},
      {{Schema::kString, true}, 2},
  };
  std::map<std::pair<Schema, bool>, int> counted;
  for (const StreamFieldInfo& field : kStreamFields)
    ++counted[{field.schema_type, field.list}];
  EXPECT_EQ(counted, expected);
}

TEST(StreamStatsFieldsTest, NumbersRunFrom83To471AndThen804To1588) {
  std::set<int> low;
  int high = 0;
  std::set<std::string> names;
  for (int i = 0; i < kStreamStatsFieldCount; ++i) {
    const StreamFieldInfo& field = kStreamFields[i];
    EXPECT_EQ(field.position, i);
    if (i > 0) {
      EXPECT_LT(kStreamFields[i - 1].number, field.number);
    }
    if (field.number <= 471) {
      EXPECT_GE(field.number, 83);
      low.insert(field.number);
    } else {
      EXPECT_GE(field.number, 804) << field.name;
      EXPECT_LE(field.number, 1588) << field.name;
      ++high;
    }
    EXPECT_TRUE(names.insert(field.name).second) << field.name;
  }
  EXPECT_EQ(low.size(), 389u);  // every number 83..471
  EXPECT_EQ(high, 412);
  EXPECT_EQ(kStreamFields.front().number, 83);
  EXPECT_EQ(kStreamFields.back().number, 1588);
}

// Fields whose number, position or kind other code relies on.
TEST(StreamStatsFieldsTest, KnownFieldsByNumberNameAndPosition) {
  struct Row {
    int number;
    const char* name;
    StreamFieldKind kind;
    bool list;
  };
  const Row rows[] = {
      {83, "orignal_input_framerate", StreamFieldKind::kUInt32, false},
      {304, "stream_id", StreamFieldKind::kText, false},
      {310, "room_id", StreamFieldKind::kText, false},
      {373, "is_screen", StreamFieldKind::kBool, false},
      {913, "stats_interval_ms", StreamFieldKind::kUInt32, false},
      {1182, "auto_scc", StreamFieldKind::kSccMode, false},
      {1391, "local_tx_qoe_qos_network_quality", StreamFieldKind::kInt32,
       false},
      {1392, "local_rx_qoe_qos_network_quality", StreamFieldKind::kInt32,
       false},
      {1489, nullptr, StreamFieldKind::kText, true},
      {1490, nullptr, StreamFieldKind::kText, true},
      {1512, "aux_stream_type", StreamFieldKind::kInt32, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    const StreamFieldInfo* field = FindStreamFieldByNumber(row.number);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, row.kind);
    EXPECT_EQ(field->list, row.list);
    if (row.name) {
      EXPECT_STREQ(field->name, row.name);
      EXPECT_EQ(FindStreamFieldByName(row.name), field);
    }
    EXPECT_EQ(StreamFieldAt(field->position), field);
  }
  // The cache writes the two network-quality levels at 696 and 697.
  EXPECT_EQ(stream_field::local_tx_qoe_qos_network_quality, 696);
  EXPECT_EQ(stream_field::local_rx_qoe_qos_network_quality, 697);
  EXPECT_EQ(kStreamFields[stream_field::room_id].number, 310);

  for (int missing : {0, 82, 472, 803, 809, 1589, -1})
    EXPECT_EQ(FindStreamFieldByNumber(missing), nullptr) << missing;
  EXPECT_EQ(StreamFieldAt(-1), nullptr);
  EXPECT_EQ(StreamFieldAt(kStreamStatsFieldCount), nullptr);
  EXPECT_EQ(FindStreamFieldByName("no_such_field"), nullptr);
}

TEST(StreamStatsRecordTest, FreshRecordHoldsNothing) {
  StreamStatsRecord record;
  EXPECT_EQ(record.PresentCount(), 0);
  EXPECT_EQ(record.Get<stream_field::room_id>(), nullptr);
  EXPECT_FALSE(record.Has(-1));
  EXPECT_FALSE(record.Has(kStreamStatsFieldCount));
}

TEST(StreamStatsRecordTest, SettingTwiceKeepsTheSecondAndReleasesTheFirst) {
  StreamStatsRecord record;
  record.Set<stream_field::room_id>(std::string("first"));
  std::weak_ptr<const void> first = record.SharedAt(stream_field::room_id);
  record.Set<stream_field::room_id>(std::string("second"));
  EXPECT_TRUE(first.expired());
  ASSERT_NE(record.Get<stream_field::room_id>(), nullptr);
  EXPECT_EQ(*record.Get<stream_field::room_id>(), "second");
  EXPECT_EQ(*record.GetByNumber<std::string>(310), "second");

  // A value still held elsewhere outlives its slot's replacement.
  std::shared_ptr<const void> held = record.SharedAt(stream_field::room_id);
  record.Set<stream_field::room_id>(std::string("third"));
  EXPECT_EQ(*static_cast<const std::string*>(held.get()), "second");
}

TEST(StreamStatsRecordTest, ListSettersCopyAndStoreEmptyLists) {
  StreamStatsRecord record;
  std::vector<int32_t> types = {1, 2, 3};
  SetInt32ListField<stream_field::aux_stream_type>(record, types);
  types.push_back(4);  // the record holds its own copy
  EXPECT_EQ(*record.Get<stream_field::aux_stream_type>(),
            (std::vector<int32_t>{1, 2, 3}));

  const int texts = FindStreamFieldByNumber(1489)->position;
  ASSERT_TRUE(SetTextListField(record, texts, {}));
  ASSERT_TRUE(record.Has(texts));
  EXPECT_TRUE(record.GetAt<std::vector<std::string>>(texts)->empty());

  // Bool lists are kept bit for bit.
  int bools = -1;
  for (const StreamFieldInfo& field : kStreamFields) {
    if (field.kind == StreamFieldKind::kBool && field.list) {
      bools = field.position;
      break;
    }
  }
  ASSERT_GE(bools, 0);
  const std::vector<bool> bits = {true, false, false, true, true};
  ASSERT_TRUE(SetBoolListField(record, bools, bits));
  EXPECT_EQ(*record.GetAt<std::vector<bool>>(bools), bits);
}

TEST(StreamStatsRecordTest, RuntimeAccessChecksTheSlotType) {
  StreamStatsRecord record;
  const int room = stream_field::room_id;
  // Wrong kind, scalar for a list, list for a scalar, bad position.
  EXPECT_FALSE(record.SetAt<uint32_t>(room, 5u));
  EXPECT_FALSE(SetUInt32ListField(record, room, {1u}));
  EXPECT_FALSE(record.SetAt<int32_t>(stream_field::aux_stream_type, 1));
  EXPECT_FALSE(record.SetAt<std::string>(-1, "x"));
  EXPECT_FALSE(record.SetAt<std::string>(kStreamStatsFieldCount, "x"));
  EXPECT_EQ(record.PresentCount(), 0);

  ASSERT_TRUE(record.SetAt<std::string>(room, "r1"));
  EXPECT_EQ(record.GetAt<uint32_t>(room), nullptr);
  EXPECT_EQ(*record.GetAt<std::string>(room), "r1");
  EXPECT_EQ(record.GetByNumber<std::string>(9999), nullptr);
  ASSERT_TRUE(record.SetAt<SccMode>(stream_field::auto_scc, SccMode::kScreen));
  EXPECT_EQ(*record.Get<stream_field::auto_scc>(), SccMode::kScreen);
}

TEST(StreamStatsRecordTest, MovingSharesTheValuesAndEmptiesTheSource) {
  StreamStatsRecord source;
  source.Set<stream_field::stream_id>(std::string("s1"));
  SetUInt32ListField<stream_field::e2e_feedback_bitrate>(source, {7u, 8u});
  const std::string* text = source.Get<stream_field::stream_id>();

  StreamStatsRecord moved(std::move(source));
  EXPECT_EQ(moved.Get<stream_field::stream_id>(), text);  // not copied
  EXPECT_EQ(moved.PresentCount(), 2);
  EXPECT_EQ(source.PresentCount(), 0);  // NOLINT(bugprone-use-after-move)

  StreamStatsRecord assigned;
  assigned.Set<stream_field::room_id>(std::string("old"));
  assigned = std::move(moved);
  EXPECT_EQ(assigned.Get<stream_field::room_id>(), nullptr);
  EXPECT_EQ(assigned.Get<stream_field::stream_id>(), text);
  EXPECT_EQ(moved.PresentCount(), 0);  // NOLINT(bugprone-use-after-move)

  assigned.Clear();
  EXPECT_EQ(assigned.PresentCount(), 0);
}

}  // namespace
}  // namespace vexo
