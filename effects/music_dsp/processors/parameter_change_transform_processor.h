// The parameter change transform ("ParameterChangeTransform"): a
// control-rate processor that turns the parameter changes of its input block
// into changes of other parameters, each through a piecewise-linear curve.
// One input parameter may drive several outputs. No audio buses, no
// parameters.
//
// The table changes only through setState, which replaces it in place: the
// caller must not run setState while a block is processed on another thread.
// process never allocates (the output's change list has fixed capacity; a
// point that finds no room is dropped).
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_PARAMETER_CHANGE_TRANSFORM_PROCESSOR_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_PARAMETER_CHANGE_TRANSFORM_PROCESSOR_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/dsp/interpolation.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

struct ParameterTransform {
  int32_t outputParameterIndex;
  DSP::LinearlyInterpolatingMap transformCurve;
};

// Input parameter index to its transforms, in the order given.
using ParameterTransformTable =
    std::map<int32_t, std::vector<ParameterTransform>>;

// The table of a "transforms" value: an array's elements in order, an
// object's member values in key order, nothing for null, any other value
// one (malformed) element. Each element needs an integer
// "input_parameter_index" and a "transforms" list of objects with an integer
// "output_parameter_index" and a non-empty "transform_curve" of [input,
// output] number pairs (a repeated input keeps its first pair, a repeated
// input index its first entry). Raises the JSON library's errors,
// std::invalid_argument for a curve without points, a non-finite point or an
// index outside 32 bits.
ParameterTransformTable readParameterTransformTable(
    const nlohmann::json& transforms);
// The "transforms" value of a state: {} for an empty table.
nlohmann::json writeParameterTransformTable(
    const ParameterTransformTable& table);

class ParameterChangeTransformProcessor : public IProcessor {
 public:
  ParameterChangeTransformProcessor() : audioBuses_(AudioBusesDescription()) {}
  explicit ParameterChangeTransformProcessor(ParameterTransformTable table)
      : table_(std::move(table)), audioBuses_(AudioBusesDescription()) {}

  void prepare(int32_t, double) override {}
  void reset() override {}
  void process(Core::Block& input, Core::Block& output) override;
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return audioBuses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "ParameterChangeTransform"; }
  Parameters& getParameters() override { return parameters_; }
  // {"transforms":...,"version":"13.0.0"}; no "parameters".
  Core::StateData getState() const override;
  // False, and the table stays, for text that does not parse or upgrade and
  // for a malformed table; a state without "transforms" empties the table.
  bool setState(const Core::StateData& state) override;

  const ParameterTransformTable& table() const { return table_; }

 private:
  Parameters parameters_;
  ParameterTransformTable table_;
  AudioBuses audioBuses_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_PARAMETER_CHANGE_TRANSFORM_PROCESSOR_H_
