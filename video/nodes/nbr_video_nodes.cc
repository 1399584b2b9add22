#include "video/nodes/nbr_video_nodes.h"

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/video/nbr_video_input_node_factory.h"
#include "video/nbr_video_pre_analysis_node.h"
#include "video/nodes/nbr_video_decode_node_factory.h"
#include "video/nodes/nbr_video_metric_node_factory.h"
#include "video/nodes/nbr_video_render_node.h"

namespace nbr {

void InstallVideoNodeFactories() {
  NBRInstallNodeFactoryMaker("video_input", [] {
    return std::make_unique<NBRVideoInputNodeFactory>();
  });
  NBRInstallNodeFactoryMaker("video_encode", [] {
    return std::make_unique<NBRVideoEncodeNodeFactory>();
  });
  NBRInstallNodeFactoryMaker("video_preanalysis", [] {
    return std::make_unique<NBRVideoPreAnalysisNodeFactory>();
  });
  NBRInstallNodeFactoryMaker("video_decode", [] {
    return std::make_unique<NBRVideoDecodeNodeFactory>();
  });
  NBRInstallNodeFactoryMaker("video_render", [] {
    return std::make_unique<NBRVideoRenderNodeFactory>();
  });
  NBRInstallNodeFactoryMaker("video_metric", [] {
    return std::make_unique<NBRVideoMetricNodeFactory>();
  });
  NBRInstallNodeFactoryMaker("video_ext_stream_decode", [] {
    return std::make_unique<NBRVideoExtStreamDecodeNodeFactory>();
  });
}

}  // namespace nbr
