// StreamsInfoMessage's wire behaviour: the octets of its examples, every one
// of its 801 fields through Python's independent classes in both
// directions, presence, packed lists, unknown fields, invalid UTF-8 and
// damaged input; and the field-filter rule of the writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "rtc/util/logsdk/proto/streams_info_message.pb.h"
#include "rtc/util/logsdk/streams_info_field_filter.h"
#include "tests/rtc/util/logsdk/proto/telemetry_stats_test_support.h"

namespace vexo {
namespace telemetry_stats_test {

#define VEXO_SIM_PASTE(a, b) VEXO_SIM_PASTE_(a, b)
#define VEXO_SIM_PASTE_(a, b) a##b

// The value element `element` of field `number` gets; the oracle script's
// value_for() computes the same.
template <typename T>
T SimFieldValue(int number, int element) {
  if constexpr (std::is_same_v<T, bool>) {
    return (number + element) % 2 == 1;
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return 4294967295u - static_cast<uint32_t>(number) -
           static_cast<uint32_t>(element) * 7;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return -(number * 1000 + element);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return -(static_cast<int64_t>(number) * 1000000000000 + element);
  } else if constexpr (std::is_same_v<T, double>) {
    return number + 0.125 + element;
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(number) + 0.5f + static_cast<float>(element);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "f" + std::to_string(number) + "\xc3\xa9" +
           (element ? "#" + std::to_string(element) : "");
  } else {
    static_assert(std::is_enum_v<T>);
    return static_cast<T>(number + element);
  }
}

#define VEXO_SIM_FILL_false(number, name) \
  m->VEXO_SIM_PASTE(set_, name)(          \
      SimFieldValue<std::decay_t<decltype(m->name())>>(number, 0));
#define VEXO_SIM_FILL_true(number, name) \
  for (int i = 0; i < 2; ++i)            \
    m->VEXO_SIM_PASTE(add_, name)(       \
        SimFieldValue<std::decay_t<decltype(m->name(0))>>(number, i));

// Sets every field of `m`: singular fields to their value, lists to two
// elements.
void FillEveryField(StreamsInfoMessage* m) {
#define VEXO_SIM_FIELD(number, name, list) VEXO_SIM_FILL_##list(number, name)
#include "tests/rtc/util/logsdk/proto/streams_info_every_field.inc"
#undef VEXO_SIM_FIELD
}

#define VEXO_SIM_EXPECT_false(number, name)                             \
  EXPECT_TRUE(m.VEXO_SIM_PASTE(has_, name)()) << number;                \
  EXPECT_EQ(m.name(),                                                   \
            SimFieldValue<std::decay_t<decltype(m.name())>>(number, 0)) \
      << number;
#define VEXO_SIM_EXPECT_true(number, name)                                 \
  ASSERT_EQ(m.VEXO_SIM_PASTE(name, _size)(), 2) << number;                 \
  for (int i = 0; i < 2; ++i)                                              \
    EXPECT_EQ(m.name(i),                                                   \
              SimFieldValue<std::decay_t<decltype(m.name(0))>>(number, i)) \
        << number;

// Checks that every field of `m` holds what FillEveryField() sets.
void ExpectEveryField(const StreamsInfoMessage& m){
#define VEXO_SIM_FIELD(number, name, list) VEXO_SIM_EXPECT_##list(number, name)
#include "tests/rtc/util/logsdk/proto/streams_info_every_field.inc"
#undef VEXO_SIM_FIELD
}

TEST(StreamsInfoMessageTest, SchemaAgreesWithTheStreamRecordList) {
  bool ok = false;
  const std::string output = RunOracle("schema", "", &ok);
  EXPECT_TRUE(ok) << output;
}

TEST(StreamsInfoMessageTest, PythonReadsEveryFieldWeWrite) {
  StreamsInfoMessage m;
  FillEveryField(&m);
  ExpectEveryField(m);
  OracleFolder folder;
  const std::string path = folder.path() + "/every.bin";
  ASSERT_TRUE(WriteFile(path, m.SerializeAsString()));
  bool ok = false;
  const std::string output = RunOracle("read-every", path, &ok);
  EXPECT_TRUE(ok) << output;
}

TEST(StreamsInfoMessageTest, WeReadEveryFieldPythonWrites) {
  OracleFolder folder;
  const std::string path = folder.path() + "/every.bin";
  bool ok = false;
  const std::string output = RunOracle("write-every", path, &ok);
  ASSERT_TRUE(ok) << output;
  StreamsInfoMessage m;
  ASSERT_TRUE(m.ParseFromString(ReadFile(path)));
  // Field 1512 arrived unpacked, one tag per element.
  ExpectEveryField(m);
  // The unknown number and field 83 with the wrong wire type are kept and
  // written last, in input order; field 83 keeps its earlier valid value.
  const std::string written = m.SerializeAsString();
  const std::string unknown = Octets("C0 BB 01 4D 9A 05 02 61 62");
  ASSERT_GT(written.size(), unknown.size());
  EXPECT_EQ(Hex(written.substr(written.size() - unknown.size())), Hex(unknown));
  // 1512 is written packed: one tag, four octets of two varints.
  EXPECT_NE(written.find(Octets("C2 5E 04 E8 0B E9 0B")), std::string::npos);
  EXPECT_EQ(written.find(Octets("C0 5E E8 0B")), std::string::npos);
  StreamsInfoMessage again;
  ASSERT_TRUE(again.ParseFromString(written));
  EXPECT_EQ(again.SerializeAsString(), written);
}

TEST(StreamsInfoMessageTest, ExampleOctets) {
  struct Row {
    const char* what;
    void (*build)(StreamsInfoMessage*);
    const char* octets;
  };
  const Row rows[] = {
      {"empty room_id", [](StreamsInfoMessage* m) { m->set_room_id(""); },
       "B2 13 00"},
      {"empty user_id", [](StreamsInfoMessage* m) { m->set_user_id(""); },
       "A2 13 00"},
      {"media_type video",
       [](StreamsInfoMessage* m) { m->set_media_type("video"); },
       "DA 14 05 76 69 64 65 6F"},
      {"signaling_connected",
       [](StreamsInfoMessage* m) { m->set_signaling_connected(true); },
       "A8 3A 01"},
      {"no_room_info false",
       [](StreamsInfoMessage* m) { m->set_no_room_info(false); }, "B0 59 00"},
      {"negative int32 in ten octets",
       [](StreamsInfoMessage* m) { m->set_encinputframerate(-1); },
       "D8 05 FF FF FF FF FF FF FF FF FF 01"},
      {"negative enumeration in ten octets",
       [](StreamsInfoMessage* m) {
         m->set_pixel_format(static_cast<StreamsInfoPixelFormat>(-2));
       },
       "A8 49 FE FF FF FF FF FF FF FF FF 01"},
      {"largest uint32 in five octets",
       [](StreamsInfoMessage* m) {
         m->set_orignal_input_framerate(4294967295u);
       },
       "98 05 FF FF FF FF 0F"},
      {"enumeration value 0 is written",
       [](StreamsInfoMessage* m) {
         m->set_mute_state(STREAMSINFO_MUTESTATE_MUTE_STATE_OFF);
       },
       "A0 39 00"},
      {"empty packed list writes nothing",
       [](StreamsInfoMessage* m) { m->mutable_aux_stream_type(); }, ""},
      {"fields in number order",
       [](StreamsInfoMessage* m) {
         m->set_no_room_info(true);
         m->set_room_id("r");
       },
       "B2 13 01 72 B0 59 01"},
  };
  for (const Row& row : rows) {
    StreamsInfoMessage m;
    row.build(&m);
    const std::string written = m.SerializeAsString();
    EXPECT_EQ(Hex(written), row.octets) << row.what;
    EXPECT_EQ(static_cast<size_t>(m.ByteSizeLong()), written.size())
        << row.what;
    StreamsInfoMessage parsed;
    ASSERT_TRUE(parsed.ParseFromString(written)) << row.what;
    EXPECT_EQ(parsed.SerializeAsString(), written) << row.what;
  }
}

TEST(StreamsInfoMessageTest, PresenceOfZeroValuesSurvivesParsing) {
  StreamsInfoMessage m;
  ASSERT_TRUE(m.ParseFromString(Octets("B2 13 00 B0 59 00 A0 39 00")));
  EXPECT_TRUE(m.has_room_id());
  EXPECT_TRUE(m.has_no_room_info());
  EXPECT_TRUE(m.has_mute_state());
  EXPECT_FALSE(m.has_user_id());
  EXPECT_FALSE(m.has_signaling_connected());
  m.clear_room_id();
  EXPECT_EQ(Hex(m.SerializeAsString()), "A0 39 00 B0 59 00");
}

TEST(StreamsInfoMessageTest,
     NeverFilledFieldAndUnlistedEnumerationValueRoundTrip) {
  // Field 138 (nothing fills it) with 9, and 1173 holding 15, one past the
  // last pixel format.
  const std::string octets = Octets("D0 08 09 A8 49 0F");
  StreamsInfoMessage m;
  ASSERT_TRUE(m.ParseFromString(octets));
  EXPECT_TRUE(m.has_unfilled_138());
  EXPECT_EQ(m.unfilled_138(), 9u);
  EXPECT_EQ(static_cast<int>(m.pixel_format()), 15);
  EXPECT_EQ(m.SerializeAsString(), octets);
}

TEST(StreamsInfoMessageTest, InvalidUtf8) {
  // Parsing a string field with invalid UTF-8 fails.
  StreamsInfoMessage parsed;
  EXPECT_FALSE(parsed.ParseFromString(Octets("B2 13 02 C3 28")));
  // Serializing logs the field's name and writes the octets unchanged; each
  // element of a repeated string is checked under its field's name.
  ProtobufLogCapture capture;
  StreamsInfoMessage m;
  m.set_room_id("\xc3\x28");
  m.add_aux_stream_name("ok");
  m.add_aux_stream_name("\xff");
  const std::string written = m.SerializeAsString();
  EXPECT_NE(written.find(Octets("B2 13 02 C3 28")), std::string::npos);
  int room_lines = 0;
  int list_lines = 0;
  for (const std::string& line : ProtobufLogCapture::Lines()) {
    if (line.find("StreamsInfoMessage.room_id") != std::string::npos)
      ++room_lines;
    if (line.find("StreamsInfoMessage.aux_stream_name") != std::string::npos)
      ++list_lines;
  }
  EXPECT_GE(room_lines, 1);
  EXPECT_GE(list_lines, 1);
}

TEST(StreamsInfoMessageTest, DamagedInputFailsOrIsKeptWithoutCrashing) {
  struct Row {
    const char* what;
    const char* octets;
    bool parses;  // when it parses, it is all unknown and written back
  };
  const Row rows[] = {
      {"tag without value", "98 05", false},
      {"truncated varint", "98 05 FF FF", false},
      {"truncated text", "B2 13 05 61 62", false},
      {"huge length", "B2 13 FF FF FF FF 0F 61", false},
      {"truncated packed list", "C2 5E 04 E8 0B", false},
      {"varint field as fixed32", "9D 05 01 02 03 04", true},
      {"text field as varint", "B0 13 07", true},
      {"unknown number as fixed64", "C1 BB 01 01 02 03 04 05 06 07 08", true},
      {"field number 0", "00 01", false},
      {"unmatched end of group", "9C 05", false},
      {"ten-octet varint too long", "98 05 FF FF FF FF FF FF FF FF FF FF 01",
       false},
  };
  for (const Row& row : rows) {
    StreamsInfoMessage m;
    const std::string octets = Octets(row.octets);
    EXPECT_EQ(m.ParseFromString(octets), row.parses) << row.what;
    if (row.parses) {
      EXPECT_FALSE(m.has_orignal_input_framerate()) << row.what;
      EXPECT_FALSE(m.has_room_id()) << row.what;
      EXPECT_EQ(Hex(m.SerializeAsString()), Hex(octets)) << row.what;
    }
  }
}

TEST(StreamsInfoMessageTest, MergeCopyAndSwap) {
  StreamsInfoMessage target;
  target.set_room_id("x");
  target.set_user_id("x");
  target.add_aux_stream_type(STREAMSINFO_AUXSTREAMTYPE_UNKNOWN);
  StreamsInfoMessage source;
  source.set_room_id("");  // present and empty: overwrites
  source.add_aux_stream_type(static_cast<StreamsInfoAuxStreamType>(1));
  target.MergeFrom(source);
  EXPECT_TRUE(target.has_room_id());
  EXPECT_EQ(target.room_id(), "");
  EXPECT_EQ(target.user_id(), "x");             // absent in the source: kept
  ASSERT_EQ(target.aux_stream_type_size(), 2);  // lists append
  EXPECT_EQ(static_cast<int>(target.aux_stream_type(1)), 1);

  // Copy onto itself changes nothing.
  const std::string before = target.SerializeAsString();
  target.CopyFrom(target);
  EXPECT_EQ(target.SerializeAsString(), before);

  StreamsInfoMessage other;
  other.set_media_type("audio");
  target.Swap(&other);
  EXPECT_EQ(Hex(target.SerializeAsString()), "DA 14 05 61 75 64 69 6F");
  EXPECT_EQ(other.SerializeAsString(), before);
  EXPECT_EQ(other.GetTypeName(), "StreamsInfoMessage");
  EXPECT_TRUE(other.IsInitialized());
}

TEST(StreamsInfoFieldFilterTest,
     OnlyFieldsFrom1006AskTheFilterBarTheAlwaysCopiedOnes) {
  const struct {
    int number;
    bool asks;
  } rows[] = {
      {83, false},   {1005, false}, {1006, true}, {1007, false}, {1008, true},
      {1014, true},  {1015, false}, {1016, true}, {1020, true},  {1021, false},
      {1022, false}, {1023, true},  {1048, true}, {1049, false}, {1053, false},
      {1058, false}, {1059, true},  {1111, true}, {1112, false}, {1113, true},
      {1391, true},  {1512, true},  {1588, true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(StreamsInfoFieldAsksFilter(row.number), row.asks) << row.number;
  EXPECT_EQ(kStreamsInfoEventKey, 44);
}

}  // namespace telemetry_stats_test
}  // namespace vexo
