#include "voice/effects/wav_file.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "voice/base/voice_checks.h"
#include "voice/base/voice_log.h"

namespace nimbra {

namespace wav_file_internal {

void PutLe(uint8_t* out, uint32_t value, int octets) {
  for (int i = 0; i < octets; ++i)
    out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace wav_file_internal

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
  const uint64_t max_samples = ((uint64_t{1} << 32) - 37) / bytes_per_sample;
  return num_samples <= max_samples && num_samples % num_channels == 0;
}

WavWriter::WavWriter(const std::string& filename,
                     int sample_rate,
                     size_t num_channels)
    : sample_rate_(sample_rate), num_channels_(num_channels) {
  const int fd =
      open(filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0)
    file_handle_ = fdopen(fd, "wb");
  if (!file_handle_) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError,
                   "[%s][%s][::%s] Could not open wav file for writing: %s",
                   kVoiceLogModule, "nimbra::WavWriter", "WavWriter",
                   filename.c_str());
    if (fd >= 0 && close(fd) != 0) {
      VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError,
                     "[%s][%s][::%s] Can't close file", kVoiceLogModule,
                     "nimbra::WavWriter", "WavWriter");
    }
    return;
  }
  if (!CheckWavParameters(num_channels_, sample_rate_, kWavFormat,
                          kBytesPerSample, num_samples_)) {
    FatalLog("wav_file", __LINE__,
             "CheckWavParameters(num_channels_, sample_rate_, kWavFormat, "
             "kBytesPerSample, num_samples_)");
  }
  static const uint8_t kBlank[kWavHeaderSize] = {0};
  if (fwrite(kBlank, kWavHeaderSize, 1, file_handle_) != 1 ||
      fflush(file_handle_) != 0) {
    FatalLog("wav_file", __LINE__,
             "1 == fwrite(blank_header, kWavHeaderSize, 1, file_handle_)");
  }
}

WavWriter::~WavWriter() {
  Close();
}

int WavWriter::WriteInt16Samples(const int16_t* samples, size_t num_samples) {
  if (!file_handle_)
    return -1;
  format_ = 1;
  bytes_per_sample_ = 2;
  const size_t written =
      fwrite(samples, sizeof(int16_t), num_samples, file_handle_);
  num_samples_ += written;
  // Written through at once, so a dump stays readable up to its last flush.
  const bool flushed = fflush(file_handle_) == 0;
  return written == num_samples && flushed ? 0 : -1;
}

int WavWriter::WriteFloatSamples(const float* samples, size_t num_samples) {
  if (!file_handle_)
    return -1;
  format_ = 3;
  bytes_per_sample_ = 4;
  const size_t written =
      fwrite(samples, sizeof(float), num_samples, file_handle_);
  num_samples_ += written;
  // Written through at once, so a dump stays readable up to its last flush.
  const bool flushed = fflush(file_handle_) == 0;
  return written == num_samples && flushed ? 0 : -1;
}

void WavWriter::Close() {
  if (!file_handle_)
    return;
  using wav_file_internal::PutLe;
  uint8_t header[kWavHeaderSize];
  const uint32_t data_size =
      static_cast<uint32_t>(bytes_per_sample_ * num_samples_);
  memcpy(header, "RIFF", 4);
  PutLe(header + 4, data_size + 36, 4);
  memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, static_cast<uint32_t>(format_), 2);
  PutLe(header + 22, static_cast<uint32_t>(num_channels_), 2);
  PutLe(header + 24, static_cast<uint32_t>(sample_rate_), 4);
  PutLe(header + 28,
        static_cast<uint32_t>(num_channels_ * bytes_per_sample_ *
                              static_cast<size_t>(sample_rate_)),
        4);
  PutLe(header + 32, static_cast<uint32_t>(num_channels_ * bytes_per_sample_),
        2);
  PutLe(header + 34, static_cast<uint32_t>(8 * bytes_per_sample_), 2);
  memcpy(header + 36, "data", 4);
  PutLe(header + 40, data_size, 4);
  const bool ok = fseek(file_handle_, 0, SEEK_SET) == 0 &&
                  fwrite(header, kWavHeaderSize, 1, file_handle_) == 1;
  const bool closed = fclose(file_handle_) == 0;
  file_handle_ = nullptr;
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError, "[%s][%s][::%s] %s",
                 kVoiceLogModule, "nimbra::WavWriter::Close", "Close",
                 ok && closed ? "success" : "failed");
}

}  // namespace nimbra
