/*
 * Helpers shared by the classic noise suppressor's set-up, analysis and
 * gain sources.
 */
#ifndef VOICE_NS_NS_CORE_INTERNAL_H_
#define VOICE_NS_NS_CORE_INTERNAL_H_

#include "voice/ns/ns_core.h"

namespace nimbra {

// False (with one log line per process) when the state is null, not
// initialised, or the spectrum is missing.
bool NsCoreCheckFrame(const NsCoreState* state,
                      const float* power,
                      const char* function);

// Copies the bin count's powers into the state's scratch; negative and
// non-finite entries become 0 (one log line per process). Entries past the
// bin count stay 0.
const float* NsCoreSanitizePower(NsCoreState* state, const float* power);

}  // namespace nimbra

#endif  // VOICE_NS_NS_CORE_INTERNAL_H_
