// The voice and noise models of the pitch-based voice activity detector:
// Gaussian mixtures of 12 components over (log pitch gain, spectral peak Hz,
// pitch Hz).
//
// The inverse covariances of mixtures 1 to 11 of both models are built in
// (vad_gmm_covariances_table.cc, made by
// tools/vad_training/train_vad_covariances.py); a table file loaded at run
// time replaces them. The table is process-wide; loading is thread-safe and a
// detector takes the blocks current when it is built.
#ifndef VOICE_VAD_VAD_GMM_MODELS_H_
#define VOICE_VAD_VAD_GMM_MODELS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace nbr {

constexpr int kVadGmmMixtures = 12;
constexpr int kVadGmmDimension = 3;

// Log weights and means of the two models.
extern const double kVadNoiseLogWeights[kVadGmmMixtures];
extern const double kVadNoiseMeans[kVadGmmMixtures][kVadGmmDimension];
extern const double kVadVoiceLogWeights[kVadGmmMixtures];
extern const double kVadVoiceMeans[kVadGmmMixtures][kVadGmmDimension];

using VadInverseCovariances =
    double[kVadGmmMixtures][kVadGmmDimension][kVadGmmDimension];

// The built-in blocks of mixtures 1 to 11 (generated).
extern const double kVadTrainedNoiseInverseCovariances[kVadGmmMixtures - 1]
                                                      [kVadGmmDimension]
                                                      [kVadGmmDimension];
extern const double kVadTrainedVoiceInverseCovariances[kVadGmmMixtures - 1]
                                                      [kVadGmmDimension]
                                                      [kVadGmmDimension];

// Table file of the missing blocks: the 4 octets "VXIC", version 1 as a
// little-endian uint32, then 22 blocks of 9 little-endian IEEE doubles (row
// by row): noise mixtures 1..11, then voice mixtures 1..11.
constexpr uint32_t kVadCovarianceTableVersion = 1;
constexpr size_t kVadCovarianceTableBlocks = 2 * (kVadGmmMixtures - 1);
constexpr size_t kVadCovarianceTableSize =
    8 + kVadCovarianceTableBlocks * kVadGmmDimension * kVadGmmDimension * 8;

// Replaces the blocks of mixtures 1 to 11 with the table's. Refused (false, one
// log line, the current blocks kept) unless the size is exactly
// kVadCovarianceTableSize, the header matches and every block is finite,
// symmetric and positive definite.
bool LoadVadInverseCovariances(const uint8_t* data, size_t size);
bool LoadVadInverseCovariancesFromFile(const std::string& path);

// True while mixtures 1 to 11 hold the built-in blocks (no table loaded).
bool VadInverseCovariancesAreBuiltIn();

// The current blocks of both models.
void CopyVadInverseCovariances(VadInverseCovariances noise,
                               VadInverseCovariances voice);

// Back to the built-in blocks; for tests.
void ResetVadInverseCovariancesForTesting();

}  // namespace nbr

#endif  // VOICE_VAD_VAD_GMM_MODELS_H_
