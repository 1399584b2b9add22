#include "voice/aec/aecx/spectral_gain_applier.h"

#include <math.h>

#include "voice/base/voice_log.h"

namespace nbr {

void SpectralGainApplier::Apply(const float* n,
                                const float* g,
                                const float* x,
                                int simd,
                                float capture_level,
                                float* y,
                                float* p) {
  if (!n || !g || !x || !y || !p) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][SpectralGainApplier][::Apply] null spectrum",
                           nimbra::kVoiceLogModule);
    return;
  }
  (void)simd;
  float m_re[kBins];
  float m_im[kBins];
  for (int k = 0; k < kBins; ++k) {
    m_re[k] = x[k] * g[k];
    m_im[k] = x[kBins + k] * g[k];
  }
  m_im[0] = 0.0f;
  m_im[kBins - 1] = 0.0f;

  float s = 0.0f;
  for (int k = 0; k < kBins; ++k) {
    p[k] = m_re[k] * m_re[k] + m_im[k] * m_im[k];
    if (k < kBins - 1)
      s += p[k];
  }
  s *= 0.125f;
  if (s > output_level_)
    output_level_ = 0.3f * s + 0.7f * output_level_;
  else
    output_level_ = 0.1f * s + 0.9f * output_level_;

  const float r = capture_level / (output_level_ + 1e-20f);
  if (r > ratio_)
    ratio_ = r;
  else
    ratio_ = 0.2f * r + 0.8f * ratio_;
  ratio_db_ = 10.0f * log10f(r);

  float low = 0.0f;
  for (int k = 0; k <= 24; ++k)
    low += sqrtf(p[k]);
  low /= 25.0f;
  float high = 0.0f;
  for (int k = 128; k <= 255; ++k)
    high += sqrtf(p[k]);
  high *= 1.0f / 128.0f;

  if (count_ < 1) {
    low_level_ = low;
    high_level_ = high;
  } else {
    if (low < low_level_)
      low_level_ = 0.1f * low + 0.9f * low_level_;
    else
      low_level_ = 0.25f * low + 0.75f * low_level_;
    if (high < high_level_)
      high_level_ = 0.1f * high + 0.9f * high_level_;
    else
      high_level_ = 0.2f * high + 0.8f * high_level_;
  }

  float w = 1.0f;
  if (ratio_ > 4.0f && high_level_ < 3000.0f)
    w = 1.0f / (1.0f + expf(-20.0f * (low_level_ - 5000.0f) / 5000.0f));

  for (int k = 0; k < kBins; ++k) {
    // A gain above 1 would put a NaN into the noise weight: such a bin
    // gets no noise.
    const float g2 = g[k] * g[k];
    const float u = g2 < 1.0f ? sqrtf(1.0f - g2) : 0.0f;
    y[k] = u * n[k] + w * m_re[k];
    y[kBins + k] = u * n[kBins + k] + w * m_im[k];
  }
  count_ = count_ < kMaxCount ? count_ + 1 : kMaxCount;
}

}  // namespace nbr
