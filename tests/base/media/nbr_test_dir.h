#ifndef TESTS_BASE_MEDIA_NBR_TEST_DIR_H_
#define TESTS_BASE_MEDIA_NBR_TEST_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace nbr {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/nbr_media_test_XXXXXX";
    char* pattern = pattern_buffer.data();
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace nbr

#endif  // TESTS_BASE_MEDIA_NBR_TEST_DIR_H_
