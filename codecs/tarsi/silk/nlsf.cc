#include "codecs/tarsi/silk/nlsf.h"

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace nlsf {

constexpr uint8_t kOrdering16[16] = {0, 15, 8,  7, 4, 11, 12, 3,
                                     2, 13, 10, 5, 6, 9,  14, 1};
constexpr uint8_t kOrdering10[10] = {0, 9, 6, 3, 4, 5, 8, 1, 2, 7};
constexpr uint8_t kOrdering8[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kQa = 16;
constexpr int kMaxLoops = 20;
constexpr int kQuantLevelAdjQ10 = 102;  // 0.1 in Q10
constexpr int kQuantMaxAmplitude = 4;

void FindPoly(int32_t* out, const int32_t* c, int dd) {
  out[0] = 1 << kQa;
  out[1] = -c[0];
  for (int k = 1; k < dd; k++) {
    const int32_t ftmp = c[2 * k];
    out[k + 1] =
        SubWrap(Lshift(out[k - 1], 1),
                static_cast<int32_t>(RshiftRound64(Smull(ftmp, out[k]), kQa)));
    for (int n = k; n > 1; n--) {
      out[n] = AddWrap(out[n],
                       SubWrap(out[n - 2], static_cast<int32_t>(RshiftRound64(
                                               Smull(ftmp, out[n - 1]), kQa))));
    }
    out[1] = SubWrap(out[1], ftmp);
  }
}

void ResidualDequant(int16_t* x_q10,
                     const int8_t* indices,
                     const uint8_t* pred_coef_q8,
                     int quant_step_size_q16,
                     int order) {
  int32_t out_q10 = 0;
  for (int i = order - 1; i >= 0; i--) {
    const int32_t pred_q10 = Smulbb(out_q10, pred_coef_q8[i]) >> 8;
    out_q10 = Lshift(indices[i], 10);
    if (out_q10 > 0)
      out_q10 -= kQuantLevelAdjQ10;
    else if (out_q10 < 0)
      out_q10 += kQuantLevelAdjQ10;
    out_q10 = Smlawb(pred_q10, out_q10, quant_step_size_q16);
    x_q10[i] = static_cast<int16_t>(out_q10);
  }
}

constexpr int kBinDivSteps = 3;
constexpr int kMaxIterations = 16;

void TransPoly(int32_t* p, int dd) {
  for (int k = 2; k <= dd; k++) {
    for (int n = dd; n > k; n--)
      p[n - 2] = SubWrap(p[n - 2], p[n]);
    p[k - 2] = SubWrap(p[k - 2], Lshift(p[k], 1));
  }
}

int32_t EvalPoly(const int32_t* p, int32_t x, int dd) {
  int32_t y32 = p[dd];
  const int32_t x_q16 = Lshift(x, 4);
  for (int n = dd - 1; n >= 0; n--)
    y32 = Smlaww(p[n], y32, x_q16);
  return y32;
}

void a_to_nlsf_polynomials(const int32_t* a_q16,
                           int32_t* P,
                           int32_t* Q,
                           int dd) {
  P[dd] = 1 << 16;
  Q[dd] = 1 << 16;
  for (int k = 0; k < dd; k++) {
    P[k] = SubWrap(-a_q16[dd - k - 1], a_q16[dd + k]);
    Q[k] = AddWrap(-a_q16[dd - k - 1], a_q16[dd + k]);
  }
  for (int k = dd; k > 0; k--) {
    P[k - 1] = SubWrap(P[k - 1], P[k]);
    Q[k - 1] = AddWrap(Q[k - 1], Q[k]);
  }
  TransPoly(P, dd);
  TransPoly(Q, dd);
}

}  // namespace nlsf

void a_to_nlsf(int16_t* nlsf_out, int32_t* a_q16, int d) {
  int32_t P[13], Q[13];
  int32_t* pq[2] = {P, Q};
  const int dd = d >> 1;
  nlsf::a_to_nlsf_polynomials(a_q16, P, Q, dd);
  int32_t* p = P;
  int32_t xlo = kLsfCosTabQ12[0];
  int32_t ylo = nlsf::EvalPoly(p, xlo, dd);
  int root_ix = 0;
  if (ylo < 0) {
    nlsf_out[0] = 0;
    p = Q;
    ylo = nlsf::EvalPoly(p, xlo, dd);
    root_ix = 1;
  }
  int k = 1;
  int i = 0;
  int32_t thr = 0;
  while (true) {
    int32_t xhi = kLsfCosTabQ12[k];
    int32_t yhi = nlsf::EvalPoly(p, xhi, dd);
    if ((ylo <= 0 && yhi >= thr) || (ylo >= 0 && yhi <= -thr)) {
      thr = yhi == 0 ? 1 : 0;
      int32_t ffrac = -256;
      for (int m = 0; m < nlsf::kBinDivSteps; m++) {
        const int32_t xmid = RshiftRound(xlo + xhi, 1);
        const int32_t ymid = nlsf::EvalPoly(p, xmid, dd);
        if ((ylo <= 0 && ymid >= 0) || (ylo >= 0 && ymid <= 0)) {
          xhi = xmid;
          yhi = ymid;
        } else {
          xlo = xmid;
          ylo = ymid;
          ffrac += 128 >> m;
        }
      }
      if (Abs32(ylo) < 65536) {
        const int32_t den = ylo - yhi;
        const int32_t nom = Lshift(ylo, 8 - nlsf::kBinDivSteps) + (den >> 1);
        if (den != 0)
          ffrac += nom / den;
      } else {
        ffrac += ylo / ((ylo - yhi) >> (8 - nlsf::kBinDivSteps));
      }
      nlsf_out[root_ix] =
          static_cast<int16_t>(Min32(Lshift(k, 8) + ffrac, 32767));
      root_ix++;
      if (root_ix >= d)
        break;
      p = pq[root_ix & 1];
      xlo = kLsfCosTabQ12[k - 1];
      ylo = Lshift(1 - (root_ix & 2), 12);
    } else {
      k++;
      xlo = xhi;
      ylo = yhi;
      thr = 0;
      if (k > 128) {
        i++;
        if (i > nlsf::kMaxIterations) {
          nlsf_out[0] = static_cast<int16_t>((1 << 15) / (d + 1));
          for (k = 1; k < d; k++)
            nlsf_out[k] = static_cast<int16_t>(nlsf_out[k - 1] + nlsf_out[0]);
          return;
        }
        bandwidth_expand_32(a_q16, d, 65536 - Lshift(1, i));
        nlsf::a_to_nlsf_polynomials(a_q16, P, Q, dd);
        p = P;
        xlo = kLsfCosTabQ12[0];
        ylo = nlsf::EvalPoly(p, xlo, dd);
        if (ylo < 0) {
          nlsf_out[0] = 0;
          p = Q;
          ylo = nlsf::EvalPoly(p, xlo, dd);
          root_ix = 1;
        } else {
          root_ix = 0;
        }
        k = 1;
      }
    }
  }
}

void bandwidth_expand_32(int32_t* ar, int d, int32_t chirp_q16) {
  const int32_t chirp_minus_one_q16 = chirp_q16 - 65536;
  for (int i = 0; i < d - 1; i++) {
    ar[i] = Smulww(chirp_q16, ar[i]);
    chirp_q16 += RshiftRound(MulWrap(chirp_q16, chirp_minus_one_q16), 16);
  }
  ar[d - 1] = Smulww(chirp_q16, ar[d - 1]);
}

void lpc_fit(int16_t* a_qout, int32_t* a_qin, int qout, int qin, int d) {
  int i = 0;
  int idx = 0;
  for (i = 0; i < 10; i++) {
    int32_t maxabs = 0;
    for (int k = 0; k < d; k++) {
      const int32_t absval = Abs32(a_qin[k]);
      if (absval > maxabs) {
        maxabs = absval;
        idx = k;
      }
    }
    maxabs = RshiftRound(maxabs, qin - qout);
    if (maxabs > 32767) {
      maxabs = Min32(maxabs, 163838);
      const int32_t chirp_q16 =
          65470 - Lshift(maxabs - 32767, 14) / ((maxabs * (idx + 1)) >> 2);
      bandwidth_expand_32(a_qin, d, chirp_q16);
    } else {
      break;
    }
  }
  if (i == 10) {
    for (int k = 0; k < d; k++) {
      a_qout[k] =
          static_cast<int16_t>(Sat16(RshiftRound(a_qin[k], qin - qout)));
      a_qin[k] = Lshift(a_qout[k], qin - qout);
    }
  } else {
    for (int k = 0; k < d; k++)
      a_qout[k] = static_cast<int16_t>(RshiftRound(a_qin[k], qin - qout));
  }
}

void nlsf_to_lpc(int16_t* a_q12, const int16_t* nlsf, int d, int /*arch*/) {
  if (d != 8 && d != 10 && d != 16)
    fatal_internal_error("assertion failed: d == 8 || d==10 || d==16",
                         "silk/NLSF2A", 93);
  const uint8_t* ordering = d == 16   ? nlsf::kOrdering16
                            : d == 10 ? nlsf::kOrdering10
                                      : nlsf::kOrdering8;
  int32_t cos_lsf_qa[16];
  for (int k = 0; k < d; k++) {
    const int32_t f_int = nlsf[k] >> 8;
    const int32_t f_frac = nlsf[k] - Lshift(f_int, 8);
    const int32_t cos_val = kLsfCosTabQ12[f_int];
    const int32_t delta = kLsfCosTabQ12[f_int + 1] - cos_val;
    cos_lsf_qa[ordering[k]] =
        RshiftRound(Lshift(cos_val, 8) + delta * f_frac, 20 - nlsf::kQa);
  }
  const int dd = d >> 1;
  int32_t p[9];
  int32_t q[9];
  nlsf::FindPoly(p, &cos_lsf_qa[0], dd);
  nlsf::FindPoly(q, &cos_lsf_qa[1], dd);
  int32_t a32_qa1[16];
  for (int k = 0; k < dd; k++) {
    const int32_t ptmp = AddWrap(p[k + 1], p[k]);
    const int32_t qtmp = SubWrap(q[k + 1], q[k]);
    a32_qa1[k] = SubWrap(-qtmp, ptmp);
    a32_qa1[d - k - 1] = SubWrap(qtmp, ptmp);
  }
  lpc_fit(a_q12, a32_qa1, 12, nlsf::kQa + 1, d);
  for (int i = 0; inverse_prediction_gain_q12(a_q12, d) == 0 && i < 16; i++) {
    bandwidth_expand_32(a32_qa1, d, 65536 - Lshift(2, i));
    for (int k = 0; k < d; k++)
      a_q12[k] =
          static_cast<int16_t>(RshiftRound(a32_qa1[k], nlsf::kQa + 1 - 12));
  }
}

void sort_increasing_int16(int16_t* a, int l) {
  TARSI_CHECK(l > 0, "L > 0");
  for (int i = 1; i < l; i++) {
    const int16_t value = a[i];
    int j = i - 1;
    for (; j >= 0 && value < a[j]; j--)
      a[j + 1] = a[j];
    a[j + 1] = value;
  }
}

void stabilize_nlsf(int16_t* n, const int16_t* m, int l) {
  int loops = 0;
  for (loops = 0; loops < nlsf::kMaxLoops; loops++) {
    int32_t min_diff = n[0] - m[0];
    int idx = 0;
    for (int i = 1; i <= l - 1; i++) {
      const int32_t diff = n[i] - (n[i - 1] + m[i]);
      if (diff < min_diff) {
        min_diff = diff;
        idx = i;
      }
    }
    const int32_t diff = (1 << 15) - (n[l - 1] + m[l]);
    if (diff < min_diff) {
      min_diff = diff;
      idx = l;
    }
    if (min_diff >= 0)
      return;
    if (idx == 0) {
      n[0] = m[0];
    } else if (idx == l) {
      n[l - 1] = static_cast<int16_t>((1 << 15) - m[l]);
    } else {
      int32_t min_center = 0;
      for (int k = 0; k < idx; k++)
        min_center += m[k];
      min_center += m[idx] >> 1;
      int32_t max_center = 1 << 15;
      for (int k = l; k > idx; k--)
        max_center -= m[k];
      max_center -= m[idx] >> 1;
      const int16_t center = static_cast<int16_t>(
          Limit(RshiftRound(static_cast<int32_t>(n[idx - 1]) + n[idx], 1),
                min_center, max_center));
      n[idx - 1] = static_cast<int16_t>(center - (m[idx] >> 1));
      n[idx] = static_cast<int16_t>(n[idx - 1] + m[idx]);
    }
  }
  sort_increasing_int16(n, l);
  n[0] = static_cast<int16_t>(Max32(n[0], m[0]));
  for (int i = 1; i < l; i++)
    n[i] = static_cast<int16_t>(Max32(n[i], Sat16(n[i - 1] + m[i])));
  n[l - 1] = static_cast<int16_t>(Min32(n[l - 1], (1 << 15) - m[l]));
  for (int i = l - 2; i >= 0; i--)
    n[i] = static_cast<int16_t>(Min32(n[i], n[i + 1] - m[i + 1]));
}

void nlsf_unpack(int16_t* ec_ix,
                 uint8_t* pred_q8,
                 const NlsfCodebook* cb,
                 int cb1_index) {
  const uint8_t* sel = &cb->ec_sel[cb1_index * cb->order / 2];
  const int amp = 2 * nlsf::kQuantMaxAmplitude + 1;
  for (int i = 0; i < cb->order; i += 2) {
    const int entry = *sel++;
    ec_ix[i] = static_cast<int16_t>(((entry >> 1) & 7) * amp);
    pred_q8[i] = cb->pred_q8[i + (entry & 1) * (cb->order - 1)];
    ec_ix[i + 1] = static_cast<int16_t>(((entry >> 5) & 7) * amp);
    pred_q8[i + 1] = cb->pred_q8[i + ((entry >> 4) & 1) * (cb->order - 1) + 1];
  }
}

void tarsi_silk_nlsf_decode(int16_t* nlsf_q15,
                            const int8_t* indices,
                            const NlsfCodebook* cb) {
  uint8_t pred_q8[16];
  int16_t ec_ix[16];
  int16_t res_q10[16];
  nlsf_unpack(ec_ix, pred_q8, cb, indices[0]);
  nlsf::ResidualDequant(res_q10, &indices[1], pred_q8, cb->quant_step_size_q16,
                        cb->order);
  const uint8_t* cb_element = &cb->cb1_nlsf_q8[indices[0] * cb->order];
  const int16_t* cb_wght = &cb->cb1_wght_q9[indices[0] * cb->order];
  for (int i = 0; i < cb->order; i++) {
    const int32_t tmp =
        AddWrap(Lshift(res_q10[i], 14) / cb_wght[i], Lshift(cb_element[i], 7));
    nlsf_q15[i] = static_cast<int16_t>(Limit(tmp, 0, 32767));
  }
  stabilize_nlsf(nlsf_q15, cb->delta_min_q15, cb->order);
}

void tarsi_silk_interpolate(int16_t* out,
                            const int16_t* x1,
                            const int16_t* x2,
                            int ifact_q2,
                            int d) {
  TARSI_CHECK(ifact_q2 >= 0, "ifact_Q2 >= 0");
  TARSI_CHECK(ifact_q2 <= 4, "ifact_Q2 <= 4");
  for (int i = 0; i < d; i++)
    out[i] = static_cast<int16_t>(x1[i] + ((ifact_q2 * (x2[i] - x1[i])) >> 2));
}

}  // namespace tarsi_silk
