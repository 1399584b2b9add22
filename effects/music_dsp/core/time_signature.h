// Musical time: the time signature of a bar, the note values offered by
// tempo-synchronised processors, and conversions between samples,
// milliseconds, seconds, beats (quarter notes), bars and hertz.
#ifndef EFFECTS_MUSIC_DSP_CORE_TIME_SIGNATURE_H_
#define EFFECTS_MUSIC_DSP_CORE_TIME_SIGNATURE_H_

#include <stdint.h>

#include <string>

namespace Melodan::VuzezAVO::Core {

// True when d is a power of two in 32-bit two's complement (so also for the
// most negative value).
bool isPowerOfTwo(int32_t d);

class TimeSignature {
 public:
  // 4/4.
  TimeSignature() = default;
  // Raises std::runtime_error "Denominator <d>is not a power of 2".
  TimeSignature(int32_t numerator, int32_t denominator);
  // "3/4" (numbers read like std::stoi on each side of the first slash) or a
  // JSON list of two numbers "[3, 4]"; raises std::runtime_error "Cannot
  // parse valid time signature from string '...'" when neither reads.
  explicit TimeSignature(const std::string& text);

  int32_t getNumerator() const { return numerator_; }
  int32_t getDenominator() const { return denominator_; }
  void setNumerator(int32_t numerator) { numerator_ = numerator; }
  // Keeps the old denominator and raises when d is not a power of two.
  void setDenominator(int32_t d);

  float barsToBeats(float bars) const;
  float beatsToBars(float beats) const;
  // "3/4".
  std::string toString() const;
  // "[3, 4]".
  std::string toJsonString() const;

 private:
  int32_t numerator_ = 4;
  int32_t denominator_ = 4;
};

bool operator==(const TimeSignature& a, const TimeSignature& b);
bool operator!=(const TimeSignature& a, const TimeSignature& b);

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_TIME_SIGNATURE_H_
