// The log SDK's configuration messages against their wire examples, protoc's
// raw decoder and python3-protobuf's classes made from the same .proto file.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/proto/log_sdk_config.pb.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::HexOf;
using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;

std::string Deterministic(const google::protobuf::MessageLite& message) {
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return out;
}

std::string Bytes(const std::vector<int>& octets) {
  std::string s;
  for (int o : octets)
    s += static_cast<char>(o);
  return s;
}

struct WireCase {
  const char* name;
  std::string (*build)();
  const char* hex;
};

const WireCase kWireCases[] = {
    {"field list rule",
     [] {
       EventDenyConfig rule;
       rule.set_deny_type(EventDenyConfig::FIELDLIST);
       (*rule.mutable_field_list())[1467] = true;
       return Deterministic(rule);
     },
     "0801120508bb0b1001"},
    {"negative key takes ten octets",
     [] {
       EventDenyConfig rule;
       (*rule.mutable_field_list())[-1] = true;
       return Deterministic(rule);
     },
     "120d08ffffffffffffffffff011001"},
    {"empty rule as a map value",
     [] {
       ConfigFromServer config;
       config.set_rtc_app_id("ab");
       (*config.mutable_event_deny_config())[2];
       return Deterministic(config);
     },
     "0a0261621204080212"
     "00"},
    {"present zero values are written",
     [] {
       ConfigFromServer config;
       config.set_rtc_app_id("");
       config.set_log_upload_batch(0);
       return Deterministic(config);
     },
     "0a001800"},
    {"nothing set writes nothing",
     [] { return Deterministic(ConfigFromServer()); }, ""},
    {"recovery by size, log type not written",
     [] {
       LogRecovery recovery;
       recovery.set_job_id(7);
       recovery.set_upload_type(LogRecovery::SIZE);
       recovery.set_upload_value(4);
       return Deterministic(recovery);
     },
     "080738014004"},
    {"recovery at zero values writes nothing",
     [] { return Deterministic(LogRecovery()); }, ""},
    {"deterministic map order is by signed key",
     [] {
       EventDenyConfig rule;
       (*rule.mutable_field_list())[7] = true;
       (*rule.mutable_field_list())[-3] = false;
       (*rule.mutable_field_list())[0] = true;
       return Deterministic(rule);
     },
     "120d08fdffffffffffffffff011000"
     "120408001001"
     "120408071001"},
};

TEST(LogSdkConfigProtoTest, SerializesTheWireExamples) {
  for (const WireCase& c : kWireCases)
    EXPECT_EQ(c.hex, HexOf(c.build())) << c.name;
}

TEST(LogSdkConfigProtoTest, ParsesMapsLastEntryWinsAndKeepsUnknownNumbers) {
  // field_list {5: true} then {5: false}; deny_type 5 (no name); field 15
  // (unknown) with varint 9.
  EventDenyConfig rule;
  ASSERT_TRUE(rule.ParseFromString(
      Bytes({0x12, 0x04, 0x08, 0x05, 0x10, 0x01, 0x08, 0x05, 0x12, 0x04, 0x08,
             0x05, 0x10, 0x00, 0x78, 0x09})));
  ASSERT_EQ(1u, rule.field_list().size());
  EXPECT_FALSE(rule.field_list().at(5));
  EXPECT_EQ(5, rule.deny_type());
  // Known fields first, in number order, then the retained unknown field.
  EXPECT_EQ(
      "0805120408051000"
      "7809",
      HexOf(rule.SerializeAsString()));

  // An entry without its value reads as an empty rule (EVENT).
  ConfigFromServer config;
  ASSERT_TRUE(config.ParseFromString(Bytes({0x12, 0x02, 0x08, 0x02})));
  EXPECT_FALSE(config.has_rtc_app_id());
  ASSERT_EQ(1u, config.event_deny_config().count(2));
  EXPECT_EQ(EventDenyConfig::EVENT,
            config.event_deny_config().at(2).deny_type());
}

TEST(LogSdkConfigProtoTest, RejectsMalformedInputWhole) {
  const std::vector<std::string> bad = {
      Bytes({0x0a, 0x05, 0x61}),              // truncated string
      Bytes({0x0a, 0x01, 0xff}),              // invalid UTF-8 app id
      Bytes({0x12, 0x03, 0x08, 0x02, 0x12}),  // entry cut inside its value
      Bytes({0x18, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
             0x01}),  // eleven-octet varint
  };
  for (const std::string& input : bad) {
    ConfigFromServer config;
    EXPECT_FALSE(config.ParseFromString(input)) << HexOf(input);
  }
  LogRecovery recovery;
  EXPECT_FALSE(recovery.ParseFromString(Bytes({0x4a, 0x02, 0xc3, 0x28})));
}

TEST(LogSdkConfigProtoTest, EnumerationNamesAndValidity) {
  EXPECT_TRUE(EventDenyConfig::DenyType_IsValid(1));
  EXPECT_FALSE(EventDenyConfig::DenyType_IsValid(2));
  EXPECT_TRUE(LogRecovery::FileType_IsValid(2));
  EXPECT_FALSE(LogRecovery::FileType_IsValid(3));
  EXPECT_EQ("SIZE", LogRecovery::UploadType_Name(LogRecovery::SIZE));
  LogRecovery::FileType type;
  EXPECT_TRUE(LogRecovery::FileType_Parse("VIDEO", &type));
  EXPECT_EQ(LogRecovery::VIDEO, type);
  EXPECT_FALSE(LogRecovery::FileType_Parse("video", &type));
  EXPECT_EQ("LogRecovery", LogRecovery().GetTypeName());
}

// The same .proto compiled by protoc for Python: messages made by one side are
// read by the other, and protoc's raw decoder agrees on the fields.
class LogSdkConfigPythonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_TRUE(RunCommand(std::string("'") + VEXO_PROTOC + "' --proto_path='" +
                               VEXO_LOGSDK_PROTO_DIR + "' --python_out='" +
                               dir_.path() + "' log_sdk_config.proto 2>&1",
                           &out))
        << "protoc --python_out failed: " << out;
    ASSERT_TRUE(
        RunCommand("/usr/bin/python3 -c 'import google.protobuf' 2>&1", &out))
        << "python3-protobuf is missing (bash scripts/install_deps.sh "
           "--tests): "
        << out;
  }

  // Runs a python3 script with the generated module importable.
  std::string Python(const std::string& script) {
    dir_.Write("script.py", "import sys\nsys.path.insert(0, '" + dir_.path() +
                                "')\nimport log_sdk_config_pb2 as m\n" +
                                script);
    std::string out;
    EXPECT_TRUE(RunCommand(
        "/usr/bin/python3 '" + dir_.File("script.py") + "' 2>&1", &out))
        << out;
    return out;
  }

  ScratchDir dir_;
};

TEST_F(LogSdkConfigPythonTest, PythonReadsWhatWeWrite) {
  LogRecovery recovery;
  recovery.set_job_id(-2);
  recovery.set_device_id("dev\xc3\xa9");
  recovery.set_start_time(1700000000ULL);
  recovery.set_end_time(0xffffffffffULL);
  recovery.set_file_type(static_cast<LogRecovery::FileType>(9));
  recovery.set_upload_url("https://report.test/u");
  dir_.Write("recovery.bin", recovery.SerializeAsString());
  std::string printed = Python(
      "r = m.LogRecovery()\n"
      "r.ParseFromString(open('" +
      dir_.File("recovery.bin") +
      "', 'rb').read())\n"
      "print(r.job_id, r.device_id.encode().hex(), r.start_time, r.end_time,"
      " r.file_type, r.upload_type, r.upload_url)\n");
  EXPECT_EQ(
      "-2 646576c3a9 1700000000 1099511627775 9 0 https://report.test/u\n",
      printed);

  std::string raw;
  ASSERT_TRUE(RunCommand(std::string("'") + VEXO_PROTOC + "' --decode_raw < '" +
                             dir_.File("recovery.bin") + "' 2>&1",
                         &raw));
  EXPECT_NE(std::string::npos, raw.find("1: 18446744073709551614"));
  EXPECT_NE(std::string::npos, raw.find("5: 1099511627775"));
  EXPECT_NE(std::string::npos, raw.find("6: 9"));
  EXPECT_EQ(std::string::npos, raw.find("7:"));
}

TEST_F(LogSdkConfigPythonTest, WeReadWhatPythonWrites) {
  std::string hex = Python(
      "c = m.ConfigFromServer()\n"
      "c.rtc_app_id = 'app-1'\n"
      "c.log_upload_batch = 0\n"
      "c.event_deny_config[12].deny_type = m.EventDenyConfig.FIELDLIST\n"
      "c.event_deny_config[12].field_list[3] = False\n"
      "c.event_deny_config[12].field_list[1181] = True\n"
      "c.event_deny_config[40].SetInParent()\n"
      "print(c.SerializeToString().hex())\n");
  ASSERT_FALSE(hex.empty());
  hex.pop_back();
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  ConfigFromServer config;
  ASSERT_TRUE(config.ParseFromString(bytes)) << hex;
  EXPECT_EQ("app-1", config.rtc_app_id());
  ASSERT_TRUE(config.has_log_upload_batch());
  EXPECT_EQ(0, config.log_upload_batch());
  ASSERT_EQ(2u, config.event_deny_config().size());
  const EventDenyConfig& rule = config.event_deny_config().at(12);
  EXPECT_EQ(EventDenyConfig::FIELDLIST, rule.deny_type());
  EXPECT_EQ(2u, rule.field_list().size());
  EXPECT_EQ(1u, rule.field_list().count(3));
  EXPECT_EQ(EventDenyConfig::EVENT,
            config.event_deny_config().at(40).deny_type());

  // And a salvage request made by python parses to the same numbers.
  hex = Python(
      "r = m.LogRecovery(job_id=7, upload_type=m.LogRecovery.SIZE,"
      " upload_value=4)\n"
      "print(r.SerializeToString().hex())\n");
  EXPECT_EQ("080738014004\n", hex);
}

}  // namespace
}  // namespace vexo
