/*
 * HrirSet: the built-in head-related impulse responses of the spatial
 * renderer, 37 azimuths from 0 to 180 degrees in 5-degree steps, 48 taps per
 * ear at 48 kHz in int16 units (converted to float without scaling), with a
 * whole-sample delay per ear. Positive azimuths lie to the right; the left
 * half is the mirror image. The taps are the MIT Media Lab KEMAR
 * measurements (Bill Gardner and Keith Martin), written into
 * hrir_set_table.cc by tools/hrir_table.
 *
 * HrirPair: the filter pair a renderer works with (owned tap arrays).
 *
 * The set is read-only once built; the renderers share one (see
 * spatial_renderer.h for who creates and frees it). Nothing here locks.
 */
#ifndef VOICE_EFFECTS_HRIR_SET_H_
#define VOICE_EFFECTS_HRIR_SET_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

constexpr int64_t kHrirEntryCount = 37;
constexpr int64_t kHrirTaps = 48;
// Per entry: 48 left taps, 48 right taps, left delay, right delay.
constexpr int64_t kHrirTableStride = 2 * kHrirTaps + 2;
constexpr size_t kHrirSetTableSize = kHrirEntryCount * kHrirTableStride;

extern const int16_t kHrirSetTable[kHrirSetTableSize];

struct HrirEntry {
  const float* left = nullptr;
  const float* right = nullptr;
  int64_t taps = 0;
  uint32_t left_delay = 0;
  uint32_t right_delay = 0;
};

struct HrirSet {
  int64_t entry_count = 0;
  int64_t taps = 0;
  float sample_rate = 0.0f;
  float* azimuths = nullptr;  // entry_count values, degrees
  HrirEntry* entries = nullptr;
  float* values = nullptr;  // kHrirTableStride floats per entry
};

struct HrirPair {
  float* left = nullptr;
  float* right = nullptr;
  int64_t taps = 0;
  uint32_t left_delay = 0;
  uint32_t right_delay = 0;
};

HrirSet* hrir_set_create();
void hrir_set_free(HrirSet* set);
float hrir_set_sample_rate(const HrirSet* set);
int64_t hrir_set_taps(const HrirSet* set);
// Copies entry `index` into `pair` (which must hold the set's tap count);
// an index outside the set leaves the pair as it is.
void hrir_set_get_entry(const HrirSet* set, int64_t index, HrirPair* pair);
// Fills `pair` for any azimuth in degrees: exact entries are copied, others
// interpolated between their neighbours (sine weights scaled to unit power,
// delays linear and truncated), left azimuths mirrored. Returns the azimuth
// normalised to [-180, 180] (180 becomes -180 and -180 becomes 180). An
// azimuth that is not finite leaves the pair as it is and returns 0.
float hrir_set_lookup(const HrirSet* set, HrirPair* pair, float azimuth);

// Two zeroed tap arrays of `taps` floats, delays 0; null when `taps` is
// negative or the arrays cannot be allocated.
HrirPair* hrir_pair_create(int64_t taps);
void hrir_pair_free(HrirPair* pair);

}  // namespace nbr

#endif  // VOICE_EFFECTS_HRIR_SET_H_
