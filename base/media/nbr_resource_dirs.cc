#include "base/media/nbr_resource_dirs.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace nbr {

namespace {

std::mutex& BaseDirMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::string& ConfiguredBaseDir() {
  static std::string* dir = new std::string();
  return *dir;
}

std::string ExecutablePath() {
  std::vector<char> buffer(512);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      return std::string();
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);  // The path did not fit; try again.
  }
}

// The file that holds this code: the shared library when the media engine is
// loaded as one, the executable otherwise.
std::string RunningImagePath() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&ResourceBaseDir), &info) &&
      info.dli_fname && info.dli_fname[0] == '/') {
    return info.dli_fname;
  }
  return ExecutablePath();
}

}  // namespace

std::string ResourceBaseDir() {
  {
    std::lock_guard<std::mutex> lock(BaseDirMutex());
    const std::string& configured = ConfiguredBaseDir();
    if (!configured.empty())
      return configured.back() == '/' ? configured : configured + "/";
  }
  std::string path = RunningImagePath();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos)
    path.resize(slash);
  return path + "/";
}

void SetResourceBaseDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(BaseDirMutex());
  ConfiguredBaseDir() = dir;
}

std::string MediaLogFilePath(const std::string& folder) {
  std::string path = ResourceBaseDir() + folder;
  if (path.empty() || path.back() != '/')
    path += '/';
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    mkdir(path.c_str(), 0755);  // A failure shows when the file is opened.
  return path + "nimbra.log";
}

std::string AudioResourceDir() {
  return ResourceBaseDir() + "audio/";
}
std::string AudioGenDir() {
  return AudioResourceDir() + "gen/";
}
std::string VideoResourceDir() {
  return ResourceBaseDir() + "video/";
}
std::string VideoGenDir() {
  return VideoResourceDir() + "gen/";
}

std::string AudioResourcePath(const std::string& file) {
  return AudioResourceDir() + file;
}
std::string AudioGenPath(const std::string& file) {
  return AudioGenDir() + file;
}
std::string VideoResourcePath(const std::string& file) {
  return VideoResourceDir() + file;
}
std::string VideoGenPath(const std::string& file) {
  return VideoGenDir() + file;
}

}  // namespace nbr
