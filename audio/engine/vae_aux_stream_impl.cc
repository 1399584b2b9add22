#include "audio/engine/vae_aux_stream_impl.h"

#include "base/engine/not_available.h"

namespace vexo {

int32_t VexoAudioAuxStreamImpl::start_stream() {
  return NotAvailable<int32_t>("audio aux stream", "start_stream");
}

int32_t VexoAudioAuxStreamImpl::stop_stream() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_)
    return -1;
  started_ = false;
  return 0;
}

bool VexoAudioAuxStreamImpl::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

int32_t VexoAudioAuxStreamImpl::set_value(int32_t key, const VaeValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.erase(key);
  values_.emplace(key, value);
  return 0;
}

std::optional<VaeValue> VexoAudioAuxStreamImpl::value(int32_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

}  // namespace vexo
