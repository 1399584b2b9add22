/*
 * WavWriter: writes a WAV file of 16-bit PCM or 32-bit float samples (the
 * format of the last write call). The 44-octet header is written blank at
 * construction and completed when the writer is destroyed, with the sample
 * rate and channel count set last. A write that would take the sample count
 * past what the header can state is refused (-1, logged once), so the header
 * written at the end always holds. Closing closes the stream on every path.
 *
 * The files hold captured audio, so they are created readable and writable
 * by their owner only.
 *
 * WavReader: reads a 16-bit PCM WAV file from its first sample on. The file
 * comes from outside: a header that is truncated, garbled, inconsistent or of
 * another sample format leaves the reader empty (no samples) with an error
 * line; reads never go past the file or the "data" chunk.
 *
 * Both are used from one thread; nothing is locked.
 */
#ifndef VOICE_EFFECTS_WAV_FILE_H_
#define VOICE_EFFECTS_WAV_FILE_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "voice/effects/wav_header.h"

namespace nimbra {

class WavWriter {
 public:
  WavWriter(const std::string& filename, int sample_rate, size_t num_channels);
  virtual ~WavWriter();

  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // 0 when every sample was written, else -1 (also without a file, and when
  // the header could not state the new sample count).
  virtual int WriteFloatSamples(const float* samples, size_t num_samples);
  virtual int WriteInt16Samples(const int16_t* samples, size_t num_samples);
  virtual int sample_rate() const { return sample_rate_; }
  virtual size_t num_channels() const { return num_channels_; }
  virtual size_t num_samples() const { return num_samples_; }
  virtual void set_sample_rate(int sample_rate) { sample_rate_ = sample_rate; }
  virtual void set_num_channels(size_t num_channels) {
    num_channels_ = num_channels;
  }

  // The float write for callers that keep no result: the same write, its
  // failure logged as WriteFloatSamples logs it.
  void WriteFloatSamplesNoResult(const float* samples, size_t num_samples) {
    (void)WriteFloatSamples(samples, num_samples);
  }

  bool is_open() const { return file_handle_ != nullptr; }

  // Test seam: the count of samples written so far, to reach the header's
  // limit without writing gigaoctets.
  void set_num_samples_for_testing(size_t num_samples) {
    num_samples_ = num_samples;
  }

 private:
  int Write(const void* samples,
            size_t num_samples,
            int format,
            size_t bytes_per_sample);
  void Close();

  int sample_rate_;
  size_t num_channels_;
  size_t num_samples_ = 0;
  int format_ = kWavFormat;
  size_t bytes_per_sample_ = kBytesPerSample;
  bool limit_logged_ = false;
  FILE* file_handle_ = nullptr;
};

// A writer for the file named by the zero-terminated `filename` (null: no
// file; every write then fails with -1). Delete it with DeleteWavWriter or
// delete.
WavWriter* CreateWavWriter(const char* filename,
                           int sample_rate,
                           size_t num_channels);
// Constructs a writer in `memory` (at least sizeof(WavWriter) octets,
// aligned for it); null for null memory. The caller destroys it with
// ~WavWriter() and frees the memory.
WavWriter* ConstructWavWriterInPlace(void* memory,
                                     const std::string& filename,
                                     int sample_rate,
                                     size_t num_channels);
// Deletes `writer`, which completes its header; null is ignored.
void DeleteWavWriter(WavWriter* writer);

class WavReader {
 public:
  explicit WavReader(const std::string& filename);
  // Takes ownership of the open descriptor `file`.
  explicit WavReader(int file);
  virtual ~WavReader();

  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  // Read up to min(num_samples, remaining) samples; return the count read.
  size_t ReadInt16Samples(size_t num_samples, int16_t* samples);
  // The same, each sample as a float without scaling (1234 gives 1234.0).
  size_t ReadFloatSamples(size_t num_samples, float* samples);

  virtual int sample_rate() const { return sample_rate_; }
  virtual size_t num_channels() const { return num_channels_; }
  virtual size_t num_samples() const { return num_samples_; }
  size_t num_samples_remaining() const { return num_samples_remaining_; }
  // Whether the header was read and the samples are 16-bit PCM.
  bool is_valid() const { return file_handle_ != nullptr; }

 private:
  void Open(int file);

  int sample_rate_ = 0;
  size_t num_channels_ = 0;
  size_t num_samples_ = 0;
  size_t num_samples_remaining_ = 0;
  FILE* file_handle_ = nullptr;
};

}  // namespace nimbra

#endif  // VOICE_EFFECTS_WAV_FILE_H_
