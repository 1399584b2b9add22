#include "rtc/util/logsdk/device_status_monitor.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/not_available.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace device_status_monitor_test {

// A child process with its standard input and output on pipes.
class Child {
 public:
  ~Child() { Stop(); }
  bool Start(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      return false;
    std::vector<char*> args;
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0)
      return false;
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = fdopen(in[1], "w");
    from_child_ = fdopen(out[0], "r");
    return to_child_ && from_child_;
  }
  // The next line of output without its newline; empty at the end.
  std::string ReadLine() {
    char line[4096];
    if (!from_child_ || !fgets(line, sizeof(line), from_child_))
      return std::string();
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }
  // Sends a command and waits for its "done" line.
  bool Command(const std::string& command) {
    fprintf(to_child_, "%s\n", command.c_str());
    fflush(to_child_);
    return ReadLine() == "done " + command;
  }
  void Stop() {
    if (to_child_)
      fclose(to_child_);
    if (from_child_)
      fclose(from_child_);
    to_child_ = from_child_ = nullptr;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  FILE* to_child_ = nullptr;
  FILE* from_child_ = nullptr;
};

// Collects the states a monitor reports.
class States {
 public:
  DeviceStatusObserver::Callback Callback() {
    return [this](int state) {
      std::lock_guard<std::mutex> lock(mutex_);
      states_.push_back(state);
    };
  }
  std::vector<int> Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> states_;
};

// A private message bus in a temporary folder with the login manager's
// stand-in on it.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0)
      FAIL() << "dbus-daemon is needed: run scripts/install_deps.sh";
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/vexo_sleep_bus_XXXXXX";
    char* pattern = pattern_buffer.data();
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(bus_.Start({"/usr/bin/dbus-daemon", "--session", "--nofork",
                            "--nopidfile", "--print-address",
                            "--address=unix:path=" + dir_ + "/bus"}));
    address_ = bus_.ReadLine();
    ASSERT_EQ(address_.rfind("unix:path=", 0), 0u) << address_;
    ASSERT_TRUE(
        login_.Start({"/usr/bin/python3",
                      VEXO_LOGSDK_TEST_DIR "/fake_login1.py", address_}));
    ASSERT_EQ(login_.ReadLine(), "ready")
        << "the login manager stand-in needs python3-dbus";
  }
  void TearDown() override {
    login_.Stop();
    bus_.Stop();
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  std::string dir_;
  std::string address_;
  Child bus_;
  Child login_;
};

TEST_F(PrivateBusTest, ReportsSleepAndWakeFromTheLoginManager) {
  States states;
  DeviceStatusMonitor monitor(address_);
  ASSERT_TRUE(monitor.observer()->connected());
  monitor.Start(states.Callback());
  EXPECT_EQ(states.Get(), std::vector<int>({2}));

  ASSERT_TRUE(login_.Command("sleep"));
  ASSERT_TRUE(monitor.observer()->WaitForNotesForTesting(1, 20000));
  EXPECT_EQ(states.Get(), std::vector<int>({2, 1}));
  EXPECT_TRUE(monitor.observer()->isSleep());

  // One from another connection is ignored; the owner's wake counts.
  ASSERT_TRUE(login_.Command("impostor-sleep"));
  ASSERT_TRUE(login_.Command("wake"));
  ASSERT_TRUE(monitor.observer()->WaitForNotesForTesting(2, 20000));
  EXPECT_EQ(states.Get(), std::vector<int>({2, 1, 2}));

  // Two sleeps report twice.
  ASSERT_TRUE(login_.Command("sleep"));
  ASSERT_TRUE(login_.Command("sleep"));
  ASSERT_TRUE(monitor.observer()->WaitForNotesForTesting(4, 20000));
  EXPECT_EQ(states.Get(), std::vector<int>({2, 1, 2, 1, 1}));
}

TEST_F(PrivateBusTest, FollowsTheOwnerOfTheLoginName) {
  States states;
  DeviceStatusMonitor monitor(address_);
  monitor.Start(states.Callback());
  // Once released, its former owner is just another connection.
  ASSERT_TRUE(login_.Command("release"));
  ASSERT_TRUE(login_.Command("sleep"));
  ASSERT_TRUE(login_.Command("own"));
  ASSERT_TRUE(login_.Command("wake"));
  ASSERT_TRUE(monitor.observer()->WaitForNotesForTesting(1, 20000));
  EXPECT_EQ(states.Get(), std::vector<int>({2, 2}));
  EXPECT_FALSE(monitor.observer()->isSleep());
}

TEST_F(PrivateBusTest, NotesBeforeStartOnlyChangeTheState) {
  States states;
  DeviceStatusMonitor monitor(address_);
  ASSERT_TRUE(login_.Command("sleep"));
  ASSERT_TRUE(monitor.observer()->WaitForNotesForTesting(1, 20000));
  EXPECT_TRUE(monitor.observer()->isSleep());
  EXPECT_FALSE(monitor.observer()->callback());
  monitor.Start(states.Callback());
  EXPECT_EQ(states.Get(), std::vector<int>({1}));
  ASSERT_TRUE(monitor.observer()->callback());
}

TEST(DeviceStatusMonitorTest, WithoutABusStartReportsAwakeAndNotAvailable) {
  ResetNotAvailableReportsForTesting();
  std::string pattern_buffer =
      vexo_test::TempRoot() + "/vexo_sleep_nobus_XXXXXX";
  char* pattern = pattern_buffer.data();
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    DeviceStatusMonitor monitor("unix:path=" + dir + "/missing");
    EXPECT_FALSE(monitor.observer()->connected());
    States states;
    monitor.Start(states.Callback());
    EXPECT_EQ(states.Get(), std::vector<int>({2}));
    // The helper has logged the operation already.
    EXPECT_FALSE(ReportNotAvailable("DeviceStatusMonitor",
                                    "sleep and wake notifications"));
    monitor.Start(nullptr);  // refused, nothing called
    EXPECT_EQ(states.Get(), std::vector<int>({2}));
  }
  rmdir(dir.c_str());
}

TEST(DeviceStatusObserverTest, NotesWithoutACallbackOnlyChangeIsSleep) {
  DeviceStatusObserver observer("unix:path=/nonexistent/vexo/bus");
  observer.receiveSleepNote();
  EXPECT_TRUE(observer.isSleep());
  observer.receiveWakeNote();
  EXPECT_FALSE(observer.isSleep());
  std::vector<int> got;
  observer.setCallback([&](int state) { got.push_back(state); });
  observer.receiveSleepNote();
  observer.receiveSleepNote();
  observer.receiveWakeNote();
  EXPECT_EQ(got, std::vector<int>({1, 1, 2}));
}

}  // namespace device_status_monitor_test
}  // namespace vexo
