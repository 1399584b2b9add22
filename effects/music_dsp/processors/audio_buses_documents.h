// The JSON documents in which processor buses are stored: the configuration
// document (a graph's "processor_audio_buses_configuration"), the
// description document, the full bus document (both), and the short bus list
// kept in processor states. Writers give objects whose members print in
// ascending key order; readers raise the JSON library's parse, type and
// out-of-range errors for malformed documents, the layouts' out-of-range
// error for unknown channel names, and the validating constructor's
// std::invalid_argument; nothing partly built is left behind.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_BUSES_DOCUMENTS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_BUSES_DOCUMENTS_H_

#include <string>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/processors/audio_buses.h"

namespace Melodan::VuzezAVO::Processors {

// {"inputs": [...], "outputs": [...]} of {"audio_channels_layout",
// "is_active"} objects.
nlohmann::json writeAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration);
AudioBusesConfiguration readAudioBusesConfiguration(
    const nlohmann::json& document);

// {"inputs": [...], "outputs": [...]} of {"name",
// "supported_audio_channels_layouts", "type"} objects; a "type" other than
// the string "Aux" reads as Main.
nlohmann::json writeAudioBusesDescription(
    const AudioBusesDescription& description);
AudioBusesDescription readAudioBusesDescription(const nlohmann::json& document);

// {"active_configuration": ..., "description": ...}.
nlohmann::json writeAudioBusesDocument(const IAudioBuses& buses);
AudioBuses parseAudioBusesDocument(const std::string& text);

// {"inputs": [...], "outputs": [...]}, each bus an array of layout texts (or,
// when read, a single layout text). Buses read are named "Input Bus <k>" and
// "Output Bus <k>", are Main and take their first layout.
AudioBuses parseAudioBusesList(const std::string& text);
std::string writeAudioBusesList(const AudioBusesDescription& description);

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_BUSES_DOCUMENTS_H_
