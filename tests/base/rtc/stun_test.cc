#include "base/rtc/stun.h"

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/socket_address.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace vexo {
namespace stun_test {

// RFC 5769 section 2.1: sample request (short-term credentials).
const uint8_t kRfc5769SampleRequest[] = {
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01,
    0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x10,
    0x53, 0x54, 0x55, 0x4e, 0x20, 0x74, 0x65, 0x73, 0x74, 0x20, 0x63, 0x6c,
    0x69, 0x65, 0x6e, 0x74, 0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff,
    0x80, 0x29, 0x00, 0x08, 0x93, 0x2f, 0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36,
    0x00, 0x06, 0x00, 0x09, 0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76,
    0x59, 0x20, 0x20, 0x20, 0x00, 0x08, 0x00, 0x14, 0x9a, 0xea, 0xa7, 0x0c,
    0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e, 0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49,
    0xc1, 0xb5, 0x71, 0xa2, 0x80, 0x28, 0x00, 0x04, 0xe5, 0x7a, 0x3b, 0xcf};
const char kRfc5769SamplePassword[] = "VOkJxbRl1RmTxUk/WvJxBt";

// RFC 5769 section 2.2: IPv4 response.
const uint8_t kRfc5769SampleResponseIpv4[] = {
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01,
    0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b,
    0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63, 0x74, 0x6f, 0x72, 0x20,
    0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43,
    0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3,
    0x8c, 0x74, 0x89, 0xf9, 0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7,
    0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96};

// RFC 5769 section 2.3: IPv6 response.
const uint8_t kRfc5769SampleResponseIpv6[] = {
    0x01, 0x01, 0x00, 0x48, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01,
    0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b,
    0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63, 0x74, 0x6f, 0x72, 0x20,
    0x00, 0x20, 0x00, 0x14, 0x00, 0x02, 0xa1, 0x47, 0x01, 0x13, 0xa9, 0xfa,
    0xa5, 0xd3, 0xf1, 0x79, 0xbc, 0x25, 0xf4, 0xb5, 0xbe, 0xd2, 0xb9, 0xd9,
    0x00, 0x08, 0x00, 0x14, 0xa3, 0x82, 0x95, 0x4e, 0x4b, 0xe6, 0x7b, 0xf1,
    0x17, 0x84, 0xc9, 0x7c, 0x82, 0x92, 0xc2, 0x75, 0xbf, 0xe3, 0xed, 0x41,
    0x80, 0x28, 0x00, 0x04, 0xc8, 0xfb, 0x0b, 0x4c};

// RFC 5769 section 2.4: request with long-term credentials.
const uint8_t kRfc5769SampleRequestLongTerm[] = {
    0x00, 0x01, 0x00, 0x60, 0x21, 0x12, 0xa4, 0x42, 0x78, 0xad, 0x34, 0x33,
    0xc6, 0xad, 0x72, 0xc0, 0x29, 0xda, 0x41, 0x2e, 0x00, 0x06, 0x00, 0x12,
    0xe3, 0x83, 0x9e, 0xe3, 0x83, 0x88, 0xe3, 0x83, 0xaa, 0xe3, 0x83, 0x83,
    0xe3, 0x82, 0xaf, 0xe3, 0x82, 0xb9, 0x00, 0x00, 0x00, 0x15, 0x00, 0x1c,
    0x66, 0x2f, 0x2f, 0x34, 0x39, 0x39, 0x6b, 0x39, 0x35, 0x34, 0x64, 0x36,
    0x4f, 0x4c, 0x33, 0x34, 0x6f, 0x4c, 0x39, 0x46, 0x53, 0x54, 0x76, 0x79,
    0x36, 0x34, 0x73, 0x41, 0x00, 0x14, 0x00, 0x0b, 0x65, 0x78, 0x61, 0x6d,
    0x70, 0x6c, 0x65, 0x2e, 0x6f, 0x72, 0x67, 0x00, 0x00, 0x08, 0x00, 0x14,
    0xf6, 0x70, 0x24, 0x65, 0x6d, 0xd6, 0x4a, 0x3e, 0x02, 0xb8, 0xe0, 0x71,
    0x2e, 0x85, 0xc9, 0xa2, 0x8c, 0xa8, 0x96, 0x66};

const char kRfc5769TransactionId[] =
    "\xb7\xe7\xa7\x01\xbc\x34\xd6\x86\xfa\x87\xdf\xae";

const char* AsChars(const uint8_t* data) {
  return reinterpret_cast<const char*>(data);
}

std::string AsString(const uint8_t* data, size_t size) {
  return std::string(AsChars(data), size);
}

// Parses `data` into a message of the variant `T`.
template <typename T>
bool ParseStun(const std::string& data, T* msg) {
  rtc::BufferReader reader(data.data(), data.size());
  return msg->Read(&reader);
}

std::string WriteStun(const StunMessage& msg) {
  rtc::BufferWriter writer;
  EXPECT_TRUE(msg.Write(&writer));
  return std::string(writer.Data(), writer.Length());
}

// A header of `type` with the magic cookie, a fixed id and `attrs` behind it.
std::string MakeStunOctets(uint16_t type, const std::string& attrs) {
  std::string out;
  out.push_back(static_cast<char>(type >> 8));
  out.push_back(static_cast<char>(type & 0xff));
  out.push_back(static_cast<char>(attrs.size() >> 8));
  out.push_back(static_cast<char>(attrs.size() & 0xff));
  out.append("\x21\x12\xa4\x42", 4);
  out.append("abcdefghijkl");
  out.append(attrs);
  return out;
}

std::string MakeStunAttr(uint16_t type, uint16_t length, const std::string& v) {
  std::string out;
  out.push_back(static_cast<char>(type >> 8));
  out.push_back(static_cast<char>(type & 0xff));
  out.push_back(static_cast<char>(length >> 8));
  out.push_back(static_cast<char>(length & 0xff));
  out.append(v);
  return out;
}

TEST(StunTest, Rfc5769SampleRequestParsesAndValidates) {
  const std::string data =
      AsString(kRfc5769SampleRequest, sizeof(kRfc5769SampleRequest));
  IceMessage msg;
  ASSERT_TRUE(ParseStun(data, &msg));
  EXPECT_EQ(STUN_BINDING_REQUEST, msg.type());
  EXPECT_EQ(std::string(kRfc5769TransactionId, 12), msg.transaction_id());
  EXPECT_FALSE(msg.IsLegacy());
  ASSERT_NE(nullptr, msg.GetByteString(STUN_ATTR_SOFTWARE));
  EXPECT_EQ("STUN test client",
            msg.GetByteString(STUN_ATTR_SOFTWARE)->GetString());
  ASSERT_NE(nullptr, msg.GetUInt32(STUN_ATTR_PRIORITY));
  EXPECT_EQ(0x6e0001ffu, msg.GetUInt32(STUN_ATTR_PRIORITY)->value());
  ASSERT_NE(nullptr, msg.GetUInt64(STUN_ATTR_ICE_CONTROLLED));
  EXPECT_EQ(0x932ff9b151263b36ull,
            msg.GetUInt64(STUN_ATTR_ICE_CONTROLLED)->value());
  EXPECT_EQ("evtj:h6vY", msg.GetByteString(STUN_ATTR_USERNAME)->GetString());
  EXPECT_EQ(0xe57a3bcfu, msg.GetUInt32(STUN_ATTR_FINGERPRINT)->value());

  EXPECT_TRUE(StunMessage::ValidateFingerprint(data.data(), data.size()));
  EXPECT_TRUE(StunMessage::ValidateMessageIntegrity(data.data(), data.size(),
                                                    kRfc5769SamplePassword));
  EXPECT_FALSE(
      StunMessage::ValidateMessageIntegrity(data.data(), data.size(), "wrong"));
}

TEST(StunTest, Rfc5769ResponsesGiveTheirMappedAddresses) {
  struct Case {
    const uint8_t* data;
    size_t size;
    const char* ip;
  } cases[] = {
      {kRfc5769SampleResponseIpv4, sizeof(kRfc5769SampleResponseIpv4),
       "192.0.2.1"},
      {kRfc5769SampleResponseIpv6, sizeof(kRfc5769SampleResponseIpv6),
       "2001:db8:1234:5678:11:2233:4455:6677"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    const std::string data = AsString(c.data, c.size);
    StunMessage msg;
    ASSERT_TRUE(ParseStun(data, &msg));
    EXPECT_EQ(STUN_BINDING_RESPONSE, msg.type());
    EXPECT_EQ("test vector",
              msg.GetByteString(STUN_ATTR_SOFTWARE)->GetString().substr(0, 11));
    const StunAddressAttribute* addr =
        msg.GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS);
    ASSERT_NE(nullptr, addr);
    EXPECT_EQ(STUN_VALUE_XOR_ADDRESS, addr->value_type());
    EXPECT_EQ(c.ip, addr->ipaddr().ToString());
    EXPECT_EQ(32853, addr->port());
    // Only XOR-MAPPED-ADDRESS is present: the MAPPED-ADDRESS getter falls
    // back to it.
    EXPECT_EQ(addr, msg.GetAddress(STUN_ATTR_MAPPED_ADDRESS));
    EXPECT_TRUE(StunMessage::ValidateFingerprint(data.data(), data.size()));
    EXPECT_TRUE(StunMessage::ValidateMessageIntegrity(data.data(), data.size(),
                                                      kRfc5769SamplePassword));
    // Writing the parsed message gives back the same octets, except that
    // the vectors pad SOFTWARE with a space where padding is written as 0.
    std::string expected = data;
    expected[35] = '\0';
    EXPECT_EQ(expected, WriteStun(msg));
  }
}

TEST(StunTest, Rfc5769LongTermRequestValidatesWithCredentialHash) {
  const std::string data = AsString(kRfc5769SampleRequestLongTerm,
                                    sizeof(kRfc5769SampleRequestLongTerm));
  TurnMessage msg;
  ASSERT_TRUE(ParseStun(data, &msg));
  const std::string username =
      "\xe3\x83\x9e\xe3\x83\x88\xe3\x83\xaa\xe3\x83\x83\xe3\x82\xaf\xe3\x82"
      "\xb9";
  EXPECT_EQ(username, msg.GetByteString(STUN_ATTR_USERNAME)->GetString());
  EXPECT_EQ("f//499k954d6OL34oL9FSTvy64sA",
            msg.GetByteString(STUN_ATTR_NONCE)->GetString());
  EXPECT_EQ("example.org", msg.GetByteString(STUN_ATTR_REALM)->GetString());
  std::string key;
  ASSERT_TRUE(
      ComputeStunCredentialHash(username, "example.org", "TheMatrIX", &key));
  EXPECT_EQ(16u, key.size());
  EXPECT_TRUE(
      StunMessage::ValidateMessageIntegrity(data.data(), data.size(), key));
  // No FINGERPRINT at the end.
  EXPECT_FALSE(StunMessage::ValidateFingerprint(data.data(), data.size()));
}

TEST(StunTest, IntegrityFailsWhenAnyOctetBeforeItChanges) {
  const std::string data =
      AsString(kRfc5769SampleRequest, sizeof(kRfc5769SampleRequest));
  // MESSAGE-INTEGRITY starts at offset 76 in the sample request.
  for (size_t i = 0; i < 76; ++i) {
    std::string damaged = data;
    damaged[i] ^= 0x01;
    EXPECT_FALSE(StunMessage::ValidateMessageIntegrity(
        damaged.data(), damaged.size(), kRfc5769SamplePassword))
        << "octet " << i;
  }
}

TEST(StunTest, BuiltCheckRoundTripsWithIntegrityAndFingerprint) {
  IceMessage msg;
  msg.SetType(STUN_BINDING_REQUEST);
  ASSERT_TRUE(msg.SetTransactionID("0123456789ab"));
  msg.AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "a:b"));
  msg.AddAttribute(
      std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 12345));
  msg.AddAttribute(std::make_unique<StunUInt64Attribute>(
      STUN_ATTR_ICE_CONTROLLING, 0x0102030405060708ull));
  ASSERT_TRUE(msg.AddMessageIntegrity("pass"));
  ASSERT_TRUE(msg.AddFingerprint());
  const std::string data = WriteStun(msg);
  EXPECT_EQ(data.size(), kStunHeaderSize + msg.length());
  EXPECT_TRUE(
      StunMessage::ValidateMessageIntegrity(data.data(), data.size(), "pass"));
  EXPECT_TRUE(StunMessage::ValidateFingerprint(data.data(), data.size()));

  IceMessage parsed;
  ASSERT_TRUE(ParseStun(data, &parsed));
  EXPECT_EQ(5u, parsed.attributes().size());
  EXPECT_EQ(12345u, parsed.GetUInt32(STUN_ATTR_PRIORITY)->value());
  EXPECT_EQ(0x0102030405060708ull,
            parsed.GetUInt64(STUN_ATTR_ICE_CONTROLLING)->value());
  EXPECT_EQ(data, WriteStun(parsed));
}

// Fails the HMAC so that AddMessageIntegrity cannot complete.
size_t FailingStunHmac(const void*,
                       size_t,
                       const void*,
                       size_t,
                       void*,
                       size_t) {
  return 0;
}

TEST(StunTest, FailedHmacLeavesNoPlaceholderIntegrity) {
  IceMessage msg;
  msg.SetType(STUN_BINDING_REQUEST);
  msg.AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "a:b"));
  const size_t length_before = msg.length();
  rtc::test::CapturingLogSink sink;
  auto previous = stun_testing::SetHmacFunctionForTesting(&FailingStunHmac);
  EXPECT_FALSE(msg.AddMessageIntegrity("pass"));
  stun_testing::SetHmacFunctionForTesting(previous);
  EXPECT_TRUE(sink.Contains(
      "HMAC computation failed. Message-Integrity has dummy value."));
  EXPECT_EQ(nullptr, msg.GetByteString(STUN_ATTR_MESSAGE_INTEGRITY));
  EXPECT_EQ(length_before, msg.length());
  EXPECT_EQ(1u, msg.attributes().size());
}

TEST(StunTest, ParseTable) {
  const std::string kPriority =
      MakeStunAttr(0x0024, 4, std::string("\0\0\0\1", 4));
  struct Case {
    const char* name;
    std::string data;
    bool ok;
    size_t attr_count;
  } cases[] = {
      {"empty message", MakeStunOctets(0x0001, ""), true, 0},
      {"trailing octet", MakeStunOctets(0x0001, "") + std::string(1, '\0'),
       false, 0},
      {"length beyond data", MakeStunOctets(0x0001, kPriority).substr(0, 24),
       false, 0},
      {"short header", MakeStunOctets(0x0001, "").substr(0, 19), false, 0},
      {"high type bit", MakeStunOctets(0x8001, ""), false, 0},
      {"known 32-bit", MakeStunOctets(0x0001, kPriority), true, 1},
      {"unknown below 0x4000 is skipped",
       MakeStunOctets(0x0001, MakeStunAttr(0x0003, 3, std::string("xyz\0", 4)) +
                                  kPriority),
       true, 1},
      {"unknown 0x4001 is kept",
       MakeStunOctets(0x0001,
                      MakeStunAttr(0x4001, 2, std::string("ab\0\0", 4))),
       true, 1},
      {"unknown 0xC002 is kept",
       MakeStunOctets(0x0001, MakeStunAttr(0xC002, 0, "")), true, 1},
      {"skipped value past the end",
       MakeStunOctets(0x0001, MakeStunAttr(0x0003, 8, "abcd")), false, 0},
      {"32-bit declared 8",
       MakeStunOctets(
           0x0001, MakeStunAttr(0x0024, 8, std::string("\0\0\0\1\0\0\0\0", 8))),
       false, 0},
      {"32-bit declared 0 hiding an attribute header",
       MakeStunOctets(0x0001, MakeStunAttr(0x0024, 0, "") + kPriority), false,
       0},
      {"64-bit declared 4",
       MakeStunOctets(0x0001, MakeStunAttr(0x802A, 4, "abcd")), false, 0},
      {"attribute header cut",
       MakeStunOctets(0x0001, std::string("\x00\x24", 2)), false, 0},
      {"IPv4 address declared 20",
       MakeStunOctets(0x0101, MakeStunAttr(0x0001, 20,
                                           std::string("\0\1\0\1", 4) +
                                               std::string(16, '\0'))),
       false, 0},
      {"address family 3",
       MakeStunOctets(
           0x0101, MakeStunAttr(0x0001, 8, std::string("\0\3\0\1\1\2\3\4", 8))),
       false, 0},
      {"error code shorter than 4",
       MakeStunOctets(0x0111,
                      MakeStunAttr(0x0009, 2, std::string("\0\0\0\0", 4))),
       false, 0},
      {"odd unknown-attributes list",
       MakeStunOctets(0x0111,
                      MakeStunAttr(0x000A, 3, std::string("\0\1\0\0", 4))),
       false, 0},
      {"octet string past the end",
       MakeStunOctets(0x0001, MakeStunAttr(0x0006, 9, "abcd")), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IceMessage msg;
    EXPECT_EQ(c.ok, ParseStun(c.data, &msg));
    if (c.ok) {
      EXPECT_EQ(c.attr_count, msg.attributes().size());
      EXPECT_EQ(12u, msg.transaction_id().size());
    }
  }
}

TEST(StunTest, UnknownHighTypesKeepTheirValue) {
  IceMessage msg;
  ASSERT_TRUE(ParseStun(
      MakeStunOctets(0x0001, MakeStunAttr(0x4001, 2, std::string("ab\0\0", 4)) +
                                 MakeStunAttr(0xC062, 0, "")),
      &msg));
  ASSERT_EQ(2u, msg.attributes().size());
  EXPECT_EQ("ab", msg.GetByteString(0x4001)->GetString());
  EXPECT_EQ(0u, msg.GetByteString(0xC062)->length());
}

TEST(StunTest, LegacyIdParsesAndWritesBackUnchanged) {
  std::string data = MakeStunOctets(0x0001, "");
  data.replace(4, 4, "WXYZ");
  StunMessage msg;
  ASSERT_TRUE(ParseStun(data, &msg));
  EXPECT_TRUE(msg.IsLegacy());
  EXPECT_EQ("WXYZabcdefghijkl", msg.transaction_id());
  EXPECT_EQ(data, WriteStun(msg));
  // No fingerprint can be valid on a legacy message.
  ASSERT_TRUE(msg.AddFingerprint());
  const std::string with_fp = WriteStun(msg);
  EXPECT_FALSE(
      StunMessage::ValidateFingerprint(with_fp.data(), with_fp.size()));
}

TEST(StunTest, TransactionIdAndReducedId) {
  StunMessage msg;
  EXPECT_EQ("0000000000000000", msg.transaction_id());
  EXPECT_FALSE(msg.SetTransactionID("short"));
  EXPECT_EQ("0000000000000000", msg.transaction_id());
  ASSERT_TRUE(
      msg.SetTransactionID(std::string("\x00\x00\x00\x01"
                                       "\x00\x00\x00\x02"
                                       "\x00\x00\x00\x04",
                                       12)));
  EXPECT_EQ(7u, msg.reduced_transaction_id());
  EXPECT_FALSE(msg.IsLegacy());
}

TEST(StunTest, RemoveAttributeTakesTheLastOfItsType) {
  StunMessage msg;
  msg.AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "first"));
  msg.AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "second"));
  EXPECT_EQ(12u + 12u, msg.length());
  std::unique_ptr<StunAttribute> removed =
      msg.RemoveAttribute(STUN_ATTR_USERNAME);
  ASSERT_NE(nullptr, removed);
  EXPECT_EQ("second",
            static_cast<StunOctetStringAttribute*>(removed.get())->GetString());
  EXPECT_EQ(12u, msg.length());
  EXPECT_EQ("first", msg.GetByteString(STUN_ATTR_USERNAME)->GetString());
  EXPECT_EQ(nullptr, msg.RemoveAttribute(STUN_ATTR_REALM));
}

TEST(StunTest, ErrorCodes) {
  StunMessage msg;
  EXPECT_EQ(600, msg.GetErrorCodeValue());
  msg.AddAttribute(std::make_unique<StunErrorCodeAttribute>(
      STUN_ATTR_ERROR_CODE, 487, STUN_ERROR_REASON_ROLE_CONFLICT));
  EXPECT_EQ(487, msg.GetErrorCodeValue());
  EXPECT_EQ(4, msg.GetErrorCode()->eclass());
  EXPECT_EQ(87, msg.GetErrorCode()->number());

  // Bits above the class field are logged and otherwise ignored.
  rtc::test::CapturingLogSink sink;
  StunMessage parsed;
  ASSERT_TRUE(ParseStun(
      MakeStunOctets(0x0111,
                     MakeStunAttr(0x0009, 4, std::string("\0\0\x08\x01", 4))),
      &parsed));
  EXPECT_TRUE(sink.Contains("error-code bits not zero"));
  EXPECT_EQ(0, parsed.GetErrorCode()->eclass());
  EXPECT_EQ(1, parsed.GetErrorCode()->number());
}

TEST(StunTest, XorAddressNeedsAModernIdForIpv6) {
  rtc::IPAddress v6;
  ASSERT_TRUE(rtc::IPFromString("2001:db8::1", &v6));
  StunMessage msg;
  ASSERT_TRUE(msg.SetTransactionID("0123456789abcdef"));
  msg.AddAttribute(std::make_unique<StunXorAddressAttribute>(
      STUN_ATTR_XOR_MAPPED_ADDRESS, rtc::SocketAddress(v6, 1000)));
  rtc::BufferWriter writer;
  EXPECT_FALSE(msg.Write(&writer));

  ASSERT_TRUE(msg.SetTransactionID("0123456789ab"));
  const std::string data = WriteStun(msg);
  StunMessage parsed;
  ASSERT_TRUE(ParseStun(data, &parsed));
  EXPECT_EQ(rtc::SocketAddress(v6, 1000),
            parsed.GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS)->GetAddress());
}

TEST(StunTest, AddressWithoutFamilyIsNotWritten) {
  rtc::test::CapturingLogSink sink;
  StunMessage msg;
  msg.AddAttribute(StunAttribute::CreateAddress(STUN_ATTR_MAPPED_ADDRESS));
  rtc::BufferWriter writer;
  EXPECT_FALSE(msg.Write(&writer));
  EXPECT_TRUE(
      sink.Contains("Error writing address attribute: unknown family."));
}

TEST(StunTest, ResponseTypesAndClasses) {
  EXPECT_EQ(0x0101, GetStunSuccessResponseType(STUN_BINDING_REQUEST));
  EXPECT_EQ(0x0111, GetStunErrorResponseType(STUN_BINDING_REQUEST));
  EXPECT_EQ(-1, GetStunSuccessResponseType(STUN_BINDING_RESPONSE));
  EXPECT_EQ(-1, GetStunErrorResponseType(TURN_SEND_INDICATION));
  EXPECT_TRUE(IsStunRequestType(TURN_CHANNEL_BIND_REQUEST));
  EXPECT_TRUE(IsStunIndicationType(TURN_DATA_INDICATION));
  EXPECT_TRUE(IsStunSuccessResponseType(STUN_SEND_RESPONSE));
  EXPECT_TRUE(IsStunErrorResponseType(STUN_DATA_INDICATION));
}

TEST(StunTest, VariantTablesDifferOnSharedTypeNumbers) {
  // 0x0012 is XOR-PEER-ADDRESS for TURN and a plain address for the relay
  // protocol; 0x0024 is PRIORITY only in connectivity checks.
  TurnMessage turn;
  RelayMessage relay;
  IceMessage ice;
  StunMessage plain;
  std::unique_ptr<StunAttribute> a(turn.CreateAttribute(0x0012, 8));
  std::unique_ptr<StunAttribute> b(relay.CreateAttribute(0x0012, 8));
  std::unique_ptr<StunAttribute> c(ice.CreateAttribute(0x0024, 0));
  std::unique_ptr<StunAttribute> d(plain.CreateAttribute(0x0024, 4));
  std::unique_ptr<StunAttribute> e(plain.CreateAttribute(0x4024, 3));
  ASSERT_TRUE(a && b && c && e);
  EXPECT_EQ(STUN_VALUE_XOR_ADDRESS, a->value_type());
  EXPECT_EQ(STUN_VALUE_ADDRESS, b->value_type());
  EXPECT_EQ(STUN_VALUE_UINT32, c->value_type());
  EXPECT_EQ(4u, c->length());
  EXPECT_EQ(nullptr, d);
  EXPECT_EQ(STUN_VALUE_OCTET_STRING, e->value_type());
  std::unique_ptr<StunMessage> fresh(turn.CreateNew());
  std::unique_ptr<StunAttribute> f(fresh->CreateAttribute(0x0012, 8));
  EXPECT_EQ(STUN_VALUE_XOR_ADDRESS, f->value_type());
}

TEST(StunTest, CopyAttributeKeepsTypeAndValue) {
  StunErrorCodeAttribute error(STUN_ATTR_ERROR_CODE, 438, "Stale Nonce");
  std::unique_ptr<StunAttribute> copy = CopyStunAttribute(error);
  ASSERT_NE(nullptr, copy);
  auto* typed = static_cast<StunErrorCodeAttribute*>(copy.get());
  EXPECT_EQ(438, typed->code());
  EXPECT_EQ("Stale Nonce", typed->reason());

  StunUInt16ListAttribute list(STUN_ATTR_UNKNOWN_ATTRIBUTES, 0);
  list.AddType(0x0003);
  list.AddType(0x0030);
  list.AddType(0x0031);
  EXPECT_EQ(6u, list.length());
  std::unique_ptr<StunAttribute> list_copy = CopyStunAttribute(list);
  ASSERT_NE(nullptr, list_copy);
  EXPECT_EQ(3u, static_cast<StunUInt16ListAttribute*>(list_copy.get())->Size());

  // An address attribute without an address cannot be copied.
  StunAddressAttribute empty(STUN_ATTR_MAPPED_ADDRESS, 0);
  EXPECT_EQ(nullptr, CopyStunAttribute(empty));
}

TEST(StunTest, UInt32BitsAndFixedLengths) {
  StunUInt32Attribute attr(STUN_ATTR_NETWORK_INFO);
  attr.SetBit(0, true);
  attr.SetBit(31, true);
  attr.SetBit(32, true);  // Out of range: ignored.
  EXPECT_EQ(0x80000001u, attr.value());
  EXPECT_TRUE(attr.GetBit(31));
  EXPECT_FALSE(attr.GetBit(1));
  std::unique_ptr<StunAttribute> generic(
      StunAttribute::Create(STUN_VALUE_UINT64, 0x802A, 3, nullptr));
  EXPECT_EQ(8u, generic->length());
  EXPECT_EQ(nullptr, StunAttribute::Create(STUN_VALUE_NONE, 1, 4, nullptr));
}

TEST(StunTest, FingerprintNeedsFinalAttributeAndSize) {
  StunMessage msg;
  msg.SetType(STUN_BINDING_REQUEST);
  ASSERT_TRUE(msg.SetTransactionID("0123456789ab"));
  ASSERT_TRUE(msg.AddFingerprint());
  const std::string data = WriteStun(msg);
  ASSERT_EQ(28u, data.size());
  EXPECT_TRUE(StunMessage::ValidateFingerprint(data.data(), data.size()));
  EXPECT_FALSE(StunMessage::ValidateFingerprint(data.data(), 27));
  std::string damaged = data;
  damaged[27] ^= 1;
  EXPECT_FALSE(
      StunMessage::ValidateFingerprint(damaged.data(), damaged.size()));
  msg.AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USERNAME, "abcd"));
  const std::string not_last = WriteStun(msg);
  EXPECT_FALSE(
      StunMessage::ValidateFingerprint(not_last.data(), not_last.size()));
}

TEST(StunTest, IntegrityValidationRejectsMalformedMessages) {
  const std::string data =
      AsString(kRfc5769SampleRequest, sizeof(kRfc5769SampleRequest));
  // Header length that does not match the size.
  std::string wrong_len = data;
  wrong_len[3] = 0x54;
  EXPECT_FALSE(StunMessage::ValidateMessageIntegrity(
      wrong_len.data(), wrong_len.size(), kRfc5769SamplePassword));
  // MESSAGE-INTEGRITY with a length other than 20.
  std::string wrong_mi = data;
  wrong_mi[79] = 0x10;
  EXPECT_FALSE(StunMessage::ValidateMessageIntegrity(
      wrong_mi.data(), wrong_mi.size(), kRfc5769SamplePassword));
  // No MESSAGE-INTEGRITY at all.
  const std::string none = MakeStunOctets(0x0001, "");
  EXPECT_FALSE(
      StunMessage::ValidateMessageIntegrity(none.data(), none.size(), "pass"));
  // An attribute length that walks past the end.
  const std::string runaway =
      MakeStunOctets(0x0001, MakeStunAttr(0x0006, 0xfff0, "abcd"));
  EXPECT_FALSE(StunMessage::ValidateMessageIntegrity(runaway.data(),
                                                     runaway.size(), "pass"));
}

}  // namespace stun_test
}  // namespace vexo
