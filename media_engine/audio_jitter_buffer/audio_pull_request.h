/*
 * The decoder's state handed to the audio jitter buffer with each 10 ms
 * pull, and the playout operation the jitter buffer writes back into it.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_PULL_REQUEST_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_PULL_REQUEST_H_

#include <stdint.h>

namespace nbr {

enum PlayoutOperation : int32_t {
  Undefined = -1,
  Normal = 0,
  Expand = 1,
  Accelerate = 2,
  PreemptiveExpand = 3,
  ComfortNoise = 4,
};

// The decoder's state handed with each pull; the node writes only
// `operation`.
struct AudioPullRequest {
  int32_t operation = Undefined;
  bool payload_extensions = false;
  bool dtx = false;
  uint32_t sync_buffer_samples = 0;
  uint32_t target_timestamp = 0;
  int32_t time_stretch_samples = 0;
  uint32_t decoder_frame_samples = 0;
  uint32_t noise_samples = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_PULL_REQUEST_H_
