// Runs the voice activity detector's feature extractor and the detector
// itself over raw 16 kHz mono signed 16-bit little-endian audio and prints
// one line per analysed 10 ms:
//   log_gain peak_hz pitch_hz rms is_silent probability
// (features of silent pieces are printed as 0). With a second argument the
// detector first loads that inverse-covariance table file. Used by
// train_vad_covariances.py; never linked into the library.
#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "voice/vad/vad_feature_extractor.h"
#include "voice/vad/vad_gmm_models.h"
#include "voice/vad/voice_activity_detector.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s AUDIO.s16 [COVARIANCES.bin]\n", argv[0]);
    return 2;
  }
  if (argc == 3 && !nbr::LoadVadInverseCovariancesFromFile(argv[2])) {
    fprintf(stderr, "cannot load %s\n", argv[2]);
    return 1;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  // At most one hour of audio.
  constexpr size_t kMaxSamples = 16000u * 3600u;
  std::vector<int16_t> audio;
  int16_t chunk[160];
  size_t got;
  while ((got = fread(chunk, sizeof(int16_t), 160, in)) == 160) {
    if (audio.size() + 160 > kMaxSamples) {
      fprintf(stderr, "more than one hour of audio\n");
      fclose(in);
      return 1;
    }
    audio.insert(audio.end(), chunk, chunk + 160);
  }
  fclose(in);

  nbr::VadFeatureExtractor extractor;
  nbr::VoiceActivityDetector detector;
  nbr::VadFeatures features{};
  for (size_t pos = 0; pos + 160 <= audio.size(); pos += 160) {
    extractor.ComputeFeatures(&audio[pos], 160, &features);
    detector.AnalyzeChunk(&audio[pos], 160, 16000);
    const std::vector<double>& p = detector.chunkwise_voice_probabilities();
    for (size_t n = 0; n < features.frame_count; ++n) {
      const double prob = n < p.size() ? p[n] : -1.0;
      if (features.is_silent) {
        printf("0 0 0 %.3f 1 %.6f\n", features.rms[n], prob);
      } else {
        printf("%.6f %.3f %.3f %.3f 0 %.6f\n", features.log_gain[n],
               features.peak_hz[n], features.pitch_hz[n], features.rms[n],
               prob);
      }
    }
  }
  return 0;
}
