/*
 * AudioFrameObserver: the audio engine's observer of the frames that pass
 * its nodes (the decoder node reports kind 14, the output device node kind
 * 7). Called on the node's pulling thread.
 */
#ifndef AUDIO_NODE_AUDIO_FRAME_OBSERVER_H_
#define AUDIO_NODE_AUDIO_FRAME_OBSERVER_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace nbr {

class AudioFrameObserver {
 public:
  virtual ~AudioFrameObserver() = default;
  virtual void OnAudioFrame(int32_t kind,
                            const int16_t* samples,
                            size_t samples_per_channel,
                            int32_t sample_rate,
                            size_t channels,
                            const std::string& pipeline_id) = 0;
};

}  // namespace nbr

#endif  // AUDIO_NODE_AUDIO_FRAME_OBSERVER_H_
