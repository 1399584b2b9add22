#include "base/rtc/checks.h"

#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

const char kHeader[] =
    "\n\n#\n# Fatal error in: file.cc, line 12\n# last system error: 5\n# "
    "Check failed: cond";

TEST(FatalCheckReportTest, EmptyCodeList) {
  static constexpr CheckArgType kCodes[] = {CheckArgType::kEnd};
  EXPECT_EQ(FormatFatalCheckReport("file.cc", 12, "cond", 5, kCodes),
            std::string(kHeader) + "\n# ");
}

TEST(FatalCheckReportTest, ComparisonOfInts) {
  static constexpr CheckArgType kCodes[] = {
      CheckArgType::kCheckOp, CheckArgType::kInt, CheckArgType::kInt,
      CheckArgType::kCharP, CheckArgType::kEnd};
  EXPECT_EQ(
      FormatFatalCheckReport("file.cc", 12, "cond", 5, kCodes, 3, 4, "why"),
      std::string(kHeader) + " (3 vs. 4)\n# why");
}

TEST(FatalCheckReportTest, ValuesByCode) {
  static constexpr CheckArgType kCodes[] = {
      CheckArgType::kInt,      CheckArgType::kLong,
      CheckArgType::kLongLong, CheckArgType::kUInt,
      CheckArgType::kULong,    CheckArgType::kULongLong,
      CheckArgType::kDouble,   CheckArgType::kLongDouble,
      CheckArgType::kCharP,    CheckArgType::kStdString,
      CheckArgType::kEnd};
  const std::string text = "str";
  EXPECT_EQ(FormatFatalCheckReport("file.cc", 12, "cond", 5, kCodes, -1, -2L,
                                   -3LL, 4u, 5UL, 6ULL, 0.5, 1.25L, "c", &text),
            std::string(kHeader) + "\n# -1-2-34560.51.25cstr");
}

TEST(FatalCheckReportTest, InvalidCodeEndsTheList) {
  const CheckArgType codes[] = {CheckArgType::kInt,
                                static_cast<CheckArgType>(42),
                                CheckArgType::kInt, CheckArgType::kEnd};
  EXPECT_EQ(FormatFatalCheckReport("file.cc", 12, "cond", 5, codes, 1, 2, 3),
            std::string(kHeader) + "\n# 1[Invalid CheckArgType]");
}

TEST(FatalCheckReportTest, InvalidOperandLeavesOutTheComparison) {
  const CheckArgType codes[] = {CheckArgType::kCheckOp, CheckArgType::kInt,
                                static_cast<CheckArgType>(99),
                                CheckArgType::kEnd};
  EXPECT_EQ(FormatFatalCheckReport("file.cc", 12, "cond", 5, codes, 1, 2),
            std::string(kHeader) + "[Invalid CheckArgType]");
}

TEST(ChecksTest, PassingChecksDoNothing) {
  int evaluations = 0;
  RTC_CHECK(++evaluations == 1) << "never printed";
  RTC_CHECK_EQ(2u, 2);
  RTC_CHECK_NE(1, 2);
  RTC_CHECK_LT(-1, 0u);  // Signed and unsigned compare by value.
  RTC_CHECK_LE(2, 2);
  RTC_CHECK_GT(3, 2);
  RTC_CHECK_GE(3, 3);
  EXPECT_EQ(evaluations, 1);
}

TEST(ChecksTest, SafeComparisonsAcrossSignedness) {
  EXPECT_TRUE(checks_impl::SafeLt(-1, 0u));
  EXPECT_FALSE(checks_impl::SafeEq(-1, static_cast<unsigned>(-1)));
  EXPECT_TRUE(checks_impl::SafeGt(static_cast<size_t>(-1), -1));
  EXPECT_TRUE(checks_impl::SafeEq(5u, 5));
}

using ChecksDeathTest = ::testing::Test;

TEST_F(ChecksDeathTest, FailedCheckWritesReportAndAborts) {
  EXPECT_DEATH(RTC_CHECK(1 + 1 == 3) << "math " << 7,
               "# Fatal error in: .*checks_test\\.cc, line [0-9]+\n"
               "# last system error: [0-9]+\n"
               "# Check failed: 1 \\+ 1 == 3\n"
               "# math 7");
}

TEST_F(ChecksDeathTest, FailedComparisonPrintsBothOperands) {
  const int three = 3;
  const std::string name = "peer";
  EXPECT_DEATH(RTC_CHECK_EQ(three, 4) << name,
               "# Check failed: three == 4 \\(3 vs\\. 4\\)\n# peer");
  EXPECT_DEATH(RTC_CHECK_LT(static_cast<size_t>(10), -1), "\\(10 vs\\. -1\\)");
}

TEST_F(ChecksDeathTest, FatalAlwaysAborts) {
  EXPECT_DEATH(RTC_FATAL() << "unreachable",
               "# Check failed: FATAL\\(\\)\n# unreachable");
}

#if RTC_DCHECK_IS_ON
TEST_F(ChecksDeathTest, DcheckAbortsInDebugBuilds) {
  EXPECT_DEATH(RTC_DCHECK_GT(1, 2), "1 > 2 \\(1 vs\\. 2\\)");
  EXPECT_DEATH(RTC_NOTREACHED(), "Check failed");
}
#else
TEST(ChecksTest, DcheckDoesNotEvaluateInReleaseBuilds) {
  int evaluations = 0;
  RTC_DCHECK(++evaluations == 5);
  EXPECT_EQ(evaluations, 0);
}
#endif

}  // namespace
}  // namespace rtc
