#include "video/nodes/nbr_video_metric_node_factory.h"

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/nodes/nbr_video_metric_node.h"

namespace nbr {

std::unique_ptr<NBRNode> NBRVideoMetricNodeFactory::create(void* argument) {
  const auto* settings = NBRSettingsAs<NBRVideoMetricNodeSettings>(argument);
  NBRVideoMetricNodeSettings defaults;
  const NBRVideoMetricNodeSettings& used = settings ? *settings : defaults;
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "metric node created with name: " << used.name;
  return std::make_unique<NBRVideoMetricNode>(this, used);
}

}  // namespace nbr
