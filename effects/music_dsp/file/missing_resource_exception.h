// Raised when a file cannot be opened or a resource URI is found under no
// search path.
#ifndef EFFECTS_MUSIC_DSP_FILE_MISSING_RESOURCE_EXCEPTION_H_
#define EFFECTS_MUSIC_DSP_FILE_MISSING_RESOURCE_EXCEPTION_H_

#include <stdexcept>
#include <string>

namespace Melodan::VuzezAVO::File {

class MissingResourceException : public std::runtime_error {
 public:
  explicit MissingResourceException(const std::string& message)
      : std::runtime_error(message) {}
};

}  // namespace Melodan::VuzezAVO::File

#endif  // EFFECTS_MUSIC_DSP_FILE_MISSING_RESOURCE_EXCEPTION_H_
