#include "base/engine/engine_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_clock.h"

namespace vexo {
namespace {

struct Record {
  int32_t severity;
  std::string tag;
  std::string location;
  std::string function;
  std::string text;
};

class EngineLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEngineLogMinSeverity(1);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation& location,
                            const std::string& function,
                            const std::string& text) {
      records_.push_back({severity, tag, location.ToString(), function, text});
    });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(1);
  }
  std::vector<Record> records_;
};

TEST_F(EngineLogTest, SeverityFilter) {
  struct Case {
    int32_t min;
    int32_t severity;
    bool delivered;
  } cases[] = {
      {1, 0, false}, {1, -1, false}, {1, 1, true},  {1, 4, true},
      {1, 5, false}, {5, 5, false},  {0, 5, false}, {3, 2, false},
  };
  for (const Case& c : cases) {
    records_.clear();
    SetEngineLogMinSeverity(c.min);
    {
      EngineLogMessage(c.severity, SourceLocation("f", 1), "fn", "Tag") << "x";
    }
    EXPECT_EQ(c.delivered ? 1u : 0u, records_.size())
        << "min " << c.min << " severity " << c.severity;
  }
}

TEST_F(EngineLogTest, RecordCarriesAllFields) {
  {
    EngineLogMessage message(2, SourceLocation("stop_watch", 42), "Fn", "Talv");
    message << "value " << 7 << ' ' << true << std::string(" end");
  }
  ASSERT_EQ(1u, records_.size());
  EXPECT_EQ(2, records_[0].severity);
  EXPECT_EQ("Talv", records_[0].tag);
  EXPECT_EQ("stop_watch:42", records_[0].location);
  EXPECT_EQ("Fn", records_[0].function);
  EXPECT_EQ("value 7 1 end", records_[0].text);
}

TEST_F(EngineLogTest, EmptyMessageDeliversNothing) {
  {
    EngineLogMessage message(2, SourceLocation(), "Fn", "T");
    message.FlushRecord();
    message << std::endl;
  }
  EXPECT_TRUE(records_.empty());
}

TEST_F(EngineLogTest, EndlFlushesAndMessageCanCollectAgain) {
  {
    EngineLogMessage message(3, SourceLocation("a", 1), "Fn", "T");
    message << "one" << std::endl;
    message << "two";
  }
  ASSERT_EQ(2u, records_.size());
  EXPECT_EQ("one", records_[0].text);
  EXPECT_EQ("two", records_[1].text);
  EXPECT_EQ(records_[0].location, records_[1].location);
  EXPECT_EQ(records_[0].severity, records_[1].severity);
}

TEST_F(EngineLogTest, MacroUsesStatementLocationAndFunction) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media") << "hello";
  ASSERT_EQ(1u, records_.size());
  EXPECT_EQ("TestBody", records_[0].function);
  EXPECT_EQ(0u, records_[0].location.find("engine_log_test.cc:"));
}

TEST_F(EngineLogTest, WithoutSinkRecordsAreDropped) {
  SetEngineLogSink(nullptr);
  { EngineLogMessage(4, SourceLocation(), "Fn", "T") << "dropped"; }
  EXPECT_TRUE(records_.empty());
}

TEST(EngineLogSinkTest, ReplacingWaitsForRecordInDelivery) {
  std::promise<void> inside;
  std::promise<void> release;
  std::atomic<bool> delivery_done{false};
  SetEngineLogMinSeverity(1);
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&, const std::string&) {
    inside.set_value();
    release.get_future().wait();
    delivery_done = true;
  });
  std::thread logger(
      [] { EngineLogMessage(2, SourceLocation("f", 1), "Fn", "T") << "slow"; });
  inside.get_future().wait();
  std::atomic<bool> replaced{false};
  std::thread replacer([&] {
    SetEngineLogSink(nullptr);
    // The write side waits for the delivery in progress.
    EXPECT_TRUE(delivery_done.load());
    replaced = true;
  });
  release.set_value();
  logger.join();
  replacer.join();
  EXPECT_TRUE(replaced);
}

TEST(SourceLocationTest, ToString) {
  EXPECT_EQ(":0", SourceLocation().ToString());
  EXPECT_EQ("vexo_basic_timer:12",
            SourceLocation("vexo_basic_timer", 12).ToString());
  EXPECT_STREQ("x.cc", internal::SourceFileBaseName("/a/b/x.cc"));
  EXPECT_STREQ("x.cc", internal::SourceFileBaseName("x.cc"));
}

TEST(EngineClockTest, Relations) {
  const int64_t now_ms = MonotonicNowMs();
  const int64_t elapsed = MonotonicElapsedMs(now_ms);
  EXPECT_GE(elapsed, 0);
  EXPECT_LE(MonotonicNowUs() / 1000, MonotonicNowMs());
  const int64_t sec = WallClockNowSec();
  const int64_t ms = WallClockNowMs();
  EXPECT_LE(ms / 1000 - sec, 1);
  EXPECT_GE(ms / 1000 - sec, 0);
  EXPECT_GT(sec, 1600000000);  // After 2020.
  // Loaded moments ago, in process terms: well under a day.
  EXPECT_LT(MonotonicMsSinceLoad(), 24u * 3600u * 1000u);
  const int64_t steady = SteadyNowNs();
  EXPECT_GE(SteadyElapsedMs(steady), 0);
  EXPECT_LE(SteadyNowMs(), SteadyNowUs() / 1000);
}

}  // namespace
}  // namespace vexo
