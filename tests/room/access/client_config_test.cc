#include "room/access/client_config.h"

#include <cstring>
#include <functional>
#include <string>

#include "base/engine/persistent_cache.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

ClientConfig ParsedClientConfig(const std::string& text, bool* ok) {
  ClientConfig config;
  *ok = ParseClientConfig(text.data(), text.size(), &config);
  return config;
}

TEST(ClientConfigTest, AnswerValuesTakenOnlyWhenOfTheirKindAndRange) {
  struct Case {
    const char* name;
    std::string text;
    std::function<bool(const ClientConfig&)> check;
  } cases[] = {
      {"defaults stay on an empty object", "{}",
       [](const ClientConfig& c) {
         return c.clientTimeoutConfig.get_config_timeout == 0 &&
                c.ice.ice_timeout == 12000 && c.ice.media_timeout == 12000 &&
                !c.edgeGetAccess && !c.enableHttpQuic &&
                c.enableNetworkDetect && c.dataChannelType == 0 &&
                c.multi_link.IsEmpty();
       }},
      {"dataChannelType 1", "{\"dataChannelType\":1}",
       [](const ClientConfig& c) { return c.dataChannelType == 1; }},
      {"dataChannelType 2 ignored", "{\"dataChannelType\":2}",
       [](const ClientConfig& c) { return c.dataChannelType == 0; }},
      {"srtpProfile 7", "{\"srtpProfile\":7}",
       [](const ClientConfig& c) { return c.srtpProfile == 7; }},
      {"srtpProfile 5 ignored", "{\"srtpProfile\":5}",
       [](const ClientConfig& c) { return c.srtpProfile == 1; }},
      {"timeout as text ignored",
       "{\"clientTimeoutConfig\":{\"get_config_timeout\":\"4000\"}}",
       [](const ClientConfig& c) {
         return c.clientTimeoutConfig.get_config_timeout == 0;
       }},
      {"timeout beyond int32 ignored",
       "{\"clientTimeoutConfig\":{\"get_config_timeout\":2147483648}}",
       [](const ClientConfig& c) {
         return c.clientTimeoutConfig.get_config_timeout == 0;
       }},
      {"timeout taken",
       "{\"clientTimeoutConfig\":{\"get_config_timeout\":4000}}",
       [](const ClientConfig& c) {
         return c.clientTimeoutConfig.get_config_timeout == 4000;
       }},
      {"section that is not an object", "{\"ice\":[1,2],\"sctp\":7}",
       [](const ClientConfig& c) {
         return c.ice.ice_timeout == 12000 && c.sctp.rto_min == -1;
       }},
      {"lan detection only switches on and takes non-zero counts",
       "{\"lanNetDetectInfo\":{\"enable_net_detect\":false,"
       "\"net_detect_max_ttl\":0,\"net_detect_send_packets\":9}}",
       [](const ClientConfig& c) {
         return !c.lanNetDetectInfo.enable_net_detect &&
                c.lanNetDetectInfo.net_detect_max_ttl == 3 &&
                c.lanNetDetectInfo.net_detect_send_packets == 9;
       }},
      {"multi_link keeps presence",
       "{\"multi_link\":{\"audio\":false,\"video\":true,\"message\":1}}",
       [](const ClientConfig& c) {
         return c.multi_link.audio.present && !c.multi_link.audio.value &&
                c.multi_link.video.present && c.multi_link.video.value &&
                !c.multi_link.message.present &&
                !c.multi_link.screen_audio.present;
       }},
      {"switches and nat64 list",
       "{\"edgeGetAccess\":true,\"enableHttpQuic\":true,"
       "\"enableNetworkDetect\":false,"
       "\"ice\":{\"nat64_prefixes\":[\"64:ff9b::\",3,\"2001:db8::\"]}}",
       [](const ClientConfig& c) {
         return c.edgeGetAccess && c.enableHttpQuic && !c.enableNetworkDetect &&
                c.ice.nat64_prefixes ==
                    std::vector<std::string>{"64:ff9b::", "2001:db8::"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    ClientConfig config = ParsedClientConfig(c.text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(c.check(config));
  }
}

TEST(ClientConfigTest, RejectedTextLeavesRecordUnchanged) {
  for (const char* text : {"", "[]", "\"x\"", "{", "{\"a\":}", "null"}) {
    SCOPED_TRACE(text);
    ClientConfig config;
    config.dataChannelType = 1;
    EXPECT_FALSE(ParseClientConfig(text, std::strlen(text), &config));
    EXPECT_EQ(1, config.dataChannelType);
  }
  ClientConfig config;
  EXPECT_FALSE(ParseClientConfig(nullptr, 4, &config));
}

TEST(ClientConfigTest, ParserReadsOnlyTheGivenOctets) {
  const char text[] = "{\"dataChannelType\":1}{{{";
  ClientConfig config;
  // Exactly the object: taken. One octet short: not JSON.
  EXPECT_TRUE(ParseClientConfig(text, 21, &config));
  EXPECT_EQ(1, config.dataChannelType);
  ClientConfig other;
  EXPECT_FALSE(ParseClientConfig(text, 20, &other));
}

class ClientConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { persistentcache_clear(); }
  void TearDown() override { persistentcache_clear(); }
  ClientConfigStoreFactory factory_;
};

TEST_F(ClientConfigStoreTest, SetPersistsUnderItsKeyAndLoadReadsIt) {
  auto store =
      factory_.CreateClientConfigStore("a1_product_default_config_info");
  EXPECT_EQ(0, store->Get().dataChannelType);
  ClientConfig config;
  config.dataChannelType = 1;
  config.clientTimeoutConfig.get_config_timeout = 5000;
  store->Set(config);
  EXPECT_FALSE(
      persistentcache_get_value("a1_product_default_config_info").empty());
  auto again =
      factory_.CreateClientConfigStore("a1_product_default_config_info");
  again->Load();
  EXPECT_EQ(1, again->Get().dataChannelType);
  EXPECT_EQ(5000, again->Get().clientTimeoutConfig.get_config_timeout);
  // Another key sees nothing of it.
  auto other =
      factory_.CreateClientConfigStore("a1_product_default_no_ka_config_info");
  other->Load();
  EXPECT_EQ(0, other->Get().dataChannelType);
}

TEST_F(ClientConfigStoreTest, UnparsableCacheKeepsDefaults) {
  persistentcache_set_value("k_config_info", "not json", 0, -1);
  auto store = factory_.CreateClientConfigStore("k_config_info");
  store->Load();
  EXPECT_EQ(12000, store->Get().ice.ice_timeout);
  EXPECT_TRUE(store->Get().enableNetworkDetect);
}

TEST_F(ClientConfigStoreTest, SwitchSettersStayInMemory) {
  auto store = factory_.CreateClientConfigStore("k_config_info");
  store->Set(ClientConfig());
  store->EnableHttpQuic();
  store->EnableEdgeGetAccess();
  store->EnableKcpDataChannel();
  EXPECT_TRUE(store->Get().enableHttpQuic);
  EXPECT_TRUE(store->Get().edgeGetAccess);
  EXPECT_EQ(1, store->Get().dataChannelType);
  auto reloaded = factory_.CreateClientConfigStore("k_config_info");
  reloaded->Load();
  EXPECT_FALSE(reloaded->Get().enableHttpQuic);
  EXPECT_FALSE(reloaded->Get().edgeGetAccess);
  EXPECT_EQ(0, reloaded->Get().dataChannelType);
}

TEST_F(ClientConfigStoreTest, HostStoreReadsAndWritesItsList) {
  persistentcache_set_value("k_config_host",
                            "{\"configHostlist\":[\"a.example\",1,null,"
                            "\"b.example\"]}",
                            0, -1);
  auto store = factory_.CreateConfigHostStore("k_config_host");
  EXPECT_TRUE(store->Get().empty());
  store->Load();
  EXPECT_EQ((std::vector<std::string>{"a.example", "b.example"}), store->Get());
  store->Set({"c.example"});
  EXPECT_EQ("{\"configHostlist\":[\"c.example\"]}\n",
            persistentcache_get_value("k_config_host"));
  auto missing = factory_.CreateConfigHostStore("nothing_config_host");
  missing->Load();
  EXPECT_TRUE(missing->Get().empty());
}

}  // namespace
}  // namespace vexo
