#include "audio/node/nbr_audio_decoder_node.h"

#include <algorithm>

#include "media_engine/audio_jitter_buffer/audio_payload_inspector.h"
#include "media_engine/nbr_memory.h"

namespace nbr {

NBRNetAudioDecoderNode::NBRNetAudioDecoderNode(int32_t sample_rate_hz)
    : sample_rate_hz_(sample_rate_hz > 0 ? sample_rate_hz : 48000),
      samples_per_10ms_(static_cast<uint32_t>(sample_rate_hz_ / 100)) {}

int32_t NBRNetAudioDecoderNode::FrameSamples(const NBRBuffer& buffer) const {
  const NBREncodedAudioInfo* info = buffer.encoded_audio_info();
  if (!info || buffer.memories().empty())
    return 0;
  const NBRCpuMemory* block = buffer.memory(0)->as_cpu_memory();
  if (!block || !block->data())
    return 0;
  AudioCodecShape shape;
  shape.codec_id = info->codec_id;
  shape.sample_rate_hz = info->sample_rate;
  shape.channels = info->channels;
  // The first frame's samples; the others are copies of earlier audio.
  const int32_t first_size = info->csrc_count > 0
                                 ? static_cast<int32_t>(info->csrcs[0])
                                 : static_cast<int32_t>(block->size());
  const int32_t size =
      std::min<int32_t>(first_size, static_cast<int32_t>(block->size()));
  int32_t samples = PacketDuration(shape, block->data(), size,
                                   info->second_flag != 0, payload_extensions_);
  if (samples > 0 && info->sample_rate > 0 &&
      info->sample_rate != sample_rate_hz_) {
    samples = static_cast<int32_t>(static_cast<int64_t>(samples) *
                                   sample_rate_hz_ / info->sample_rate);
  }
  return samples;
}

void NBRNetAudioDecoderNode::Play(uint32_t samples) {
  // The output takes 10 ms from the sync buffer; what is missing is
  // concealed.
  const uint32_t from_buffer = std::min(samples, sync_buffer_samples_);
  sync_buffer_samples_ -= from_buffer;
  counters_.played_samples += samples;
  counters_.concealed_samples += samples - from_buffer;
}

int32_t NBRNetAudioDecoderNode::Pull(std::unique_ptr<NBRBuffer>* frame) {
  ++counters_.pulls;
  AudioPullRequest request;
  request.payload_extensions = payload_extensions_;
  request.dtx = dtx_;
  request.sync_buffer_samples = sync_buffer_samples_;
  request.target_timestamp = target_timestamp_;
  request.time_stretch_samples = time_stretch_samples_;
  request.decoder_frame_samples = decoder_frame_samples_;
  request.noise_samples = noise_samples_;
  time_stretch_samples_ = 0;

  std::unique_ptr<NBRBuffer> buffer;
  const int32_t result =
      source_ ? source_->GetAudio(nullptr, &buffer, &request) : 1001;
  if (result != 0) {
    ++counters_.no_audio_pulls;
    Play(samples_per_10ms_);
    return result;
  }
  last_operation_ = request.operation;
  const int32_t op = request.operation;
  if (buffer) {
    const int32_t d = FrameSamples(*buffer);
    const uint32_t samples =
        d > 0 ? static_cast<uint32_t>(d) : 2 * samples_per_10ms_;
    decoder_frame_samples_ = samples;
    ++counters_.frames;
    counters_.decoded_samples += samples;
    const NBREncodedAudioInfo* info = buffer->encoded_audio_info();
    target_timestamp_ = info->rtp_timestamp + samples;
    noise_samples_ = 0;
    uint32_t added = samples;
    if (op == Accelerate &&
        sync_buffer_samples_ + samples > samples_per_10ms_) {
      // Removes up to a quarter of the frame, keeping 10 ms to play.
      const uint32_t cut = std::min<uint32_t>(
          samples / 4, sync_buffer_samples_ + samples - samples_per_10ms_);
      added -= cut;
      time_stretch_samples_ = -static_cast<int32_t>(cut);
      ++counters_.accelerate;
    } else if (op == PreemptiveExpand) {
      time_stretch_samples_ = static_cast<int32_t>(samples / 4);
      added += samples / 4;
      ++counters_.preemptive_expand;
    }
    sync_buffer_samples_ += added;
    if (frame)
      *frame = std::move(buffer);
    // Concealment (no frame) leaves the target on the missing audio: the
    // jitter buffer decides when to skip it, counting the skipped samples as
    // lost, and a late packet for it can still be played.
  } else if (op == ComfortNoise) {
    noise_samples_ += samples_per_10ms_;
    counters_.comfort_noise_samples += samples_per_10ms_;
  }
  Play(samples_per_10ms_);
  return 0;
}

}  // namespace nbr
