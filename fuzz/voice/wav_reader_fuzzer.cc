// Any octets as a WAV file: the header reader over them in memory, then the
// file reader over the same octets through a memory file. A refused header
// leaves an empty reader; an accepted one never hands out more samples than
// its header states.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "voice/base/voice_log.h"
#include "voice/effects/wav_file.h"
#include "voice/effects/wav_header.h"

namespace {

class MemoryWavSource : public nimbra::ReadableWav {
 public:
  MemoryWavSource(const uint8_t* data, size_t size)
      : data_(data), size_(size) {}
  size_t Read(void* buf, size_t n) override {
    if (n > size_ - pos_) {
      n = size_ - pos_;
      eof_ = true;
    }
    if (n > 0)
      memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  bool Eof() const override { return eof_; }
  bool SeekForward(uint32_t n) override {
    if (n > size_ - pos_) {
      pos_ = size_;
      eof_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool eof_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  *nimbra::GetVoiceLogHandler() = nullptr;  // quiet
  MemoryWavSource source(data, size);
  size_t channels = 0, bytes = 0, samples = 0;
  int rate = 0, format = 0;
  if (nimbra::ReadWavHeader(&source, &channels, &rate, &format, &bytes,
                            &samples)) {
    if (!nimbra::CheckWavParameters(channels, rate, format, bytes, samples))
      __builtin_trap();
  }

  const int fd = memfd_create("wav_reader_fuzzer", MFD_CLOEXEC);
  if (fd < 0)
    return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  nimbra::WavReader reader(fd);  // owns fd
  int16_t buf[4096];
  size_t total = 0;
  for (;;) {
    const size_t n = reader.ReadInt16Samples(4096, buf);
    total += n;
    if (n == 0)
      break;
  }
  if (total > reader.num_samples() || (!reader.is_valid() && total != 0))
    __builtin_trap();
  return 0;
}
