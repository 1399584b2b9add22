// A P2P session made without a prober and without a prober factory probes
// with the engine's own NAT prober: its configuration is logged and a STUN
// binding request reaches the probe server, here two UDP sockets of the
// test on 127.0.0.1 and 127.0.0.2 with ports from the kernel.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/thread.h"
#include "room/p2p/p2p_session.h"
#include "room/signaling/signaling_frame_codec.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/pc/ports/basic_port_allocator_test_util.h"

namespace vexo {
namespace p2p_session_default_prober_test {

class QuietObserver : public P2PSessionObserver {
 public:
  void OnP2PStopped(int32_t) override {}
  void RequestSwitchToP2P() override {}
  void RequestSwitchToSfu() override {}
  void OnIceChannelCreated(std::shared_ptr<ICEChannel>) override {}
  void SendSignalingMessage(const std::string&,
                            const std::string&,
                            std::function<void(int32_t)>) override {}
  void OnP2PChannelMessage(const P2PChannelMessage&) override {}
  void OnServerStopP2P() override {}
  void OnServerStartP2P(const Json::Value&) override {}
};

class IdleHolder : public TransportHolder {
 public:
  bool IsReady() const override { return false; }
  void HandOverTo(TransportHolder*) override {}
  void Activate(int32_t) override {}
  IceTransportInternal* GetIceTransport() override { return nullptr; }
};

// A UDP socket bound to `ip` with a port from the kernel; -1 on failure.
int BindProbeServer(const char* ip, uint16_t* port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &addr.sin_addr);
  socklen_t len = sizeof(addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Whether a STUN message (magic cookie 0x2112A442) arrives on either socket
// within the bound.
bool StunRequestArrives(int a, int b) {
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  if (poll(fds, 2, 10000) <= 0)
    return false;
  for (const pollfd& p : fds) {
    if (!(p.revents & POLLIN))
      continue;
    uint8_t buf[1500];
    const ssize_t n = recv(p.fd, buf, sizeof(buf), 0);
    const uint8_t cookie[4] = {0x21, 0x12, 0xA4, 0x42};
    if (n >= 20 && memcmp(buf + 4, cookie, 4) == 0)
      return true;
  }
  return false;
}

class P2PSessionDefaultProberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    queue_ = std::make_shared<TaskQueue>(-1, "p2p_default_prober_queue");
    queue_->Start();
    SetEngineLogSink([this](int32_t, const std::string&, const SourceLocation&,
                            const std::string&, const std::string& line) {
      std::lock_guard<std::mutex> lock(lines_mutex_);
      lines_.push_back(line);
    });
    engine_ = EngineContextRef();
    CreateLogReportComponent(engine_);
    ResetNotAvailableReportsForTesting();
  }
  void TearDown() override {
    OnQueue([this] { session_.reset(); });
    SetEngineLogSink(nullptr);
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
    queue_->Stop(false);
    network_->Stop();
  }

  void OnQueue(std::function<void()> f) {
    ASSERT_TRUE(queue_->PostTaskAndWait(
        SourceLocation("p2p_default_prober_test", __LINE__), std::move(f)));
    // Tasks the call posted (the prober's start and its result) run before
    // this returns.
    for (int i = 0; i < 4; ++i) {
      queue_->PostTaskAndWait(
          SourceLocation("p2p_default_prober_test", __LINE__), [] {});
    }
  }
  bool AnyLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(lines_mutex_);
    for (const std::string& l : lines_) {
      if (l.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  std::unique_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskQueue> queue_;
  EngineContextRef engine_;
  allocator_test_util::FakeNetworkManager networks_;
  ICEChannelFactory channel_factory_;
  SignalingFrameCodec codec_;
  QuietObserver observer_;
  std::shared_ptr<IdleHolder> holder_ = std::make_shared<IdleHolder>();
  std::unique_ptr<P2PSession> session_;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

TEST_F(P2PSessionDefaultProberTest, ProbesWithTheEnginesProber) {
  P2PSessionConfig config;
  config.switch_config.EnableNATProbe = true;
  uint16_t port1 = 0, port2 = 0;
  const int server1 = BindProbeServer("127.0.0.1", &port1);
  const int server2 = BindProbeServer("127.0.0.2", &port2);
  ASSERT_GE(server1, 0);
  ASSERT_GE(server2, 0);
  ASSERT_NE(port1, port2);
  config.probe_servers.insert(rtc::SocketAddress("127.0.0.1", port1));
  config.probe_servers.insert(rtc::SocketAddress("127.0.0.2", port2));
  P2PSessionParams params;
  params.engine = engine_;
  params.network_thread = network_.get();
  params.task_queue = queue_;
  params.network_manager = &networks_;
  params.channel_factory = &channel_factory_;
  params.frame_codec = &codec_;
  params.transport_holder = [this](const std::shared_ptr<ICEChannel>&) {
    return holder_;
  };
  params.wall_ms = [] { return int64_t{1000000}; };
  params.steady_ms = [] { return int64_t{1000000}; };
  // Timers never fire here.
  params.post_delayed = [](int64_t, int64_t, std::function<void()>) {};
  params.cancel_delayed = [](int64_t) {};
  OnQueue([&] {
    session_ = std::make_unique<P2PSession>(std::move(params), config);
    session_->SetObserver(&observer_);
  });

  Json::Value body(Json::objectValue);
  body["type"] = "StartP2P";
  body["sessionId"] = "rtc-session";
  body["body"]["roomId"] = "room-1";
  body["body"]["userId"] = "bob";
  body["body"]["peerUserId"] = "alice";
  body["body"]["p2pSessionId"] = "sess-1";
  OnQueue(
      [&] { session_->OnSignalingMessage("connectionControlMessage", body); });

  EXPECT_TRUE(
      AnyLine("initialize nat prober, config: NatProbeConfig: "
              "{Probe server info: {IPs: [127.0.0.1,127.0.0.2]"));
  EXPECT_FALSE(AnyLine("not available"));
  EXPECT_TRUE(StunRequestArrives(server1, server2));
  close(server1);
  close(server2);
}

}  // namespace p2p_session_default_prober_test
}  // namespace vexo
