/*
 * PhaseVocoder: the speed and pitch core of the time-pitch modifier, on
 * channel-planar float audio.
 *
 * Every call consumes the analysis hop Ha of input samples per channel and
 * produces the fixed output hop H. Speed comes from Ha against H; pitch
 * from synthesising at the hop Hs and resampling those Hs samples linearly
 * back to H, so the pitch moves by Hs / H without changing the length.
 * Frames of N points (the smallest power of two not below 4 H) are windowed
 * by a periodic square-root Hann window for both analysis and overlap-add
 * synthesis. Phases advance per spectral peak (a bin above the power
 * threshold that dominates two bins on each side) and every bin takes the
 * rotation of the peak whose region it lies in (identity phase locking),
 * which keeps harmonics and transients coherent. The output lags the input
 * by N - H samples.
 *
 * Parameters (PhaseVocoderSetParam):
 *   0  time ratio r (output / input length), 0.5..2.0: Ha = nearest(H / r)
 *   1  pitch ratio p, 0.5..2.0: Hs = nearest(p H)
 *   2  speed s, 0.5..2.0: Ha = nearest(H s)
 *   3  pitch in semitones k, -12..12: as 1 with p = 2^(k / 12)
 *   4  amplitude scale x: power threshold = integer part of 1e-6 x^2
 * nearest() rounds halves away from zero. A refused value returns -1 and
 * keeps the old setting; numbers above 4 change nothing and return 0.
 *
 * Everything is allocated at creation, which returns null (logged) for no
 * channels, a hop of 0 or above kMaxHop, or a failed allocation; processing
 * allocates nothing. One forward and one inverse transform of N points per
 * channel per call. Not locked: one user at a time (the time-pitch modifier
 * serialises its calls).
 */
#ifndef VOICE_DSP_PHASE_VOCODER_H_
#define VOICE_DSP_PHASE_VOCODER_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

struct PhaseVocoder;

// Hops above this would need frames of more than 2^22 points.
constexpr size_t kPhaseVocoderMaxHop = size_t{1} << 20;

// A vocoder for `channels` channels and output hop `hop` (the time-pitch
// modifier passes rate / 100), with parameters 0 and 1 at 1.0 (Ha = Hs = H),
// threshold 0, history cleared. Null on refusal or allocation failure.
PhaseVocoder* PhaseVocoderCreate(size_t channels, size_t hop, float rate);
// Releases everything; null is ignored.
void PhaseVocoderFree(PhaseVocoder* vocoder);
// Clears the history of both short-time objects and all four spectrum sets;
// the next frame's phases start from a zero reference.
void PhaseVocoderReset(PhaseVocoder* vocoder);
int PhaseVocoderSetParam(PhaseVocoder* vocoder, uint32_t number, float value);
// 0: H / Ha; 1: Hs / H; 2: Ha / H; 3: 12 log2(Hs / H); 4: the stored scale;
// any other number (or a null vocoder) 0.
float PhaseVocoderGetParam(const PhaseVocoder* vocoder, uint32_t number);
// Ha and H; both 0 for a null vocoder.
void PhaseVocoderGetHops(const PhaseVocoder* vocoder,
                         size_t* input_hop,
                         size_t* output_hop);
// Consumes `input_count` (= Ha) samples of every input channel and writes
// `output_count` (= H) samples to every output channel; `output` may be
// `input`. 0, or -1 (nothing changed) for other counts or null arguments.
int PhaseVocoderProcess(PhaseVocoder* vocoder,
                        const float* const* input,
                        size_t input_count,
                        float* const* output,
                        size_t output_count);

// Read-back for tests and statistics.
size_t PhaseVocoderFrameLength(const PhaseVocoder* vocoder);
size_t PhaseVocoderSynthesisHop(const PhaseVocoder* vocoder);
float PhaseVocoderStep(const PhaseVocoder* vocoder);
uint64_t PhaseVocoderPowerThreshold(const PhaseVocoder* vocoder);
size_t PhaseVocoderMaxPeaks(const PhaseVocoder* vocoder);
// Peaks found in the last processed channel.
size_t PhaseVocoderPeakCount(const PhaseVocoder* vocoder);

// Test seam: the allocation `count` steps from now fails (0 fails the next
// one); a negative count turns failures off.
void PhaseVocoderFailAllocationForTesting(int64_t count);

}  // namespace nbr

#endif  // VOICE_DSP_PHASE_VOCODER_H_
