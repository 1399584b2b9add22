#include "video/nodes/nbr_video_encode_node_factory.h"

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/nodes/nbr_video_encode_node.h"
#include "video/nodes/nbr_video_encode_node_empty.h"

namespace nbr {

std::unique_ptr<NBRNode> NBRVideoEncodeNodeFactory::create(void* argument) {
  const auto* given = NBRSettingsAs<NBRVideoEncodeNodeSettings>(argument);
  const NBRVideoEncodeNodeSettings settings =
      given ? *given : NBRVideoEncodeNodeSettings();
  std::unique_ptr<NBRNode> node;
  if (settings.pass_through)
    node = std::make_unique<NBRVideoEmptyEncodeNode>(this, settings);
  else
    node = std::make_unique<NBRVideoEncodeNode>(this, settings);
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "encode node created with name: " << settings.name;
  return node;
}

std::vector<uint32_t> NBRVideoEncodeNodeFactory::supported_codecs() const {
  return GetSupportedVideoEncoderConfigs();
}

}  // namespace nbr
