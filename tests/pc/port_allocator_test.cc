#include "pc/port_allocator.h"

#include <string>

#include "gtest/gtest.h"

namespace vexo {
namespace {

TEST(ProtocolNameTest, NamesReadIgnoringCaseAndWriteLowerCase) {
  const struct {
    const char* text;
    bool known;
    ProtocolType proto;
  } cases[] = {
      {"udp", true, PROTO_UDP},       {"TCP", true, PROTO_TCP},
      {"SslTcp", true, PROTO_SSLTCP}, {"tls", true, PROTO_TLS},
      {"sctp", false, PROTO_UDP},     {"", false, PROTO_UDP},
      {"udp ", false, PROTO_UDP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ProtocolType proto = PROTO_UDP;
    EXPECT_EQ(c.known, StringToProto(c.text, &proto));
    EXPECT_EQ(c.proto, proto);
  }
  EXPECT_FALSE(StringToProto(std::string("udp\0", 4), nullptr));
  EXPECT_STREQ("ssltcp", ProtoToString(PROTO_SSLTCP));
  EXPECT_STREQ("", ProtoToString(static_cast<ProtocolType>(7)));
  ProtocolType proto = PROTO_TLS;
  EXPECT_FALSE(StringToProto("sctp", &proto));
  EXPECT_EQ(PROTO_TLS, proto);  // Unchanged on failure.
}

}  // namespace
}  // namespace vexo
