/*
 * The 44-octet header of the WAV files the voice library writes, and the
 * reader of WAV headers. WAV files come from outside: ReadWavHeader reads
 * through a bounded source, never past what the source gives, and a
 * truncated, garbled or inconsistent header is a false result.
 */
#ifndef VOICE_EFFECTS_WAV_HEADER_H_
#define VOICE_EFFECTS_WAV_HEADER_H_

#include <stddef.h>
#include <stdint.h>

namespace nimbra {

constexpr int kWavFormat = 1;
constexpr size_t kBytesPerSample = 2;
constexpr size_t kWavHeaderSize = 44;

// The most samples a header can state for `bytes_per_sample`-octet samples:
// (2^32 - 37) / bytes_per_sample (0 for a size of 0).
size_t MaxWavSamples(size_t bytes_per_sample);

// Channels 1..65535, a positive rate, a sample size in 1..8191 with an octet
// rate below 2^32, format 6 or 7 with 1 octet, 1 with 1 or 2, 3 with 4, and
// a sample count of at most MaxWavSamples() that is a multiple of the
// channels.
bool CheckWavParameters(size_t num_channels,
                        int sample_rate,
                        int format,
                        size_t bytes_per_sample,
                        size_t num_samples);

// Fills the 44-octet header; false (header untouched) when the parameters
// fail CheckWavParameters().
bool WriteWavHeader(uint8_t* header,
                    size_t num_channels,
                    int sample_rate,
                    int format,
                    size_t bytes_per_sample,
                    size_t num_samples);

// The source ReadWavHeader() reads from.
class ReadableWav {
 public:
  virtual ~ReadableWav() = default;
  // Reads at most `num_bytes` octets; returns the count read.
  virtual size_t Read(void* buf, size_t num_bytes) = 0;
  // The end-of-file indicator: set once a read came up short.
  virtual bool Eof() const = 0;
  // Skips `num_bytes` octets forward; false when that is not possible.
  virtual bool SeekForward(uint32_t num_bytes) = 0;
};

// Reads a header up to the first sample of the "data" chunk, skipping other
// chunks before "fmt " and between "fmt " and "data". True when the header
// is complete and consistent; the outputs are then set.
bool ReadWavHeader(ReadableWav* readable,
                   size_t* num_channels,
                   int* sample_rate,
                   int* format,
                   size_t* bytes_per_sample,
                   size_t* num_samples);

}  // namespace nimbra

#endif  // VOICE_EFFECTS_WAV_HEADER_H_
