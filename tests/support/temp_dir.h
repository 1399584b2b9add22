// Temporary files and folders of the tests, fuzz targets and test tools.
//
// Everything goes below TempRoot(): $TMPDIR when it is set (CTest, CI and a
// developer can point it anywhere), else /tmp. Every name is made unique by
// mkdtemp/mkstemp, so runs beside each other (ctest -j, two trees, two
// users) never share a folder, and ScopedTempDir removes what it made.
#ifndef TESTS_SUPPORT_TEMP_DIR_H_
#define TESTS_SUPPORT_TEMP_DIR_H_

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vexo_test {

// The folder temporary things go below, without a trailing slash.
inline std::string TempRoot() {
  const char* dir = getenv("TMPDIR");
  std::string root = dir && *dir ? dir : "/tmp";
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  return root;
}

// Makes a new folder TempRoot()/<prefix>XXXXXX (the X's made unique) and
// returns its path; empty when it cannot be made.
inline std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = TempRoot() + "/" + prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    return std::string();
  return std::string(buffer.data());
}

// Makes a new empty file TempRoot()/<prefix>XXXXXX<suffix> and returns its
// path (the caller removes it); empty when it cannot be made.
inline std::string MakeTempFile(const std::string& prefix,
                                const std::string& suffix = "") {
  std::string pattern = TempRoot() + "/" + prefix + "XXXXXX" + suffix;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0)
    return std::string();
  close(fd);
  return std::string(buffer.data());
}

// Removes `path` and everything below it; nothing for an empty path.
inline void RemoveTempPath(const std::string& path) {
  if (path.empty())
    return;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// A new folder (MakeTempDir) removed with its contents when the object
// goes. path() is empty when the folder could not be made.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::string& prefix = "vexo_test_")
      : path_(MakeTempDir(prefix)) {}
  ~ScopedTempDir() { RemoveTempPath(path_); }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace vexo_test

#endif  // TESTS_SUPPORT_TEMP_DIR_H_
