#include "base/rtc/byte_buffer.h"

#include <string.h>

#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(BufferReaderTest, IntegersInBothOrders) {
  const char data[] = {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03, 0x04};
  BufferReader network(data, sizeof(data));
  uint16_t v16 = 0;
  ASSERT_TRUE(network.ReadUInt16(&v16));
  EXPECT_EQ(0x1234, v16);

  BufferReader host(data, sizeof(data), ORDER_HOST);
  ASSERT_TRUE(host.ReadUInt16(&v16));
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  EXPECT_EQ(0x3412, v16);
#endif

  BufferReader r(data, sizeof(data));
  uint64_t v64 = 0;
  ASSERT_TRUE(r.ReadUInt64(&v64));
  EXPECT_EQ(0x1234567801020304ull, v64);
  EXPECT_EQ(0u, r.Length());
}

TEST(BufferReaderTest, ReadUInt24) {
  const char data[] = {0x01, 0x02, 0x03};
  BufferReader network(data, 3);
  uint32_t v = 0;
  ASSERT_TRUE(network.ReadUInt24(&v));
  EXPECT_EQ(0x10203u, v);

  BufferReader host(data, 3, ORDER_HOST);
  ASSERT_TRUE(host.ReadUInt24(&v));
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  EXPECT_EQ(0x030201u, v);
#endif
}

TEST(BufferReaderTest, ShortReadsLeavePositionUnchanged) {
  const char data[] = {0x01, 0x02, 0x03};
  BufferReader r(data, 3);
  uint32_t v32 = 0xdeadbeef;
  EXPECT_FALSE(r.ReadUInt32(&v32));
  EXPECT_EQ(0xdeadbeefu, v32);
  uint64_t v64;
  EXPECT_FALSE(r.ReadUInt64(&v64));
  EXPECT_EQ(3u, r.Length());
  uint16_t v16 = 0;
  ASSERT_TRUE(r.ReadUInt16(&v16));
  EXPECT_EQ(0x0102, v16);
  uint8_t v8 = 0;
  ASSERT_TRUE(r.ReadUInt8(&v8));
  EXPECT_EQ(3, v8);
  EXPECT_FALSE(r.ReadUInt8(&v8));
  EXPECT_FALSE(r.Consume(1));
  EXPECT_TRUE(r.Consume(0));
}

TEST(BufferReaderTest, NullDestinationsAreRefused) {
  const char data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  BufferReader r(data, sizeof(data));
  EXPECT_FALSE(r.ReadUInt8(nullptr));
  EXPECT_FALSE(r.ReadUInt16(nullptr));
  EXPECT_FALSE(r.ReadUInt24(nullptr));
  EXPECT_FALSE(r.ReadUInt32(nullptr));
  EXPECT_FALSE(r.ReadUInt64(nullptr));
  EXPECT_FALSE(r.ReadUVarint(nullptr));
  EXPECT_FALSE(r.ReadString(nullptr, 1));
  EXPECT_EQ(sizeof(data), r.Length());
}

TEST(BufferReaderTest, ReadUVarint) {
  struct Case {
    std::string octets;
    bool ok;
    uint64_t value;
    size_t consumed;
  } cases[] = {
      {std::string("\xac\x02", 2), true, 300, 2},
      {std::string("\x00", 1), true, 0, 1},
      {std::string("\x7f\x05", 2), true, 127, 1},
      {std::string("\x80\x80", 2), false, 0, 2},
      {std::string(9, '\xff') + "\x01", true,
       std::numeric_limits<uint64_t>::max(), 10},
      // Bits of the tenth octet above bit 63 are dropped.
      {std::string(9, '\x80') + "\x7f", true, 1ull << 63, 10},
      {std::string(10, '\xff'), false, 0, 10},
  };
  for (const Case& c : cases) {
    BufferReader r(c.octets.data(), c.octets.size());
    uint64_t value = 12345;
    EXPECT_EQ(c.ok, r.ReadUVarint(&value));
    if (c.ok) {
      EXPECT_EQ(c.value, value);
    }
    EXPECT_EQ(c.consumed, c.octets.size() - r.Length());
  }
}

TEST(BufferReaderTest, StringsAndOctets) {
  BufferReader r("abcdef");
  EXPECT_EQ(6u, r.Length());
  std::string s = "x";
  ASSERT_TRUE(r.ReadString(&s, 2));
  EXPECT_EQ("xab", s);
  EXPECT_FALSE(r.ReadString(&s, 5));
  EXPECT_EQ("xab", s);
  char out[4] = {0};
  ASSERT_TRUE(r.ReadOctets(out, 3));
  EXPECT_STREQ("cde", out);
  EXPECT_FALSE(r.ReadOctets(out, 2));
  ASSERT_TRUE(r.Consume(1));
  EXPECT_EQ(0u, r.Length());
}

TEST(BufferReaderTest, OverPacketBuffer) {
  const uint8_t octets[] = {0x12, 0x34, 0x56};
  CopyOnWriteBuffer packet(octets, sizeof(octets));
  BufferReader r(packet);
  uint16_t v16 = 0;
  ASSERT_TRUE(r.ReadUInt16(&v16));
  EXPECT_EQ(0x1234, v16);
  EXPECT_EQ(1u, r.Length());
  CopyOnWriteBuffer empty;
  BufferReader none(empty);
  uint8_t v8;
  EXPECT_FALSE(none.ReadUInt8(&v8));
}

TEST(BufferWriterTest, GrowthRule) {
  const char five[] = {1, 2, 3, 4, 5};
  BufferWriter w(five, sizeof(five));
  EXPECT_EQ(5u, w.Length());
  EXPECT_EQ(5u, w.Capacity());
  w.WriteUInt8(6);
  EXPECT_EQ(6u, w.Length());
  EXPECT_EQ(7u, w.Capacity());
  // A write larger than 1.5 times the capacity grows to exactly the need.
  w.WriteOctets(std::string(20, 'x').data(), 20);
  EXPECT_EQ(26u, w.Capacity());
  EXPECT_EQ(0, memcmp(w.Data(), five, 5));

  BufferWriter fresh;
  EXPECT_EQ(0u, fresh.Length());
  EXPECT_EQ(4096u, fresh.Capacity());
  BufferWriter reserved(nullptr, 10);
  EXPECT_EQ(0u, reserved.Length());
  EXPECT_EQ(10u, reserved.Capacity());
}

TEST(BufferWriterTest, RoundTripInBothOrders) {
  for (Endianness order : {ORDER_NETWORK, ORDER_HOST}) {
    BufferWriter w(order);
    w.WriteUInt8(0xAB);
    w.WriteUInt16(0x1234);
    w.WriteUInt24(0x56789A);
    w.WriteUInt32(0xDEADBEEF);
    w.WriteUInt64(0x0102030405060708ull);
    w.WriteUVarint(300);
    w.WriteUVarint(std::numeric_limits<uint64_t>::max());
    w.WriteString("hi");

    BufferReader r(w);
    EXPECT_EQ(order, r.Order());
    uint8_t v8;
    uint16_t v16;
    uint32_t v24, v32;
    uint64_t v64, var1, var2;
    std::string s;
    ASSERT_TRUE(r.ReadUInt8(&v8));
    ASSERT_TRUE(r.ReadUInt16(&v16));
    ASSERT_TRUE(r.ReadUInt24(&v24));
    ASSERT_TRUE(r.ReadUInt32(&v32));
    ASSERT_TRUE(r.ReadUInt64(&v64));
    ASSERT_TRUE(r.ReadUVarint(&var1));
    ASSERT_TRUE(r.ReadUVarint(&var2));
    ASSERT_TRUE(r.ReadString(&s, 2));
    EXPECT_EQ(0xAB, v8);
    EXPECT_EQ(0x1234, v16);
    EXPECT_EQ(0x56789Au, v24);
    EXPECT_EQ(0xDEADBEEFu, v32);
    EXPECT_EQ(0x0102030405060708ull, v64);
    EXPECT_EQ(300u, var1);
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), var2);
    EXPECT_EQ("hi", s);
    EXPECT_EQ(0u, r.Length());
  }
}

TEST(BufferWriterTest, NetworkOrderOnTheWire) {
  BufferWriter w;
  w.WriteUInt16(0x1388);
  w.WriteUInt32(0xC6336407);
  ASSERT_EQ(6u, w.Length());
  EXPECT_EQ(0, memcmp(w.Data(), "\x13\x88\xc6\x33\x64\x07", 6));
}

}  // namespace
}  // namespace rtc
