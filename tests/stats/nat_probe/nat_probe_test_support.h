// What the NAT prober tests share: the stub probe server (a python3 script on
// 127.0.0.1 and 127.0.0.2, two ports each), a network thread and a task
// queue, a probe timeout on a simulated clock, a network manager with the
// host addresses a test chooses, a recording observer and a log capture.
#ifndef TESTS_STATS_NAT_PROBE_NAT_PROBE_TEST_SUPPORT_H_
#define TESTS_STATS_NAT_PROBE_NAT_PROBE_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/location.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "stats/nat_probe/basic_nat_prober.h"
#include "stats/nat_probe/probe_session.h"
#include "tests/pc/ice_peer_process.h"

namespace vexo {
namespace nat_probe_test {

// Waits for an event that the network or the queue thread brings about.
// The bound only keeps a broken test from hanging.
inline bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

inline rtc::IPAddress Ip(const std::string& text) {
  rtc::IPAddress ip;
  EXPECT_TRUE(rtc::IPFromString(text, &ip)) << text;
  return ip;
}

// The probe timeout on a clock that moves only when the test says so. Due
// timeouts run on the task queue, one after another.
class FakeProbeTimer : public ProbeTimeoutScheduler {
 public:
  explicit FakeProbeTimer(TaskQueue* queue) : queue_(queue) {}

  void PostDelayed(int64_t delay_ns,
                   std::function<void()> task,
                   int64_t task_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({now_ns_ + delay_ns, task_id, std::move(task)});
    posted_delays_ns_.push_back(delay_ns);
  }
  void Cancel(int64_t task_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->task_id == task_id) {
        entries_.erase(it);
        ++cancelled_;
        return;
      }
    }
  }

  void AdvanceMs(int64_t ms) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now_ns_ += ms * 1000000;
      for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->due_ns <= now_ns_) {
          due.push_back(std::move(it->task));
          it = entries_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (std::function<void()>& task : due)
      queue_->PostTaskAndWait(SourceLocation("nat_probe_test", __LINE__), task);
  }

  size_t pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }
  std::vector<int64_t> posted_delays_ns() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_delays_ns_;
  }

 private:
  struct Entry {
    int64_t due_ns;
    int64_t task_id;
    std::function<void()> task;
  };
  TaskQueue* const queue_;
  std::mutex mutex_;
  int64_t now_ns_ = 0;
  std::vector<Entry> entries_;
  std::vector<int64_t> posted_delays_ns_;
  int cancelled_ = 0;
};

// The host's networks, one address each.
class FakeNetworkManager : public rtc::NetworkManager {
 public:
  void StartUpdating() override {}
  void StopUpdating() override {}
  void GetNetworks(NetworkList* networks) const override {
    networks->clear();
    for (const std::unique_ptr<rtc::Network>& network : networks_)
      networks->push_back(network.get());
  }
  void AddNetwork(const std::string& ip_text) {
    rtc::IPAddress ip = Ip(ip_text);
    auto network = std::make_unique<rtc::Network>(
        "eth" + std::to_string(networks_.size()), "test", ip, 32);
    network->AddAddress(rtc::InterfaceAddress(ip));
    networks_.push_back(std::move(network));
  }

 private:
  std::vector<std::unique_ptr<rtc::Network>> networks_;
};

// Sessions as the default factory makes them, on the fake timer.
class TimedSessionFactory : public NatProbeSessionFactory {
 public:
  TimedSessionFactory(TaskQueue* queue,
                      rtc::Thread* network,
                      ProbeTimeoutScheduler* timer)
      : NatProbeSessionFactory(queue, network), timer_(timer) {}

  std::unique_ptr<NatMappingProbeSession> CreateMappingProbeSession(
      rtc::AsyncPacketSocket* socket,
      const ProbeServerInfo& info,
      const std::vector<rtc::IPAddress>* addresses,
      int32_t timeout_ms) override {
    auto session = std::make_unique<BasicNatMappingProbeSession>(
        info, task_queue(), network_thread(), socket, addresses, timeout_ms);
    session->SetTimeoutScheduler(timer_);
    mapping_sockets.push_back(socket);
    return session;
  }
  std::unique_ptr<NatFilterProbeSession> CreateFilterProbeSession(
      rtc::AsyncPacketSocket* socket,
      const ProbeServerInfo& info,
      const std::vector<rtc::IPAddress>* addresses,
      int32_t timeout_ms) override {
    auto session = std::make_unique<BasicNatFilterProbeSession>(
        info, task_queue(), network_thread(), socket, addresses, timeout_ms);
    session->SetTimeoutScheduler(timer_);
    filter_sockets.push_back(socket);
    return session;
  }

  std::vector<rtc::AsyncPacketSocket*> mapping_sockets;
  std::vector<rtc::AsyncPacketSocket*> filter_sockets;

 private:
  ProbeTimeoutScheduler* const timer_;
};

// Every callback of the prober and of the sessions, with whether it ran on
// the task queue.
class RecordingObserver : public NatProberObserver,
                          public NatFilterProbeObserver,
                          public NatMappingProbeObserver {
 public:
  explicit RecordingObserver(TaskQueue* queue) : queue_(queue) {}

  void OnFilterProbeSuccess(const NatProbeResult& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    filter_.push_back(result);
    all_on_queue_ = all_on_queue_ && queue_->IsCurrent();
    if (on_filter_)
      on_filter_();
  }
  void OnMappingProbeSuccess(const NatProbeResult& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    mapping_.push_back(result);
    all_on_queue_ = all_on_queue_ && queue_->IsCurrent();
    if (on_mapping_)
      on_mapping_();
  }
  void OnProbeError(const std::string& reason) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(reason);
    all_on_queue_ = all_on_queue_ && queue_->IsCurrent();
    if (on_error_)
      on_error_();
  }

  std::vector<NatProbeResult> filter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return filter_;
  }
  std::vector<NatProbeResult> mapping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mapping_;
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  bool all_on_queue() {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_on_queue_;
  }
  // Run inside the callbacks (under the observer's lock).
  void set_on_filter(std::function<void()> f) { on_filter_ = std::move(f); }
  void set_on_mapping(std::function<void()> f) { on_mapping_ = std::move(f); }
  void set_on_error(std::function<void()> f) { on_error_ = std::move(f); }

 private:
  TaskQueue* const queue_;
  std::mutex mutex_;
  std::vector<NatProbeResult> filter_;
  std::vector<NatProbeResult> mapping_;
  std::vector<std::string> errors_;
  bool all_on_queue_ = true;
  std::function<void()> on_filter_;
  std::function<void()> on_mapping_;
  std::function<void()> on_error_;
};

struct LogRecord {
  int32_t severity;
  std::string tag;
  std::string function;
  std::string text;
};

class LogCapture {
 public:
  LogCapture() {
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back({severity, tag, function, text});
    });
  }
  ~LogCapture() { SetEngineLogSink(nullptr); }

  // Records whose text contains `part`.
  std::vector<LogRecord> Matching(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LogRecord> found;
    for (const LogRecord& r : records_) {
      if (r.text.find(part) != std::string::npos)
        found.push_back(r);
    }
    return found;
  }
  size_t Count(const std::string& part) { return Matching(part).size(); }

 private:
  std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// Request counts the stub saw since its last mode change.
struct StubCounts {
  int total = -1;
  int change = -1;
  int plain = -1;
};

// The stub probe server, one per test suite.
class StubServer {
 public:
  // On 127.0.0.1 and 127.0.0.2, or on `ips` (two) behind the command
  // `prefix` (for example "ip netns exec <name>").
  bool Start(const std::vector<std::string>& prefix = {},
             const std::vector<std::string>& ips = {"127.0.0.1", "127.0.0.2"}) {
    const std::string script = std::string(VEXO_TEST_DATA_DIR) +
                               "/../stats/nat_probe/nat_probe_stub_server.py";
    if (access("/usr/bin/python3", X_OK) != 0) {
      error_ = "/usr/bin/python3 is missing (scripts/install_deps.sh)";
      return false;
    }
    ips_ = ips;
    std::vector<std::string> argv = prefix;
    argv.push_back("/usr/bin/python3");
    argv.push_back(script);
    for (const std::string& ip : ips) {
      argv.push_back("--ip");
      argv.push_back(ip);
    }
    if (!process_.Start(argv) || !process_.WaitForOutput("READY ")) {
      error_ = "the stub probe server did not start: " + process_.output();
      return false;
    }
    const std::string& out = process_.output();
    size_t at = out.find("READY ");
    if (sscanf(out.c_str() + at, "READY %d %d", &port1_, &port2_) != 2) {
      error_ = "unreadable stub output: " + out;
      return false;
    }
    return true;
  }

  // Sets the behaviour and clears the counts.
  // The first `drop` requests after the change go unanswered.
  bool Mode(const std::string& filter,
            const std::string& mapping = "eim",
            const std::string& encoding = "xor",
            int drop = 0) {
    const std::string tag = std::to_string(++tag_);
    process_.WriteLine("mode filter=" + filter + " mapping=" + mapping +
                       " encoding=" + encoding +
                       " drop=" + std::to_string(drop) + " tag=" + tag);
    return process_.WaitForOutput("ok " + tag + "\n");
  }

  StubCounts Counts() {
    const std::string tag = std::to_string(++tag_);
    process_.WriteLine("count tag=" + tag);
    StubCounts counts;
    const std::string marker = "count " + tag + " ";
    if (!process_.WaitForOutput(marker))
      return counts;
    process_.WaitForOutput("\n", 1);
    const std::string& out = process_.output();
    sscanf(out.c_str() + out.find(marker) + marker.size(),
           "total=%d change=%d plain=%d", &counts.total, &counts.change,
           &counts.plain);
    return counts;
  }

  ProbeServerInfo Info() const {
    ProbeServerInfo info;
    info.primary_ip = ips_[0];
    info.alternate_ip = ips_[1];
    info.primary_port = static_cast<uint16_t>(port1_);
    info.alternate_port = static_cast<uint16_t>(port2_);
    return info;
  }
  const std::string& error() const { return error_; }

 private:
  ice_peer_process::PeerProcess process_;
  std::vector<std::string> ips_;
  int port1_ = 0;
  int port2_ = 0;
  int tag_ = 0;
  std::string error_;
};

// A network thread, a task queue, a socket factory and the stub server.
class NatProbeFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new StubServer();
    if (!server_->Start())
      start_error_ = server_->error();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->SetName("nat_probe_test_network", nullptr);
    ASSERT_TRUE(network_->Start());
    queue_ = std::make_shared<TaskQueue>(-1, "nat_probe_test_queue");
    queue_->Start();
    socket_factory_ =
        std::make_unique<BasicPacketSocketFactory>(network_.get());
    timer_ = std::make_unique<FakeProbeTimer>(queue_.get());
    observer_ = std::make_unique<RecordingObserver>(queue_.get());
  }

  void TearDown() override {
    // Whatever the test left on the queue goes there, then the sockets.
    if (queue_) {
      OnQueue([this] { owned_on_queue_.clear(); });
      queue_->Stop();
    }
    if (network_) {
      network_->Invoke<void>(RTC_FROM_HERE, [this] { sockets_.clear(); });
      network_->Stop();
    }
  }

  void OnQueue(std::function<void()> task) {
    ASSERT_TRUE(queue_->PostTaskAndWait(SourceLocation("nat_probe_test", 0),
                                        std::move(task)));
  }

  // A UDP socket on any port of the any-address, owned by the fixture.
  rtc::AsyncPacketSocket* NewSocket() {
    rtc::AsyncPacketSocket* socket = nullptr;
    network_->Invoke<void>(RTC_FROM_HERE, [&] {
      socket = socket_factory_->CreateUdpSocket(
          rtc::SocketAddress(rtc::IPAddress(INADDR_ANY), 0), 0, 0);
      sockets_.emplace_back(socket);
    });
    return socket;
  }

  // Keeps `object` until the test ends, then destroys it on the queue.
  void KeepOnQueue(std::shared_ptr<void> object) {
    owned_on_queue_.push_back(std::move(object));
  }

  static inline StubServer* server_ = nullptr;
  static inline std::string start_error_;
  std::unique_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskQueue> queue_;
  std::unique_ptr<BasicPacketSocketFactory> socket_factory_;
  std::unique_ptr<FakeProbeTimer> timer_;
  std::unique_ptr<RecordingObserver> observer_;
  std::vector<std::shared_ptr<void>> owned_on_queue_;
  std::vector<std::unique_ptr<rtc::AsyncPacketSocket>> sockets_;
};

}  // namespace nat_probe_test
}  // namespace vexo

#endif  // TESTS_STATS_NAT_PROBE_NAT_PROBE_TEST_SUPPORT_H_
