#include "engine/factory/ffmpeg_log_route.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "gtest/gtest.h"

extern "C" {
#include <libavutil/log.h>
}

namespace vexo {
namespace ffmpeg_log_route_test_unit {

struct Record {
  int32_t severity;
  std::string text;
  bool operator==(const Record& other) const {
    return severity == other.severity && text == other.text;
  }
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << r.severity << " \"" << r.text << "\"";
}

class FfmpegLogRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = av_log_get_level();
    min_severity_ = GetEngineLogMinSeverity();
    SetEngineLogMinSeverity(kEngineLogVerbose);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      if (tag != "FFmpeg")
        return;
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back({severity, text});
    });
    RouteFfmpegLogToEngineLog();
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(min_severity_);
    av_log_set_level(level_);
  }
  std::vector<Record> Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

  int level_ = AV_LOG_INFO;
  int32_t min_severity_ = 1;
  std::mutex mutex_;
  std::vector<Record> records_;
};

TEST_F(FfmpegLogRouteTest, LinesReachTheEngineLogNotTheErrorStream) {
  av_log_set_level(AV_LOG_TRACE);
  RouteFfmpegLogToEngineLog();  // A second call changes nothing.
  ::testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_INFO, "Qavg: %d\n", 25);
  av_log(nullptr, AV_LOG_WARNING, "%d frames left ", 3);
  av_log(nullptr, AV_LOG_WARNING, "in the queue on closing\n");
  av_log(nullptr, AV_LOG_ERROR, "broken\nstream\n");
  av_log(nullptr, AV_LOG_FATAL, "fatal\n");
  av_log(nullptr, AV_LOG_VERBOSE, "verbose\n");
  av_log(nullptr, AV_LOG_DEBUG, "debug\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Records(), (std::vector<Record>{
                           {kEngineLogInfo, "Qavg: 25"},
                           {kEngineLogWarning,
                            "3 frames left in the queue on "
                            "closing"},
                           {kEngineLogError, "broken"},
                           {kEngineLogError, "stream"},
                           {kEngineLogError, "fatal"},
                           {kEngineLogDebug, "verbose"},
                           {kEngineLogVerbose, "debug"},
                       }));
}

TEST_F(FfmpegLogRouteTest, FfmpegsOwnLevelStillFilters) {
  av_log_set_level(AV_LOG_WARNING);
  av_log(nullptr, AV_LOG_INFO, "dropped\n");
  av_log(nullptr, AV_LOG_WARNING, "kept\n");
  av_log_set_level(AV_LOG_QUIET);
  av_log(nullptr, AV_LOG_ERROR, "quiet\n");
  EXPECT_EQ(Records(), (std::vector<Record>{{kEngineLogWarning, "kept"}}));
}

TEST_F(FfmpegLogRouteTest, PartialLinesArePerThread) {
  av_log_set_level(AV_LOG_INFO);
  av_log(nullptr, AV_LOG_INFO, "main ");
  std::thread other([] { av_log(nullptr, AV_LOG_INFO, "other line\n"); });
  other.join();
  av_log(nullptr, AV_LOG_INFO, "line\n");
  EXPECT_EQ(Records(), (std::vector<Record>{{kEngineLogInfo, "other line"},
                                            {kEngineLogInfo, "main line"}}));
}

TEST(FfmpegLevelTest, LevelsMapToSeverities) {
  const struct {
    int level;
    int32_t severity;
  } kCases[] = {
      {AV_LOG_PANIC, kEngineLogError},   {AV_LOG_FATAL, kEngineLogError},
      {AV_LOG_ERROR, kEngineLogError},   {AV_LOG_WARNING, kEngineLogWarning},
      {AV_LOG_INFO, kEngineLogInfo},     {AV_LOG_VERBOSE, kEngineLogDebug},
      {AV_LOG_DEBUG, kEngineLogVerbose}, {AV_LOG_TRACE, kEngineLogVerbose},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(FFmpegLevelToEngineSeverity(c.level), c.severity) << c.level;
}

}  // namespace ffmpeg_log_route_test_unit
}  // namespace vexo
