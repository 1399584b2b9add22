#include "voice/ns/denoiser_pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nbr {

namespace {

constexpr int kPitchMaxLags = 1024;
constexpr int kPitchMaxHalfPeriod = 1024;

float PitchInnerProduct(const float* a, const float* b, int n) {
  float sum = 0.f;
  for (int i = 0; i < n; ++i) {
    sum += a[i] * b[i];
  }
  return sum;
}

float PitchGain(float xy, float xx, float yy) {
  return xy / static_cast<float>(std::sqrt(static_cast<double>(1.f + xx * yy)));
}

}  // namespace

void PitchDownsample(const float* const* x, int len, int channels, float* d) {
  const int half = len / 2;
  for (int i = 0; i < half; ++i) {
    d[i] = 0.f;
  }
  for (int c = 0; c < channels; ++c) {
    const float* xc = x[c];
    for (int i = 1; i < half; ++i) {
      d[i] += 0.5f * (0.5f * (xc[2 * i - 1] + xc[2 * i + 1]) + xc[2 * i]);
    }
    d[0] += 0.5f * (0.5f * xc[1] + xc[0]);
  }
}

void PitchXcorr(const float* x,
                const float* y,
                int len,
                int max_pitch,
                float* xcorr) {
  for (int i = 0; i < max_pitch; ++i) {
    xcorr[i] = PitchInnerProduct(x, y + i, len);
  }
}

void FindBestPitch(const float* xcorr,
                   const float* y,
                   int len,
                   int max_pitch,
                   int* best_pitch) {
  float syy = 1.f;
  for (int j = 0; j < len; ++j) {
    syy += y[j] * y[j];
  }
  float best_num[2] = {-1.f, -1.f};
  float best_den[2] = {0.f, 0.f};
  best_pitch[0] = 0;
  best_pitch[1] = 1;
  for (int i = 0; i < max_pitch; ++i) {
    if (xcorr[i] > 0) {
      const float v = xcorr[i] * 1e-12f;
      const float num = v * v;
      if (num * best_den[1] > best_num[1] * syy) {
        if (num * best_den[0] > best_num[0] * syy) {
          best_num[1] = best_num[0];
          best_den[1] = best_den[0];
          best_pitch[1] = best_pitch[0];
          best_num[0] = num;
          best_den[0] = syy;
          best_pitch[0] = i;
        } else {
          best_num[1] = num;
          best_den[1] = syy;
          best_pitch[1] = i;
        }
      }
    }
    syy += y[i + len] * y[i + len] - y[i] * y[i];
    syy = std::max(1.f, syy);
  }
}

int PitchSearch(const float* x_lp, const float* y, int len, int max_pitch) {
  if (len < 4 || max_pitch < 4 || max_pitch / 2 > kPitchMaxLags) {
    return 0;
  }
  float x4[kPitchMaxLags];
  float y4[kPitchMaxLags * 2];
  float xc[kPitchMaxLags];
  const int len4 = len / 4;
  const int ylen4 = (len + max_pitch) / 4;
  if (len4 > kPitchMaxLags || ylen4 > kPitchMaxLags * 2) {
    return 0;
  }
  for (int j = 0; j < len4; ++j) {
    x4[j] = x_lp[2 * j];
  }
  for (int j = 0; j < ylen4; ++j) {
    y4[j] = y[2 * j];
  }
  int best[2];
  PitchXcorr(x4, y4, len4, max_pitch / 4, xc);
  FindBestPitch(xc, y4, len4, max_pitch / 4, best);

  const int half_lags = max_pitch / 2;
  for (int i = 0; i < half_lags; ++i) {
    xc[i] = 0.f;
    if (std::abs(i - 2 * best[0]) > 2 && std::abs(i - 2 * best[1]) > 2) {
      continue;
    }
    xc[i] = std::max(-1.f, PitchInnerProduct(x_lp, y + i, len / 2));
  }
  FindBestPitch(xc, y, len / 2, half_lags, best);

  int offset = 0;
  if (best[0] > 0 && best[0] < half_lags - 1) {
    const float a = xc[best[0] - 1];
    const float b = xc[best[0]];
    const float c = xc[best[0] + 1];
    if ((c - a) > 0.7f * (b - a)) {
      offset = 1;
    } else if ((a - c) > 0.7f * (b - c)) {
      offset = -1;
    }
  }
  return 2 * best[0] - offset;
}

float RemoveDoubling(const float* x,
                     int max_period,
                     int min_period,
                     int n,
                     int* period,
                     int prev_period,
                     float prev_gain) {
  static const int kSecondCheck[16] = {0, 0, 3, 2, 3, 2, 5, 2,
                                       3, 2, 3, 2, 5, 2, 3, 2};
  const int min_period0 = min_period;
  max_period /= 2;
  min_period /= 2;
  int t0 = *period / 2;
  prev_period /= 2;
  n /= 2;
  if (max_period < 1 || max_period > kPitchMaxHalfPeriod || n < 1) {
    return 0.f;
  }
  x += max_period;
  if (t0 >= max_period) {
    t0 = max_period - 1;
  }
  if (t0 < 0) {
    t0 = 0;
  }

  float yy_lookup[kPitchMaxHalfPeriod + 1];
  const float xx = PitchInnerProduct(x, x, n);
  const float xy0 = PitchInnerProduct(x, x - t0, n);
  yy_lookup[0] = xx;
  float yy = xx;
  for (int i = 1; i <= max_period; ++i) {
    yy = yy + x[-i] * x[-i] - x[n - i] * x[n - i];
    yy_lookup[i] = std::max(0.f, yy);
  }
  yy = yy_lookup[t0];
  float best_xy = xy0;
  float best_yy = yy;
  const float g0 = PitchGain(xy0, xx, yy);
  float g = g0;
  int t = t0;
  for (int k = 2; k <= 15; ++k) {
    const int t1 = (2 * t0 + k) / (2 * k);
    if (t1 < min_period) {
      break;
    }
    int t1b;
    if (k == 2) {
      t1b = (t1 + t0 > max_period) ? t0 : t0 + t1;
    } else {
      t1b = (2 * kSecondCheck[k] * t0 + k) / (2 * k);
    }
    const float xy = 0.5f * (PitchInnerProduct(x, x - t1, n) +
                             PitchInnerProduct(x, x - t1b, n));
    const float yy1 = 0.5f * (yy_lookup[t1] + yy_lookup[t1b]);
    const float g1 = PitchGain(xy, xx, yy1);
    float cont;
    if (std::abs(t1 - prev_period) <= 1) {
      cont = prev_gain;
    } else if (std::abs(t1 - prev_period) <= 2 && 5 * k * k < t0) {
      cont = 0.5f * prev_gain;
    } else {
      cont = 0.f;
    }
    float thresh = std::max(0.3f, 0.7f * g0 - cont);
    if (t1 < 3 * min_period) {
      thresh = std::max(0.4f, 0.85f * g0 - cont);
    }
    if (g1 > thresh) {
      best_xy = xy;
      best_yy = yy1;
      t = t1;
      g = g1;
    }
  }
  best_xy = std::max(0.f, best_xy);
  float pg = best_yy <= best_xy ? 1.f : best_xy / (best_yy + 1.f);
  float c[3];
  for (int m = 0; m < 3; ++m) {
    c[m] = PitchInnerProduct(x, x - (t + m - 1), n);
  }
  int offset = 0;
  if ((c[2] - c[0]) > 0.7f * (c[1] - c[0])) {
    offset = 1;
  } else if ((c[0] - c[2]) > 0.7f * (c[1] - c[2])) {
    offset = -1;
  }
  pg = std::min(pg, g);
  *period = 2 * t + offset;
  if (*period < min_period0) {
    *period = min_period0;
  }
  return pg;
}

}  // namespace nbr
