/*
 * The recurrent network of the neural denoiser: 42 features of a frame in,
 * 22 band gains and a voice probability (all in 0..1) out, with three GRU
 * states of 32 values carried in the denoiser state.
 *
 *   x0 = input dense (42 -> 32, tanh)
 *   sA = GRU A (x0)            voice = voice dense (sA; 32 -> 1, sigmoid)
 *   sB = GRU B (x0 + sA, ReLU)
 *   sC = GRU C (x0 + sA + sB, tanh)
 *   gains = gain dense (sC; 32 -> 22, sigmoid)
 *
 * Every weighted sum is bias + sum(weight * input) over the int8 values,
 * times 1/256. The GRU applies its reset gate to the state before the
 * recurrent product of the candidate.
 *
 * The trained weights are not part of the library: they are loaded from a
 * table file (format below), converted to floats once at load, and held
 * once per process. Without a table the denoiser cannot run.
 *
 * Table file (little-endian), exactly kFileSize octets:
 *   octets 0..3  magic "VDNW"
 *   octets 4..7  version, uint32, 1
 *   then the six layers in the order input dense, GRU A, GRU B, GRU C,
 *   gain dense, voice dense; each is an 8-octet header
 *     kind (uint8: 0 dense, 1 GRU), activation (uint8: 0 tanh, 1 sigmoid,
 *     2 ReLU), reserved (uint16, 0), input count (uint16), neuron count
 *     (uint16)
 *   followed by its int8 values:
 *     dense: bias (N), weights (M x N, input-major: input j to neuron i at
 *            j * N + i)
 *     GRU:   bias (3N), input weights (M x 3N), recurrent weights (N x 3N);
 *            within a row of 3N the update gate, the reset gate, then the
 *            candidate; input j to gate column c at j * 3N + c.
 * A file of any other size, magic, version, or any layer of another kind,
 * shape or activation is refused (logged) and the table in use stays.
 *
 * Loading and reading the process-wide table are thread-safe; a table is
 * immutable once made and lives as long as someone holds it.
 */
#ifndef VOICE_NS_DENOISER_NETWORK_H_
#define VOICE_NS_DENOISER_NETWORK_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "voice/ns/denoiser_state.h"

namespace nbr {

enum DenoiserActivation : int32_t {
  kDenoiserTanh = 0,
  kDenoiserSigmoid = 1,
  kDenoiserRelu = 2,
  // Any other code copies its input.
};

// The int8 values of a layer, as floats.
struct DenoiserDenseLayer {
  const float* bias;     // N
  const float* weights;  // M x N, input-major
  int32_t input_count;   // M
  int32_t neuron_count;  // N
  int32_t activation;
};

struct DenoiserGruLayer {
  const float* bias;               // 3N
  const float* input_weights;      // M x 3N
  const float* recurrent_weights;  // N x 3N
  int32_t input_count;             // M
  int32_t neuron_count;            // N
  int32_t activation;              // of the candidate
};

// File name of the table in a model folder.
extern const char kDenoiserWeightsFileName[];

class DenoiserWeights {
 public:
  static constexpr size_t kValueCount = 20855;
  static constexpr size_t kLayerCount = 6;
  static constexpr size_t kHeaderSize = 8;
  static constexpr size_t kLayerHeaderSize = 8;
  static constexpr size_t kFileSize =
      kHeaderSize + kLayerCount * kLayerHeaderSize + kValueCount;
  static constexpr uint32_t kVersion = 1;

  // Null (logged) unless `data` is a whole table file of the layout above.
  static std::shared_ptr<const DenoiserWeights> Parse(const uint8_t* data,
                                                      size_t size);
  // The table file holding `values` (kValueCount int8 values in file order:
  // the layers' values without their headers).
  static std::vector<uint8_t> EncodeFile(const int8_t* values);

  const DenoiserDenseLayer& input_dense() const { return dense_[0]; }
  const DenoiserGruLayer& gru_a() const { return gru_[0]; }
  const DenoiserGruLayer& gru_b() const { return gru_[1]; }
  const DenoiserGruLayer& gru_c() const { return gru_[2]; }
  const DenoiserDenseLayer& gain_dense() const { return dense_[1]; }
  const DenoiserDenseLayer& voice_dense() const { return dense_[2]; }

  DenoiserWeights(const DenoiserWeights&) = delete;
  DenoiserWeights& operator=(const DenoiserWeights&) = delete;

 private:
  DenoiserWeights() = default;

  std::vector<float> values_;
  DenoiserDenseLayer dense_[3];
  DenoiserGruLayer gru_[3];
};

// Replace the process-wide table by the one in the file (or memory); false,
// logged, with the old table kept, when it is refused.
bool LoadDenoiserWeights(const std::string& path);
// LoadDenoiserWeights() of kDenoiserWeightsFileName in `folder`.
bool LoadDenoiserWeightsFromFolder(const std::string& folder);
bool LoadDenoiserWeightsFromMemory(const uint8_t* data, size_t size);
// Drops the process-wide table; holders keep theirs.
void UnloadDenoiserWeights();
// The table in use, or null.
std::shared_ptr<const DenoiserWeights> CurrentDenoiserWeights();

// The activation `code` of `count` values; `out` may be `in`.
void ComputeActivation(float* out, const float* in, int count, int32_t code);
// out[i] += sum_{j<cols} weights[j * stride + i] * x[j] for i < rows.
void MatVecAccumulate(float* out,
                      const float* weights,
                      int rows,
                      int cols,
                      int stride,
                      const float* x);
// dst[i] = src[i] * c.
void ScaleVector(float* dst, const float* src, int count, float c);
// out = act((bias + W x) / 256), N values.
void ComputeDense(const DenoiserDenseLayer& layer, float* out, const float* in);
// One GRU step on `state` (N values) with `in` (M values).
void ComputeGru(const DenoiserGruLayer& layer, float* state, const float* in);
// The whole network on 42 features; updates the three states.
void RunDenoiserNetwork(const DenoiserWeights& weights,
                        float (*network_state)[kDenoiserGruSize],
                        const float* features,
                        float* gains,
                        float* voice_probability);

}  // namespace nbr

#endif  // VOICE_NS_DENOISER_NETWORK_H_
