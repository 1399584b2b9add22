/*
 * SplittingFilter: splits the full-band frame of a band-split buffer into its
 * bands and merges them back. Two bands (a 320-sample frame) go through the
 * fixed-point QMF pair on the int16 views, with per-channel all-pass states;
 * three bands (a 480-sample frame) through one ThreeBandFilterBank per
 * channel on the float views.
 *
 * A band count other than 2 or 3 is reported through FatalLog at
 * construction and the filter then does nothing; a band buffer of any other
 * band count makes Analysis and Synthesis do nothing. Channels beyond those
 * the filter was made for are left alone. All state is allocated at
 * construction. Used by one thread (its band-split buffer's).
 */
#ifndef VOICE_PREPROCESS_SPLITTING_FILTER_H_
#define VOICE_PREPROCESS_SPLITTING_FILTER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/base/int_float_channel_buffer.h"
#include "voice/preprocess/three_band_filter_bank.h"

namespace nbr {

class SplittingFilter {
 public:
  SplittingFilter(size_t num_channels, size_t num_bands, size_t num_frames);
  SplittingFilter(const SplittingFilter&) = delete;
  SplittingFilter& operator=(const SplittingFilter&) = delete;
  ~SplittingFilter();

  void Analysis(const nimbra::IntFloatChannelBuffer* data,
                nimbra::IntFloatChannelBuffer* bands);
  void Synthesis(const nimbra::IntFloatChannelBuffer* bands,
                 nimbra::IntFloatChannelBuffer* data);

 private:
  struct TwoBandsStates {
    int32_t analysis_state1[6] = {};
    int32_t analysis_state2[6] = {};
    int32_t synthesis_state1[6] = {};
    int32_t synthesis_state2[6] = {};
  };

  void TwoBandsAnalysis(const nimbra::IntFloatChannelBuffer* data,
                        nimbra::IntFloatChannelBuffer* bands);
  void TwoBandsSynthesis(const nimbra::IntFloatChannelBuffer* bands,
                         nimbra::IntFloatChannelBuffer* data);
  void ThreeBandsAnalysis(const nimbra::IntFloatChannelBuffer* data,
                          nimbra::IntFloatChannelBuffer* bands);
  void ThreeBandsSynthesis(const nimbra::IntFloatChannelBuffer* bands,
                           nimbra::IntFloatChannelBuffer* data);

  const size_t num_bands_;
  std::vector<TwoBandsStates> two_bands_states_;
  std::vector<std::unique_ptr<ThreeBandFilterBank>> three_band_filter_banks_;
};

}  // namespace nbr

#endif  // VOICE_PREPROCESS_SPLITTING_FILTER_H_
