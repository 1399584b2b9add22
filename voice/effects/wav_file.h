/*
 * WavWriter: writes a WAV file of 16-bit PCM or 32-bit float samples. The
 * 44-octet header is written blank at construction and completed when the
 * writer is destroyed, with the sample rate and channel count set last.
 *
 * The files hold captured audio, so they are created readable and writable
 * by their owner only.
 */
#ifndef VOICE_EFFECTS_WAV_FILE_H_
#define VOICE_EFFECTS_WAV_FILE_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

namespace nimbra {

constexpr int kWavFormat = 1;
constexpr size_t kBytesPerSample = 2;
constexpr size_t kWavHeaderSize = 44;

bool CheckWavParameters(size_t num_channels,
                        int sample_rate,
                        int format,
                        size_t bytes_per_sample,
                        size_t num_samples);

class WavWriter {
 public:
  WavWriter(const std::string& filename, int sample_rate, size_t num_channels);
  virtual ~WavWriter();

  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // 0 when every sample was written, else -1 (also without a file).
  virtual int WriteFloatSamples(const float* samples, size_t num_samples);
  virtual int WriteInt16Samples(const int16_t* samples, size_t num_samples);
  virtual int sample_rate() const { return sample_rate_; }
  virtual size_t num_channels() const { return num_channels_; }
  virtual size_t num_samples() const { return num_samples_; }
  virtual void set_sample_rate(int sample_rate) { sample_rate_ = sample_rate; }
  virtual void set_num_channels(size_t num_channels) {
    num_channels_ = num_channels;
  }

  bool is_open() const { return file_handle_ != nullptr; }

 private:
  void Close();

  int sample_rate_;
  size_t num_channels_;
  size_t num_samples_ = 0;
  int format_ = kWavFormat;
  size_t bytes_per_sample_ = kBytesPerSample;
  FILE* file_handle_ = nullptr;
};

}  // namespace nimbra

#endif  // VOICE_EFFECTS_WAV_FILE_H_
