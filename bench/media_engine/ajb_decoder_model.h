// A sample-count model of an audio decoder for the jitter buffer benchmark:
// once per 10 ms it pulls the jitter buffer with the state a decoder would
// report and follows the playout operation chosen, counting the samples
// played, concealed and stretched. It decodes nothing.
#ifndef BENCH_MEDIA_ENGINE_AJB_DECODER_MODEL_H_
#define BENCH_MEDIA_ENGINE_AJB_DECODER_MODEL_H_

#include <stdint.h>

#include <algorithm>
#include <memory>

#include "media_engine/audio_jitter_buffer/audio_payload_inspector.h"
#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/framework/nbr_memory.h"

namespace nbr {

struct AjbDecoderCounters {
  uint64_t pulls = 0;
  uint64_t played_samples = 0;
  uint64_t concealed_samples = 0;
  uint64_t comfort_noise_samples = 0;
  uint64_t decoded_samples = 0;
  uint64_t frames = 0;
  uint64_t accelerate = 0;
  uint64_t preemptive_expand = 0;
  uint64_t no_audio_pulls = 0;
};

class AjbDecoderModel {
 public:
  explicit AjbDecoderModel(int32_t sample_rate_hz = 48000)
      : sample_rate_hz_(sample_rate_hz > 0 ? sample_rate_hz : 48000),
        samples_per_10ms_(static_cast<uint32_t>(sample_rate_hz_ / 100)) {}

  // The jitter buffer node pulled by this node; not owned.
  void SetSource(NBRNetAudioJitterBufferNode* source) { source_ = source; }
  void SetPayloadExtensions(bool on) { payload_extensions_ = on; }
  // The comfort-noise state of the decoder (discontinuous transmission).
  void SetDtx(bool on) { dtx_ = on; }

  // One 10 ms pull; the result of the jitter buffer's pull, and the
  // encoded-audio buffer it handed out, if any, in `frame`.
  int32_t Pull(std::unique_ptr<NBRBuffer>* frame = nullptr);

  const AjbDecoderCounters& counters() const { return counters_; }
  uint32_t sync_buffer_samples() const { return sync_buffer_samples_; }
  uint32_t target_timestamp() const { return target_timestamp_; }
  int32_t last_operation() const { return last_operation_; }

 private:
  int32_t FrameSamples(const NBRBuffer& buffer) const;
  void Play(uint32_t samples);

  NBRNetAudioJitterBufferNode* source_ = nullptr;
  const int32_t sample_rate_hz_;
  const uint32_t samples_per_10ms_;
  bool payload_extensions_ = false;
  bool dtx_ = false;
  uint32_t sync_buffer_samples_ = 0;
  uint32_t target_timestamp_ = 0;
  int32_t time_stretch_samples_ = 0;
  uint32_t decoder_frame_samples_ = 0;
  uint32_t noise_samples_ = 0;
  int32_t last_operation_ = Undefined;
  AjbDecoderCounters counters_;
};

inline int32_t AjbDecoderModel::FrameSamples(const NBRBuffer& buffer) const {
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

inline void AjbDecoderModel::Play(uint32_t samples) {
  // The output takes 10 ms from the sync buffer; what is missing is
  // concealed.
  const uint32_t from_buffer = std::min(samples, sync_buffer_samples_);
  sync_buffer_samples_ -= from_buffer;
  counters_.played_samples += samples;
  counters_.concealed_samples += samples - from_buffer;
}

inline int32_t AjbDecoderModel::Pull(std::unique_ptr<NBRBuffer>* frame) {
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

#endif  // BENCH_MEDIA_ENGINE_AJB_DECODER_MODEL_H_
