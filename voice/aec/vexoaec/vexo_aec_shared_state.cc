#include "voice/aec/vexoaec/vexo_aec_shared_state.h"

#include <string.h>

#include <new>

#include "voice/base/voice_log.h"

namespace nbr {

int32_t vexo_aec_shared_state_create(int32_t sample_rate_hz,
                                     VexoAecSharedState* shared) {
  if (shared == nullptr)
    return -1;
  *shared = VexoAecSharedState();
  const int32_t fft_size = sample_rate_hz == 16000 ? 320 : 960;
  shared->bin_values.reset(new (std::nothrow) int32_t[fft_size / 2 + 1]());
  if (!shared->bin_values) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][VexoAecSharedState][::%s] allocation failed",
        nimbra::kVoiceLogModule, "vexo_aec_shared_state_create");
    return -1;
  }
  shared->fft_size = fft_size;
  return 0;
}

int32_t vexo_aec_shared_state_reset(VexoAecSharedState* shared) {
  if (shared == nullptr || !shared->bin_values)
    return -1;
  shared->previous_delay = 0;
  shared->current_delay = 0;
  shared->reserved = 0;
  memset(shared->bin_values.get(), 0,
         (shared->fft_size / 2 + 1) * sizeof(int32_t));
  return 0;
}

int32_t vexo_aec_shared_state_free(VexoAecSharedState* shared) {
  if (shared != nullptr)
    shared->bin_values.reset();
  return 0;
}

}  // namespace nbr
