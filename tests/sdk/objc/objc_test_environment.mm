// Process set-up of the Objective-C tests: every test process keeps
// GNUstep's user defaults in a temporary folder of its own. GNUstep reads
// its configuration while its library loads, before any code of the test
// program runs, and takes the user's folder from the password database
// rather than HOME; so the program re-runs itself once, as a child whose
// HOME is the folder and whose GNUstep configuration file (in the folder)
// puts the defaults there. The parent waits, removes the folder and ends as
// the child ended.
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kObjcTestHomeVariable[] = "VEXO_OBJC_TEST_HOME";

int RemoveTestHomeEntry(const char* path,
                        const struct stat*,
                        int,
                        struct FTW*) {
  remove(path);
  return 0;
}

std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)),
                  std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return arguments;
}

__attribute__((constructor)) void RunObjcTestsWithOwnHome() {
  if (getenv(kObjcTestHomeVariable))
    return;  // The child: HOME is set up.
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/vexo_objc_home_XXXXXX";
  std::vector<char> home(pattern.begin(), pattern.end());
  home.push_back('\0');
  if (!mkdtemp(home.data())) {
    perror("objc tests: mkdtemp");
    _exit(1);
  }
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const std::string folder = home.data();
    std::ofstream config(folder + "/GNUstep.conf");
    config << "GNUSTEP_USER_DEFAULTS_DIR=" << folder << "/Defaults\n"
           << "GNUSTEP_USER_CONFIG_FILE=" << folder << "/user.conf\n";
    config.close();
    setenv("GNUSTEP_CONFIG_FILE", (folder + "/GNUstep.conf").c_str(), 1);
    setenv("HOME", home.data(), 1);
    setenv(kObjcTestHomeVariable, home.data(), 1);
    std::vector<std::string> arguments = OwnArguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    perror("objc tests: execv");
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0)
    status = 1 << 8;
  nftw(home.data(), RemoveTestHomeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

// LeakSanitizer (sanitizer builds): the Objective-C runtime keeps its class
// tables, selectors and method caches for the life of the process, and
// GNUstep base keeps a one-time block of its own (24 bytes, allocated inside
// the library); those are not leaks of the code under test.
extern "C" __attribute__((visibility("default"))) const char*
__lsan_default_suppressions() {
  return "leak:libobjc.so\nleak:libgnustep-base.so\n";
}
