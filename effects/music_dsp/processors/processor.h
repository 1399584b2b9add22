// The interface of every music DSP processor and the state, settings and
// parameter-change handling they share.
//
// A processor turns one input Block into one output Block. Calling order:
// construction (default parameters and buses), optionally setState and
// setAudioBusesConfiguration, prepare before the first process and whenever
// the rate or block size changes, then process once per block (reset between
// blocks when the stream restarts). Parameter values are the only part that
// another thread may change while the processor renders.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/processors/audio_buses.h"
#include "effects/music_dsp/processors/parameter.h"

namespace Melodan::VuzezAVO::Processors {

class IProcessor {
 public:
  virtual ~IProcessor() = default;
  virtual void prepare(int32_t maximumBlockSize, double sampleRate) = 0;
  virtual void reset() = 0;
  virtual void process(Core::Block& input, Core::Block& output) = 0;
  virtual int32_t getLatencySamples() const = 0;
  virtual int32_t getTailSamples() const = 0;
  virtual const IAudioBuses& getAudioBuses() const = 0;
  virtual bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) = 0;
  virtual std::string getName() const = 0;
  virtual Parameters& getParameters() = 0;
  virtual Core::StateData getState() const = 0;
  virtual bool setState(const Core::StateData& state) = 0;
};

// {"parameters":{...values by name...},"version":"13.0.0"} as compact text.
Core::StateData getBaseState(const Parameters& parameters);
// Upgrades `state` in place (list form and texts to typed values, "version"
// to 13.0.0), then sets the parameters named under "parameters". False, never
// an exception, for text that does not parse, a failing upgrade, a document
// that is not an object or has no "parameters", and values that do not
// convert (parameters set before the failing one keep their new values).
bool setBaseState(Core::StateData& state, Parameters& parameters);

// The same two under the names the processors use; the caller's state data
// is copied before it is upgraded.
inline Core::StateData createParametersState(const Parameters& parameters) {
  return getBaseState(parameters);
}
inline bool setParametersFromState(const Core::StateData& state,
                                   Parameters& parameters) {
  Core::StateData copy = state;
  return setBaseState(copy, parameters);
}

// Block rate: every change entry of a valid index sets its parameter to the
// entry's last point (clamped). Raises std::out_of_range for an entry
// without points.
inline void applyLastParameterChanges(Parameters& parameters,
                                      const Core::ParameterChanges& changes) {
  parameters.applyParameterChanges(changes);
}

// Sets parameters by name from a JSON object text: the values become one
// change each at sample 0, delivered through prepare(1, 44100), one process
// of a two-channel one-sample block pair at tempo 120, and prepare(1, 44100)
// again. Raises the JSON parse error for bad text and std::invalid_argument
// "Unable to set parameter with name \"<name>\" to value <text>" for a value
// its parameter cannot read; nothing reaches the processor in either case.
void applyParameterSettings(IProcessor& processor, const std::string& settings);
inline void setParametersByName(IProcessor& processor,
                                const std::string& settings) {
  applyParameterSettings(processor, settings);
}

// The first parameter of that exact name, or null.
Parameter* findParameterByName(IProcessor& processor, const std::string& name);
// Its index, or -1 when no parameter has the name.
int32_t getParameterIndexByName(IProcessor& processor, const std::string& name);

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_H_
