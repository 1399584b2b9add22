#ifndef BASE_RTC_RANDOM_H_
#define BASE_RTC_RANDOM_H_

#include <cstdint>

namespace rtc {

// A small, fast, seedable generator (xorshift64*) for behaviour that needs no
// cryptographic strength. The same seed gives the same sequence. Not
// thread-safe: each instance belongs to one thread or to its owner's lock.
class Random {
 public:
  // `seed` must not be 0 (a zero state stays zero).
  explicit Random(uint64_t seed);
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;

  // Uniform in [0, t].
  uint32_t RandUpTo(uint32_t t);
  // Uniform in [low, high].
  int32_t Rand(int32_t low, int32_t high);
  // Uniform in [0, 1).
  float RandFloat();
  double RandDouble();
  bool RandBool();
  // Normal distribution.
  double Gaussian(double mean, double standard_deviation);
  // Exponential distribution with rate `lambda`.
  double Exponential(double lambda);

 private:
  uint64_t NextOutput() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

  uint64_t state_;
};

}  // namespace rtc

#endif  // BASE_RTC_RANDOM_H_
