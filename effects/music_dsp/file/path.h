// A parsed file-system path: its kind (every path of this system is POSIX),
// the non-empty names between separators and whether it is absolute.
// Nothing is normalised: "." and ".." stay as components.
#ifndef EFFECTS_MUSIC_DSP_FILE_PATH_H_
#define EFFECTS_MUSIC_DSP_FILE_PATH_H_

#include <string>
#include <utility>
#include <vector>

namespace Melodan::VuzezAVO::File {

enum class PathType {
  Windows = 0,
  Posix = 1,
};

class Path {
 public:
  Path() = default;
  Path(const std::string& text, PathType type);

  // Left's kind and absolute flag, left's components then right's; raises
  // std::runtime_error when right is absolute or of another kind.
  friend Path operator/(const Path& left, const Path& right);

  // The text form with "/" (POSIX) or backslash separators.
  std::string str(PathType type = PathType::Posix) const;
  // True when the platform reports a regular file at str() (links followed).
  bool isFile() const;

  PathType type() const { return type_; }
  bool isAbsolute() const { return absolute_; }
  const std::vector<std::string>& components() const { return components_; }
  void setComponents(std::vector<std::string> components) {
    components_ = std::move(components);
  }

 private:
  PathType type_ = PathType::Posix;
  std::vector<std::string> components_;
  bool absolute_ = false;
};

}  // namespace Melodan::VuzezAVO::File

#endif  // EFFECTS_MUSIC_DSP_FILE_PATH_H_
