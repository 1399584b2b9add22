/*
 * Validity checks of the effect core's function interface on its blocks,
 * buffer objects and properties, and the small routines beside them. The
 * checks read only the records they are given and never log; a null record
 * is simply not valid. Callers turn a failed check into their own result
 * code and log line.
 */
#ifndef EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_CHECKS_H_
#define EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_CHECKS_H_

#include <stdint.h>

#include "effects/peltra_interface/src/capi/peltra_core.h"

namespace peltra {

// True when the block exists, its count is not 0, its data pointer is not
// null and its dataType equals `type` (the interface passes 50, the buffer
// object).
bool PeltraCoreBlockValidFor(const PeltraCoreBlock* block, int32_t type);

// True when the buffer object exists, has channels and samples (its first two
// fields non-zero) and has its array of channel pointers.
bool PeltraCoreBufferValid(const PeltraCoreAudioBuffer* buffer);

// True when the two pairs of values are equal element by element; false when
// either pair is missing.
bool PeltraCoreSameFormat(const int32_t* first, const int32_t* second);

// True when `pointer` is null; `message` is not used.
bool PeltraCoreIsNull(const void* pointer, const char* message);

// True when the property exists, its data pointer is not null, its length is
// positive and its type and id (its first two fields) are not negative.
bool PeltraCorePropertyValid(const PeltraCoreProperty* property);

// Frees a buffer object the interface allocated: each non-null channel array
// (numberChannels of them), the array of channel pointers, then the object.
// A null object is nothing to free. Always 0.
int32_t PeltraCoreBufferRelease(PeltraCoreAudioBuffer* buffer);

// 100001 (missing or invalid) when `flag` is false, 100002 (unsupported)
// otherwise.
int32_t PeltraCoreErrorCodeFor(bool flag);

// Does nothing; always 0.
int32_t PeltraCoreNothingToDo();

}  // namespace peltra

#endif  // EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_CHECKS_H_
