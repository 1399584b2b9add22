/*
 * Bark-band MMSE post-filter of the classic noise suppressor (mode 1).
 *
 * The 129-bin power spectrum is folded onto 24 Bark-spaced bands; each band
 * gets a loudness-domain MMSE gain (the hypergeometric gain) and a
 * speech-presence probability, the band gains are floored by the policy's
 * dB value, interpolated back to the bins and finally lifted by a slowly
 * averaged prior SNR per bin.
 */
#ifndef VOICE_NS_BARK_POST_FILTER_H_
#define VOICE_NS_BARK_POST_FILTER_H_

#include <stdint.h>

namespace nimbra {

constexpr int kBarkBandCount = 24;
constexpr int kBarkBinCount = 129;
constexpr int kBarkEntryCount = kBarkBinCount + kBarkBandCount;  // 153

// Triangular interpolation between bins and Bark bands. Bins whose Bark
// value lies above the top band keep index 0 and weight 0 on both sides.
struct BarkFilterBank {
  int32_t* left_index;
  int32_t* right_index;
  float* left_weight;
  float* right_weight;
  float* scaling;  // reciprocal of the summed weights per band; not applied
  int32_t band_count;
  int32_t bin_count;
};

// Null when a count is below 2 (bands) or 1 (bins), or the rate is not
// positive.
BarkFilterBank* BarkFilterBankCreate(int band_count,
                                     int bin_count,
                                     float sample_rate);
void BarkFilterBankDestroy(BarkFilterBank* bank);
// out[b] = sum of bin weights for band b times the bin's value.
void BarkFilterBankToBands(const BarkFilterBank* bank,
                           const float* bins,
                           float* bands);
// out[i] = bands[left[i]] * left weight[i] + bands[right[i]] * right weight.
void BarkFilterBankToBins(const BarkFilterBank* bank,
                          const float* bands,
                          float* bins);

// Bark value of a frequency in Hz.
float BarkFromHz(float hz);

// Loudness-domain MMSE gain factor, tabulated for 0 <= x < 10.
float HypergeometricGain(float x);

struct BarkPostFilter {
  float old_power[kBarkEntryCount];
  float prior[kBarkEntryCount];
  float posterior[kBarkEntryCount];
  float gain[kBarkEntryCount];
  float second_gain[kBarkEntryCount];
  float gain_floor[kBarkEntryCount];
  float zeta[kBarkEntryCount];
  BarkFilterBank* bank;
  float noise_power[kBarkEntryCount];
  int32_t floor_db;
  int32_t bin_count;
  float slow_prior[kBarkBinCount];
  // Input bins followed by the 24 band powers of the current frame.
  float band_input[kBarkEntryCount];
};

// Zeroes the filter, creates its bank for 24 bands and 129 bins (an
// existing bank is released first) and sets the floor to -50 dB. Returns 0,
// or -1 when the bank could not be created.
int BarkPostFilterInit(BarkPostFilter* filter, int sample_rate);
// Releases the bank; the filter may be initialised again afterwards.
void BarkPostFilterRelease(BarkPostFilter* filter);

// One frame: `noise` holds 129 noise magnitudes, `power` 129 input powers;
// writes 129 gains to `gains`. `frame_counter` equal to 1 seeds the
// previous-frame estimate. Without a bank every gain is 1.
void BarkPostFilterGain(const float* noise,
                        int frame_counter,
                        BarkPostFilter* filter,
                        const float* power,
                        float* gains);

}  // namespace nimbra

#endif  // VOICE_NS_BARK_POST_FILTER_H_
