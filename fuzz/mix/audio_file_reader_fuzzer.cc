// Any octets as an audio file: opened, read to the end (bounded), sought and
// switched between tracks through the reader the aux streams use.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "audio/audio_file_reader_apple.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path_buffer =
      vexo_test::TempRoot() + "/vexo_audio_file_fuzz_XXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  if (fd < 0)
    return 0;
  const bool written =
      size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    vexo::AudioFileReaderRef reader(vexo::AudioFileReaderApple::Create());
    if (reader->Open(path, 0)) {
      const int16_t* samples = nullptr;
      int32_t count = 0;
      for (int i = 0; i < 2000 && !reader->Read(&samples, &count); ++i) {
        if (i == 20) {
          reader->Seek(reader->Duration() / 2);
          reader->SelectTrack(reader->TrackCount() - 1);
        }
      }
      reader->CurrentPosition();
    }
  }
  unlink(path);
  return 0;
}
