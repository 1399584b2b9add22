#include "voice/dsp/window_functions.h"

#include <cmath>

#include "voice/dsp/bessel_i0.h"

namespace nbr {
namespace {

constexpr double kWindowPi = 3.14159265358979323846;

// Copies the front half onto the back half: w[n - 1 - i] = w[i].
void MirrorWindow(float* w, int32_t n) {
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j)
    w[j] = w[i];
}

// Number of front values the cosine members compute.
int32_t FrontCount(int32_t n) {
  const int32_t half = (n + 1) / 2;
  return half > 1 ? half : 1;
}

// The raised-cosine family a - b x cos(2 pi i / (n - 1)), mirrored.
void CosineWindow(float* w, int32_t n, double a, double b) {
  if (w == nullptr || n <= 0)
    return;
  if (n == 1) {
    w[0] = 1.0f;
    return;
  }
  const int32_t front = FrontCount(n);
  for (int32_t i = 0; i < front; ++i)
    w[i] = static_cast<float>(a - b * std::cos(2.0 * kWindowPi * i / (n - 1)));
  MirrorWindow(w, n);
}

}  // namespace

void GeneralizedHammingWindow(float* w, int32_t n, float alpha) {
  CosineWindow(w, n, alpha, 1.0 - static_cast<double>(alpha));
}

void HannWindow(float* w, int32_t n) {
  CosineWindow(w, n, 0.5, 0.5);
}

void HammingWindow(float* w, int32_t n) {
  CosineWindow(w, n, 0.54f, 0.46f);
}

void SqrtHannWindow(float* w, int32_t n) {
  HannWindow(w, n);
  if (w == nullptr)
    return;
  for (int32_t i = 0; i < n; ++i)
    w[i] = std::sqrt(w[i] > 0.0f ? w[i] : 0.0f);
}

void TukeyWindow(float* w, int32_t n, float alpha) {
  if (w == nullptr || n <= 0)
    return;
  if (n == 1 || !(alpha > 0.0f)) {
    for (int32_t i = 0; i < n; ++i)
      w[i] = 1.0f;
    return;
  }
  // Beyond 1 the tapers would overlap and run past the array.
  const double fraction = alpha > 1.0f ? 1.0 : static_cast<double>(alpha);
  const double a = 2.0 / (n - 1) / fraction;
  const int32_t m = static_cast<int32_t>(std::ceil(1.0 / a));
  for (int32_t i = 0; i < m && i < n; ++i)
    w[i] =
        static_cast<float>(0.5 * (1.0 + std::cos(kWindowPi * (i * a - 1.0))));
  for (int32_t i = m; i < n - m; ++i)
    w[i] = 1.0f;
  for (int32_t j = m > n - m ? m : n - m; j < n; ++j)
    w[j] = w[n - 1 - j];
}

void KaiserWindow(float* w, int32_t n, float beta) {
  if (w == nullptr || n <= 0)
    return;
  if (n == 1) {
    w[0] = 1.0f;
    return;
  }
  const double denominator = bessel_i0(beta);
  const int32_t front = FrontCount(n);
  for (int32_t i = 0; i < front; ++i) {
    const double r = static_cast<double>(2 * i - n + 1) / (n - 1);
    const double inside = 1.0 - r * r;
    const double x = beta * std::sqrt(inside > 0.0 ? inside : 0.0);
    w[i] = static_cast<float>(bessel_i0(static_cast<float>(x)) / denominator);
  }
  MirrorWindow(w, n);
}

}  // namespace nbr
