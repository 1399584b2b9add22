#include "room/access/access_cache.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/engine/engine_clock.h"
#include "base/engine/persistent_cache.h"
#include "room/access/access_json.h"
#include "room/access/client_transport_config.h"

namespace vexo {
namespace access_cache_test {

// python3's json.dumps(doc, sort_keys=True, separators=(",", ":")) + "\n"
// of the JSON `text`.
std::string PythonDump(const std::string& text) {
  std::string in_path = ::testing::TempDir() + "access_cache_in_" +
                        std::to_string(getpid()) + ".json";
  std::string out_path = ::testing::TempDir() + "access_cache_out_" +
                         std::to_string(getpid()) + ".json";
  {
    std::ofstream out(in_path, std::ios::binary);
    out << text;
  }
  std::string command =
      "/usr/bin/python3 -c 'import json,sys; "
      "d=json.loads(open(sys.argv[1],\"rb\").read()); "
      "open(sys.argv[2],\"w\").write(json.dumps(d, sort_keys=True, "
      "separators=(\",\", \":\"))+\"\\n\")' " +
      in_path + " " + out_path;
  if (std::system(command.c_str()) != 0)
    return "python3 failed";
  std::ifstream in(out_path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  return buffer.str();
}

Json::Value Parse(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(access_json::ParseObject(text, &root)) << text;
  return root;
}

class AccessCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { persistentcache_clear(); }
  void TearDown() override { persistentcache_clear(); }
};

const char kAnswer[] = R"({
  "nodes": [
    {"publicIPs": [{"ip": "10.0.0.2", "udpPorts": [3478, "3479", 3480.0],
                    "tcpPorts": [443], "generation": 2,
                    "priority": 4000000000}],
     "mediaID": "m1", "certFingerprint": "AB:CD",
     "iceParams": {"clientIceUfrag": "cu", "clientIcePwd": "cp",
                   "serverIceUfrag": "su", "serverIcePwd": "sp"},
     "iceConfig": {"srtp": true, "sdes": false, "transportTCP": 1,
                   "tcpOnly": false},
     "msgKey": "a2V5", "msgKey256": "bG9uZ2tleQ=="},
    {"publicIPs": []},
    {"publicIPs": [{"udpPorts": [1]}]},
    "not an object"
  ],
  "ttl": 30, "pingList": ["p1", 7, "p2"], "updateTs": 1700000000,
  "proxyNodes": [{"ip": "1.2.3.4", "port": 8000, "token": "t", "msgKey": "k"},
                 5],
  "dispatchDomains": [
    {"host": "a.example", "dnsResult": "1.1.1.1", "path": "/x",
     "protocols": ["QUIC", 1]},
    {"host": "b.example", "dnsResult": ["2.2.2.2"], "protocols": ["quic",
     "https"]}],
  "reportDomains": [{"host": "r.example"}],
  "stunServers": ["10.0.0.1:3478", "stun", "h:x", 5, "v6: +12abc"]
})";

TEST_F(AccessCacheTest, ReadersTakeOnlyWellTypedValues) {
  Json::Value root = Parse(kAnswer);
  AccessNodeList nodes;
  ASSERT_TRUE(nodes.FromJson(root));
  ASSERT_EQ(2u, nodes.nodes.size());  // The empty-address node is dropped.
  const AccessNode& node = nodes.nodes[0];
  ASSERT_EQ(1u, node.publicIPs.size());
  EXPECT_EQ(std::vector<int32_t>({3478, 3480}), node.publicIPs[0].udpPorts);
  EXPECT_EQ(4000000000u, node.publicIPs[0].priority);
  EXPECT_EQ(2, node.publicIPs[0].generation);
  EXPECT_TRUE(node.srtp);
  EXPECT_FALSE(node.transportTCP);  // 1 is not a boolean.
  EXPECT_EQ("cu", node.clientIceUfrag);
  EXPECT_EQ("bG9uZ2tleQ==", node.msgKey256);
  // A node with one address without "ip" stays; its key is empty.
  EXPECT_EQ("", nodes.nodes[1].NodeKey());
  EXPECT_EQ(30, nodes.ttl);
  EXPECT_EQ(std::vector<std::string>({"p1", "p2"}), nodes.pingList);
  EXPECT_EQ(1700000000, nodes.updateTs);

  ProxyNodeList proxies;
  ASSERT_TRUE(proxies.FromJson(root));
  ASSERT_EQ(2u, proxies.proxyNodes.size());
  EXPECT_EQ(8000, proxies.proxyNodes[0].port);
  EXPECT_EQ("", proxies.proxyNodes[1].ip);

  DispatchDomainList domains;
  ASSERT_TRUE(domains.FromJson(root, "dispatchDomains"));
  ASSERT_EQ(2u, domains.domains.size());
  EXPECT_TRUE(domains.domains[0].dnsResult.empty());
  EXPECT_EQ(std::vector<int32_t>({0}), domains.domains[0].protocols);
  EXPECT_EQ(std::vector<int32_t>({1, 0}), domains.domains[1].protocols);
  DispatchDomainList reports;
  ASSERT_TRUE(reports.FromJson(root, "reportDomains"));
  EXPECT_EQ("r.example", reports.domains[0].host);

  StunServerList stun;
  ASSERT_TRUE(stun.FromJson(root));
  ASSERT_EQ(3u, stun.stunServers.size());
  EXPECT_EQ("10.0.0.1", stun.stunServers[0].host);
  EXPECT_EQ(3478, stun.stunServers[0].port);
  EXPECT_EQ("h", stun.stunServers[1].host);
  EXPECT_EQ(0, stun.stunServers[1].port);
  EXPECT_EQ(12, stun.stunServers[2].port);

  EXPECT_FALSE(nodes.FromJson(Json::Value(5)));
  EXPECT_FALSE(nodes.FromJsonText("[1,2]"));
  EXPECT_FALSE(nodes.FromJsonText(""));
  EXPECT_FALSE(nodes.FromJsonText("{broken"));

  NodeChangeInfo change;
  Json::Value pushed = Parse(
      R"({"nodes":[{"publicIPs":[{"ip":"9.9.9.9"}]}],"ttl":5,
          "reason":{"serverStatus":"drain","detail":["a",1,"b"]}})");
  EXPECT_TRUE(change.FromJson(pushed));
  EXPECT_EQ("drain", change.serverStatus);
  EXPECT_EQ(std::vector<std::string>({"a", "b"}), change.detail);
  EXPECT_EQ(1u, change.nodes.size());
  EXPECT_EQ(5, change.ttl);
  NodeChangeInfo odd;
  EXPECT_TRUE(odd.FromJson(Parse(R"({"reason":"text"})")));
  EXPECT_TRUE(odd.serverStatus.empty());
}

TEST_F(AccessCacheTest, WritersMatchPythonSortedCompactDump) {
  Json::Value root = Parse(kAnswer);
  AccessNodeList nodes;
  nodes.FromJson(root);
  nodes.nodes[0].mediaID = "caf\xc3\xa9 \xf0\x9f\x8e\xa7 \"q\"\t\x01";
  ProxyNodeList proxies;
  proxies.FromJson(root);
  DispatchDomainList domains;
  domains.FromJson(root, "dispatchDomains");
  StunServerList stun;
  stun.FromJson(root);
  AccessHostInfo hosts{{"h1", "h2"}, "5.6.7.8"};
  const std::string texts[] = {
      nodes.ToJsonText(),
      proxies.ToJsonText(),
      domains.ToJsonText("dispatchDomains"),
      stun.ToJsonText(),
      hosts.ToJsonText(),
      AccessNodeList().ToJsonText(),
      ClientTransportConfig().ToJsonText(),
  };
  for (const std::string& text : texts)
    EXPECT_EQ(PythonDump(text), text);
  EXPECT_EQ("{\"nodes\":[],\"pingList\":[],\"ttl\":0,\"updateTs\":0}\n",
            AccessNodeList().ToJsonText());
  // Written and read back, the records are the same.
  AccessNodeList again;
  ASSERT_TRUE(again.FromJsonText(nodes.ToJsonText()));
  EXPECT_EQ(nodes.ToJsonText(), again.ToJsonText());
}

// Octets that are not the shortest UTF-8 form of a character are written
// one code point per octet, so the cached text reads back as itself (an
// overlong form once came back as the plain character: a message key read
// from the cache differed from the one the service gave).
TEST(AccessJsonWriterTest, NonShortestFormsAreWrittenOctetByOctet) {
  const struct {
    const char* octets;
    const char* written;
  } cases[] = {
      {"\xc3\xa9", "\"\\u00e9\""},                    // shortest form
      {"\xf0\x9f\x8e\xa7", "\"\\ud83c\\udfa7\""},     // 4 octets
      {"\xc1\xae", "\"\\u00c1\\u00ae\""},             // overlong "n"
      {"\xe0\x81\xae", "\"\\u00e0\\u0081\\u00ae\""},  // overlong "n"
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"\xf8\x88\x80\x80", "\"\\u00f8\\u0088\\u0080\\u0080\""},
  };
  for (const auto& c : cases) {
    const std::string written =
        access_json::WriteSorted(Json::Value(std::string(c.octets)));
    EXPECT_EQ(std::string(c.written) + "\n", written) << c.written;
    Json::Value root;
    const std::string doc = "{\"k\":" + written + "}";
    ASSERT_TRUE(access_json::ParseObject(doc, &root)) << doc;
    EXPECT_EQ(written, access_json::WriteSorted(root["k"])) << c.written;
  }
  // A node whose message key holds an overlong form keeps its cached text.
  AccessNodeList nodes;
  nodes.nodes.resize(1);
  nodes.nodes[0].publicIPs.push_back({"127.0.0.1", {5000}, {}, 1, 0});
  nodes.nodes[0].msgKey = "OGK/Azy\xc1\xaeIbCp0yg==";
  AccessNodeList again;
  ASSERT_TRUE(again.FromJsonText(nodes.ToJsonText()));
  EXPECT_EQ(nodes.ToJsonText(), again.ToJsonText());
}

TEST_F(AccessCacheTest, DomainProtocolsAreWrittenByName) {
  DispatchDomainList list;
  DispatchDomain known;
  known.host = "a";
  known.protocols = {0, 5, 1};
  DispatchDomain unknown;
  unknown.host = "b";
  unknown.protocols = {5};
  list.domains = {known, unknown};
  std::string text = list.ToJsonText("dispatchDomains");
  EXPECT_NE(std::string::npos, text.find("\"protocols\":[\"https\",\"quic\"]"));
  DispatchDomainList back;
  ASSERT_TRUE(back.FromJsonText(text, "dispatchDomains"));
  ASSERT_EQ(2u, back.domains.size());
  EXPECT_EQ(std::vector<int32_t>({0}), back.domains[1].protocols);
  EXPECT_EQ(std::string::npos,
            text.substr(text.find("\"b\"")).find("protocols"));
}

TEST_F(AccessCacheTest, NodesValidityFollowsTtl) {
  AccessCache cache("k");
  EXPECT_FALSE(cache.IsNodesValid());
  AccessNodeList list;
  list.ttl = 30;
  AccessNode node;
  node.publicIPs.push_back(PublicIp{"1.1.1.1", {}, {}, 0, 0});
  list.nodes.push_back(node);
  struct {
    int64_t age;
    bool valid;
  } cases[] = {{31, false}, {30, true}, {0, true}};
  for (const auto& c : cases) {
    list.updateTs = WallClockNowSec() - c.age;
    cache.SetNodes(list);
    EXPECT_EQ(c.valid, cache.IsNodesValid()) << c.age;
  }
}

TEST_F(AccessCacheTest, RemoveNodeMatchesByNodeKey) {
  AccessCache cache("k");
  auto make = [](std::vector<std::string> ips) {
    AccessNode node;
    for (const std::string& ip : ips)
      node.publicIPs.push_back(PublicIp{ip, {}, {}, 0, 0});
    return node;
  };
  AccessNodeList list;
  list.nodes = {make({"10.0.0.1", "10.0.0.10"}), make({"9.9.9.9"}),
                make({"10.0.0.10", "10.0.0.1"})};
  list.nodes[0].mediaID = "first";
  cache.SetNodes(list);
  EXPECT_TRUE(cache.RemoveNode(make({"10.0.0.10", "10.0.0.1"})));
  ASSERT_EQ(2u, cache.GetNodes().nodes.size());
  EXPECT_EQ("9.9.9.9", cache.GetNodes().nodes[0].publicIPs[0].ip);
  EXPECT_FALSE(cache.RemoveNode(make({"8.8.8.8"})));
  // The store holds the change.
  AccessCache reloaded("k");
  reloaded.LoadAll();
  EXPECT_EQ(2u, reloaded.GetNodes().nodes.size());
}

TEST_F(AccessCacheTest, SectionsSurviveAReloadAndClearAllEmptiesThem) {
  AccessCache cache("access");
  EXPECT_EQ("access_kcp_nodes", cache.kcp_nodes_key());
  Json::Value root = Parse(kAnswer);
  AccessNodeList nodes;
  nodes.FromJson(root);
  ProxyNodeList proxies;
  proxies.FromJson(root);
  DispatchDomainList domains;
  domains.FromJson(root, "dispatchDomains");
  DispatchDomainList reports;
  reports.FromJson(root, "reportDomains");
  StunServerList stun;
  stun.FromJson(root);
  cache.SetNodes(nodes);
  cache.SetKcpNodes(proxies);
  cache.SetDomains(domains);
  cache.SetReportDomains(reports);
  cache.SetStunServers(stun);
  AccessCache loaded("access");
  loaded.LoadAll();
  EXPECT_EQ(nodes.ToJsonText(), loaded.GetNodes().ToJsonText());
  EXPECT_EQ(proxies.ToJsonText(), loaded.GetKcpNodes().ToJsonText());
  EXPECT_EQ(domains.ToJsonText("dispatchDomains"),
            loaded.GetDomains().ToJsonText("dispatchDomains"));
  EXPECT_EQ(reports.ToJsonText("reportDomains"),
            loaded.GetReportDomains().ToJsonText("reportDomains"));
  EXPECT_TRUE(loaded.HasStunServers());
  loaded.ClearAll();
  AccessCache cleared("access");
  cleared.LoadAll();
  EXPECT_FALSE(cleared.HasDomains());
  EXPECT_FALSE(cleared.HasKcpNodes());
  EXPECT_TRUE(cleared.GetNodes().nodes.empty());
  EXPECT_EQ(0, cleared.GetNodes().updateTs);
  EXPECT_TRUE(cleared.GetReportDomains().domains.empty());
  EXPECT_FALSE(cleared.HasStunServers());
}

TEST_F(AccessCacheTest, AccessHostCacheLoadsWhateverIsStored) {
  AccessCacheFactory factory;
  std::unique_ptr<AccessHostCache> hosts =
      factory.CreateAccessHostCache("hosts");
  EXPECT_TRUE(hosts->Load());
  EXPECT_FALSE(hosts->HasAccessHosts());
  EXPECT_TRUE(hosts->GetMediaServer().empty());
  hosts->SetAccessHosts({"a", "b"});
  hosts->SetMediaServer("1.2.3.4");
  std::unique_ptr<AccessHostCache> again =
      factory.CreateAccessHostCache("hosts");
  EXPECT_TRUE(again->Load());
  EXPECT_EQ(std::vector<std::string>({"a", "b"}), again->GetInfo().accessHosts);
  EXPECT_EQ("1.2.3.4", again->GetMediaServer());
  persistentcache_set_value("hosts", "not json", 0, -1);
  EXPECT_TRUE(again->Load());
  EXPECT_FALSE(again->HasAccessHosts());
}

TEST_F(AccessCacheTest, ClientTransportConfigAcceptanceRules) {
  struct Case {
    const char* name;
    const char* text;
    std::function<bool(const ClientTransportConfig&)> check;
  };
  const Case cases[] = {
      {"bad type and profile", R"({"dataChannelType":2,"srtpProfile":2})",
       [](const ClientTransportConfig& c) {
         return c.dataChannelType == 0 && c.srtpProfile == 1;
       }},
      {"profile 7", R"({"srtpProfile":7,"dataChannelType":1})",
       [](const ClientTransportConfig& c) {
         return c.srtpProfile == 7 && c.dataChannelType == 1;
       }},
      {"socket buffer keys are separate",
       R"({"ice":{"socket_recv_buffer_size":1000}})",
       [](const ClientTransportConfig& c) {
         return c.ice.socket_recv_buffer_size == 1000 &&
                c.ice.p2p_socket_recv_buffer_size == 0;
       }},
      {"p2p socket buffer", R"({"ice":{"p2p_socket_recv_buffer_size":4000}})",
       [](const ClientTransportConfig& c) {
         return c.ice.p2p_socket_recv_buffer_size == 4000;
       }},
      {"rtm timeout range",
       R"({"kcp":{"p2s_rtm_rcv_timeout":3000000000,
                  "p2s_kcp_rcv_timeout":3000000000}})",
       [](const ClientTransportConfig& c) {
         return c.kcp.p2s_rtm_rcv_timeout == 50 &&
                c.kcp.p2s_kcp_rcv_timeout == 3000000000u;
       }},
      {"negative rtm timeout", R"({"kcp":{"p2p_rtm_rcv_timeout":-1}})",
       [](const ClientTransportConfig& c) {
         return c.kcp.p2p_rtm_rcv_timeout == 20;
       }},
      {"multi link", R"({"multi_link":{"message":true,"audio":1}})",
       [](const ClientTransportConfig& c) {
         return c.multi_link.message.present && c.multi_link.message.value &&
                !c.multi_link.audio.present &&
                c.multi_link.ToString() == "{\"message\":true}";
       }},
      {"lan detection cannot be switched off",
       R"({"lanNetDetectInfo":{"enable_net_detect":2,"net_detect_max_ttl":0,
           "net_detect_send_packets":4.7,"net_detect_qos_threshold":true}})",
       [](const ClientTransportConfig& c) {
         return c.lanNetDetectInfo.enable_net_detect &&
                c.lanNetDetectInfo.net_detect_max_ttl == 3 &&
                c.lanNetDetectInfo.net_detect_send_packets == 4 &&
                c.lanNetDetectInfo.net_detect_qos_threshold == 1;
       }},
      {"empty hosts empty the list",
       R"({"netDetectInfo":{"net_detect_hosts":[]}})",
       [](const ClientTransportConfig& c) {
         return c.netDetectInfo.net_detect_hosts.empty();
       }},
      {"nat64 prefixes append strings",
       R"({"ice":{"nat64_prefixes":["64:ff9b::",3,"2001:db8::"]}})",
       [](const ClientTransportConfig& c) {
         return c.ice.nat64_prefixes ==
                std::vector<std::string>({"64:ff9b::", "2001:db8::"});
       }},
      {"switch doubles", R"({"p2pSwitchConfig":{"SFULost":1,
          "P2PMaxRestartTimes":-3,"EnableNATProbe":true}})",
       [](const ClientTransportConfig& c) {
         return c.p2pSwitchConfig.SFULost == 1.0 &&
                c.p2pSwitchConfig.P2PMaxRestartTimes == 65536u &&
                c.p2pSwitchConfig.EnableNATProbe;
       }},
  };
  for (const Case& c : cases) {
    ClientTransportConfig config;
    config.netDetectInfo.net_detect_hosts = {"x"};
    ASSERT_TRUE(config.FromJsonText(c.text)) << c.name;
    EXPECT_TRUE(c.check(config)) << c.name;
  }
  ClientTransportConfig lan;
  lan.lanNetDetectInfo.enable_net_detect = true;
  lan.FromJsonText(R"({"lanNetDetectInfo":{"enable_net_detect":false}})");
  EXPECT_TRUE(lan.lanNetDetectInfo.enable_net_detect);
  ClientTransportConfig unchanged;
  unchanged.srtpProfile = 8;
  EXPECT_FALSE(unchanged.FromJsonText("[]"));
  EXPECT_FALSE(unchanged.FromJsonText("nope"));
  EXPECT_EQ(8, unchanged.srtpProfile);
}

TEST_F(AccessCacheTest, DefaultsTextAndCacheRoundTrip) {
  std::string text = ClientTransportConfig().ToJsonText();
  EXPECT_NE(std::string::npos, text.find("\"srtpProfile\":1"));
  EXPECT_NE(std::string::npos, text.find("\"dataChannelType\":0"));
  EXPECT_NE(std::string::npos, text.find("\"multi_link\":{}"));
  EXPECT_NE(std::string::npos, text.find("\"SFULost\":0.009"));
  EXPECT_EQ(std::string::npos, text.find("use_robust_ping"));
  EXPECT_EQ(std::string::npos, text.find("kcp_enable_p2s_unreliable_msg"));

  AccessCacheFactory factory;
  auto cache = factory.CreateClientTransportConfigCache("config_info");
  EXPECT_FALSE(cache->Load());
  ClientTransportConfig config;
  config.kcp.kcp_enable_p2s_unreliable_msg = true;
  config.kcp.kcp_mtu = 900;
  config.multi_link.video.present = true;
  cache->Set(config);
  auto loaded = factory.CreateClientTransportConfigCache("config_info");
  EXPECT_TRUE(loaded->Load());
  EXPECT_FALSE(loaded->Get().kcp.kcp_enable_p2s_unreliable_msg);
  EXPECT_EQ(900, loaded->Get().kcp.kcp_mtu);
  EXPECT_TRUE(loaded->Get().multi_link.video.present);
  loaded->ForceKcpDataChannel();
  loaded->ForceEdgeGetAccess();
  loaded->ForceHttpQuic();
  loaded->ForceNetworkDetect();
  EXPECT_EQ(1, loaded->Get().dataChannelType);
  EXPECT_TRUE(loaded->Get().edgeGetAccess);
  // Forcing is not stored.
  auto third = factory.CreateClientTransportConfigCache("config_info");
  third->Load();
  EXPECT_EQ(0, third->Get().dataChannelType);
  persistentcache_set_value("config_info", "garbage", 0, -1);
  auto garbage = factory.CreateClientTransportConfigCache("config_info");
  EXPECT_TRUE(garbage->Load());
  EXPECT_EQ(1, garbage->Get().srtpProfile);

  auto hosts = factory.CreateConfigHostCache("config_host");
  EXPECT_FALSE(hosts->Load());
  hosts->SetHosts({"c1.example", "c2.example"});
  EXPECT_EQ("{\"configHostlist\":[\"c1.example\",\"c2.example\"]}\n",
            persistentcache_get_value("config_host"));
  auto hosts2 = factory.CreateConfigHostCache("config_host");
  EXPECT_TRUE(hosts2->Load());
  EXPECT_TRUE(hosts2->HasHosts());
  hosts2->Clear();
  EXPECT_FALSE(hosts2->HasHosts());
}

}  // namespace access_cache_test
}  // namespace vexo
