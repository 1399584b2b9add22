// The network manager against real interfaces inside a network namespace
// that the test makes for itself (nothing of the host's networks is
// touched). The manager's thread enters the namespace, so its enumeration,
// IPv6 flag lookups and default-route probes all stay inside it.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

const char kNamespacePrefix[] = "rtcutil-test-";

class NetworkNamespace {
 public:
  NetworkNamespace() : name_(kNamespacePrefix + std::to_string(getpid())) {}
  ~NetworkNamespace() {
    if (created_)
      Run("ip netns del " + name_);
  }

  // False with `why` when namespaces cannot be made here.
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
    RemoveStaleNamespaces();
    if (!Run("ip netns add " + name_)) {
      *why = "ip netns add failed";
      return false;
    }
    created_ = true;
    const std::vector<std::string> setup = {
        "ip link set lo up",
        "ip link add veth0 type veth peer name veth1",
        "sysctl -q -w net.ipv6.conf.all.use_tempaddr=0",
        "ip addr add 10.200.1.2/24 dev veth0",
        "ip addr add 10.200.1.1/24 dev veth1",
        "ip -6 addr add 2001:db8:1::2/64 dev veth0 nodad",
        // Deprecated: never used.
        "ip -6 addr add 2001:db8:1::3/64 dev veth0 nodad preferred_lft 0",
        "ip -6 addr add 2001:db8:1::1/64 dev veth1 nodad",
        "ip link set veth0 up",
        "ip link set veth1 up",
        // Duplicate address detection that never ends: stays tentative.
        "sysctl -q -w net.ipv6.conf.veth0.dad_transmits=200",
        "sysctl -q -w net.ipv6.conf.veth0.accept_dad=1",
        "ip -6 addr add 2001:db8:1::4/64 dev veth0",
        "ip route add default via 10.200.1.9 dev veth0",
        "ip -6 route add default via 2001:db8:1::9 dev veth0",
    };
    for (const std::string& command : setup) {
      if (!Run("ip netns exec " + name_ + " " + command)) {
        *why = "namespace setup failed: " + command;
        return false;
      }
    }
    return true;
  }

  // Moves the calling thread into the namespace.
  bool Enter() {
    int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
  }

 private:
  // Namespaces of earlier runs of this test whose process died before it
  // could remove them (a crash or a kill).
  static void RemoveStaleNamespaces() {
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
      Run("ip netns del " + name);
  }

  static bool Run(const std::string& command) {
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string name_;
  bool created_ = false;
};

// Runs a function when it goes out of scope.
class ScopedCleanup {
 public:
  explicit ScopedCleanup(std::function<void()> f) : f_(std::move(f)) {}
  ~ScopedCleanup() { f_(); }

 private:
  std::function<void()> f_;
};

class ChangeWaiter : public SignalReceiver {
 public:
  void OnChanged() { changed.Set(); }
  Event changed;
};

IPAddress NamespaceTestIp(const char* text) {
  IPAddress ip;
  EXPECT_TRUE(IPFromString(text, &ip)) << text;
  return ip;
}

TEST(NetworkNamespaceTest, EnumeratesAndProbesInsideTheNamespace) {
  NetworkNamespace ns;
  std::string why;
  if (!ns.Create(&why)) {
    if (why.find("iproute2") != std::string::npos)
      FAIL() << why;
    GTEST_SKIP() << why;
  }

  std::unique_ptr<Thread> thread = Thread::CreateWithSocketServer();
  ASSERT_TRUE(thread->Start());
  ChangeWaiter waiter;
  std::unique_ptr<EnumeratingNetworkManager> manager;
  // However the test ends, the manager goes away on its own thread and the
  // thread (which holds the namespace) stops before the namespace is deleted.
  ScopedCleanup cleanup([&] {
    thread->Invoke(RTC_FROM_HERE, [&] { manager.reset(); });
    thread->Stop();
  });
  ASSERT_TRUE(thread->Invoke<bool>(RTC_FROM_HERE, [&] { return ns.Enter(); }));

  thread->Invoke(RTC_FROM_HERE, [&] {
    manager.reset(new EnumeratingNetworkManager());
    // Off-link addresses routed through the namespace's default routes.
    manager->set_default_route_probe_addresses(
        SocketAddress("10.200.2.1", 53),
        SocketAddress(NamespaceTestIp("2001:db8:2::1"), 53));
    manager->SignalNetworksChanged.Connect(&waiter, &ChangeWaiter::OnChanged);
    manager->StartUpdating();
  });
  ASSERT_TRUE(waiter.changed.Wait(10000));

  thread->Invoke(RTC_FROM_HERE, [&] {
    NetworkManager::NetworkList list;
    manager->GetNetworks(&list);
    std::vector<std::string> keys;
    const Network* veth0_v6 = nullptr;
    for (const Network* n : list) {
      keys.push_back(n->key());
      if (n->key() == "veth0%2001:db8:1::/64")
        veth0_v6 = n;
    }
    EXPECT_NE(keys.end(),
              std::find(keys.begin(), keys.end(), "veth0%10.200.1.0/24"));
    EXPECT_NE(keys.end(),
              std::find(keys.begin(), keys.end(), "veth1%10.200.1.0/24"));
    EXPECT_NE(keys.end(),
              std::find(keys.begin(), keys.end(), "lo%127.0.0.0/8"));
    ASSERT_TRUE(veth0_v6) << "no IPv6 network on veth0";
    // The deprecated and the tentative address are left out.
    ASSERT_EQ(1u, veth0_v6->GetAddresses().size());
    EXPECT_EQ(NamespaceTestIp("2001:db8:1::2"), veth0_v6->GetAddresses()[0]);
    EXPECT_EQ(0, veth0_v6->GetAddresses()[0].ipv6_flags());
    // The loopback network ranks last.
    EXPECT_EQ(ADAPTER_TYPE_LOOPBACK, list.back()->type());

    IPAddress ip;
    ASSERT_TRUE(manager->GetDefaultLocalAddress(AF_INET, &ip));
    EXPECT_EQ(NamespaceTestIp("10.200.1.2"), ip);
    ASSERT_TRUE(manager->GetDefaultLocalAddress(AF_INET6, &ip));
    EXPECT_EQ(NamespaceTestIp("2001:db8:1::2"), ip);
  });
}

}  // namespace
}  // namespace rtc
