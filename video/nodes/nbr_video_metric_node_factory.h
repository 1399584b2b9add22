/*
 * NBRVideoMetricNodeFactory: makes the metric nodes of the video encode
 * pipelines (registered as "video_metric").
 */
#ifndef VIDEO_NODES_NBR_VIDEO_METRIC_NODE_FACTORY_H_
#define VIDEO_NODES_NBR_VIDEO_METRIC_NODE_FACTORY_H_

#include <memory>

#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRVideoMetricNodeFactory : public NBRNodeFactory {
 public:
  ~NBRVideoMetricNodeFactory() override = default;
  // `argument`: an NBRVideoMetricNodeSettings (a missing or foreign record
  // gives a node with default settings).
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_METRIC_NODE_FACTORY_H_
