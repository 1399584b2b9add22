#include "video/capture/desktop/proc_info.h"

#include <unistd.h>

#include <string>

namespace vexo {

int proc_pidpath(int pid, void* buffer, uint32_t size) {
  if (pid <= 0 || !buffer || size < 2)
    return 0;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char* out = static_cast<char*>(buffer);
  const ssize_t length = readlink(link.c_str(), out, size - 1);
  // A path that fills the buffer may have been cut.
  if (length <= 0 || static_cast<uint32_t>(length) >= size - 1)
    return 0;
  out[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace vexo
