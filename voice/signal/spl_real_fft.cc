#include "voice/signal/spl_real_fft.h"

#include <math.h>

namespace nbr {

namespace spl_real_fft_internal {

inline void SwapPair(float* a, size_t i, size_t j) {
  const float xr = a[i];
  const float xi = a[i + 1];
  a[i] = a[j];
  a[i + 1] = a[j + 1];
  a[j] = xr;
  a[j + 1] = xi;
}

// Twiddle part of the table for nw = n / 4.
void MakeTwiddles(size_t nw, size_t* ip, float* w) {
  ip[0] = nw;
  ip[1] = 1;
  if (nw <= 2) {
    return;
  }
  const size_t nwh = nw >> 1;
  const float delta = 0.7853982f / static_cast<float>(nwh);
  w[0] = 1.0f;
  w[1] = 0.0f;
  w[nwh] = static_cast<float>(
      cos(static_cast<double>(delta * static_cast<float>(nwh))));
  w[nwh + 1] = w[nwh];
  if (nwh > 2) {
    for (size_t j = 2; j < nwh; j += 2) {
      const double angle = static_cast<double>(delta * static_cast<float>(j));
      const float x = static_cast<float>(cos(angle));
      const float y = static_cast<float>(sin(angle));
      w[j] = x;
      w[j + 1] = y;
      w[nw - j] = y;
      w[nw - j + 1] = x;
    }
    SplFftBitReverse(nw, ip + 2, w);
  }
}

// Cosine part of the table for nc = n / 4.
void MakeCosines(size_t nc, size_t* ip, float* c) {
  ip[1] = nc;
  if (nc <= 1) {
    return;
  }
  const size_t nch = nc >> 1;
  const float delta = 0.7853982f / static_cast<float>(nch);
  c[0] = static_cast<float>(
      cos(static_cast<double>(delta * static_cast<float>(nch))));
  c[nch] = 0.5f * c[0];
  for (size_t j = 1; j < nch; ++j) {
    const double angle = static_cast<double>(delta * static_cast<float>(j));
    c[j] = 0.5f * static_cast<float>(cos(angle));
    c[nc - j] = 0.5f * static_cast<float>(sin(angle));
  }
}

// First radix-4 stage with twiddles.
void FirstStage(size_t n, float* a, const float* w) {
  float x0r = a[0] + a[2];
  float x0i = a[1] + a[3];
  float x1r = a[0] - a[2];
  float x1i = a[1] - a[3];
  float x2r = a[4] + a[6];
  float x2i = a[5] + a[7];
  float x3r = a[4] - a[6];
  float x3i = a[5] - a[7];
  a[0] = x0r + x2r;
  a[1] = x0i + x2i;
  a[4] = x0r - x2r;
  a[5] = x0i - x2i;
  a[2] = x1r - x3i;
  a[3] = x1i + x3r;
  a[6] = x1r + x3i;
  a[7] = x1i - x3r;
  float wk1r = w[2];
  x0r = a[8] + a[10];
  x0i = a[9] + a[11];
  x1r = a[8] - a[10];
  x1i = a[9] - a[11];
  x2r = a[12] + a[14];
  x2i = a[13] + a[15];
  x3r = a[12] - a[14];
  x3i = a[13] - a[15];
  a[8] = x0r + x2r;
  a[9] = x0i + x2i;
  a[12] = x2i - x0i;
  a[13] = x0r - x2r;
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  a[10] = wk1r * (x0r - x0i);
  a[11] = wk1r * (x0r + x0i);
  x0r = x3i + x1r;
  x0i = x3r - x1i;
  a[14] = wk1r * (x0i - x0r);
  a[15] = wk1r * (x0i + x0r);
  size_t k1 = 0;
  for (size_t j = 16; j < n; j += 16) {
    k1 += 2;
    const size_t k2 = 2 * k1;
    const float wk2r = w[k1];
    const float wk2i = w[k1 + 1];
    wk1r = w[k2];
    float wk1i = w[k2 + 1];
    float wk3r = wk1r - 2 * wk2i * wk1i;
    float wk3i = 2 * wk2i * wk1r - wk1i;
    x0r = a[j] + a[j + 2];
    x0i = a[j + 1] + a[j + 3];
    x1r = a[j] - a[j + 2];
    x1i = a[j + 1] - a[j + 3];
    x2r = a[j + 4] + a[j + 6];
    x2i = a[j + 5] + a[j + 7];
    x3r = a[j + 4] - a[j + 6];
    x3i = a[j + 5] - a[j + 7];
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    x0r -= x2r;
    x0i -= x2i;
    a[j + 4] = wk2r * x0r - wk2i * x0i;
    a[j + 5] = wk2r * x0i + wk2i * x0r;
    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[j + 2] = wk1r * x0r - wk1i * x0i;
    a[j + 3] = wk1r * x0i + wk1i * x0r;
    x0r = x1r + x3i;
    x0i = x1i - x3r;
    a[j + 6] = wk3r * x0r - wk3i * x0i;
    a[j + 7] = wk3r * x0i + wk3i * x0r;
    wk1r = w[k2 + 2];
    wk1i = w[k2 + 3];
    wk3r = wk1r - 2 * wk2r * wk1i;
    wk3i = 2 * wk2r * wk1r - wk1i;
    x0r = a[j + 8] + a[j + 10];
    x0i = a[j + 9] + a[j + 11];
    x1r = a[j + 8] - a[j + 10];
    x1i = a[j + 9] - a[j + 11];
    x2r = a[j + 12] + a[j + 14];
    x2i = a[j + 13] + a[j + 15];
    x3r = a[j + 12] - a[j + 14];
    x3i = a[j + 13] - a[j + 15];
    a[j + 8] = x0r + x2r;
    a[j + 9] = x0i + x2i;
    x0r -= x2r;
    x0i -= x2i;
    a[j + 12] = -wk2i * x0r - wk2r * x0i;
    a[j + 13] = -wk2i * x0i + wk2r * x0r;
    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[j + 10] = wk1r * x0r - wk1i * x0i;
    a[j + 11] = wk1r * x0i + wk1i * x0r;
    x0r = x1r + x3i;
    x0i = x1i - x3r;
    a[j + 14] = wk3r * x0r - wk3i * x0i;
    a[j + 15] = wk3r * x0i + wk3i * x0r;
  }
}

// One radix-4 butterfly at j with span l and twiddles (w1, w2, w3);
// `rotate` selects the second half of a twiddle pair (w2 times -i).
inline void Butterfly(float* a,
                      size_t j,
                      size_t l,
                      float wk1r,
                      float wk1i,
                      float wk2r,
                      float wk2i,
                      float wk3r,
                      float wk3i,
                      bool rotate) {
  const size_t j1 = j + l;
  const size_t j2 = j1 + l;
  const size_t j3 = j2 + l;
  float x0r = a[j] + a[j1];
  float x0i = a[j + 1] + a[j1 + 1];
  const float x1r = a[j] - a[j1];
  const float x1i = a[j + 1] - a[j1 + 1];
  const float x2r = a[j2] + a[j3];
  const float x2i = a[j2 + 1] + a[j3 + 1];
  const float x3r = a[j2] - a[j3];
  const float x3i = a[j2 + 1] - a[j3 + 1];
  a[j] = x0r + x2r;
  a[j + 1] = x0i + x2i;
  x0r -= x2r;
  x0i -= x2i;
  if (rotate) {
    a[j2] = -wk2i * x0r - wk2r * x0i;
    a[j2 + 1] = -wk2i * x0i + wk2r * x0r;
  } else {
    a[j2] = wk2r * x0r - wk2i * x0i;
    a[j2 + 1] = wk2r * x0i + wk2i * x0r;
  }
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  a[j1] = wk1r * x0r - wk1i * x0i;
  a[j1 + 1] = wk1r * x0i + wk1i * x0r;
  x0r = x1r + x3i;
  x0i = x1i - x3r;
  a[j3] = wk3r * x0r - wk3i * x0i;
  a[j3 + 1] = wk3r * x0i + wk3i * x0r;
}

// Middle radix-4 stage of span l.
void MiddleStage(size_t n, size_t l, float* a, const float* w) {
  const size_t m = l << 2;
  for (size_t j = 0; j < l; j += 2) {
    Butterfly(a, j, l, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, false);
  }
  const float wk1r = w[2];
  for (size_t j = m; j < l + m; j += 2) {
    const size_t j1 = j + l;
    const size_t j2 = j1 + l;
    const size_t j3 = j2 + l;
    float x0r = a[j] + a[j1];
    float x0i = a[j + 1] + a[j1 + 1];
    const float x1r = a[j] - a[j1];
    const float x1i = a[j + 1] - a[j1 + 1];
    const float x2r = a[j2] + a[j3];
    const float x2i = a[j2 + 1] + a[j3 + 1];
    const float x3r = a[j2] - a[j3];
    const float x3i = a[j2 + 1] - a[j3 + 1];
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    a[j2] = x2i - x0i;
    a[j2 + 1] = x0r - x2r;
    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[j1] = wk1r * (x0r - x0i);
    a[j1 + 1] = wk1r * (x0r + x0i);
    x0r = x3i + x1r;
    x0i = x3r - x1i;
    a[j3] = wk1r * (x0i - x0r);
    a[j3 + 1] = wk1r * (x0i + x0r);
  }
  size_t k1 = 0;
  const size_t m2 = 2 * m;
  for (size_t k = m2; k < n; k += m2) {
    k1 += 2;
    const size_t k2 = 2 * k1;
    const float wk2r = w[k1];
    const float wk2i = w[k1 + 1];
    float w1r = w[k2];
    float w1i = w[k2 + 1];
    float w3r = w1r - 2 * wk2i * w1i;
    float w3i = 2 * wk2i * w1r - w1i;
    for (size_t j = k; j < l + k; j += 2) {
      Butterfly(a, j, l, w1r, w1i, wk2r, wk2i, w3r, w3i, false);
    }
    w1r = w[k2 + 2];
    w1i = w[k2 + 3];
    w3r = w1r - 2 * wk2r * w1i;
    w3i = 2 * wk2r * w1r - w1i;
    for (size_t j = k + m; j < l + (k + m); j += 2) {
      Butterfly(a, j, l, w1r, w1i, wk2r, wk2i, w3r, w3i, true);
    }
  }
}

// Complex FFT of the permuted block; `inverse` selects the last stage's
// conjugating form.
void ComplexFft(size_t n, float* a, const float* w, bool inverse) {
  size_t l = 2;
  if (n > 8) {
    FirstStage(n, a, w);
    l = 8;
    while ((l << 2) < n) {
      MiddleStage(n, l, a, w);
      l <<= 2;
    }
  }
  if ((l << 2) == n) {
    for (size_t j = 0; j < l; j += 2) {
      const size_t j1 = j + l;
      const size_t j2 = j1 + l;
      const size_t j3 = j2 + l;
      const float x0r = a[j] + a[j1];
      const float x0i = inverse ? -a[j + 1] - a[j1 + 1] : a[j + 1] + a[j1 + 1];
      const float x1r = a[j] - a[j1];
      const float x1i = inverse ? -a[j + 1] + a[j1 + 1] : a[j + 1] - a[j1 + 1];
      const float x2r = a[j2] + a[j3];
      const float x2i = a[j2 + 1] + a[j3 + 1];
      const float x3r = a[j2] - a[j3];
      const float x3i = a[j2 + 1] - a[j3 + 1];
      a[j] = x0r + x2r;
      a[j2] = x0r - x2r;
      a[j1] = x1r - x3i;
      a[j3] = x1r + x3i;
      if (inverse) {
        a[j + 1] = x0i - x2i;
        a[j2 + 1] = x0i + x2i;
        a[j1 + 1] = x1i - x3r;
        a[j3 + 1] = x1i + x3r;
      } else {
        a[j + 1] = x0i + x2i;
        a[j2 + 1] = x0i - x2i;
        a[j1 + 1] = x1i + x3r;
        a[j3 + 1] = x1i - x3r;
      }
    }
  } else {
    for (size_t j = 0; j < l; j += 2) {
      const size_t j1 = j + l;
      const float x0r = a[j] - a[j1];
      const float x0i = inverse ? -a[j + 1] + a[j1 + 1] : a[j + 1] - a[j1 + 1];
      a[j] += a[j1];
      a[j + 1] = inverse ? -a[j + 1] - a[j1 + 1] : a[j + 1] + a[j1 + 1];
      a[j1] = x0r;
      a[j1 + 1] = x0i;
    }
  }
}

void RealForwardPost(size_t n, float* a, size_t nc, const float* c) {
  const size_t m = n >> 1;
  const size_t ks = 2 * nc / m;
  size_t kk = 0;
  for (size_t j = 2; j < m; j += 2) {
    const size_t k = n - j;
    kk += ks;
    const float wkr = 0.5f - c[nc - kk];
    const float wki = c[kk];
    const float xr = a[j] - a[k];
    const float xi = a[j + 1] + a[k + 1];
    const float yr = wkr * xr - wki * xi;
    const float yi = wkr * xi + wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

void RealInversePre(size_t n, float* a, size_t nc, const float* c) {
  a[1] = -a[1];
  const size_t m = n >> 1;
  const size_t ks = 2 * nc / m;
  size_t kk = 0;
  for (size_t j = 2; j < m; j += 2) {
    const size_t k = n - j;
    kk += ks;
    const float wkr = 0.5f - c[nc - kk];
    const float wki = c[kk];
    const float xr = a[j] - a[k];
    const float xi = a[j + 1] + a[k + 1];
    const float yr = wkr * xr + wki * xi;
    const float yi = wkr * xi - wki * xr;
    a[j] -= yr;
    a[j + 1] = yi - a[j + 1];
    a[k] += yr;
    a[k + 1] = yi - a[k + 1];
  }
  a[m + 1] = -a[m + 1];
}

}  // namespace spl_real_fft_internal

using namespace spl_real_fft_internal;  // NOLINT

void SplFftBitReverse(size_t n, size_t* ip, float* a) {
  ip[0] = 0;
  size_t l = n;
  size_t m = 1;
  while ((m << 3) < l) {
    l >>= 1;
    for (size_t j = 0; j < m; ++j) {
      ip[m + j] = ip[j] + l;
    }
    m <<= 1;
  }
  const size_t m2 = 2 * m;
  if ((m << 3) == l) {
    for (size_t k = 0; k < m; ++k) {
      for (size_t j = 0; j < k; ++j) {
        size_t j1 = 2 * j + ip[k];
        size_t k1 = 2 * k + ip[j];
        SwapPair(a, j1, k1);
        j1 += m2;
        k1 += 2 * m2;
        SwapPair(a, j1, k1);
        j1 += m2;
        k1 -= m2;
        SwapPair(a, j1, k1);
        j1 += m2;
        k1 += 2 * m2;
        SwapPair(a, j1, k1);
      }
      const size_t j1 = 2 * k + m2 + ip[k];
      SwapPair(a, j1, j1 + m2);
    }
  } else {
    for (size_t k = 1; k < m; ++k) {
      for (size_t j = 0; j < k; ++j) {
        size_t j1 = 2 * j + ip[k];
        size_t k1 = 2 * k + ip[j];
        SwapPair(a, j1, k1);
        j1 += m2;
        k1 += m2;
        SwapPair(a, j1, k1);
      }
    }
  }
}

void SplRealFft(size_t n, int isgn, float* a, size_t* ip, float* w) {
  // Other lengths would index past the block and the tables.
  if (n < 2 || (n & (n - 1)) != 0) {
    return;
  }
  size_t nw = ip[0];
  if (n > (nw << 2)) {
    nw = n >> 2;
    MakeTwiddles(nw, ip, w);
  }
  size_t nc = ip[1];
  if (n > (nc << 2)) {
    nc = n >> 2;
    MakeCosines(nc, ip, w + nw);
  }
  if (isgn >= 0) {
    if (n > 4) {
      SplFftBitReverse(n, ip + 2, a);
      ComplexFft(n, a, w, false);
      RealForwardPost(n, a, nc, w + nw);
    } else if (n == 4) {
      ComplexFft(n, a, w, false);
    }
    const float xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
  } else {
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4) {
      RealInversePre(n, a, nc, w + nw);
      SplFftBitReverse(n, ip + 2, a);
      ComplexFft(n, a, w, true);
    } else if (n == 4) {
      ComplexFft(n, a, w, false);
    }
  }
}

}  // namespace nbr
