#include "voice/ns/denoiser_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>

#include "voice/base/voice_log.h"

namespace nbr {

const char kDenoiserWeightsFileName[] = "denoiser_weights.vdnw";

namespace {

constexpr char kDenoiserMagic[4] = {'V', 'D', 'N', 'W'};
constexpr int kDenoiserMaxNeurons = 32;

struct DenoiserLayerShape {
  bool gru;
  int32_t inputs;
  int32_t neurons;
  int32_t activation;
};

// File order: input dense, GRU A, B, C, gain dense, voice dense.
constexpr DenoiserLayerShape kDenoiserLayers[DenoiserWeights::kLayerCount] = {
    {false, 42, 32, kDenoiserTanh},    {true, 32, 32, kDenoiserTanh},
    {true, 32, 32, kDenoiserRelu},     {true, 32, 32, kDenoiserTanh},
    {false, 32, 22, kDenoiserSigmoid}, {false, 32, 1, kDenoiserSigmoid},
};

constexpr size_t DenoiserLayerValues(const DenoiserLayerShape& s) {
  const size_t m = static_cast<size_t>(s.inputs);
  const size_t n = static_cast<size_t>(s.neurons);
  return s.gru ? 3 * n + 3 * n * m + 3 * n * n : n + n * m;
}

constexpr size_t DenoiserTotalValues() {
  size_t total = 0;
  for (const DenoiserLayerShape& s : kDenoiserLayers) {
    total += DenoiserLayerValues(s);
  }
  return total;
}
static_assert(DenoiserTotalValues() == DenoiserWeights::kValueCount,
              "layer table and value count disagree");

uint32_t ReadLe(const uint8_t* p, int octets) {
  uint32_t v = 0;
  for (int i = octets - 1; i >= 0; --i) {
    v = (v << 8) | p[i];
  }
  return v;
}

void WriteLe(uint8_t* p, uint32_t v, int octets) {
  for (int i = 0; i < octets; ++i) {
    p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

std::mutex& DenoiserWeightsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const DenoiserWeights>& DenoiserWeightsSlot() {
  static std::shared_ptr<const DenoiserWeights> table;
  return table;
}

void LogDenoiserWeightsRefused(const char* why, size_t a, size_t b) {
  nimbra::VoiceLogPrintf(
      nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
      "[%s][%s][::%s] weights refused: %s (%zu, expected "
      "%zu)",
      nimbra::kVoiceLogModule, "DenoiserWeights", "Parse", why, a, b);
}

// T[i] = tanh(0.04 i) to six decimals, i = 0..200.
const float* DenoiserTanhTable() {
  static const struct TanhTable {
    float v[201];
    TanhTable() {
      for (int i = 0; i <= 200; ++i) {
        v[i] = static_cast<float>(std::round(std::tanh(0.04 * i) * 1e6) / 1e6);
      }
    }
  } table;
  return table.v;
}

float DenoiserTanh(float x) {
  if (!(x < 8.f)) {
    return 1.f;
  }
  if (!(x > -8.f)) {
    return -1.f;
  }
  const float* table = DenoiserTanhTable();
  float sign = 1.f;
  if (x < 0) {
    x = -x;
    sign = -1.f;
  }
  int i = static_cast<int>(std::floor(0.5f + 25.f * x));
  i = std::max(0, std::min(200, i));
  const float d = x - 0.04f * static_cast<float>(i);
  const float y = table[i];
  return sign * (y + d * (1.f - y * y) * (1.f - y * d));
}

float DenoiserSigmoid(float x) {
  const float e = 0.5f * x;
  if (!(e < 8.f)) {
    return 1.f;
  }
  if (!(e > -8.f)) {
    return 0.f;
  }
  return 0.5f + 0.5f * DenoiserTanh(e);
}

}  // namespace

std::shared_ptr<const DenoiserWeights> DenoiserWeights::Parse(
    const uint8_t* data,
    size_t size) {
  if (data == nullptr || size != kFileSize) {
    LogDenoiserWeightsRefused("wrong size", size, kFileSize);
    return nullptr;
  }
  const uint32_t version = ReadLe(data + 4, 4);
  if (std::memcmp(data, kDenoiserMagic, 4) != 0 || version != kVersion) {
    LogDenoiserWeightsRefused("not a table of this version", version, kVersion);
    return nullptr;
  }
  std::shared_ptr<DenoiserWeights> table(new DenoiserWeights);
  table->values_.resize(kValueCount);
  const uint8_t* p = data + kHeaderSize;
  float* v = table->values_.data();
  size_t dense = 0;
  size_t gru = 0;
  for (size_t l = 0; l < kLayerCount; ++l) {
    const DenoiserLayerShape& s = kDenoiserLayers[l];
    const uint32_t kind = p[0];
    const uint32_t activation = p[1];
    const uint32_t reserved = ReadLe(p + 2, 2);
    const uint32_t inputs = ReadLe(p + 4, 2);
    const uint32_t neurons = ReadLe(p + 6, 2);
    if (kind != (s.gru ? 1u : 0u) ||
        activation != static_cast<uint32_t>(s.activation) || reserved != 0 ||
        inputs != static_cast<uint32_t>(s.inputs) ||
        neurons != static_cast<uint32_t>(s.neurons)) {
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
          "[%s][%s][::%s] weights refused: layer %zu is kind %u, activation "
          "%u, %u -> %u; expected kind %d, activation %d, %d -> %d",
          nimbra::kVoiceLogModule, "DenoiserWeights", "Parse", l,
          static_cast<unsigned>(kind), static_cast<unsigned>(activation),
          static_cast<unsigned>(inputs), static_cast<unsigned>(neurons),
          s.gru ? 1 : 0, static_cast<int>(s.activation),
          static_cast<int>(s.inputs), static_cast<int>(s.neurons));
      return nullptr;
    }
    p += kLayerHeaderSize;
    const size_t count = DenoiserLayerValues(s);
    for (size_t i = 0; i < count; ++i) {
      v[i] = static_cast<float>(static_cast<int8_t>(p[i]));
    }
    const size_t m = static_cast<size_t>(s.inputs);
    const size_t n = static_cast<size_t>(s.neurons);
    if (s.gru) {
      DenoiserGruLayer& d = table->gru_[gru++];
      d.bias = v;
      d.input_weights = v + 3 * n;
      d.recurrent_weights = v + 3 * n + 3 * n * m;
      d.input_count = s.inputs;
      d.neuron_count = s.neurons;
      d.activation = s.activation;
    } else {
      DenoiserDenseLayer& d = table->dense_[dense++];
      d.bias = v;
      d.weights = v + n;
      d.input_count = s.inputs;
      d.neuron_count = s.neurons;
      d.activation = s.activation;
    }
    p += count;
    v += count;
  }
  return table;
}

std::vector<uint8_t> DenoiserWeights::EncodeFile(const int8_t* values) {
  std::vector<uint8_t> file(kFileSize, 0);
  std::memcpy(file.data(), kDenoiserMagic, 4);
  WriteLe(file.data() + 4, kVersion, 4);
  uint8_t* p = file.data() + kHeaderSize;
  for (const DenoiserLayerShape& s : kDenoiserLayers) {
    p[0] = s.gru ? 1 : 0;
    p[1] = static_cast<uint8_t>(s.activation);
    WriteLe(p + 4, static_cast<uint32_t>(s.inputs), 2);
    WriteLe(p + 6, static_cast<uint32_t>(s.neurons), 2);
    p += kLayerHeaderSize;
    const size_t count = DenoiserLayerValues(s);
    std::memcpy(p, values, count);
    p += count;
    values += count;
  }
  return file;
}

bool LoadDenoiserWeightsFromMemory(const uint8_t* data, size_t size) {
  std::shared_ptr<const DenoiserWeights> table =
      DenoiserWeights::Parse(data, size);
  if (!table) {
    return false;
  }
  std::lock_guard<std::mutex> lock(DenoiserWeightsMutex());
  DenoiserWeightsSlot() = std::move(table);
  return true;
}

bool LoadDenoiserWeights(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] cannot open %s", nimbra::kVoiceLogModule,
        "DenoiserWeights", "LoadDenoiserWeights", path.c_str());
    return false;
  }
  // One octet more than a table, so that a longer file is seen as such.
  std::vector<uint8_t> bytes(DenoiserWeights::kFileSize + 1);
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  return LoadDenoiserWeightsFromMemory(bytes.data(), got);
}

bool LoadDenoiserWeightsFromFolder(const std::string& folder) {
  if (folder.empty()) {
    return LoadDenoiserWeights(kDenoiserWeightsFileName);
  }
  const bool slash = folder.back() == '/';
  return LoadDenoiserWeights(folder + (slash ? "" : "/") +
                             kDenoiserWeightsFileName);
}

void UnloadDenoiserWeights() {
  std::lock_guard<std::mutex> lock(DenoiserWeightsMutex());
  DenoiserWeightsSlot().reset();
}

std::shared_ptr<const DenoiserWeights> CurrentDenoiserWeights() {
  std::lock_guard<std::mutex> lock(DenoiserWeightsMutex());
  return DenoiserWeightsSlot();
}

void ComputeActivation(float* out, const float* in, int count, int32_t code) {
  switch (code) {
    case kDenoiserTanh:
      for (int i = 0; i < count; ++i) {
        out[i] = DenoiserTanh(in[i]);
      }
      break;
    case kDenoiserSigmoid:
      for (int i = 0; i < count; ++i) {
        out[i] = DenoiserSigmoid(in[i]);
      }
      break;
    case kDenoiserRelu:
      for (int i = 0; i < count; ++i) {
        out[i] = in[i] < 0.f ? 0.f : in[i];
      }
      break;
    default:
      if (out != in) {
        for (int i = 0; i < count; ++i) {
          out[i] = in[i];
        }
      }
      break;
  }
}

void MatVecAccumulate(float* out,
                      const float* weights,
                      int rows,
                      int cols,
                      int stride,
                      const float* x) {
  // Column by column: each output adds its products in input order.
  for (int j = 0; j < cols; ++j) {
    const float* w = weights + static_cast<size_t>(j) * stride;
    const float xj = x[j];
    for (int i = 0; i < rows; ++i) {
      out[i] += w[i] * xj;
    }
  }
}

void ScaleVector(float* dst, const float* src, int count, float c) {
  for (int i = 0; i < count; ++i) {
    dst[i] = src[i] * c;
  }
}

void ComputeDense(const DenoiserDenseLayer& layer,
                  float* out,
                  const float* in) {
  const int n = layer.neuron_count;
  for (int i = 0; i < n; ++i) {
    out[i] = layer.bias[i];
  }
  MatVecAccumulate(out, layer.weights, n, layer.input_count, n, in);
  ScaleVector(out, out, n, 1.f / 256);
  ComputeActivation(out, out, n, layer.activation);
}

void ComputeGru(const DenoiserGruLayer& layer, float* state, const float* in) {
  const int n = layer.neuron_count;
  const int m = layer.input_count;
  const int stride = 3 * n;
  if (n > kDenoiserMaxNeurons) {
    return;
  }
  float z[kDenoiserMaxNeurons];
  float r[kDenoiserMaxNeurons];
  float h[kDenoiserMaxNeurons];
  float reset_state[kDenoiserMaxNeurons];
  for (int i = 0; i < n; ++i) {
    z[i] = layer.bias[i];
    r[i] = layer.bias[n + i];
    h[i] = layer.bias[2 * n + i];
  }
  MatVecAccumulate(z, layer.input_weights, n, m, stride, in);
  MatVecAccumulate(z, layer.recurrent_weights, n, n, stride, state);
  ScaleVector(z, z, n, 1.f / 256);
  ComputeActivation(z, z, n, kDenoiserSigmoid);
  MatVecAccumulate(r, layer.input_weights + n, n, m, stride, in);
  MatVecAccumulate(r, layer.recurrent_weights + n, n, n, stride, state);
  ScaleVector(r, r, n, 1.f / 256);
  ComputeActivation(r, r, n, kDenoiserSigmoid);
  for (int i = 0; i < n; ++i) {
    reset_state[i] = state[i] * r[i];
  }
  MatVecAccumulate(h, layer.input_weights + 2 * n, n, m, stride, in);
  MatVecAccumulate(h, layer.recurrent_weights + 2 * n, n, n, stride,
                   reset_state);
  ScaleVector(h, h, n, 1.f / 256);
  ComputeActivation(h, h, n, layer.activation);
  for (int i = 0; i < n; ++i) {
    state[i] = z[i] * state[i] + (1.f - z[i]) * h[i];
  }
}

void RunDenoiserNetwork(const DenoiserWeights& weights,
                        float (*network_state)[kDenoiserGruSize],
                        const float* features,
                        float* gains,
                        float* voice_probability) {
  float x0[kDenoiserGruSize];
  float sum[kDenoiserGruSize];
  float* sa = network_state[0];
  float* sb = network_state[1];
  float* sc = network_state[2];
  ComputeDense(weights.input_dense(), x0, features);
  ComputeGru(weights.gru_a(), sa, x0);
  ComputeDense(weights.voice_dense(), voice_probability, sa);
  for (int i = 0; i < kDenoiserGruSize; ++i) {
    sum[i] = x0[i] + sa[i];
  }
  ComputeGru(weights.gru_b(), sb, sum);
  for (int i = 0; i < kDenoiserGruSize; ++i) {
    sum[i] = x0[i] + sa[i] + sb[i];
  }
  ComputeGru(weights.gru_c(), sc, sum);
  ComputeDense(weights.gain_dense(), gains, sc);
}

}  // namespace nbr
