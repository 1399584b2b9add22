#include "base/rtc/location.h"

#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(LocationTest, DefaultIsUnknown) {
  Location location;
  EXPECT_EQ(location.ToString(), "Unknown:0");
  EXPECT_EQ(location.ToStringWithFunction(), "Unknown@Unknown:0");
  EXPECT_EQ(location.ToShortString(), "Unknown:0");
}

TEST(LocationTest, TextForms) {
  Location location("Post", "/src/base/rtc\\win/thread.cc", 42);
  EXPECT_EQ(location.ToString(), "/src/base/rtc\\win/thread.cc:42");
  EXPECT_EQ(location.ToShortString(), "thread.cc:42");
  EXPECT_EQ(location.ToStringWithFunction(),
            "Post@/src/base/rtc\\win/thread.cc:42");

  Location copy = location;
  EXPECT_EQ(copy.ToStringWithFunction(), location.ToStringWithFunction());
}

TEST(LocationTest, FromHereNamesTheCallSite) {
  const int line = __LINE__ + 1;
  Location here = RTC_FROM_HERE;
  EXPECT_STREQ(here.function_name(), "TestBody");
  EXPECT_EQ(here.line_number(), line);
  EXPECT_EQ(here.ToShortString(), "location_test.cc:" + std::to_string(line));
}

TEST(LocationTest, FileBaseName) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"a/b/c.cc", "c.cc"},     {"a\\b\\c.cc", "c.cc"},
      {"a\\b/c\\d.cc", "d.cc"}, {"a/b\\c/d.cc", "d.cc"},
      {"plain.cc", "plain.cc"}, {"dir/", ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(FileBaseName(c.path), c.base) << c.path;
}

TEST(LocationTest, LongTextsAreCutAt255Characters) {
  static const std::string kLongFile(400, 'f');
  Location location("f", kLongFile.c_str(), 1);
  EXPECT_EQ(location.ToString().size(), 255u);
}

}  // namespace
}  // namespace rtc
