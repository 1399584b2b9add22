// The prober behind Linux's own NAT: a client namespace (where the prober's
// network thread lives) routed through a router namespace that masquerades
// towards a server namespace holding the stub probe server on two IPs.
// Masquerading keeps one mapping per source socket (endpoint-independent
// mapping) and lets in only answers from the exact address a packet went to
// (address-and-port-dependent filtering).

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stats/nat_probe/basic_nat_prober.h"
#include "tests/stats/nat_probe/nat_probe_test_support.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace nat_probe_test {

const char kMasqueradePrefix[] = "natprobe-";

// Three namespaces of this test process: client, router and server.
class MasqueradeNamespaces {
 public:
  MasqueradeNamespaces()
      : base_(kMasqueradePrefix + std::to_string(getpid())),
        client_(base_ + "-c"),
        router_(base_ + "-r"),
        server_(base_ + "-s") {}
  ~MasqueradeNamespaces() {
    for (const std::string& name : created_)
      Run("ip netns del " + name);
    if (!ruleset_.empty())
      unlink(ruleset_.c_str());
  }

  // False with `why` when they cannot be made; `fail` tells a missing tool
  // (a failure) from a host that allows no namespaces (a skip).
  bool Create(std::string* why, bool* fail) {
    *fail = true;
    if (ice_peer_process::FindProgram("ip").empty()) {
      *why = "the ip program is missing: install the Debian package iproute2";
      return false;
    }
    if (ice_peer_process::FindProgram("nft").empty()) {
      *why = "the nft program is missing: install the Debian package nftables";
      return false;
    }
    *fail = false;
    if (geteuid() != 0) {
      *why = "network namespaces need root";
      return false;
    }
    RemoveStale();
    for (const std::string& name : {client_, router_, server_}) {
      if (!Run("ip netns add " + name)) {
        *why = "ip netns add failed";
        return false;
      }
      created_.push_back(name);
    }
    ruleset_ = vexo_test::TempRoot() + "/" + base_ + ".nft";
    FILE* f = fopen(ruleset_.c_str(), "w");
    if (!f) {
      *why = "cannot write " + ruleset_;
      return false;
    }
    fputs(
        "table ip nat {\n"
        "  chain post {\n"
        "    type nat hook postrouting priority 100;\n"
        "    oifname \"r1\" masquerade\n"
        "  }\n"
        "}\n",
        f);
    fclose(f);
    const std::string c = "ip netns exec " + client_ + " ";
    const std::string r = "ip netns exec " + router_ + " ";
    const std::string s = "ip netns exec " + server_ + " ";
    const std::vector<std::string> setup = {
        "ip link add c0 netns " + client_ + " type veth peer name r0 netns " +
            router_,
        "ip link add r1 netns " + router_ + " type veth peer name s0 netns " +
            server_,
        c + "ip link set lo up",
        c + "ip addr add 10.226.1.2/24 dev c0",
        c + "ip link set c0 up",
        c + "ip route add default via 10.226.1.1",
        r + "ip link set lo up",
        r + "ip addr add 10.226.1.1/24 dev r0",
        r + "ip addr add 10.226.2.1/24 dev r1",
        r + "ip link set r0 up",
        r + "ip link set r1 up",
        r + "sysctl -q -w net.ipv4.ip_forward=1",
        r + "nft -f " + ruleset_,
        s + "ip link set lo up",
        s + "ip addr add 10.226.2.2/24 dev s0",
        s + "ip addr add 10.226.2.4/24 dev s0",
        s + "ip link set s0 up",
    };
    for (const std::string& command : setup) {
      if (!Run(command)) {
        *why = "namespace setup failed: " + command;
        *fail = true;
        return false;
      }
    }
    return true;
  }

  // Moves the calling thread into the client namespace.
  bool EnterClient() {
    int fd = open(("/run/netns/" + client_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
  }

  std::vector<std::string> ServerPrefix() const {
    return {ice_peer_process::FindProgram("ip"), "netns", "exec", server_};
  }

 private:
  // Namespaces of earlier runs whose process died before removing them.
  static void RemoveStale() {
    DIR* dir = opendir("/run/netns");
    if (!dir)
      return;
    std::vector<std::string> stale;
    const std::string prefix = kMasqueradePrefix;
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

  const std::string base_;
  const std::string client_;
  const std::string router_;
  const std::string server_;
  std::vector<std::string> created_;
  std::string ruleset_;
};

class NatProberMasqueradeTest : public NatProbeFixture {};

TEST_F(NatProberMasqueradeTest, LinuxMasqueradeIsEimWithApdFiltering) {
  MasqueradeNamespaces namespaces;
  std::string why;
  bool fail = false;
  if (!namespaces.Create(&why, &fail)) {
    if (fail)
      FAIL() << why;
    GTEST_SKIP() << why;
  }
  StubServer server;
  ASSERT_TRUE(
      server.Start(namespaces.ServerPrefix(), {"10.226.2.2", "10.226.2.4"}))
      << server.error();
  bool entered = false;
  network_->Invoke<void>(RTC_FROM_HERE,
                         [&] { entered = namespaces.EnterClient(); });
  ASSERT_TRUE(entered);

  FakeNetworkManager networks;
  networks.AddNetwork("10.226.1.2");
  auto prober = std::make_shared<BasicNatProber>(
      queue_.get(), network_.get(), &networks, socket_factory_.get());
  prober->SetSessionFactory(std::make_unique<TimedSessionFactory>(
      queue_.get(), network_.get(), timer_.get()));
  KeepOnQueue(prober);
  NatProbeConfig config;
  config.server = server.Info();
  config.timeout_ms = 5000;
  OnQueue([&] {
    prober->SetConfig(config);
    prober->SetObserver(observer_.get());
    prober->Start();
  });
  // The mapping decides by itself; the filter waits for its timeout once the
  // change requests have reached the server (the NAT drops their answers).
  ASSERT_TRUE(WaitUntil([&] { return !observer_->mapping().empty(); }));
  ASSERT_TRUE(WaitUntil([&] { return server.Counts().change >= 2; }));
  EXPECT_TRUE(observer_->filter().empty());
  timer_->AdvanceMs(5000);
  ASSERT_TRUE(WaitUntil([&] {
    return !observer_->filter().empty() && !observer_->mapping().empty();
  }));
  EXPECT_EQ(kNatMappingEndpointIndependent, observer_->mapping()[0].type);
  EXPECT_EQ(kNatFilterAddressPortDependent, observer_->filter()[0].type);
  OnQueue([&] { prober->Stop(); });
}

}  // namespace nat_probe_test
}  // namespace vexo
