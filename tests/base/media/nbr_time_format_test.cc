#include "base/media/nbr_time_format.h"

#include <regex>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NbrTimeFormatTest, Bitrate) {
  const struct {
    int64_t bps;
    const char* text;
  } cases[] = {{0, "0 bps"},           {1500, "1500 bps"},
               {300000, "300 kbps"},   {-2000, "-2 kbps"},
               {INT64_MAX, "inf bps"}, {INT64_MIN, "inf bps"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.text, FormatBitrate(c.bps)) << c.bps;
}

TEST(NbrTimeFormatTest, Duration) {
  const struct {
    int64_t us;
    const char* text;
  } cases[] = {{0, "0 us"},
               {1500, "1500 us"},
               {20000, "20 ms"},
               {3000000, "3 s"},
               {-20000, "-20 ms"},
               {-3000000, "-3 s"},
               {INT64_MIN, "-inf ms"},
               {INT64_MAX, "+inf ms"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.text, FormatDuration(c.us)) << c.us;
}

TEST(NbrTimeFormatTest, LocalDateTimeShape) {
  EXPECT_TRUE(std::regex_match(
      FormatLocalDateTime(),
      std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})")));
}

}  // namespace
}  // namespace nbr
