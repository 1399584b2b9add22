#include "tests/audio/mix/aux_fixtures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// A process that made the fixtures leaves no folder behind when it exits:
// a forked child makes them, reports the folder and exits.
TEST(AuxFixturesTest, FolderIsRemovedWhenTheProcessExits) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    std::string error;
    const std::string dir = aux_test_fixtures::FixtureDir(&error);
    const std::string report = dir.empty() ? "!" + error : dir;
    const bool sent = write(fds[1], report.data(), report.size()) ==
                      static_cast<ssize_t>(report.size());
    close(fds[1]);
    exit(sent && !dir.empty() ? 0 : 1);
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
  ASSERT_EQ(0u, report.rfind("/tmp/vexo_aux_fixtures_", 0)) << report;
  EXPECT_FALSE(std::filesystem::exists(report)) << report;
}

}  // namespace
