#include "codecs/tarsi/silk/lp_variable_cutoff.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace lp_variable_cutoff {

constexpr int kIntNum = 5;

void InterpolateTaps(int32_t* b_q28, int32_t* a_q28, int ind, int32_t fac_q16) {
  if (ind >= kIntNum - 1) {
    memcpy(b_q28, kTransitionLpBQ28[kIntNum - 1], 3 * sizeof(int32_t));
    memcpy(a_q28, kTransitionLpAQ28[kIntNum - 1], 2 * sizeof(int32_t));
    return;
  }
  if (fac_q16 <= 0) {
    memcpy(b_q28, kTransitionLpBQ28[ind], 3 * sizeof(int32_t));
    memcpy(a_q28, kTransitionLpAQ28[ind], 2 * sizeof(int32_t));
    return;
  }
  const bool low = fac_q16 < 32768;
  const int base = low ? ind : ind + 1;
  const int32_t f = low ? fac_q16 : fac_q16 - (1 << 16);
  for (int k = 0; k < 3; k++)
    b_q28[k] =
        Smlawb(kTransitionLpBQ28[base][k],
               kTransitionLpBQ28[ind + 1][k] - kTransitionLpBQ28[ind][k], f);
  for (int k = 0; k < 2; k++)
    a_q28[k] =
        Smlawb(kTransitionLpAQ28[base][k],
               kTransitionLpAQ28[ind + 1][k] - kTransitionLpAQ28[ind][k], f);
}

}  // namespace lp_variable_cutoff

void biquad_stride1(const int16_t* in,
                    const int32_t* b_q28,
                    const int32_t* a_q28,
                    int32_t* s,
                    int16_t* out,
                    int32_t len) {
  const int32_t a0_l = (-a_q28[0]) & 0x3FFF;
  const int32_t a0_u = (-a_q28[0]) >> 14;
  const int32_t a1_l = (-a_q28[1]) & 0x3FFF;
  const int32_t a1_u = (-a_q28[1]) >> 14;
  for (int32_t k = 0; k < len; k++) {
    const int32_t inval = in[k];
    const int32_t out32_q14 = Lshift(Smlawb(s[0], b_q28[0], inval), 2);
    s[0] = AddWrap(s[1], RshiftRound(Smulwb(out32_q14, a0_l), 14));
    s[0] = Smlawb(s[0], out32_q14, a0_u);
    s[0] = Smlawb(s[0], b_q28[1], inval);
    s[1] = RshiftRound(Smulwb(out32_q14, a1_l), 14);
    s[1] = Smlawb(s[1], out32_q14, a1_u);
    s[1] = Smlawb(s[1], b_q28[2], inval);
    out[k] = static_cast<int16_t>(Sat16((out32_q14 + (1 << 14) - 1) >> 14));
  }
}

void biquad_stride2(const int16_t* in,
                    const int32_t* b_q28,
                    const int32_t* a_q28,
                    int32_t* s,
                    int16_t* out,
                    int32_t len) {
  const int32_t a0_l = (-a_q28[0]) & 0x3FFF;
  const int32_t a0_u = (-a_q28[0]) >> 14;
  const int32_t a1_l = (-a_q28[1]) & 0x3FFF;
  const int32_t a1_u = (-a_q28[1]) >> 14;
  for (int32_t k = 0; k < len; k++) {
    int32_t o[2];
    for (int c = 0; c < 2; c++)
      o[c] = Lshift(Smlawb(s[2 * c], b_q28[0], in[2 * k + c]), 2);
    for (int c = 0; c < 2; c++) {
      int32_t* sc = &s[2 * c];
      const int32_t inval = in[2 * k + c];
      sc[0] = AddWrap(sc[1], RshiftRound(Smulwb(o[c], a0_l), 14));
      sc[0] = Smlawb(sc[0], o[c], a0_u);
      sc[0] = Smlawb(sc[0], b_q28[1], inval);
      sc[1] = RshiftRound(Smulwb(o[c], a1_l), 14);
      sc[1] = Smlawb(sc[1], o[c], a1_u);
      sc[1] = Smlawb(sc[1], b_q28[2], inval);
      out[2 * k + c] =
          static_cast<int16_t>(Sat16((o[c] + (1 << 14) - 1) >> 14));
    }
  }
}

void tarsi_silk_lp_variable_cutoff(LowpassState* lp,
                                   int16_t* frame,
                                   int frame_length) {
  TARSI_CHECK(lp->transition_frame_no >= 0 &&
                  lp->transition_frame_no <= kSilkTransitionFrames,
              "psLP->transition_frame_no >= 0 && psLP->transition_frame_no <= "
              "TRANSITION_FRAMES");
  if (lp->mode == 0)
    return;
  int32_t fac_q16 = Lshift(kSilkTransitionFrames - lp->transition_frame_no, 10);
  const int ind = fac_q16 >> 16;
  fac_q16 -= Lshift(ind, 16);
  int32_t b_q28[3], a_q28[2];
  lp_variable_cutoff::InterpolateTaps(b_q28, a_q28, ind, fac_q16);
  lp->transition_frame_no =
      Limit(lp->transition_frame_no + lp->mode, 0, kSilkTransitionFrames);
  biquad_stride1(frame, b_q28, a_q28, lp->in_lp_state, frame, frame_length);
}

}  // namespace tarsi_silk
