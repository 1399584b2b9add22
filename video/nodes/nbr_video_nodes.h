/*
 * The video nodes of the media engine's pipelines, present with their
 * settings and ports: video input ("video_input", made by
 * NBRVideoInputNodeFactory), pre-analysis ("video_preanalysis", made by
 * NBRVideoPreAnalysisNodeFactory), decode ("video_decode", with the render
 * surface setter), external-stream decode ("video_ext_stream_decode"), render
 * ("video_render"), encode ("video_encode", made by NBRVideoEncodeNodeFactory:
 * the encode node, or the empty encode node for already encoded streams) and
 * metric ("video_metric", made by NBRVideoMetricNodeFactory); each in its own
 * file, registered here.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_NODES_H_
#define VIDEO_NODES_NBR_VIDEO_NODES_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "media_engine/framework/nbr_forwarding_node.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/nodes/nbr_video_decode_node.h"
#include "video/nodes/nbr_video_encode_node_factory.h"
#include "video/nodes/nbr_video_ext_stream_decode_node.h"
#include "video/nodes/nbr_video_metric_node.h"
#include "video/nodes/nbr_video_render_node.h"

namespace nbr {

// Installs the factories of these nodes with the media engine's table of
// built-in factories; call before the first media engine is created.
void InstallVideoNodeFactories();

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_NODES_H_
