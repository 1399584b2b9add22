#ifndef BASE_RTC_PLATFORM_FILE_H_
#define BASE_RTC_PLATFORM_FILE_H_

#include <cstdio>
#include <string>

namespace rtc {

// File descriptors; -1 is no file.
typedef int PlatformFile;
extern const PlatformFile kInvalidPlatformFileValue;

// Reading and writing, no create. The descriptor or -1.
PlatformFile OpenFileReadWrite(const std::string& path);
// Reading only. The descriptor or -1.
PlatformFile OpenFileReadOnly(const std::string& path);
// Reading and writing, created when missing and emptied, mode 0600.
PlatformFile CreateFileForWriting(const std::string& path);
bool CloseFileDescriptor(PlatformFile fd);
bool DeleteFileAtPath(const std::string& path);
// A C stream over the descriptor (which it then owns), or null.
FILE* FileDescriptorToStream(PlatformFile fd, const char* mode);
FILE* FileDescriptorToWriteStream(PlatformFile fd);

}  // namespace rtc

#endif  // BASE_RTC_PLATFORM_FILE_H_
