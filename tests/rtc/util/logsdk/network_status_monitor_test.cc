#include "rtc/util/logsdk/network_status_monitor.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {
namespace network_status_monitor_test {

using vexortc::NetworkType;

constexpr NetworkType kOff = vexortc::kNetworkTypeDisconnected;
constexpr NetworkType kLan = vexortc::kNetworkTypeLAN;
constexpr NetworkType kWifi = vexortc::kNetworkTypeWIFI;
constexpr NetworkType kUnknown = vexortc::kNetworkTypeUnknown;

struct Step {
  bool connected;
  int status;
  int64_t now_ms;
  std::vector<NetworkType> reported;
};

TEST(NetworkManagerTest, EvaluationTable) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"first evaluation over an unclassified interface",
       {{true, kNetReachableViaOther, 10000, {kOff, kUnknown}}}},
      {"first evaluation on a LAN",
       {{true, kNetReachableViaWired, 10000, {kLan}}}},
      {"first evaluation offline", {{false, kNetNotReachable, 10000, {kOff}}}},
      {"same status within 2000 ms: nothing",
       {{true, kNetReachableViaWired, 5000, {kLan}},
        {true, kNetReachableViaWired, 7000, {}}}},
      {"same status after more than 2000 ms: lost and back",
       {{true, kNetReachableViaWired, 5000, {kLan}},
        {true, kNetReachableViaWired, 7001, {kOff, kLan}}}},
      {"the time counts from the previous evaluation",
       {{true, kNetReachableViaWired, 5000, {kLan}},
        {true, kNetReachableViaWired, 6500, {}},
        {true, kNetReachableViaWired, 8000, {}},
        {true, kNetReachableViaWired, 10001, {kOff, kLan}}}},
      {"LAN to Wi-Fi",
       {{true, kNetReachableViaWired, 5000, {kLan}},
        {true, kNetReachableViaWiFi, 5100, {kWifi}}}},
      {"Wi-Fi lost: one disconnected, then quiet",
       {{true, kNetReachableViaWiFi, 5000, {kWifi}},
        {false, kNetNotReachable, 5100, {kOff}},
        {false, kNetNotReachable, 9000, {}},
        {false, kNetNotReachable, 20000, {}},
        {true, kNetReachableViaWiFi, 20100, {kWifi}}}},
  };
  for (const auto& c : cases) {
    int64_t now = 0;
    std::vector<NetworkType> reported;
    std::vector<std::string> infos;
    NetworkManager::Seams seams;
    seams.run_thread = false;
    seams.now_ms = [&now] { return now; };
    std::shared_ptr<NetworkManager> manager = NetworkManager::initWithCallback(
        [&](NetworkType type, const char* info) {
          reported.push_back(type);
          infos.push_back(info);
        },
        seams);
    EXPECT_EQ(manager->preNetworkStatus(), kNetReachableViaOther);
    EXPECT_EQ(manager->networkChangedStartTs(), 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      now = step.now_ms;
      reported.clear();
      infos.clear();
      NetworkManager::Probe probe;
      probe.connected = step.connected;
      probe.status = step.status;
      probe.info = "curbsd:x, allbsd:[]";
      manager->EvaluateProbe(probe);
      EXPECT_EQ(reported, step.reported) << c.what << ", step " << i;
      for (const std::string& info : infos)
        EXPECT_EQ(info, probe.info) << c.what;
      EXPECT_EQ(manager->networkChangedStartTs(), step.now_ms) << c.what;
      EXPECT_EQ(manager->preNetworkStatus(),
                step.connected ? step.status : kNetNotReachable)
          << c.what;
    }
  }
}

TEST(NetworkManagerTest, StatusToType) {
  EXPECT_EQ(NetworkManager::TypeForStatus(0), kOff);
  EXPECT_EQ(NetworkManager::TypeForStatus(1), kWifi);
  EXPECT_EQ(NetworkManager::TypeForStatus(2), kLan);
  EXPECT_EQ(NetworkManager::TypeForStatus(3), kUnknown);
  EXPECT_EQ(NetworkManager::TypeForStatus(-7), kUnknown);
}

TEST(NetworkManagerTest, NoCallbackAfterRemoval) {
  int calls = 0;
  NetworkManager::Seams seams;
  seams.run_thread = false;
  seams.now_ms = [] { return int64_t{1}; };
  std::shared_ptr<NetworkManager> manager = NetworkManager::initWithCallback(
      [&](NetworkType, const char*) { ++calls; }, seams);
  manager->setNetworkStatus(2, "x");
  EXPECT_EQ(calls, 1);
  manager->removeObserver();
  manager->setNetworkStatus(2, "x");
  NetworkManager::Probe probe;
  probe.connected = true;
  probe.status = 1;
  manager->EvaluateProbe(probe);
  EXPECT_EQ(calls, 1);
  std::shared_ptr<NetworkManager> empty =
      NetworkManager::initWithCallback(nullptr, seams);
  empty->setNetworkStatus(2, "x");  // no callable: nothing happens
}

// Collects what a monitor reports, for the thread tests.
class Reports {
 public:
  NetworkStatusMonitor::Callback Callback() {
    return [this](NetworkType type, const char* info) {
      std::lock_guard<std::mutex> lock(mutex_);
      types_.push_back(type);
      infos_.push_back(info ? info : "");
      changed_.notify_all();
    };
  }
  // Waits until `count` reports arrived; false after 20 s.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return types_.size() >= count; });
  }
  std::vector<NetworkType> types() {
    std::lock_guard<std::mutex> lock(mutex_);
    return types_;
  }
  std::string info(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < infos_.size() ? infos_[i] : std::string();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<NetworkType> types_;
  std::vector<std::string> infos_;
};

TEST(NetworkStatusMonitorTest, StartReportsOnceFromItsThreadAndRestarts) {
  Reports first;
  std::unique_ptr<NetworkStatusMonitor> monitor = CreateNetworkStatusMonitor();
  monitor->Start(first.Callback());
  ASSERT_TRUE(first.WaitFor(1));
  Reports second;
  monitor->Start(second.Callback());
  ASSERT_TRUE(second.WaitFor(1));
  monitor.reset();
}

TEST(NetworkStatusMonitorTest, HoldersOfSeveralEnginesRunSideBySide) {
  Reports first;
  Reports second;
  std::unique_ptr<NetworkStatusMonitor> a = CreateNetworkStatusMonitor();
  std::unique_ptr<NetworkStatusMonitor> b = CreateNetworkStatusMonitor();
  a->Start(first.Callback());
  b->Start(second.Callback());
  ASSERT_TRUE(first.WaitFor(1));
  ASSERT_TRUE(second.WaitFor(1));
  // Each reports the same reading of the same machine.
  EXPECT_EQ(first.types().back(), second.types().back());
  a.reset();
  b.reset();
}

TEST(NetworkStatusMonitorTest, HolderMayGoFromWithinItsCallback) {
  std::mutex mutex;
  std::condition_variable done;
  bool released = false;
  std::unique_ptr<NetworkStatusMonitor> monitor = CreateNetworkStatusMonitor();
  NetworkStatusMonitor* raw = monitor.get();
  std::unique_ptr<NetworkStatusMonitor> owned = std::move(monitor);
  raw->Start([&](NetworkType, const char*) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!released) {
      owned.reset();
      released = true;
      done.notify_all();
    }
  });
  std::unique_lock<std::mutex> lock(mutex);
  EXPECT_TRUE(
      done.wait_for(lock, std::chrono::seconds(20), [&] { return released; }));
}

// Run by the test below inside network and mount namespaces of its own.
TEST(NetworkStatusMonitorNamespaceChild, FollowsTheDefaultRoute) {
  if (!getenv("VEXO_NETMON_CHILD"))
    return;
  Reports reports;
  std::unique_ptr<NetworkStatusMonitor> monitor = CreateNetworkStatusMonitor();
  monitor->Start(reports.Callback());
  // No default route yet.
  ASSERT_TRUE(reports.WaitFor(1));
  EXPECT_EQ(reports.types().back(), kOff);

  ASSERT_EQ(system("ip link add v0 type veth peer name v1 && "
                   "ip addr add 10.7.0.2/24 dev v0 && ip link set v0 up && "
                   "ip link set v1 up && "
                   "ip route add default via 10.7.0.1 dev v0"),
            0);
  ASSERT_TRUE(reports.WaitFor(2));
  EXPECT_EQ(reports.types()[1], kLan);
  EXPECT_EQ(reports.info(1).rfind("curbsd:v0, allbsd:", 0), 0u)
      << reports.info(1);
  EXPECT_NE(reports.info(1).find("\"bsd\" : \"v1\""), std::string::npos);

  ASSERT_EQ(system("ip route del default"), 0);
  ASSERT_TRUE(reports.WaitFor(3));
  EXPECT_EQ(reports.types()[2], kOff);

  ASSERT_EQ(system("ip route add default via 10.7.0.1 dev v0"), 0);
  ASSERT_TRUE(reports.WaitFor(4));
  EXPECT_EQ(reports.types()[3], kLan);

  // The peer goes down: v0 loses its carrier and the route its link.
  ASSERT_EQ(system("ip link set v1 down"), 0);
  ASSERT_TRUE(reports.WaitFor(5));
  EXPECT_EQ(reports.types()[4], kOff);
  monitor.reset();
  printf("NETMON-CHILD-DONE\n");
  fflush(stdout);
}

TEST(NetworkStatusMonitorTest, FollowsLinksAndRoutesInANamespace) {
  if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/sbin/ip", X_OK))
    FAIL() << "unshare and ip are needed: run scripts/install_deps.sh";
  if (system("/usr/bin/unshare -rnm /bin/true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "user, network and mount namespaces cannot be made here";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // The interface folder must show the new namespace's interfaces.
  const std::string command =
      std::string("VEXO_NETMON_CHILD=1 /usr/bin/unshare -rnm /bin/sh -c '") +
      "mount -t sysfs none /sys && ip link set lo up && exec \"" + self +
      "\" --gtest_filter=NetworkStatusMonitorNamespaceChild.*' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  size_t got;
  while ((got = fread(buf, 1, sizeof(buf), pipe)) > 0)
    out.append(buf, got);
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_NE(out.find("NETMON-CHILD-DONE"), std::string::npos) << out;
}

}  // namespace network_status_monitor_test
}  // namespace vexo
