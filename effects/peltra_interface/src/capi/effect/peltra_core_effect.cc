#include "effects/peltra_interface/src/capi/effect/peltra_core_effect.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "effects/peltra_interface/src/capi/peltra_core_log.h"
#include "effects/vorpa/audio_buffer.h"
#include "effects/vorpa/effect_factory.h"
#include "effects/vorpa/named_audio_buffer.h"
#include "effects/vorpa/vorpa_log.h"

namespace peltra {

namespace {

const char* effectObjectNameOf(int32_t identify) {
  switch (identify) {
    case PeltraCoreIdentify_Effect_Aec:
      return "aec";
    case PeltraCoreIdentify_Effect_AecMicSelection:
      return "aec_mic_selection";
    case PeltraCoreIdentify_Effect_Agc:
      return "agc";
    case PeltraCoreIdentify_Effect_Rnnoise16k:
      return "rnnoise16k";
    case PeltraCoreIdentify_Effect_Rnnoise:
      return "rnnoise";
    default:
      return nullptr;
  }
}

bool isPlanarEffect(int32_t identify) {
  return identify >= PeltraCoreIdentify_Effect_Agc &&
         identify <= PeltraCoreIdentify_Effect_Reserved;
}

bool isEchoCancellation(int32_t identify) {
  return identify == PeltraCoreIdentify_Effect_Aec ||
         identify == PeltraCoreIdentify_Effect_AecMicSelection;
}

// A planar buffer the effect library can view: at most 32 channels, every
// channel array present, counts that fit its 32-bit fields.
bool viewableBuffer(const PeltraCoreAudioBuffer* buffer) {
  if (buffer == nullptr ||
      buffer->numberChannels >
          static_cast<uint32_t>(Vorpa::AudioBuffer2D::kMaximumChannels) ||
      buffer->numberSamples > static_cast<uint32_t>(INT32_MAX)) {
    return false;
  }
  if (buffer->numberChannels == 0)
    return true;
  if (buffer->channels == nullptr)
    return false;
  for (uint32_t c = 0; c < buffer->numberChannels; ++c) {
    if (buffer->channels[c] == nullptr && buffer->numberSamples != 0)
      return false;
  }
  return true;
}

// A new planar buffer of the given shape, zero-filled; freed by
// PeltraCoreBlockRelease.
PeltraCoreAudioBuffer* newAudioBuffer(uint32_t channels, uint32_t samples) {
  auto buffer = std::make_unique<PeltraCoreAudioBuffer>();
  buffer->numberChannels = channels;
  buffer->numberSamples = samples;
  buffer->reserved = 0;
  buffer->channels = new float*[channels == 0 ? 1 : channels]();
  try {
    for (uint32_t c = 0; c < channels; ++c)
      buffer->channels[c] = new float[samples == 0 ? 1 : samples]();
  } catch (...) {
    for (uint32_t c = 0; c < channels; ++c)
      delete[] buffer->channels[c];
    delete[] buffer->channels;
    throw;
  }
  return buffer.release();
}

void interleave(const PeltraCoreAudioBuffer& from, std::vector<float>* to) {
  const size_t channels = from.numberChannels;
  to->assign(channels * from.numberSamples, 0.0f);
  for (size_t c = 0; c < channels; ++c) {
    for (size_t j = 0; j < from.numberSamples; ++j)
      (*to)[c + channels * j] = from.channels[c][j];
  }
}

void deinterleave(const std::vector<float>& from,
                  uint32_t channels,
                  uint32_t samples,
                  float* const* to) {
  for (size_t c = 0; c < channels; ++c) {
    for (size_t j = 0; j < samples; ++j)
      to[c][j] = from[c + static_cast<size_t>(channels) * j];
  }
}

template <typename Function>
int32_t effectObjectGuarded(const char* routine, Function body) {
  try {
    return body();
  } catch (const std::exception& e) {
    PELTRA_CORE_LOG(Error, std::string(routine) + " failed: " + e.what());
  } catch (...) {
    PELTRA_CORE_LOG(Error, std::string(routine) + " failed");
  }
  return kPeltraCoreErrorMissingOrInvalid;
}

// The planar form up to the effect's processing; the master buffer is left
// in buffers[0].
int32_t runPlanarEffect(PeltraCoreEffect* effect,
                        const PeltraCoreBlock* in,
                        std::vector<Vorpa::NamedAudioBuffer>* buffers) {
  if (in->data == nullptr) {
    PELTRA_CORE_LOG(Error, "input buffer invalid");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (in->dataType != kPeltraCoreBlockAudioBuffer) {
    PELTRA_CORE_LOG(Error, "input data type wrong with [" +
                               std::to_string(in->dataType) + "]");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  const auto* input = static_cast<const PeltraCoreAudioBuffer*>(in->data);
  if (!viewableBuffer(input)) {
    PELTRA_CORE_LOG(Error, "input buffer invalid");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  buffers->emplace_back("master", input->channels,
                        static_cast<int32_t>(input->numberChannels),
                        static_cast<int32_t>(input->numberSamples));
  effect->effect->process(*buffers);
  if (buffers->empty() || (*buffers)[0].buffer() == nullptr) {
    PELTRA_CORE_LOG(Error, "process out put invalid ");
    return kPeltraCoreErrorNoOutputBuffer;
  }
  return 0;
}

struct EchoCancellationRun {
  std::vector<float> microphone;
  std::vector<float> reference;
  uint32_t channels = 0;
  uint32_t samples = 0;
};

// The echo-cancellation form up to the effect's processing.
int32_t runEchoCancellation(PeltraCoreEffect* effect,
                            const PeltraCoreBlock* in,
                            bool realtime,
                            EchoCancellationRun* run) {
  if (in->dataType != kPeltraCoreBlockAecInput) {
    PELTRA_CORE_LOG(Error, "input data type wrong with [" +
                               std::to_string(in->dataType) + "]");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (in->data == nullptr) {
    PELTRA_CORE_LOG(Error, "aceInput is null");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  const auto* input = static_cast<const PeltraCoreAecInput*>(in->data);
  if (input->reference == nullptr || input->microphone == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  const PeltraCoreAudioBuffer& reference = *input->reference;
  const PeltraCoreAudioBuffer& microphone = *input->microphone;
  if (reference.numberSamples != microphone.numberSamples ||
      reference.numberChannels != microphone.numberChannels) {
    if (realtime) {
      Vorpa::vorpaLog(Vorpa::kVorpaLogError,
                      "aec input ref different with mic");
    } else {
      PELTRA_CORE_LOG(Error, "aec input ref different with mic");
    }
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (!viewableBuffer(&reference) || !viewableBuffer(&microphone)) {
    PELTRA_CORE_LOG(Error, "input buffer invalid");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  run->channels = microphone.numberChannels;
  run->samples = microphone.numberSamples;
  interleave(microphone, &run->microphone);
  interleave(reference, &run->reference);
  const auto channels = static_cast<int32_t>(run->channels);
  const auto samples = static_cast<int32_t>(run->samples);
  std::vector<Vorpa::NamedAudioBuffer> buffers;
  buffers.emplace_back("master", run->microphone.data(), channels, samples);
  buffers.emplace_back("reference", run->reference.data(), channels, samples);
  effect->effect->process(buffers);
  return 0;
}

}  // namespace

PeltraCoreEffect::PeltraCoreEffect(std::shared_ptr<Vorpa::Effect> effect,
                                   int32_t identify)
    : effect(std::move(effect)), identify(identify) {}

PeltraCoreEffect::~PeltraCoreEffect() {
  PELTRA_CORE_LOG(Debug, "destruct peltra core effect");
}

int32_t PeltraCoreEffectCreate(PeltraCoreEffectRef* out,
                               PeltraCoreIdentify identify,
                               uint32_t sampleRate,
                               uint32_t numberChannels) {
  return effectObjectGuarded("PeltraCoreEffectCreate", [&]() -> int32_t {
    PELTRA_CORE_LOG(Debug,
                    "create effect id: " + std::to_string(identify) +
                        ", sample_rate: " + std::to_string(sampleRate) +
                        ", num_channel: " + std::to_string(numberChannels));
    if (identify == PeltraCoreIdentify_Effect_Reserved)
      return kPeltraCoreErrorUnsupported;
    std::shared_ptr<Vorpa::Effect> effect;
    const char* name = effectObjectNameOf(identify);
    if (name != nullptr) {
      // Counts above INT32_MAX reach the format checks as the negative
      // values they would be refused as.
      effect = Vorpa::createEffect(Vorpa::effectRegistry(), name,
                                   static_cast<int32_t>(sampleRate),
                                   static_cast<int32_t>(numberChannels));
    }
    if (!effect) {
      PELTRA_CORE_LOG(Error, "processor is null");
      return kPeltraCoreErrorMissingOrInvalid;
    }
    if (out == nullptr)
      return kPeltraCoreErrorMissingOrInvalid;
    const std::string effectName = effect->getName();
    *out = new PeltraCoreEffect(std::move(effect), identify);
    PELTRA_CORE_LOG(Debug, "create " + effectName + " successfully");
    return 0;
  });
}

int32_t PeltraCoreEffectSetProperty(PeltraCoreEffectRef effect,
                                    const PeltraCoreProperty* property) {
  if (effect == nullptr || property == nullptr) {
    PELTRA_CORE_LOG(Error, "handle is null");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return effectObjectGuarded("PeltraCoreEffectSetProperty", [&]() -> int32_t {
    PELTRA_CORE_LOG(Debug,
                    "id: " + std::to_string(property->id) +
                        ", type: " + std::to_string(property->type) +
                        ", date len: " + std::to_string(property->dataLength));
    if (property->id == PeltraCorePropertyId_EffectChannels) {
      // Two uint32 values; without them nothing is read.
      if (property->data == nullptr ||
          property->dataLength < 2 * sizeof(uint32_t)) {
        return kPeltraCoreErrorMissingOrInvalid;
      }
      uint32_t pair[2];
      std::memcpy(pair, property->data, sizeof(pair));
      effect->effect->setValuePair(pair[0], pair[1]);
      return 0;
    }
    if (property->id != PeltraCorePropertyId_RawOctets) {
      PELTRA_CORE_LOG(Error,
                      "can't support this id " + std::to_string(property->id));
      return kPeltraCoreErrorUnsupported;
    }
    if (property->data == nullptr)
      return kPeltraCoreErrorMissingOrInvalid;
    effect->effect->setDataBlock(property->data, property->dataLength);
    return 0;
  });
}

int32_t PeltraCoreEffectProcess(PeltraCoreEffectRef effect,
                                const PeltraCoreBlock* in,
                                PeltraCoreBlock* out) {
  if (effect == nullptr || in == nullptr || out == nullptr) {
    PELTRA_CORE_LOG(Error, "handle or inBlock or outBlock is null");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return effectObjectGuarded("PeltraCoreEffectProcess", [&]() -> int32_t {
    if (isPlanarEffect(effect->identify)) {
      std::vector<Vorpa::NamedAudioBuffer> buffers;
      const int32_t ran = runPlanarEffect(effect, in, &buffers);
      if (ran != 0)
        return ran;
      const Vorpa::AudioBuffer& master = *buffers[0].buffer();
      const auto channels =
          static_cast<uint32_t>(std::max(0, master.getNumChannels()));
      const auto samples =
          static_cast<uint32_t>(std::max(0, master.getNumSamples()));
      PeltraCoreAudioBuffer* result = newAudioBuffer(channels, samples);
      for (uint32_t c = 0; c < channels; ++c) {
        const Vorpa::ChannelView view =
            master.getChannel(static_cast<int32_t>(c));
        for (uint32_t j = 0; j < samples; ++j)
          result->channels[c][j] = view[j];
      }
      out->data = result;
      out->dataType = kPeltraCoreBlockAudioBuffer;
      out->count = 1;
      return 0;
    }
    if (isEchoCancellation(effect->identify)) {
      EchoCancellationRun run;
      const int32_t ran = runEchoCancellation(effect, in, false, &run);
      if (ran != 0)
        return ran;
      PeltraCoreAudioBuffer* result = newAudioBuffer(run.channels, run.samples);
      deinterleave(run.microphone, run.channels, run.samples, result->channels);
      out->dataType = kPeltraCoreBlockAudioBuffer;
      out->count = 1;
      out->data = result;
      return 0;
    }
    PELTRA_CORE_LOG(Error, "can't support this identify " +
                               std::to_string(effect->identify));
    return kPeltraCoreErrorMissingOrInvalid;
  });
}

int32_t PeltraCoreEffectRealtimeProcess(PeltraCoreEffectRef effect,
                                        const PeltraCoreBlock* in,
                                        PeltraCoreBlock* out) {
  if (effect == nullptr || in == nullptr || out == nullptr) {
    PELTRA_CORE_LOG(Error, "handle or inBlock or outBlock is null");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (out->data == nullptr) {
    PELTRA_CORE_LOG(Error, "outAudioBuffer is null");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  auto* output = static_cast<PeltraCoreAudioBuffer*>(out->data);
  return effectObjectGuarded(
      "PeltraCoreEffectRealtimeProcess", [&]() -> int32_t {
        if (isPlanarEffect(effect->identify)) {
          std::vector<Vorpa::NamedAudioBuffer> buffers;
          const int32_t ran = runPlanarEffect(effect, in, &buffers);
          if (ran != 0)
            return ran;
          const Vorpa::AudioBuffer& master = *buffers[0].buffer();
          const auto channels =
              static_cast<uint32_t>(std::max(0, master.getNumChannels()));
          const auto samples =
              static_cast<uint32_t>(std::max(0, master.getNumSamples()));
          if (output->numberChannels < channels ||
              output->numberSamples < samples ||
              (channels > 0 && !viewableBuffer(output))) {
            PELTRA_CORE_LOG(Error, "outAudioBuffer is insufficient");
            return kPeltraCoreErrorMissingOrInvalid;
          }
          for (uint32_t c = 0; c < channels; ++c) {
            const Vorpa::ChannelView from =
                master.getChannel(static_cast<int32_t>(c));
            const Vorpa::ChannelView to{output->channels[c], 1};
            for (uint32_t j = 0; j < samples; ++j)
              to[j] = from[j];
          }
          out->dataType = kPeltraCoreBlockAudioBuffer;
          out->count = 1;
          return 0;
        }
        if (isEchoCancellation(effect->identify)) {
          EchoCancellationRun run;
          const int32_t ran = runEchoCancellation(effect, in, true, &run);
          if (ran != 0)
            return ran;
          if (output->numberChannels < run.channels ||
              output->numberSamples < run.samples ||
              (run.channels > 0 && !viewableBuffer(output))) {
            PELTRA_CORE_LOG(Error, "outAudioBuffer is insufficient");
            return kPeltraCoreErrorMissingOrInvalid;
          }
          deinterleave(run.microphone, run.channels, run.samples,
                       output->channels);
          out->dataType = kPeltraCoreBlockAudioBuffer;
          out->count = 1;
          return 0;
        }
        PELTRA_CORE_LOG(Error, "can't support this identify " +
                                   std::to_string(effect->identify));
        return kPeltraCoreErrorMissingOrInvalid;
      });
}

int32_t PeltraCoreCreateAecMicSelection(PeltraCoreEffectRef* out,
                                        int32_t sampleRate,
                                        uint32_t numberChannels,
                                        const void* data,
                                        uint32_t dataLength) {
  if (sampleRate != 16000 && sampleRate != 44100) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError, "only 16k and 44.1k supported");
    return kPeltraCoreErrorEffectSampleRate;
  }
  if (numberChannels != 1 && numberChannels != 2) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError,
                    "only mono or stereo channel supported");
    return kPeltraCoreErrorEffectChannels;
  }
  return effectObjectGuarded(
      "PeltraCoreCreateAecMicSelection", [&]() -> int32_t {
        std::shared_ptr<Vorpa::Effect> effect = Vorpa::createEffect(
            Vorpa::effectRegistry(), "aec_mic_selection", sampleRate,
            static_cast<int32_t>(numberChannels));
        if (!effect)
          return kPeltraCoreErrorUnsupported;
        if (out == nullptr)
          return kPeltraCoreErrorMissingOrInvalid;
        auto record = std::make_unique<PeltraCoreEffect>(
            effect, PeltraCoreIdentify_Effect_AecMicSelection);
        effect->setDataBlock(data, dataLength);
        *out = record.release();
        return 0;
      });
}

int32_t PeltraCoreEffectDestroy(PeltraCoreEffectRef effect) {
  delete effect;
  return 0;
}

}  // namespace peltra
