#include "voice/vad/speech_net_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "base/engine/not_available.h"
#include "voice/base/voice_log.h"

namespace nbr {

namespace {

constexpr float kSpeechNetLayerScale = 1.0f / 256.0f;
constexpr float kSpeechFeatureScale = 1.0f / 32768.0f;  // 2^-15
constexpr int32_t kSpeechWarmupFrames = 10;
constexpr float kSpeechWarmupAlpha = 0.904837f;  // e^-0.1
constexpr float kSpeechSteadyAlpha = 0.996672f;  // e^(-1/300)
constexpr size_t kSpeechMaxNeurons = 32;
constexpr size_t kSpeechMaxGateWeights = 2048;

// tanh(i / 25) to six decimals, i = 0..200.
struct SpeechTanhTable {
  float values[201];
  SpeechTanhTable() {
    for (int i = 0; i <= 200; ++i) {
      values[i] =
          static_cast<float>(std::round(std::tanh(i / 25.0) * 1e6) / 1e6);
    }
  }
};

const SpeechTanhTable& TanhTable() {
  static const SpeechTanhTable table;
  return table;
}

// Step 3 of the frame: one normalisation over `count` features.
void NormalizeSpeechFeatures(SpeechNetModel* model,
                             float* features,
                             size_t count,
                             float warmup_alpha,
                             float steady_alpha,
                             int32_t warmup_frames) {
  const float alpha =
      model->normalization_count < warmup_frames ? warmup_alpha : steady_alpha;
  for (size_t i = 0; i < count; ++i) {
    const float x = features[i];
    float& m = model->mean[i];
    float& q = model->mean_square[i];
    if (model->normalization_count == 0) {
      m = x;
      q = x * x;
    }
    m = alpha * m + (1.0f - alpha) * x;
    q = alpha * q + (1.0f - alpha) * x * x;
    float v = q - m * m;
    if (v < 1e-12f) {
      v = 1e-4f;
    }
    features[i] = (x - m) / std::sqrt(v);
  }
  if (model->normalization_count < warmup_frames) {
    ++model->normalization_count;
  }
}

bool SpeechLayerFits(int32_t inputs, int32_t neurons) {
  return inputs > 0 && neurons > 0 &&
         static_cast<size_t>(neurons) <= kSpeechMaxNeurons &&
         static_cast<size_t>(inputs) * static_cast<size_t>(neurons) <=
             kSpeechMaxGateWeights;
}

void LogSpeechLayerRefused(int32_t inputs, int32_t neurons) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] layer refused: %d inputs, %d neurons",
        nimbra::kVoiceLogModule, "SpeechNetModel", "RunLayer",
        static_cast<int>(inputs), static_cast<int>(neurons));
  }
}

// Four partial sums: a single running sum waits on every addition.
float SpeechDot(const float* w, const float* x, size_t n) {
  float s0 = 0.0f;
  float s1 = 0.0f;
  float s2 = 0.0f;
  float s3 = 0.0f;
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    s0 += w[j] * x[j];
    s1 += w[j + 1] * x[j + 1];
    s2 += w[j + 2] * x[j + 2];
    s3 += w[j + 3] * x[j + 3];
  }
  for (; j < n; ++j) {
    s0 += w[j] * x[j];
  }
  return (s0 + s1) + (s2 + s3);
}

}  // namespace

SpeechNetModel* SpeechNetModel::Create() {
  SpeechNetModel* model = new SpeechNetModel();
  const MelFilterBank bank(16000, 512, 64, true, true, 0.0f, 8000.0f, 0);
  model->band_mapping = bank.CopyWeights();
  std::memset(&model->state, 0, sizeof(model->state));
  std::fill(std::begin(model->mean_square), std::end(model->mean_square), 0.0f);
  std::fill(std::begin(model->mean), std::end(model->mean), 0.0f);
  model->normalization_count = 0;
  model->secondary_output = 0.0f;
  model->level = 0;
  return model;
}

void SpeechNetModel::Destroy(SpeechNetModel* model) {
  delete model;
}

void SetSpeechNetLevel(SpeechNetModel* model, int level) {
  if (model != nullptr) {
    model->level = std::min(3, std::max(0, level));
  }
}

void ResetSpeechNetModel(SpeechNetModel* model) {
  if (model == nullptr) {
    return;
  }
  // The level is the suppressor's setting, not model state: clearing it
  // would leave the secondary output off until the suppressor sets it again.
  std::memset(&model->state, 0, sizeof(model->state));
  std::fill(std::begin(model->mean_square), std::end(model->mean_square), 0.0f);
  std::fill(std::begin(model->mean), std::end(model->mean), 0.0f);
  model->normalization_count = 0;
  model->secondary_output = 0.0f;
}

float ComputeSpeechProbability(SpeechNetModel* model, const float* power) {
  if (model == nullptr || power == nullptr) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
          "[%s][%s][::%s] no model or no spectrum", nimbra::kVoiceLogModule,
          "SpeechNetModel", "ComputeSpeechProbability");
    }
    return kSpeechNetUnusableProbability;
  }
  if (!model->table) {
    model->table = CurrentSpeechNetTable();
    if (!model->table) {
      // What is missing is the weight table (not shipped; loaded from the
      // resource folder when present), not the model.
      vexo::ReportNotAvailable("speech model weights",
                               "ComputeSpeechProbability");
      return kSpeechNetUnusableProbability;
    }
  }
  float features[kSpeechNetFeatures] = {};
  for (const MelWeight& w : model->band_mapping) {
    features[w.band] += std::sqrt(power[w.bin]) * w.weight;
  }
  for (float& f : features) {
    f *= kSpeechFeatureScale;
  }
  NormalizeSpeechFeatures(model, features, kSpeechNetFeatures,
                          kSpeechWarmupAlpha, kSpeechSteadyAlpha,
                          kSpeechWarmupFrames);
  if (HasNonFinite(features, static_cast<int>(kSpeechNetFeatures))) {
    ResetSpeechNetModel(model);
    return kSpeechNetUnusableProbability;
  }
  float primary = 0.0f;
  RunSpeechNet(*model->table, &model->state, &primary, &model->secondary_output,
               features, model->level);
  if (!std::isfinite(primary)) {
    ResetSpeechNetModel(model);
    return kSpeechNetUnusableProbability;
  }
  return primary;
}

int NormalizeBandFeatures(SpeechNetModel* model,
                          float* features,
                          size_t count,
                          float frame_duration) {
  if (model == nullptr || features == nullptr || count > kSpeechNetFeatures ||
      !std::isfinite(frame_duration) || frame_duration <= 0.0f) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
          "[%s][%s][::%s] normalisation refused: %zu features, frame "
          "duration %g",
          nimbra::kVoiceLogModule, "SpeechNetModel", "NormalizeBandFeatures",
          count, static_cast<double>(frame_duration));
    }
    return -1;
  }
  const double t = frame_duration;
  const double warmup = std::floor(0.1 / t);
  const int32_t warmup_frames =
      warmup > 1e6 ? 1000000 : static_cast<int32_t>(warmup);
  NormalizeSpeechFeatures(
      model, features, count, static_cast<float>(std::exp(-t / 0.1)),
      static_cast<float>(std::exp(-t / 3.0)), warmup_frames);
  return 0;
}

void RunSpeechNet(const SpeechNetTable& table,
                  SpeechNetState* state,
                  float* primary,
                  float* secondary,
                  const float* features,
                  int level) {
  RunGru(table.gru_a(), state->gru_a, features);
  float pooled[48];
  SpeechVecPairMax(pooled, state->gru_a, 32);
  RunGru(table.gru_b(), state->gru_b, pooled);
  SpeechVecPairMax(pooled, state->gru_b, 12);
  RunGru(table.gru_c(), state->gru_c, pooled);
  RunDense(table.dense_d(), primary, state->gru_c);

  if (level != 3 || !(*primary < 0.5f)) {
    return;
  }
  bool heard = false;
  for (size_t i = 0; i < kSpeechNetFeatures; ++i) {
    heard = heard || std::fabs(features[i]) > 1e-6f;
  }
  if (!heard) {
    return;
  }
  float joined[96];
  std::copy(state->gru_a, state->gru_a + 32, joined);
  std::copy(features, features + kSpeechNetFeatures, joined + 32);
  SpeechVecPairMax(pooled, joined, 96);
  RunGru(table.gru_e(), state->gru_e, pooled);
  SpeechVecPairMax(pooled, state->gru_e, 24);
  RunGru(table.gru_f(), state->gru_f, pooled);
  RunDense(table.dense_g(), secondary, state->gru_f);
}

void RunGru(const GruLayerDesc& layer, float* state, const float* input) {
  if (!SpeechLayerFits(layer.input_count, layer.neuron_count)) {
    LogSpeechLayerRefused(layer.input_count, layer.neuron_count);
    return;
  }
  const size_t n = static_cast<size_t>(layer.neuron_count);
  const size_t m = static_cast<size_t>(layer.input_count);
  const float* win = layer.input_weights;
  const float* urec = layer.recurrent_weights;
  float reset[kSpeechMaxNeurons];
  float update[kSpeechMaxNeurons];
  float candidate[kSpeechMaxNeurons];
  for (size_t i = 0; i < n; ++i) {
    const float in_sum = SpeechDot(win + i * m, input, m);
    const float rec_sum = SpeechDot(urec + i * n, state, n);
    reset[i] = SigmoidApprox(
        kSpeechNetLayerScale *
        (layer.bias[i] + layer.recurrent_bias[i] + in_sum + rec_sum));
  }
  for (size_t i = 0; i < n; ++i) {
    const float in_sum = SpeechDot(win + (n + i) * m, input, m);
    const float rec_sum = SpeechDot(urec + (n + i) * n, state, n);
    update[i] = SigmoidApprox(
        kSpeechNetLayerScale *
        (layer.bias[n + i] + layer.recurrent_bias[n + i] + in_sum + rec_sum));
  }
  for (size_t i = 0; i < n; ++i) {
    const float in_sum = SpeechDot(win + (2 * n + i) * m, input, m);
    const float rec_sum = SpeechDot(urec + (2 * n + i) * n, state, n);
    candidate[i] = kSpeechNetLayerScale *
                   (layer.bias[2 * n + i] + in_sum +
                    reset[i] * (layer.recurrent_bias[2 * n + i] + rec_sum));
  }
  ApplyActivation(candidate, candidate, n, layer.activation);
  SpeechVecBlend(state, update, candidate, state, n);
}

void RunDense(const DenseLayerDesc& layer, float* output, const float* input) {
  if (!SpeechLayerFits(layer.input_count, layer.neuron_count)) {
    LogSpeechLayerRefused(layer.input_count, layer.neuron_count);
    return;
  }
  const size_t n = static_cast<size_t>(layer.neuron_count);
  const size_t m = static_cast<size_t>(layer.input_count);
  for (size_t i = 0; i < n; ++i) {
    output[i] = kSpeechNetLayerScale *
                (layer.bias[i] + SpeechDot(layer.weights + i * m, input, m));
  }
  ApplyActivation(output, output, n, layer.activation);
}

float TanhApprox(float x) {
  if (!(x < 8.0f)) {
    return 1.0f;
  }
  if (!(x > -8.0f)) {
    return -1.0f;
  }
  const float a = std::fabs(x);
  const int i = static_cast<int>(std::floor(25.0f * a + 0.5f));
  const float d = a - 0.04f * static_cast<float>(i);
  const float y = TanhTable().values[i];
  const float r = y + d * (1.0f - y * y) * (1.0f - y * d);
  return x < 0.0f ? -r : r;
}

float SigmoidApprox(float x) {
  const float half = 0.5f * x;
  if (!(half < 8.0f)) {
    return 1.0f;
  }
  if (!(half > -8.0f)) {
    return 0.0f;
  }
  return 0.5f + 0.5f * TanhApprox(half);
}

float Relu(float x) {
  return x > 0.0f ? x : 0.0f;
}

void TanhApproxVector(float* out, const float* in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = TanhApprox(in[i]);
  }
}

void SigmoidApproxVector(float* out, const float* in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = SigmoidApprox(in[i]);
  }
}

void ReluVector(float* out, const float* in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = Relu(in[i]);
  }
}

void ApplyActivation(float* output, const float* input, size_t n, int code) {
  switch (code) {
    case kSpeechNetTanh:
      TanhApproxVector(output, input, n);
      break;
    case kSpeechNetSigmoid:
      SigmoidApproxVector(output, input, n);
      break;
    case kSpeechNetRelu:
      ReluVector(output, input, n);
      break;
    default:
      if (output != input) {
        std::memmove(output, input, n * sizeof(float));
      }
      break;
  }
}

bool HasNonFinite(const float* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) {
      return true;
    }
  }
  return false;
}

void SpeechVecScale(float* out, const float* a, float k, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = a[i] * k;
  }
}

void SpeechVecAdd(float* out, const float* a, const float* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = a[i] + b[i];
  }
}

void SpeechVecMul(float* out, const float* a, const float* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = a[i] * b[i];
  }
}

void SpeechVecMulAdd(float* out,
                     const float* a,
                     const float* b,
                     const float* c,
                     size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = a[i] * b[i] + c[i];
  }
}

void SpeechVecOneMinusMulAdd(float* out,
                             const float* a,
                             const float* b,
                             const float* c,
                             size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = (1.0f - a[i]) * b[i] + c[i];
  }
}

void SpeechVecBlend(float* out,
                    const float* a,
                    const float* b,
                    const float* c,
                    size_t n) {
  for (size_t i = 0; i < n; ++i) {
    out[i] = a[i] * c[i] + (1.0f - a[i]) * b[i];
  }
}

void SpeechVecPairMax(float* out, const float* x, size_t n) {
  for (size_t i = 0; i < n / 2; ++i) {
    out[i] = std::max(x[2 * i], x[2 * i + 1]);
  }
}

}  // namespace nbr
