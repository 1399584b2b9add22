/*
 * NBRRtsMediaEngine: the media engine of the two pull modes (channel
 * profiles 4 and 5). It is NBRMediaEngine with four operations replaced: Init
 * turns performance statistics off afterwards, the audio codec list keeps
 * MP4A-LATM entries, the video codec list may be the predefined one, and
 * start_extra_task runs only the report update. Threads as NBRMediaEngine.
 */
#ifndef MEDIA_ENGINE_ENGINE_RTS_MEDIA_ENGINE_H_
#define MEDIA_ENGINE_ENGINE_RTS_MEDIA_ENGINE_H_

#include <stdint.h>

#include <vector>

#include "media_engine/engine/nbr_media_engine.h"

namespace nbr {

// H264 software high profile on OpenH264, and VexoVC1Scc software main
// profile on its own encoder.
constexpr uint32_t kPullModePredefinedCodecs[] = {0x02050100, 0x0C0B0105};

class NBRRtsMediaEngine : public NBRMediaEngine {
 public:
  using NBRMediaEngine::NBRMediaEngine;
  ~NBRRtsMediaEngine() override;

  void Init() override;
  std::vector<NBRAudioCodecCapability> build_audio_codec_list() override;
  std::vector<uint32_t> build_video_codec_list() override;
  void start_extra_task() override;
};

// The name the pull-mode engine had before it became the RTS variant.
using NBRPullModeMediaEngine = NBRRtsMediaEngine;

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_RTS_MEDIA_ENGINE_H_
