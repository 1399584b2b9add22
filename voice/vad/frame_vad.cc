#include "voice/vad/frame_vad.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "voice/base/voice_log.h"
#include "voice/signal/spl_arithmetic.h"
#include "voice/signal/spl_resample.h"
#include "voice/signal/spl_vector_primitives.h"

namespace nbr {

namespace {

// Band b of Gaussian k is entry b + 6 k of these tables.
constexpr int16_t kSpectrumWeight[kFrameVadBands] = {6, 8, 10, 12, 14, 16};
constexpr int16_t kNoiseDataWeights[kFrameVadTableSize] = {
    34, 62, 72, 66, 53, 25, 94, 66, 56, 62, 75, 103};
constexpr int16_t kSpeechDataWeights[kFrameVadTableSize] = {
    48, 82, 45, 87, 50, 47, 80, 46, 83, 41, 78, 81};
constexpr int16_t kNoiseDataMeans[kFrameVadTableSize] = {
    6738, 4892, 7065, 6715, 6771, 3369, 7646, 3863, 7820, 7266, 5020, 4362};
constexpr int16_t kSpeechDataMeans[kFrameVadTableSize] = {
    8306, 10085, 10078, 11823, 11843, 6309,
    9473, 9571,  10879, 7581,  8180,  7483};
constexpr int16_t kNoiseDataStds[kFrameVadTableSize] = {
    378, 1064, 493, 582, 688, 593, 474, 697, 475, 688, 421, 455};
constexpr int16_t kSpeechDataStds[kFrameVadTableSize] = {
    555, 505, 567, 524, 585, 1231, 509, 828, 492, 1540, 1079, 850};
constexpr int16_t kMinimumDifference[kFrameVadBands] = {544, 544, 576,
                                                        576, 576, 576};
constexpr int16_t kMaximumSpeech[kFrameVadBands] = {11392, 11392, 11520,
                                                    11520, 11520, 11520};
constexpr int16_t kMaximumNoise[kFrameVadBands] = {9216, 9088, 8960,
                                                   8832, 8704, 8576};
constexpr int16_t kFeatureOffsets[kFrameVadBands] = {368, 368, 272,
                                                     176, 176, 176};
constexpr int16_t kMinimumMean[kFrameVadGaussians] = {640, 768};

constexpr int16_t kNoiseUpdateConst = 655;
constexpr int16_t kSpeechUpdateConst = 6554;
constexpr int16_t kBackEta = 154;
constexpr int16_t kMinStd = 384;
constexpr int16_t kMinEnergy = 10;
constexpr int16_t kMaxSpeechFrames = 6;
constexpr int16_t kMinimumAgeLimit = 100;
constexpr int16_t kSmoothingDown = 6553;
constexpr int16_t kSmoothingUp = 32439;
constexpr int16_t kInitialSmoothedMinimum = 1600;
constexpr int16_t kTrackerFill = 10000;

// Split filter all-pass coefficients (Q15) and the 80 Hz high-pass (Q14).
constexpr int16_t kAllPassUpper = 20972;
constexpr int16_t kAllPassLower = 5571;
// The 48 kHz path: 10 ms pieces of 480 samples to 80, through a scratch
// area of 32-bit words (at least what the resampler needs).
constexpr size_t kPiece48k = 480;
constexpr size_t kPiece8k = 80;
constexpr size_t kFrameVadResampleScratch = 736;
static_assert(kFrameVadResampleScratch >= kSplResample48To8Scratch,
              "scratch area too small for the 48 to 8 kHz path");
// By-two down-sampler all-pass coefficients (Q13).
constexpr int16_t kDownUpper = 5243;
constexpr int16_t kDownLower = 1392;

struct FrameVadMode {
  int16_t over_hang_1[3];
  int16_t over_hang_2[3];
  int16_t local[3];
  int16_t global[3];
};
constexpr FrameVadMode kFrameVadModes[4] = {
    {{8, 4, 3}, {14, 7, 5}, {24, 21, 24}, {57, 48, 57}},
    {{8, 4, 3}, {14, 7, 5}, {37, 32, 37}, {100, 80, 100}},
    {{6, 3, 2}, {9, 5, 3}, {82, 78, 82}, {285, 260, 285}},
    {{6, 3, 2}, {9, 5, 3}, {94, 94, 94}, {1100, 1050, 1100}},
};

// Two's complement 32-bit products and sums: the model's arithmetic wraps
// where full-scale input overflows 32 bits, which plain int arithmetic would
// leave undefined.
inline int32_t VadWrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) *
                              static_cast<uint32_t>(b));
}
inline int32_t VadWrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

// First-order all-pass over every second sample of `in` (n outputs).
void VadAllPass(const int16_t* in,
                size_t n,
                int16_t coefficient,
                int16_t* state,
                int16_t* out) {
  int32_t state32 = static_cast<int32_t>(static_cast<uint32_t>(*state) << 16);
  for (size_t i = 0; i < n; ++i) {
    const int32_t x = in[2 * i];
    const int32_t sum = VadWrapAdd(state32, coefficient * x);
    const int16_t y = static_cast<int16_t>(sum >> 16);
    out[i] = y;
    state32 = VadWrapMul(VadWrapAdd(x * 16384, -(coefficient * y)), 2);
  }
  *state = static_cast<int16_t>(state32 >> 16);
}

// Splits n samples into a high and a low half band of n / 2 each.
void VadSplit(const int16_t* in,
              size_t n,
              int16_t* upper_state,
              int16_t* lower_state,
              int16_t* high,
              int16_t* low) {
  const size_t half = n / 2;
  VadAllPass(in, half, kAllPassUpper, upper_state, high);
  VadAllPass(in + 1, half, kAllPassLower, lower_state, low);
  for (size_t i = 0; i < half; ++i) {
    const int16_t h = high[i];
    high[i] = static_cast<int16_t>(h - low[i]);
    low[i] = static_cast<int16_t>(low[i] + h);
  }
}

// Removes 0..80 Hz; state: two inputs, then two outputs.
void VadHighPass(const int16_t* in, size_t n, int16_t* state, int16_t* out) {
  for (size_t i = 0; i < n; ++i) {
    int32_t t = 6631 * in[i] - 13262 * state[0] + 6631 * state[1];
    state[1] = state[0];
    state[0] = in[i];
    t += 7756 * state[2] - 5620 * state[3];
    state[3] = state[2];
    state[2] = static_cast<int16_t>(t >> 14);
    out[i] = state[2];
  }
}

// Q4 log energy of `n` samples plus `offset` into *feature; grows the total
// energy indicator while it is at most the minimum energy.
void VadLogEnergy(const int16_t* in,
                  size_t n,
                  int16_t offset,
                  int16_t* total,
                  int16_t* feature) {
  int shifts = 0;
  // The energy is scaled into 31 bits, so its leading zero count is one more
  // than its normalisation shift.
  const int32_t scaled = SplEnergy(in, n, &shifts);
  uint32_t energy = static_cast<uint32_t>(scaled);
  if (energy == 0) {
    *feature = offset;
    return;
  }
  const int normalizing = 16 - SplNormShift32(scaled);
  shifts += normalizing;
  if (normalizing < 0) {
    energy <<= -normalizing;
  } else {
    energy >>= normalizing;
  }
  const int32_t log2_energy =
      14336 + static_cast<int32_t>((energy & 0x3FFF) >> 4);
  int16_t value = static_cast<int16_t>(((24660 * log2_energy) >> 19) +
                                       ((shifts * 24660) >> 9));
  if (value < 0) {
    value = 0;
  }
  *feature = static_cast<int16_t>(value + offset);
  if (*total <= kMinEnergy) {
    if (shifts >= 0) {
      *total = static_cast<int16_t>(*total + kMinEnergy + 1);
    } else {
      *total = static_cast<int16_t>(*total + (energy >> -shifts));
    }
  }
}

// Six band features of an 8 kHz frame; returns the total energy indicator.
int16_t VadCalculateFeatures(FrameVad* self,
                             const int16_t* in,
                             size_t n,
                             int16_t* features) {
  int16_t hp_120[120];
  int16_t lp_120[120];
  int16_t hp_60[60];
  int16_t lp_60[60];
  int16_t total = 0;
  const size_t half = n / 2;

  VadSplit(in, n, &self->upper_state[0], &self->lower_state[0], hp_120, lp_120);
  // 2..4 kHz into 3..4 and 2..3 kHz.
  VadSplit(hp_120, half, &self->upper_state[1], &self->lower_state[1], hp_60,
           lp_60);
  size_t length = half / 2;
  VadLogEnergy(hp_60, length, kFeatureOffsets[5], &total, &features[5]);
  VadLogEnergy(lp_60, length, kFeatureOffsets[4], &total, &features[4]);
  // 0..2 kHz into 1..2 and 0..1 kHz.
  VadSplit(lp_120, half, &self->upper_state[2], &self->lower_state[2], hp_60,
           lp_60);
  VadLogEnergy(hp_60, length, kFeatureOffsets[3], &total, &features[3]);
  // 0..1 kHz into 0.5..1 and 0..0.5 kHz.
  VadSplit(lp_60, length, &self->upper_state[3], &self->lower_state[3], hp_120,
           lp_120);
  length /= 2;
  VadLogEnergy(hp_120, length, kFeatureOffsets[2], &total, &features[2]);
  // 0..500 Hz into 250..500 and 0..250 Hz.
  VadSplit(lp_120, length, &self->upper_state[4], &self->lower_state[4], hp_60,
           lp_60);
  length /= 2;
  VadLogEnergy(hp_60, length, kFeatureOffsets[1], &total, &features[1]);
  // 80..250 Hz.
  VadHighPass(lp_60, length, self->hp_filter_state, hp_120);
  VadLogEnergy(hp_120, length, kFeatureOffsets[0], &total, &features[0]);
  return total;
}

// The smoothed minimum of the band's recent features, after adding `value`.
int16_t VadFindMinimum(FrameVad* self, int16_t value, int band) {
  int16_t* age = &self->index_vector[16 * band];
  int16_t* smallest = &self->low_value_vector[16 * band];
  for (int i = 0; i < 16; ++i) {
    if (age[i] < kMinimumAgeLimit) {
      ++age[i];
    } else if (age[i] == kMinimumAgeLimit) {
      for (int j = i; j < 15; ++j) {
        smallest[j] = smallest[j + 1];
        age[j] = age[j + 1];
      }
      age[15] = kMinimumAgeLimit + 1;
      smallest[15] = kTrackerFill;
    }
  }
  // Before the first stored value larger than `value`, if any.
  const int16_t* slot = std::upper_bound(smallest, smallest + 16, value);
  const int position = static_cast<int>(slot - smallest);
  if (position < 16) {
    for (int i = 15; i > position; --i) {
      smallest[i] = smallest[i - 1];
      age[i] = age[i - 1];
    }
    smallest[position] = value;
    age[position] = 1;
  }
  int16_t current = kInitialSmoothedMinimum;
  if (self->frame_counter > 2) {
    current = smallest[2];
  } else if (self->frame_counter > 0) {
    current = smallest[0];
  }
  int32_t alpha = 0;
  if (self->frame_counter > 0) {
    alpha = current < self->mean_value[band] ? kSmoothingDown : kSmoothingUp;
  }
  const int32_t smoothed =
      (alpha + 1) * self->mean_value[band] + (32767 - alpha) * current + 16384;
  self->mean_value[band] = static_cast<int16_t>(smoothed >> 15);
  return self->mean_value[band];
}

// Adds `offset` to both Gaussians' means of a band and returns their
// weighted sum.
int32_t VadWeightedAverage(int16_t* means,
                           int16_t offset,
                           const int16_t* weights) {
  int32_t sum = 0;
  for (int k = 0; k < kFrameVadGaussians; ++k) {
    int16_t& m = means[k * kFrameVadBands];
    m = static_cast<int16_t>(m + offset);
    sum += m * weights[k * kFrameVadBands];
  }
  return sum;
}

// Divides with the sign of the numerator kept, as the model's update does.
int16_t VadSignedDivide(int32_t numerator, int16_t denominator) {
  if (numerator > 0) {
    return static_cast<int16_t>(SplDivide32By16(numerator, denominator));
  }
  return static_cast<int16_t>(
      -static_cast<int16_t>(SplDivide32By16(-numerator, denominator)));
}

int16_t VadGmmProbability(FrameVad* self,
                          const int16_t* features,
                          int16_t total_power,
                          size_t frame_length) {
  const int index = frame_length == 80 ? 0 : (frame_length == 160 ? 1 : 2);
  const int16_t over_hang_1 = self->over_hang_max_1[index];
  const int16_t over_hang_2 = self->over_hang_max_2[index];
  const int16_t local_threshold = self->individual[index];
  const int16_t global_threshold = self->total[index];

  int16_t vadflag = 0;
  if (total_power > kMinEnergy) {
    int16_t delta_n[kFrameVadTableSize];
    int16_t delta_s[kFrameVadTableSize];
    int16_t rn[kFrameVadTableSize] = {};
    int16_t rs[kFrameVadTableSize] = {};
    int32_t sum_llr = 0;
    for (int b = 0; b < kFrameVadBands; ++b) {
      int32_t pn[kFrameVadGaussians];
      int32_t ps[kFrameVadGaussians];
      int32_t h0 = 0;
      int32_t h1 = 0;
      for (int k = 0; k < kFrameVadGaussians; ++k) {
        const int g = b + k * kFrameVadBands;
        pn[k] = kNoiseDataWeights[g] *
                FrameVadGaussianProbability(features[b], self->noise_means[g],
                                            self->noise_stds[g], &delta_n[g]);
        h0 += pn[k];
        ps[k] = kSpeechDataWeights[g] *
                FrameVadGaussianProbability(features[b], self->speech_means[g],
                                            self->speech_stds[g], &delta_s[g]);
        h1 += ps[k];
      }
      const int shifts_h0 = h0 == 0 ? 31 : SplNormShift32(h0);
      const int shifts_h1 = h1 == 0 ? 31 : SplNormShift32(h1);
      const int16_t llr = static_cast<int16_t>(shifts_h0 - shifts_h1);
      sum_llr += llr * kSpectrumWeight[b];
      if (llr * 4 > local_threshold) {
        vadflag = 1;
      }
      const int16_t h0_q15 = static_cast<int16_t>(h0 >> 12);
      if (h0_q15 > 0) {
        const int32_t t = static_cast<int32_t>(
            (static_cast<uint32_t>(pn[0]) & 0xFFFFF000u) << 2);
        rn[b] = static_cast<int16_t>(SplDivide32By16(t, h0_q15));
        rn[b + kFrameVadBands] = static_cast<int16_t>(16384 - rn[b]);
      } else {
        rn[b] = 16384;
      }
      const int16_t h1_q15 = static_cast<int16_t>(h1 >> 12);
      if (h1_q15 > 0) {
        const int32_t t = static_cast<int32_t>(
            (static_cast<uint32_t>(ps[0]) & 0xFFFFF000u) << 2);
        rs[b] = static_cast<int16_t>(SplDivide32By16(t, h1_q15));
        rs[b + kFrameVadBands] = static_cast<int16_t>(16384 - rs[b]);
      }
    }
    if (sum_llr >= global_threshold) {
      vadflag = 1;
    }

    int16_t maxspe = 12800;
    for (int b = 0; b < kFrameVadBands; ++b) {
      const int16_t minimum = VadFindMinimum(self, features[b], b);
      int32_t noise_global =
          VadWeightedAverage(&self->noise_means[b], 0, &kNoiseDataWeights[b]);
      const int16_t noise_global_q8 = static_cast<int16_t>(noise_global >> 6);
      for (int k = 0; k < kFrameVadGaussians; ++k) {
        const int g = b + k * kFrameVadBands;
        const int16_t nmk = self->noise_means[g];
        const int16_t smk = self->speech_means[g];
        int16_t nsk = self->noise_stds[g];
        int16_t ssk = self->speech_stds[g];

        int16_t nmk2 = nmk;
        if (!vadflag) {
          const int16_t delt = static_cast<int16_t>((rn[g] * delta_n[g]) >> 11);
          nmk2 = static_cast<int16_t>(
              nmk + static_cast<int16_t>((delt * kNoiseUpdateConst) >> 22));
        }
        const int32_t ndelt = (minimum << 4) - noise_global_q8;
        int16_t nmk3 = static_cast<int16_t>(
            nmk2 + static_cast<int16_t>((ndelt * kBackEta) >> 9));
        const int16_t low = static_cast<int16_t>((k + 5) << 7);
        const int16_t high = static_cast<int16_t>((72 + k - b) << 7);
        nmk3 = std::min(std::max(nmk3, low), high);
        self->noise_means[g] = nmk3;

        if (vadflag) {
          const int16_t delt = static_cast<int16_t>((rs[g] * delta_s[g]) >> 11);
          const int16_t step =
              static_cast<int16_t>((delt * kSpeechUpdateConst) >> 21);
          int32_t smk2 = smk + ((step + 1) >> 1);
          const int32_t maxmu = maxspe + 640;
          smk2 = std::min<int32_t>(std::max<int32_t>(smk2, kMinimumMean[k]),
                                   maxmu);
          self->speech_means[g] = static_cast<int16_t>(smk2);

          const int16_t diff =
              static_cast<int16_t>(features[b] - ((smk + 4) >> 3));
          const int32_t q12 = VadWrapAdd(delta_s[g] * diff >> 3, -4096);
          const int32_t q20 = VadWrapMul(rs[g] >> 2, q12) >> 4;
          int16_t change =
              VadSignedDivide(q20, static_cast<int16_t>(VadWrapMul(ssk, 10)));
          change = static_cast<int16_t>(change + 128);
          ssk = static_cast<int16_t>(ssk + (change >> 8));
          self->speech_stds[g] = std::max(ssk, kMinStd);
        } else {
          const int16_t diff = static_cast<int16_t>(features[b] - (nmk >> 3));
          const int32_t q12 = VadWrapAdd(delta_n[g] * diff >> 3, -4096);
          const int32_t q20 = VadWrapMul((rn[g] + 2) >> 2, q12) >> 14;
          int16_t change = VadSignedDivide(q20, nsk);
          change = static_cast<int16_t>(change + 32);
          nsk = static_cast<int16_t>(nsk + (change >> 6));
          self->noise_stds[g] = std::max(nsk, kMinStd);
        }
      }

      noise_global =
          VadWeightedAverage(&self->noise_means[b], 0, &kNoiseDataWeights[b]);
      int32_t speech_global =
          VadWeightedAverage(&self->speech_means[b], 0, &kSpeechDataWeights[b]);
      const int16_t diff =
          static_cast<int16_t>(static_cast<int16_t>(speech_global >> 9) -
                               static_cast<int16_t>(noise_global >> 9));
      if (diff < kMinimumDifference[b]) {
        const int16_t t = static_cast<int16_t>(kMinimumDifference[b] - diff);
        const int16_t up = static_cast<int16_t>((13 * t) >> 2);
        const int16_t down = static_cast<int16_t>((3 * t) >> 2);
        speech_global = VadWeightedAverage(&self->speech_means[b], up,
                                           &kSpeechDataWeights[b]);
        noise_global = VadWeightedAverage(&self->noise_means[b],
                                          static_cast<int16_t>(-down),
                                          &kNoiseDataWeights[b]);
      }
      maxspe = kMaximumSpeech[b];
      int16_t excess = static_cast<int16_t>(speech_global >> 7);
      if (excess > maxspe) {
        excess = static_cast<int16_t>(excess - maxspe);
        for (int k = 0; k < kFrameVadGaussians; ++k) {
          int16_t& m = self->speech_means[b + k * kFrameVadBands];
          m = static_cast<int16_t>(m - excess);
        }
      }
      excess = static_cast<int16_t>(noise_global >> 7);
      if (excess > kMaximumNoise[b]) {
        excess = static_cast<int16_t>(excess - kMaximumNoise[b]);
        for (int k = 0; k < kFrameVadGaussians; ++k) {
          int16_t& m = self->noise_means[b + k * kFrameVadBands];
          m = static_cast<int16_t>(m - excess);
        }
      }
    }
    ++self->frame_counter;
  }

  // Hang-over.
  if (!vadflag) {
    if (self->over_hang > 0) {
      vadflag = static_cast<int16_t>(2 + self->over_hang);
      --self->over_hang;
    }
    self->num_of_speech = 0;
  } else {
    ++self->num_of_speech;
    if (self->num_of_speech > kMaxSpeechFrames) {
      self->num_of_speech = kMaxSpeechFrames;
      self->over_hang = over_hang_2;
    } else {
      self->over_hang = over_hang_1;
    }
  }
  self->vad = vadflag;
  return vadflag;
}

std::atomic<bool> g_frame_vad_refused_logged{false};

void LogFrameVadRefused(int sample_rate, size_t length) {
  if (!g_frame_vad_refused_logged.exchange(true)) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] refused frame of %zu samples at %d Hz",
        nimbra::kVoiceLogModule, "FrameVad", "Process", length, sample_rate);
  }
}

}  // namespace

int32_t FrameVadGaussianProbability(int16_t input,
                                    int16_t mean,
                                    int16_t std,
                                    int16_t* delta) {
  const int32_t numerator = 131072 + (std >> 1);
  const int16_t inv_std = static_cast<int16_t>(SplDivide32By16(numerator, std));
  const int16_t inv_q8 = static_cast<int16_t>(inv_std >> 2);
  const int16_t inv_std2 = static_cast<int16_t>((inv_q8 * inv_q8) >> 2);
  const int16_t distance =
      static_cast<int16_t>(static_cast<int16_t>(input * 8) - mean);
  *delta = static_cast<int16_t>((inv_std2 * distance) >> 10);
  const int32_t exponent = (*delta * distance) >> 9;
  int32_t exp_value = 0;
  if (exponent < 22005) {
    const int16_t a = static_cast<int16_t>(VadWrapMul(5909, exponent) >> 12);
    const int16_t neg = static_cast<int16_t>(-a);
    const int shift = (static_cast<int16_t>(~neg) >> 10) + 1;
    // A negative shift needs a negative exponent, which only a wrapped
    // 16-bit delta (a feature far from the mean) gives: no likelihood, as
    // for a large exponent, instead of an undefined shift.
    if (shift >= 0 && shift < 16) {
      exp_value = (0x0400 | (neg & 0x03FF)) >> shift;
    }
  }
  return inv_std * exp_value;
}

void VadDownsampleBy2(const int16_t* in,
                      size_t n,
                      int16_t* out,
                      int32_t* state) {
  int32_t upper = state[0];
  int32_t lower = state[1];
  for (size_t i = 0; i < n / 2; ++i) {
    const int32_t even = in[2 * i];
    const int32_t odd = in[2 * i + 1];
    const int16_t a =
        static_cast<int16_t>((upper >> 1) + ((kDownUpper * even) >> 14));
    upper = even - ((kDownUpper * a) >> 12);
    const int16_t b =
        static_cast<int16_t>((lower >> 1) + ((kDownLower * odd) >> 14));
    lower = odd - ((kDownLower * b) >> 12);
    out[i] = static_cast<int16_t>(a + b);
  }
  state[0] = upper;
  state[1] = lower;
}

FrameVad* FrameVad::Create() {
  SplInitOnce();
  FrameVad* vad = new FrameVad();
  std::memset(vad, 0, sizeof(*vad));
  return vad;
}

void FrameVad::Free(FrameVad* vad) {
  delete vad;
}

int FrameVad::Init(FrameVad* vad) {
  if (vad == nullptr) {
    return -1;
  }
  vad->vad = 1;
  vad->frame_counter = 0;
  vad->over_hang = 0;
  vad->num_of_speech = 0;
  std::fill(std::begin(vad->downsampling_filter_states),
            std::end(vad->downsampling_filter_states), 0);
  SplResetResample48To8(&vad->state_48_to_8);
  std::copy(std::begin(kNoiseDataMeans), std::end(kNoiseDataMeans),
            vad->noise_means);
  std::copy(std::begin(kSpeechDataMeans), std::end(kSpeechDataMeans),
            vad->speech_means);
  std::copy(std::begin(kNoiseDataStds), std::end(kNoiseDataStds),
            vad->noise_stds);
  std::copy(std::begin(kSpeechDataStds), std::end(kSpeechDataStds),
            vad->speech_stds);
  std::fill(std::begin(vad->low_value_vector), std::end(vad->low_value_vector),
            kTrackerFill);
  std::fill(std::begin(vad->index_vector), std::end(vad->index_vector), 0);
  std::fill(std::begin(vad->mean_value), std::end(vad->mean_value),
            kInitialSmoothedMinimum);
  std::fill(std::begin(vad->upper_state), std::end(vad->upper_state), 0);
  std::fill(std::begin(vad->lower_state), std::end(vad->lower_state), 0);
  std::fill(std::begin(vad->hp_filter_state), std::end(vad->hp_filter_state),
            0);
  vad->init_flag = kFrameVadInitialisedMark;
  SetMode(vad, 0);
  return 0;
}

int FrameVad::SetMode(FrameVad* vad, int mode) {
  if (vad == nullptr || vad->init_flag != kFrameVadInitialisedMark ||
      mode < 0 || mode > 3) {
    return -1;
  }
  const FrameVadMode& m = kFrameVadModes[mode];
  std::copy(std::begin(m.over_hang_1), std::end(m.over_hang_1),
            vad->over_hang_max_1);
  std::copy(std::begin(m.over_hang_2), std::end(m.over_hang_2),
            vad->over_hang_max_2);
  std::copy(std::begin(m.local), std::end(m.local), vad->individual);
  std::copy(std::begin(m.global), std::end(m.global), vad->total);
  return 0;
}

int FrameVad::ValidRateAndFrameLength(int sample_rate, size_t length) {
  if (sample_rate != 8000 && sample_rate != 16000 && sample_rate != 32000 &&
      sample_rate != 48000) {
    return -1;
  }
  const size_t per_10ms = static_cast<size_t>(sample_rate / 100);
  for (size_t frames = 1; frames <= 3; ++frames) {
    if (length == frames * per_10ms) {
      return 0;
    }
  }
  return -1;
}

int FrameVad::Process(FrameVad* vad,
                      int sample_rate,
                      const int16_t* samples,
                      size_t length) {
  if (vad == nullptr || samples == nullptr ||
      vad->init_flag != kFrameVadInitialisedMark) {
    return -1;
  }
  if (ValidRateAndFrameLength(sample_rate, length) != 0) {
    LogFrameVadRefused(sample_rate, length);
    return -1;
  }
  int16_t at_16k[480];
  int16_t at_8k[240];
  const int16_t* frame = samples;
  size_t frame_length = length;
  switch (sample_rate) {
    case 48000: {
      // Each 10 ms piece goes 48 to 8 kHz on its own; the scratch area holds
      // nothing between pieces.
      int32_t scratch[kFrameVadResampleScratch] = {};
      const size_t pieces = length / kPiece48k;
      for (size_t i = 0; i < pieces; ++i) {
        SplResample48To8(samples + i * kPiece48k, at_8k + i * kPiece8k,
                         &vad->state_48_to_8, scratch);
      }
      frame = at_8k;
      frame_length = pieces * kPiece8k;
      break;
    }
    case 32000:
      VadDownsampleBy2(samples, length, at_16k,
                       &vad->downsampling_filter_states[2]);
      VadDownsampleBy2(at_16k, length / 2, at_8k,
                       &vad->downsampling_filter_states[0]);
      frame = at_8k;
      frame_length = length / 4;
      break;
    case 16000:
      VadDownsampleBy2(samples, length, at_8k,
                       &vad->downsampling_filter_states[0]);
      frame = at_8k;
      frame_length = length / 2;
      break;
    default:
      break;
  }
  int16_t features[kFrameVadBands];
  const int16_t total_power =
      VadCalculateFeatures(vad, frame, frame_length, features);
  return VadGmmProbability(vad, features, total_power, frame_length) > 0 ? 1
                                                                         : 0;
}

}  // namespace nbr
