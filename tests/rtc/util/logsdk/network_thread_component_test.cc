#include "rtc/util/logsdk/network_thread_component.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "base/rtc/location.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

TEST(NetworkThreadComponentTest, OneNamedRunningThreadPerEngine) {
  EngineContextRef engine;
  EXPECT_TRUE(GetNetworkThread(engine).expired());
  CreateNetworkThread(engine);
  std::shared_ptr<rtc::Thread> thread = GetNetworkThread(engine).lock();
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->name(), "webrtc_network_thread");
  EXPECT_TRUE(thread->Invoke<bool>(RTC_FROM_HERE,
                                   [&thread] { return thread->IsCurrent(); }));
  CreateNetworkThread(engine);
  EXPECT_EQ(GetNetworkThread(engine).lock(), thread);
  DestroyNetworkThread(engine);
  EXPECT_TRUE(GetNetworkThread(engine).expired());
  EXPECT_FALSE(thread->IsRunning());
  DestroyNetworkThread(engine);  // nothing left to stop
}

TEST(NetworkThreadComponentTest, NullListIsRefused) {
  EXPECT_FALSE(GetInterfaceAddresses(nullptr));
}

// Run by the test below inside a network namespace of its own: prints what
// the lookup found, one "ADDR <address> <flags>" line each.
TEST(InterfaceAddressesChild, Print) {
  if (!getenv("VEXO_IFADDR_CHILD"))
    return;
  std::vector<rtc::InterfaceAddress> addresses;
  ASSERT_TRUE(GetInterfaceAddresses(&addresses));
  for (const rtc::InterfaceAddress& address : addresses)
    printf("ADDR %s %d\n",
           static_cast<const rtc::IPAddress&>(address).ToString().c_str(),
           address.ipv6_flags());
  fflush(stdout);
}

TEST(InterfaceAddressesTest, RunningInterfacesInANamespace) {
  if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/sbin/ip", X_OK))
    FAIL() << "unshare and ip are needed: run scripts/install_deps.sh";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // v0 runs (its peer is up); v2 is up without carrier (its peer is down).
  const std::string setup =
      "ip link set lo up && "
      "ip link add v0 type veth peer name v1 && "
      "ip addr add 10.1.2.3/24 dev v0 && "
      "ip -6 addr add fd00::5/64 dev v0 nodad && "
      "ip -6 addr add fd00::211:22ff:fe33:4455/64 dev v0 nodad && "
      "ip -6 addr add fe80::1234/64 dev v0 nodad && "
      "ip link set v0 up && ip link set v1 up && "
      "ip link add v2 type veth peer name v3 && "
      "ip addr add 10.9.9.9/24 dev v2 && ip link set v2 up";
  const std::string command =
      "VEXO_IFADDR_CHILD=1 /usr/bin/unshare -rn /bin/sh -c '" + setup +
      " && exec \"" + self +
      "\" --gtest_filter=InterfaceAddressesChild.Print' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  size_t got;
  while ((got = fread(buf, 1, sizeof(buf), pipe)) > 0)
    out.append(buf, got);
  ASSERT_EQ(pclose(pipe), 0) << "namespace run failed: " << out;
  std::set<std::string> found;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 5, "ADDR ") == 0)
      found.insert(line.substr(5));
  }
  const struct {
    const char* address;
    bool listed;
  } kCases[] = {
      {"127.0.0.1 0", true},
      {"::1 0", true},
      {"10.1.2.3 0", true},
      {"fd00::5 0", true},
      {"fd00::211:22ff:fe33:4455 0", false},  // made from a hardware address
      {"fe80::1234 0", false},                // link-local
      {"10.9.9.9 0", false},                  // up, not running
  };
  for (const auto& c : kCases)
    EXPECT_EQ(found.count(c.address), c.listed ? 1u : 0u) << c.address << "\n"
                                                          << out;
  // The automatic link-local addresses of v0 are never listed either.
  for (const std::string& entry : found)
    EXPECT_NE(entry.compare(0, 5, "fe80:"), 0) << entry;
}

}  // namespace
}  // namespace vexo
