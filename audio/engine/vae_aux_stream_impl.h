/*
 * An aux stream (a file or PCM source mixed into capture and playback). So
 * far it has its id, its name, its options and its started state; there is
 * no aux source behind it yet, so it never starts.
 */
#ifndef AUDIO_ENGINE_VAE_AUX_STREAM_IMPL_H_
#define AUDIO_ENGINE_VAE_AUX_STREAM_IMPL_H_

#include <stdint.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/media/vae_audio_types.h"

namespace vexo {

class VexoAudioAuxStreamImpl {
 public:
  VexoAudioAuxStreamImpl(int32_t id, std::string name)
      : id_(id), name_(std::move(name)) {}
  virtual ~VexoAudioAuxStreamImpl() = default;

  int32_t get_id() const { return id_; }
  const std::string& get_name() const { return name_; }
  // -1 with a "not available" line: there is no aux source behind it yet.
  int32_t start_stream();
  int32_t stop_stream();
  bool started() const;
  // The source's options (20002: mixed into the playout; 20011: media mode
  // wanted). Stored as given until the source takes them.
  int32_t set_value(int32_t key, const VaeValue& value);
  std::optional<VaeValue> value(int32_t key) const;

 private:
  const int32_t id_;
  const std::string name_;
  mutable std::mutex mutex_;
  bool started_ = false;
  std::map<int32_t, VaeValue> values_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUX_STREAM_IMPL_H_
