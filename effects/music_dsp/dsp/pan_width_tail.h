// Small stereo and echo helpers of the music DSP library: the equal-power pan
// law read from a sine table, a mid/side width control and the length of a
// feedback echo tail. Pure functions, usable from any thread.
#ifndef EFFECTS_MUSIC_DSP_DSP_PAN_WIDTH_TAIL_H_
#define EFFECTS_MUSIC_DSP_DSP_PAN_WIDTH_TAIL_H_

#include <cstdint>
#include <utility>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

// (left, right) gains for a pan position (0 left, 1 right; clamped, NaN as
// 0): about sqrt(2) cos(pi p / 2) and sqrt(2) sin(pi p / 2), 1 and 1 at the
// centre.
std::pair<float, float> equalPowerPan(float pan);

// Mid scaled by clamp(2 - w, 0, 1), side by clamp(w, 0, 1): 1 keeps the
// pair, 0 gives mono, 2 the side signal only.
std::pair<float, float> applyStereoWidth(std::pair<float, float> leftRight,
                                         float width);

// Samples until repeats of a delay with feedback gain g fall below the
// threshold: int((log10(10^(T/20)) / log10(|g|) + 1) * delay). A gain of 0
// gives the delay; gains of magnitude 1 or more, non-finite gains and results
// beyond the int range give 2147483647.
int32_t echoTailLength(int32_t delaySamples, float feedback, float thresholdDb);

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_PAN_WIDTH_TAIL_H_
