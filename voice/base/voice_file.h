// File descriptor wrappers of the voice library (the WAV files use them).
// Every function fails soft: null, -1 or false, with errno left as the
// system set it.
#ifndef VOICE_BASE_VOICE_FILE_H_
#define VOICE_BASE_VOICE_FILE_H_

#include <stdio.h>

namespace nimbra {

// A stream for writing ("w") on `fd`.
FILE* VoiceOpenStreamForWrite(int fd);
FILE* VoiceOpenStream(int fd, const char* mode);
bool VoiceCloseFile(int fd);
bool VoiceRemoveFile(const char* path);
int VoiceOpenReadWrite(const char* path);
int VoiceOpenReadOnly(const char* path);
// Creates or truncates `path`, read-write for the owner only (0600).
int VoiceCreateReadWrite(const char* path);

}  // namespace nimbra

#endif  // VOICE_BASE_VOICE_FILE_H_
