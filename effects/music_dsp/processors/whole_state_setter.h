// The common state setter, all or nothing: the stored parameters are read
// into a copy of the list first, and only a state that reads completely
// reaches the processor's own parameters. setBaseState alone keeps the
// parameters set before a failing one, so a refused state would leave a
// processor half changed.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_WHOLE_STATE_SETTER_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_WHOLE_STATE_SETTER_H_

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

// False, with `parameters` unchanged, when setBaseState refuses the state.
// Allocates (the copy); runs on a control thread.
inline bool setWholeBaseState(const Core::StateData& state,
                              Parameters& parameters) {
  Core::StateData copy = state;
  Parameters scratch = parameters;
  if (!setBaseState(copy, scratch)) {
    return false;
  }
  for (size_t i = 0; i < scratch.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    parameters.at(index).setNormalisedValue(
        scratch.at(index).getNormalisedValue());
  }
  return true;
}

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_WHOLE_STATE_SETTER_H_
