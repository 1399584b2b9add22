#include "base/engine/engine_utils.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "base/engine/engine_log.h"
#include "base/engine/stop_watch.h"

namespace vexo {
namespace {

TEST(EngineUtilsTest, DefaultVideoBitrate) {
  struct Case {
    int pixels;
    int fps;
    int kbps;
  } cases[] = {
      {640 * 360, 15, 400},    {640 * 480, 5, 400},
      {640 * 480, 24, 750},    {1280 * 720, 60, 1710},
      {5000 * 5000, 15, 6500}, {100, 15, 50},
      {14400, 15, 50},         {14401, 15, 65},
      {1920 * 1080, 60, 4780}, {1920 * 1080, 120, 4780},
      {307200, 10, 400},       {307200, 11, 500},
      {129600, 31, 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kbps, DefaultBitrateKbps(c.pixels, c.fps))
        << c.pixels << " px at " << c.fps;
    EXPECT_EQ(c.kbps, DefaultVideoBitrateKbps(c.pixels, c.fps));
  }
}

TEST(EngineUtilsTest, HostNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"a-b.cd", true},  {"example.com", true}, {"x", true},
      {"-ab.cd", false}, {"ab-.cd", false},     {"ab.cd-", false},
      {"a..b", false},   {".ab", false},        {"ab.", false},
      {"", false},       {"a_b.c", false},      {"a b", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.valid, IsValidHostName(c.name)) << c.name;
  EXPECT_TRUE(IsValidHostName(std::string(63, 'a') + ".b"));
  EXPECT_FALSE(IsValidHostName(std::string(64, 'a') + ".b"));
  std::string long_name;
  for (int i = 0; i < 64; ++i)
    long_name += "abc.";
  long_name += "d";  // 257 characters.
  EXPECT_FALSE(IsValidHostName(long_name));
}

TEST(EngineUtilsTest, SmallMappings) {
  EXPECT_EQ("room_session", JoinWithUnderscore("room", "session"));
  EXPECT_EQ("room", JoinWithUnderscore("room", ""));
  EXPECT_EQ("AUDIO_ROUTE_UNKNOWN", AudioRouteName(0));
  EXPECT_EQ("AUDIO_ROUTE_HEADSET_USB", AudioRouteName(5));
  EXPECT_EQ(-1, ToAudioRoute(6));
  EXPECT_EQ(3, ToAudioRoute(3));
  for (int t : {-1, 0, 1, 5})
    EXPECT_TRUE(IsAudioMediaDeviceType(t)) << t;
  for (int t : {2, 3, 4, 6})
    EXPECT_FALSE(IsAudioMediaDeviceType(t)) << t;
  EXPECT_EQ(2, ToAudioDeviceType(5));
  EXPECT_EQ(-1, ToAudioDeviceType(-1));
  EXPECT_TRUE(IsVideoMediaDeviceType(3));
  EXPECT_FALSE(IsVideoMediaDeviceType(5));
  EXPECT_EQ(2, ToVideoDeviceType(4));
  EXPECT_EQ(-1, ToVideoDeviceType(1));
}

TEST(EngineUtilsTest, RandomHexAndJsonAndFiles) {
  const std::string a = CreateRandomHexString32();
  ASSERT_EQ(32u, a.size());
  EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef"));
  EXPECT_NE(a, CreateRandomHexString32());
  EXPECT_EQ("8080\n", JsonToText(Json::Value(8080)));
  Json::Value object;
  object["b"] = 1;
  object["a"] = "x";
  EXPECT_EQ("{\"a\":\"x\",\"b\":1}\n", JsonToText(object));
  EXPECT_TRUE(IsDirectory("/"));
  EXPECT_TRUE(FileExists("/"));
  EXPECT_FALSE(IsDirectory("/definitely/not/here"));
  EXPECT_FALSE(FileExists("/definitely/not/here"));
  const std::string stamp = CompactLocalTimestamp();
  EXPECT_EQ(17u, stamp.size());
  EXPECT_EQ(std::string::npos, stamp.find_first_not_of("0123456789"));
}

TEST(StopWatchTest, ElapsedMilliseconds) {
  EXPECT_DOUBLE_EQ(1.5, StopWatch::ElapsedMs(0, 1500000));
  EXPECT_DOUBLE_EQ(0.0, StopWatch::ElapsedMs(100, 999));
  EXPECT_DOUBLE_EQ(0.001, StopWatch::ElapsedMs(0, 1999));
}

TEST(StopWatchTest, LogsPhases) {
  std::vector<std::string> texts;
  std::vector<std::string> functions;
  SetEngineLogSink([&](int32_t severity, const std::string& tag,
                       const SourceLocation& location, const std::string& fn,
                       const std::string& text) {
    EXPECT_EQ(2, severity);
    EXPECT_EQ("Talv", tag);
    EXPECT_STREQ("stop_watch", location.file());
    texts.push_back(text);
    functions.push_back(fn);
  });
  StopWatch watch;
  watch.LogSinceLastPhase("init");
  watch.LogSinceStart("total");
  SetEngineLogSink(nullptr);
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ(0u, texts[0].find("StopWatch, init, elapse: "));
  EXPECT_EQ(" ms", texts[0].substr(texts[0].size() - 3));
  EXPECT_EQ(0u, texts[1].find("StopWatch, total, elapse: "));
  EXPECT_EQ("LogSinceLastPhase", functions[0]);
  EXPECT_EQ("LogSinceStart", functions[1]);
}

// The phase counters share one mark: a phase counts only from the previous
// phase operation, while the start stays where it was.
TEST(StopWatchTest, PhasesCountFromThePreviousMark) {
  std::vector<std::string> texts;
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&,
                       const std::string& text) { texts.push_back(text); });
  {
    StopWatch watch;
    const int64_t first = watch.ElapsedSinceStartUs();
    const int64_t phase = watch.ElapsedSinceLastPhaseUs();
    const int64_t later_phase = watch.ElapsedSinceLastPhaseUs();
    const int64_t total = watch.ElapsedSinceStartUs();
    EXPECT_GE(first, 0);
    EXPECT_GE(phase, 0);
    EXPECT_GE(later_phase, 0);
    // The start is never moved by the phase operations.
    EXPECT_GE(total, first + phase + later_phase);
  }
  SetEngineLogSink(nullptr);
  // Neither the timing operations nor the destructor write to the log.
  EXPECT_TRUE(texts.empty());
}

}  // namespace
}  // namespace vexo
