// The ICE connection manager's channels gather through the SOCKS5 proxy of
// the settings: a real dante server on 127.0.0.1 relays the connectivity
// checks of a channel to a server node address that the test listens on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/thread.h"
#include "room/ice_connection_manager.h"
#include "room/signaling_settings.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/persistent_cache.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"
#include "tests/pc/basic_port_allocator_test_util.h"
#include "tests/pc/ice_peer_process.h"

namespace vexo {
namespace ice_connection_manager_socks5_test {

// The cache holds one node at 127.0.0.1 on the given UDP port.
class OneNodeCacheFactory : public AccessCacheFactory {
 public:
  explicit OneNodeCacheFactory(int port) : port_(port) {}
  std::unique_ptr<AccessCache> CreateAccessCache(
      const std::string& key) override {
    auto cache = std::make_unique<AccessCache>(key);
    AccessNode node;
    PublicIp ip;
    ip.ip = "127.0.0.1";
    ip.udpPorts = {port_};
    node.publicIPs.push_back(ip);
    node.mediaID = "socks-node";
    node.serverIceUfrag = rtc::Base64::Encode("SERVERUFRAG!");
    node.srtp = true;
    AccessNodeList nodes;
    nodes.ttl = 600;
    nodes.updateTs = time(nullptr);
    nodes.nodes.push_back(node);
    cache->SetNodes(nodes);
    return cache;
  }

 private:
  int port_;
};

class NoKcpClients : public KcpGetAccessClientFactory {
 public:
  std::unique_ptr<KcpGetAccessClient> Create(std::shared_ptr<TaskQueue>,
                                             KcpSession*,
                                             rtc::Thread*) override {
    return nullptr;
  }
};

// A UDP socket on 127.0.0.1 standing in for the server node's address.
class NodeSocket {
 public:
  NodeSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 &&
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      socklen_t len = sizeof(addr);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
      port_ = ntohs(addr.sin_port);
    }
  }
  ~NodeSocket() {
    if (fd_ >= 0)
      close(fd_);
  }
  int port() const { return port_; }
  // Waits up to `wait_ms` for a STUN binding request; true when one came.
  bool ReceiveBindingRequest(int wait_ms) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0)
      return false;
    unsigned char buf[2048];
    const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
    return n >= 20 && buf[0] == 0x00 && buf[1] == 0x01;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(IceConnectionManagerSocks5Test, ChecksTravelThroughTheSocks5Proxy) {
  const char* danted = "/usr/sbin/danted";
  ASSERT_EQ(0, access(danted, X_OK))
      << "danted is missing: install the Debian package dante-server";
  char dir[] = "/tmp/vexo_icm_socks5_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string conf_path = std::string(dir) + "/danted.conf";
  const int proxy_port = ice_peer_process::FreeLoopbackPort(false);
  {
    std::ofstream conf(conf_path);
    conf << "logoutput: stderr\n"
         << "internal: 127.0.0.1 port = " << proxy_port << "\n"
         << "external: 127.0.0.1\n"
         << "socksmethod: none\nclientmethod: none\n"
         << (geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: "
                              "nobody\n"
                            : "")
         << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
         << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: "
            "udpassociate udpreply log: connect iooperation }\n";
  }
  ice_peer_process::PeerProcess dante;
  ASSERT_TRUE(dante.Start({danted, "-f", conf_path, "-N", "1", "-p",
                           std::string(dir) + "/danted.pid"}));
  NodeSocket node;
  ASSERT_NE(node.port(), 0);

  persistentcache_clear();
  EngineContextRef engine;
  engine.SetAppId("icm_socks5");
  engine.InitRuntime();
  CreateLogReportComponent(engine);
  auto queue = std::make_shared<TaskQueue>(-1, "rtc_signaling_queue");
  queue->Start();
  std::unique_ptr<rtc::Thread> network = rtc::Thread::CreateWithSocketServer();
  network->Start();
  allocator_test_util::FakeNetworkManager networks;
  networks.Add("lo-test", "127.0.0.1");

  SignalingSettings settings;
  settings.SetAppId("icm_app");
  // No HTTP client factory is given: access requests stay unsent.
  auto proxy = std::make_shared<RtcProxyInfo>();
  proxy->type = kRtcProxyTypeSocks5;
  proxy->host = "127.0.0.1";
  proxy->port = proxy_port;
  settings.SetProxyInfo(proxy);

  ICEConnectionManagerDeps deps;
  deps.settings = &settings;
  deps.network_thread = network.get();
  deps.network_manager = &networks;
  deps.access_cache_factory =
      std::make_unique<OneNodeCacheFactory>(node.port());
  deps.kcp_client_factory = std::make_unique<NoKcpClients>();
  std::unique_ptr<ICEConnectionManager> manager;
  ASSERT_TRUE(
      queue->PostTaskAndWait(SourceLocation("socks5_test", __LINE__), [&] {
        manager = std::make_unique<ICEConnectionManager>(engine, queue,
                                                         std::move(deps));
        manager->Connect();
      }));

  // Checks reach the node's address; dante's log shows that it relayed
  // datagrams to that address for the channel's UDP association. Bounded
  // waits: the proxy binds the relay asynchronously.
  const std::string node_text = "127.0.0.1." + std::to_string(node.port());
  bool request_seen = false;
  bool relayed = false;
  for (int round = 0; round < 100 && !(request_seen && relayed); ++round) {
    request_seen = node.ReceiveBindingRequest(100) || request_seen;
    const std::string& log = dante.ReadOutput(0);
    relayed = log.find("udpassociate") != std::string::npos &&
              log.find(node_text) != std::string::npos;
  }
  EXPECT_TRUE(request_seen);
  EXPECT_TRUE(relayed) << dante.ReadOutput(0);

  ASSERT_TRUE(queue->PostTaskAndWait(SourceLocation("socks5_test", __LINE__),
                                     [&] { manager.reset(); }));
  queue->Stop(false);
  network->Stop();
  DestroyLogReportComponent(engine);
  engine.ShutdownRuntime();
  EngineContextRegistry::Destroy(engine.engine_id());
  persistentcache_clear();
  dante.Stop();
  const std::string cleanup = std::string("rm -rf '") + dir + "'";
  (void)system(cleanup.c_str());
}

}  // namespace ice_connection_manager_socks5_test
}  // namespace vexo
