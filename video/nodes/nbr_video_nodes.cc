#include "video/nodes/nbr_video_nodes.h"

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"
#include "media_engine/nbr_builtin_node_factories.h"
#include "video/nbr_video_input_node_factory.h"
#include "video/nbr_video_pre_analysis_node.h"
#include "video/nodes/nbr_video_decode_node_factory.h"
#include "video/nodes/nbr_video_metric_node_factory.h"
#include "video/nodes/nbr_video_render_node.h"

namespace nbr {

NBRVideoEncodeNode::NBRVideoEncodeNode(
    NBRNodeFactory* factory,
    const NBRVideoEncodeNodeSettings& settings)
    : NBRForwardingNode(factory), settings_(settings) {
  RTC_LOG(LS_INFO) << "encode node created with name: " << settings_.name;
}

int32_t NBRVideoEncodeNode::on_push(NBRInputPort* port,
                                    std::unique_ptr<NBRBuffer>& buffer) {
  if (settings_.pass_through && buffer && buffer->kind() == kEncodedVideo)
    return NBRForwardingNode::on_push(port, buffer);
  buffer.reset();
  vexo::NotAvailableVoid("video_encode", "encode");
  return kTransferNotHandled;
}

std::unique_ptr<NBRNode> NBRVideoEncodeNodeFactory::create(void* argument) {
  const auto* settings = NBRSettingsAs<NBRVideoEncodeNodeSettings>(argument);
  NBRVideoEncodeNodeSettings defaults;
  return std::make_unique<NBRVideoEncodeNode>(this,
                                              settings ? *settings : defaults);
}

std::vector<uint32_t> NBRVideoEncodeNodeFactory::supported_codecs() const {
  return {};
}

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
