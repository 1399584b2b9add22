#include "codecs/tarsi/silk/resampler.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace resampler {

constexpr int16_t kUp2Hq0[3] = {1746, 14986, 39083 - 65536};
constexpr int16_t kUp2Hq1[3] = {6854, 25769, 55542 - 65536};
constexpr int kOrderFir12 = 8;
constexpr int kMaxBatch = 480;  // 10 ms at 48 kHz

constexpr int8_t kDelayMatrixEnc[5][3] = {{6, 0, 3},
                                          {0, 7, 3},
                                          {0, 1, 10},
                                          {0, 2, 6},
                                          {18, 10, 12}};
constexpr int8_t kDelayMatrixDec[3][5] = {{4, 0, 2, 0, 0},
                                          {0, 9, 4, 7, 4},
                                          {0, 3, 12, 7, 7}};

int RateId(int32_t hz) {
  switch (hz) {
    case 8000:
      return 0;
    case 12000:
      return 1;
    case 16000:
      return 2;
    case 24000:
      return 3;
    case 48000:
      return 4;
    default:
      return -1;
  }
}

int16_t* IirFirInterpol(int16_t* out,
                        const int16_t* buf,
                        int32_t max_index_q16,
                        int32_t index_increment_q16) {
  for (int32_t index_q16 = 0; index_q16 < max_index_q16;
       index_q16 += index_increment_q16) {
    const int table_index = Smulwb(index_q16 & 0xFFFF, 12);
    const int16_t* p = &buf[index_q16 >> 16];
    const int16_t* f0 = kResamplerFracFir12[table_index];
    const int16_t* f1 = kResamplerFracFir12[11 - table_index];
    int32_t res_q15 = Smulbb(p[0], f0[0]);
    res_q15 = Smlabb(res_q15, p[1], f0[1]);
    res_q15 = Smlabb(res_q15, p[2], f0[2]);
    res_q15 = Smlabb(res_q15, p[3], f0[3]);
    res_q15 = Smlabb(res_q15, p[4], f1[3]);
    res_q15 = Smlabb(res_q15, p[5], f1[2]);
    res_q15 = Smlabb(res_q15, p[6], f1[1]);
    res_q15 = Smlabb(res_q15, p[7], f1[0]);
    *out++ = static_cast<int16_t>(Sat16(RshiftRound(res_q15, 15)));
  }
  return out;
}

void resampler_iir_fir(ResamplerState* s,
                       int16_t* out,
                       const int16_t* in,
                       int32_t in_len) {
  int16_t buf[2 * kMaxBatch + kOrderFir12];
  memcpy(buf, s->fir.i16, kOrderFir12 * sizeof(int16_t));
  const int32_t inc = s->inv_ratio_q16;
  int32_t n = 0;
  while (true) {
    n = in_len < s->batch_size ? in_len : s->batch_size;
    resampler_up2_hq(s->iir, &buf[kOrderFir12], in, n);
    out = IirFirInterpol(out, buf, Lshift(n, 17), inc);
    in += n;
    in_len -= n;
    if (in_len > 0)
      memcpy(buf, &buf[n << 1], kOrderFir12 * sizeof(int16_t));
    else
      break;
  }
  memcpy(s->fir.i16, &buf[n << 1], kOrderFir12 * sizeof(int16_t));
}

int16_t* DownFirInterpol(int16_t* out,
                         const int32_t* buf,
                         const int16_t* coefs,
                         int order,
                         int fracs,
                         int32_t max_index_q16,
                         int32_t inc) {
  for (int32_t index_q16 = 0; index_q16 < max_index_q16; index_q16 += inc) {
    const int32_t* p = buf + (index_q16 >> 16);
    int32_t res_q6 = 0;
    if (order == 18) {
      const int ind = Smulwb(index_q16 & 0xFFFF, fracs);
      const int16_t* c0 = &coefs[9 * ind];
      const int16_t* c1 = &coefs[9 * (fracs - 1 - ind)];
      res_q6 = Smulwb(p[0], c0[0]);
      for (int k = 1; k < 9; k++)
        res_q6 = Smlawb(res_q6, p[k], c0[k]);
      for (int k = 0; k < 9; k++)
        res_q6 = Smlawb(res_q6, p[17 - k], c1[k]);
    } else {
      const int half = order / 2;
      res_q6 = Smulwb(AddWrap(p[0], p[order - 1]), coefs[0]);
      for (int k = 1; k < half; k++)
        res_q6 = Smlawb(res_q6, AddWrap(p[k], p[order - 1 - k]), coefs[k]);
    }
    *out++ = static_cast<int16_t>(Sat16(RshiftRound(res_q6, 6)));
  }
  return out;
}

void resampler_down_fir(ResamplerState* s,
                        int16_t* out,
                        const int16_t* in,
                        int32_t in_len) {
  int32_t buf[kMaxBatch + 36];
  memcpy(buf, s->fir.i32, s->fir_order * sizeof(int32_t));
  const int16_t* fir_coefs = &s->coefs[2];
  int32_t n = 0;
  while (true) {
    n = in_len < s->batch_size ? in_len : s->batch_size;
    resampler_ar2(s->iir, &buf[s->fir_order], in, s->coefs, n);
    out = DownFirInterpol(out, buf, fir_coefs, s->fir_order, s->fir_fracs,
                          Lshift(n, 16), s->inv_ratio_q16);
    in += n;
    in_len -= n;
    if (in_len > 1)
      memcpy(buf, &buf[n], s->fir_order * sizeof(int32_t));
    else
      break;
  }
  memcpy(s->fir.i32, &buf[n], s->fir_order * sizeof(int32_t));
}

// Mode 1: 2x upsampling on the state's IIR memory.
void resampler_up2_hq_entry(ResamplerState* s,
                            int16_t* out,
                            const int16_t* in,
                            int32_t len) {
  resampler_up2_hq(s->iir, out, in, len);
}

void Run(ResamplerState* s, int16_t* out, const int16_t* in, int32_t len) {
  switch (s->mode) {
    case 1:
      resampler_up2_hq_entry(s, out, in, len);
      break;
    case 2:
      resampler_iir_fir(s, out, in, len);
      break;
    case 3:
      resampler_down_fir(s, out, in, len);
      break;
    default:
      memcpy(out, in, len * sizeof(int16_t));
      break;
  }
}

}  // namespace resampler

void resampler_up2_hq(int32_t* s,
                      int16_t* out,
                      const int16_t* in,
                      int32_t len) {
  using resampler::kUp2Hq0;
  using resampler::kUp2Hq1;
  for (int32_t k = 0; k < len; k++) {
    const int32_t in32 = Lshift(in[k], 10);
    int32_t y = SubWrap(in32, s[0]);
    int32_t x = Smulwb(y, kUp2Hq0[0]);
    int32_t out1 = AddWrap(s[0], x);
    s[0] = AddWrap(in32, x);
    y = SubWrap(out1, s[1]);
    x = Smulwb(y, kUp2Hq0[1]);
    int32_t out2 = AddWrap(s[1], x);
    s[1] = AddWrap(out1, x);
    y = SubWrap(out2, s[2]);
    x = Smlawb(y, y, kUp2Hq0[2]);
    out1 = AddWrap(s[2], x);
    s[2] = AddWrap(out2, x);
    out[2 * k] = static_cast<int16_t>(Sat16(RshiftRound(out1, 10)));

    y = SubWrap(in32, s[3]);
    x = Smulwb(y, kUp2Hq1[0]);
    out1 = AddWrap(s[3], x);
    s[3] = AddWrap(in32, x);
    y = SubWrap(out1, s[4]);
    x = Smulwb(y, kUp2Hq1[1]);
    out2 = AddWrap(s[4], x);
    s[4] = AddWrap(out1, x);
    y = SubWrap(out2, s[5]);
    x = Smlawb(y, y, kUp2Hq1[2]);
    out1 = AddWrap(s[5], x);
    s[5] = AddWrap(out2, x);
    out[2 * k + 1] = static_cast<int16_t>(Sat16(RshiftRound(out1, 10)));
  }
}

void resampler_ar2(int32_t* s,
                   int32_t* out_q8,
                   const int16_t* in,
                   const int16_t* a_q14,
                   int32_t len) {
  for (int32_t k = 0; k < len; k++) {
    int32_t out32 = AddWrap(s[0], Lshift(in[k], 8));
    out_q8[k] = out32;
    out32 = Lshift(out32, 2);
    s[0] = Smlawb(s[1], out32, a_q14[0]);
    s[1] = Smulwb(out32, a_q14[1]);
  }
}

int resampler_setup(ResamplerState* s,
                    int32_t fs_in_hz,
                    int32_t fs_out_hz,
                    int for_enc) {
  memset(s, 0, sizeof(*s));
  const int in_id = resampler::RateId(fs_in_hz);
  const int out_id = resampler::RateId(fs_out_hz);
  if (for_enc) {
    if (in_id < 0 || out_id < 0 || out_id > 2)
      fatal_internal_error("assertion failed: 0", "silk/resampler", 94);
    s->input_delay = resampler::kDelayMatrixEnc[in_id][out_id];
  } else {
    if (in_id < 0 || in_id > 2 || out_id < 0)
      fatal_internal_error("assertion failed: 0", "silk/resampler", 101);
    s->input_delay = resampler::kDelayMatrixDec[in_id][out_id];
  }
  s->fs_in_khz = fs_in_hz / 1000;
  s->fs_out_khz = fs_out_hz / 1000;
  s->batch_size = s->fs_in_khz * 10;
  int up2x = 0;
  if (fs_out_hz > fs_in_hz) {
    if (fs_out_hz == fs_in_hz * 2) {
      s->mode = 1;
    } else {
      s->mode = 2;
      up2x = 1;
    }
  } else if (fs_out_hz < fs_in_hz) {
    s->mode = 3;
    if (fs_out_hz * 4 == fs_in_hz * 3) {
      s->fir_fracs = 3;
      s->fir_order = 18;
      s->coefs = kResampler3_4Coefs;
    } else if (fs_out_hz * 3 == fs_in_hz * 2) {
      s->fir_fracs = 2;
      s->fir_order = 18;
      s->coefs = kResampler2_3Coefs;
    } else if (fs_out_hz * 2 == fs_in_hz) {
      s->fir_fracs = 1;
      s->fir_order = 24;
      s->coefs = kResampler1_2Coefs;
    } else if (fs_out_hz * 3 == fs_in_hz) {
      s->fir_fracs = 1;
      s->fir_order = 36;
      s->coefs = kResampler1_3Coefs;
    } else if (fs_out_hz * 4 == fs_in_hz) {
      s->fir_fracs = 1;
      s->fir_order = 36;
      s->coefs = kResampler1_4Coefs;
    } else if (fs_out_hz * 6 == fs_in_hz) {
      s->fir_fracs = 1;
      s->fir_order = 36;
      s->coefs = kResampler1_6Coefs;
    } else {
      fatal_internal_error("assertion failed: 0", "silk/resampler", 154);
    }
  } else {
    s->mode = 0;
  }
  s->inv_ratio_q16 = Lshift((Lshift(fs_in_hz, 14 + up2x) / fs_out_hz), 2);
  while (Smulww(s->inv_ratio_q16, fs_out_hz) < Lshift(fs_in_hz, up2x))
    s->inv_ratio_q16++;
  return 0;
}

int resampler_process(ResamplerState* s,
                      int16_t* out,
                      const int16_t* in,
                      int32_t in_len) {
  TARSI_CHECK(in_len >= s->fs_in_khz, "inLen >= S->Fs_in_kHz");
  TARSI_CHECK(s->input_delay <= s->fs_in_khz, "S->inputDelay <= S->Fs_in_kHz");
  const int32_t n = s->fs_in_khz - s->input_delay;
  memcpy(&s->delay_buf[s->input_delay], in, n * sizeof(int16_t));
  resampler::Run(s, out, s->delay_buf, s->fs_in_khz);
  resampler::Run(s, &out[s->fs_out_khz], &in[n], in_len - s->fs_in_khz);
  memcpy(s->delay_buf, &in[in_len - s->input_delay],
         s->input_delay * sizeof(int16_t));
  return 0;
}

}  // namespace tarsi_silk
