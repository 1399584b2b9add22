// Any octets as a covariance table of the voice activity detector: either a
// refused load or one whose blocks a detector can use.
#include <stddef.h>
#include <stdint.h>

#include <cmath>

#include "voice/vad/pitch_based_vad.h"
#include "voice/vad/vad_gmm_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nbr::ResetVadInverseCovariancesForTesting();
  if (nbr::LoadVadInverseCovariances(data, size)) {
    nbr::PitchBasedVad vad;
    nbr::VadFeatures f = {};
    f.log_gain[0] = -1.9;
    f.peak_hz[0] = 350.0;
    f.pitch_hz[0] = 74.0;
    f.frame_count = 1;
    double p = 0.5;
    if (vad.VoicingProbability(f, &p) != 0 || !std::isfinite(p))
      __builtin_trap();
  }
  return 0;
}
