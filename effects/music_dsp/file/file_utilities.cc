#include "effects/music_dsp/file/file_utilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/file/missing_resource_exception.h"
#include "effects/music_dsp/file/path.h"

namespace Melodan::VuzezAVO::File {

namespace {

[[noreturn]] void raiseOpenFailure(const std::string& path) {
  throw MissingResourceException(
      "VuzezAVO::File unable to open file at path `" + path + "`");
}

std::string searchPathsText(const std::vector<std::string>& searchPaths) {
  nlohmann::json paths;  // null, printed "{}", when there are none
  for (const std::string& path : searchPaths) {
    paths.push_back(path);
  }
  if (paths.is_null()) {
    return "{}";
  }
  // Paths are octets from the platform: print them even when they are not
  // UTF-8, so that the message itself never fails.
  return paths.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool isDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::ifstream openFileForReading(const std::string& path,
                                 std::ios_base::openmode mode) {
  std::ifstream stream(path, mode | std::ios_base::in);
  // A directory opens on this platform but reads as nothing sensible.
  if (stream.fail() || stream.bad() || isDirectory(path)) {
    raiseOpenFailure(path);
  }
  return stream;
}

std::string readFileToString(const std::string& path) {
  std::ifstream stream = openFileForReading(path, std::ios_base::in);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::vector<uint8_t> readFileToOctets(const std::string& path) {
  std::ifstream stream = openFileForReading(path, std::ios_base::binary);
  stream.seekg(0, std::ios_base::end);
  const std::streamoff length = stream.tellg();
  if (length < 0) {
    raiseOpenFailure(path);
  }
  stream.seekg(0, std::ios_base::beg);
  std::vector<uint8_t> octets(static_cast<size_t>(length));
  if (length > 0) {
    stream.read(reinterpret_cast<char*>(octets.data()), length);
    octets.resize(
        static_cast<size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
  }
  return octets;
}

std::string readResourceToString(const std::string& uri,
                                 const std::vector<std::string>& searchPaths) {
  return readFileToString(resolveFileUri(uri, searchPaths, true));
}

std::string resolveFileUri(const std::string& uri,
                           const std::vector<std::string>& searchPaths,
                           bool raiseWhenMissing) {
  const std::string relative = isFileUri(uri) ? uri.substr(7) : std::string();
  Path relativePath(relative, PathType::Posix);
  std::vector<std::string> components;
  bool escapes = false;
  for (const std::string& component : relativePath.components()) {
    if (component == "..") {
      escapes = true;
    } else if (component != ".") {
      components.push_back(component);
    }
  }
  relativePath.setComponents(std::move(components));
  if (!escapes) {
    for (const std::string& searchPath : searchPaths) {
      const Path candidate = Path(searchPath, PathType::Posix) / relativePath;
      const std::string text = candidate.str(PathType::Posix);
      struct stat status;
      if (::stat(text.c_str(), &status) != 0) {
        continue;
      }
      if (candidate.isFile()) {
        return text;
      }
    }
  }
  if (raiseWhenMissing) {
    throw MissingResourceException("Can't find file with URI `" + uri +
                                   "` in searched paths " +
                                   searchPathsText(searchPaths) + ".");
  }
  return std::string();
}

bool isFileUri(const std::string& text) {
  return text.compare(0, 7, "file://") == 0;
}

std::string pathToFileUri(const std::string& path, const std::string& root) {
  std::string p = path;
  std::string r = root;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::replace(r.begin(), r.end(), '\\', '/');
  if (p.compare(0, r.size(), r) != 0) {
    return std::string();
  }
  size_t start = r.size();
  while (start < p.size() && p[start] == '/') {
    ++start;
  }
  return "file://" + p.substr(start);
}

}  // namespace Melodan::VuzezAVO::File
