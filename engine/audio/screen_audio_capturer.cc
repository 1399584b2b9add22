#include "engine/audio/screen_audio_capturer.h"

#include "base/engine/not_available.h"

namespace vexo {

std::unique_ptr<ScreenAudioCapturer> CreatePlatformScreenAudioCapturer(
    const std::shared_ptr<void>& source) {
  (void)source;
  ReportNotAvailable("screen audio capturer",
                     "CreatePlatformScreenAudioCapturer");
  return nullptr;
}

}  // namespace vexo
