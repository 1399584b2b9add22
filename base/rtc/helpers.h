#ifndef BASE_RTC_HELPERS_H_
#define BASE_RTC_HELPERS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace rtc {

// Random texts and identifiers from one process-wide generator. By default it
// returns the TLS library's cryptographically secure octets; tests may switch
// to a deterministic sequence with UseDeterministicRandom(true).

// Replaces the process generator: true installs a deterministic generator
// (always the same sequence), false a secure one. Not thread-safe; switch only
// while no other thread draws random numbers.
void UseDeterministicRandom(bool deterministic);

// Passes a seed to the generator (both generators ignore it).
bool InitRandom(int seed);
bool InitRandom(const char* seed, size_t len);

// `length` characters drawn from the Base64 alphabet.
std::string CreateRandomString(size_t length);
bool CreateRandomString(size_t length, std::string* str);
// Characters drawn from `table`, whose size must divide 256 so that every
// character is equally likely; false (and an empty `str`) otherwise.
bool CreateRandomString(size_t length,
                        const std::string& table,
                        std::string* str);

// `length` random octets.
bool CreateRandomData(size_t length, std::string* data);

// A version-4 UUID, xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx in lower case.
std::string CreateRandomUuid();

uint32_t CreateRandomId();
uint64_t CreateRandomId64();
uint32_t CreateRandomNonZeroId();
// From 0.0 to 1.0 inclusive.
double CreateRandomDouble();

// (ratio * previous_average + current_value) / (ratio + 1).
double GetNextMovingAverage(double previous_average,
                            double current_value,
                            double ratio);

}  // namespace rtc

#endif  // BASE_RTC_HELPERS_H_
