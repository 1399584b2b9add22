#include "effects/music_dsp/file/path.h"

#include <sys/stat.h>

#include <cctype>
#include <stdexcept>

namespace Melodan::VuzezAVO::File {

namespace {

std::vector<std::string> splitPathText(const std::string& text,
                                       const std::string& separators) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of(separators, start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > start) {
      pieces.push_back(text.substr(start, stop - start));
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return pieces;
}

constexpr const char kExtendedLengthPrefix[] = "\\\\?\\";

}  // namespace

Path::Path(const std::string& text, PathType type) : type_(type) {
  if (type == PathType::Posix) {
    components_ = splitPathText(text, "/");
    absolute_ = !text.empty() && text[0] == '/';
    return;
  }
  std::string rest = text;
  if (rest.compare(0, 4, kExtendedLengthPrefix) == 0) {
    rest.erase(0, 4);
  }
  components_ = splitPathText(rest, "/\\");
  absolute_ = rest.size() >= 2 &&
              std::isalpha(static_cast<unsigned char>(rest[0])) &&
              rest[1] == ':';
}

Path operator/(const Path& left, const Path& right) {
  if (right.absolute_) {
    throw std::runtime_error("path::operator/(): expected a relative path!");
  }
  if (left.type_ != right.type_) {
    throw std::runtime_error(
        "path::operator/(): expected a path of the same type!");
  }
  Path joined = left;
  joined.components_.insert(joined.components_.end(), right.components_.begin(),
                            right.components_.end());
  return joined;
}

std::string Path::str(PathType type) const {
  std::string text;
  if (absolute_ && type_ == PathType::Posix) {
    text = "/";
  }
  if (absolute_ && type_ == PathType::Windows) {
    size_t length = 0;
    for (const std::string& component : components_) {
      length += component.size() + 1;
    }
    if (length > 260) {
      text = kExtendedLengthPrefix;
    }
  }
  const char separator = type == PathType::Posix ? '/' : '\\';
  for (size_t i = 0; i < components_.size(); ++i) {
    if (i > 0) {
      text += separator;
    }
    text += components_[i];
  }
  return text;
}

bool Path::isFile() const {
  struct stat status;
  return ::stat(str(PathType::Posix).c_str(), &status) == 0 &&
         S_ISREG(status.st_mode);
}

}  // namespace Melodan::VuzezAVO::File
