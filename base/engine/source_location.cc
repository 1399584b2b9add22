#include "base/engine/source_location.h"

namespace vexo {

std::string SourceLocation::ToString() const {
  std::string text(file_);
  text += ':';
  text += std::to_string(line_);
  return text;
}

}  // namespace vexo
