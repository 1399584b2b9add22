// The full ICE connection manager against a channel-factory double (real
// ICE channels without transports, whose states the test scripts and whose
// frames it reads with the real SignalingFrameCodec), a simulated clock for
// every delayed task, and a python3 HTTPS access endpoint with a test CA.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/port_allocator.h"
#include "room/access/access_info_mask.h"
#include "room/connection/channel_transport_holder.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/connection/signaling_settings.h"
#include "room/p2p/p2p_session.h"
#include "room/signaling/signaling_frame_codec.h"
#include "room/signaling/signaling_request.h"
#include "rtc/util/logsdk/async_http_client_impl.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"
#include "stats/detectors/network_detector.h"
#include "stats/traces/room_telemetry.h"
#include "tests/pc/dtls_srtp/dtls_test_util.h"
#include "tests/pc/ports/basic_port_allocator_test_util.h"
#include "tests/room/connection/signaling_manager_test_support.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tests/support/telemetry_calls.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {
namespace ice_connection_manager_full_test {

namespace peer = ::vexo::https_test_peer;
using signaling_test::LogCapture;
using signaling_test::LogLine;
using signaling_test::ManualTimer;

class ConnRecorder : public ConnectionObserver {
 public:
  void OnConnecting() override { Add("OnConnecting"); }
  void OnReconnecting() override { Add("OnReconnecting"); }
  void OnConnected(const std::string& id) override {
    Add("OnConnected(" + id + ")");
  }
  void OnReconnected(const std::string& id, int64_t) override {
    Add("OnReconnected(" + id + ")");
  }
  void OnConnectionInterrupted(int32_t reason) override {
    Add("OnConnectionInterrupted(" + std::to_string(reason) + ")");
  }
  void OnConnectionFailed() override { Add("OnConnectionFailed"); }
  void OnP2PStopNotice(int32_t) override { Add("OnP2PStopNotice"); }
  void OnP2PStarted() override { Add("OnP2PStarted"); }
  void OnP2PStopped() override { Add("OnP2PStopped"); }
  void OnNetworkInfo(const std::string& ip) override {
    Add("OnNetworkInfo(" + ip + ")");
  }
  void OnSignalingMessage(const std::string& name,
                          const std::string& body,
                          int32_t type) override {
    Add("OnSignalingMessage(" + name + "," + body + "," + std::to_string(type) +
        ")");
  }
  void OnPushMessage(std::shared_ptr<P2pEvent>) override {
    Add("OnPushMessage");
  }
  void RequestConfiguration() override { Add("RequestConfiguration"); }
  void OnInterruptedStateChanged(bool flag) override {
    Add(std::string("OnInterruptedStateChanged(") + (flag ? "1" : "0") + ")");
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int Count(const std::string& call) {
    int n = 0;
    for (const std::string& c : calls())
      n += c == call ? 1 : 0;
    return n;
  }

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The engine warnings ("warn") and errors ("err") the manager posts for the
// application, as "warn -1086" / "err -1085", with the manager's clock at
// each (the bus calls handlers on the posting thread, the manager's queue).
class EngineReportRecorder {
 public:
  EngineReportRecorder(const EngineContextRef& engine,
                       std::function<int64_t()> now)
      : engine_(engine) {
    MessageBus::Subscribe(
        0x10002,
        [this, now](const BusMessage& m) {
          const auto& params = m.params();
          if (params.size() != 2 ||
              (params[1].first != "warn" && params[1].first != "err"))
            return;
          std::lock_guard<std::mutex> lock(mutex_);
          reports_.push_back(params[1].first + " " +
                             std::to_string(*static_cast<const int32_t*>(
                                 params[1].second->value.get())));
          times_.push_back(now());
        },
        "EngineReportRecorder", engine_);
  }
  ~EngineReportRecorder() {
    MessageBus::Unsubscribe(0x10002, "EngineReportRecorder", engine_);
  }
  std::vector<std::string> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  std::vector<int64_t> times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }

 private:
  EngineContextRef engine_;
  std::mutex mutex_;
  std::vector<std::string> reports_;
  std::vector<int64_t> times_;
};

// Creates real channels without a network thread: they never connect by
// themselves, the test reports their states.
class ChannelFactoryDouble : public ICEChannelFactory {
 public:
  std::unique_ptr<ICEChannel> Create(PortAllocator* allocator,
                                     rtc::Thread* network,
                                     std::shared_ptr<TaskQueue> queue,
                                     KcpSession* kcp,
                                     const AccessNode& node,
                                     int32_t data_channel_type,
                                     int32_t srtp_profile,
                                     bool multi_link) override {
    auto channel = std::make_unique<ICEChannel>(
        allocator, network, std::move(queue), kcp, node, data_channel_type,
        srtp_profile, multi_link);
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.push_back(channel->GetConnectionId());
    multi_link_flags_.push_back(multi_link);
    return channel;
  }
  std::vector<std::string> ids() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> ids_;
  std::vector<bool> multi_link_flags_;
};

class SeededCacheFactory : public AccessCacheFactory {
 public:
  SeededCacheFactory(std::vector<std::string> hosts,
                     AccessNodeList nodes,
                     DispatchDomainList domains,
                     ProxyNodeList kcp_nodes,
                     DispatchDomainList reports)
      : hosts_(std::move(hosts)),
        nodes_(std::move(nodes)),
        domains_(std::move(domains)),
        kcp_nodes_(std::move(kcp_nodes)),
        reports_(std::move(reports)) {}
  // The cached access hosts match the settings, so the cache is kept.
  std::unique_ptr<AccessHostCache> CreateAccessHostCache(
      const std::string& key) override {
    auto cache = std::make_unique<AccessHostCache>(key);
    cache->SetAccessHosts(hosts_);
    return cache;
  }
  std::unique_ptr<AccessCache> CreateAccessCache(
      const std::string& key) override {
    auto cache = std::make_unique<AccessCache>(key);
    if (!nodes_.nodes.empty())
      cache->SetNodes(nodes_);
    if (!domains_.domains.empty())
      cache->SetDomains(domains_);
    if (!kcp_nodes_.proxyNodes.empty())
      cache->SetKcpNodes(kcp_nodes_);
    if (!reports_.domains.empty())
      cache->SetReportDomains(reports_);
    return cache;
  }

 private:
  std::vector<std::string> hosts_;
  AccessNodeList nodes_;
  DispatchDomainList domains_;
  ProxyNodeList kcp_nodes_;
  DispatchDomainList reports_;
};

struct SentFrame {
  std::string connection_id;
  SignalingFrameMessage frame;
};

AccessNode MakeNode(const std::string& ip, const std::string& media_id) {
  AccessNode node;
  if (!ip.empty()) {
    PublicIp entry;
    entry.ip = ip;
    entry.udpPorts = {3478};
    node.publicIPs.push_back(entry);
  }
  node.mediaID = media_id;
  node.serverIceUfrag = rtc::Base64::Encode("SERVERUFRAG!");
  node.srtp = true;  // Frames go without encryption.
  return node;
}

// Wall-clock base of the simulated clock: the access cache judges node
// lifetimes on the real wall clock.
const int64_t kWallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();

// KCP access requests are prepared but stay off the network.
class NoKcpClientFactory : public KcpGetAccessClientFactory {
 public:
  std::unique_ptr<KcpGetAccessClient> Create(std::shared_ptr<TaskQueue>,
                                             KcpSession*,
                                             rtc::Thread*) override {
    return nullptr;
  }
};

// The P2P session as the manager sees it: it records what it is asked and
// answers with the state the test gives it.
class FakeP2PSession : public P2PSessionInterface {
 public:
  void Start(const std::string&,
             const std::string&,
             const std::string&,
             const std::string&,
             const std::string&,
             const std::string&) override {
    calls.push_back("Start");
  }
  void Stop(int32_t reason) override {
    calls.push_back("Stop(" + std::to_string(reason) + ")");
    selected = false;
  }
  bool SwitchTransport(int32_t direction) override {
    calls.push_back("SwitchTransport(" + std::to_string(direction) + ")");
    return switch_succeeds;
  }
  std::shared_ptr<TransportHolder> TakeTransportForSwitch() override {
    calls.push_back("TakeTransportForSwitch");
    return holder;
  }
  bool IsSelected() const override { return selected; }
  bool IsClosed() const override { return closed; }
  bool IsSmoothSwitchNegotiated() const override { return smooth; }
  std::shared_ptr<ICEChannel> GetIceChannel() const override { return channel; }
  void SetObserver(P2PSessionObserver* o) override { observer = o; }
  void SetSfuTransport(std::shared_ptr<ICEChannel> transport) override {
    calls.push_back(transport ? "SetSfuTransport(" +
                                    transport->GetConnectionId() + ")"
                              : "SetSfuTransport(none)");
  }
  void OnSignalingMessage(const std::string& name,
                          const Json::Value& body) override {
    calls.push_back("OnSignalingMessage(" + name + "," + body["x"].asString() +
                    ")");
  }
  void SendP2PMessage(const std::string& payload,
                      const std::string& name,
                      int32_t kind,
                      const P2PMessageOptions* options) override {
    calls.push_back("SendP2PMessage(" + name + "," + payload + "," +
                    std::to_string(kind) + "," +
                    std::to_string(options ? options->category : -1) + ")");
  }
  void OnConnectionCompositionChanged() override { ++composition_checks; }

  std::vector<std::string> calls;
  std::shared_ptr<TransportHolder> holder;
  std::shared_ptr<ICEChannel> channel;
  std::atomic<int> composition_checks{0};
  P2PSessionObserver* observer = nullptr;
  bool selected = false;
  bool closed = false;
  bool smooth = false;
  bool switch_succeeds = true;
};

class IceConnectionManagerFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistentcache_clear();
    engine_.SetAppId("icm");
    engine_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    queue_ = std::make_shared<TaskQueue>(-1, "rtc_signaling_queue");
    queue_->Start();
    settings_.SetAppId("icm_app");
    settings_.SetCustomAccessHosts({"h1.test"});
  }
  void TearDown() override {
    OnQueue([this] { manager_.reset(); });
    queue_->Stop(false);
    DestroyLogReportComponent(engine_);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
    persistentcache_clear();
  }

  void OnQueue(std::function<void()> task) {
    ASSERT_TRUE(queue_->PostTaskAndWait(
        SourceLocation("ice_connection_manager_full_test", __LINE__),
        std::move(task)));
  }
  void Flush() {
    OnQueue([] {});
  }

  void Make(AccessNodeList nodes = AccessNodeList(),
            DispatchDomainList domains = DispatchDomainList(),
            ProxyNodeList kcp_nodes = ProxyNodeList(),
            DispatchDomainList reports = DispatchDomainList()) {
    ICEConnectionManagerDeps deps;
    deps.settings = &settings_;
    deps.config_provider = [this] {
      std::lock_guard<std::mutex> lock(config_mutex_);
      return config_;
    };
    deps.http_client_factory = http_factory_.get();
    deps.http_client_context = http_io_.get();
    deps.access_cache_factory = std::make_unique<SeededCacheFactory>(
        settings_.GetCustomAccessHosts(), std::move(nodes), std::move(domains),
        std::move(kcp_nodes), std::move(reports));
    deps.kcp_client_factory = std::make_unique<NoKcpClientFactory>();
    deps.detector_factory = std::move(detector_factory_);
    deps.network_manager = network_manager_;
    if (with_p2p_) {
      deps.p2p_session_factory = [this](const P2PSessionArgs& args) {
        EXPECT_EQ(args.signaling_queue, queue_);
        EXPECT_NE(args.frame_codec, nullptr);
        ++p2p_made_;
        p2p_args_ = args;
        auto session = std::make_unique<FakeP2PSession>();
        p2p_ = session.get();
        return std::unique_ptr<P2PSessionInterface>(std::move(session));
      };
    }
    auto channels = std::make_unique<ChannelFactoryDouble>();
    channels_ = channels.get();
    deps.channel_factory = std::move(channels);
    deps.steady_ms = [this] { return timer_.now_ms(); };
    deps.wall_ms = [this] { return kWallMs + timer_.now_ms() - 1000000; };
    deps.post_delayed = [this](int64_t delay, int64_t id,
                               std::function<void()> task) {
      if (id >= 0)
        timer_.Cancel(id);
      timer_.Post(delay, id, std::move(task));
    };
    deps.cancel_delayed = [this](int64_t id) { timer_.Cancel(id); };
    deps.read_reception = [this](ICEChannel*, int64_t* last, int32_t* error) {
      *error = send_error_.load();
      if (receiving_.load())  // A packet in the middle of the period.
        last_rx_ = timer_.now_ms() - 500;
      *last = last_rx_.load();
      return true;
    };
    deps.send_packet = [this](ICEChannel* channel, std::vector<char> octets,
                              int32_t, KcpSession::CompletionFunction done) {
      SentFrame sent;
      sent.connection_id = channel->GetConnectionId();
      SignalingFrameCodec codec;
      EXPECT_EQ(codec.Decode(octets, channel->GetMessageKey(), &sent.frame),
                kSignalingFrameOk);
      std::lock_guard<std::mutex> lock(sent_mutex_);
      sent_.push_back(sent);
      if (done)
        done(true, 30, 200);
    };
    OnQueue([this, &deps] {
      manager_ = std::make_unique<ICEConnectionManager>(engine_, queue_,
                                                        std::move(deps));
      manager_->SetObserver(&observer_);
    });
  }
  void Connect() {
    OnQueue([this] { manager_->Connect(); });
  }
  void Advance(int64_t ms) {
    timer_.Advance(ms, queue_.get());
    Flush();
  }
  std::vector<SentFrame> Sent() {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    return sent_;
  }
  std::vector<SentFrame> SentNamed(const std::string& name) {
    std::vector<SentFrame> found;
    for (const SentFrame& s : Sent()) {
      if (s.frame.name == name)
        found.push_back(s);
    }
    return found;
  }
  // A frame from the node on channel `id`.
  void NodeSends(const std::string& id, const SignalingFrameMessage& frame) {
    SignalingFrameCodec codec;
    std::vector<char> octets;
    ASSERT_EQ(codec.Encode(frame, "", &octets), kSignalingFrameOk);
    manager_->OnMessage(id, std::make_shared<std::vector<char>>(octets));
    Flush();
  }
  void NodeAcks(const std::string& id,
                uint64_t message_id,
                const std::string& name,
                const std::string& body = "{}") {
    SignalingFrameMessage ack;
    ack.category = 3;
    ack.has_id = true;
    ack.id = message_id;
    ack.name = name + "-res";
    ack.body = body;
    NodeSends(id, ack);
  }
  // KCP channels open when ICE reaches CONNECTED.
  void OpenChannel(const std::string& id) {
    manager_->OnIceConnectionChange(id, kIceChannelChecking);
    manager_->OnIceConnectionChange(id, kIceChannelConnected);
    Flush();
  }
  std::vector<std::string> Urls() {
    std::vector<std::string> urls;
    OnQueue([&] {
      for (const auto& entry : manager_->get_access_requests())
        urls.push_back(entry.second.url);
    });
    return urls;
  }
  AccessNodeList Nodes(std::vector<AccessNode> nodes) {
    AccessNodeList list;
    list.ttl = 600;
    list.updateTs = kWallMs / 1000;
    list.nodes = std::move(nodes);
    return list;
  }

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> queue_;
  SignalingSettings settings_;
  std::mutex config_mutex_;
  ClientTransportConfig config_;
  ManualTimer timer_;
  LogCapture log_;
  ConnRecorder observer_;
  ChannelFactoryDouble* channels_ = nullptr;
  std::unique_ptr<AsyncHttpClientFactory> http_factory_;
  std::unique_ptr<HttpIoThread> http_io_;
  std::mutex sent_mutex_;
  std::vector<SentFrame> sent_;
  std::atomic<bool> receiving_{false};
  // Last reception of the selected connection: the test starts connected.
  std::atomic<int64_t> last_rx_{1000000};
  std::atomic<int32_t> send_error_{0};
  std::unique_ptr<NetworkDetectorFactory> detector_factory_;
  bool with_p2p_ = false;
  FakeP2PSession* p2p_ = nullptr;  // Owned by the manager.
  int p2p_made_ = 0;
  P2PSessionArgs p2p_args_;
  rtc::NetworkManager* network_manager_ = nullptr;
  std::unique_ptr<ICEConnectionManager> manager_;
};

// ---- Fan-out ---------------------------------------------------------------

TEST_F(IceConnectionManagerFullTest, FanOutTable) {
  struct Case {
    const char* what;
    std::vector<int32_t> protocols;
    bool cloud_proxy;
    size_t address_requests;
    size_t domain_requests;
    size_t host_requests;
  };
  const Case cases[] = {
      {"three addresses", {0}, false, 3, 1, 1},
      {"quic only", {1}, false, 0, 0, 1},
      {"cloud proxy: no address", {0}, true, 0, 1, 1},
      {"two https entries stop at six", {0, 0}, false, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DispatchDomainList domains;
    DispatchDomain domain;
    domain.host = "dispatch.test";
    domain.path = "/dispatch/v1/AccessInfo?Action=GetAccessInfo";
    domain.dnsResult = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    domain.protocols = c.protocols;
    domains.domains.push_back(domain);
    ProxyNodeList kcp;
    kcp.proxyNodes.push_back(ProxyNode{"127.0.0.1", 9000, "tok", "key"});
    config_.edgeGetAccess = true;
    Make(AccessNodeList(), domains, kcp);
    if (c.cloud_proxy)
      OnQueue([this] { manager_->SetCloudProxyEnabled(true); });
    Connect();
    size_t address = 0, domain_count = 0, host = 0;
    for (const std::string& url : Urls()) {
      if (url.find("https://10.0.0.") == 0)
        ++address;
      else if (url.find("https://dispatch.test/") == 0)
        ++domain_count;
      else if (url.find("https://h1.test/dispatch/v1/AccessInfo") == 0)
        ++host;
      else
        ADD_FAILURE() << url;
    }
    EXPECT_EQ(address, c.address_requests);
    EXPECT_EQ(domain_count, c.domain_requests);
    EXPECT_EQ(host, c.host_requests);
    size_t kcp_requests = 0;
    OnQueue([&] { kcp_requests = manager_->kcp_get_access_requests().size(); });
    EXPECT_EQ(kcp_requests, c.cloud_proxy ? 0u : 1u);
    OnQueue([this] { manager_.reset(); });
    persistentcache_clear();
  }
}

TEST_F(IceConnectionManagerFullTest, RefreshPreparesTwoDomainRequests) {
  DispatchDomainList domains;
  DispatchDomain domain;
  domain.host = "dispatch.test";
  domain.path = "/p";
  domain.dnsResult = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  domain.protocols = {0};
  domains.domains.push_back(domain);
  Make(AccessNodeList(), domains);
  Connect();
  EXPECT_EQ(Urls().size(), 5u);
  // Nothing answers; thirty minutes later the refresh finds the last
  // fan-out old enough and asks two dispatch addresses only.
  OnQueue([this] { manager_->StopConnections(); });
  Advance(1800000);
  std::vector<std::string> urls = Urls();
  ASSERT_EQ(urls.size(), 2u);
  for (const std::string& url : urls)
    EXPECT_EQ(url.find("https://10.0.0."), 0u) << url;
}

TEST_F(IceConnectionManagerFullTest, HostsWithoutDomainsAndDebugHostOnce) {
  settings_.SetCustomAccessHosts({"a.test", "b.test"});
  SignalingSettings::SetDebugAccessHostAllowed(true);
  settings_.SetDebugAccessHost("debug.test:8080");
  Make();
  Connect();
  EXPECT_EQ(Urls(),
            std::vector<std::string>{"http://debug.test:8080/test/token"});
  EXPECT_FALSE(log_.Containing("debug host").empty());
  OnQueue([this] { manager_->Connect(); });
  std::vector<std::string> urls = Urls();
  ASSERT_EQ(urls.size(), 2u);
  SignalingSettings::SetDebugAccessHostAllowed(false);
}

// ---- Retry -----------------------------------------------------------------

TEST_F(IceConnectionManagerFullTest, BackOffDoublesToCapAndBailsOut) {
  Make();
  Connect();
  std::vector<int64_t> delays;
  for (int i = 0; i < 5; ++i) {
    OnQueue([this] { manager_->Retry(kReasonTimeout, "timeout", false); });
    std::vector<std::pair<int64_t, int64_t>> armed = timer_.Armed();
    ASSERT_FALSE(armed.empty());
    delays.push_back(armed.back().first);
    if (i == 0) {
      OnQueue([this] { manager_->Retry(kReasonTimeout, "again", false); });
      EXPECT_EQ(log_.Containing("Retry bails out").size(), 1u);
    }
    Advance(armed.back().first);
  }
  EXPECT_EQ(delays, (std::vector<int64_t>{300, 600, 1200, 2400, 2400}));
  EXPECT_EQ(observer_.Count("OnReconnecting"), 5);
}

TEST_F(IceConnectionManagerFullTest, DisconnectEndsRequestsWithItsReason) {
  settings_.SetCustomAccessHosts({"a.test", "b.test"});
  Make();
  Connect();
  OnQueue([this] { manager_->Disconnect(); });
  EXPECT_EQ(log_.Containing("pre connection event: user_cancel").size(), 1u);
  EXPECT_EQ(log_.Containing("code: -10012, url: https://").size(), 2u);
  EXPECT_EQ(log_.Containing("message: user_cancel").size(), 3u);
  EXPECT_TRUE(Urls().empty());
  // A cloud-proxy switch disconnects with its own reason, once.
  Connect();
  OnQueue([this] { manager_->SetCloudProxyEnabled(true); });
  EXPECT_EQ(observer_.Count("OnConnectionInterrupted(3)"), 1);
  EXPECT_EQ(
      log_.Containing("pre connection event: cloud_proxy_start_change").size(),
      1u);
  Connect();
  OnQueue([this] { manager_->Disconnect(); });
  EXPECT_EQ(log_.Containing("pre connection event: user_cancel").size(), 2u);
}

TEST_F(IceConnectionManagerFullTest, ClientTimeoutsTakenOnlyInRange) {
  Make();
  struct Case {
    int32_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {2999, 6000}, {3000, 3000}, {30000, 30000}, {30001, 30000}};
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(config_mutex_);
      config_.clientTimeoutConfig.get_access_timeout = c.value;
    }
    Connect();
    int32_t got = 0;
    OnQueue([&] { got = manager_->get_access_timeout_ms(); });
    EXPECT_EQ(got, c.expected) << c.value;
  }
}

// ---- Channels ---------------------------------------------------------------

TEST_F(IceConnectionManagerFullTest, FirstOpenChannelIsCheckedAndConfirmed) {
  Make(Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "m2"),
              MakeNode("3.3.3.3", "m3")}));
  Connect();
  std::vector<std::string> ids = channels_->ids();
  ASSERT_EQ(ids.size(), 3u);
  std::set<std::string> batches;
  OnQueue([&] {
    for (const auto& entry : manager_->contexts())
      batches.insert(entry.second.batch_id);
    EXPECT_EQ(manager_->get_access_requests().size(), 1u);
  });
  EXPECT_EQ(batches.size(), 1u);
  EXPECT_EQ(log_.Containing("event: ice_start").size(), 3u);

  OpenChannel(ids[1]);
  std::vector<SentFrame> checks = SentNamed("CheckConnectivity");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].connection_id, ids[1]);
  EXPECT_EQ(checks[0].frame.category, 3);
  EXPECT_FALSE(checks[0].frame.compressed);
  EXPECT_TRUE(checks[0].frame.ack_wanted);
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(checks[0].frame.body, body));
  EXPECT_EQ(body["ts"].asInt64(), kWallMs);  // The clock has not moved.
  EXPECT_FALSE(body.isMember("needStrictCheck"));
  EXPECT_FALSE(body.isMember("MultiLinkConfig"));
  // Current at once: OnConnected comes at open, the ack marks connected.
  EXPECT_EQ(observer_.Count("OnConnected(" + ids[1] + ")"), 1);
  EXPECT_EQ(observer_.Count("OnNetworkInfo(2.2.2.2)"), 1);
  std::string current;
  OnQueue([&] { current = manager_->GetConnectionId(); });
  EXPECT_EQ(current, ids[1]);
  OnQueue([&] { EXPECT_FALSE(manager_->connected()); });

  // The second open channel is checked too; its ack releases it.
  OpenChannel(ids[2]);
  ASSERT_EQ(SentNamed("CheckConnectivity").size(), 2u);
  const uint64_t second_id = SentNamed("CheckConnectivity")[1].frame.id;
  NodeAcks(ids[1], checks[0].frame.id, "CheckConnectivity");
  OnQueue([&] {
    EXPECT_TRUE(manager_->connected());
    EXPECT_EQ(manager_->contexts().at(ids[1]).message, "success");
  });
  NodeAcks(ids[2], second_id, "CheckConnectivity");
  OnQueue([&] {
    EXPECT_EQ(manager_->GetConnectionId(), ids[1]);
    EXPECT_EQ(manager_->channel_count(), 1u);  // ids[0] still trying.
  });
  EXPECT_EQ(log_.Containing("pre connection event: connected").size(), 1u);
}

TEST_F(IceConnectionManagerFullTest, SameMediaIpChannelsClose) {
  Make(Nodes({MakeNode("5.5.5.5", "a"), MakeNode("5.5.5.5", "b"),
              MakeNode("6.6.6.6", "d")}));
  Connect();
  std::vector<std::string> ids = channels_->ids();
  ASSERT_EQ(ids.size(), 3u);
  OpenChannel(ids[0]);
  OnQueue([&] {
    EXPECT_EQ(manager_->channel_count(), 2u);
    EXPECT_EQ(manager_->contexts().at(ids[1]).message, "same_media_ip_close");
    EXPECT_TRUE(manager_->contexts().at(ids[2]).message.empty());
    EXPECT_TRUE(manager_->feedback_list().records().empty());
  });
  EXPECT_EQ(log_.Containing("message: same_media_ip_close").size(), 1u);
}

TEST_F(IceConnectionManagerFullTest, IceTimeoutWithTwoChannelsRetriesOnce) {
  Make(Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "m2")}));
  Connect();
  ASSERT_EQ(channels_->ids().size(), 2u);
  Advance(9999);
  EXPECT_TRUE(log_.Containing("Retry connecting").empty());
  Advance(1);
  EXPECT_EQ(log_.Containing(", event: timeout").size(), 2u);
  EXPECT_EQ(log_.Containing("Retry connecting, reason: 8").size(), 1u);
  OnQueue([&] {
    EXPECT_TRUE(manager_->retry_pending());
    EXPECT_EQ(manager_->channel_count(), 0u);
    // Feedback of both nodes waits for the next access request.
    EXPECT_EQ(manager_->feedback_list().records().size(), 2u);
  });
  Advance(300);
  EXPECT_EQ(channels_->ids().size(), 4u);  // Reopened from the cache.
}

TEST_F(IceConnectionManagerFullTest,
       CurrentChannelFailureInterruptsAndRetries) {
  Make(Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "m2")}));
  Connect();
  std::vector<std::string> ids = channels_->ids();
  OpenChannel(ids[0]);
  NodeAcks(ids[0], SentNamed("CheckConnectivity")[0].frame.id,
           "CheckConnectivity");
  // A trying channel fails: feedback is sent at once, no retry.
  manager_->OnIceConnectionChange(ids[1], kIceChannelFailed);
  Flush();
  ASSERT_EQ(SentNamed("scheduleMessage").size(), 1u);
  EXPECT_NE(SentNamed("scheduleMessage")[0].frame.body.find("ICE_FAILED"),
            std::string::npos);
  EXPECT_TRUE(log_.Containing("Retry connecting").empty());
  // The current one fails: interrupted, retried with reason 5.
  manager_->OnIceConnectionChange(ids[0], kIceChannelFailed);
  Flush();
  EXPECT_EQ(observer_.Count("OnConnectionInterrupted(0)"), 1);
  EXPECT_EQ(log_.Containing("Retry connecting, reason: 5").size(), 1u);
  std::string id;
  OnQueue([&] { id = manager_->GetConnectionId(); });
  EXPECT_TRUE(id.empty());
}

TEST_F(IceConnectionManagerFullTest, StateReportsForUnknownChannelsAreLogged) {
  Make();
  manager_->OnIceConnectionChange("nope", kIceChannelConnected);
  manager_->OnDataChannelState("nope", 1);
  Flush();
  EXPECT_EQ(log_.Containing("can't find connnection id, conn_id: nope").size(),
            2u);
}

// ---- Frames -----------------------------------------------------------------

class ConnectedFullTest : public IceConnectionManagerFullTest {
 protected:
  void SetUp() override {
    IceConnectionManagerFullTest::SetUp();
    Make(Nodes({MakeNode("1.1.1.1", "m1")}));
    Connect();
    id_ = channels_->ids().at(0);
    OpenChannel(id_);
    NodeAcks(id_, SentNamed("CheckConnectivity").at(0).frame.id,
             "CheckConnectivity");
  }
  std::string id_;
};

TEST_F(ConnectedFullTest, MessagesGetIdsAndAcknowledgementsRunOnce) {
  std::vector<std::string> acks;
  OnQueue([&] {
    manager_->SendSignalingMsg(
        "joinRoom", "{\"a\":1}",
        [&acks](const std::string& body) { acks.push_back(body); }, 0, nullptr);
    manager_->SendSignalingMsg("leave", "{}", nullptr, 0, nullptr);
    manager_->SendSignalingMsg(
        "login", "{}", [&acks](const std::string& b) { acks.push_back(b); }, 0,
        nullptr);
  });
  std::vector<SentFrame> join = SentNamed("joinRoom");
  std::vector<SentFrame> login = SentNamed("login");
  ASSERT_EQ(join.size(), 1u);
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].frame.id, join[0].frame.id + 1);
  EXPECT_EQ(login[0].frame.category, 5);
  EXPECT_TRUE(join[0].frame.compressed);
  EXPECT_FALSE(join[0].frame.encrypted);  // srtp set, sdes clear.
  EXPECT_FALSE(SentNamed("leave")[0].frame.ack_wanted);
  NodeAcks(id_, join[0].frame.id, "joinRoom", "{\"code\":200}");
  NodeAcks(id_, join[0].frame.id, "joinRoom", "{\"code\":200}");
  EXPECT_EQ(acks, std::vector<std::string>{"{\"code\":200}"});
  // An acknowledgement whose body is no JSON object is an error, not an
  // answer.
  NodeAcks(id_, login[0].frame.id, "login", "[1]");
  EXPECT_EQ(acks.size(), 1u);
  EXPECT_EQ(log_.Containing("Signaling message error, reason: 11").size(), 1u);
}

TEST_F(ConnectedFullTest, RoutingOfPushesAndSummaryAcknowledgement) {
  SignalingFrameMessage push;
  push.compressed = true;
  push.ack_wanted = true;
  push.id = 41;
  push.name = "joinRoom";
  push.body = "{\"messageId\":\"7\",\"roomId\":\"r1\",\"userId\":\"u\"}";
  NodeSends(id_, push);
  EXPECT_EQ(observer_.Count("OnSignalingMessage(joinRoom," + push.body + ",0)"),
            1);
  std::vector<SentFrame> res = SentNamed("joinRoom-res");
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0].frame.body, "{\"messageId\":\"7\",\"roomId\":\"r1\"}");
  EXPECT_TRUE(res[0].frame.has_id);
  EXPECT_EQ(res[0].frame.id, 41u);

  push.body = "{\"messageId\":7,\"roomId\":\"r1\"}";
  NodeSends(id_, push);
  EXPECT_EQ(SentNamed("joinRoom-res").at(1).frame.body, "{\"roomId\":\"r1\"}");

  // Unknown channel, undecodable octets, body that is not an object.
  manager_->OnMessage("ghost", std::make_shared<std::vector<char>>(4, 'x'));
  manager_->OnMessage(id_, std::make_shared<std::vector<char>>(3, '\x01'));
  Flush();
  EXPECT_EQ(log_.Containing("no connection id: ghost").size(), 1u);
  EXPECT_EQ(log_.Containing("Signaling message error, reason: ").size(), 1u);
}

TEST_F(ConnectedFullTest, NodeChangeWithNodesRetriesAtOnceAndMasksKeys) {
  const std::string body =
      "{\"reason\":{\"serverStatus\":\"Moved\"},\"ttl\":600,\"nodes\":[{"
      "\"publicIPs\":[{\"ip\":\"9.9.9.9\",\"udpPorts\":[3478]}],\"mediaID\":"
      "\"m9\",\"msgKey\":\"SECRETKEY\",\"iceParams\":{\"serverIcePwd\":"
      "\"SECRETPWD\"}}]}";
  SignalingFrameMessage change;
  change.compressed = true;
  change.ack_wanted = true;
  change.id = 3;
  change.name = "nodeChange";
  change.body = body;
  NodeSends(id_, change);
  EXPECT_TRUE(SentNamed("nodeChange-res").empty());
  EXPECT_EQ(observer_.Count("OnConnectionInterrupted(1)"), 1);
  EXPECT_EQ(log_.Containing("Retry connecting, reason: 7").size(), 1u);
  OnQueue([&] { EXPECT_TRUE(manager_->pushed_nodes_pending()); });
  for (const LogLine& line : log_.lines()) {
    EXPECT_EQ(line.text.find("SECRETKEY"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("SECRETPWD"), std::string::npos) << line.text;
  }
  Advance(0);  // The immediate retry opens the pushed node.
  ASSERT_EQ(channels_->ids().size(), 2u);
  OnQueue(
      [&] { EXPECT_EQ(manager_->contexts().begin()->second.ip, "9.9.9.9"); });
}

TEST_F(ConnectedFullTest, NodeChangeWithoutNodesWaitsUnlessStrictCheck) {
  SignalingFrameMessage change;
  change.compressed = true;
  change.name = "nodeChange";
  change.body = "{\"reason\":{\"serverStatus\":\"Busy\"}}";
  NodeSends(id_, change);
  std::vector<std::pair<int64_t, int64_t>> armed = timer_.Armed();
  ASSERT_FALSE(armed.empty());
  EXPECT_EQ(armed.back().first, 300);
  OnQueue([&] {
    ASSERT_EQ(manager_->feedback_list().records().size(), 1u);
    EXPECT_EQ(manager_->feedback_list().records()[0].type, "NODE_CHANGED");
    EXPECT_EQ(manager_->feedback_list().records()[0].server_status, "Busy");
  });
}

TEST_F(ConnectedFullTest, StrictCheckRefusedRetriesAtOnce) {
  SignalingFrameMessage change;
  change.compressed = true;
  change.name = "nodeChange";
  change.body = "{\"reason\":{\"serverStatus\":\"StrictCheckRefused\"}}";
  NodeSends(id_, change);
  std::vector<std::pair<int64_t, int64_t>> armed = timer_.Armed();
  ASSERT_FALSE(armed.empty());
  EXPECT_EQ(armed.back().first, 0);
}

TEST_F(IceConnectionManagerFullTest, NodeChangeOfATryingChannelOnlyFeedsBack) {
  Make(Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "m2")}));
  Connect();
  std::vector<std::string> ids = channels_->ids();
  OpenChannel(ids[0]);
  SignalingFrameMessage change;
  change.compressed = true;
  change.name = "nodeChange";
  change.body = "{\"reason\":{\"serverStatus\":\"Full\"}}";
  NodeSends(ids[1], change);
  std::vector<SentFrame> feedback = SentNamed("scheduleMessage");
  ASSERT_EQ(feedback.size(), 1u);
  EXPECT_EQ(feedback[0].connection_id, ids[0]);
  EXPECT_NE(feedback[0].frame.body.find("NODE_CHANGED"), std::string::npos);
  EXPECT_TRUE(log_.Containing("Retry connecting").empty());
  OnQueue([&] {
    EXPECT_EQ(manager_->contexts().at(ids[1]).message, "node_change");
    EXPECT_EQ(manager_->access_cache()->GetNodes().nodes.size(), 1u);
    EXPECT_EQ(manager_->GetConnectionId(), ids[0]);
  });
}

TEST_F(ConnectedFullTest, FrameThatCannotBeEncodedKeepsNoCallback) {
  bool sent = true;
  int32_t message_id = 0;
  std::string huge(300 * 1024, 'a');  // Over the frame size limit.
  OnQueue([&] {
    manager_->SendSignalingMsg(
        "p2p", huge, [](const std::string&) {}, 0,
        [&](bool ok, int32_t, int32_t, int32_t id) {
          sent = ok;
          message_id = id;
        });
    EXPECT_EQ(manager_->PendingAckCount(), 0u);
  });
  EXPECT_FALSE(sent);
  EXPECT_EQ(message_id, -1);
}

TEST_F(ConnectedFullTest, MonitorReportsInterruptionAndRecovery) {
  EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(0)"), 1);
  send_error_ = ENETUNREACH;
  Advance(1000);
  Advance(1000);
  EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(1)"), 0);
  Advance(1000);  // 3000 ms without a packet.
  EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(1)"), 1);
  EXPECT_EQ(log_.Containing("Interrupt state: 2, count: 1, reason: 3, error: " +
                            std::to_string(ENETUNREACH))
                .size(),
            1u);
  Advance(1000);
  EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(1)"), 1);
  // Two good periods, a silent one, then three good ones.
  const bool pattern[] = {true, true, false, true, true};
  for (bool good : pattern) {
    receiving_ = good;
    Advance(1000);
    EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(0)"), 1);
  }
  Advance(1000);
  EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(0)"), 2);
}

// The node ends DTLS with a close alert. The KCP data channel inside it
// reports no close of its own, so the DTLS state closes the channel: the
// connection is interrupted and retried at once, not after the old
// channel's checks finally fail.
// A service that goes silent during a connection is reported to the
// application as lost 3 s after its last packet (on the manager's clock),
// once per connection: a recovery and a second silence add nothing, a new
// connection may report again.
TEST_F(ConnectedFullTest, SilentServiceIsReportedLostOncePerConnection) {
  EngineReportRecorder recorder(engine_, [this] { return timer_.now_ms(); });
  const int64_t start = timer_.now_ms();
  Advance(2000);
  EXPECT_TRUE(recorder.reports().empty());
  Advance(1000);  // 3000 ms without a packet.
  ASSERT_EQ(
      recorder.reports(),
      std::vector<std::string>{
          "warn " + std::to_string(vexortc::kConnectionErrorServiceLost)});
  EXPECT_EQ(recorder.times()[0] - start, 3000);
  // Back for three periods, silent again: the same connection, no repeat.
  receiving_ = true;
  for (int i = 0; i < 4; ++i)
    Advance(1000);
  EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(0)"), 2);
  receiving_ = false;
  for (int i = 0; i < 4; ++i)
    Advance(1000);
  EXPECT_EQ(observer_.Count("OnInterruptedStateChanged(1)"), 2);
  EXPECT_EQ(recorder.reports().size(), 1u);
  OnQueue(
      [&] { EXPECT_EQ(manager_->reported_causes(), std::vector<int32_t>{}); });
}

TEST_F(ConnectedFullTest, DtlsCloseOfTheCurrentChannelInterruptsAndRetries) {
  const struct {
    std::string id;
    int32_t state;
  } ignored[] = {{id_, kDtlsNew},
                 {id_, kDtlsConnecting},
                 {id_, kDtlsConnected},
                 {"unknown", kDtlsClosed}};
  for (const auto& report : ignored) {
    manager_->OnDtlsHandshakeState(report.id, report.state);
    Flush();
  }
  EXPECT_TRUE(log_.Containing("Retry connecting").empty());
  EXPECT_EQ(observer_.Count("OnConnectionInterrupted(0)"), 0);

  manager_->OnDtlsHandshakeState(id_, kDtlsClosed);
  Flush();
  EXPECT_EQ(observer_.Count("OnConnectionInterrupted(0)"), 1);
  EXPECT_EQ(log_.Containing("Retry connecting, reason: 6").size(), 1u);
  std::string current;
  OnQueue([&] { current = manager_->GetConnectionId(); });
  EXPECT_TRUE(current.empty());
  // A repeated report of the gone channel changes nothing.
  manager_->OnDtlsHandshakeState(id_, kDtlsClosed);
  Flush();
  EXPECT_EQ(log_.Containing("Retry connecting, reason: 6").size(), 1u);
  EXPECT_EQ(observer_.Count("OnConnectionInterrupted(0)"), 1);
  // The retry opens a new channel to the node after the first back-off.
  Advance(300);
  EXPECT_EQ(channels_->ids().size(), 2u);
}

TEST_F(ConnectedFullTest, MultiLinkReportsStartChangeStopAndInformOnce) {
  auto config = [](bool audio_present, bool audio, bool video_present,
                   bool video) {
    CellularEnhancementConfig c;
    c.audio = {audio_present, audio};
    c.video = {video_present, video};
    return c;
  };
  struct Step {
    CellularEnhancementConfig config;
    const char* logged;  // Event logged, or empty for none.
    bool sent;           // "MultiLinkConfig" told to the node.
  };
  const Step steps[] = {
      {config(true, true, false, false), "config_event: 1", true},
      {config(true, true, false, false), "", false},
      {config(true, true, true, true), "config_event: 2", true},
      {config(true, false, false, false), "config_event: 3", true},
      {config(true, true, false, false), "config_event: 1", true},
  };
  size_t sent = 0;
  for (const Step& step : steps) {
    const size_t before = log_.Containing("OnMultiLinkConfigChanged").size();
    manager_->OnMultiLinkConfigChanged(id_, step.config);
    Flush();
    std::vector<LogLine> lines = log_.Containing("OnMultiLinkConfigChanged");
    if (*step.logged) {
      ASSERT_EQ(lines.size(), before + 1);
      EXPECT_NE(lines.back().text.find(step.logged), std::string::npos)
          << lines.back().text;
    } else {
      EXPECT_EQ(lines.size(), before);
    }
    if (std::string(step.logged) == "config_event: 2") {
      // A change also replaces the telemetry switch list.
      EXPECT_EQ(GetTelemetrySessionContext(engine_).multi_link_switches,
                (std::vector<int32_t>{1, 1, 0, 0, 0}));
    }
    sent += step.sent ? 1 : 0;
    ASSERT_EQ(SentNamed("MultiLinkConfig").size(), sent);
    if (step.sent) {
      EXPECT_EQ(SentNamed("MultiLinkConfig").back().frame.body,
                step.config.ToString());
    }
  }
  manager_->OnMultiLinkConfigChanged("ghost", config(true, true, false, false));
  Flush();
  EXPECT_EQ(log_.Containing("OnMultiLinkConfiChanged, not found such channel "
                            "ghost")
                .size(),
            1u);
}

TEST(InterruptReasonTest, SendErrorsMapBySymbolicName) {
  struct Case {
    int32_t error;
    int32_t reason;
  };
  const Case cases[] = {{EINVAL, 1},       {ENOTCONN, 2},      {ENETUNREACH, 3},
                        {EHOSTUNREACH, 4}, {EADDRNOTAVAIL, 5}, {0, 0},
                        {EPIPE, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ICEConnectionManager::InterruptReasonOf(c.error), c.reason)
        << c.error;
}

TEST_F(IceConnectionManagerFullTest, TaskPostedBeforeDestructionDoesNothing) {
  Make(Nodes({MakeNode("1.1.1.1", "m1")}));
  Connect();
  const std::string id = channels_->ids().at(0);
  // Block the queue, post reports, destroy the manager first.
  std::atomic<bool> release{false};
  queue_->PostTask(SourceLocation("test", __LINE__), [&release] {
    while (!release.load())
      std::this_thread::yield();
  });
  manager_->OnIceConnectionChange(id, kIceChannelChecking);
  manager_->OnIceConnectionChange(id, kIceChannelConnected);
  // The destruction jumps ahead of the queued reports.
  queue_->PostUrgentTask(SourceLocation("test", __LINE__),
                         [this] { manager_.reset(); });
  release.store(true);
  Flush();
  EXPECT_EQ(observer_.Count("OnConnected(" + id + ")"), 0);
}

// ---- Access answers over HTTPS ----------------------------------------------

const char kAnswerOk[] =
    "{\"code\":200,\"ttl\":600,\"nodes\":[{\"publicIPs\":[{\"ip\":\"7.7.7.7\","
    "\"udpPorts\":[3478]}],\"mediaID\":\"m7\",\"msgKey\":\"TOPSECRETKEY\","
    "\"iceParams\":{\"serverIcePwd\":\"TOPSECRETPWD\",\"serverIceUfrag\":"
    "\"U0VSVkVSVUZSQUch\"},\"iceConfig\":{\"srtp\":true}}],"
    "\"proxyNodes\":[{\"ip\":\"127.0.0.1\",\"port\":1,\"token\":"
    "\"TOPSECRETTOKEN\",\"msgKey\":\"k\"}]}";

class HttpsAccessTest : public IceConnectionManagerFullTest {
 protected:
  void StartServers(const std::vector<std::string>& roles) {
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << "openssl failed: " << log;
    dir_.Write("ok.json", kAnswerOk);
    dir_.Write("c201.json", "{\"code\":201}");
    dir_.Write("c404.json", "{\"code\":404}");
    dir_.Write("c500.json", "{\"code\":500}");
    dir_.Write("empty.json", "{}");
    std::vector<std::string> args;
    for (const std::string& role : roles) {
      const size_t eq = role.find('=');
      args.push_back(eq == std::string::npos
                         ? role
                         : role.substr(0, eq + 1) +
                               dir_.File(role.substr(eq + 1)));
    }
    std::string error;
    ASSERT_TRUE(server_.Start(args, &error)) << error;
    http_factory_ = std::make_unique<AsyncHttpClientFactory>();
    http_factory_->SetCaFile(ca_.ca_file());
    http_io_ = std::make_unique<HttpIoThread>();
    http_io_->Start();
    std::vector<std::string> hosts;
    for (size_t i = 0; i < roles.size(); ++i)
      hosts.push_back("localhost:" + std::to_string(server_.port(i)));
    settings_.SetCustomAccessHosts(hosts);
  }
  void TearDown() override {
    IceConnectionManagerFullTest::TearDown();
    if (http_io_)
      http_io_->Stop();
  }
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      bool ok = false;
      OnQueue([&] { ok = done(); });
      if (ok)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool WaitForAnswers() {
    return WaitFor([this] {
      return manager_->get_access_requests().empty() &&
             manager_->kcp_get_access_requests().empty();
    });
  }

  peer::TempDir dir_;
  peer::TestCa ca_{dir_};
  peer::HttpsServer server_{dir_, ca_};
};

TEST_F(HttpsAccessTest, AnswerOpensNodesAndNoSecretIsLogged) {
  StartServers({"ok=ok.json", "code500=c500.json"});
  Make();
  Connect();
  ASSERT_TRUE(WaitForAnswers());
  ASSERT_EQ(channels_->ids().size(), 1u);
  // Bodies: one fan-out, one session id, query indexes 0 and 1.
  std::string requests = server_.requests();
  std::istringstream lines(requests);
  std::string line;
  std::set<int> indexes;
  std::set<std::string> sessions;
  while (std::getline(lines, line)) {
    Json::Value entry, body;
    ASSERT_TRUE(Json::Reader().parse(line, entry));
    EXPECT_EQ(entry["path"].asString(),
              "/dispatch/v1/AccessInfo?Action=GetAccessInfo");
    ASSERT_TRUE(Json::Reader().parse(entry["body"].asString(), body));
    indexes.insert(body["queryIndex"].asInt());
    sessions.insert(body["connectSessionID"].asString());
    EXPECT_EQ(body["appID"].asString(), "icm_app");
    EXPECT_FALSE(body["disableKAMedia"].asBool());
    EXPECT_FALSE(body.isMember("feedbackInfo"));
    EXPECT_EQ(body["sdkVersion"].asString(), "3.45.114");
  }
  EXPECT_EQ(indexes, (std::set<int>{0, 1}));
  EXPECT_EQ(sessions.size(), 1u);
  for (const LogLine& l : log_.lines()) {
    EXPECT_EQ(l.text.find("TOPSECRET"), std::string::npos) << l.text;
  }
  // No text argument of any telemetry call carries the secret.
  for (const TelemetryCall& e : RecordedCalls(engine_)) {
    for (const std::any& arg : e.args) {
      if (const std::string* text = std::any_cast<std::string>(&arg)) {
        EXPECT_EQ(text->find("TOPSECRET"), std::string::npos) << *text;
      }
    }
  }
  EXPECT_FALSE(log_.Containing("\"msgKey\":\"***\"").empty());
}

TEST_F(HttpsAccessTest, ProxyStatesReachTheApplicationAsCallbacks) {
  // The access request goes through an HTTP proxy that refuses the
  // connection: the application hears the proxy's states.
  auto proxy = std::make_shared<RtcProxyInfo>();
  proxy->type = kRtcProxyTypeHttp;
  proxy->host = "127.0.0.1";
  proxy->port = 1;
  proxy->user_name = "user";
  proxy->password = "proxy-secret";
  settings_.SetProxyInfo(proxy);
  std::mutex mutex;
  std::vector<BusMessage> records;
  MessageBus::Subscribe(
      0x10002,
      [&](const BusMessage& m) {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(m);
      },
      "IceProxyStatsRecorder", engine_);
  StartServers({"ok=ok.json"});
  Make();
  Connect();
  const bool answered = WaitForAnswers();
  // The "failed" state reaches the bus through the manager's queue and the
  // bus: it is waited for (bounded) before the recorder goes away.
  const bool failed_heard = WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    for (const BusMessage& m : records) {
      const auto& params = m.params();
      if (params.size() > 1 && params[1].second && params[1].second->value &&
          *static_cast<const int32_t*>(params[1].second->value.get()) ==
              kHttpProxyStateFailed)
        return true;
    }
    return false;
  });
  OnQueue([this] { manager_.reset(); });
  MessageBus::Unsubscribe(0x10002, "IceProxyStatsRecorder", engine_);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(failed_heard)
      << "no \"failed\" proxy state in " << records.size() << " records";
  auto text_of = [](const BusMessage& m, size_t i) {
    const auto& params = m.params();
    return i < params.size() && params[i].second && params[i].second->text
               ? *params[i].second->text
               : std::string("<none>");
  };
  std::vector<int32_t> codes;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const BusMessage& m : records) {
      const auto& params = m.params();
      // The failed fan-out's cause, an engine warning, shares the record
      // type.
      if (params.size() == 2 && params[1].first == "warn")
        continue;
      ASSERT_EQ(params.size(), 3u);
      EXPECT_EQ(params[0].first, "callback_name");
      EXPECT_EQ(text_of(m, 0), "OnHttpProxyStats");
      EXPECT_EQ(*static_cast<const int32_t*>(params[0].second->value.get()),
                79);
      EXPECT_EQ(params[1].first, "code");
      codes.push_back(
          *static_cast<const int32_t*>(params[1].second->value.get()));
      EXPECT_EQ(params[2].first, "phase");
      EXPECT_EQ(text_of(m, 2), "GetAccess");
    }
  }
  // Setting up, then failed; the tunnel never came up.
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), kHttpProxyStateConnecting);
  EXPECT_EQ(codes.back(), kHttpProxyStateFailed);
  for (int32_t code : codes) {
    EXPECT_TRUE(code == kHttpProxyStateConnecting ||
                code == kHttpProxyStateFailed)
        << code;
  }
  for (const LogLine& line : log_.lines())
    EXPECT_EQ(line.text.find("proxy-secret"), std::string::npos) << line.text;
}

TEST_F(HttpsAccessTest, BlockedBy4xxGivesUpAndResumes) {
  StartServers({"code404=c404.json", "code500=c500.json"});
  Make();
  Connect();
  ASSERT_TRUE(WaitForAnswers());
  OnQueue([&] { EXPECT_TRUE(manager_->get_access_blocked()); });
  // Every request failed: one retry, which gives up without usable nodes.
  EXPECT_EQ(observer_.Count("OnConnectionFailed"), 1);
  EXPECT_EQ(log_.Containing("Retry connecting, reason: 4").size(), 1u);
  bool resume = false;
  OnQueue([&] { resume = manager_->ResumeGetAccess(); });
  EXPECT_TRUE(resume);
  OnQueue([&] { EXPECT_FALSE(manager_->ResumeGetAccess()); });
}

// When every access host refuses the handshake for its certificate, retrying
// cannot help: the application hears the cause (an engine "OnError" record
// with -1085) before the connection failure, and access stays blocked until
// the next join. A fan-out where another host answered retries as before.
TEST_F(HttpsAccessTest, CertificateRefusedByEveryHostGivesUpWithItsCause) {
  struct Case {
    const char* name;
    // Hosts by server index; "ip" posts to 127.0.0.1, which the test
    // certificate (for "localhost" only) does not name.
    std::vector<std::string> hosts;
    bool gives_up;
  } cases[] = {
      {"every host refused", {"ip", "ip"}, true},
      {"one host answered 500", {"localhost", "ip"}, false},
  };
  StartServers({"code500=c500.json", "code500=c500.json"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> hosts;
    for (size_t i = 0; i < c.hosts.size(); ++i)
      hosts.push_back((c.hosts[i] == "ip" ? "127.0.0.1:" : "localhost:") +
                      std::to_string(server_.port(i)));
    settings_.SetCustomAccessHosts(hosts);
    std::mutex mutex;
    std::vector<int32_t> errors;
    MessageBus::Subscribe(
        0x10002,
        [&](const BusMessage& m) {
          const auto& params = m.params();
          if (params.size() != 2 || params[1].first != "err")
            return;
          std::lock_guard<std::mutex> lock(mutex);
          errors.push_back(
              *static_cast<const int32_t*>(params[1].second->value.get()));
        },
        "CertificateErrorRecorder", engine_);
    const int failed_before = observer_.Count("OnConnectionFailed");
    Make();
    Connect();
    const bool answered = WaitForAnswers();
    bool blocked = false;
    OnQueue([&] { blocked = manager_->get_access_blocked(); });
    OnQueue([this] { manager_.reset(); });
    MessageBus::Unsubscribe(0x10002, "CertificateErrorRecorder", engine_);
    persistentcache_clear();
    ASSERT_TRUE(answered);
    EXPECT_EQ(blocked, c.gives_up);
    EXPECT_EQ(observer_.Count("OnConnectionFailed") - failed_before,
              c.gives_up ? 1 : 0);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(errors, c.gives_up ? std::vector<int32_t>{-1085}
                                 : std::vector<int32_t>{});
  }
}

// Why no access host could be used reaches the application as an engine
// warning when the first fan-out has failed, before its retry is due on the
// manager's clock, and only once however often the retries fail alike; a
// join (ResumeGetAccess) makes the next failure news again. The engine goes
// on retrying.
TEST_F(HttpsAccessTest, FailedFanOutTellsItsCauseOnce) {
  // A port taken from the kernel and closed again: nothing listens there.
  int closed_port = 0;
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
              0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length),
              0);
    closed_port = ntohs(address.sin_port);
    close(fd);
  }
  StartServers({"code500=c500.json", "slow"});
  struct Case {
    const char* name;
    std::string host;
    int32_t cause;
  } cases[] = {
      {"nothing listening", "127.0.0.1:" + std::to_string(closed_port),
       vexortc::kConnectionErrorServiceRefused},
      {"name not resolved", "corvane-no-such-host.invalid:443",
       vexortc::kConnectionErrorHostNotResolved},
      {"error answer", "localhost:" + std::to_string(server_.port(0)),
       vexortc::kConnectionErrorServiceUnreachable},
      // The shortest access timeout the configuration takes, 3 s of the
      // HTTP client's own timer.
      {"no answer in time", "localhost:" + std::to_string(server_.port(1)),
       vexortc::kConnectionErrorServiceTimedOut},
  };
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_.clientTimeoutConfig.get_access_timeout = 3000;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.SetCustomAccessHosts({c.host});
    EngineReportRecorder recorder(engine_, [this] { return timer_.now_ms(); });
    Make();
    const int64_t start = timer_.now_ms();
    Connect();
    ASSERT_TRUE(WaitForAnswers());
    const std::vector<std::string> once = {"warn " + std::to_string(c.cause)};
    EXPECT_EQ(recorder.reports(), once);
    // Reported within the first fan-out: no retry delay has passed.
    ASSERT_EQ(recorder.times().size(), 1u);
    EXPECT_EQ(recorder.times()[0], start);
    OnQueue([&] { EXPECT_TRUE(manager_->retry_pending()); });
    // Two more failed rounds: retried as before, nothing new to tell.
    for (int round = 0; round < 2; ++round) {
      Advance(5000);
      ASSERT_TRUE(WaitForAnswers());
    }
    EXPECT_EQ(recorder.reports(), once);
    EXPECT_GE(log_.Containing("Retry connecting, reason: 4").size(), 3u);
    // A join: the cause is news again at the next failed round.
    OnQueue([&] { manager_->ResumeGetAccess(); });
    Advance(5000);
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(recorder.reports(), (std::vector<std::string>{once[0], once[0]}));
    EXPECT_EQ(observer_.Count("OnConnectionFailed"), 0);
    OnQueue([this] { manager_.reset(); });
    persistentcache_clear();
    log_.Clear();
  }
}

// The cause of each failed answer, as the HTTP client reports it.
TEST(AccessFailureCauseTest, ClassifiesTheClientsResults) {
  const struct {
    int32_t code;
    const char* body;
    int32_t cause;
  } cases[] = {
      {200, "{}", 0},
      {299, "", 0},
      {ECONNREFUSED, "Connection refused",
       vexortc::kConnectionErrorServiceRefused},
      {ETIMEDOUT, "Connection timed out",
       vexortc::kConnectionErrorServiceTimedOut},
      {kHttpResultTimeout, "", vexortc::kConnectionErrorServiceTimedOut},
      {kHttpResultResolveFailed, "Name or service not known",
       vexortc::kConnectionErrorHostNotResolved},
      {1, "certificate verify failed, ssl error code: 20",
       vexortc::kConnectionErrorCertificateNotTrusted},
      {1, "wrong version number, ssl error code: 0",
       vexortc::kConnectionErrorServiceUnreachable},
      {EHOSTUNREACH, "No route to host",
       vexortc::kConnectionErrorServiceUnreachable},
      {ECONNRESET, "Connection reset by peer",
       vexortc::kConnectionErrorServiceUnreachable},
      {500, "{\"code\":500}", vexortc::kConnectionErrorServiceUnreachable},
      {404, "", vexortc::kConnectionErrorServiceUnreachable},
      {kHttpResultBadResponse, "", vexortc::kConnectionErrorServiceUnreachable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ICEConnectionManager::AccessFailureCause(c.code, c.body), c.cause)
        << c.code << " " << c.body;
  }
}

TEST_F(HttpsAccessTest, ThreeAll201FanOutsBlock) {
  StartServers({"code201=c201.json", "code201=c201.json"});
  Make();
  Connect();
  ASSERT_TRUE(WaitForAnswers());
  for (int round = 0; round < 2; ++round) {
    OnQueue([&] {
      EXPECT_FALSE(manager_->get_access_blocked());
      EXPECT_EQ(manager_->code_201_streak(), round + 1);
      EXPECT_TRUE(manager_->retry_pending());
    });
    Advance(5000);  // The retry connects and asks again.
    ASSERT_TRUE(WaitForAnswers());
  }
  OnQueue([&] { EXPECT_TRUE(manager_->get_access_blocked()); });
  EXPECT_EQ(observer_.Count("OnConnectionFailed"), 1);
}

TEST_F(HttpsAccessTest, ConnectionResultsGoToTheReportDomain) {
  StartServers({"ok=empty.json"});
  DispatchDomainList reports;
  DispatchDomain report;
  report.host = "localhost:" + std::to_string(server_.port(0));
  report.path = "/report";
  reports.domains.push_back(report);
  Make(Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "")}),
       DispatchDomainList(), ProxyNodeList(), reports);
  Connect();
  std::vector<std::string> ids = channels_->ids();
  ASSERT_EQ(ids.size(), 2u);
  OpenChannel(ids[0]);
  NodeAcks(ids[0], SentNamed("CheckConnectivity").at(0).frame.id,
           "CheckConnectivity");
  Advance(10000);  // The other channel times out: the attempt is resolved.
  std::string requests;
  for (int i = 0; i < 1500 && requests.find("/report") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    requests = server_.requests();
  }
  std::istringstream lines(requests);
  std::string line;
  Json::Value body;
  while (std::getline(lines, line)) {
    Json::Value entry;
    ASSERT_TRUE(Json::Reader().parse(line, entry));
    if (entry["path"].asString() == "/report") {
      ASSERT_TRUE(Json::Reader().parse(entry["body"].asString(), body));
    }
  }
  ASSERT_TRUE(body.isObject()) << requests;
  EXPECT_EQ(body["retry"].asInt(), 0);
  EXPECT_EQ(body["os"].asString(), "linux");
  ASSERT_EQ(body["result"].size(), 2u);
  ASSERT_EQ(body["iceConnectResult"].size(), 2u);
  // Ordered by connection id.
  const bool first_is_m1 = ids[0] < ids[1];
  const Json::Value& ok = body["iceConnectResult"][first_is_m1 ? 0 : 1];
  const Json::Value& late = body["iceConnectResult"][first_is_m1 ? 1 : 0];
  EXPECT_EQ(ok["mediaId"].asString(), "m1");
  EXPECT_EQ(ok["result"].asString(), "success");
  EXPECT_TRUE(ok.isMember("rtt"));
  EXPECT_EQ(late["ip"].asString(), "2.2.2.2");
  EXPECT_FALSE(late.isMember("mediaId"));
  EXPECT_EQ(late["result"].asString(), "timeout");
  EXPECT_FALSE(late.isMember("rtt"));
  EXPECT_EQ(body["result"][first_is_m1 ? 1 : 0]["2.2.2.2"].asString(),
            "timeout");
}

TEST(AccessInfoMaskTest, MasksKeysAndLeavesOtherTextAlone) {
  EXPECT_EQ(MaskAccessInfo("not json"), "not json");
  const std::string masked = MaskAccessInfo(kAnswerOk);
  EXPECT_EQ(masked.find("TOPSECRET"), std::string::npos);
  EXPECT_NE(masked.find("\"token\":\"***\""), std::string::npos);
  EXPECT_NE(masked.find("7.7.7.7"), std::string::npos);
  EXPECT_EQ(masked.back(), '\n');
}

TEST(FeedbackListTest, OnlyRecentRecordsAreSent) {
  FeedbackList list;
  EXPECT_FALSE(list.HasRecent(1000));
  EXPECT_TRUE(list.ToJsonText(1000).empty());
  list.Add(FeedbackRecord{100, "1.1.1.1", "m1", "ICE_FAILED", "", {}});
  list.Add(FeedbackRecord{900, "2.2.2.2", "m2", "NODE_CHANGED", "Busy", {"d"}});
  EXPECT_EQ(list.ToJsonText(1000),
            "[{\"feedbackIP\":\"2.2.2.2\",\"feedbackMediaID\":\"m2\","
            "\"feedbackReason\":{\"reason\":{\"detail\":[\"d\"],"
            "\"serverStatus\":\"Busy\"},\"type\":\"NODE_CHANGED\"}}]");
  EXPECT_FALSE(list.HasRecent(1501));
}

TEST(AccessCacheKeyTest, KeysFollowTheSettings) {
  SignalingSettings settings;
  settings.SetAppId("A1");
  settings.SetEnv(0);
  EXPECT_EQ(ICEConnectionManager::AccessCacheKey(settings, "access_info"),
            "A1_product_default_access_info");
  settings.SetEnableKAMedia(false);
  EXPECT_EQ(ICEConnectionManager::AccessCacheKey(settings, "access_hosts"),
            "A1_product_default_no_ka_access_hosts");
}

// A domain's addresses are posted to under the domain's name: the server's
// certificate (for "localhost" only) is checked against it, so a domain of
// another name is refused even at the right address.
TEST_F(HttpsAccessTest, DomainAddressesArePostedUnderTheDomainName) {
  struct Case {
    const char* name;
    // Requests the server got: the address and the domain (the access host
    // is the domain's host and is asked once), or only the access host.
    int reached;
    const char* address_code;
  } cases[] = {
      {"localhost", 2, "code: 200"},
      // X509_V_ERR_HOSTNAME_MISMATCH
      {"wrong.test", 1, ", ssl error code: 62"},
  };
  StartServers({"ok=ok.json"});
  const std::string port = std::to_string(server_.port(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    const size_t before = server_.requests().size();
    DispatchDomainList domains;
    DispatchDomain domain;
    domain.host = std::string(c.name) + ":" + port;
    domain.path = "/dispatch/v1/AccessInfo?Action=GetAccessInfo";
    domain.dnsResult = {"127.0.0.1:" + port};
    domain.protocols = {0};
    domains.domains.push_back(domain);
    Make(AccessNodeList(), domains);
    Connect();
    ASSERT_TRUE(WaitForAnswers());
    const std::string added = server_.requests().substr(before);
    int reached = 0;
    // The Host header never carries the port.
    for (size_t at = added.find("\"host\": \"localhost\"");
         at != std::string::npos;
         at = added.find("\"host\": \"localhost\"", at + 1))
      ++reached;
    EXPECT_EQ(reached, c.reached) << added;
    bool address_logged = false;
    for (const LogLine& line : log_.Containing("type: http response")) {
      if (line.text.find("url: https://127.0.0.1:" + port) !=
          std::string::npos) {
        address_logged = true;
        EXPECT_NE(line.text.find(c.address_code), std::string::npos)
            << line.text;
      }
    }
    EXPECT_TRUE(address_logged);
    OnQueue([this] { manager_.reset(); });
    persistentcache_clear();
  }
}

// ---- Network change, detectors and statistics
// --------------------------------

struct DetectorLog {
  std::mutex mutex;
  int https_created = 0;
  int lan_created = 0;
  int https_interval = 0;
  std::string lan_target;
  int lan_starts = 0;
  std::vector<std::vector<std::string>> https_urls;
  std::vector<int32_t> https_timeouts;
  std::vector<std::string> https_proxies;
  bool refuse = false;
};

class RecordingDetectorFactory : public NetworkDetectorFactory {
 public:
  explicit RecordingDetectorFactory(std::shared_ptr<DetectorLog> log)
      : log_(std::move(log)) {}
  class Https : public HttpsDetector {
   public:
    explicit Https(std::shared_ptr<DetectorLog> log) : log_(std::move(log)) {}
    bool Start(int32_t timeout_ms,
               const std::vector<std::string>& urls,
               std::shared_ptr<const RtcProxyInfo> proxy) override {
      std::lock_guard<std::mutex> lock(log_->mutex);
      log_->https_urls.push_back(urls);
      log_->https_timeouts.push_back(timeout_ms);
      log_->https_proxies.push_back(proxy ? proxy->host : "");
      return !log_->refuse;
    }

   private:
    std::shared_ptr<DetectorLog> log_;
  };
  class Lan : public LanTracerouteDetector {
   public:
    explicit Lan(std::shared_ptr<DetectorLog> log) : log_(std::move(log)) {}
    void Start() override {
      std::lock_guard<std::mutex> lock(log_->mutex);
      ++log_->lan_starts;
    }

   private:
    std::shared_ptr<DetectorLog> log_;
  };
  std::unique_ptr<HttpsDetector> CreateHttpsDetector(
      const EngineContextRef&,
      std::shared_ptr<TaskQueue>,
      AsyncHttpClientFactory*,
      HttpIoThread*,
      int32_t interval_ms) override {
    std::lock_guard<std::mutex> lock(log_->mutex);
    ++log_->https_created;
    log_->https_interval = interval_ms;
    return std::make_unique<Https>(log_);
  }
  std::unique_ptr<LanTracerouteDetector> CreateLanDetector(
      const EngineContextRef&,
      const LanDetectSettings&,
      const std::string& target_ip) override {
    std::lock_guard<std::mutex> lock(log_->mutex);
    ++log_->lan_created;
    log_->lan_target = target_ip;
    return std::make_unique<Lan>(log_);
  }

 private:
  std::shared_ptr<DetectorLog> log_;
};

TEST_F(IceConnectionManagerFullTest, NetDetectUrlsProxyAndDetectorCreation) {
  struct Case {
    const char* what;
    bool https_enabled;
    bool lan_enabled;
    bool cached_nodes;
    bool cached_domain;
    bool http_proxy;
    bool refuse;
    bool https_created;
    bool lan_created;
    std::vector<std::string> urls;
    std::string proxy;
  };
  const Case cases[] = {
      {"configured host then the domain's ping",
       true,
       false,
       false,
       true,
       false,
       false,
       true,
       false,
       {"https://probe.test/x", "https://dispatch.test/dispatch/v1/Ping"},
       ""},
      {"no domain: the first access host",
       true,
       false,
       false,
       false,
       true,
       false,
       true,
       false,
       {"https://probe.test/x", "https://h1.test/dispatch/v1/Ping"},
       "proxy.test"},
      {"refused start is logged",
       true,
       false,
       false,
       false,
       false,
       true,
       true,
       false,
       {"https://probe.test/x", "https://h1.test/dispatch/v1/Ping"},
       ""},
      {"https detection off",
       false,
       false,
       false,
       true,
       false,
       false,
       false,
       false,
       {},
       ""},
      {"lan on without cached nodes",
       false,
       true,
       false,
       false,
       false,
       false,
       false,
       false,
       {},
       ""},
      {"lan on with cached nodes",
       false,
       true,
       true,
       false,
       false,
       false,
       false,
       true,
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    auto detectors = std::make_shared<DetectorLog>();
    detectors->refuse = c.refuse;
    detector_factory_ = std::make_unique<RecordingDetectorFactory>(detectors);
    config_.netDetectInfo.enable_net_detect = c.https_enabled;
    config_.netDetectInfo.net_detect_hosts = {"https://probe.test/x"};
    config_.netDetectInfo.net_detect_interval = 120000;
    config_.lanNetDetectInfo.enable_net_detect = c.lan_enabled;
    auto proxy = std::make_shared<RtcProxyInfo>();
    proxy->type = 3;
    proxy->host = "proxy.test";
    proxy->port = 8080;
    if (c.http_proxy)
      settings_.SetProxyInfo(proxy);
    else
      settings_.RemoveProxyInfo(3);
    DispatchDomainList domains;
    if (c.cached_domain) {
      DispatchDomain domain;
      domain.host = "dispatch.test";
      domains.domains.push_back(domain);
    }
    Make(c.cached_nodes ? Nodes({MakeNode("9.9.9.9", "m9")}) : AccessNodeList(),
         domains);
    bool has_https = false, has_lan = false;
    OnQueue([&] {
      has_https = manager_->https_detector() != nullptr;
      has_lan = manager_->lan_detector() != nullptr;
      manager_->MaybeStartNetDetect();
    });
    EXPECT_EQ(has_https, c.https_created);
    EXPECT_EQ(has_lan, c.lan_created);
    {
      std::lock_guard<std::mutex> lock(detectors->mutex);
      if (c.https_created) {
        EXPECT_EQ(detectors->https_interval, 120000);
        ASSERT_EQ(detectors->https_urls.size(), 1u);
        EXPECT_EQ(detectors->https_urls[0], c.urls);
        EXPECT_EQ(detectors->https_timeouts[0], 6000);
        EXPECT_EQ(detectors->https_proxies[0], c.proxy);
      } else {
        EXPECT_TRUE(detectors->https_urls.empty());
      }
      EXPECT_EQ(detectors->lan_starts, c.lan_created ? 1 : 0);
      if (c.lan_created) {
        EXPECT_EQ(detectors->lan_target, "9.9.9.9");
      }
    }
    EXPECT_EQ(log_.AnyContains("Net detect start failed."), c.refuse);
    OnQueue([this] { manager_.reset(); });
    persistentcache_clear();
  }
  settings_.RemoveProxyInfo(3);
}

TEST_F(IceConnectionManagerFullTest, BuiltInDetectorRefusesToStart) {
  ResetNotAvailableReportsForTesting();
  config_.netDetectInfo.enable_net_detect = true;
  Make();
  OnQueue([this] { manager_->MaybeStartNetDetect(); });
  EXPECT_TRUE(log_.AnyContains("HttpsDetector not available: Start"));
  EXPECT_TRUE(log_.AnyContains("Net detect start failed."));
}

TEST_F(IceConnectionManagerFullTest, IceDisconnectedStartsDetectionOnly) {
  auto detectors = std::make_shared<DetectorLog>();
  detector_factory_ = std::make_unique<RecordingDetectorFactory>(detectors);
  config_.netDetectInfo.enable_net_detect = true;
  Make(Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "m2")}));
  Connect();
  const std::string id = channels_->ids().at(0);
  manager_->OnIceConnectionChange(id, kIceChannelChecking);
  manager_->OnIceConnectionChange(id, kIceChannelDisconnected);
  Flush();
  {
    std::lock_guard<std::mutex> lock(detectors->mutex);
    EXPECT_EQ(detectors->https_urls.size(), 1u);
  }
  size_t count = 0;
  OnQueue([&] { count = manager_->channel_count(); });
  EXPECT_EQ(count, 2u);  // DISCONNECTED closes nothing.
}

// Two networks of a test network manager.
class TwoNetworkManager : public rtc::NetworkManager {
 public:
  TwoNetworkManager()
      : a_("eth0",
           "wired",
           rtc::IPAddress(0x0a000000u),
           24,
           rtc::ADAPTER_TYPE_ETHERNET),
        b_("wlan0",
           "wireless",
           rtc::IPAddress(0xc0a80000u),
           16,
           rtc::ADAPTER_TYPE_WIFI) {}
  void StartUpdating() override {}
  void StopUpdating() override {}
  void GetNetworks(NetworkList* networks) const override {
    networks->clear();
    networks->push_back(const_cast<rtc::Network*>(&a_));
    networks->push_back(const_cast<rtc::Network*>(&b_));
  }
  std::string Text() const { return a_.ToString() + ", " + b_.ToString(); }

 private:
  rtc::Network a_;
  rtc::Network b_;
};

TEST_F(IceConnectionManagerFullTest, NetworkChangeIsReportedAndLogged) {
  SetIceConnectionEngineInfoReader([](const EngineContextRef&) {
    IceConnectionEngineInfo info;
    info.room_key = "room-key-1";
    return info;
  });
  TwoNetworkManager networks;
  network_manager_ = &networks;
  Make();
  networks.SignalNetworksChanged();
  int reported = 0;
  for (const TelemetryCall& e : RecordedCalls(engine_)) {
    if (e.operation != "WriteRtcInvokeStatus")
      continue;
    ++reported;
    EXPECT_EQ(ArgText(e, 2), "NetworksChanged");
    EXPECT_EQ(e.room_key, "room-key-1");
    EXPECT_EQ(ArgText(e, 0), networks.Text());
  }
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(log_.AnyContains("Network changed"));
  EXPECT_EQ(log_.Containing("Networks: ").size(), 1u);
  // A manager that is gone hears nothing more.
  OnQueue([this] { manager_.reset(); });
  log_.Clear();
  networks.SignalNetworksChanged();
  EXPECT_FALSE(log_.AnyContains("Network changed"));
  SetIceConnectionEngineInfoReader(nullptr);
}

TEST_F(IceConnectionManagerFullTest, TelemetrySessionFollowsTheConnection) {
  AccessNode node = MakeNode("1.1.1.1", "m1");
  node.srtp = false;
  node.sdes = true;
  Make(Nodes({node}));
  Connect();
  TelemetrySessionContext session = GetTelemetrySessionContext(engine_);
  std::string conn_session_id;
  OnQueue([&] { conn_session_id = manager_->conn_session_id(); });
  EXPECT_EQ(session.conn_session_id, conn_session_id);
  EXPECT_FALSE(conn_session_id.empty());
  EXPECT_EQ(session.connection_kind, 2);
  EXPECT_EQ(session.encryption_kind, 3);  // Preset keys, profile 1.
  EXPECT_TRUE(session.media_server_ip.empty());
  const std::string id = channels_->ids().at(0);
  OpenChannel(id);
  NodeAcks(id, SentNamed("CheckConnectivity").at(0).frame.id,
           "CheckConnectivity");
  session = GetTelemetrySessionContext(engine_);
  EXPECT_EQ(session.media_server_ip, "1.1.1.1");
  EXPECT_EQ(session.connection_id, id);
  OnQueue([this] { manager_->StopConnections(); });
  session = GetTelemetrySessionContext(engine_);
  EXPECT_TRUE(session.media_server_ip.empty());
  EXPECT_TRUE(session.connection_id.empty());
  EXPECT_TRUE(session.conn_session_id.empty());
}

TEST_F(ConnectedFullTest, TransportStatsSlowDownAndSpeedUp) {
  int32_t interval = 0;
  bool started = false, valid = false;
  auto read = [&] {
    OnQueue([&] {
      interval = manager_->transport_stats_interval_ms();
      started = manager_->transport_stats_started();
      valid = manager_->state_change_valid();
    });
  };
  read();
  EXPECT_EQ(interval, 1000);
  EXPECT_TRUE(started);
  EXPECT_TRUE(valid);
  receiving_ = true;
  for (int i = 0; i < 6; ++i)
    Advance(1000);
  read();
  EXPECT_EQ(interval, 5000);
  EXPECT_FALSE(started);
  // ICE trouble: fast again, and it stays fast without a new change to
  // connected.
  manager_->OnIceConnectionChange(id_, kIceChannelDisconnected);
  Flush();
  read();
  EXPECT_EQ(interval, 1000);
  EXPECT_TRUE(started);
  EXPECT_FALSE(valid);
  for (int i = 0; i < 7; ++i)
    Advance(1000);
  read();
  EXPECT_EQ(interval, 1000);
  // A second call only clears the flag.
  OnQueue([this] { manager_->LogTransportStats(); });
  read();
  EXPECT_EQ(interval, 1000);
  EXPECT_TRUE(started);
}

TEST_F(IceConnectionManagerFullTest, StatisticsPrintNamesEveryChannel) {
  Make(Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "m2")}));
  Connect();
  Advance(1000);
  EXPECT_EQ(log_.Containing("Connecting channel info 1.1.1.1: ").size(), 1u);
  EXPECT_EQ(log_.Containing("Connecting channel info 2.2.2.2: ").size(), 1u);
  // The channels of the double have no transports.
  EXPECT_EQ(log_.Containing("No dtls transport").size(), 2u);
  const std::string id = channels_->ids().at(0);
  OpenChannel(id);
  NodeAcks(id, SentNamed("CheckConnectivity").at(0).frame.id,
           "CheckConnectivity");
  log_.Clear();
  Advance(2000);
  EXPECT_EQ(log_.Containing("Current p2s channel info 1.1.1.1: ").size(), 1u);
  EXPECT_FALSE(log_.AnyContains("Current p2p channel info"));
}

// The allocator set-up with a real network thread.
TEST_F(IceConnectionManagerFullTest, PortAllocatorProxyFlagsAndRange) {
  struct Case {
    const char* what;
    int32_t proxy_type;  // 0 none.
    bool dual;
    bool has_range;
    uint16_t start;
    uint16_t end;
    int min_port;
    int max_port;
  };
  const Case cases[] = {
      {"socks5 with dual proxy, range applied", 2, true, true, 50000, 50010,
       50000, 50010},
      {"http proxy only, reversed range", 3, false, true, 50010, 50000, 0, 0},
      {"https proxy only, single port", 1, false, true, 5000, 5000, 5000, 5000},
      {"nothing", 0, false, false, 0, 0, 0, 0},
  };
  std::unique_ptr<rtc::Thread> network = rtc::Thread::Create();
  network->Start();
  TwoNetworkManager networks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    settings_.RemoveProxyInfo(1);
    settings_.RemoveProxyInfo(2);
    settings_.RemoveProxyInfo(3);
    if (c.proxy_type != 0) {
      auto proxy = std::make_shared<RtcProxyInfo>();
      proxy->type = c.proxy_type;
      proxy->host = "10.1.2.3";
      proxy->port = 1080;
      proxy->user_name = "alice";
      proxy->password = "SECRETPASS";
      proxy->enable_dual_proxy = c.dual;
      settings_.SetProxyInfo(proxy);
    }
    const Case copy = c;
    SetIceConnectionEngineInfoReader([copy](const EngineContextRef&) {
      IceConnectionEngineInfo info;
      info.has_p2s_port_range = copy.has_range;
      info.p2s_start_port = copy.start;
      info.p2s_end_port = copy.end;
      return info;
    });
    network_manager_ = &networks;
    ICEConnectionManagerDeps deps;
    deps.settings = &settings_;
    deps.network_thread = network.get();
    deps.network_manager = &networks;
    deps.kcp_client_factory = std::make_unique<NoKcpClientFactory>();
    OnQueue([this, &deps] {
      manager_ = std::make_unique<ICEConnectionManager>(engine_, queue_,
                                                        std::move(deps));
    });
    PortAllocator* allocator = nullptr;
    OnQueue([&] { allocator = manager_->port_allocator(); });
    ASSERT_NE(allocator, nullptr);
    uint32_t flags = 0;
    int min_port = -1, max_port = -1, proxy_type = -1;
    bool initialized = false, proxy_dual = true;
    std::string agent, user, password, host;
    network->Invoke<void>(RTC_FROM_HERE, [&] {
      flags = allocator->flags();
      min_port = allocator->min_port();
      max_port = allocator->max_port();
      initialized = allocator->initialized();
      proxy_type = allocator->proxy().type;
      proxy_dual = allocator->proxy().enable_dual_proxy;
      agent = allocator->proxy_agent();
      user = allocator->proxy().username;
      password = allocator->proxy().password.ToText();
      host = allocator->proxy().address.ToString();
    });
    EXPECT_EQ(flags, 0x4140u);
    EXPECT_TRUE(initialized);
    EXPECT_EQ(min_port, c.min_port);
    EXPECT_EQ(max_port, c.max_port);
    if (c.proxy_type == 2) {
      EXPECT_EQ(proxy_type, rtc::PROXY_SOCKS5);
      EXPECT_FALSE(proxy_dual);
      EXPECT_EQ(agent, "proxy");
      EXPECT_EQ(user, "alice");
      EXPECT_EQ(password, "SECRETPASS");
      EXPECT_EQ(host, "10.1.2.3:1080");
      EXPECT_EQ(log_.Containing("Init port-allocator, proxy_host: 10.1.2.3, "
                                "port: 1080, user_name: alice, "
                                "enable_dual_proxy: 1")
                    .size(),
                1u);
    } else {
      EXPECT_EQ(proxy_type, rtc::PROXY_NONE);
      EXPECT_FALSE(log_.AnyContains("Init port-allocator"));
    }
    EXPECT_FALSE(log_.AnyContains("SECRETPASS"));
    EXPECT_EQ(log_.AnyContains(
                  "Ice connection p2s start port: " + std::to_string(c.start) +
                  " end port: " + std::to_string(c.end)),
              c.has_range);
    OnQueue([this] { manager_.reset(); });
  }
  network_manager_ = nullptr;
  settings_.RemoveProxyInfo(2);
  settings_.RemoveProxyInfo(3);
  settings_.RemoveProxyInfo(1);
  SetIceConnectionEngineInfoReader(nullptr);
  network->Stop();
}

// ---- P2P path ---------------------------------------------------------------

class P2PPathTest : public IceConnectionManagerFullTest {
 protected:
  void SetUp() override {
    IceConnectionManagerFullTest::SetUp();
    with_p2p_ = true;
    Make(Nodes({MakeNode("1.1.1.1", "m1")}));
    Connect();
    id_ = channels_->ids().at(0);
    OpenChannel(id_);
    NodeAcks(id_, SentNamed("CheckConnectivity").at(0).frame.id,
             "CheckConnectivity");
  }
  // The server starts a peer attempt.
  void ControlMessage(bool ack_wanted) {
    SignalingFrameMessage control;
    control.compressed = true;
    control.ack_wanted = ack_wanted;
    control.id = 12;
    control.name = "connectionControlMessage";
    control.body = R"({"messageId":"m1","x":"start"})";
    NodeSends(id_, control);
  }
  std::string id_;
};

TEST_F(P2PPathTest, FirstControlMessageMakesTheSessionAfterTheAck) {
  ControlMessage(true);
  ASSERT_EQ(p2p_made_, 1);
  ASSERT_NE(p2p_, nullptr);
  OnQueue([&] {
    EXPECT_EQ(manager_->p2p_session(), p2p_);
    EXPECT_EQ(p2p_->observer, manager_.get());
  });
  EXPECT_EQ(p2p_->calls,
            std::vector<std::string>(
                {"OnSignalingMessage(connectionControlMessage,start)"}));
  // The summary acknowledgement went to the node, and the observer never
  // saw the control message.
  std::vector<SentFrame> acks = SentNamed("connectionControlMessage-res");
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].frame.id, 12u);
  EXPECT_EQ(acks[0].frame.body, R"({"messageId":"m1"})");
  EXPECT_EQ(
      observer_.Count("OnSignalingMessage(connectionControlMessage," +
                      std::string(R"({"messageId":"m1","x":"start"})") + ",0)"),
      0);
  // A second one goes to the same session.
  ControlMessage(false);
  EXPECT_EQ(p2p_made_, 1);
  EXPECT_EQ(p2p_->calls.size(), 2u);
}

TEST_F(P2PPathTest, ChannelTypeRoutesByPeerReadiness) {
  ControlMessage(false);
  struct Case {
    int32_t channel_type;
    bool peer_ready;
    const char* route;  // "server", "peer" or "dropped".
  };
  const Case cases[] = {
      {0, true, "server"},   {-1, true, "server"}, {1, true, "peer"},
      {1, false, "server"},  {2, true, "peer"},    {2, false, "dropped"},
      {5, false, "dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel_type) + " " +
                 (c.peer_ready ? "ready" : "not ready"));
    p2p_->selected = c.peer_ready;
    p2p_->calls.clear();
    const size_t server_before = SentNamed("publish").size();
    bool acked = false;
    OnQueue([&] {
      manager_->SendSignalingMsg(
          "publish", "{\"a\":1}",
          [&acked](const std::string&) { acked = true; }, c.channel_type,
          nullptr);
    });
    const size_t server = SentNamed("publish").size() - server_before;
    const bool peer = !p2p_->calls.empty();
    EXPECT_EQ(server, std::string(c.route) == "server" ? 1u : 0u);
    EXPECT_EQ(peer, std::string(c.route) == "peer");
    if (peer) {
      EXPECT_EQ(p2p_->calls[0], "SendP2PMessage(publish,{\"a\":1},3,1)");
      // The peer path keeps no acknowledgement callback.
      size_t pending = 0;
      OnQueue([&] { pending = manager_->PendingAckCount(); });
      EXPECT_EQ(pending, 0u);
    }
    EXPECT_FALSE(acked);
    OnQueue([&] { manager_->StopConnections(); });
    // Connect again for the next case.
    Connect();
    const std::string next = channels_->ids().back();
    OpenChannel(next);
    NodeAcks(next, SentNamed("CheckConnectivity").back().frame.id,
             "CheckConnectivity");
    id_ = next;
  }
}

TEST_F(P2PPathTest, LeaveRoomAndPeerDisconnectionStopThePeer) {
  ControlMessage(false);
  p2p_->calls.clear();
  p2p_->selected = true;
  OnQueue([&] {
    manager_->SendSignalingMsg("leaveRoom", "{}", nullptr, 1, nullptr);
  });
  // Stopped with "peer_leave"; the message still took the peer path chosen
  // before.
  ASSERT_EQ(p2p_->calls.size(), 2u) << testing::PrintToString(p2p_->calls);
  EXPECT_EQ(p2p_->calls[0], "Stop(4)");
  EXPECT_EQ(p2p_->calls[1].rfind("SendP2PMessage(leaveRoom,", 0), 0u);

  // "userDisconnection" from the server reaches the observer, and stops a
  // selected session.
  p2p_->calls.clear();
  SignalingFrameMessage bye;
  bye.compressed = true;
  bye.name = "userDisconnection";
  bye.body = R"({"userId":"peer"})";
  NodeSends(id_, bye);
  EXPECT_TRUE(p2p_->calls.empty());  // Not selected any more.
  p2p_->selected = true;
  NodeSends(id_, bye);
  EXPECT_EQ(p2p_->calls, std::vector<std::string>({"Stop(4)"}));
  EXPECT_EQ(observer_.Count(
                R"(OnSignalingMessage(userDisconnection,{"userId":"peer"},0))"),
            2);
  // The same from the peer path: channel type 1.
  p2p_->selected = true;
  p2p_->calls.clear();
  OnQueue([&] {
    manager_->OnP2PChannelMessage(
        P2PChannelMessage{"userDisconnection", R"({"userId":"peer"})"});
    manager_->OnP2PChannelMessage(P2PChannelMessage{"onAddStream", "[1]"});
  });
  EXPECT_EQ(p2p_->calls, std::vector<std::string>({"Stop(4)"}));
  EXPECT_EQ(observer_.Count(
                R"(OnSignalingMessage(userDisconnection,{"userId":"peer"},1))"),
            1);
  // A body that is no object is reported and dropped.
  EXPECT_EQ(observer_.Count("OnSignalingMessage(onAddStream,[1],1)"), 0);
  EXPECT_FALSE(log_.Containing("Signaling message error, reason: 11").empty());
}

TEST_F(P2PPathTest, LostServerChannelDetachesTheSession) {
  ControlMessage(false);
  OnQueue([&] {
    manager_->OnServerStartP2P(Json::Value());
    EXPECT_FALSE(manager_->p2p_channel_lost());
  });
  EXPECT_EQ(p2p_->calls.back(), "SetSfuTransport(" + id_ + ")");
  p2p_->calls.clear();
  manager_->OnIceConnectionChange(id_, kIceChannelFailed);
  Flush();
  // Detached when the channel is lost, and again when the retry stops the
  // connections.
  ASSERT_GE(p2p_->calls.size(), 2u);
  EXPECT_EQ(p2p_->calls[0], "Stop(0)");
  EXPECT_EQ(p2p_->calls[1], "SetSfuTransport(none)");
  EXPECT_EQ(p2p_->calls.back(), "SetSfuTransport(none)");
  OnQueue([&] { EXPECT_TRUE(manager_->p2p_channel_lost()); });
  EXPECT_EQ(observer_.Count("OnConnectionInterrupted(0)"), 1);
  // The server stops the peer path: the observer hears it.
  OnQueue([&] { manager_->OnServerStopP2P(); });
  EXPECT_EQ(observer_.Count("OnP2PStopNotice"), 1);
}

TEST_F(P2PPathTest, StopsAndSwitchesReportThePeerMode) {
  ControlMessage(false);
  struct Case {
    const char* what;
    int32_t reason;
    bool selected;
    bool smooth;
    std::vector<std::string> session_calls;
    bool retry;
  };
  const Case cases[] = {
      {"not connected: only the report", 3, false, false, {}, false},
      {"smooth switch back to the server",
       3,
       true,
       true,
       {"SwitchTransport(2)"},
       false},
      // The retry stops the connections, and with them the session's use of
      // the server channel.
      {"ice failed: retry",
       3,
       true,
       false,
       {"Stop(0)", "SetSfuTransport(none)"},
       true},
      {"peer left: no retry", 4, true, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p2p_->selected = c.selected;
    p2p_->smooth = c.smooth;
    p2p_->calls.clear();
    const int stopped = observer_.Count("OnP2PStopped");
    const int interrupted = observer_.Count("OnConnectionInterrupted(2)");
    OnQueue([&] { manager_->OnP2PStopped(c.reason); });
    Flush();
    EXPECT_EQ(observer_.Count("OnP2PStopped"), stopped + 1);
    EXPECT_EQ(p2p_->calls, c.session_calls);
    EXPECT_EQ(observer_.Count("OnConnectionInterrupted(2)"),
              interrupted + (c.retry ? 1 : 0));
  }
  EXPECT_EQ(log_.Containing("Retry connecting, reason: 2, message: Retry "
                            "when p2p stopped")
                .size(),
            1u);

  // Switch requests: reported only when the session switched.
  Advance(300);
  p2p_ = nullptr;
  OnQueue([&] {
    auto* session = static_cast<FakeP2PSession*>(manager_->p2p_session());
    session->calls.clear();
    session->switch_succeeds = false;
    manager_->RequestSwitchToP2P();
    session->switch_succeeds = true;
    manager_->RequestSwitchToP2P();
    manager_->RequestSwitchToSfu();
    EXPECT_EQ(session->calls, std::vector<std::string>({"SwitchTransport(1)",
                                                        "SwitchTransport(1)",
                                                        "SwitchTransport(2)"}));
  });
  Flush();
  EXPECT_EQ(observer_.Count("OnP2PStarted"), 1);
}

TEST_F(P2PPathTest, SessionMessagesGoOverTheServerChannel) {
  ControlMessage(false);
  std::vector<int32_t> codes;
  // From another thread the message is posted to the queue first.
  std::thread other([&] {
    manager_->SendSignalingMessage(
        "internalCustomMessage", R"({"k":1})",
        [&codes](int32_t code) { codes.push_back(code); });
  });
  other.join();
  Flush();
  std::vector<SentFrame> sent = SentNamed("internalCustomMessage");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].frame.ack_wanted);
  NodeAcks(id_, sent[0].frame.id, "internalCustomMessage", R"({"code":7})");
  EXPECT_EQ(codes, std::vector<int32_t>({7}));
}

TEST_F(IceConnectionManagerFullTest, ControlMessageWithoutASessionFactory) {
  Make(Nodes({MakeNode("1.1.1.1", "m1")}));
  Connect();
  const std::string id = channels_->ids().at(0);
  OpenChannel(id);
  SignalingFrameMessage control;
  control.compressed = true;
  control.ack_wanted = true;
  control.id = 3;
  control.name = "onInternalCustomMessage";
  control.body = R"({"messageId":"m2"})";
  NodeSends(id, control);
  // Answered and not handed on; the missing factory is logged.
  EXPECT_EQ(SentNamed("onInternalCustomMessage-res").size(), 1u);
  EXPECT_EQ(
      log_.Containing("InitP2PSession failed: no p2p session factory").size(),
      1u);
  EXPECT_EQ(observer_.calls().back().find("onInternalCustomMessage"),
            std::string::npos);
  OnQueue([&] { EXPECT_EQ(manager_->p2p_session(), nullptr); });
}

TEST_F(P2PPathTest, RtmMessagesTravelRawOrAsJson) {
  ControlMessage(false);
  // The peer's channel, with the messaging callbacks the manager gives it.
  AccessNode peer_node;
  auto peer = std::make_shared<ICEChannel>(nullptr, nullptr, queue_, nullptr,
                                           peer_node, 1, 1, false);
  p2p_->channel = peer;
  OnQueue([&] { manager_->OnIceChannelCreated(peer); });
  struct Case {
    const char* what;
    int32_t channel_type;
    int32_t peer_version;
    int32_t kind;
    bool unreliable;
    bool peer_ready;
    // "json" ("p2p" frame to the node), "segments" ("rtm" frames to the
    // node), "peer json", "peer segments" or "dropped".
    const char* expected;
  };
  const Case cases[] = {
      {"server, reliable only", 0, 3, 0, false, false, "json"},
      {"server, peer ready but type 0", 0, 3, 0, false, true, "json"},
      {"server takes unreliable", 0, 3, 0, true, false, "segments"},
      {"type 1 without the peer", 1, 3, 0, false, false, "json"},
      {"new peer", 1, 3, 0, false, true, "peer segments"},
      {"old peer, raw kind", 2, 2, 100, false, true, "peer segments"},
      {"old peer", 1, 2, 0, false, true, "peer json"},
      {"peer only, not ready", 2, 3, 0, false, false, "dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(config_mutex_);
      config_.kcp.kcp_enable_p2s_unreliable_msg = c.unreliable;
    }
    p2p_->selected = c.peer_ready;
    p2p_->calls.clear();
    const size_t json_before = SentNamed("p2p").size();
    const size_t segments_before = SentNamed("rtm").size();
    auto request = std::make_shared<P2pRequest>();
    request->from = "u1";
    request->to = "u2";
    request->msg = std::string("\x01\x02", 2);
    request->binary = true;
    request->message_config = 1;
    request->reserved = c.kind;
    OnQueue(
        [&] { manager_->SendRtmMsg(c.channel_type, c.peer_version, request); });
    Flush();
    const std::vector<SentFrame> json = SentNamed("p2p");
    const size_t segments = SentNamed("rtm").size() - segments_before;
    const std::string expected = c.expected;
    EXPECT_EQ(json.size() - json_before, expected == "json" ? 1u : 0u);
    EXPECT_EQ(segments > 0, expected == "segments");
    if (expected == "json") {
      Json::Value body;
      ASSERT_TRUE(Json::Reader().parse(json.back().frame.body, body));
      EXPECT_EQ(body["msg"].asString(), "AQI=");
      EXPECT_EQ(body["to"].asString(), "u2");
      // Category 2, neither compressed nor encrypted.
      EXPECT_EQ(json.back().frame.category, 2);
      EXPECT_FALSE(json.back().frame.compressed);
    }
    bool peer_json = false;
    bool peer_segments = false;
    for (const std::string& call : p2p_->calls) {
      if (call.rfind("SendP2PMessage(p2p,", 0) == 0) {
        peer_json = true;
        EXPECT_NE(call.find("\"msg\":\"AQI=\""), std::string::npos) << call;
        EXPECT_EQ(call.substr(call.size() - 5), ",3,2)") << call;
      }
      if (call.rfind("SendP2PMessage(rtm,", 0) == 0)
        peer_segments = true;
    }
    EXPECT_EQ(peer_json, expected == "peer json");
    EXPECT_EQ(peer_segments, expected == "peer segments");
    // The shared request is never changed.
    EXPECT_EQ(request->msg, std::string("\x01\x02", 2));
  }
  EXPECT_EQ(log_.Containing("SendRtmMsg p2p channel is not ready.").size(), 1u);
  EXPECT_EQ(log_.Containing("SendRtmMsg channel type : 0, p2p_peer_rtm_version "
                            ": 3, config : 1, raw : not_raw, type: p2s")
                .size(),
            2u);
  EXPECT_EQ(log_.Containing("raw : raw, type: p2p").size(), 2u);
  // Another request than a peer message is not sent.
  const size_t frames = Sent().size();
  OnQueue([&] {
    manager_->SendRtmMsg(0, 3, std::make_shared<CustomMessageRequest>());
  });
  EXPECT_EQ(Sent().size(), frames);
  // Without a server channel nothing goes anywhere.
  OnQueue([&] { manager_->StopConnections(); });
  p2p_->calls.clear();
  OnQueue([&] { manager_->SendRtmMsg(1, 3, std::make_shared<P2pRequest>()); });
  EXPECT_TRUE(p2p_->calls.empty());
  EXPECT_EQ(Sent().size(), frames);
}

TEST_F(P2PPathTest, SignalingTransportPrefersThePeerPath) {
  ControlMessage(false);
  p2p_->calls.clear();
  // The channels of the double have no DTLS transport; a wrong id has
  // none either.
  OnQueue([&] {
    EXPECT_EQ(manager_->GetSignalingTransport(id_), nullptr);
    EXPECT_EQ(manager_->GetSignalingTransport("other"), nullptr);
  });
  EXPECT_EQ(p2p_->calls, std::vector<std::string>({"TakeTransportForSwitch",
                                                   "TakeTransportForSwitch"}));
  EXPECT_FALSE(GetTelemetrySessionContext(engine_).peer_mode);

  // The session asked for the switch: its transport is handed out, from
  // the queue and from another thread alike, and the peer mode is on.
  auto direct = std::make_shared<DtlsTransport>(
      std::make_unique<dtls_test::QueuedIceTransport>("direct"));
  p2p_->holder = std::make_shared<ChannelTransportHolder>(direct);
  OnQueue([&] { EXPECT_EQ(manager_->GetSignalingTransport(id_), direct); });
  std::shared_ptr<DtlsTransportInternal> from_other;
  std::thread other(
      [&] { from_other = manager_->GetSignalingTransport("any id"); });
  other.join();
  EXPECT_EQ(from_other, direct);
  Flush();
  EXPECT_TRUE(GetTelemetrySessionContext(engine_).peer_mode);
  EXPECT_EQ(observer_.Count("OnP2PStarted"), 2);

  // A stop of the session turns it off again.
  OnQueue([&] { manager_->OnP2PStopped(4); });
  Flush();
  EXPECT_FALSE(GetTelemetrySessionContext(engine_).peer_mode);
}

TEST_F(P2PPathTest, StatisticsCoverThePeerChannel) {
  ControlMessage(false);
  p2p_->channel = std::make_shared<ICEChannel>(
      nullptr, nullptr, queue_, nullptr, MakeNode("9.9.9.9", "p"), 1, 1, false);
  log_.Clear();
  Advance(2000);
  EXPECT_EQ(log_.Containing("Current p2p channel info: 9.9.9.9: ").size(), 1u);
  EXPECT_EQ(log_.Containing("Current p2s channel info 1.1.1.1: ").size(), 1u);
  // The transport statistics ask the session for its connections' families
  // on each run.
  EXPECT_GE(p2p_->composition_checks.load(), 1);
  const int checks = p2p_->composition_checks.load();
  Advance(5000);
  EXPECT_GT(p2p_->composition_checks.load(), checks);
}

TEST_F(P2PPathTest, SessionArgumentsFromEngineAndSettings) {
  SetIceConnectionEngineInfoReader([](const EngineContextRef&) {
    IceConnectionEngineInfo info;
    info.has_local_port_range = true;
    info.local_start_port = 40000;
    info.local_end_port = 40100;
    info.require_p2p = true;
    return info;
  });
  ControlMessage(false);
  SetIceConnectionEngineInfoReader(nullptr);
  ASSERT_EQ(p2p_made_, 1);
  EXPECT_EQ(p2p_args_.start_port, 40000);
  EXPECT_EQ(p2p_args_.end_port, 40100);
  EXPECT_TRUE(p2p_args_.host_candidates_only);
  EXPECT_EQ(p2p_args_.app_id, "icm_app");
  // The node asks for DTLS-SRTP; the manager's simulated clock and timers
  // go along.
  EXPECT_TRUE(p2p_args_.node_secure);
  EXPECT_TRUE(p2p_args_.post_delayed);
  EXPECT_TRUE(p2p_args_.steady_ms);
  EXPECT_EQ(log_.Containing("Ice connection start port: 40000 end port: 40100")
                .size(),
            1u);
}

TEST_F(P2PPathTest, ConnectReportsThePeerModeOff) {
  ControlMessage(false);
  OnQueue([&] { manager_->RequestSwitchToP2P(); });
  Flush();
  EXPECT_TRUE(GetTelemetrySessionContext(engine_).peer_mode);
  const int stopped = observer_.Count("OnP2PStopped");
  Connect();
  Flush();
  EXPECT_FALSE(GetTelemetrySessionContext(engine_).peer_mode);
  EXPECT_EQ(observer_.Count("OnP2PStopped"), stopped + 1);
}

// The built-in factory makes the real session from the manager's
// arguments.
TEST(DefaultP2PSessionFactoryTest, MakesTheSessionFromTheArguments) {
  std::unique_ptr<rtc::Thread> network = rtc::Thread::CreateWithSocketServer();
  network->Start();
  auto queue = std::make_shared<TaskQueue>(-1, "p2p_factory_test");
  queue->Start();
  allocator_test_util::FakeNetworkManager networks;
  networks.Add("lo0", "127.0.0.1");
  ICEChannelFactory channel_factory;
  SignalingFrameCodec codec;
  P2PSessionArgs args;
  args.channel_factory = &channel_factory;
  args.network_manager = &networks;
  args.signaling_queue = queue;
  args.network_thread = network.get();
  args.frame_codec = &codec;
  args.stun_servers["127.0.0.1"] = 3478;
  args.host_candidates_only = true;
  args.start_port = 40000;
  args.end_port = 40100;
  args.app_id = "app";
  P2PSessionFactoryFunction factory = MakeDefaultP2PSessionFactory();
  ASSERT_TRUE(queue->PostTaskAndWait(
      SourceLocation("ice_connection_manager_full_test", __LINE__), [&] {
        std::unique_ptr<P2PSessionInterface> made = factory(args);
        auto* session = dynamic_cast<P2PSession*>(made.get());
        ASSERT_NE(session, nullptr);
        EXPECT_TRUE(session->IsClosed());
        PortAllocator* allocator = session->port_allocator();
        ASSERT_NE(allocator, nullptr);
        EXPECT_EQ(allocator->min_port(), 40000);
        EXPECT_EQ(allocator->max_port(), 40100);
        EXPECT_EQ(allocator->candidate_filter(), 1u);
        EXPECT_EQ(allocator->stun_servers().count(
                      rtc::SocketAddress("127.0.0.1", 3478)),
                  1u);
        // Not started: the session has no channel, so no holder either.
        EXPECT_EQ(session->TakeTransportForSwitch(), nullptr);
        made.reset();
      }));
  queue->Stop(false);
  network->Stop();
}

// ---- Data model, names and the connectivity-check body -------------------

TEST(IceEventNamesTest, TablesByIndex) {
  struct Case {
    int32_t index;
    const char* access_event;
    const char* ice_event;
  };
  const Case cases[] = {
      {kHttpRequestEvent, "http request", "ice_start"},
      {kHttpResponseEvent, "http response", "ice_connected"},
      {kKcpResponseEvent, "kcp response", "datachannel_send_ping"},
      {kQuicResponseEvent, "quic response", "ice_failed"},
      {kTimeoutEvent, "", "timeout"},
      {kRequestBlockedEvent, "", "request_blocked"},
      {kIceConnectEventKindCount, "", ""},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(GetAccessEventTypeName(c.index), c.access_event) << c.index;
    EXPECT_STREQ(IceConnectEventKindName(c.index), c.ice_event) << c.index;
  }
}

TEST_F(IceConnectionManagerFullTest, ConstructionReservesIdsAndReadsConfig) {
  config_.interruptStateConfig.interrupted_state_threshold = 5000;
  config_.interruptStateConfig.connected_state_threshold = 4999;
  config_.transportStatsFreq.transport_stats_freq_high = 700;
  Make();
  OnQueue([&] {
    const int64_t ids[] = {manager_->ice_timeout_task_id(),
                           manager_->monitor_task_id(),
                           manager_->transport_stats_task_id()};
    EXPECT_EQ(std::set<int64_t>(std::begin(ids), std::end(ids)).size(), 3u);
    for (int64_t id : ids)
      EXPECT_GE(id, 0);
    EXPECT_EQ(manager_->monitor_interval_ms(), 1000);
    EXPECT_EQ(manager_->interrupted_threshold(), 5000);
    // Whole seconds, rounded down.
    EXPECT_EQ(manager_->connected_threshold_s(), 4u);
    EXPECT_EQ(manager_->transport_stats_interval_ms(), 700);
    EXPECT_EQ(manager_->connect_count(), 0);
    EXPECT_EQ(manager_->next_message_id(), 0u);
    EXPECT_EQ(manager_->recovery_count(), 0);
    EXPECT_EQ(manager_->update_cache_timeout_ms(), 1800000);
    EXPECT_EQ(manager_->print_stats_interval_ms(), 2000);
    for (size_t section = 0; section < 5; ++section)
      EXPECT_TRUE(manager_->first_answer(section)) << section;
    EXPECT_FALSE(manager_->first_answer(5));
    EXPECT_FALSE(manager_->cloud_proxy_enabled());
    EXPECT_EQ(manager_->multi_link_config(), nullptr);
    EXPECT_EQ(manager_->last_multi_link_config(), nullptr);
    EXPECT_TRUE(manager_->report_requests().empty());
    EXPECT_TRUE(manager_->access_status_codes().empty());
    // The current channel is readable while the mutex is held here.
    std::lock_guard<std::recursive_mutex> lock(manager_->channel_mutex());
    EXPECT_EQ(manager_->GetSecurityMode(), 0);
    EXPECT_EQ(manager_->GetConnectionId(), "");
  });
}

TEST_F(IceConnectionManagerFullTest, ConnectCountsAttemptsAndStartTimes) {
  config_.clientTimeoutConfig.update_cache_timeout = 900000;
  config_.clientTimeoutConfig.print_stats_interval = 999;  // Out of range.
  Make(Nodes({MakeNode("1.1.1.1", "m1")}));
  Advance(5000);
  const int64_t start_ms = timer_.now_ms();
  Connect();
  OnQueue([&] {
    EXPECT_EQ(manager_->connect_count(), 1);
    EXPECT_FALSE(manager_->is_reconnect());
    EXPECT_TRUE(manager_->is_cache());
    EXPECT_FALSE(manager_->is_stale_cache());
    EXPECT_EQ(manager_->connect_start_ms(), start_ms);
    EXPECT_EQ(manager_->get_access_start_ms(), start_ms);
    EXPECT_EQ(manager_->current_open_index(), 0);
    EXPECT_EQ(manager_->update_cache_timeout_ms(), 900000);
    EXPECT_EQ(manager_->print_stats_interval_ms(), 2000);
  });
  Advance(300);
  OnQueue([&] { manager_->Retry(kReasonIceFailed, "test", true); });
  Advance(0);
  OnQueue([&] {
    EXPECT_EQ(manager_->connect_count(), 2);
    EXPECT_TRUE(manager_->is_reconnect());
    EXPECT_EQ(manager_->connect_start_ms(), start_ms + 300);
    // The second OpenChannels since the last confirmed connection.
    EXPECT_EQ(manager_->current_open_index(), 1);
  });
  EXPECT_EQ(observer_.Count("OnReconnecting"), 1);
}

// The check of a channel opened from expired cached nodes, with a KCP mtu
// other than 1192 and a multi-link configuration: every optional member, in
// order; the first acknowledgement wins, the second releases its channel.
TEST_F(IceConnectionManagerFullTest, CheckBodyWithStrictCheckMtuAndMultiLink) {
  config_.kcp.kcp_mtu = 1200;
  config_.ice.enable_try_connect_invalid_nodes = true;
  AccessNodeList expired =
      Nodes({MakeNode("1.1.1.1", "m1"), MakeNode("2.2.2.2", "m2")});
  expired.updateTs = kWallMs / 1000 - 3600;  // An hour old, ttl 600.
  Make(expired);
  CellularEnhancementConfig multi_link;
  multi_link.audio.present = true;
  multi_link.audio.value = true;
  multi_link.origin = 1;
  OnQueue([&] { manager_->SetMultiLinkConfig(multi_link); });
  Connect();
  OnQueue([&] {
    EXPECT_TRUE(manager_->is_stale_cache());
    EXPECT_TRUE(manager_->is_cache());
    ASSERT_NE(manager_->multi_link_config(), nullptr);
    EXPECT_EQ(*manager_->multi_link_config(), multi_link);
  });
  std::vector<std::string> ids = channels_->ids();
  ASSERT_EQ(ids.size(), 2u);
  OpenChannel(ids[0]);
  OpenChannel(ids[1]);
  std::vector<SentFrame> checks = SentNamed("CheckConnectivity");
  ASSERT_EQ(checks.size(), 2u);
  for (const SentFrame& check : checks) {
    EXPECT_EQ(check.frame.body, "{\"ts\":" + std::to_string(kWallMs) +
                                    ",\"needStrictCheck\":true,\"mtu\":1200,"
                                    "\"MultiLinkConfig\":{\"audio\":true}}");
  }
  EXPECT_EQ(log_.Containing("CheckChannelConnectivity needStrictCheck").size(),
            2u);
  OnQueue([&] {
    // Both checks wait for their acknowledgements under their ids.
    EXPECT_EQ(manager_->pending_acks().size(), 2u);
    EXPECT_EQ(manager_->pending_acks().count(checks[0].frame.id), 1u);
    EXPECT_EQ(manager_->next_message_id(), checks[1].frame.id + 1);
  });
  NodeAcks(ids[0], checks[0].frame.id, "CheckConnectivity");
  NodeAcks(ids[1], checks[1].frame.id, "CheckConnectivity");
  OnQueue([&] {
    EXPECT_TRUE(manager_->connected());
    EXPECT_EQ(manager_->GetConnectionId(), ids[0]);
    EXPECT_EQ(manager_->channel_count(), 0u);
    EXPECT_TRUE(manager_->pending_acks().empty());
    EXPECT_EQ(manager_->contexts().at(ids[1]).message, "success");
  });
  // One connected event; the loser's acknowledgement makes none.
  EXPECT_EQ(log_.Containing("pre connection event: connected").size(), 1u);
  EXPECT_EQ(observer_.Count("OnConnected(" + ids[1] + ")"), 0);
}

TEST_F(IceConnectionManagerFullTest, FreshNodesAndDefaultMtuSendPlainCheck) {
  Make(Nodes({MakeNode("1.1.1.1", "m1")}));
  Connect();
  const std::string id = channels_->ids().at(0);
  OpenChannel(id);
  std::vector<SentFrame> checks = SentNamed("CheckConnectivity");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].frame.body, "{\"ts\":" + std::to_string(kWallMs) + "}");
}

TEST_F(HttpsAccessTest, AccessBodyCarriesTheOverseaFlag) {
  SetIceConnectionEngineInfoReader([](const EngineContextRef&) {
    IceConnectionEngineInfo info;
    info.oversea = true;
    return info;
  });
  StartServers({"ok=ok.json"});
  Make();
  Connect();
  const bool answered = WaitForAnswers();
  SetIceConnectionEngineInfoReader(nullptr);
  ASSERT_TRUE(answered);
  std::istringstream lines(server_.requests());
  std::string line;
  int bodies = 0;
  while (std::getline(lines, line)) {
    Json::Value entry, body;
    ASSERT_TRUE(Json::Reader().parse(line, entry));
    ASSERT_TRUE(Json::Reader().parse(entry["body"].asString(), body));
    EXPECT_TRUE(body["isOversea"].asBool());
    ++bodies;
  }
  EXPECT_EQ(bodies, 1);
  OnQueue([&] {
    // The nodes section was answered; the next answer of it is not first.
    EXPECT_FALSE(manager_->first_answer(2));
    // The codes of a fan-out are judged once all of it answered.
    EXPECT_TRUE(manager_->access_status_codes().empty());
  });
}

// Two endpoints answer with different nodes: the first answer processed
// fills the nodes section, the later one leaves it alone.
TEST_F(HttpsAccessTest, FirstAnswerOfASectionWins) {
  std::string second = kAnswerOk;
  const size_t at = second.find("7.7.7.7");
  ASSERT_NE(at, std::string::npos);
  second.replace(at, 7, "8.8.8.8");
  dir_.Write("ok8.json", second);
  StartServers({"ok=ok.json", "ok=ok8.json"});
  Make();
  Connect();
  ASSERT_TRUE(WaitForAnswers());
  std::vector<LogLine> answers =
      log_.Containing("type: http response, elapse:");
  ASSERT_EQ(answers.size(), 2u);
  const std::string first_port = std::to_string(server_.port(0));
  const bool seven_first =
      answers[0].text.find(":" + first_port + "/") != std::string::npos;
  OnQueue([&] {
    const AccessNodeList& nodes = manager_->access_cache()->GetNodes();
    ASSERT_EQ(nodes.nodes.size(), 1u);
    ASSERT_EQ(nodes.nodes[0].publicIPs.size(), 1u);
    EXPECT_EQ(nodes.nodes[0].publicIPs[0].ip,
              seven_first ? "7.7.7.7" : "8.8.8.8");
  });
}

}  // namespace ice_connection_manager_full_test
}  // namespace vexo
