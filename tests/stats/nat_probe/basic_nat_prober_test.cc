#include "stats/nat_probe/basic_nat_prober.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/stats/nat_probe/nat_probe_test_support.h"

namespace vexo {
namespace nat_probe_test {

class NatProberTest : public NatProbeFixture {
 protected:
  void SetUp() override {
    NatProbeFixture::SetUp();
    networks_.AddNetwork("10.20.30.40");
    prober_ = std::make_shared<BasicNatProber>(
        queue_.get(), network_.get(), &networks_, socket_factory_.get());
    auto factory = std::make_unique<TimedSessionFactory>(
        queue_.get(), network_.get(), timer_.get());
    factory_ = factory.get();
    prober_->SetSessionFactory(std::move(factory));
    KeepOnQueue(prober_);
  }
  void TearDown() override {
    // The last reference goes on the queue, while the threads still run.
    prober_.reset();
    NatProbeFixture::TearDown();
  }

  NatProbeConfig Config(uint16_t min_port = 0, uint16_t max_port = 0) {
    NatProbeConfig config;
    config.server = server_->Info();
    config.min_port = min_port;
    config.max_port = max_port;
    config.probe_mode = 2;
    config.timeout_ms = 5000;
    return config;
  }

  void StartWith(const NatProbeConfig& config) {
    OnQueue([&] {
      prober_->SetConfig(config);
      prober_->SetObserver(observer_.get());
      prober_->Start();
    });
  }

  bool BothResults() {
    return WaitUntil([&] {
      return !observer_->filter().empty() && !observer_->mapping().empty();
    });
  }

  FakeNetworkManager networks_;
  std::shared_ptr<BasicNatProber> prober_;
  TimedSessionFactory* factory_ = nullptr;
};

TEST_F(NatProberTest, BothProbesReportThroughTheObserver) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("adf", "apdm"));
  StartWith(Config());
  ASSERT_TRUE(WaitUntil([&] { return !observer_->mapping().empty(); }));
  // The filter waits for its timeout after the alternate port's answer.
  ASSERT_TRUE(WaitUntil(
      [&] { return log.Count(" recv changePort binding response") == 1; }));
  EXPECT_TRUE(observer_->filter().empty());
  timer_->AdvanceMs(5000);
  ASSERT_TRUE(BothResults());
  EXPECT_EQ(kNatMappingAddressPortDependent, observer_->mapping()[0].type);
  EXPECT_EQ(kNatFilterAddressDependent, observer_->filter()[0].type);
  EXPECT_TRUE(observer_->all_on_queue());
  // Two sockets: the mapping probe on the first, the filter on the second.
  ASSERT_NE(nullptr, prober_->socket1());
  ASSERT_NE(nullptr, prober_->socket2());
  EXPECT_EQ(prober_->socket1()->GetLocalAddress().port(),
            observer_->mapping()[0].local_address.port());
  EXPECT_EQ(prober_->socket2()->GetLocalAddress().port(),
            observer_->filter()[0].local_address.port());
  EXPECT_EQ(std::vector<rtc::IPAddress>{Ip("10.20.30.40")},
            prober_->local_addresses());
}

// A server answering every change request from its primary address: the
// whole prober must not report an endpoint-independent filter.
TEST_F(NatProberTest, ServerIgnoringTheChangeRequestIsNotEndpointIndependent) {
  LogCapture log;
  ASSERT_TRUE(server_->Mode("ignore", "eim"));
  StartWith(Config());
  ASSERT_TRUE(WaitUntil([&] { return !observer_->mapping().empty(); }));
  ASSERT_TRUE(
      WaitUntil([&] { return log.Count(" drop probe response from ") >= 2; }));
  timer_->AdvanceMs(5000);
  ASSERT_TRUE(BothResults());
  EXPECT_EQ(kNatFilterAddressPortDependent, observer_->filter()[0].type);
  EXPECT_EQ(kNatMappingEndpointIndependent, observer_->mapping()[0].type);
}

TEST_F(NatProberTest, SinglePortIsSharedByBothProbes) {
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  const uint16_t port =
      static_cast<uint16_t>(ice_peer_process::FreeLoopbackPort(true));
  StartWith(Config(port, port));
  ASSERT_TRUE(BothResults());
  EXPECT_TRUE(prober_->initialized());
  EXPECT_EQ(nullptr, prober_->socket2());
  ASSERT_NE(nullptr, prober_->socket1());
  EXPECT_EQ(port, prober_->socket1()->GetLocalAddress().port());
  EXPECT_EQ(port, observer_->filter()[0].local_address.port());
  EXPECT_EQ(port, observer_->mapping()[0].local_address.port());
  EXPECT_EQ(factory_->mapping_sockets, factory_->filter_sockets);
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
  EXPECT_EQ(kNatMappingEndpointIndependent, observer_->mapping()[0].type);
}

// A UDP port held on the any-address for the time of a test.
class NatProberHeldPort {
 public:
  // Holds `port`, or a free one when 0.
  explicit NatProberHeldPort(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    held_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~NatProberHeldPort() { close(fd_); }
  bool held() const { return held_; }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  uint16_t port_ = 0;
};

TEST_F(NatProberTest, SocketFailuresReportAnError) {
  // Two adjacent ports: the upper one held, the lower one free.
  std::unique_ptr<NatProberHeldPort> upper;
  uint16_t lower = 0;
  for (int attempt = 0; attempt < 100 && !upper; ++attempt) {
    NatProberHeldPort probe(0);
    const uint16_t p = probe.port();
    if (p < 2 || p == 65535)
      continue;
    auto held = std::make_unique<NatProberHeldPort>(p + 1);
    if (!held->held())
      continue;
    lower = p;
    upper = std::move(held);
  }
  ASSERT_TRUE(upper);
  const struct {
    uint16_t min_port;
    uint16_t max_port;
  } cases[] = {
      // The maximum below the minimum binds nothing.
      {5001, 5000},
      // A single fixed port that is taken.
      {upper->port(), upper->port()},
      // Two ports of which one is free: the second socket cannot bind.
      {lower, upper->port()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min_port) + ".." +
                 std::to_string(c.max_port));
    LogCapture log;
    auto observer = std::make_unique<RecordingObserver>(queue_.get());
    OnQueue([&] {
      prober_->SetConfig(Config(c.min_port, c.max_port));
      prober_->SetObserver(observer.get());
      prober_->Start();
    });
    EXPECT_EQ(std::vector<std::string>{"Create socket failed"},
              observer->errors());
    EXPECT_TRUE(observer->all_on_queue());
    EXPECT_FALSE(prober_->initialized());
    EXPECT_EQ(nullptr, prober_->socket1());
    EXPECT_EQ(nullptr, prober_->socket2());
    std::vector<LogRecord> lines = log.Matching(" create probe sockets failed");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(prober_->ToString() + " create probe sockets failed",
              lines[0].text);
    EXPECT_EQ(kEngineLogError, lines[0].severity);
    EXPECT_EQ("Initialize", lines[0].function);
    EXPECT_EQ("Conn", lines[0].tag);
    // No session was made.
    EXPECT_TRUE(factory_->mapping_sockets.empty());
  }
  EXPECT_EQ(0u, prober_->ToString().find("NatProber(0x"));
}

TEST_F(NatProberTest, StartTwiceOnlyTheSecondPairReports) {
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  OnQueue([&] {
    prober_->SetConfig(Config());
    prober_->SetObserver(observer_.get());
    prober_->Start();
    prober_->Start();
  });
  ASSERT_TRUE(BothResults());
  OnQueue([] {});
  timer_->AdvanceMs(60000);
  OnQueue([] {});
  ASSERT_EQ(1u, observer_->filter().size());
  ASSERT_EQ(1u, observer_->mapping().size());
  ASSERT_EQ(2u, factory_->mapping_sockets.size());
  EXPECT_EQ(prober_->socket1()->GetLocalAddress().port(),
            observer_->mapping()[0].local_address.port());
  EXPECT_EQ(prober_->socket2()->GetLocalAddress().port(),
            observer_->filter()[0].local_address.port());
}

TEST_F(NatProberTest, StopEndsBothProbesSilently) {
  ASSERT_TRUE(server_->Mode("silent"));
  StartWith(Config());
  ASSERT_TRUE(WaitUntil([&] { return server_->Counts().plain >= 2; }));
  EXPECT_EQ(2u, timer_->pending());
  OnQueue([&] { prober_->Stop(); });
  EXPECT_FALSE(prober_->initialized());
  EXPECT_EQ(nullptr, prober_->socket1());
  EXPECT_EQ(nullptr, prober_->socket2());
  EXPECT_TRUE(prober_->local_addresses().empty());
  EXPECT_EQ(0u, timer_->pending());
  timer_->AdvanceMs(60000);
  OnQueue([] {});
  EXPECT_TRUE(observer_->filter().empty());
  EXPECT_TRUE(observer_->mapping().empty());
}

// The observer may stop the prober from inside a result.
TEST_F(NatProberTest, ObserverMayStopTheProberInsideAResult) {
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  observer_->set_on_filter([this] { prober_->Stop(); });
  StartWith(Config());
  ASSERT_TRUE(WaitUntil([&] { return !observer_->filter().empty(); }));
  OnQueue([] {});
  EXPECT_FALSE(prober_->initialized());
  EXPECT_TRUE(observer_->mapping().size() <= 1u);
}

// The observer may also drop the prober from inside a result or an error.
TEST_F(NatProberTest, ObserverMayDropTheProberInsideACallback) {
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  const struct {
    uint16_t min_port;
    uint16_t max_port;
    bool error;
  } cases[] = {{0, 0, false}, {5001, 5000, true}};
  for (const auto& c : cases) {
    auto observer = std::make_unique<RecordingObserver>(queue_.get());
    std::shared_ptr<BasicNatProber> holder = std::make_shared<BasicNatProber>(
        queue_.get(), network_.get(), &networks_, socket_factory_.get());
    bool dropped = false;
    auto drop = [&] {
      holder.reset();
      dropped = true;
    };
    observer->set_on_filter(drop);
    observer->set_on_error(drop);
    OnQueue([&] {
      holder->SetConfig(Config(c.min_port, c.max_port));
      holder->SetObserver(observer.get());
      holder->Start();
    });
    ASSERT_TRUE(WaitUntil([&] {
      return c.error ? !observer->errors().empty()
                     : !observer->filter().empty();
    }));
    OnQueue([] {});
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(observer->mapping().empty() || !c.error);
  }
}

TEST_F(NatProberTest, EmptyNetworkListTreatsTheHostAsBehindNat) {
  FakeNetworkManager no_networks;
  auto prober = std::make_shared<BasicNatProber>(
      queue_.get(), network_.get(), &no_networks, socket_factory_.get());
  KeepOnQueue(prober);
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  OnQueue([&] {
    prober->SetConfig(Config());
    prober->SetObserver(observer_.get());
    prober->Start();
  });
  ASSERT_TRUE(BothResults());
  EXPECT_TRUE(prober->local_addresses().empty());
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
  EXPECT_EQ(kNatMappingEndpointIndependent, observer_->mapping()[0].type);
  OnQueue([&] { prober->Stop(); });
}

TEST_F(NatProberTest, HostWithTheReflexiveAddressIsNotBehindNat) {
  networks_.AddNetwork("127.0.0.1");
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  StartWith(Config());
  ASSERT_TRUE(BothResults());
  EXPECT_EQ(kNatFilterNone, observer_->filter()[0].type);
  EXPECT_EQ(kNatMappingNone, observer_->mapping()[0].type);
}

TEST_F(NatProberTest, FactoryMakesAProberWithTheDefaultSessions) {
  std::unique_ptr<NatProberFactory> factory = CreateNatProberFactory();
  std::shared_ptr<NatProber> prober = factory->Create(
      queue_, network_.get(), &networks_, socket_factory_.get());
  factory.reset();
  KeepOnQueue(prober);
  ASSERT_NE(nullptr, dynamic_cast<BasicNatProber*>(prober.get()));
  ASSERT_TRUE(server_->Mode("eif", "eim"));
  OnQueue([&] {
    prober->SetConfig(Config());
    prober->SetObserver(observer_.get());
    prober->Start();
  });
  ASSERT_TRUE(BothResults());
  EXPECT_EQ(kNatFilterEndpointIndependent, observer_->filter()[0].type);
}

TEST(NatProbeConfigTest, TextFormAndValidity) {
  NatProbeConfig config;
  EXPECT_FALSE(IsValidNatProbeConfig(config));
  EXPECT_EQ(
      "NatProbeConfig: {Probe server info: {IPs: [,], Ports: [0,0]}, port "
      "range: [0,0], probe timeout: 0}",
      NatProbeConfigText(config));
  config.server = {"10.0.0.1", "10.0.0.2", 3478, 3479};
  config.min_port = 50000;
  config.max_port = 50010;
  config.timeout_ms = 5000;
  EXPECT_TRUE(IsValidNatProbeConfig(config));
  EXPECT_EQ(
      "NatProbeConfig: {Probe server info: {IPs: [10.0.0.1,10.0.0.2], Ports: "
      "[3478,3479]}, port range: [50000,50010], probe timeout: 5000}",
      NatProbeConfigText(config));
  const struct {
    const char* primary_ip;
    const char* alternate_ip;
    uint16_t primary_port;
    uint16_t alternate_port;
  } invalid[] = {{"", "10.0.0.2", 1, 2},
                 {"10.0.0.1", "", 1, 2},
                 {"10.0.0.1", "10.0.0.2", 0, 2},
                 {"10.0.0.1", "10.0.0.2", 1, 0}};
  for (const auto& c : invalid) {
    config.server = {c.primary_ip, c.alternate_ip, c.primary_port,
                     c.alternate_port};
    EXPECT_FALSE(IsValidNatProbeConfig(config)) << NatProbeConfigText(config);
  }
}

TEST(NatProbeConfigTest, TypeNames) {
  const struct {
    int32_t type;
    const char* name;
  } cases[] = {{0, "Unknown"},
               {1, "None"},
               {2, "EndpointIndependent"},
               {3, "AddressDependent"},
               {4, "AddressPortDependent"},
               {5, "Unknown"},
               {-1, "Unknown"}};
  for (const auto& c : cases)
    EXPECT_STREQ(c.name, NatTypeName(c.type)) << c.type;
}

}  // namespace nat_probe_test
}  // namespace vexo
