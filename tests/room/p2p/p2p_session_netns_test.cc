// Two P2P sessions connected over a veth interface inside a network
// namespace that the test makes for itself, with the real network manager
// enumerating the namespace's interfaces. Adding an address leaves the
// direct path alone; removing the address it runs on is a network change
// that breaks it: with smooth switching the media falls back to the server
// path, without it the session stops with "network_changed". The addresses
// exist only inside the namespace; nothing of the host is touched.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/event.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "tests/room/p2p/p2p_session_pair.h"

namespace vexo {
namespace p2p_session_netns_test {

using p2p_session_pair::SessionPair;
using p2p_session_pair::Side;

const char kNamespacePrefix[] = "p2pnet-test-";

bool RunQuiet(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A namespace with one veth pair: veth0 carries the test's addresses, veth1
// (no address) only keeps the link up. Deleted with the object.
class TestNamespace {
 public:
  TestNamespace() : name_(kNamespacePrefix + std::to_string(getpid())) {}
  ~TestNamespace() {
    if (created_)
      RunQuiet("ip netns del " + name_);
  }

  bool Create(std::string* why) {
    if (access("/usr/sbin/ip", X_OK) != 0 && access("/sbin/ip", X_OK) != 0 &&
        access("/usr/bin/ip", X_OK) != 0) {
      *why = "the ip program is missing: install the Debian package iproute2";
      return false;
    }
    if (geteuid() != 0) {
      *why = "network namespaces need root";
      return false;
    }
    RemoveStale();
    if (!RunQuiet("ip netns add " + name_)) {
      *why = "ip netns add failed";
      return false;
    }
    created_ = true;
    for (const char* command : {
             "ip link set lo up",
             "ip link add veth0 type veth peer name veth1",
             "ip addr add 10.201.1.2/24 dev veth0",
             "ip link set veth0 up",
             "ip link set veth1 up",
         }) {
      if (!Exec(command)) {
        *why = std::string("namespace setup failed: ") + command;
        return false;
      }
    }
    return true;
  }

  // Runs `command` inside the namespace.
  bool Exec(const std::string& command) {
    return RunQuiet("ip netns exec " + name_ + " " + command);
  }

  // Moves the calling thread into the namespace.
  bool Enter() {
    int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
  }

 private:
  // Namespaces left by earlier runs whose process died.
  static void RemoveStale() {
    DIR* dir = opendir("/run/netns");
    if (!dir)
      return;
    std::vector<std::string> stale;
    const std::string prefix = kNamespacePrefix;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0)
        continue;
      const long pid = strtol(name.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale)
      RunQuiet("ip netns del " + name);
  }

  std::string name_;
  bool created_ = false;
};

// Tells the test that the network manager announced a change; connected
// after the sessions, so their tasks are posted by then.
class ChangeListener : public rtc::SignalReceiver {
 public:
  void OnChanged() { changed.Set(); }
  rtc::Event changed;
};

class P2PSessionNetnsTest : public ::testing::TestWithParam<bool>,
                            public SessionPair {
 protected:
  void SetUp() override {
    std::string why;
    if (!ns_.Create(&why)) {
      if (why.find("iproute2") != std::string::npos)
        FAIL() << why;
      GTEST_SKIP() << why;
    }
    network_ = rtc::Thread::CreateWithSocketServer();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(
        network_->Invoke<bool>(RTC_FROM_HERE, [this] { return ns_.Enter(); }));
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      networks_ = std::make_unique<rtc::EnumeratingNetworkManager>();
      // The loopback network would give the sessions a second path that
      // no address change touches.
      networks_->set_network_ignore_list({"lo"});
      networks_->StartUpdating();
      networks_->UpdateNow();
    });
  }
  void TearDown() override {
    Stop();
    if (network_) {
      network_->Invoke<void>(RTC_FROM_HERE, [this] {
        if (networks_)
          networks_->StopUpdating();
        networks_.reset();
      });
      // The thread holds the namespace; it stops before the namespace goes.
      network_->Stop();
    }
  }

  void MakeSide(Side* s) {
    P2PSessionConfig config;
    config.switch_config.P2PEnableSmoothSwitch = GetParam();
    config.switch_config.P2PEnableIpv6 = false;
    config.ice.enable_nat64_prefix = false;
    config.app_id = "app-1";
    SessionPair::MakeSide(s, network_.get(), networks_.get(), config,
                          /*manual_clock=*/false);
  }

  // Changes the namespace's addresses and waits until the network manager
  // has announced it and both sessions have handled it.
  void ChangeNetworks(const std::string& command) {
    ChangeListener listener;
    network_->Invoke<void>(RTC_FROM_HERE, [&] {
      networks_->SignalNetworksChanged.Connect(&listener,
                                               &ChangeListener::OnChanged);
    });
    ASSERT_TRUE(ns_.Exec(command)) << command;
    network_->Invoke<void>(RTC_FROM_HERE, [&] { networks_->UpdateNow(); });
    ASSERT_TRUE(listener.changed.Wait(10000));
    network_->Invoke<void>(RTC_FROM_HERE, [&] {
      networks_->SignalNetworksChanged.Disconnect(&listener);
    });
    for (Side* s : {&a, &b})
      s->queue->PostTaskAndWait(SourceLocation("p2p_netns", __LINE__), [] {});
  }

  TestNamespace ns_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::EnumeratingNetworkManager> networks_;
};

TEST_P(P2PSessionNetnsTest, AddressChangesOfTheDirectPath) {
  const bool smooth = GetParam();
  MakeSide(&a);
  MakeSide(&b);
  ServerStart("sess-N");
  // Connected on the namespace's address, the media on the direct path.
  for (Side* s : {&a, &b})
    ASSERT_TRUE(
        WaitOn(s, [](P2PSession* session) { return session->IsSelected(); }));
  const int32_t state_a = StateOf(&a);
  ASSERT_EQ(state_a, kP2PStateSelected);

  // A new address on the same interface is a change that leaves the path.
  ChangeNetworks("ip addr add 10.201.3.2/24 dev veth0");
  EXPECT_EQ(StateOf(&a), state_a);
  EXPECT_FALSE(a.Has("stopped:8"));
  EXPECT_FALSE(a.Has("to sfu"));

  // The address under the selected connection goes away.
  ChangeNetworks("ip addr del 10.201.1.2/24 dev veth0");
  // The session handles the change on its own queue after the network
  // manager's notice; under load that can come after the notice was seen.
  if (smooth) {
    // The media goes back to the server path; the session stays open.
    EXPECT_TRUE(WaitEvent(&a, "to sfu"));
    EXPECT_EQ(StateOf(&a), kP2PStateUnselected);
    EXPECT_FALSE(a.Has("stopped:8"));
  } else {
    EXPECT_TRUE(WaitEvent(&a, "stopped:8"));
    EXPECT_EQ(StateOf(&a), kP2PStateClosed);
    a.queue->PostTaskAndWait(SourceLocation("p2p_netns", __LINE__), [&] {
      EXPECT_EQ(a.session->stop_reason(), kP2PStopNetworkChanged);
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Switching,
                         P2PSessionNetnsTest,
                         ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Smooth"
                                                         : "NotSmooth");
                         });

}  // namespace p2p_session_netns_test
}  // namespace vexo
