#include "voice/base/voice_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace nimbra {

FILE* VoiceOpenStreamForWrite(int fd) {
  return VoiceOpenStream(fd, "w");
}

FILE* VoiceOpenStream(int fd, const char* mode) {
  if (fd < 0 || mode == nullptr)
    return nullptr;
  return fdopen(fd, mode);
}

bool VoiceCloseFile(int fd) {
  return fd >= 0 && close(fd) == 0;
}

bool VoiceRemoveFile(const char* path) {
  return path != nullptr && unlink(path) == 0;
}

int VoiceOpenReadWrite(const char* path) {
  return path != nullptr ? open(path, O_RDWR | O_CLOEXEC) : -1;
}

int VoiceOpenReadOnly(const char* path) {
  return path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
}

int VoiceCreateReadWrite(const char* path) {
  return path != nullptr
             ? open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
             : -1;
}

}  // namespace nimbra
