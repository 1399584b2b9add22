#include "base/media/nbr_resource_version.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(NbrResourceVersionTest, ParsesText) {
  const struct {
    const char* text;
    int count;
    int major, minor, patch;
    const char* printed;
  } cases[] = {
      {"1.2.3", 3, 1, 2, 3, "1.2.3"}, {"1.2", 2, 1, 2, -1, "1.2"},
      {"1..2", 2, 1, 2, -1, "1.2"},   {"7", 1, 7, -1, -1, "7"},
      {"4x.5", 2, 4, 5, -1, "4.5"},  // Leading digits count.
      {"", 0, -1, -1, -1, ""},        {"1.2.3.4", 0, -1, -1, -1, ""},
      {"1.40000", 0, 1, -1, -1, ""},  {"1.-2", 0, 1, -1, -1, ""},
      {"a.b", 0, -1, -1, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NbrResourceVersion v(std::string(c.text));
    EXPECT_EQ(c.count, v.Count());
    EXPECT_EQ(c.count != 0, v.IsValid());
    EXPECT_EQ(c.major, v.Major());
    EXPECT_EQ(c.minor, v.Minor());
    EXPECT_EQ(c.patch, v.Patch());
    EXPECT_EQ(c.printed, v.ToString());
  }
}

TEST(NbrResourceVersionTest, EqualityAndMoves) {
  NbrResourceVersion a(1, 2, 3);
  EXPECT_TRUE(a.Equals("1.2.3"));
  EXPECT_FALSE(a.Equals("1.2"));
  EXPECT_FALSE(NbrResourceVersion(1, 2) == NbrResourceVersion(1, 2, -1));
  NbrResourceVersion moved(std::move(a));
  EXPECT_TRUE(moved.IsValid());
  EXPECT_FALSE(a.IsValid());  // NOLINT: a moved-from version is invalid.
  NbrResourceVersion assigned;
  assigned = std::move(moved);
  EXPECT_EQ("1.2.3", assigned.ToString());
  EXPECT_FALSE(moved.IsValid());  // NOLINT
}

TEST(NbrResourceVersionTest, SelectFrom) {
  const std::vector<std::string> list = {"2.1", "2.5", "3.9", "2.7.1"};
  NbrResourceVersion picked = NbrResourceVersion(2).SelectFrom(list);
  EXPECT_EQ(3, picked.Count());
  EXPECT_EQ(2, picked.Major());
  EXPECT_EQ(5, picked.Minor());
  EXPECT_EQ("2.5", picked.ToString());
  EXPECT_FALSE(NbrResourceVersion(4).SelectFrom(list).IsValid());
  EXPECT_TRUE(NbrResourceVersion(2, 7, 1).SelectFrom(list).IsValid());
  EXPECT_FALSE(
      NbrResourceVersion(2, 5).SelectFrom({std::string("2.5.0")}).IsValid());
  EXPECT_FALSE(NbrResourceVersion().SelectFrom(list).IsValid());
}

TEST(NbrDownloadHandlerTest, FilterAndPath) {
  NbrDownloadHandler handler;
  EXPECT_TRUE(handler.ExtraEntries().empty());
  EXPECT_EQ((std::vector<std::string>{"b", "c"}),
            handler.Filter({"a", "b", "a", "c"}, "a"));
  EXPECT_EQ("", handler.path());
  handler.set_path("/models/x");
  EXPECT_EQ("/models/x", handler.path());
}

}  // namespace
}  // namespace nbr
