#include "base/rtc/platform_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtc {

const PlatformFile kInvalidPlatformFileValue = -1;

PlatformFile OpenFileReadWrite(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

PlatformFile OpenFileReadOnly(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

PlatformFile CreateFileForWriting(const std::string& path) {
  return ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC,
                S_IRUSR | S_IWUSR);
}

bool CloseFileDescriptor(PlatformFile fd) {
  return ::close(fd) == 0;
}

bool DeleteFileAtPath(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

FILE* FileDescriptorToStream(PlatformFile fd, const char* mode) {
  return ::fdopen(fd, mode);
}

FILE* FileDescriptorToWriteStream(PlatformFile fd) {
  return FileDescriptorToStream(fd, "w");
}

}  // namespace rtc
