/*
 * NBRNetAudioDecoderNode: the audio decoder node of an audio receive
 * pipeline in its least form. Once per 10 ms of output it pulls the audio
 * jitter buffer node with an AudioPullRequest describing its state and
 * follows the playout operation chosen, keeping a sample-count model of a
 * decoder: the decoded samples waiting in its sync buffer, the RTP timestamp
 * it needs next, the samples its last time stretching added or removed and
 * the comfort-noise samples since the last decoded packet. It decodes
 * nothing; it counts the samples played, concealed and stretched.
 *
 * One thread pulls at a time; the counters are read by that thread.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_DECODER_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_DECODER_NODE_H_

#include <stdint.h>

#include <memory>

#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/nbr_node.h"

namespace nbr {

struct AudioDecoderCounters {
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

class NBRNetAudioDecoderNode : public NBRNode {
 public:
  explicit NBRNetAudioDecoderNode(int32_t sample_rate_hz = 48000);

  // The jitter buffer node pulled by this node; not owned.
  void SetSource(NBRNetAudioJitterBufferNode* source) { source_ = source; }
  void SetPayloadExtensions(bool on) { payload_extensions_ = on; }
  // The comfort-noise state of the decoder (discontinuous transmission).
  void SetDtx(bool on) { dtx_ = on; }

  // One 10 ms pull; the result of the jitter buffer's pull, and the
  // encoded-audio buffer it handed out, if any, in `frame`.
  int32_t Pull(std::unique_ptr<NBRBuffer>* frame = nullptr);

  const AudioDecoderCounters& counters() const { return counters_; }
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
  AudioDecoderCounters counters_;
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_DECODER_NODE_H_
