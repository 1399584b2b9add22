/*
 * Channel remix routines: change the channel count of interleaved frames
 * without changing the sample rate. A frame is one sample of every channel,
 * in channel order (0 left, 1 right, then 2 and 3); every down-mix keeps the
 * frame count.
 *
 * 16-bit down-mix sums are formed in 32 bits and shifted arithmetically, so
 * they never overflow (and round towards minus infinity). Float samples are
 * in the 16-bit scale (full scale about +-32767).
 *
 * Every routine writes only what its result or rule says; a null pointer or
 * a frame count of 0 writes nothing. Stateless; any thread.
 */
#ifndef VOICE_SIGNAL_CHANNEL_REMIX_H_
#define VOICE_SIGNAL_CHANNEL_REMIX_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

// Up-mix from `in_channels` to `out_channels` (0 < in < out): mono becomes
// left = right = mono with channels 2.. silent; wider inputs keep their
// channels and the added ones are silent. Works from the last frame
// backwards, so `destination` may be `source` itself when it has room for
// frames x out_channels samples and the input is mono or out_channels >=
// 2 x in_channels. Returns frames x out_channels, or 0 (nothing written)
// for other channel counts, a null pointer or no frames.
size_t RemixUpmix16(const int16_t* source,
                    size_t in_channels,
                    int16_t* destination,
                    size_t out_channels,
                    size_t frames);
// The same from float samples, each rounded to nearest (halves away from
// minus infinity) and saturated to -32768..32767.
size_t RemixUpmixFloatTo16(const float* source,
                           size_t in_channels,
                           int16_t* destination,
                           size_t out_channels,
                           size_t frames);

// 2 -> 1: the mean of the pair (or the left sample when `left_only`);
// 4 -> 2: the means of channels 0+1 and 2+3; 4 -> 1: the mean of all four.
// Other pairs of counts write nothing.
void RemixDownmix16(const int16_t* source,
                    size_t in_channels,
                    size_t frames,
                    size_t out_channels,
                    int16_t* destination,
                    bool left_only);
void RemixDownmixFloat(const float* source,
                       size_t in_channels,
                       size_t frames,
                       size_t out_channels,
                       float* destination,
                       bool left_only);

// destination[i] = channel `index` (0 or 1) of stereo frame i; an index of
// 2 or more writes nothing.
void RemixPickChannel16(const int16_t* source,
                        size_t frames,
                        int16_t* destination,
                        size_t index);

// The fixed layouts of RemixDownmix16 / RemixDownmixFloat.
void RemixStereoToMono16(const int16_t* source,
                         size_t frames,
                         int16_t* destination,
                         bool left_only);
void RemixStereoToMonoFloat(const float* source,
                            size_t frames,
                            float* destination,
                            bool left_only);
void RemixQuadToStereo16(const int16_t* source,
                         size_t frames,
                         int16_t* destination);
void RemixQuadToStereoFloat(const float* source,
                            size_t frames,
                            float* destination);
void RemixQuadToMono16(const int16_t* source,
                       size_t frames,
                       int16_t* destination);
void RemixQuadToMonoFloat(const float* source,
                          size_t frames,
                          float* destination);

}  // namespace nbr

#endif  // VOICE_SIGNAL_CHANNEL_REMIX_H_
