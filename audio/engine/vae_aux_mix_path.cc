#include "audio/engine/vae_aux_mix_path.h"

#include <algorithm>
#include <set>

#include "audio/va_audio_aux_manager.h"
#include "media_engine/nbr_buffer.h"
#include "voice/base/nbr_audio_frame.h"

namespace vexo {

namespace vae_aux_mix_path_internal {

// Adds the frame's samples (its own channel count must match) to `mix`.
void AddFrame(const nbr::NBRAudioFrame* frame,
              int32_t* mix,
              size_t samples_per_channel,
              size_t channels) {
  if (frame == nullptr || frame->muted() || frame->data() == nullptr ||
      frame->num_channels() != channels)
    return;
  const size_t count =
      std::min(samples_per_channel, frame->samples_per_channel()) * channels;
  const int16_t* data = frame->data();
  for (size_t i = 0; i < count; ++i)
    mix[i] += data[i];
}

bool MeantFor(const std::set<std::string>& names, const std::string& name) {
  return names.empty() || names.count(name) > 0;
}

}  // namespace vae_aux_mix_path_internal

VaeAuxMixPath::VaeAuxMixPath(nbr::VaeAuxManager* manager)
    : manager_(manager != nullptr ? manager : nbr::VaeAuxManager::instance()),
      publish_request_(std::make_unique<nbr::NBRAudioPullRequest>()),
      playout_(std::make_unique<nbr::NBRAudioFrame>()) {}

VaeAuxMixPath::~VaeAuxMixPath() = default;

size_t VaeAuxMixPath::PullPublish(uint32_t sample_rate, size_t channels) {
  // The previous cycle's units go back to the manager's pool first.
  publish_.clear();
  publish_request_->name_sets.clear();
  publish_channels_ = 0;
  if (channels < 1 || channels > 2 ||
      !nbr::NBRAudioFrame::IsStandardRate(static_cast<int32_t>(sample_rate)) ||
      manager_->stream_count() == 0)
    return 0;
  publish_request_->sample_rate = static_cast<int32_t>(sample_rate);
  publish_request_->channels = static_cast<int32_t>(channels);
  manager_->pull_publish_buffers(publish_, *publish_request_);
  publish_channels_ = channels;
  return publish_.size();
}

bool VaeAuxMixPath::HasPublishFor(const std::string& name) const {
  for (const std::set<std::string>& names : publish_request_->name_sets) {
    if (vae_aux_mix_path_internal::MeantFor(names, name))
      return true;
  }
  return false;
}

void VaeAuxMixPath::AddPublishTo(const std::string& name,
                                 int32_t* mix,
                                 size_t samples_per_channel,
                                 size_t channels) const {
  if (mix == nullptr || channels != publish_channels_)
    return;
  const std::vector<std::set<std::string>>& sets = publish_request_->name_sets;
  size_t n = 0;
  for (auto buffer = publish_.begin();
       buffer != publish_.end() && n < sets.size(); ++buffer, ++n) {
    if (!vae_aux_mix_path_internal::MeantFor(sets[n], name) ||
        (*buffer)->memories().empty())
      continue;
    vae_aux_mix_path_internal::AddFrame(
        nbr::NBRAudioFrameMemory::FrameOf((*buffer)->memory(0)), mix,
        samples_per_channel, channels);
  }
}

bool VaeAuxMixPath::AddPlayoutTo(int32_t* mix,
                                 size_t samples_per_channel,
                                 size_t channels,
                                 uint32_t sample_rate) {
  if (mix == nullptr || channels < 1 || channels > 2 ||
      !nbr::NBRAudioFrame::IsStandardRate(static_cast<int32_t>(sample_rate)) ||
      manager_->stream_count() == 0)
    return false;
  playout_->ResetWithoutMuting();
  playout_->set_sample_rate_hz(static_cast<int32_t>(sample_rate));
  playout_->set_num_channels(channels);
  if (manager_->mix_playout(playout_.get()) != 0)
    return false;
  vae_aux_mix_path_internal::AddFrame(playout_.get(), mix, samples_per_channel,
                                      channels);
  return true;
}

}  // namespace vexo
