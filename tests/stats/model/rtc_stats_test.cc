#include "stats/model/rtc_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "stats/model/rtcstats_objects.h"

namespace vexo {
namespace rtc_stats_test {

// A small type with one member of every kind, listed in declaration order
// except that `unlisted` is left out.
class KindsStats : public RTCStats {
 public:
  static const char kType[];
  KindsStats(const std::string& id, int64_t timestamp_us)
      : RTCStats(id, timestamp_us) {}
  KindsStats(const KindsStats&) = default;
  std::unique_ptr<RTCStats> copy() const override {
    return std::unique_ptr<RTCStats>(new KindsStats(*this));
  }
  const char* type() const override { return kType; }

  RTCStatsMember<bool> b{"b"};
  RTCStatsMember<int32_t> i32{"i32"};
  RTCStatsMember<uint32_t> u32{"u32"};
  RTCStatsMember<int64_t> i64{"i64"};
  RTCStatsMember<uint64_t> u64{"u64"};
  RTCStatsMember<double> d{"d"};
  RTCStatsMember<std::string> s{"s"};
  RTCStatsMember<std::vector<int32_t>> si32{"si32"};
  RTCStatsMember<std::vector<uint32_t>> su32{"su32"};
  RTCStatsMember<std::vector<int64_t>> si64{"si64"};
  RTCStatsMember<std::vector<double>> sd{"sd"};
  RTCStatsMember<std::vector<std::string>> ss{"ss"};
  RTCNonStandardStatsMember<uint64_t> nonstd{"nonstd"};
  RTCStatsMember<int32_t> unlisted{"unlisted"};

 protected:
  std::vector<const RTCStatsMemberBase*> CollectMembers(
      size_t additional_capacity) const override {
    auto members = RTCStats::CollectMembers(additional_capacity + 13);
    const std::initializer_list<const RTCStatsMemberBase*> listed = {
        &b,    &i32,  &u32,  &i64, &u64, &d,     &s,
        &si32, &su32, &si64, &sd,  &ss,  &nonstd};
    for (const RTCStatsMemberBase* m : listed) {
      members.push_back(m);
    }
    return members;
  }
};
const char KindsStats::kType[] = "kinds";

TEST(RtcStatsTest, KindsAndFlags) {
  KindsStats stats("k", 0);
  struct Case {
    const RTCStatsMemberBase* member;
    StatsMemberKind kind;
    int code;
    bool sequence;
    bool string;
    bool standardized;
  } cases[] = {
      {&stats.b, StatsMemberKind::kBool, 0, false, false, true},
      {&stats.i32, StatsMemberKind::kInt32, 3, false, false, true},
      {&stats.u32, StatsMemberKind::kUint32, 4, false, false, true},
      {&stats.i64, StatsMemberKind::kInt64, 5, false, false, true},
      {&stats.u64, StatsMemberKind::kUint64, 6, false, false, true},
      {&stats.d, StatsMemberKind::kDouble, 7, false, false, true},
      {&stats.s, StatsMemberKind::kString, 8, false, true, true},
      {&stats.si32, StatsMemberKind::kSequenceInt32, 10, true, false, true},
      {&stats.su32, StatsMemberKind::kSequenceUint32, 11, true, false, true},
      {&stats.si64, StatsMemberKind::kSequenceInt64, 12, true, false, true},
      {&stats.sd, StatsMemberKind::kSequenceDouble, 14, true, false, true},
      {&stats.ss, StatsMemberKind::kSequenceString, 15, true, false, true},
      {&stats.nonstd, StatsMemberKind::kUint64, 6, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member->name());
    EXPECT_EQ(c.kind, c.member->kind());
    EXPECT_EQ(c.code, static_cast<int>(c.member->kind()));
    EXPECT_EQ(c.sequence, c.member->is_sequence());
    EXPECT_EQ(c.string, c.member->is_string());
    EXPECT_EQ(c.standardized, c.member->is_standardized());
    EXPECT_FALSE(c.member->is_defined());
  }
}

TEST(RtcStatsTest, ValueTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    std::function<void(KindsStats*)> set;
    const RTCStatsMemberBase* (*get)(const KindsStats&);
    std::string text;
    std::string json;
  };
  auto get_b = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.b;
  };
  auto get_i32 = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.i32;
  };
  auto get_u32 = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.u32;
  };
  auto get_i64 = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.i64;
  };
  auto get_u64 = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.u64;
  };
  auto get_d = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.d;
  };
  auto get_s = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.s;
  };
  auto get_si32 = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.si32;
  };
  auto get_su32 = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.su32;
  };
  auto get_si64 = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.si64;
  };
  auto get_sd = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.sd;
  };
  auto get_ss = [](const KindsStats& s) -> const RTCStatsMemberBase* {
    return &s.ss;
  };
  const Case cases[] = {
      {"true", [](KindsStats* s) { s->b = true; }, get_b, "true", "true"},
      {"int32 min", [](KindsStats* s) { s->i32 = INT32_MIN; }, get_i32,
       "-2147483648", "-2147483648"},
      {"uint32 max", [](KindsStats* s) { s->u32 = UINT32_MAX; }, get_u32,
       "4294967295", "4294967295"},
      {"int64 2^53+1", [](KindsStats* s) { s->i64 = (int64_t{1} << 53) + 1; },
       get_i64, "9007199254740993", "9007199254740992"},
      {"int64 -10^16", [](KindsStats* s) { s->i64 = -10000000000000000; },
       get_i64, "-10000000000000000", "-1e+16"},
      {"uint64 10^16", [](KindsStats* s) { s->u64 = 10000000000000000u; },
       get_u64, "10000000000000000", "1e+16"},
      {"uint64 below 10^16", [](KindsStats* s) { s->u64 = 9999999999999998u; },
       get_u64, "9999999999999998", "9999999999999998"},
      {"uint64 max", [](KindsStats* s) { s->u64 = UINT64_MAX; }, get_u64,
       "18446744073709551615", "1.844674407370955e+19"},
      {"double third", [](KindsStats* s) { s->d = 1.0 / 3; }, get_d, "0.333333",
       "0.3333333333333333"},
      {"double nan", [nan](KindsStats* s) { s->d = nan; }, get_d, "nan", "0"},
      {"double inf", [inf](KindsStats* s) { s->d = inf; }, get_d, "inf", "0"},
      {"double -inf", [inf](KindsStats* s) { s->d = -inf; }, get_d, "-inf",
       "0"},
      {"double large", [](KindsStats* s) { s->d = 1e300; }, get_d, "1e+300",
       "1e+300"},
      {"string escaped", [](KindsStats* s) { s->s = "a\"b\\c\n\x01"; }, get_s,
       "a\"b\\c\n\x01", "a\\\"b\\\\c\\n\\u0001"},
      {"int32 seq empty",
       [](KindsStats* s) { s->si32 = std::vector<int32_t>(); }, get_si32, "[]",
       "[]"},
      {"int32 seq one", [](KindsStats* s) { s->si32 = {-7}; }, get_si32,
       "[ -7]", "[ -7]"},
      {"uint32 seq",
       [](KindsStats* s) {
         s->su32 = {1, 2, 4294967295u};
       },
       get_su32, "[ 1,2,4294967295]", "[ 1,2,4294967295]"},
      {"int64 seq",
       [](KindsStats* s) {
         s->si64 = {10000000000000000, -1};
       },
       get_si64, "[ 10000000000000000,-1]", "[ 1e+16,-1]"},
      {"double seq",
       [nan](KindsStats* s) {
         s->sd = {0.5, nan, 2};
       },
       get_sd, "[ 0.5,nan,2]", "[ 0.5,0,2]"},
      {"string seq",
       [](KindsStats* s) {
         s->ss = {"a", "q\"", "\t"};
       },
       get_ss, "[ \"a\",\"q\"\",\"\t\"]", "[ \"a\",\"q\\\"\",\"\\t\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KindsStats stats("k", 0);
    c.set(&stats);
    const RTCStatsMemberBase* member = c.get(stats);
    EXPECT_TRUE(member->is_defined());
    EXPECT_EQ(c.text, member->ValueToString());
    EXPECT_EQ(c.json, member->ValueToJson());
  }
}

// The JSON number texts equal printf's "%.16g" over the whole range,
// subnormals and values near the precision limit included.
TEST(RtcStatsTest, JsonNumbersMatchPrintf) {
  std::mt19937_64 random(20261217);
  RTCStatsMember<double> d("d");
  RTCStatsMember<int64_t> i64("i64");
  RTCStatsMember<uint64_t> u64("u64");
  char expected[64];
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    if (!std::isfinite(value))
      continue;
    d = value;
    std::snprintf(expected, sizeof(expected), "%.16g", value);
    ASSERT_EQ(expected, d.ValueToJson()) << bits;
    i64 = static_cast<int64_t>(bits);
    std::snprintf(expected, sizeof(expected), "%.16g",
                  static_cast<double>(static_cast<int64_t>(bits)));
    ASSERT_EQ(expected, i64.ValueToJson()) << bits;
    u64 = bits >> (i % 64);
    std::snprintf(expected, sizeof(expected), "%.16g",
                  static_cast<double>(bits >> (i % 64)));
    ASSERT_EQ(expected, u64.ValueToJson()) << bits;
  }
}

TEST(RtcStatsTest, JsonOfObject) {
  KindsStats stats("id", -9007199254740993);
  // Undefined members are left out; the timestamp keeps every digit.
  EXPECT_EQ(
      "{\"type\":\"kinds\",\"id\":\"id\",\"timestamp\":-9007199254740993}",
      stats.ToJson());
  stats.s = "x";
  stats.ss = std::vector<std::string>{"y"};
  stats.u64 = 10000000000000000u;
  stats.b = false;
  stats.unlisted = 5;
  stats.nonstd = 3;
  EXPECT_EQ(
      "{\"type\":\"kinds\",\"id\":\"id\",\"timestamp\":-9007199254740993,"
      "\"b\":false,\"u64\":1e+16,\"s\":\"x\",\"ss\":[ \"y\"],\"nonstd\":3}",
      stats.ToJson());
}

TEST(RtcStatsTest, JsonEscapesIdAndTexts) {
  struct Case {
    std::string raw;
    std::string escaped;
  } cases[] = {
      {"plain", "plain"},
      {"q\"uote", "q\\\"uote"},
      {"back\\slash", "back\\\\slash"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"\x1f\x7f", "\\u001f\x7f"},
      {"\xc3\xa9", "\xc3\xa9"},  // UTF-8 is copied.
      {"\"}],{\"type\":\"forged", "\\\"}],{\\\"type\\\":\\\"forged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    KindsStats stats(c.raw, 1);
    stats.s = c.raw;
    stats.ss = {c.raw, c.raw};
    EXPECT_EQ("{\"type\":\"kinds\",\"id\":\"" + c.escaped +
                  "\",\"timestamp\":1,\"s\":\"" + c.escaped + "\",\"ss\":[ \"" +
                  c.escaped + "\",\"" + c.escaped + "\"]}",
              stats.ToJson());
    // The plain text form is unchanged.
    EXPECT_EQ(c.raw, stats.s.ValueToString());
  }
}

TEST(RtcStatsTest, MemberEquality) {
  KindsStats a("a", 0);
  KindsStats b("b", 0);
  // Both undefined: equal; one defined: not.
  EXPECT_TRUE(a.d.Equals(b.d));
  a.d = 1.5;
  EXPECT_FALSE(a.d.Equals(b.d));
  EXPECT_FALSE(b.d.Equals(a.d));
  b.d = 1.5;
  EXPECT_TRUE(a.d.Equals(b.d));
  // NaN equals nothing, itself included.
  a.d = std::nan("");
  EXPECT_FALSE(a.d.Equals(a.d));
  // Kinds differ.
  a.i32 = 1;
  b.u32 = 1;
  EXPECT_FALSE(a.i32.Equals(b.u32));
  // Standardized answers differ, even with equal values or both undefined.
  EXPECT_FALSE(a.u64.Equals(a.nonstd));
  a.u64 = 3;
  a.nonstd = 3;
  EXPECT_FALSE(a.u64.Equals(a.nonstd));
  b.nonstd = 3;
  EXPECT_TRUE(a.nonstd.Equals(b.nonstd));
  // Names do not count.
  a.i32 = 4;
  b.unlisted = 4;
  EXPECT_TRUE(a.i32.Equals(b.unlisted));
  // Sequences: length, then element by element.
  a.sd = {1, 2};
  b.sd = {1, 2};
  EXPECT_TRUE(a.sd.Equals(b.sd));
  b.sd = {1, 2, 3};
  EXPECT_FALSE(a.sd.Equals(b.sd));
  b.sd = {1, std::nan("")};
  a.sd = {1, std::nan("")};
  EXPECT_FALSE(a.sd.Equals(b.sd));
  a.ss = {"x", "y"};
  b.ss = {"x", "z"};
  EXPECT_FALSE(a.ss.Equals(b.ss));
  b.ss = {"x", "y"};
  EXPECT_TRUE(a.ss.Equals(b.ss));
}

TEST(RtcStatsTest, CopyKeepsFlagsValuesAndNames) {
  KindsStats source("src", 77);
  source.s = "text";
  source.su32 = {1, 2};
  source.unlisted = 9;
  source.nonstd = 8;
  std::unique_ptr<RTCStats> copy = source.copy();
  ASSERT_EQ(KindsStats::kType, copy->type());
  EXPECT_EQ("src", copy->id());
  EXPECT_EQ(77, copy->timestamp_us());
  auto a = source.Members();
  auto b = copy->Members();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->name(), b[i]->name());
    EXPECT_TRUE(a[i]->Equals(*b[i])) << a[i]->name();
  }
  const auto* typed = copy->cast_to<KindsStats>();
  ASSERT_TRUE(typed);
  EXPECT_EQ(9, typed->unlisted.value());
  // Deep copy: changing the source leaves the copy alone.
  source.su32 = {5};
  source.s = "other";
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), typed->su32.value());
  EXPECT_EQ("text", typed->s.value());
  EXPECT_EQ(copy->ToJson().find("other"), std::string::npos);
}

}  // namespace rtc_stats_test
}  // namespace vexo
