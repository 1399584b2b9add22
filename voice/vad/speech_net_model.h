/*
 * SpeechNetModel: the speech model of the neural noise suppressor, one per
 * channel, owned by the suppressor and used by its processing thread only.
 * Every frame it takes the power spectrum of a 512-point FFT of 16 kHz audio
 * (257 bins), maps it to 64 mel-band features, normalises each with running
 * statistics and runs a small GRU network (weights in
 * voice/vad/speech_net_weights.h) to a speech probability in 0..1. At level
 * 3 it also runs a secondary path whose output the suppressor reads from the
 * model.
 *
 * Without a loaded weight table the model answers 0.99 (logged once as not
 * available), the answer of an unusable model, so no frame is gated as noise.
 * Non-finite features or output reset the model (statistics, states and
 * secondary output; the level set by the suppressor stays) and answer 0.99.
 */
#ifndef VOICE_VAD_SPEECH_NET_MODEL_H_
#define VOICE_VAD_SPEECH_NET_MODEL_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/aec/live/mel_filter_bank.h"
#include "voice/vad/speech_net_weights.h"

namespace nbr {

constexpr size_t kSpeechNetBins = 257;
constexpr size_t kSpeechNetFeatures = 64;
// The answer of a model that cannot judge a frame.
constexpr float kSpeechNetUnusableProbability = 0.99f;

// The recurrent states of the network.
struct SpeechNetState {
  float gru_a[32];
  float gru_b[12];
  float gru_c[4];
  float gru_e[24];
  float gru_f[6];
};

struct SpeechNetModel {
  // A model with the mel band mapping of a 16 kHz, 512-point, 64-band bank
  // (Slaney, triangles in Hz, 0..8000 Hz) and everything else zero.
  static SpeechNetModel* Create();
  // Null is ignored.
  static void Destroy(SpeechNetModel* model);

  std::vector<MelWeight> band_mapping;
  SpeechNetState state;
  float mean_square[kSpeechNetFeatures];
  float mean[kSpeechNetFeatures];
  int32_t normalization_count;  // 0..10
  float secondary_output;
  int32_t level;  // 0..3, written by the suppressor
  // The weight table this model runs; taken from the process-wide table at
  // the first frame that finds one.
  std::shared_ptr<const SpeechNetTable> table;
};

// The suppressor's set-level operation: clamps to 0..3.
void SetSpeechNetLevel(SpeechNetModel* model, int level);

// `power` holds kSpeechNetBins values. Returns the speech probability; 0.99
// for a null model or spectrum, without a weight table, or after a
// non-finite reset.
float ComputeSpeechProbability(SpeechNetModel* model, const float* power);

// Clears the statistics, states, counter and secondary output; the band
// mapping and the level stay.
void ResetSpeechNetModel(SpeechNetModel* model);

// The model's feature normalisation for frames of `frame_duration` seconds:
// a warm-up of floor(0.1 / t) frames with alpha e^(-t / 0.1), then e^(-t / 3).
// Returns 0, or -1 (nothing changed) for a null argument, more than 64
// features, or a duration that is not a positive finite number.
int NormalizeBandFeatures(SpeechNetModel* model,
                          float* features,
                          size_t count,
                          float frame_duration);

// The network on 64 normalised features.
void RunSpeechNet(const SpeechNetTable& table,
                  SpeechNetState* state,
                  float* primary,
                  float* secondary,
                  const float* features,
                  int level);
// A GRU layer: `state` (N values) is updated from `input` (M values). A layer
// above 32 neurons or 2048 weights per gate block is refused (state kept).
void RunGru(const GruLayerDesc& layer, float* state, const float* input);
// A dense layer: `output` gets N values.
void RunDense(const DenseLayerDesc& layer, float* output, const float* input);

float TanhApprox(float x);
float SigmoidApprox(float x);
float Relu(float x);
void TanhApproxVector(float* out, const float* in, size_t n);
void SigmoidApproxVector(float* out, const float* in, size_t n);
void ReluVector(float* out, const float* in, size_t n);
// Activation code 0 tanh, 1 sigmoid, 2 ReLU; any other code copies.
void ApplyActivation(float* output, const float* input, size_t n, int code);
// True when any of the n values is NaN or infinite; false for n < 1.
bool HasNonFinite(const float* values, int n);

// Vector operations over n floats; the destination may be a source.
void SpeechVecScale(float* out, const float* a, float k, size_t n);
void SpeechVecAdd(float* out, const float* a, const float* b, size_t n);
void SpeechVecMul(float* out, const float* a, const float* b, size_t n);
// a * b + c.
void SpeechVecMulAdd(float* out,
                     const float* a,
                     const float* b,
                     const float* c,
                     size_t n);
// (1 - a) * b + c.
void SpeechVecOneMinusMulAdd(float* out,
                             const float* a,
                             const float* b,
                             const float* c,
                             size_t n);
// a * c + (1 - a) * b.
void SpeechVecBlend(float* out,
                    const float* a,
                    const float* b,
                    const float* c,
                    size_t n);
// out[i] = max(x[2i], x[2i + 1]) for i < n / 2.
void SpeechVecPairMax(float* out, const float* x, size_t n);

}  // namespace nbr

#endif  // VOICE_VAD_SPEECH_NET_MODEL_H_
