#include "base/media/nbr_checks.h"

#include <string>

#include "gtest/gtest.h"

namespace nbr {
namespace {

std::string Format(const char* condition, const NbrCheckArgType* codes, ...) {
  va_list args;
  va_start(args, codes);
  std::string text =
      NbrFormatFatalMessage("nbr_file.cc", 42, condition, 2, codes, args);
  va_end(args);
  return text;
}

const char kHeader[] =
    "\n\n#\n# Fatal error in: nbr_file.cc, line 42\n# last system error: 2\n"
    "# Check failed: ";

TEST(NbrChecksTest, EmptyListGivesTheHeaderOnly) {
  const NbrCheckArgType codes[] = {kCheckArgEnd};
  EXPECT_EQ(std::string(kHeader) + "FATAL()\n# ", Format("FATAL()", codes));
}

TEST(NbrChecksTest, ComparisonAndValues) {
  const NbrCheckArgType codes[] = {kCheckArgCheckOp, kCheckArgInt, kCheckArgInt,
                                   kCheckArgCharPointer, kCheckArgEnd};
  EXPECT_EQ(std::string(kHeader) + "a == b (3 vs. 4)\n# extra",
            Format("a == b", codes, 3, 4, "extra"));
  const std::string text = "std";
  const NbrCheckArgType mixed[] = {kCheckArgLong,        kCheckArgULongLong,
                                   kCheckArgDouble,      kCheckArgStdString,
                                   kCheckArgCharPointer, kCheckArgEnd};
  EXPECT_EQ(std::string(kHeader) + "x\n# -7184467440737095516150.5std",
            Format("x", mixed, -7L, 18446744073709551615ULL, 0.5, &text,
                   static_cast<const char*>(nullptr)));
}

TEST(NbrChecksTest, UnknownCodeEndsTheList) {
  const NbrCheckArgType codes[] = {kCheckArgInt,
                                   static_cast<NbrCheckArgType>(42),
                                   kCheckArgInt, kCheckArgEnd};
  EXPECT_EQ(std::string(kHeader) + "c\n# 1[Invalid CheckArgType]",
            Format("c", codes, 1, 2));
}

TEST(NbrChecksDeathTest, FatalLogAborts) {
  // A fresh process: the child logs, and a fork could inherit the log's lock
  // held by another thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const NbrCheckArgType codes[] = {kCheckArgInt, kCheckArgEnd};
  EXPECT_DEATH(NbrFatalLog("here.cc", 7, "x > 0", codes, 5),
               "Fatal error in: here.cc, line 7");
  EXPECT_DEATH(NBR_FATAL_CHECK(1 + 1 == 3), "Check failed: 1 \\+ 1 == 3");
}

}  // namespace
}  // namespace nbr
