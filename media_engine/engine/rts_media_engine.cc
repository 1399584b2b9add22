#include "media_engine/engine/rts_media_engine.h"

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {

NBRRtsMediaEngine::~NBRRtsMediaEngine() {
  StopTasks();
}

void NBRRtsMediaEngine::Init() {
  NBRMediaEngine::Init();
  global_context()->collect_cpu_usage = false;
  RTC_LOG(LS_INFO) << "turn performance statistics off in rts pull mode";
}

std::vector<NBRAudioCodecCapability>
NBRRtsMediaEngine::build_audio_codec_list() {
  return NBRReadAudioCodecCapabilities(audio_engine(), true);
}

std::vector<uint32_t> NBRRtsMediaEngine::build_video_codec_list() {
  if (global_context()->predefined_codecs) {
    RTC_LOG(LS_INFO) << "use predefined codec in rts pull mode";
    return std::vector<uint32_t>(std::begin(kPullModePredefinedCodecs),
                                 std::end(kPullModePredefinedCodecs));
  }
  RTC_LOG(LS_INFO) << "use supported_codecs in rts pull mode";
  return NBRMediaEngine::build_video_codec_list();
}

void NBRRtsMediaEngine::start_extra_task() {
  update_report_task();
}

}  // namespace nbr
