// What a capture tap of the audio engine is asked for: which sources its mix
// holds, its format and the name of its input stream. The audio manager's
// PCM tap and client-side transcoding (its audio mixing record) share it.
#ifndef BASE_MEDIA_PCM_CAPTURE_CONFIG_H_
#define BASE_MEDIA_PCM_CAPTURE_CONFIG_H_

#include <cstdint>
#include <string>

namespace vexo {

struct PcmCaptureConfig {
  // 0 microphone and far-end audio, 1 no far-end audio, 2 far-end audio
  // without the microphone.
  int32_t mode = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  std::string stream_name;
};

}  // namespace vexo

#endif  // BASE_MEDIA_PCM_CAPTURE_CONFIG_H_
