#include "voice/effects/wav_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "voice/base/voice_checks.h"
#include "voice/base/voice_log.h"

namespace nimbra {

namespace wav_file_internal {

void LogWav(const char* cls, const char* function, const char* message) {
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError, "[%s][%s][::%s] %s",
                 kVoiceLogModule, cls, function, message);
}

// ReadWavHeader's source over a standard stream.
class ReadableWavFile : public ReadableWav {
 public:
  explicit ReadableWavFile(FILE* file) : file_(file) {}
  size_t Read(void* buf, size_t num_bytes) override {
    return fread(buf, 1, num_bytes, file_);
  }
  bool Eof() const override { return feof(file_) != 0; }
  bool SeekForward(uint32_t num_bytes) override {
    return fseek(file_, static_cast<long>(num_bytes), SEEK_CUR) == 0;
  }

 private:
  FILE* file_;
};

}  // namespace wav_file_internal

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
                   "[%s][%s][::%s] Could not open wav file for writing",
                   kVoiceLogModule, "nimbra::WavWriter", "WavWriter");
    if (fd >= 0 && close(fd) != 0)
      wav_file_internal::LogWav("nimbra::WavWriter", "WavWriter",
                                "Can't close file");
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

int WavWriter::Write(const void* samples,
                     size_t num_samples,
                     int format,
                     size_t bytes_per_sample) {
  if (!file_handle_)
    return -1;
  if (num_samples > MaxWavSamples(bytes_per_sample) ||
      num_samples_ > MaxWavSamples(bytes_per_sample) - num_samples) {
    // The header could not state the count: refused rather than written
    // into a file whose header would stay blank.
    if (!limit_logged_) {
      limit_logged_ = true;
      wav_file_internal::LogWav("nimbra::WavWriter", "WavWriter",
                                "wav file size limit reached, samples dropped");
    }
    return -1;
  }
  if (num_samples > 0 && samples == nullptr)
    return -1;
  format_ = format;
  bytes_per_sample_ = bytes_per_sample;
  const size_t written = num_samples > 0 ? fwrite(samples, bytes_per_sample,
                                                  num_samples, file_handle_)
                                         : 0;
  num_samples_ += written;
  // Written through at once, so a dump stays readable up to its last flush.
  const bool flushed = fflush(file_handle_) == 0;
  return written == num_samples && flushed ? 0 : -1;
}

int WavWriter::WriteInt16Samples(const int16_t* samples, size_t num_samples) {
  return Write(samples, num_samples, 1, sizeof(int16_t));
}

int WavWriter::WriteFloatSamples(const float* samples, size_t num_samples) {
  return Write(samples, num_samples, 3, sizeof(float));
}

void WavWriter::Close() {
  using wav_file_internal::LogWav;
  if (!file_handle_)
    return;
  FILE* file = file_handle_;
  file_handle_ = nullptr;
  uint8_t header[kWavHeaderSize];
  if (fseek(file, 0, SEEK_SET) != 0) {
    LogWav("nimbra::WavWriter::Close", "Close", "fseek error");
  } else if (WriteWavHeader(header, num_channels_, sample_rate_, format_,
                            bytes_per_sample_, num_samples_) &&
             fwrite(header, kWavHeaderSize, 1, file) != 1) {
    LogWav("nimbra::WavWriter::Close", "Close", "write header error");
  }
  // The stream is closed whatever happened before, so no descriptor leaks.
  if (fclose(file) != 0) {
    LogWav("nimbra::WavWriter::Close", "Close", "close file error");
    return;
  }
  LogWav("nimbra::WavWriter::Close", "Close", "success");
}

WavReader::WavReader(const std::string& filename) {
  Open(open(filename.c_str(), O_RDONLY | O_CLOEXEC));
}

WavReader::WavReader(int file) {
  Open(file);
}

void WavReader::Open(int file) {
  if (file < 0) {
    FatalLog("wav_file", __LINE__, "file != rtc::kInvalidPlatformFileValue");
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError, "[%s][%s][::%s] %s",
                   kVoiceLogModule, "nimbra::WavReader", "WavReader",
                   "Invalid file. Could not create file handle for wav file.");
    return;
  }
  FILE* stream = fdopen(file, "rb");
  if (stream == nullptr) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError,
                   "[%s][%s][::%s] Could not open wav file for reading: %d",
                   kVoiceLogModule, "nimbra::WavReader", "WavReader", errno);
    if (close(file) != 0)
      wav_file_internal::LogWav("nimbra::WavReader", "WavReader",
                                "Can't close file");
    FatalLog("wav_file", __LINE__, "FATAL()");
    return;
  }
  wav_file_internal::ReadableWavFile readable(stream);
  int format = 0;
  size_t bytes_per_sample = 0;
  size_t num_channels = 0;
  int sample_rate = 0;
  size_t num_samples = 0;
  const char* failed = nullptr;
  if (!ReadWavHeader(&readable, &num_channels, &sample_rate, &format,
                     &bytes_per_sample, &num_samples)) {
    failed =
        "ReadWavHeader(&readable, &num_channels_, &sample_rate_, &format, "
        "&bytes_per_sample, &num_samples_)";
  } else if (format != kWavFormat) {
    failed = "kWavFormat == format";
  } else if (bytes_per_sample != kBytesPerSample) {
    failed = "kBytesPerSample == bytes_per_sample";
  }
  if (failed != nullptr) {
    // An empty reader: nothing of a file it cannot read is handed out.
    FatalLog("wav_file", __LINE__, failed);
    fclose(stream);
    return;
  }
  file_handle_ = stream;
  num_channels_ = num_channels;
  sample_rate_ = sample_rate;
  num_samples_ = num_samples;
  num_samples_remaining_ = num_samples;
}

WavReader::~WavReader() {
  if (file_handle_ != nullptr && fclose(file_handle_) != 0)
    FatalLog("wav_file", __LINE__, "0 == fclose(file_handle_)");
}

size_t WavReader::ReadInt16Samples(size_t num_samples, int16_t* samples) {
  if (file_handle_ == nullptr || samples == nullptr)
    return 0;
  if (num_samples > num_samples_remaining_)
    num_samples = num_samples_remaining_;
  const size_t read =
      fread(samples, sizeof(int16_t), num_samples, file_handle_);
  if (read != num_samples && !feof(file_handle_))
    FatalLog("wav_file", __LINE__, "read == num_samples || feof(file_handle_)");
  if (read > num_samples_remaining_) {
    FatalLog("wav_file", __LINE__, "read <= num_samples_remaining_");
    num_samples_remaining_ = 0;
    return 0;
  }
  num_samples_remaining_ -= read;
  // A file shorter than its "data" chunk ends here.
  if (read < num_samples)
    num_samples_remaining_ = 0;
  return read;
}

size_t WavReader::ReadFloatSamples(size_t num_samples, float* samples) {
  if (samples == nullptr)
    return 0;
  constexpr size_t kChunk = 2048;
  int16_t pcm[kChunk];
  size_t done = 0;
  while (done < num_samples) {
    const size_t want =
        num_samples - done < kChunk ? num_samples - done : kChunk;
    const size_t read = ReadInt16Samples(want, pcm);
    for (size_t i = 0; i < read; ++i)
      samples[done + i] = static_cast<float>(pcm[i]);
    done += read;
    if (read < want)
      break;
  }
  return done;
}

WavWriter* CreateWavWriter(const char* filename,
                           int sample_rate,
                           size_t num_channels) {
  return new WavWriter(filename ? std::string(filename) : std::string(),
                       sample_rate, num_channels);
}

WavWriter* ConstructWavWriterInPlace(void* memory,
                                     const std::string& filename,
                                     int sample_rate,
                                     size_t num_channels) {
  if (memory == nullptr)
    return nullptr;
  return new (memory) WavWriter(filename, sample_rate, num_channels);
}

void DeleteWavWriter(WavWriter* writer) {
  delete writer;
}

}  // namespace nimbra
