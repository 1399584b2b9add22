#include "base/rtc/json.h"

#include <set>
#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

Json::Value Obj(const Json::Value& member) {
  Json::Value obj(Json::objectValue);
  obj["k"] = member;
  return obj;
}

TEST(JsonTest, IntFromObject) {
  struct Case {
    Json::Value member;
    bool ok;
    int expected;
  } cases[] = {
      {Json::Value("42"), true, 42},
      {Json::Value(" -7"), true, -7},
      {Json::Value("42x"), false, 0},
      {Json::Value(""), false, 0},
      {Json::Value("3000000000"), false, 0},
      {Json::Value(2.9), true, 2},
      {Json::Value(-2.9), true, -2},
      {Json::Value(true), true, 1},
      {Json::Value(Json::Int64(3000000000LL)), false, 0},
      {Json::Value(1e20), false, 0},
      {Json::Value(Json::nullValue), false, 0},  // Present but null.
      {Json::Value(Json::arrayValue), false, 0},
  };
  for (const Case& c : cases) {
    int out = -12345;
    EXPECT_EQ(c.ok, GetIntFromJsonObject(Obj(c.member), "k", &out))
        << c.member.toStyledString();
    EXPECT_EQ(c.ok ? c.expected : -12345, out);
  }
  int out = 0;
  EXPECT_FALSE(GetIntFromJsonObject(Obj(1), "missing", &out));
  EXPECT_FALSE(GetIntFromJsonObject(Json::Value(5), "k", &out));
  EXPECT_FALSE(GetIntFromJsonObject(Json::Value("text"), "k", &out));
  // The value reader itself reads null as 0.
  EXPECT_TRUE(GetIntFromJson(Json::Value(Json::nullValue), &out));
  EXPECT_EQ(0, out);
}

TEST(JsonTest, StringFromValue) {
  struct Case {
    Json::Value value;
    bool ok;
    const char* expected;
  } cases[] = {
      {Json::Value("x y"), true, "x y"},
      {Json::Value(3.0), true, "3"},
      {Json::Value(2.5), true, "2.5"},
      {Json::Value(Json::Int64(5000000000LL)), true, "5e+09"},
      {Json::Value(-5), true, "-5"},
      {Json::Value(Json::UInt(4000000000u)), true, "4000000000"},
      {Json::Value(false), true, "false"},
      {Json::Value(Json::nullValue), false, ""},
      {Json::Value(Json::objectValue), false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(c.ok, GetStringFromJson(c.value, &out));
    EXPECT_EQ(c.ok ? c.expected : "unchanged", out);
  }
}

TEST(JsonTest, UIntBoolAndReals) {
  unsigned int u = 9;
  EXPECT_FALSE(GetUIntFromJson(Json::Value("-1"), &u));
  EXPECT_TRUE(GetUIntFromJson(Json::Value("-0"), &u));
  EXPECT_EQ(0u, u);
  EXPECT_TRUE(GetUIntFromJson(Json::Value("4294967295"), &u));
  EXPECT_EQ(4294967295u, u);
  EXPECT_FALSE(GetUIntFromJson(Json::Value("4294967296"), &u));
  EXPECT_FALSE(GetUIntFromJson(Json::Value(-1), &u));
  EXPECT_TRUE(GetUIntFromJson(Json::Value(7.8), &u));
  EXPECT_EQ(7u, u);

  bool b = false;
  EXPECT_FALSE(GetBoolFromJson(Json::Value("TRUE"), &b));
  EXPECT_TRUE(GetBoolFromJson(Json::Value(2), &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(GetBoolFromJson(Json::Value("false"), &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(GetBoolFromJson(Json::Value(Json::arrayValue), &b));

  float f = 0;
  EXPECT_TRUE(GetFloatFromJson(Json::Value("1.5"), &f));
  EXPECT_FLOAT_EQ(1.5f, f);
  EXPECT_FALSE(GetFloatFromJson(Json::Value("1.5a"), &f));
  EXPECT_FALSE(GetFloatFromJson(Json::Value(""), &f));
  EXPECT_FALSE(GetFloatFromJson(Json::Value("1e999"), &f));
  EXPECT_TRUE(GetFloatFromJson(Json::Value(true), &f));
  EXPECT_FLOAT_EQ(1.0f, f);

  double d = 0;
  EXPECT_TRUE(GetDoubleFromJsonObject(Obj("0.25"), "k", &d));
  EXPECT_DOUBLE_EQ(0.25, d);
  EXPECT_TRUE(GetDoubleFromJsonObject(Obj(3), "k", &d));
  EXPECT_DOUBLE_EQ(3.0, d);
  EXPECT_FALSE(GetDoubleFromJsonObject(Obj(Json::objectValue), "k", &d));
}

TEST(JsonTest, NumberTextsMustBeConsumedWhole) {
  // A zero octet inside the text is a character left over, not the end.
  const Json::Value with_zero(std::string("42\0x", 4));
  int i = -1;
  unsigned int u = 7;
  float f = -1;
  double d = -1;
  EXPECT_FALSE(GetIntFromJson(with_zero, &i));
  EXPECT_FALSE(GetUIntFromJson(with_zero, &u));
  EXPECT_FALSE(GetFloatFromJson(with_zero, &f));
  EXPECT_FALSE(GetDoubleFromJson(with_zero, &d));
  EXPECT_EQ(-1, i);
  EXPECT_EQ(7u, u);
  EXPECT_EQ(-1.0f, f);
  EXPECT_EQ(-1.0, d);
  EXPECT_FALSE(GetIntFromJsonObject(Obj(with_zero), "k", &i));
  EXPECT_FALSE(GetIntFromJson(Json::Value("42 "), &i));
  EXPECT_FALSE(GetDoubleFromJson(Json::Value("0.5 "), &d));
  EXPECT_FALSE(GetFloatFromJson(Json::Value(Json::objectValue), &f));
  EXPECT_FALSE(GetDoubleFromJson(Json::Value("1"), nullptr));
}

TEST(JsonTest, ValueFromObjectCopies) {
  Json::Value inner(Json::arrayValue);
  inner.append(1);
  Json::Value out;
  ASSERT_TRUE(GetValueFromJsonObject(Obj(inner), "k", &out));
  EXPECT_EQ(inner, out);
}

TEST(JsonTest, TextForms) {
  Json::Value obj(Json::objectValue);
  obj["a"] = 1;
  EXPECT_EQ("{\"a\":1}", JsonValueToString(obj));
  EXPECT_EQ("{\"a\":1}", JsonValueToCompactText(obj));
  EXPECT_EQ("{}\n", JsonValueToStyledText(Json::Value(Json::objectValue)));
  EXPECT_EQ("{\n   \"a\" : 1\n}\n", JsonValueToStyledText(obj));
}

TEST(JsonTest, MoveAndSetToArray) {
  Json::Value source(Json::objectValue);
  source["x"] = "y";
  Json::Value dest;
  JsonValueMove(&dest, &source);
  EXPECT_EQ("y", dest["x"].asString());
  EXPECT_TRUE(source.empty());

  Json::Value scalar(5);
  JsonValueMove(&dest, &scalar);
  EXPECT_EQ(5, dest.asInt());
  EXPECT_EQ(5, scalar.asInt());

  Json::Value obj(Json::objectValue);
  StringSetToJsonArray(&obj, "list", std::set<std::string>{"b", "a"});
  EXPECT_EQ("{\"list\":[\"a\",\"b\"]}", JsonValueToString(obj));
  // Not an object: left alone instead of throwing.
  Json::Value number(1);
  StringSetToJsonArray(&number, "list", {"a"});
  EXPECT_EQ(1, number.asInt());
}

}  // namespace
}  // namespace rtc
