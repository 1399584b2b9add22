// Upgrades of state documents to the current state version.
//
// A reader never interprets an older document directly: it makes a
// `StateTransformList` (upgrade steps keyed by the version that introduced
// them), applies it, and reads the result, which always carries "version"
// "13.0.0". Nothing here catches: every failure reaches the reader as an
// exception (Version::parse's invalid-argument error, the JSON library's
// parse, type and iterator errors, or a transform's own).
#ifndef EFFECTS_MUSIC_DSP_CORE_STATE_TRANSFORMS_H_
#define EFFECTS_MUSIC_DSP_CORE_STATE_TRANSFORMS_H_

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/core/version.h"

namespace Melodan::VuzezAVO::Core {

using StateTransform = std::function<void(nlohmann::json&)>;
// Entries of equal version keep their order of addition.
using StateTransformList = std::multimap<Version, StateTransform>;

// Parses `version` (raising as Version::parse does, the list unchanged) and
// adds the transform after every entry of equal version.
StateTransformList& addStateTransform(StateTransformList& list,
                                      const std::string& version,
                                      StateTransform transform);

// Runs, in ascending version order, every transform whose version is greater
// than the document's ("version" member, or 0.0.0 without one), then sets
// "version" to "13.0.0" whatever the document's version was.
nlohmann::json applyStateTransforms(const StateTransformList& list,
                                    nlohmann::json document);

// The same on state octets: strict parse (no octets is a parse error), upgrade,
// compact text.
StateData applyStateTransformsToOctets(const StateTransformList& list,
                                       const StateData& octets);

namespace StateTransforms {

// Converts the string values of documents written before 13.0.0 into typed
// values everywhere except under "parameters" and "version".
StateTransform updateNonParametersFormatToV13();

}  // namespace StateTransforms

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_STATE_TRANSFORMS_H_
