/*
 * The weights of the neural speech model: seven layers of 8-bit integers
 * (five GRU layers and two one-neuron dense layers), held once per process
 * and converted to float once, when loaded.
 *
 * File format (little-endian):
 *   octets 0..3   magic "VSNW"
 *   octets 4..7   version, uint32, 1
 *   octets 8..    the 16,332 int8 values of GRU A, B, C, dense D, GRU E,
 *                 GRU F and dense G in that order; within a GRU layer bias
 *                 (3N), recurrent bias (3N), input weights (3 x N x M, one
 *                 row of M per neuron and gate) and recurrent weights
 *                 (3 x N x N); within a dense layer bias (N), then weights
 *                 (N x M).
 * A file of any other length, magic or version is refused (logged) and the
 * table in use stays.
 *
 * Loading and reading the process-wide table are thread-safe; a table is
 * immutable once made and lives as long as a model holds it.
 */
#ifndef VOICE_VAD_SPEECH_NET_WEIGHTS_H_
#define VOICE_VAD_SPEECH_NET_WEIGHTS_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace nbr {

// Activation codes of a layer.
enum SpeechNetActivation : int32_t {
  kSpeechNetTanh = 0,
  kSpeechNetSigmoid = 1,
  kSpeechNetRelu = 2,
};

// A GRU layer; the weights are the int8 values as floats.
struct GruLayerDesc {
  const float* bias;               // 3N: reset, update, candidate
  const float* recurrent_bias;     // 3N
  const float* input_weights;      // [3][N][M]
  const float* recurrent_weights;  // [3][N][N]
  int32_t input_count;             // M
  int32_t neuron_count;            // N, at most 32
  int32_t activation;              // of the candidate
};

struct DenseLayerDesc {
  const float* bias;     // N
  const float* weights;  // [N][M]
  int32_t input_count;
  int32_t neuron_count;
  int32_t activation;
};

class SpeechNetTable {
 public:
  static constexpr size_t kValueCount = 16332;
  static constexpr size_t kHeaderSize = 8;
  static constexpr size_t kFileSize = kHeaderSize + kValueCount;
  static constexpr uint32_t kVersion = 1;

  // Null (logged) unless `data` is a whole table file of exactly kFileSize
  // octets.
  static std::shared_ptr<const SpeechNetTable> Parse(const uint8_t* data,
                                                     size_t size);

  const GruLayerDesc& gru_a() const { return gru_[0]; }
  const GruLayerDesc& gru_b() const { return gru_[1]; }
  const GruLayerDesc& gru_c() const { return gru_[2]; }
  const GruLayerDesc& gru_e() const { return gru_[3]; }
  const GruLayerDesc& gru_f() const { return gru_[4]; }
  const DenseLayerDesc& dense_d() const { return dense_[0]; }
  const DenseLayerDesc& dense_g() const { return dense_[1]; }

  SpeechNetTable(const SpeechNetTable&) = delete;
  SpeechNetTable& operator=(const SpeechNetTable&) = delete;

 private:
  SpeechNetTable() = default;

  std::vector<float> values_;
  GruLayerDesc gru_[5];
  DenseLayerDesc dense_[2];
};

// Replace the process-wide table by the one in the file (or memory); false,
// logged, with the old table kept, when it is refused.
bool LoadSpeechNetWeights(const std::string& path);
bool LoadSpeechNetWeightsFromMemory(const uint8_t* data, size_t size);
// Drops the process-wide table; models that hold it keep theirs.
void UnloadSpeechNetWeights();
// The table in use, or null.
std::shared_ptr<const SpeechNetTable> CurrentSpeechNetTable();

}  // namespace nbr

#endif  // VOICE_VAD_SPEECH_NET_WEIGHTS_H_
