#include "voice/effects/wav_header.h"

#include <string.h>

#include "voice/base/voice_checks.h"
#include "voice/base/voice_log.h"

namespace nimbra {

namespace wav_header_internal {

void PutLe(uint8_t* out, uint32_t value, int octets) {
  for (int i = 0; i < octets; ++i)
    out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe(const uint8_t* in, int octets) {
  uint32_t value = 0;
  for (int i = octets - 1; i >= 0; --i)
    value = (value << 8) | in[i];
  return value;
}

void LogHeaderError(const char* message) {
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError, "[%s][%s][::%s] %s",
                 kVoiceLogModule, "nimbra::WavHeader", "ReadWavHeader",
                 message);
}

// Reads chunk headers until one with `id` (true) or the end (false); other
// chunks are skipped by their size. `last_id` keeps the last id read.
bool FindChunk(ReadableWav* readable,
               const char* id,
               uint8_t last_id[4],
               uint32_t* size) {
  while (!readable->Eof()) {
    uint8_t chunk[8];
    if (readable->Read(chunk, sizeof(chunk)) < sizeof(chunk))
      return false;
    memcpy(last_id, chunk, 4);
    *size = GetLe(chunk + 4, 4);
    if (memcmp(chunk, id, 4) == 0)
      return true;
    if (!readable->SeekForward(*size))
      return false;
  }
  return false;
}

}  // namespace wav_header_internal

size_t MaxWavSamples(size_t bytes_per_sample) {
  if (bytes_per_sample == 0)
    return 0;
  return static_cast<size_t>(((uint64_t{1} << 32) - 37) / bytes_per_sample);
}

bool CheckWavParameters(size_t num_channels,
                        int sample_rate,
                        int format,
                        size_t bytes_per_sample,
                        size_t num_samples) {
  if (num_channels == 0 || num_channels > 0xFFFF || sample_rate <= 0 ||
      bytes_per_sample == 0 || bytes_per_sample >= 0x2000)
    return false;
  const uint64_t rate = static_cast<uint64_t>(num_channels) *
                        static_cast<uint64_t>(sample_rate) * bytes_per_sample;
  if (rate >= (uint64_t{1} << 32))
    return false;
  const bool format_ok =
      ((format == 6 || format == 7) && bytes_per_sample == 1) ||
      (format == 1 && (bytes_per_sample == 1 || bytes_per_sample == 2)) ||
      (format == 3 && bytes_per_sample == 4);
  if (!format_ok)
    return false;
  return num_samples <= MaxWavSamples(bytes_per_sample) &&
         num_samples % num_channels == 0;
}

bool WriteWavHeader(uint8_t* header,
                    size_t num_channels,
                    int sample_rate,
                    int format,
                    size_t bytes_per_sample,
                    size_t num_samples) {
  if (header == nullptr ||
      !CheckWavParameters(num_channels, sample_rate, format, bytes_per_sample,
                          num_samples)) {
    FatalLog("wav_header", __LINE__,
             "CheckWavParameters(num_channels, sample_rate, format, "
             "bytes_per_sample, num_samples)");
    return false;
  }
  using wav_header_internal::PutLe;
  const uint32_t data_size =
      static_cast<uint32_t>(bytes_per_sample * num_samples);
  const uint32_t block = static_cast<uint32_t>(num_channels * bytes_per_sample);
  memcpy(header, "RIFF", 4);
  PutLe(header + 4, data_size + 36, 4);
  memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, static_cast<uint32_t>(format), 2);
  PutLe(header + 22, static_cast<uint32_t>(num_channels), 2);
  PutLe(header + 24, static_cast<uint32_t>(sample_rate), 4);
  PutLe(header + 28, block * static_cast<uint32_t>(sample_rate), 4);
  PutLe(header + 32, block, 2);
  PutLe(header + 34, static_cast<uint32_t>(8 * bytes_per_sample), 2);
  memcpy(header + 36, "data", 4);
  PutLe(header + 40, data_size, 4);
  return true;
}

bool ReadWavHeader(ReadableWav* readable,
                   size_t* num_channels,
                   int* sample_rate,
                   int* format,
                   size_t* bytes_per_sample,
                   size_t* num_samples) {
  using wav_header_internal::FindChunk;
  using wav_header_internal::GetLe;
  using wav_header_internal::LogHeaderError;
  if (readable == nullptr || num_channels == nullptr ||
      sample_rate == nullptr || format == nullptr ||
      bytes_per_sample == nullptr || num_samples == nullptr)
    return false;
  uint8_t riff[12];
  if (readable->Read(riff, sizeof(riff)) != sizeof(riff) ||
      memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  const uint32_t riff_size = GetLe(riff + 4, 4);

  uint8_t last_id[4] = {0, 0, 0, 0};
  uint32_t fmt_size = 0;
  if (!FindChunk(readable, "fmt ", last_id, &fmt_size)) {
    LogHeaderError("Cannot find 'fmt ' chunk");
    return false;
  }
  uint8_t fmt[16];
  bool fmt_ok = readable->Read(fmt, sizeof(fmt)) == sizeof(fmt);
  if (fmt_ok && fmt_size == 18) {
    uint8_t extension[2];
    fmt_ok =
        readable->Read(extension, sizeof(extension)) == sizeof(extension) &&
        GetLe(extension, 2) == 0;
  } else if (fmt_size != 16) {
    fmt_ok = false;
  }
  if (!fmt_ok) {
    LogHeaderError("Cannot read 'fmt ' chunk");
    return false;
  }
  if (readable->Eof()) {
    LogHeaderError("'fmt ' chunk placed after 'data' chunk");
    return false;
  }
  uint32_t data_size = 0;
  if (!FindChunk(readable, "data", last_id, &data_size)) {
    LogHeaderError("Cannot find 'data' chunk");
    return false;
  }

  const int read_format = static_cast<int>(GetLe(fmt, 2));
  const size_t channels = GetLe(fmt + 2, 2);
  const uint32_t rate = GetLe(fmt + 4, 4);
  const uint32_t byte_rate = GetLe(fmt + 8, 4);
  const uint32_t block_align = GetLe(fmt + 12, 2);
  const uint32_t bits = GetLe(fmt + 14, 2);
  const size_t sample_size = bits / 8;
  if (sample_size == 0 || rate > 0x7FFFFFFFu)
    return false;
  const size_t samples = data_size / sample_size;
  if (static_cast<uint64_t>(riff_size) < uint64_t{data_size} + 36)
    return false;
  if (uint64_t{byte_rate} != uint64_t{channels} * sample_size * rate ||
      uint64_t{block_align} != uint64_t{channels} * sample_size)
    return false;
  if (!CheckWavParameters(channels, static_cast<int>(rate), read_format,
                          sample_size, samples))
    return false;
  *format = read_format;
  *num_channels = channels;
  *sample_rate = static_cast<int>(rate);
  *bytes_per_sample = sample_size;
  *num_samples = samples;
  return true;
}

}  // namespace nimbra
