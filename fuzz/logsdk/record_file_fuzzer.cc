// Record files of arbitrary content: the input is the start of a one-page
// record file (the rest zero), opened as an existing file and read record by
// record the way the upload side reads it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "tests/support/temp_dir.h"

namespace {

// The file of this run, in a folder of its own below $TMPDIR that goes
// when the process ends.
const std::string& FuzzFilePath() {
  static const vexo_test::ScopedTempDir dir("vexo_record_fuzz_");
  static const std::string path = dir.File("record");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  const size_t file_size = page > 0 ? static_cast<size_t>(page) : 4096;
  std::string bytes(file_size, '\0');
  memcpy(&bytes[0], data, size < file_size ? size : file_size);
  FILE* f = fopen(FuzzFilePath().c_str(), "wb");
  if (!f)
    return 0;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);

  vexo::MappedRecordFile file;
  if (!file.Open(FuzzFilePath(), false, static_cast<int32_t>(file_size)))
    return 0;
  const uint32_t end = file.WritePosition();
  if (end > file_size)
    __builtin_trap();
  uint32_t at = file.ReadPosition();
  uint32_t records = 0;
  while (uint32_t length = file.RecordLength(at)) {
    // Every record handed out lies whole inside the written data.
    if (at + 4 + static_cast<uint64_t>(length) > end)
      __builtin_trap();
    volatile uint8_t last = file.RecordData(at)[length - 1];
    (void)last;
    uint32_t next = file.NextOffset(at);
    if (next <= at || ++records > file_size)
      __builtin_trap();
    at = next;
  }
  return 0;
}
