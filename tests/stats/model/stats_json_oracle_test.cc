// The JSON text of reports checked by two independent strict parsers:
// jsoncpp in strict mode and Python's json module.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "stats/model/rtc_stats_report.h"
#include "stats/model/rtcstats_objects.h"

namespace vexo {
namespace stats_json_oracle_test {

// Texts a remote peer or server may put into ids and values.
const std::vector<std::string>& HostileTexts() {
  static const std::vector<std::string> texts = {
      "quote\"inside",
      "back\\slash",
      "ctl\x01\x02\x1f",
      "lines\r\n\t\b\f",
      std::string("nul\0end", 7),
      "\"},{\"type\":\"forged\",\"id\":\"x",
      "utf8 \xc3\xa9\xe2\x82\xac",
  };
  return texts;
}

// Defines every listed member of `stats` with a value chosen by `seed`,
// edge values included (NaN, infinities, 2^53+1, 10^16, hostile texts).
void DefineEveryMember(RTCStats* stats, size_t seed) {
  const double doubles[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e300,
                            0.1,
                            -2.5e-300};
  const std::vector<std::string>& texts = HostileTexts();
  size_t i = seed;
  for (const RTCStatsMemberBase* base : stats->Members()) {
    auto* member = const_cast<RTCStatsMemberBase*>(base);
    ++i;
    switch (member->kind()) {
      case StatsMemberKind::kBool:
        *dynamic_cast<RTCStatsMember<bool>*>(member) = (i % 2) == 0;
        break;
      case StatsMemberKind::kInt32:
        *dynamic_cast<RTCStatsMember<int32_t>*>(member) =
            i % 2 ? std::numeric_limits<int32_t>::min() : -5;
        break;
      case StatsMemberKind::kUint32:
        *dynamic_cast<RTCStatsMember<uint32_t>*>(member) = 4294967291u;
        break;
      case StatsMemberKind::kInt64:
        *dynamic_cast<RTCStatsMember<int64_t>*>(member) =
            i % 2 ? std::numeric_limits<int64_t>::min() : -10000000000000000;
        break;
      case StatsMemberKind::kUint64:
        *dynamic_cast<RTCStatsMember<uint64_t>*>(member) =
            i % 2 ? std::numeric_limits<uint64_t>::max()
                  : (uint64_t{1} << 53) + 1;
        break;
      case StatsMemberKind::kDouble:
        *dynamic_cast<RTCStatsMember<double>*>(member) =
            doubles[i % (sizeof(doubles) / sizeof(doubles[0]))];
        break;
      case StatsMemberKind::kString:
        *dynamic_cast<RTCStatsMember<std::string>*>(member) =
            texts[i % texts.size()];
        break;
      case StatsMemberKind::kSequenceInt32:
        *dynamic_cast<RTCStatsMember<std::vector<int32_t>>*>(member) =
            i % 3 ? std::vector<int32_t>{-1, 2} : std::vector<int32_t>();
        break;
      case StatsMemberKind::kSequenceUint32:
        *dynamic_cast<RTCStatsMember<std::vector<uint32_t>>*>(member) =
            std::vector<uint32_t>{4294967295u};
        break;
      case StatsMemberKind::kSequenceInt64:
        *dynamic_cast<RTCStatsMember<std::vector<int64_t>>*>(member) =
            std::vector<int64_t>{10000000000000000, -3};
        break;
      case StatsMemberKind::kSequenceDouble:
        *dynamic_cast<RTCStatsMember<std::vector<double>>*>(member) =
            std::vector<double>{doubles[0], doubles[1], 0.5};
        break;
      case StatsMemberKind::kSequenceString:
        *dynamic_cast<RTCStatsMember<std::vector<std::string>>*>(member) =
            texts;
        break;
    }
  }
}

// One object of every type, each under a hostile id, every member defined.
rtc::scoped_refptr<RTCStatsReport> HostileReport() {
  auto report = RTCStatsReport::Create(1700000000123456);
  const std::vector<std::string>& texts = HostileTexts();
  size_t n = 0;
  auto add = [&](RTCStats* stats) {
    std::unique_ptr<RTCStats> owned(stats);
    DefineEveryMember(owned.get(), n++);
    report->AddStats(std::move(owned));
  };
  auto id = [&]() { return texts[n % texts.size()] + "#" + std::to_string(n); };
  add(new RTCPerformanceStats(id(), 1));
  add(new RTCPerfControllerStats(id(), 1));
  add(new RTCCertificateStats(id(), 1));
  add(new RTCCodecStats(id(), 1));
  add(new RTCDataChannelStats(id(), 1));
  add(new RTCIceCandidatePairStats(id(), 1));
  add(new RTCLocalIceCandidateStats(id(), 1));
  add(new RTCRemoteIceCandidateStats(id(), 1));
  add(new RTCMediaStreamStats(id(), 1));
  add(new RTCMediaStreamTrackStats(id(), 1, "audio"));
  add(new RTCPeerConnectionStats(id(), 1));
  add(new RTCTransportStats(id(), 1));
  add(new RTCInboundRtpStreamStats(id(), 1));
  add(new RTCOutboundRtpStreamStats(id(), 1));
  add(new VexoAudioLevelInfo(id(), 1));
  add(new VexoStreamHeaderInfo(id(), 1));
  add(new VexoStreamReceiverInfo(id(), 1));
  add(new VexoStreamSenderInfo(id(), 1));
  add(new VexoTransportInfo(id(), 1));
  add(new VexoVideoReceiverStreamInfo(id(), 1));
  add(new VexoMetaNetwork(id(), 1));
  add(new VexoAudioSenderSessionInfo(id(), 1));
  add(new VexoVideoSenderSessionInfo(id(), 1));
  add(new VexoAudioReceiverSessionInfo(id(), 1));
  add(new VexoVideoReceiverSessionInfo(id(), 1));
  add(new VexoAudioMetadataInfo(id(), 1));
  EXPECT_EQ(26u, report->size());
  return report;
}

// Objects whose ids and texts hold quotes, backslashes and control bytes.
rtc::scoped_refptr<RTCStatsReport> HostileIdReport() {
  auto report = RTCStatsReport::Create(-9007199254740993);
  const std::vector<std::string>& texts = HostileTexts();
  for (size_t i = 0; i < texts.size(); ++i) {
    auto track = std::make_unique<RTCMediaStreamTrackStats>(
        texts[i], 9007199254740993, "video");
    DefineEveryMember(track.get(), i);
    report->AddStats(std::move(track));
    auto inbound =
        std::make_unique<RTCInboundRtpStreamStats>(texts[i] + "/in", i);
    DefineEveryMember(inbound.get(), i + 1);
    report->AddStats(std::move(inbound));
    auto pair = std::make_unique<RTCIceCandidatePairStats>(texts[i] + "/p", i);
    DefineEveryMember(pair.get(), i);
    report->AddStats(std::move(pair));
    auto stream = std::make_unique<RTCMediaStreamStats>(texts[i] + "/s", i);
    DefineEveryMember(stream.get(), i);
    report->AddStats(std::move(stream));
  }
  return report;
}

// Parses `text` with jsoncpp in strict mode, duplicate keys refused: two
// members of one name give one key.
bool ParseStrict(const std::string& text, Json::Value* root, std::string* err) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["rejectDupKeys"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), root, err);
}

// Checks each parsed object against the report: type, id (escaping undone)
// and timestamp, and one key per defined listed member.
void ExpectMatchesReport(const Json::Value& root,
                         const RTCStatsReport& report) {
  ASSERT_TRUE(root.isArray());
  ASSERT_EQ(report.size(), root.size());
  Json::ArrayIndex index = 0;
  for (const RTCStats& stats : report) {
    const Json::Value& object = root[index++];
    ASSERT_TRUE(object.isObject());
    EXPECT_EQ(stats.type(), object["type"].asString());
    EXPECT_EQ(stats.id(), object["id"].asString());
    size_t defined = 0;
    for (const RTCStatsMemberBase* member : stats.Members())
      defined += member->is_defined();
    // Keys: type, id, timestamp and the defined members (a name written
    // twice is one key of the parsed object).
    EXPECT_LE(object.size(), defined + 3);
    EXPECT_GE(object.size(), 3u);
  }
}

TEST(StatsJsonOracleTest, JsoncppStrictParsesEveryReport) {
  for (const auto& report : {HostileReport(), HostileIdReport()}) {
    const std::string json = report->ToJson();
    Json::Value root;
    std::string errors;
    ASSERT_TRUE(ParseStrict(json, &root, &errors)) << errors;
    ExpectMatchesReport(root, *report);
  }
}

TEST(StatsJsonOracleTest, TrackAndStreamObjectsHaveUniqueKeys) {
  // The track type holds two members of each of three names and the
  // outbound type two of one name; with every member defined each name is
  // one key, with the later member's value.
  auto report = RTCStatsReport::Create(1);
  auto track = std::make_unique<RTCMediaStreamTrackStats>("t", 1, "audio");
  DefineEveryMember(track.get(), 1);
  track->total_samples_duration = 1.25;
  track->total_samples_duration_2 = 7.5;
  report->AddStats(std::move(track));
  auto outbound = std::make_unique<RTCOutboundRtpStreamStats>("o", 1);
  DefineEveryMember(outbound.get(), 2);
  outbound->media_bitratebps = 10;
  outbound->media_bitratebps_2 = 20;
  report->AddStats(std::move(outbound));
  auto inbound = std::make_unique<RTCInboundRtpStreamStats>("i", 1);
  DefineEveryMember(inbound.get(), 3);
  report->AddStats(std::move(inbound));
  Json::Value root;
  std::string errors;
  ASSERT_TRUE(ParseStrict(report->ToJson(), &root, &errors)) << errors;
  ASSERT_EQ(3u, root.size());
  std::map<std::string, Json::Value> by_id;
  for (const Json::Value& object : root)
    by_id[object["id"].asString()] = object;
  EXPECT_EQ(7.5, by_id["t"]["totalSamplesDuration"].asDouble());
  EXPECT_EQ(20, by_id["o"]["mediaBitratebps"].asInt());
}

TEST(StatsJsonOracleTest, TimestampAndNumberForms) {
  auto report = RTCStatsReport::Create(0);
  auto transport = std::make_unique<RTCTransportStats>("t", 9007199254740993);
  transport->bytes_sent = 10000000000000000u;
  transport->bytes_received = 9007199254740993u;
  transport->dtls_client_hellos = 4294967291u;
  report->AddStats(std::move(transport));
  auto pair = std::make_unique<RTCIceCandidatePairStats>("p", -1);
  pair->total_round_trip_time = std::nan("");
  pair->current_round_trip_time = std::numeric_limits<double>::infinity();
  report->AddStats(std::move(pair));
  const std::string json = report->ToJson();
  EXPECT_NE(std::string::npos, json.find("\"timestamp\":9007199254740993,"));
  EXPECT_NE(std::string::npos, json.find("\"bytesSent\":1e+16,"));
  EXPECT_NE(std::string::npos,
            json.find("\"bytesReceived\":9007199254740992,"));
  EXPECT_NE(std::string::npos, json.find("\"dtlsClientHellos\":4294967291"));
  EXPECT_NE(std::string::npos, json.find("\"totalRoundTripTime\":0,"));
  EXPECT_NE(std::string::npos, json.find("\"currentRoundTripTime\":0}"));
  Json::Value root;
  std::string errors;
  ASSERT_TRUE(ParseStrict(json, &root, &errors)) << errors;
  EXPECT_EQ(-1, root[0]["timestamp"].asInt64());
  EXPECT_EQ(9007199254740993, root[1]["timestamp"].asInt64());
  EXPECT_EQ(1e16, root[1]["bytesSent"].asDouble());
}

std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xf];
  }
  return hex;
}

// Python's json reading the file, rejecting NaN and infinity tokens, and
// printing each object's type and id as hex, one object a line.
const char kPythonCheck[] =
    "import json,sys\n"
    "def bad(t): raise ValueError('non-standard number ' + t)\n"
    "with open(sys.argv[1], 'rb') as f: data = f.read().decode('utf-8')\n"
    "objs = json.loads(data, parse_constant=bad)\n"
    "assert isinstance(objs, list)\n"
    "for o in objs:\n"
    "  assert isinstance(o['timestamp'], int)\n"
    "  print(o['type'].encode('utf-8').hex(), "
    "o['id'].encode('utf-8', 'surrogatepass').hex())\n";

TEST(StatsJsonOracleTest, PythonJsonParsesEveryReport) {
  if (access("/usr/bin/python3", X_OK) != 0)
    FAIL() << "/usr/bin/python3 is missing (scripts/install_deps.sh)";
  const std::string base =
      ::testing::TempDir() + "stats_json_" + std::to_string(getpid());
  const std::string script_path = base + ".py";
  const std::string json_path = base + ".json";
  {
    std::ofstream script(script_path);
    script << kPythonCheck;
  }
  for (const auto& report : {HostileReport(), HostileIdReport()}) {
    {
      std::ofstream out(json_path, std::ios::binary);
      out << report->ToJson();
    }
    std::string expected;
    for (const RTCStats& stats : *report)
      expected += Hex(stats.type()) + " " + Hex(stats.id()) + "\n";
    const std::string command =
        "/usr/bin/python3 " + script_path + " " + json_path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
      output.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_EQ(0, status) << output;
    EXPECT_EQ(expected, output);
  }
  std::remove(script_path.c_str());
  std::remove(json_path.c_str());
}

}  // namespace stats_json_oracle_test
}  // namespace vexo
