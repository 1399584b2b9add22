// One-period waveform tables for the music DSP library's oscillators, band-
// limited table sets that hold only the harmonics below a band limit, and the
// periodic analysis windows. Tables and windows are built outside processing
// (they allocate); reading a table is one interpolated lookup.
#ifndef EFFECTS_MUSIC_DSP_DSP_WAVEFORM_TABLES_H_
#define EFFECTS_MUSIC_DSP_DSP_WAVEFORM_TABLES_H_

#include <cstdint>
#include <functional>
#include <vector>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

enum WaveformType : int32_t {
  Sine = 0,
  Sawtooth = 1,
  Triangle = 2,
};

// One period of a waveform as a function of phase in radians.
using WaveformGeneratorFunction = std::function<float(float)>;

// One table of a band-limited set: tones below `maximumFrequency` played
// from it have no harmonic above the set's band limit.
struct WaveformTableEntry {
  std::vector<float> table;
  float maximumFrequency = 0.0f;
};

// Entries in increasing order of maximum frequency.
using WaveformTableSet = std::vector<WaveformTableEntry>;

// phi -> sin(phi).
WaveformGeneratorFunction createSineGenerator();
// (2/pi) * sum_{k=1..K} (-1)^(k+1) sin(k phi) / k, rising from -1 to +1 with
// the jump at pi; 0 for K <= 0.
WaveformGeneratorFunction createSawtoothGenerator(int32_t harmonics);
// (8/pi^2) * sum over odd k <= K of (-1)^((k-1)/2) sin(k phi) / k^2; 0 for
// K <= 0.
WaveformGeneratorFunction createTriangleGenerator(int32_t harmonicLimit);

// Sample i of n is generator(i / n * 2 pi). n <= 0 raises std::runtime_error
// "Cannot generate waveform of length " followed by n.
std::vector<float> makeWaveformTable(
    int32_t length,
    const WaveformGeneratorFunction& generator);

// The band-limited set for tones from lowestFrequency up to bandLimit with
// tablesPerOctave tables per octave (a sine gets one table). Raises
// std::runtime_error "Invalid arguments to createWaveformGenerator" for a
// tables-per-octave or lowest frequency <= 0, non-finite arguments, and sets
// that would need tables above 2^24 samples or more than 4096 tables;
// "Unknown WaveformType in createWaveformGenerator" for another type when a
// table is to be made; the table-length error above when the band limit is
// below half the lowest frequency.
WaveformTableSet createWaveformGenerator(int32_t type,
                                         float lowestFrequency,
                                         float bandLimit,
                                         float tablesPerOctave);

// floor(limit / frequency), held in the int range (NaN gives 0).
int32_t harmonicCount(float frequency, float limit);
// Index of the first entry whose maximum frequency is above f, else the last
// entry; -1 for an empty set.
int32_t findTable(const WaveformTableSet& set, float frequency);
// The last entry's maximum frequency; 0 for an empty set.
float highestFrequency(const WaveformTableSet& set);
// Wrap-around, linearly interpolated lookup at a phase in cycles.
float readWaveformTable(const std::vector<float>& table, float phase);

// Periodic windows of N floats (denominator N); 0 gives an empty window, a
// negative length raises std::length_error.
std::vector<float> makeRectangularWindow(int32_t length);
std::vector<float> makeHannWindow(int32_t length);
std::vector<float> makeHammingWindow(int32_t length);
std::vector<float> makeBlackmanWindow(int32_t length);

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_WAVEFORM_TABLES_H_
