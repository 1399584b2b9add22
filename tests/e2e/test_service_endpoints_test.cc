// The configuration and access endpoints of the test service, read by the
// client's own HTTPS client (trusting only the service's CA through its CA
// file setting), KCP get-access client and record readers.
#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/thread.h"
#include "room/access/access_info.h"
#include "room/access/access_json.h"
#include "room/access/client_config.h"
#include "room/connection/ice_channel.h"
#include "room/kcp/kcp_get_access_client.h"
#include "room/kcp/kcp_session.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/kcp_access_responder.h"
#include "tools/test_service/service_log.h"

namespace e2e {
namespace test_service_endpoints_test {

using Answer = std::pair<int32_t, std::string>;

class TestServiceEndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    io_.Start();
  }
  void TearDown() override {
    clients_.clear();
    io_.Stop();
  }

  // POSTs `body` to `path` on the service and waits for the answer.
  Answer Post(const std::string& path,
              const std::string& body,
              bool trust_ca = true) {
    auto client = std::make_unique<vexo::AsyncHttpClient>(&io_);
    if (trust_ca)
      client->SetCaFile(local_.service().ca_file());
    auto inbox = std::make_shared<Inbox<Answer>>();
    client->Post(
        "https://" + local_.https_host() + path, body,
        [inbox](int32_t code, const std::string& text) {
          inbox->Put({code, text});
        },
        20000);
    clients_.push_back(std::move(client));
    if (!inbox->WaitFor(1))
      return {0, "no answer"};
    return inbox->Items()[0];
  }

  LocalService local_;
  vexo::HttpIoThread io_;
  std::vector<std::unique_ptr<vexo::AsyncHttpClient>> clients_;
};

constexpr char kAccessTarget[] = "/dispatch/v1/AccessInfo?Action=GetAccessInfo";
constexpr char kAccessBody[] =
    "{\"appID\":\"app\",\"roomID\":\"r1\",\"userID\":\"u1\"}";

TEST_F(TestServiceEndpointsTest, ConfigurationPointsAtTheServiceAndUsesKcp) {
  Answer answer = Post("/decision/v1/multi", "{\"appID\":\"app\"}");
  ASSERT_EQ(200, answer.first) << answer.second;
  vexo::ClientConfig config;
  ASSERT_TRUE(vexo::ParseClientConfig(answer.second.data(),
                                      answer.second.size(), &config));
  EXPECT_EQ(1, config.dataChannelType);
  EXPECT_EQ(1, config.srtpProfile);
  EXPECT_TRUE(config.edgeGetAccess);
  ASSERT_EQ(1u, config.netDetectInfo.net_detect_hosts.size());
  EXPECT_EQ(local_.https_host(), config.netDetectInfo.net_detect_hosts[0]);
}

// A port announced for the node (a relay in front of it) is the one later
// access answers name; 0 goes back to the node's own.
TEST_F(TestServiceEndpointsTest, AnnouncedNodePortIsNamedUntilCleared) {
  auto named_port = [this] {
    Answer answer = Post(kAccessTarget, kAccessBody);
    vexo::AccessNodeList nodes;
    if (answer.first != 200 || !nodes.FromJsonText(answer.second) ||
        nodes.nodes.size() != 1 || nodes.nodes[0].publicIPs.size() != 1 ||
        nodes.nodes[0].publicIPs[0].udpPorts.size() != 1)
      return -1;
    return static_cast<int>(nodes.nodes[0].publicIPs[0].udpPorts[0]);
  };
  const int node_port = local_.service().endpoints().node_port;
  local_.service().AnnounceNodePort(40001);
  EXPECT_EQ(40001, named_port());
  EXPECT_EQ(node_port, local_.service().endpoints().node_port);
  local_.service().AnnounceNodePort(0);
  EXPECT_EQ(node_port, named_port());
}

TEST_F(TestServiceEndpointsTest, AccessAnswerNamesItselfWithFreshCredentials) {
  Answer first = Post(kAccessTarget, kAccessBody);
  Answer second = Post(kAccessTarget, kAccessBody);
  ASSERT_EQ(200, first.first) << first.second;
  ASSERT_EQ(200, second.first) << second.second;
  vexo::AccessNodeList nodes;
  ASSERT_TRUE(nodes.FromJsonText(first.second));
  ASSERT_EQ(1u, nodes.nodes.size());
  const vexo::AccessNode& node = nodes.nodes[0];
  ASSERT_EQ(1u, node.publicIPs.size());
  EXPECT_EQ("127.0.0.1", node.publicIPs[0].ip);
  ASSERT_EQ(1u, node.publicIPs[0].udpPorts.size());
  EXPECT_EQ(local_.service().endpoints().node_port,
            node.publicIPs[0].udpPorts[0]);
  EXPECT_TRUE(node.srtp);
  EXPECT_FALSE(node.sdes);
  // The fingerprint is one the client's channel accepts.
  std::vector<uint8_t> digest;
  EXPECT_TRUE(
      vexo::ice_channel::ParseFingerprint(node.certFingerprint, &digest));
  EXPECT_EQ(32u, digest.size());
  // The node's user fragment names the leg the service keeps.
  std::string node_id;
  ASSERT_TRUE(rtc::Base64::Decode(node.serverIceUfrag, rtc::Base64::DO_STRICT,
                                  &node_id, nullptr));
  auto leg = local_.service().credentials().Find(node_id);
  ASSERT_TRUE(leg.has_value());
  EXPECT_EQ(node.clientIcePwd, leg->client_pwd);
  EXPECT_EQ(node.msgKey, leg->msg_key);
  std::string key;
  EXPECT_TRUE(vexo::kcp_access::DecodeKey(node.msgKey, &key));
  // A second answer is a second leg.
  vexo::AccessNodeList again;
  ASSERT_TRUE(again.FromJsonText(second.second));
  ASSERT_EQ(1u, again.nodes.size());
  EXPECT_NE(node.serverIceUfrag, again.nodes[0].serverIceUfrag);
  EXPECT_NE(node.clientIcePwd, again.nodes[0].clientIcePwd);
  // The KCP access node comes along.
  vexo::ProxyNodeList proxies;
  ASSERT_TRUE(proxies.FromJsonText(first.second));
  ASSERT_EQ(1u, proxies.proxyNodes.size());
  EXPECT_EQ(local_.service().endpoints().kcp_access_port,
            proxies.proxyNodes[0].port);
}

TEST_F(TestServiceEndpointsTest, BadRequestsGetErrorStatus) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int32_t status;
  } cases[] = {
      {"unknown path", "/nothing/here", "{}", 404},
      {"configuration body not JSON", "/decision/v1/multi", "not json", 400},
      {"access body an array", kAccessTarget, "[1,2]", 400},
      {"access without action", "/dispatch/v1/AccessInfo", "{}", 400},
      {"access other action", "/dispatch/v1/AccessInfo?Action=Drop", "{}", 400},
  };
  for (const Case& c : cases) {
    Answer answer = Post(c.path, c.body);
    EXPECT_EQ(c.status, answer.first) << c.name;
    Json::Value root;
    EXPECT_TRUE(vexo::access_json::ParseObject(answer.second, &root))
        << c.name << ": " << answer.second;
  }
  // The service still answers after them.
  EXPECT_EQ(200, Post("/decision/v1/multi", "{}").first);
}

TEST_F(TestServiceEndpointsTest, ClientWithoutTheCaRefusesTheService) {
  Answer answer = Post("/decision/v1/multi", "{}", /*trust_ca=*/false);
  // The handshake's error value with the certificate's verification result.
  EXPECT_TRUE(vexo::IsCertificateRejection(answer.first, answer.second))
      << answer.first << " " << answer.second;
}

TEST_F(TestServiceEndpointsTest, KcpGetAccessAnswersLikeHttps) {
  auto network = rtc::Thread::CreateWithSocketServer();
  network->Start();
  auto owner = std::make_shared<vexo::TaskQueue>(-1, "e2e_owner_queue");
  owner->Start();
  auto session = std::make_unique<vexo::KcpSession>(vexo::KcpSessionConfig());
  const auto endpoints = local_.service().endpoints();
  auto run = [&](const std::string& token, int32_t timeout_ms) {
    auto client = vexo::KcpGetAccessClientFactory().Create(owner, session.get(),
                                                           network.get());
    vexo::KcpGetAccessClient::Target target;
    target.ip = "127.0.0.1";
    target.port = endpoints.kcp_access_port;
    target.request_id = "0123abcd";
    target.token = token;
    target.msg_key = endpoints.kcp_msg_key;
    auto inbox = std::make_shared<Inbox<Answer>>();
    owner->PostTaskAndWait(VEXO_FROM_HERE, [&] {
      client->Start(
          target, kAccessBody,
          [inbox](int32_t code, const std::string& text) {
            inbox->Put({code, text});
          },
          timeout_ms);
    });
    EXPECT_TRUE(inbox->WaitFor(1, 30000));
    owner->PostTaskAndWait(VEXO_FROM_HERE, [&] { client.reset(); });
    auto items = inbox->Items();
    return items.empty() ? Answer{0, ""} : items[0];
  };
  Answer good = run(endpoints.kcp_token, 20000);
  ASSERT_EQ(vexo::kKcpAccessOk, good.first) << good.second;
  vexo::AccessNodeList nodes;
  ASSERT_TRUE(nodes.FromJsonText(good.second));
  ASSERT_EQ(1u, nodes.nodes.size());
  EXPECT_EQ(endpoints.fingerprint, nodes.nodes[0].certFingerprint);
  // A wrong token is dropped: the client runs into its time-out.
  Answer bad = run("not-the-token", 1000);
  EXPECT_EQ(vexo::kKcpAccessTimeout, bad.first);
  EXPECT_TRUE(
      corvane_test_service::ServiceLog::Contains("kcp access: wrong token"));
  session.reset();
  owner->Stop(false);
  network->Stop();
}

TEST(KcpAccessResponderTest, RequestDatagramParsing) {
  auto datagram = [](uint16_t h, const std::string& rest) {
    std::string d("\xC6\x00", 2);
    d += static_cast<char>(h >> 8);
    d += static_cast<char>(h & 0xff);
    return d + rest;
  };
  struct Case {
    const char* name;
    std::string data;
    bool ok;
    std::string token;
    size_t offset;
  } cases[] = {
      {"token and KCP", datagram(12, "IDIDTOKNkcp"), true, "TOKN", 12},
      {"empty token", datagram(8, "IDIDk"), true, "", 8},
      {"no KCP data", datagram(12, "IDIDTOKN"), false, "", 0},
      {"H below 8", datagram(7, "IDIDTOKNkcp"), false, "", 0},
      {"H past the end", datagram(200, "IDIDTOKNkcp"), false, "", 0},
      {"short", std::string("\xC6\x00\x00", 3), false, "", 0},
      {"wrong magic", "\xC7" + datagram(12, "IDIDTOKNkcp").substr(1), false, "",
       0},
  };
  for (const Case& c : cases) {
    std::string token;
    size_t offset = 0;
    EXPECT_EQ(c.ok,
              corvane_test_service::KcpAccessResponder::ParseRequestDatagram(
                  c.data.data(), c.data.size(), &token, &offset))
        << c.name;
    if (c.ok) {
      EXPECT_EQ(c.token, token) << c.name;
      EXPECT_EQ(c.offset, offset) << c.name;
    }
  }
}

}  // namespace test_service_endpoints_test
}  // namespace e2e
