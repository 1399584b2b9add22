#include "voice/vad/pitch_analysis.h"

#include <math.h>

#include <algorithm>

#include "voice/vad/vad_lpc_analysis.h"

namespace nbr {

namespace {

constexpr size_t kWhitenedLength = kPitchFrameLength + kPitchLookAhead;  // 264
constexpr size_t kDecimatedLength = kPitchFrameLength / 2;               // 120
constexpr size_t kCorrelationLength = 65;  // lags 8..72 at 4 kHz
constexpr size_t kCorrelationWindow = 60;
constexpr size_t kMaxPeaks = 10;
constexpr double kMinLag = 20.0;
constexpr double kMaxLag = 140.0;
constexpr double kMaxGain = 0.45;
constexpr size_t kSurfaceSize = kPitchSurfaceRows * kPitchSurfaceColumns;

// First-order all-pass section y = c x + s, s = x - c y.
template <typename T>
inline T Allpass(T x, T c, T* s) {
  const T y = c * x + *s;
  *s = x - c * y;
  return y;
}

constexpr float kSplitUpper[2] = {0.0347f, 0.3826f};
constexpr float kSplitLower[2] = {0.1544f, 0.744f};
constexpr double kDecimateUpper[2] = {0.0347, 0.3826};
constexpr double kDecimateLower[2] = {0.1544, 0.744};

// Damper taps of the pitch pre-filter.
constexpr double kDamper[kPitchDamperLength] = {-0.07, 0.25, 0.64, 0.25, -0.07};

// Fractional-delay interpolation, rows 0..7 (rows 5..7 mirror rows 3..1).
constexpr double kInterpolation[8][9] = {
    {-0.02239172458614, 0.06653315052934, -0.16515880017569, 0.60701333734125,
     0.64671399919202, -0.20249000396417, 0.09926548334755, -0.04765933793109,
     0.01754159521746},
    {-0.01985640750434, 0.05816126837866, -0.13991265473714, 0.44560418147643,
     0.79117042386876, -0.20266133815188, 0.09585268418555, -0.04533310458084,
     0.01654127246314},
    {-0.01463300534216, 0.04229888475060, -0.09897034715253, 0.28284326017787,
     0.90385267956632, -0.16976950138649, 0.07704272393639, -0.03584218578311,
     0.01295781500709},
    {-0.00764851320885, 0.02184035544377, -0.04985561057281, 0.13083306574393,
     0.97545011664662, -0.10177807997561, 0.04400901776474, -0.02010737175166,
     0.00719783432422},
    {-0.0, 0.0, -1e-14, 1e-14, 0.99999999999999, 1e-14, -1e-14, 0.0, -0.0},
    {0.00719783432422, -0.02010737175166, 0.04400901776474, -0.10177807997561,
     0.97545011664662, 0.13083306574393, -0.04985561057281, 0.02184035544377,
     -0.00764851320885},
    {0.01295781500709, -0.03584218578311, 0.07704272393639, -0.16976950138649,
     0.90385267956632, 0.28284326017787, -0.09897034715253, 0.04229888475060,
     -0.01463300534216},
    {0.01654127246314, -0.04533310458084, 0.09585268418555, -0.20266133815188,
     0.79117042386876, 0.44560418147643, -0.13991265473714, 0.05816126837866,
     -0.01985640750434},
};

// Half-sample interpolation along the correlation surface.
constexpr double kHalfSample[8] = {
    -0.0006755602864, 0.02184247643159,  -0.12203175715679, 0.6008648410116,
    0.6008648410116,  -0.12203175715679, 0.02184247643159,  -0.0006755602864};

// Weights of the gain-change penalty, row 0 for the previous frame's gain.
constexpr double kGainChange[5][5] = {
    {0.29714285714286, -0.30857142857143, -0.05714285714286, 0.05142857142857,
     0.01714285714286},
    {-0.30857142857143, 0.67428571428571, -0.27142857142857, -0.14571428571429,
     0.05142857142857},
    {-0.05714285714286, -0.27142857142857, 0.65714285714286, -0.27142857142857,
     -0.05714285714286},
    {0.05142857142857, -0.14571428571429, -0.27142857142857, 0.67428571428571,
     -0.30857142857143},
    {0.01714285714286, 0.05142857142857, -0.05714285714286, -0.30857142857143,
     0.29714285714286},
};

// Order-6 zero-pole filter of one 60-sample subframe: `x` points at the
// subframe with 6 preceding inputs before it, `y` at the output position
// with 6 preceding outputs before it.
void ZeroPoleFilter(const double* x,
                    const double* zeros,
                    const double* poles,
                    double* y) {
  for (size_t i = 0; i < kPitchSubframeLength; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j <= kPitchWeightingOrder; ++j)
      sum +=
          zeros[j] * x[static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(j)];
    y[i] = sum;
  }
  const bool unit = poles[0] > 0.9999 && poles[0] < 1.0001;
  for (size_t i = 0; i < kPitchSubframeLength; ++i) {
    double v = unit ? y[i] : y[i] / poles[0];
    for (size_t j = 1; j <= kPitchWeightingOrder; ++j) {
      const double p = unit ? poles[j] : poles[j] / poles[0];
      v -= p * y[static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(j)];
    }
    y[i] = v;
  }
}

// Fills the weighted signal (240) and the whitened signal (240) of `input`.
void WeightingFilter(const double* input,
                     WeightingFilterState* state,
                     double* weighted,
                     double* whitened) {
  double buffer[2 * kPitchFrameLength];
  std::copy(state->input_history, state->input_history + kPitchFrameLength,
            buffer);
  std::copy(input, input + kPitchFrameLength, buffer + kPitchFrameLength);
  std::copy(input, input + kPitchFrameLength, state->input_history);

  // Outputs with their six-sample histories in front.
  double weighted_out[kPitchWeightingOrder + kPitchFrameLength];
  double whitened_out[kPitchWeightingOrder + kPitchFrameLength];
  std::copy(state->weighted_history,
            state->weighted_history + kPitchWeightingOrder, weighted_out);
  std::copy(state->whitened_history,
            state->whitened_history + kPitchWeightingOrder, whitened_out);

  const double unit_poles[kPitchWeightingOrder + 1] = {1.0};
  for (size_t n = 0; n < kPitchSubframes; ++n) {
    const size_t start = kPitchSubframeLength * (n + 1);
    double windowed[kPitchFrameLength];
    for (size_t k = 0; k < kPitchFrameLength; ++k)
      windowed[k] = state->window[k] * buffer[start + k];
    double r[kPitchWeightingOrder + 1];
    AutoCorrelation(r, windowed, kPitchFrameLength, kPitchWeightingOrder);
    r[0] = 1.01 * r[0] + 1.0;
    double a[kPitchWeightingOrder + 1];
    double reflection[kPitchWeightingOrder];
    LevinsonDurbin(a, reflection, r, kPitchWeightingOrder);
    double a_weighted[kPitchWeightingOrder + 1];
    double factor = 1.0;
    for (size_t k = 0; k <= kPitchWeightingOrder; ++k) {
      a_weighted[k] = a[k] * factor;
      factor *= 0.9;
    }
    const double* sub = buffer + kPitchFrameLength + kPitchSubframeLength * n;
    const size_t out = kPitchWeightingOrder + kPitchSubframeLength * n;
    ZeroPoleFilter(sub, a, a_weighted, weighted_out + out);
    ZeroPoleFilter(sub, a_weighted, unit_poles, whitened_out + out);
  }
  std::copy(weighted_out + kPitchFrameLength,
            weighted_out + kPitchFrameLength + kPitchWeightingOrder,
            state->weighted_history);
  std::copy(whitened_out + kPitchFrameLength,
            whitened_out + kPitchFrameLength + kPitchWeightingOrder,
            state->whitened_history);
  std::copy(weighted_out + kPitchWeightingOrder,
            weighted_out + kPitchWeightingOrder + kPitchFrameLength, weighted);
  std::copy(whitened_out + kPitchWeightingOrder,
            whitened_out + kPitchWeightingOrder + kPitchFrameLength, whitened);
}

// 240 samples to 120 by the all-pass polyphase pair.
void DecimateAllpass(const double* in, double* decimator, double* out) {
  // u = (delayed, in[0], ..., in[238]); u[2n + 1] = in[2n], u[2n] is the
  // delayed sample for n = 0 and in[2n - 1] after it.
  for (size_t n = 0; n < kDecimatedLength; ++n) {
    const double odd_in = in[2 * n];
    const double even_in = n == 0 ? decimator[4] : in[2 * n - 1];
    double odd = Allpass(odd_in, kDecimateUpper[0], &decimator[0]);
    odd = Allpass(odd, kDecimateUpper[1], &decimator[1]);
    double even = Allpass(even_in, kDecimateLower[0], &decimator[2]);
    even = Allpass(even, kDecimateLower[1], &decimator[3]);
    out[n] = even + odd;
  }
  decimator[4] = in[kPitchFrameLength - 1];
}

// Correlation of d[72..131] with the 60-sample windows of d at lags 8..72
// (out[i] is lag i + 8), normalised by the window energy.
void NormalizedCrossCorrelation(const double* d, double* out) {
  const double* x = d + kPitchDecimatedHistory;
  double energy = 0.0;
  for (size_t n = 0; n < kCorrelationWindow; ++n)
    energy += d[n] * d[n];
  for (size_t k = 0; k < kCorrelationLength; ++k) {
    if (k > 0) {
      energy -= d[k - 1] * d[k - 1];
      energy += d[kCorrelationWindow - 1 + k] * d[kCorrelationWindow - 1 + k];
    }
    double sum = 0.0;
    for (size_t n = 0; n < kCorrelationWindow; ++n)
      sum += x[n] * d[k + n];
    out[kCorrelationLength - 1 - k] = sum / sqrt(1e-13 + energy);
  }
}

// The correlation surface, flat in memory order; cells outside it read 0 so
// that refinements at its edges never leave the array.
class Surface {
 public:
  double& At(size_t row, size_t column) {
    return cells_[row * kPitchSurfaceColumns + column];
  }
  double Cell(ptrdiff_t index) const {
    return index >= 0 && index < static_cast<ptrdiff_t>(kSurfaceSize)
               ? cells_[index]
               : 0.0;
  }
  // The value halfway between cell `index` and the next one.
  double HalfSampleInterpolate(ptrdiff_t index) const {
    double sum = 0.0;
    for (ptrdiff_t i = 0; i < 8; ++i)
      sum += kHalfSample[i] * Cell(index + i - 3);
    return sum;
  }

 private:
  double cells_[kSurfaceSize] = {};
};

// Refines the peak at flat index p; adjusts both lags and returns the value.
double QuadraticPeak2D(const Surface& s,
                       ptrdiff_t p,
                       double* lag1,
                       double* lag2) {
  const double pk = s.Cell(p);
  const double a = s.HalfSampleInterpolate(p - 70);
  const double b = s.HalfSampleInterpolate(p - 1);
  const double c = s.HalfSampleInterpolate(p);
  const double d = s.HalfSampleInterpolate(p + 69);
  const double m = std::max(std::max(a, b), std::max(c, d));
  double t[3][3];
  if (pk > m) {
    t[0][0] = s.Cell(p - 70);
    t[2][0] = s.Cell(p - 69);
    t[1][1] = pk;
    t[0][2] = s.Cell(p + 69);
    t[2][2] = s.Cell(p + 70);
    t[1][0] = a;
    t[0][1] = b;
    t[2][1] = c;
    t[1][2] = d;
  } else if (a == m) {
    *lag1 -= 0.5;
    *lag2 += 0.5;
    t[0][0] = s.HalfSampleInterpolate(p - 140);
    t[2][0] = s.HalfSampleInterpolate(p - 139);
    t[1][1] = a;
    t[0][2] = b;
    t[2][2] = c;
    t[1][0] = s.Cell(p - 139);
    t[0][1] = s.Cell(p - 70);
    t[2][1] = s.Cell(p - 69);
    t[1][2] = pk;
  } else if (b == m) {
    *lag1 -= 0.5;
    *lag2 -= 0.5;
    t[0][0] = s.HalfSampleInterpolate(p - 71);
    t[2][0] = a;
    t[1][1] = b;
    t[0][2] = s.HalfSampleInterpolate(p + 68);
    t[2][2] = d;
    t[1][0] = s.Cell(p - 70);
    t[0][1] = s.Cell(p - 1);
    t[2][1] = pk;
    t[1][2] = s.Cell(p + 69);
  } else if (c == m) {
    *lag1 += 0.5;
    *lag2 += 0.5;
    t[0][0] = a;
    t[2][0] = s.HalfSampleInterpolate(p - 69);
    t[1][1] = c;
    t[0][2] = d;
    t[2][2] = s.HalfSampleInterpolate(p + 70);
    t[1][0] = s.Cell(p - 69);
    t[0][1] = pk;
    t[2][1] = s.Cell(p + 1);
    t[1][2] = s.Cell(p + 70);
  } else {
    *lag1 += 0.5;
    *lag2 -= 0.5;
    t[0][0] = b;
    t[2][0] = c;
    t[1][1] = d;
    t[0][2] = s.HalfSampleInterpolate(p + 138);
    t[2][2] = s.HalfSampleInterpolate(p + 139);
    t[1][0] = pk;
    t[0][1] = s.Cell(p + 69);
    t[2][1] = s.Cell(p + 70);
    t[1][2] = s.Cell(p + 139);
  }
  double delta1 = 0.0;
  double delta2 = 0.0;
  const double value = QuadraticPeakFromGrid(t, &delta1, &delta2);
  *lag1 += delta1;
  *lag2 += delta2;
  return value;
}

// Lags at 8 kHz from the weighted signal, advancing the decimator state.
void SearchLags(const double* weighted,
                PitchAnalysisState* state,
                double* lags) {
  double d[kPitchDecimatedHistory + kDecimatedLength];
  std::copy(state->decimated_history,
            state->decimated_history + kPitchDecimatedHistory, d);
  DecimateAllpass(weighted, state->decimator, d + kPitchDecimatedHistory);
  for (size_t k = kPitchDecimatedHistory;
       k < kPitchDecimatedHistory + kDecimatedLength; ++k) {
    d[k] += 0.75 * d[k - 1] - 0.25 * d[k - 2];
  }
  std::copy(d + kDecimatedLength, d + kDecimatedLength + kPitchDecimatedHistory,
            state->decimated_history);

  double c1[kCorrelationLength];
  double c2[kCorrelationLength];
  NormalizedCrossCorrelation(d, c1);
  NormalizedCrossCorrelation(d + kCorrelationWindow, c2);

  // Favour lags near the previous frame's.
  const double old_lag = state->weighted_pitch_filter.old_lag;
  const double old_gain = state->weighted_pitch_filter.old_gain;
  const double bias = std::min(4.0 * old_gain * old_gain, 0.8);
  const double log_half_lag = log(0.5 * old_lag);
  for (size_t i = 0; i < kCorrelationLength; ++i) {
    const double e = log(static_cast<double>(i + 8)) - log_half_lag;
    c1[i] *= 1.0 + bias * exp(-5.0 * e * e);
  }
  constexpr double kTaper[3] = {0.2, 0.5, 0.98};
  for (size_t k = 0; k < 3; ++k) {
    c1[k] *= kTaper[k];
    c2[k] *= kTaper[k];
    c1[kCorrelationLength - 1 - k] *= kTaper[k];
    c2[kCorrelationLength - 1 - k] *= kTaper[k];
  }

  Surface surface;
  double max_value = 0.0;
  size_t max_row = 11;
  size_t max_column = 2;
  auto put = [&](size_t row, size_t column, double v) {
    surface.At(row, column) = v;
    if (v > max_value) {
      max_value = v;
      max_row = row;
      max_column = column;
    }
  };
  for (size_t i = 0; i < kCorrelationLength; ++i)
    put(11, 2 + i, c1[i] + c2[i]);
  for (size_t j = 11; j >= 1; --j) {
    for (size_t i = 0; i + j < kCorrelationLength; ++i) {
      const double ratio =
          static_cast<double>(i + 12) / static_cast<double>(i + j + 12);
      double w = ratio * (2.0 - ratio);
      if (j == 11)
        w *= 0.2;
      else if (j == 10)
        w *= 0.9;
      put(11 - j, 2 + i, w * (c1[i] + c2[i + j]));
      put(11 + j, 2 + j + i, w * (c1[i + j] + c2[i]));
    }
  }

  const double threshold = 0.6 * max_value;
  size_t peak_rows[kMaxPeaks];
  size_t peak_columns[kMaxPeaks];
  size_t peaks = 0;
  auto check = [&](size_t row, size_t column) {
    const double v = surface.At(row, column);
    if (v > threshold && v > surface.At(row - 1, column - 1) &&
        v > surface.At(row - 1, column) && v > surface.At(row + 1, column) &&
        v > surface.At(row + 1, column + 1)) {
      peak_rows[peaks] = row;
      peak_columns[peaks] = column;
      ++peaks;
    }
  };
  for (size_t row = 1; row <= 11 && peaks < kMaxPeaks; ++row) {
    for (size_t column = 4; column <= 53 + row && peaks < kMaxPeaks; ++column)
      check(row, column);
  }
  for (size_t row = 12; row <= 21 && peaks < kMaxPeaks; ++row) {
    for (size_t column = row - 7; column <= 64 && peaks < kMaxPeaks; ++column)
      check(row, column);
  }

  double lag1;
  double lag2;
  if (peaks == 0) {
    // No clear peak: the maximum, not refined and not doubled.
    lag1 = static_cast<double>(max_column) + 6.0;
    lag2 = lag1 + 11.0 - static_cast<double>(max_row);
  } else {
    double best_score = -1.0;
    lag1 = lag2 = 0.0;
    for (size_t n = 0; n < peaks; ++n) {
      double l1 = static_cast<double>(peak_columns[n]) + 6.0;
      double l2 = l1 + 11.0 - static_cast<double>(peak_rows[n]);
      const ptrdiff_t p = static_cast<ptrdiff_t>(
          peak_rows[n] * kPitchSurfaceColumns + peak_columns[n]);
      const double v = QuadraticPeak2D(surface, p, &l1, &l2);
      const double score = v * pow(0.85, log(l1 + l2));
      if (score > best_score) {
        best_score = score;
        lag1 = l1;
        lag2 = l2;
      }
    }
    lag1 *= 2.0;  // 4 kHz to 8 kHz
    lag2 *= 2.0;
  }
  lag1 = std::clamp(lag1, kMinLag, kMaxLag);
  lag2 = std::clamp(lag2, kMinLag, kMaxLag);
  lags[0] = lags[1] = lag1;
  lags[2] = lags[3] = lag2;
}

// One filtered segment of the pre-filter (see PitchPreFilter).
struct PreFilterRun {
  double buffer[kPitchBufferLength + kWhitenedLength] = {};
  double damper[kPitchDamperLength] = {};
  bool jacobian = false;
  double derivative_damper[kPitchSubframes][kPitchDamperLength] = {};
  double multiplier[kPitchSubframes] = {};
  size_t subframe = 0;
  const double* coefficients = kInterpolation[0];
  int offset = 0;
  double gain = 0.0;

  void Segment(const double* x,
               size_t start,
               size_t n,
               double* y,
               double (*dy)[kWhitenedLength]) {
    for (size_t i = start; i < start + n; ++i) {
      const size_t w = i + kPitchBufferLength;
      const size_t r = w - static_cast<size_t>(offset);
      for (size_t j = kPitchDamperLength - 1; j > 0; --j)
        damper[j] = damper[j - 1];
      double s = 0.0;
      for (size_t j = 0; j < 9; ++j)
        s += buffer[r + j] * coefficients[j];
      damper[0] = gain * s;
      if (jacobian) {
        const ptrdiff_t li = static_cast<ptrdiff_t>(i) - offset;
        const ptrdiff_t j0 = std::max<ptrdiff_t>(0, -li);
        for (size_t k = 0; k < kPitchSubframes; ++k) {
          for (size_t j = kPitchDamperLength - 1; j > 0; --j)
            derivative_damper[k][j] = derivative_damper[k][j - 1];
        }
        for (size_t k = 0; k <= subframe; ++k) {
          double s2 = 0.0;
          for (ptrdiff_t j = j0; j < 9; ++j)
            s2 += dy[k][li + j] * coefficients[j];
          derivative_damper[k][0] = multiplier[k] * s + gain * s2;
          double sum = 0.0;
          for (size_t j = 0; j < kPitchDamperLength; ++j)
            sum += derivative_damper[k][j] * kDamper[j];
          dy[k][i] = -sum;
        }
      }
      double p = 0.0;
      for (size_t j = 0; j < kPitchDamperLength; ++j)
        p += damper[j] * kDamper[j];
      y[i] = x[i] - p;
      buffer[w] = x[i] + y[i];
    }
  }
};

}  // namespace

WeightingFilterState::WeightingFilterState() {
  for (size_t k = 0; k < kPitchFrameLength; ++k) {
    const double t = static_cast<double>(k) + 0.5;
    const double n = static_cast<double>(kPitchFrameLength);
    const double v = sin(3.14159265 * (0.3 * t / n + 0.7 * t * t / (n * n)));
    window[k] = v * v;
  }
}

void SplitLowBand(const float* input, HalfBandSplitState* state, double* low) {
  for (size_t k = 0; k < kPitchFrameLength; ++k) {
    float out[2];
    for (size_t h = 0; h < 2; ++h) {
      const float x = input[2 * k + h];
      const float s0 = state->highpass[0];
      const float s1 = state->highpass[1];
      out[h] = x - 0.05101826f * s0 + 0.05015484f * s1;
      state->highpass[1] = s0;
      state->highpass[0] = x + 1.9489596f * s0 - 0.94984514f * s1;
    }
    float odd = Allpass(out[1], kSplitUpper[0], &state->upper_allpass[0]);
    odd = Allpass(odd, kSplitUpper[1], &state->upper_allpass[1]);
    float even = Allpass(out[0], kSplitLower[0], &state->lower_allpass[0]);
    even = Allpass(even, kSplitLower[1], &state->lower_allpass[1]);
    low[k] = static_cast<double>(0.5f * (odd + even));
  }
}

double QuadraticPeakFromGrid(const double t[3][3],
                             double* delta1,
                             double* delta2) {
  const double c = t[1][1];
  const double b0 = 0.5 * (t[1][2] + t[2][1] - t[0][1] - t[1][0]);
  const double b1 = 0.5 * (t[1][0] + t[2][1] - t[0][1] - t[1][2]);
  const double a01 = -0.5 * (t[0][1] + t[2][1] - t[1][0] - t[1][2]);
  const double t1 = 0.5 * (t[0][0] + t[2][2]) - c;
  const double t2 = 0.5 * (t[2][0] + t[0][2]) - c;
  const double d = t[0][1] + t[1][2] + t[1][0] + t[2][1] - 4.0 * c - t1 - t2;
  const double a00 = -t1 - 0.5 * d;
  const double a11 = -t2 - 0.5 * d;
  *delta1 = 0.0;
  *delta2 = 0.0;
  if (a00 < 1e-7 || a00 * a11 - a01 * a01 < 1e-7)
    return c;
  const double l00 = sqrt(a00);
  const double l10 = a01 / l00;
  const double l11 = sqrt(a11 - l10 * l10);
  const double y0 = b0 / l00;
  const double y1 = (b1 - l10 * y0) / l11;
  double d2 = y1 / l11;
  double d1 = 0.5 * (y0 - l10 * d2) / l00;
  d2 *= 0.5;
  const double length2 = d1 * d1 + d2 * d2;
  if (length2 > 1.0) {
    d1 /= length2;
    d2 /= length2;
  }
  *delta1 = d1;
  *delta2 = d2;
  return c + 0.5 * (b0 * d1 + b1 * d2);
}

void PitchPreFilter(
    const double* input,
    PitchFilterState* state,
    const double* lags,
    const double* gains,
    PitchFilterMode mode,
    double* output,
    double (*gain_derivatives)[kPitchFrameLength + kPitchLookAhead]) {
  PreFilterRun run;
  run.jacobian = mode == PitchFilterMode::GainJacobian && gain_derivatives;
  std::copy(state->buffer, state->buffer + kPitchBufferLength, run.buffer);
  std::copy(state->damper, state->damper + kPitchDamperLength, run.damper);
  if (run.jacobian) {
    for (size_t k = 0; k < kPitchSubframes; ++k)
      std::fill(gain_derivatives[k], gain_derivatives[k] + kWhitenedLength,
                0.0);
  }

  double old_lag = state->old_lag;
  double old_gain = state->old_gain;
  if (lags[0] > 1.5 * old_lag || lags[0] < 0.67 * old_lag) {
    // A jump: start from the new values instead of gliding to them.
    old_lag = lags[0];
    old_gain = gains[0];
    if (run.jacobian)
      run.multiplier[0] = 1.0;
  }
  size_t position = 0;
  double lag = old_lag;
  for (size_t m = 0; m < kPitchSubframes; ++m) {
    const double lag_step = (lags[m] - old_lag) / 5.0;
    const double gain_step = (gains[m] - old_gain) / 5.0;
    lag = old_lag;
    run.gain = old_gain;
    old_lag = lags[m];
    old_gain = gains[m];
    for (int step = 0; step < 5; ++step) {
      lag += lag_step;
      run.gain += gain_step;
      run.offset = static_cast<int>(nearbyint(lag + 1.5 + 0.5));
      int fraction =
          static_cast<int>(nearbyint(8.0 * (run.offset - (lag + 1.5)) - 0.5));
      if (fraction >= 8) {
        // lag + 1.5 is an odd integer: the same delay is row 0 one sample
        // nearer.
        fraction = 0;
        --run.offset;
      }
      fraction = std::max(fraction, 0);
      run.coefficients = kInterpolation[fraction];
      if (run.jacobian) {
        run.subframe = m;
        run.multiplier[m] = std::min(1.0, run.multiplier[m] + 0.2);
        if (m > 0)
          run.multiplier[m - 1] -= 0.2;
      }
      run.Segment(input, position, 12, output, gain_derivatives);
      position += 12;
    }
  }
  if (mode == PitchFilterMode::PreFilter) {
    std::copy(run.buffer + kPitchFrameLength,
              run.buffer + kPitchFrameLength + kPitchBufferLength,
              state->buffer);
    std::copy(run.damper, run.damper + kPitchDamperLength, state->damper);
    state->old_lag = old_lag;
    state->old_gain = old_gain;
  } else {
    run.subframe = kPitchSubframes - 1;
    run.Segment(input, kPitchFrameLength, kPitchLookAhead, output,
                gain_derivatives);
  }
}

void AnalyzePitch(const double* input,
                  PitchAnalysisState* state,
                  double* lags,
                  double* gains) {
  double highpassed[kPitchFrameLength];
  for (size_t k = 0; k < kPitchFrameLength; ++k) {
    const double in = input[k];
    const double out = in + state->highpass[1];
    state->highpass[1] =
        state->highpass[0] - 1.9952459171827 * in + 1.86864659625574 * out;
    state->highpass[0] = 0.996004 * in - 0.8836 * out;
    highpassed[k] = out;
  }

  double weighted[kPitchFrameLength];
  double whitened[kWhitenedLength];
  std::copy(state->whitened_look_ahead,
            state->whitened_look_ahead + kPitchLookAhead, whitened);
  WeightingFilter(highpassed, &state->weighting_filter, weighted,
                  whitened + kPitchLookAhead);
  std::copy(whitened + kPitchFrameLength, whitened + kWhitenedLength,
            state->whitened_look_ahead);

  SearchLags(weighted, state, lags);

  double energy = 0.0;
  for (size_t n = 0; n < kWhitenedLength; ++n)
    energy += whitened[n] * whitened[n];
  // A whitened signal without energy (all of the input above 4 kHz) gives
  // the fit nothing to minimise; without this a 0 energy would make every
  // gain NaN and the NaN would stay in the filter state for good.
  const double inverse_energy = energy > 1e-12 ? 1.0 / energy : 0.0;

  PitchFilterState* filter = &state->weighted_pitch_filter;
  const double old_gain = filter->old_gain;
  for (size_t k = 0; k < kPitchSubframes; ++k)
    gains[k] = 0.27;
  double y[kWhitenedLength];
  double dy[kPitchSubframes][kWhitenedLength];
  for (int iteration = 0; iteration < 2; ++iteration) {
    PitchPreFilter(whitened, filter, lags, gains, PitchFilterMode::GainJacobian,
                   y, dy);
    double grad[kPitchSubframes];
    double h[kPitchSubframes][kPitchSubframes] = {};
    for (size_t k = 0; k < kPitchSubframes; ++k) {
      double g = 0.0;
      for (size_t n = 0; n < kWhitenedLength; ++n)
        g += y[n] * dy[k][n];
      grad[k] = inverse_energy * g;
      for (size_t m = 0; m <= k; ++m) {
        double sum = 0.0;
        for (size_t n = 0; n < kWhitenedLength; ++n)
          sum += dy[m][n] * dy[k][n];
        h[k][m] = inverse_energy * sum;
      }
    }
    // Penalty on gain changes, against the previous frame's last gain too.
    for (size_t k = 0; k < kPitchSubframes; ++k) {
      double sum = kGainChange[k + 1][0] * old_gain;
      for (size_t m = 0; m < kPitchSubframes; ++m)
        sum += kGainChange[k + 1][m + 1] * gains[m];
      grad[k] += 3.0 * sum;
      for (size_t m = 0; m <= k; ++m)
        h[k][m] += 3.0 * kGainChange[k + 1][m + 1];
    }
    // Penalty on large gains.
    for (size_t k = 0; k < kPitchSubframes; ++k) {
      const double t = 1.0 / (1.0 - gains[k]);
      const double weight = k < 3 ? 1.0 : 1.33;
      grad[k] += weight * 0.005 * t * t;
      h[k][k] += 2.0 * weight * 0.005 * t * t * t;
    }
    // LDL' solve of h delta = -grad on the lower triangle.
    const double h01 = h[1][0] / h[0][0];
    const double h02 = h[2][0] / h[0][0];
    const double h03 = h[3][0] / h[0][0];
    h[1][1] -= h[0][0] * h01 * h01;
    const double h12 = (h[2][1] - h01 * h[2][0]) / h[1][1];
    const double h13 = (h[3][1] - h01 * h[3][0]) / h[1][1];
    h[2][2] -= h[0][0] * h02 * h02 + h[1][1] * h12 * h12;
    const double h23 =
        (h[3][2] - h02 * h[3][0] - h12 * h[1][1] * h13) / h[2][2];
    h[3][3] -= h[0][0] * h03 * h03 + h[1][1] * h13 * h13 + h[2][2] * h23 * h23;
    double delta[kPitchSubframes];
    for (size_t k = 0; k < kPitchSubframes; ++k)
      delta[k] = -grad[k];
    delta[1] -= delta[0] * h01;
    delta[2] -= delta[0] * h02 + delta[1] * h12;
    delta[3] -= delta[0] * h03 + delta[1] * h13 + delta[2] * h23;
    for (size_t k = 0; k < kPitchSubframes; ++k)
      delta[k] /= h[k][k];
    delta[2] -= delta[3] * h23;
    delta[1] -= delta[3] * h13 + delta[2] * h12;
    delta[0] -= delta[3] * h03 + delta[2] * h02 + delta[1] * h01;
    for (size_t k = 0; k < kPitchSubframes; ++k)
      gains[k] = std::clamp(gains[k] + delta[k], 0.0, kMaxGain);
  }

  PitchPreFilter(whitened, filter, lags, gains, PitchFilterMode::PreFilter, y,
                 nullptr);
}

}  // namespace nbr
