#include "base/rtc/proxy_info.h"

#include <string.h>

#include "gtest/gtest.h"

namespace rtc {
namespace {

TEST(ProxyInfoTest, Defaults) {
  ProxyInfo info;
  EXPECT_EQ(PROXY_NONE, info.type);
  EXPECT_STREQ("none", ProxyTypeName(info.type));
  EXPECT_TRUE(info.address.IsNil());
  EXPECT_FALSE(info.autodetect);
  EXPECT_EQ(0u, info.password.GetLength());
}

TEST(ProxyInfoTest, TypeNames) {
  EXPECT_STREQ("https", ProxyTypeName(PROXY_HTTPS));
  EXPECT_STREQ("socks5", ProxyTypeName(PROXY_SOCKS5));
  EXPECT_STREQ("unknown", ProxyTypeName(PROXY_UNKNOWN));
  EXPECT_STREQ("unknown", ProxyTypeName(static_cast<ProxyType>(17)));
}

TEST(ProxyInfoTest, CopyKeepsItsOwnPassword) {
  ProxyInfo info;
  info.type = PROXY_SOCKS5;
  info.address = SocketAddress("127.0.0.1", 1080);
  info.username = "user";
  info.password = CryptString(PlainCryptStringImpl("secret"));
  ProxyInfo copy = info;
  info.password = CryptString(PlainCryptStringImpl("changed"));
  info.username = "other";
  EXPECT_EQ("secret", copy.password.ToText());
  EXPECT_EQ("user", copy.username);
  EXPECT_EQ(info.address, copy.address);
}

}  // namespace
}  // namespace rtc
