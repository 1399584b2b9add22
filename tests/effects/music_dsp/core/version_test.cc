#include "effects/music_dsp/core/version.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

TEST(VersionTest, ParseTable) {
  struct Case {
    const char* text;
    Version expected;
  } const cases[] = {
      {"13.0.0", {13, 0, 0}},          {"v13.0.0", {13, 0, 0}},
      {" 13.0.0", {13, 0, 0}},         {"12.2.2-548-g8a", {12, 2, 2}},
      {"v12.2.2-548-g8a", {12, 2, 2}}, {"1.2.3.4", {1, 2, 3}},
      {"-1.0.0", {-1, 0, 0}},          {"07.01.02", {7, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Version::parse(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(Version::toString(Version::parse("07.01.02")), "7.1.2");
  EXPECT_EQ(Version::toString(Version{-1, 2, -3}), "-1.2.-3");
}

TEST(VersionTest, RefusedTextsNameTheArgument) {
  for (const char* text : {"", "abc", "v.1.2", "V13.0.0", "13", "1.2", "1..2",
                           "99999999999.0.0", "1.2."}) {
    try {
      Version::parse(text);
      ADD_FAILURE() << "read " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Version::parse cannot interpret short_string "
                            "argument `") +
                    text + "`");
    }
  }
}

TEST(VersionTest, OrderIsMajorMinorPatch) {
  EXPECT_GT(Version::parse("12.10.0"), Version::parse("12.9.9"));
  EXPECT_GT(Version::parse("2.0.0"), Version::parse("1.99.99"));
  EXPECT_EQ(Version::parse("13.0.0"), Version::parse("13.0.0"));
  EXPECT_LT(Version::parse("-1.0.0"), Version::parse("0.0.0"));
  EXPECT_LE(Version::parse("1.0.0"), Version::parse("1.0.0"));
  EXPECT_GE(Version::parse("1.0.1"), Version::parse("1.0.0"));
  EXPECT_NE(Version::parse("1.0.1"), Version::parse("1.0.0"));
}

TEST(VersionTest, ConstantsAndBuildInformation) {
  EXPECT_EQ(currentStateVersion(), (Version{13, 0, 0}));
  EXPECT_EQ(currentStateVersionMajor(), 13);
  EXPECT_EQ(libraryVersionText(), "12.2.2");
  std::ostringstream text;
  text << currentStateVersion();
  EXPECT_EQ(text.str(), "13.0.0");
  const std::string revision = buildRevision();
  ASSERT_EQ(revision.size(), 40u);
  EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string description = buildDescription();
  EXPECT_EQ(description.rfind("v12.2.2-", 0), 0u) << description;
  EXPECT_NE(description.find("-g" + revision.substr(0, 7)), std::string::npos)
      << description;
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
