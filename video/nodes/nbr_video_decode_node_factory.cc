#include "video/nodes/nbr_video_decode_node_factory.h"

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/nodes/nbr_video_decode_node.h"

namespace nbr {

std::unique_ptr<NBRNode> NBRVideoDecodeNodeFactory::create(void* argument) {
  const auto* settings = NBRSettingsAs<NBRVideoDecodeNodeSettings>(argument);
  NBRVideoDecodeNodeSettings defaults;
  const NBRVideoDecodeNodeSettings& used = settings ? *settings : defaults;
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "decode node created with name: " << used.name;
  return std::make_unique<NBRVideoDecodeNode>(this, used);
}

}  // namespace nbr
