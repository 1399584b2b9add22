#include "base/rtc/string_utils.h"

#include <climits>
#include <string>
#include <vector>

#include "base/rtc/string_builder.h"
#include "base/rtc/string_to_number.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

using Strings = std::vector<std::string>;

TEST(StringToNumberTest, Int64Table) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"123", true, 123},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"+1", false, 0},
      {"1a", false, 0},
      {"-", false, 0},
      {"\xc3\xa9", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<int64_t> value = StringToInt64(c.text);
    EXPECT_EQ(value.has_value(), c.ok) << "'" << c.text << "'";
    if (value && c.ok) {
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
  EXPECT_FALSE(StringToInt64(std::string("1\0"
                                         "2",
                                         3))
                   .has_value());
}

TEST(StringToNumberTest, UInt64Table) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"-1", false, 0},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<uint64_t> value = StringToUInt64(c.text);
    EXPECT_EQ(value.has_value(), c.ok) << "'" << c.text << "'";
    if (value && c.ok) {
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
}

TEST(StringToNumberTest, FloatingTable) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},  {" 2.5", true, 2.5},  {"-3e2", true, -300},
      {"", false, 0},      {"1.5 ", false, 0},   {"abc", false, 0},
      {"1e999", false, 0}, {"1e-999", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<double> value = StringToDouble(c.text);
    EXPECT_EQ(value.has_value(), c.ok) << "'" << c.text << "'";
    if (value && c.ok) {
      EXPECT_DOUBLE_EQ(*value, c.value);
    }
  }
  EXPECT_FALSE(StringToFloat("1e50").has_value());
  EXPECT_FLOAT_EQ(*StringToFloat("0.25"), 0.25f);
  EXPECT_TRUE(StringToLongDouble("1e50").has_value());
}

TEST(StringToNumberTest, NarrowTypesAndFromString) {
  EXPECT_EQ(StringToNumber<int8_t>("127"), 127);
  EXPECT_FALSE(StringToNumber<int8_t>("128").has_value());
  EXPECT_EQ(StringToNumber<uint16_t>("65535"), 65535);
  EXPECT_FALSE(StringToNumber<uint16_t>("65536").has_value());

  int value = 17;
  EXPECT_FALSE(FromString("x", &value));
  EXPECT_EQ(value, 17);
  EXPECT_TRUE(FromString("-4", &value));
  EXPECT_EQ(value, -4);

  bool b = false;
  EXPECT_TRUE(FromString(std::string("true"), &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(FromString(std::string("false"), &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(FromString(std::string("TRUE"), &b));
  EXPECT_FALSE(b);
}

TEST(StringUtilsTest, ToStringTable) {
  EXPECT_EQ(ToString(true), "true");
  EXPECT_EQ(ToString(false), "false");
  EXPECT_EQ(ToString("text"), "text");
  EXPECT_EQ(ToString(static_cast<short>(-3)), "-3");
  EXPECT_EQ(ToString(static_cast<unsigned short>(65535)), "65535");
  EXPECT_EQ(ToString(INT_MIN), "-2147483648");
  EXPECT_EQ(ToString(4000000000u), "4000000000");
  EXPECT_EQ(ToString(-5L), "-5");
  EXPECT_EQ(ToString(ULONG_MAX), "18446744073709551615");
  EXPECT_EQ(ToString(LLONG_MIN), "-9223372036854775808");
  EXPECT_EQ(ToString(1ULL), "1");
  EXPECT_EQ(ToString(0.5), "0.5");
  EXPECT_EQ(ToString(1e20), "1e+20");
  EXPECT_EQ(ToString(2.5L), "2.5");
  EXPECT_EQ(ToString(static_cast<const void*>(nullptr)), "(nil)");
}

TEST(StringUtilsTest, ToHexAndLeftPad) {
  EXPECT_EQ(ToHex(-1), "ffffffff");
  EXPECT_EQ(ToHex(255), "ff");
  EXPECT_EQ(LeftPad('0', 3, "7"), "007");
  EXPECT_EQ(LeftPad('0', 3, "1234"), "1234");
  EXPECT_EQ(LeftPad(' ', 2, ""), "  ");
}

TEST(StringUtilsTest, Trim) {
  EXPECT_EQ(string_trim(" \t\r\n a b \n"), "a b");
  EXPECT_EQ(string_trim(" \t \t"), "");
  EXPECT_EQ(string_trim(""), "");
  EXPECT_EQ(string_trim("\va\v"), "\va\v");
}

TEST(StringUtilsTest, ReplaceSubstrs) {
  std::string s = "aaa";
  replace_substrs("a", 1, "aa", 2, &s);
  EXPECT_EQ(s, "aaaaaa");  // Inserted text is not searched again.
  s = "a.b.c";
  replace_substrs(".", 1, "::", 2, &s);
  EXPECT_EQ(s, "a::b::c");
  s = "abc";
  replace_substrs("", 0, "x", 1, &s);
  EXPECT_EQ(s, "abc");
}

TEST(StringUtilsTest, Strcpyn) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(strcpyn(buf, 0, "abc"), 0u);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(strcpyn(buf, sizeof(buf), "hello"), 3u);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(strcpyn(buf, sizeof(buf), "hello", 2), 2u);
  EXPECT_STREQ(buf, "he");
}

TEST(StringUtilsTest, TokenizeAndSplit) {
  Strings fields = {"old"};
  EXPECT_EQ(tokenize(",a,,b,", ',', &fields), 2u);
  EXPECT_EQ(fields, (Strings{"a", "b"}));
  EXPECT_EQ(split(",a,,b,", ',', &fields), 5u);
  EXPECT_EQ(fields, (Strings{"", "a", "", "b", ""}));
  EXPECT_EQ(split("a,,b,", ',', &fields), 4u);
  EXPECT_EQ(fields, (Strings{"a", "", "b", ""}));
  EXPECT_EQ(split("", ',', &fields), 1u);
  EXPECT_EQ(fields, (Strings{""}));

  fields = {"x"};
  EXPECT_EQ(tokenize_append("y z", ' ', &fields), 3u);
  EXPECT_EQ(fields, (Strings{"x", "y", "z"}));
}

TEST(StringUtilsTest, TokenizeWithBrackets) {
  Strings fields;
  EXPECT_EQ(tokenize_with_brackets("a \"b c\" d", ' ', '"', '"', &fields), 3u);
  EXPECT_EQ(fields, (Strings{"a", "b c", "d"}));
  EXPECT_EQ(tokenize_with_brackets("(x y) z", ' ', '(', ')', &fields), 2u);
  EXPECT_EQ(fields, (Strings{"x y", "z"}));
  // A start mark without an end mark is ordinary text.
  EXPECT_EQ(tokenize_with_brackets("a (b c", ' ', '(', ')', &fields), 3u);
  EXPECT_EQ(fields, (Strings{"a", "(b", "c"}));
}

TEST(StringUtilsTest, TokenizeFirst) {
  std::string token = "t", rest = "r";
  EXPECT_FALSE(tokenize_first("abc", ' ', &token, &rest));
  EXPECT_EQ(token, "t");
  EXPECT_EQ(rest, "r");
  EXPECT_TRUE(tokenize_first("a  b c", ' ', &token, &rest));
  EXPECT_EQ(token, "a");
  EXPECT_EQ(rest, "b c");
}

TEST(StringUtilsTest, JoinAndSplitString) {
  EXPECT_EQ(join({}, ','), "");
  EXPECT_EQ(join({"a"}, ','), "a");
  EXPECT_EQ(join({"a", "", "b"}, ','), "a,,b");
  EXPECT_EQ(SplitString("1.2.3", "."), (Strings{"1", "2", "3"}));
  EXPECT_EQ(SplitString(".a..b.", "."), (Strings{"a", "b"}));
  EXPECT_EQ(SplitString("", "."), Strings{});
  EXPECT_EQ(SplitString("a_b", "_"), (Strings{"a", "b"}));
}

TEST(StringUtilsTest, StringAppendFormat) {
  std::string s = "x=";
  StringAppendFormat(&s, "%d-%s", 42, "y");
  EXPECT_EQ(s, "x=42-y");
  StringAppendFormat(&s, "%s", "");
  EXPECT_EQ(s, "x=42-y");
  const std::string long_text(300, 'z');
  StringAppendFormat(&s, "%s", long_text.c_str());
  EXPECT_EQ(s.size(), 306u);
}

TEST(SimpleStringBuilderTest, TruncatesSilently) {
  char buf[4];
  SimpleStringBuilder sb(buf, sizeof(buf));
  sb << "hello";
  EXPECT_STREQ(sb.str(), "hel");
  EXPECT_EQ(sb.size(), 3u);
  sb << 'x' << 12;
  EXPECT_STREQ(sb.str(), "hel");
}

TEST(SimpleStringBuilderTest, AppendsNumbersAndFormats) {
  char buf[64];
  SimpleStringBuilder sb(buf, sizeof(buf));
  EXPECT_STREQ(sb.str(), "");
  sb << -1 << ',' << 2u << ',' << -3L << ',' << 4LL << ',' << 5UL << ',' << 6ULL
     << ',' << 0.5f << ',' << 1.5 << ',' << 2.5L << ',' << std::string("s");
  sb.AppendFormat("[%03d]", 7).Append("abcdef", 2);
  EXPECT_STREQ(sb.str(), "-1,2,-3,4,5,6,0.5,1.5,2.5,s[007]ab");
  EXPECT_EQ(sb.size(), std::string(sb.str()).size());
}

TEST(SimpleStringBuilderTest, FormatPastTheEndIsCut) {
  char buf[8];
  SimpleStringBuilder sb(buf, sizeof(buf));
  sb.AppendFormat("%s", "0123456789");
  EXPECT_STREQ(sb.str(), "0123456");
  EXPECT_EQ(sb.size(), 7u);
}

}  // namespace
}  // namespace rtc
