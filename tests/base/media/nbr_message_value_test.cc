#include "base/media/nbr_message_value.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

using V = NbrMessageValue;

TEST(NbrMessageValueTest, MakersSetTagAndSize) {
  const struct {
    V value;
    int32_t type;
    uint64_t size;
    const char* text;
  } cases[] = {
      {V::FromBool(2), 1, 1, "true"},
      {V::FromBool(0), 1, 1, "false"},
      {V::FromUint16(70000), 2, 2, "4464"},
      {V::FromInt32(-5), 3, 4, "-5"},
      {V::FromUint32(4000000000u), 4, 4, "4000000000"},
      {V::FromInt64(-9000000000LL), 5, 8, "-9000000000"},
      {V::FromUint64(18000000000000000000ULL), 6, 8, "18000000000000000000"},
      {V::FromFloat(1.5f), 7, 4, "1.5"},
      {V::FromDouble(0.25), 8, 8, "0.25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type, c.value.type());
    EXPECT_EQ(c.size, c.value.size());
    EXPECT_EQ(c.text, c.value.ToText());
  }
}

TEST(NbrMessageValueTest, CompareByFirstTag) {
  EXPECT_EQ(0, V::Compare(V::FromFloat(1.0f), V::FromFloat(1.00000005f)));
  EXPECT_EQ(-1, V::Compare(V::FromFloat(1.0f), V::FromFloat(1.001f)));
  EXPECT_EQ(1, V::Compare(V::FromDouble(2.0), V::FromDouble(1.0)));
  EXPECT_EQ(-1, V::Compare(V::FromInt32(-1), V::FromInt32(1)));
  // The same payloads read as unsigned.
  EXPECT_EQ(1, V::Compare(V::FromUint32(static_cast<uint32_t>(-1)),
                          V::FromUint32(1)));
  EXPECT_EQ(0, V::Compare(V(), V::FromInt32(3)));
  EXPECT_TRUE(V::FromInt64(4) > V::FromInt64(3));
  EXPECT_TRUE(V::FromUint16(3) == V::FromUint16(3));
}

TEST(NbrMessageValueTest, DataAndPointers) {
  const char abc[] = "abc";
  const char abd[] = "abd";
  const char abcd[] = "abcd";
  EXPECT_LT(V::Compare(V::FromData(abc, 3), V::FromData(abd, 3)), 0);
  EXPECT_EQ(-1, V::Compare(V::FromData(abd, 3), V::FromData(abcd, 4)));
  EXPECT_EQ(1, V::Compare(V::FromData(abcd, 4), V::FromData(abc, 3)));
  int a = 0, b = 0;
  V pa = V::FromPointer(&a, 4), pb = V::FromPointer(&b, 4);
  EXPECT_EQ(&a < &b ? -1 : 1, V::Compare(pa, pb));
  EXPECT_EQ(-1, V::Compare(V::FromPointer(&a, 2), pb));
  EXPECT_EQ("", pa.ToText());
  // The text of a data block stops at its length even without a terminator.
  const char unterminated[3] = {'x', 'y', 'z'};
  EXPECT_EQ("xy", V::FromData(unterminated, 2).ToText());
  EXPECT_EQ("abc", V::FromData(abc, 10).ToText().substr(0, 3));
  auto holder = std::make_shared<NbrStringMessageObject>("held text");
  EXPECT_EQ("held text", V::FromObject(holder, 9).ToText());
  EXPECT_EQ("",
            V::FromObject(std::make_shared<NbrMessageObject>(), 0).ToText());
}

TEST(NbrMessageValueTest, TagTestingGetters) {
  V u32 = V::FromUint32(9);
  EXPECT_EQ(-7, u32.GetInt32(-7));
  EXPECT_EQ(9u, u32.GetUint32(0));
  EXPECT_TRUE(V::FromBool(256).GetBool(true) == false);  // Low octet only.
  EXPECT_TRUE(V::FromBool(1).GetBool(false));
  EXPECT_DOUBLE_EQ(2.5, V::FromInt32(1).GetDouble(2.5));
  EXPECT_EQ(5, V::FromInt32(5).AsInt32());
}

}  // namespace
}  // namespace nbr
