// Builds processors by name: by name alone, by name and a build-settings
// document, or by name and stored state. Every failure is an exception and
// no partly built processor is returned.
//
// "Gain", "GainAndPan", "Chorus", "Compressor", "Echo", "Equaliser",
// "Filter", "Gate" and "NonInteractive::FilterbankVocoder" build their
// processors. The other names of the table build a pass-through stand-in until
// their processors exist: mono or stereo buses, no parameters, the common state
// document, and a process that copies the main input bus to the main output
// bus; the first build of each such name is reported through the "not
// available" log line.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_FACTORY_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_FACTORY_H_

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/file/local_file_loader.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Processors {

// Empty text is an empty object; otherwise a strict parse, and a
// "parameters" member that is not an object raises std::invalid_argument.
nlohmann::json parseBuildSettings(const std::string& text);

class ProcessorFactory {
 public:
  using Loader = std::shared_ptr<File::IResourceLoader>;

  // std::invalid_argument "ProcessorFactory::build: no processor exists with
  // name `<name>`" for a name outside the table.
  static std::shared_ptr<IProcessor> defaultConstruct(const std::string& name,
                                                      Loader loader);
  // Null for "Vst3Plugin"; "parameters" applied as settings by name.
  static std::shared_ptr<IProcessor> build(const std::string& name,
                                           const std::string& buildSettings,
                                           Loader loader);
  // std::invalid_argument when the processor refuses the state.
  static std::shared_ptr<IProcessor> build(const std::string& name,
                                           const Core::StateData& state,
                                           Loader loader);

  static std::shared_ptr<IProcessor> defaultConstruct(
      std::string name,
      const std::vector<std::string>& searchPaths);
  static std::shared_ptr<IProcessor> build(
      std::string name,
      std::string buildSettings,
      const std::vector<std::string>& searchPaths);
  static std::shared_ptr<IProcessor> build(
      std::string name,
      Core::StateData state,
      const std::vector<std::string>& searchPaths);
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_FACTORY_H_
