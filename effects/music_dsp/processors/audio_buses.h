// The audio buses of a processor: named groups of input and output channels.
//
// `AudioBuses` holds a description fixed at construction (each bus's name,
// role and supported layouts) and the active configuration (each bus's
// layout now and whether it is active), valid for the description after
// construction and after every accepted `setActiveConfiguration`. In a
// processing block the buses of a side occupy consecutive channels in bus
// order, each as many as its configured layout has, active or not.
//
// The configuration is read on the rendering thread (views, channel counts:
// no allocation) and changed only by the thread that builds or loads the
// graph while the processor is not being rendered; there is no locking.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_BUSES_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_BUSES_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "effects/music_dsp/core/audio_buffer.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/processors/audio_channels_layout.h"

namespace Melodan::VuzezAVO::Processors {

enum class AudioBusType : int32_t {
  Main = 0,  // active in every configuration
  Aux = 1,   // may be switched off
};

struct AudioBusDescription {
  std::vector<AudioChannelsLayout>
      supportedAudioChannelsLayouts;  // first: default
  std::string name;
  AudioBusType type = AudioBusType::Main;
};

struct AudioBusConfiguration {
  AudioChannelsLayout audioChannelsLayout;
  bool isActive = false;
};

struct AudioBusesDescription {
  std::vector<AudioBusDescription> inputs;
  std::vector<AudioBusDescription> outputs;
};

struct AudioBusesConfiguration {
  std::vector<AudioBusConfiguration> inputs;
  std::vector<AudioBusConfiguration> outputs;
};

bool operator==(const AudioBusConfiguration& a, const AudioBusConfiguration& b);
bool operator==(const AudioBusesConfiguration& a,
                const AudioBusesConfiguration& b);

class IAudioBuses {
 public:
  virtual ~IAudioBuses() = default;
  virtual const AudioBusesDescription& getDescription() const = 0;
  virtual const AudioBusesConfiguration& getActiveConfiguration() const = 0;
  virtual bool isConfigurationValid(
      const AudioBusesConfiguration& configuration) const = 0;
  // False, and nothing changes, for a configuration that is not valid.
  virtual bool setActiveConfiguration(
      const AudioBusesConfiguration& configuration) = 0;
};

// What a bus of AudioBusesBuilder supports, its default layout and type, and
// whether it starts active.
enum class AudioBusKind : int32_t {
  MainMono = 0,
  MainStereo = 1,
  MainMonoOrStereo = 2,
  AuxMono = 3,
  AuxStereo = 4,
  AuxMonoOrStereo = 5,
};

enum class AudioBusesPreset : int32_t {
  InOutMonoOrStereo = 0,
  InOutStereo = 1,
};

class AudioBuses : public IAudioBuses {
 public:
  // Raise std::invalid_argument "Failed to construct AudioBuses:
  // AudioBusesConfiguration is not valid for AudioBusesDescription." when the
  // configuration is not valid for the description.
  AudioBuses(AudioBusesDescription description,
             AudioBusesConfiguration configuration);
  // Every bus takes its first supported layout and is active.
  explicit AudioBuses(AudioBusesDescription description);
  // std::runtime_error "Unrecognised AudioBusesPreset" for other values.
  explicit AudioBuses(AudioBusesPreset preset);
  AudioBuses(const AudioBuses&) = default;
  AudioBuses& operator=(const AudioBuses&) = default;

  const AudioBusesDescription& getDescription() const override {
    return description_;
  }
  const AudioBusesConfiguration& getActiveConfiguration() const override {
    return configuration_;
  }
  bool isConfigurationValid(
      const AudioBusesConfiguration& configuration) const override;
  bool setActiveConfiguration(
      const AudioBusesConfiguration& configuration) override;

 private:
  AudioBusesDescription description_;
  AudioBusesConfiguration configuration_;
};

class AudioBusesBuilder {
 public:
  AudioBusesBuilder& addInputBus(const std::string& name, AudioBusKind kind);
  AudioBusesBuilder& addOutputBus(const std::string& name, AudioBusKind kind);
  // Raises as the validating constructor does (a kind outside 0 to 5 has no
  // supported layout, so it always does).
  AudioBuses createAudioBuses() const;

 private:
  AudioBusesDescription description_;
  AudioBusesConfiguration configuration_;
};

// Sides: 0 inputs, any other value outputs.
int32_t getNumBuses(const IAudioBuses& buses, int32_t side);
// The channels of a bus inside a block: the block's channel pointers from the
// bus's first channel, the bus's channel count and the context's numSamples.
// The caller passes an existing bus index.
Core::AudioBufferView getBusView(const IAudioBuses& buses,
                                 Core::Block& block,
                                 int32_t side,
                                 int32_t busIndex);
// Input bus 0 of `input` adapted into output bus 0 of `output` (bypass).
void copyMainBus(const IAudioBuses& buses,
                 Core::Block& input,
                 Core::Block& output);
int32_t getNumInputBusChannels(const IAudioBuses& buses, int32_t busIndex);
int32_t getNumOutputBusChannels(const IAudioBuses& buses, int32_t busIndex);
// Active and inactive buses alike.
int32_t getTotalNumInputChannels(const IAudioBuses& buses);
int32_t getTotalNumOutputChannels(const IAudioBuses& buses);
// Sets the bus's layout to the standard layout of `numChannels` if the
// buses accept it; an index outside the side does nothing; a count outside 0
// to 8 raises the standard layout's std::runtime_error.
void setBusNumChannels(IAudioBuses& buses,
                       int32_t side,
                       int32_t busIndex,
                       int32_t numChannels);

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_BUSES_H_
