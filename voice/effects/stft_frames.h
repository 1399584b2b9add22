/*
 * Short-time spectra for the time-pitch modifier: an FFT object that runs
 * through a class descriptor, the default real-FFT class on KISS FFT
 * (kiss_fftr / kiss_fftri), an analyser that turns successive hops of each
 * channel into windowed spectra, a synthesiser that turns spectra back into
 * audio by inverse FFT, windowing and overlap-add, and the overlap-add gain of
 * a window pair.
 *
 * Spectra hold n / 2 + 1 complex bins (interleaved float real and imaginary
 * parts) from 0 Hz to half the sample rate. Every buffer is allocated at
 * creation; processing allocates nothing. An object is used by one thread at
 * a time; the default class descriptor is a constant.
 *
 * KISS FFT has no real transform of odd size: an FFT object of odd (or
 * non-positive) size has no configuration, and running it writes zeros
 * (logged once). The analyser refuses a hop above its window length, and
 * creation refuses no channels, a window length of 0 or one above the FFT
 * size (null, logged).
 */
#ifndef VOICE_EFFECTS_STFT_FRAMES_H_
#define VOICE_EFFECTS_STFT_FRAMES_H_

#include <stddef.h>
#include <stdint.h>

struct kiss_fftr_state;

namespace nbr {

struct FftClass;

// Head of every FFT object: the class it belongs to.
struct FftObject {
  const FftClass* fft_class;
};

// A constant FFT class descriptor. Any operation may be absent.
struct FftClass {
  size_t object_size;  // at least sizeof(FftObject); the object starts there
  void (*init)(FftObject* object, int32_t size, int32_t inverse);
  void (*destroy)(FftObject* object);
  // Forward: size reals in, size / 2 + 1 complex bins out. Inverse: bins in,
  // size reals out.
  void (*run)(FftObject* object, const float* input, float* output);
};

// An object of the default class.
struct RealFftObject {
  FftObject base;
  kiss_fftr_state* config;  // null for sizes KISS FFT refuses
  int32_t size;
  int32_t inverse;
  float scale;  // 1 / size, applied by the inverse transform
};

// The default class, used whenever a caller passes no class.
extern const FftClass kRealFftClass;

// Allocates the class's object zero-filled, stores the class and runs its
// init operation. A null class means the default class.
FftObject* fft_object_create(const FftClass* fft_class,
                             int32_t size,
                             int32_t inverse);
// Runs the destroy operation and frees the object; null is ignored.
void fft_object_free(FftObject* object);
// Runs the run operation; a null object is ignored.
void fft_object_run(FftObject* object, const float* input, float* output);

// The default class's operations.
void real_fft_init(FftObject* object, int32_t size, int32_t inverse);
void real_fft_destroy(FftObject* object);
// Forward: unscaled kiss_fftr. Inverse: kiss_fftri times 1 / size. Without
// a configuration the output (bins or samples) is zeroed.
void real_fft_run(FftObject* object, const float* input, float* output);

struct StftAnalyzer;
struct StftSynthesizer;

// `window` (or null for none) holds `window_length` values and is copied.
StftAnalyzer* stft_analyzer_create(size_t channel_count,
                                   size_t fft_size,
                                   const float* window,
                                   size_t window_length,
                                   const FftClass* fft_class);
void stft_analyzer_free(StftAnalyzer* analyzer);
// Zeroes every channel's history.
void stft_analyzer_reset(StftAnalyzer* analyzer);
size_t stft_analyzer_bin_count(const StftAnalyzer* analyzer);

// For each channel: drops the oldest `hop` history samples, appends `hop`
// new ones from inputs[c], windows the history and writes its spectrum to
// spectra[c] (2 x bin count floats). Returns 0, or -1 (nothing changed) for
// null arguments or a hop above the window length.
int stft_analyzer_process(StftAnalyzer* analyzer,
                          const float* const* inputs,
                          size_t hop,
                          float* const* spectra);
// Like process, into the analyser's own spectra; writes re^2 + im^2 (power)
// or its square root (magnitude) of each bin to outputs[c] (bin count floats).
int stft_analyzer_power(StftAnalyzer* analyzer,
                        const float* const* inputs,
                        size_t hop,
                        float* const* outputs);
int stft_analyzer_magnitude(StftAnalyzer* analyzer,
                            const float* const* inputs,
                            size_t hop,
                            float* const* outputs);
// One-channel forms; an analyser of another channel count does nothing (-1).
int stft_analyzer_process_mono(StftAnalyzer* analyzer,
                               const float* input,
                               size_t hop,
                               float* spectrum);
int stft_analyzer_power_mono(StftAnalyzer* analyzer,
                             const float* input,
                             size_t hop,
                             float* output);
int stft_analyzer_magnitude_mono(StftAnalyzer* analyzer,
                                 const float* input,
                                 size_t hop,
                                 float* output);

StftSynthesizer* stft_synthesizer_create(size_t channel_count,
                                         size_t fft_size,
                                         const float* window,
                                         size_t window_length,
                                         const FftClass* fft_class);
void stft_synthesizer_free(StftSynthesizer* synthesizer);
// Zeroes every channel's overlap.
void stft_synthesizer_reset(StftSynthesizer* synthesizer);
void stft_synthesizer_set_scale(StftSynthesizer* synthesizer, float scale);

// Inverse FFT of spectra[c], window, overlap-add with the previous frame,
// and writes min(hop + 1, window length) samples to outputs[c]; the last one
// is the sample at the hop position, which the next call completes. Returns
// the number of samples written per channel, or -1 for null arguments.
int stft_synthesizer_process(StftSynthesizer* synthesizer,
                             const float* const* spectra,
                             float* const* outputs,
                             size_t hop);
// The same, writing exactly `hop` samples per channel; -1 for a hop above the
// window length.
int stft_synthesizer_process_exact(StftSynthesizer* synthesizer,
                                   const float* const* spectra,
                                   float* const* outputs,
                                   size_t hop);
// process_exact for a one-channel synthesiser; any other count does nothing.
int stft_synthesizer_process_mono(StftSynthesizer* synthesizer,
                                  const float* spectrum,
                                  float* output,
                                  size_t hop);

// hop / (sum over the first min(length_a, length_b) values of A x B, of the
// given window alone, or the count when neither is given); 1.0 when that
// count or that sum is 0.
float stft_window_gain(const float* window_a,
                       size_t length_a,
                       const float* window_b,
                       size_t length_b,
                       size_t hop);

}  // namespace nbr

#endif  // VOICE_EFFECTS_STFT_FRAMES_H_
