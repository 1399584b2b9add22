/*
 * The VexoAEC canceller's analysis and synthesis filter bank and its real
 * FFT.
 *
 * The bank turns each 10 ms block of R samples into a spectrum of N / 2 + 1
 * complex bins (N = 320 at 16 kHz, 960 at 48 kHz, R = N / 2) and back: a
 * weighted overlap-add bank whose windows span L = 2N samples (20 ms), folded
 * onto N points before an N-point real FFT. The spectrum is the plain DFT
 * of the folded block (no scaling); synthesis applies the gain N / 2, so
 * analysis followed by synthesis of an untouched spectrum returns the input
 * 3R samples later.
 *
 * One bank serves all channels of a canceller: each channel uses its own
 * slot (own history, overlap accumulator and rotation counter), and a slot
 * used for analysis must not also be used for synthesis (both steps advance
 * the slot's rotation counter). Not thread-safe: one canceller, one thread.
 *
 * Create allocates every buffer; Analysis and Synthesis allocate nothing.
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_FILTER_BANK_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_FILTER_BANK_H_

#include <stdint.h>

#include <complex>

namespace nbr {

// Create's code for an FFT size other than 320 and 960.
constexpr int32_t kVexoAecFilterBankBadSize = 257;
// Create's code for an unusable hop or slot count, or when a buffer or
// transform cannot be allocated.
constexpr int32_t kVexoAecFilterBankFailed = -1;

// Forward and inverse real transforms of 320 and 960 points, each built on
// KISS FFT's complex transform of half the length and a real split.
struct VexoAecRealFftSetups {
  void* forward[2] = {nullptr, nullptr};  // 160 and 480-point complex
  void* inverse[2] = {nullptr, nullptr};
  std::complex<float>* twiddles[2] = {nullptr, nullptr};  // e^(-2 pi i k/N)
  std::complex<float>* scratch = nullptr;                 // 2 x 480 complex
};

// 0, or kVexoAecFilterBankFailed (everything released again).
int32_t vexo_aec_real_fft_create(VexoAecRealFftSetups* setups);
void vexo_aec_real_fft_free(VexoAecRealFftSetups* setups);

// X_k = (1/N) sum x_n e^(-2 pi i kn/N), written packed: [X0, Re X1, Im X1,
// ..., Re X(N/2-1), Im X(N/2-1), X(N/2)]. `out` may be `in`. Only N = 320
// and 960: any other size logs "Error: No support for FFT length!" and
// writes nothing (returns -1; 0 otherwise).
int32_t vexo_aec_real_fft_forward(const float* in,
                                  float* out,
                                  int32_t n,
                                  const VexoAecRealFftSetups* setups);
// x_n = sum over all N bins of X_k e^(+2 pi i kn/N) with X(N-k) = conj(X_k)
// (no 1/N), so forward then inverse returns the input. `out` may be `in`.
int32_t vexo_aec_real_fft_inverse(const float* in,
                                  float* out,
                                  int32_t n,
                                  const VexoAecRealFftSetups* setups);

// N / 2 + 1 bins to the packed layout and back (Unpack sets the imaginary
// parts of X0 and X(N/2) to 0).
void vexo_aec_spectrum_pack(const std::complex<float>* bins,
                            int32_t n,
                            float* packed);
void vexo_aec_spectrum_unpack(const float* packed,
                              int32_t n,
                              std::complex<float>* bins);

struct VexoAecFilterBank {
  int32_t window_length = 0;  // L = 2N
  int32_t fft_size = 0;       // N
  int32_t hop_length = 0;     // R
  int32_t slot_count = 0;
  int32_t* rotation = nullptr;  // per slot, block counter modulo N / R
  const float* analysis_window = nullptr;
  const float* synthesis_window = nullptr;
  float* input_history = nullptr;  // L per slot, oldest first
  float* overlap = nullptr;        // L per slot
  float* work = nullptr;           // max(2N, L)
  VexoAecRealFftSetups fft;
};

// N 320 or 960, R the hop (N / 2 in the canceller), at least one slot.
// Returns 0; kVexoAecFilterBankBadSize for another N and
// kVexoAecFilterBankFailed when allocation fails or R or the slot count
// is unusable (nothing stays allocated).
int32_t vexo_aec_filter_bank_create(int32_t fft_size,
                                    int32_t hop_length,
                                    int32_t slot_count,
                                    VexoAecFilterBank* bank);
int32_t vexo_aec_filter_bank_free(VexoAecFilterBank* bank);
// Zeroes every history, overlap and the scratch; rotations keep counting.
int32_t vexo_aec_filter_bank_reset(VexoAecFilterBank* bank);

// R new samples into N / 2 + 1 bins through `slot`. Returns 0, or -1 for a
// slot outside the bank or a bank that was not created (nothing written).
int32_t vexo_aec_filter_bank_analysis(const float* samples,
                                      std::complex<float>* bins,
                                      int32_t slot,
                                      VexoAecFilterBank* bank);
// N / 2 + 1 bins into R output samples through `slot`; -1 as above.
int32_t vexo_aec_filter_bank_synthesis(const std::complex<float>* bins,
                                       float* samples,
                                       int32_t slot,
                                       VexoAecFilterBank* bank);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_FILTER_BANK_H_
