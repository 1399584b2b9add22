// Fixed-point primitives of the SILK layer. Each helper computes exactly
// what the reference arithmetic of the same role computes: 32 x 16-bit
// products keep the upper 32 bits of a 48-bit result, sums wrap modulo 2^32
// where the reference relies on it, saturating forms clamp.
#ifndef CODECS_TARSI_SILK_SIGPROC_H_
#define CODECS_TARSI_SILK_SIGPROC_H_

#include <cstdint>

namespace tarsi_silk {

inline int32_t AddWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}
inline int32_t SubWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) -
                              static_cast<uint32_t>(b));
}
inline int32_t MulWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) *
                              static_cast<uint32_t>(b));
}
inline int32_t Lshift(int32_t a, int s) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << s);
}
// (a * b[15:0]) >> 16.
inline int32_t Smulwb(int32_t a, int32_t b) {
  return static_cast<int32_t>(
      (static_cast<int64_t>(a) * static_cast<int16_t>(b)) >> 16);
}
inline int32_t Smlawb(int32_t acc, int32_t a, int32_t b) {
  return AddWrap(acc, Smulwb(a, b));
}
// (a * b[31:16]) >> 16.
inline int32_t Smulwt(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * (b >> 16)) >> 16);
}
inline int32_t Smlawt(int32_t acc, int32_t a, int32_t b) {
  return AddWrap(acc, Smulwt(a, b));
}
inline int32_t Smulbb(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<int16_t>(a)) *
         static_cast<int16_t>(b);
}
inline int32_t Smlabb(int32_t acc, int32_t a, int32_t b) {
  return AddWrap(acc, Smulbb(a, b));
}
inline int32_t Smultt(int32_t a, int32_t b) {
  return (a >> 16) * (b >> 16);
}
// (a * b) >> 16 with 32-bit operands.
inline int32_t Smulww(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
inline int32_t Smlaww(int32_t acc, int32_t a, int32_t b) {
  return AddWrap(acc, Smulww(a, b));
}
// (a * b) >> 32.
inline int32_t Smmul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}
inline int64_t Smull(int32_t a, int32_t b) {
  return static_cast<int64_t>(a) * b;
}
inline int32_t RshiftRound(int32_t a, int s) {
  return s == 1 ? (a >> 1) + (a & 1) : ((a >> (s - 1)) + 1) >> 1;
}
inline int64_t RshiftRound64(int64_t a, int s) {
  return s == 1 ? (a >> 1) + (a & 1) : ((a >> (s - 1)) + 1) >> 1;
}
inline int32_t Sat16(int32_t a) {
  return a > 32767 ? 32767 : (a < -32768 ? -32768 : a);
}
inline int32_t AddSat32(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return s > INT32_MAX ? INT32_MAX
                       : (s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s));
}
inline int32_t SubSat32(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) - b;
  return s > INT32_MAX ? INT32_MAX
                       : (s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s));
}
inline int32_t Limit(int32_t a, int32_t l1, int32_t l2) {
  return l1 > l2 ? (a > l1 ? l1 : (a < l2 ? l2 : a))
                 : (a > l2 ? l2 : (a < l1 ? l1 : a));
}
inline int32_t LshiftSat32(int32_t a, int s) {
  return Lshift(Limit(a, INT32_MIN >> s, INT32_MAX >> s), s);
}
inline int32_t Clz32(int32_t a) {
  return a == 0 ? 32 : __builtin_clz(static_cast<uint32_t>(a));
}
inline int32_t Abs32(int32_t a) {
  return a > 0 ? a : -a;
}
inline int32_t Max32(int32_t a, int32_t b) {
  return a > b ? a : b;
}
inline int32_t Min32(int32_t a, int32_t b) {
  return a < b ? a : b;
}
// The SILK pseudo-random generator step.
inline int32_t Rand(int32_t seed) {
  return AddWrap(907633515, MulWrap(seed, 196314165));
}

// 1 / b in Q(q), b != 0 (the reference's approximation).
inline int32_t Inverse32VarQ(int32_t b32, int q) {
  const int b_headrm = Clz32(Abs32(b32)) - 1;
  const int32_t b32_nrm = Lshift(b32, b_headrm);
  const int32_t b32_inv = (INT32_MAX >> 2) / (b32_nrm >> 16);
  int32_t result = Lshift(b32_inv, 16);
  const int32_t err_q32 = Lshift(SubWrap(1 << 29, Smulwb(b32_nrm, b32_inv)), 3);
  result = Smlaww(result, err_q32, b32_inv);
  const int lshift = 61 - b_headrm - q;
  if (lshift <= 0)
    return LshiftSat32(result, -lshift);
  return lshift < 32 ? result >> lshift : 0;
}

// a / b in Q(q), b != 0 (the reference's approximation).
inline int32_t Div32VarQ(int32_t a32, int32_t b32, int q) {
  const int a_headrm = Clz32(Abs32(a32)) - 1;
  const int32_t a32_nrm = Lshift(a32, a_headrm);
  const int b_headrm = Clz32(Abs32(b32)) - 1;
  const int32_t b32_nrm = Lshift(b32, b_headrm);
  const int32_t b32_inv = (INT32_MAX >> 2) / (b32_nrm >> 16);
  int32_t result = Smulwb(a32_nrm, b32_inv);
  const int32_t a32_err = SubWrap(
      a32_nrm, Lshift(static_cast<int32_t>(Smull(b32_nrm, result) >> 32), 3));
  result = Smlawb(result, a32_err, b32_inv);
  const int lshift = 29 + a_headrm - b_headrm - q;
  if (lshift < 0)
    return LshiftSat32(result, -lshift);
  return lshift < 32 ? result >> lshift : 0;
}

// Base-2 logarithm in Q7 and its inverse.
int32_t Lin2Log(int32_t in_lin);
int32_t Log2Lin(int32_t in_log_q7);

// Names of the encoder's analysis: lin_to_log is Lin2Log; sigmoid_q15 maps
// a Q5 argument to a Q15 logistic value; sqrt_approx is the square-root
// approximation (0 for x <= 0).
inline int32_t lin_to_log(int32_t in_lin) {
  return Lin2Log(in_lin);
}
int32_t sigmoid_q15(int32_t in_q5);
// Approximate 2^(x / 128) of a Q7 value (0 below 0, 2^31 - 1 above 3966).
inline int32_t log_to_lin(int32_t in_log_q7) {
  return Log2Lin(in_log_q7);
}
int32_t sqrt_approx(int32_t x);

// Energy of x with a right shift that keeps it within 31 bits.
void SumSqrShift(int32_t* energy, int* shift, const int16_t* x, int len);

// out[i] = in[i] - sum_j a[j] in[i-1-j] for i >= order; out[0..order) = 0.
void LpcAnalysisFilter(int16_t* out,
                       const int16_t* in,
                       const int16_t* b,
                       int32_t len,
                       int32_t order);

// Chirps 16-bit AR coefficients in place (chirp in Q16).
void BandwidthExpand(int16_t* ar, int d, int32_t chirp_q16);
inline void bandwidth_expand(int16_t* ar, int d, int32_t chirp_q16) {
  BandwidthExpand(ar, d, chirp_q16);
}
inline void lpc_analysis_filter(int16_t* out,
                                const int16_t* in,
                                const int16_t* b,
                                int32_t len,
                                int32_t order) {
  LpcAnalysisFilter(out, in, b, len, order);
}

// Inverse prediction gain of Q12 coefficients in Q30 (0: unstable).
int32_t inverse_prediction_gain_q12(const int16_t* a_q12, int order);
int32_t inverse_prediction_gain_q24(const int32_t* a_q24, int order);
int32_t inverse_prediction_gain_core(int32_t* a_qa, int order);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_SIGPROC_H_
