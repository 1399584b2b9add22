// The IP stack kind of the room is computed from the host's interface
// addresses. Each case builds a network namespace of its own with a veth pair
// and the addresses of the case, then computes the kind in a child process
// that entered the namespace.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "room/core/rtc_room.h"

namespace vexo {
namespace {

bool RunIpCommand(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class IpStackKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunIpCommand("command -v ip"))
      FAIL() << "the 'ip' tool (iproute2) is missing";
    name_ = "room12ipk" + std::to_string(getpid());
    ASSERT_TRUE(RunIpCommand("ip netns add " + name_))
        << "cannot create a network namespace (needs root)";
    ASSERT_TRUE(RunIpCommand("ip -n " + name_ + " link set lo up"));
    ASSERT_TRUE(RunIpCommand("ip -n " + name_ +
                             " link add veth0 type veth peer name veth1"));
    ASSERT_TRUE(RunIpCommand("ip -n " + name_ + " link set veth0 up"));
    ASSERT_TRUE(RunIpCommand("ip -n " + name_ + " link set veth1 up"));
  }
  void TearDown() override { RunIpCommand("ip netns del " + name_); }

  void Add(const std::string& address) {
    bool v6 = address.find(':') != std::string::npos;
    ASSERT_TRUE(RunIpCommand("ip -n " + name_ + (v6 ? " -6" : "") +
                             " addr add " + address + " dev veth0" +
                             (v6 ? " nodad" : "")));
  }

  // The kind as a process inside the namespace computes it; -1 on failure.
  int KindInNamespace() {
    pid_t child = fork();
    if (child == 0) {
      int fd = open(("/var/run/netns/" + name_).c_str(), O_RDONLY);
      if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
        _exit(100);
      _exit(RTCRoom::ComputeIpStackKind());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
      return -1;
    int code = WEXITSTATUS(status);
    return code == 100 ? -1 : code;
  }

  std::string name_;
};

TEST_F(IpStackKindTest, Ipv4Only) {
  Add("10.77.0.1/24");
  EXPECT_EQ(KindInNamespace(), 1);
}

TEST_F(IpStackKindTest, GlobalIpv6Only) {
  Add("2001:db8:77::1/64");
  EXPECT_EQ(KindInNamespace(), 2);
}

TEST_F(IpStackKindTest, Both) {
  Add("10.77.0.1/24");
  Add("2001:db8:77::1/64");
  EXPECT_EQ(KindInNamespace(), 3);
}

TEST_F(IpStackKindTest, LinkLocalAndLoopbackOnly) {
  Add("169.254.7.7/16");
  Add("fe80::77/64");
  EXPECT_EQ(KindInNamespace(), 0);
}

}  // namespace
}  // namespace vexo
