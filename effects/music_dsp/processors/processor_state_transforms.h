// Upgrade steps for the "parameters" member of processor state documents.
//
// Before 12.0.0 "parameters" was a list of {"name", "plain_value"} objects,
// from 12.0.0 an object of value texts, from 13.0.0 an object of typed JSON
// values. A reader registers these steps under the versions that introduced
// them (Core::addStateTransform) and upgrades the document before reading
// it. A step raises on a document it cannot read, which fails the load.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_STATE_TRANSFORMS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_STATE_TRANSFORMS_H_

#include <string>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/processors/parameter.h"

namespace Melodan::VuzezAVO::Processors::StateTransforms {

// List form to texts: each element's "plain_value" (a number, or a text read
// as one; NaN refused) is floored for Int and Choice parameters, set on a copy
// of the named parameter and stored as that copy's value text. An element
// that is not an object or lacks "name" or "plain_value" is malformed
// (std::invalid_argument); a name no parameter has raises std::out_of_range.
Core::StateTransform updateParametersFormatToV12(const Parameters& parameters);
// Texts to typed values (Core::convertStringsToTypedValues).
Core::StateTransform updateParametersFormatToV13();
// Adds "parameters"[name] = oldDefaultText when the member is missing.
Core::StateTransform rememberOldDefaultParameter(
    const std::string& name,
    const std::string& oldDefaultText);

}  // namespace Melodan::VuzezAVO::Processors::StateTransforms

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_STATE_TRANSFORMS_H_
