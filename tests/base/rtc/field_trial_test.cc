#include "base/rtc/field_trial.h"

#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

class FieldTrialTest : public ::testing::Test {
 protected:
  ~FieldTrialTest() override { FieldTrial::SetFieldTrialsText(nullptr); }
};

TEST_F(FieldTrialTest, FindsValues) {
  FieldTrial::SetFieldTrialsText("A/1/B/2/");
  EXPECT_STREQ("A/1/B/2/", FieldTrial::GetFieldTrialsText());
  EXPECT_EQ("1", FieldTrial::FindFullName("A"));
  EXPECT_EQ("2", FieldTrial::FindFullName("B"));
  EXPECT_EQ("", FieldTrial::FindFullName("C"));
  // A name is matched whole, not as a prefix.
  EXPECT_EQ("", FieldTrial::FindFullName(""));
  FieldTrial::SetFieldTrialsText("AB/1/A/2/");
  EXPECT_EQ("2", FieldTrial::FindFullName("A"));
}

TEST_F(FieldTrialTest, MalformedTextEndsTheSearch) {
  struct Case {
    const char* text;
    const char* name;
    const char* expected;
  } cases[] = {
      {"A/1/B/2", "B", ""},                          // Last slash missing.
      {"A/1/B/2", "A", "1"},  {"A//B/2/", "B", ""},  // Empty value.
      {"/1/B/2/", "B", ""},                          // Empty name.
      {"A/1//B/2/", "B", ""}, {"", "A", ""},
  };
  for (const Case& c : cases) {
    FieldTrial::SetFieldTrialsText(c.text);
    EXPECT_EQ(c.expected, FieldTrial::FindFullName(c.name)) << c.text;
  }
}

TEST_F(FieldTrialTest, NoTextGivesEmptyValues) {
  FieldTrial::SetFieldTrialsText(nullptr);
  EXPECT_EQ(nullptr, FieldTrial::GetFieldTrialsText());
  EXPECT_EQ("", FieldTrial::FindFullName("A"));
}

}  // namespace
}  // namespace rtc
