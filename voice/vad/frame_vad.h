/*
 * FrameVad: decides for each 10, 20 or 30 ms frame of int16 audio whether it
 * holds speech. Works in fixed point on an 8 kHz version of the frame: six
 * sub-band log energies between 80 Hz and 4 kHz are compared with a
 * two-Gaussian speech model and a two-Gaussian noise model per band, both of
 * which adapt to the signal; a hang-over keeps the decision up for a few
 * frames after speech. Four modes (0 quality, 1 low bit rate, 2 aggressive,
 * 3 very aggressive) set the thresholds.
 *
 * Lifecycle: Create, Init, optionally SetMode, Process per frame, Free. One
 * instance belongs to one stream and one thread at a time.
 *
 * Until the fixed-point 48 to 8 kHz resampler of the voice library lands,
 * Process refuses 48 kHz frames (-1, logged once as not available); 8, 16 and
 * 32 kHz frames are whole.
 */
#ifndef VOICE_VAD_FRAME_VAD_H_
#define VOICE_VAD_FRAME_VAD_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

constexpr int kFrameVadBands = 6;
constexpr int kFrameVadGaussians = 2;
constexpr int kFrameVadTableSize = kFrameVadBands * kFrameVadGaussians;
constexpr int kFrameVadInitialisedMark = 42;

struct FrameVad {
  // A new instance, not yet initialised. Makes sure the voice library's
  // kernel table is filled.
  static FrameVad* Create();
  static void Free(FrameVad* vad);
  // 0, or -1 for no instance.
  static int Init(FrameVad* vad);
  // 0; -1 (thresholds kept) for no instance, one not initialised, or a mode
  // outside 0..3.
  static int SetMode(FrameVad* vad, int mode);
  // 1 speech, 0 not speech; -1 for no instance or samples, one not
  // initialised, a rate other than 8000, 16000, 32000 or 48000, or a length
  // that is not 10, 20 or 30 ms at that rate.
  static int Process(FrameVad* vad,
                     int sample_rate,
                     const int16_t* samples,
                     size_t length);
  // 0 when Process takes the pair, else -1.
  static int ValidRateAndFrameLength(int sample_rate, size_t length);

  // The last decision of the 8 kHz path: 0, 1, or 2 + the hang-over left.
  int last_decision() const { return vad; }

  int16_t vad;
  int32_t downsampling_filter_states[4];
  int16_t noise_means[kFrameVadTableSize];
  int16_t speech_means[kFrameVadTableSize];
  int16_t noise_stds[kFrameVadTableSize];
  int16_t speech_stds[kFrameVadTableSize];
  int32_t frame_counter;
  int16_t over_hang;
  int16_t num_of_speech;
  // Per band 16 smallest recent features (ascending) and their ages.
  int16_t index_vector[16 * kFrameVadBands];
  int16_t low_value_vector[16 * kFrameVadBands];
  int16_t mean_value[kFrameVadBands];
  int16_t upper_state[5];
  int16_t lower_state[5];
  int16_t hp_filter_state[4];
  // Per frame length 10, 20, 30 ms.
  int16_t over_hang_max_1[3];
  int16_t over_hang_max_2[3];
  int16_t individual[3];
  int16_t total[3];
  int init_flag;
};

// The by-two down-sampler of the detector (two all-pass branches), from n
// input samples to n / 2; `state` holds the two branch states.
void VadDownsampleBy2(const int16_t* in,
                      size_t n,
                      int16_t* out,
                      int32_t* state);

// The Q20 likelihood of a Q4 feature under a Gaussian of Q7 mean and
// deviation; `delta` gets (x - mean) / deviation^2 in Q11.
int32_t FrameVadGaussianProbability(int16_t input,
                                    int16_t mean,
                                    int16_t std,
                                    int16_t* delta);

}  // namespace nbr

#endif  // VOICE_VAD_FRAME_VAD_H_
