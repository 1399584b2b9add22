#include "tests/audio/mix/aux_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr char kAuxFixturesReportFdVariable[] = "VEXO_AUX_FIXTURES_REPORT_FD";

// Run before main in the process the test below starts: with the report
// descriptor in the environment, the process makes the fixtures, writes
// their folder (or "!" and the reason) to it and exits, so the folder is
// the one a fresh process made and not one an earlier test of the parent
// made (a plain fork would inherit the parent's).
struct AuxFixturesChildMode {
  AuxFixturesChildMode() {
    const char* fd_text = getenv(kAuxFixturesReportFdVariable);
    if (fd_text == nullptr)
      return;
    const int fd = atoi(fd_text);
    unsetenv(kAuxFixturesReportFdVariable);
    std::string error;
    const std::string dir = aux_test_fixtures::FixtureDir(&error);
    const std::string report = dir.empty() ? "!" + error : dir;
    const bool sent = write(fd, report.data(), report.size()) ==
                      static_cast<ssize_t>(report.size());
    close(fd);
    exit(sent && !dir.empty() ? 0 : 1);
  }
};
const AuxFixturesChildMode aux_fixtures_child_mode;

// A process that made the fixtures leaves no folder behind when it exits:
// a child (this test program started again) makes them, reports the folder
// and exits.
TEST(AuxFixturesTest, FolderIsRemovedWhenTheProcessExits) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // Everything the child needs is made before the fork: after it, a
  // threaded parent's child may only call async-signal-safe functions.
  const std::string variable =
      std::string(kAuxFixturesReportFdVariable) + "=" + std::to_string(fds[1]);
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    environment.push_back(*entry);
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  char name[] = "aux_fixtures_child";
  char filter[] = "--gtest_filter=-*";
  char* arguments[] = {name, filter, nullptr};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    execve("/proc/self/exe", arguments, environment.data());
    static const char kExecFailed[] = "!the test program could not be started";
    (void)!write(fds[1], kExecFailed, sizeof(kExecFailed) - 1);
    _exit(1);
  }
  close(fds[1]);
  std::string report;
  char chunk[256];
  ssize_t got = 0;
  while ((got = read(fds[0], chunk, sizeof(chunk))) > 0)
    report.append(chunk, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status)) << report;
  ASSERT_EQ(0u, report.rfind(vexo_test::TempRoot() + "/vexo_aux_fixtures_", 0))
      << report;
  EXPECT_FALSE(std::filesystem::exists(report)) << report;
}

}  // namespace
