#include "effects/peltra_interface/src/capi/peltra_core_checks.h"

namespace peltra {

bool PeltraCoreBlockValidFor(const PeltraCoreBlock* block, int32_t type) {
  return block != nullptr && block->count != 0 && block->data != nullptr &&
         block->dataType == type;
}

bool PeltraCoreBufferValid(const PeltraCoreAudioBuffer* buffer) {
  // Channel and sample counts alone would let a caller walk a missing
  // pointer array.
  return buffer != nullptr && buffer->numberChannels != 0 &&
         buffer->numberSamples != 0 && buffer->channels != nullptr;
}

bool PeltraCoreSameFormat(const int32_t* first, const int32_t* second) {
  if (first == nullptr || second == nullptr)
    return false;
  return first[0] == second[0] && first[1] == second[1];
}

bool PeltraCoreIsNull(const void* pointer, const char* /*message*/) {
  return pointer == nullptr;
}

bool PeltraCorePropertyValid(const PeltraCoreProperty* property) {
  return property != nullptr && property->data != nullptr &&
         property->dataLength > 0 && property->type >= 0 && property->id >= 0;
}

int32_t PeltraCoreBufferRelease(PeltraCoreAudioBuffer* buffer) {
  if (buffer == nullptr)
    return 0;
  if (buffer->channels != nullptr) {
    for (uint32_t c = 0; c < buffer->numberChannels; ++c)
      delete[] buffer->channels[c];
    delete[] buffer->channels;
  }
  delete buffer;
  return 0;
}

int32_t PeltraCoreErrorCodeFor(bool flag) {
  return flag ? kPeltraCoreErrorUnsupported : kPeltraCoreErrorMissingOrInvalid;
}

int32_t PeltraCoreNothingToDo() {
  return 0;
}

}  // namespace peltra
