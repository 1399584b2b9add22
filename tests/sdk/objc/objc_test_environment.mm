// Process set-up of the Objective-C tests: GNUstep writes its defaults
// below HOME, so every test process gets a HOME of its own (a temporary
// folder, removed at exit) before any Foundation call.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

int RemoveTestHomeEntry(const char* path,
                        const struct stat*,
                        int,
                        struct FTW*) {
  remove(path);
  return 0;
}

class ObjcTestHome {
 public:
  ObjcTestHome() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/vexo_objc_home_XXXXXX";
    path_.assign(pattern.begin(), pattern.end());
    path_.push_back('\0');
    if (mkdtemp(&path_[0]))
      setenv("HOME", path_.c_str(), 1);
    else
      path_.clear();
  }
  ~ObjcTestHome() {
    if (!path_.empty())
      nftw(path_.c_str(), RemoveTestHomeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }

 private:
  std::string path_;
};

ObjcTestHome objc_test_home __attribute__((init_priority(101)));

}  // namespace
