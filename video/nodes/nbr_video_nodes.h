/*
 * The video nodes of the media engine's pipelines, present with their
 * settings and ports: video input ("video_input", made by
 * NBRVideoInputNodeFactory), pre-analysis ("video_preanalysis", made by
 * NBRVideoPreAnalysisNodeFactory), decode ("video_decode", with the render
 * surface setter), external-stream decode ("video_ext_stream_decode"), render
 * ("video_render"), encode ("video_encode", full or pass-through) and metric
 * ("video_metric", made by NBRVideoMetricNodeFactory). Capturing, analysing,
 * encoding, decoding and rendering are not available in this build: raw frames
 * pass on unchanged; the encode and decode nodes hand only what needs no coding
 * on (pass-through encoded frames) and drop the rest, reporting once that they
 * are not available.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_NODES_H_
#define VIDEO_NODES_NBR_VIDEO_NODES_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "media_engine/nbr_forwarding_node.h"
#include "media_engine/nbr_node_interfaces.h"
#include "media_engine/nbr_node_settings.h"
#include "media_engine/nbr_pipeline_node_settings.h"
#include "video/nodes/nbr_video_decode_node.h"
#include "video/nodes/nbr_video_ext_stream_decode_node.h"
#include "video/nodes/nbr_video_metric_node.h"
#include "video/nodes/nbr_video_render_node.h"

namespace nbr {

// The encode node; with the pass-through flag it forwards frames that are
// already encoded.
class NBRVideoEncodeNode : public NBRForwardingNode {
 public:
  NBRVideoEncodeNode(NBRNodeFactory* factory,
                     const NBRVideoEncodeNodeSettings& settings);
  const NBRVideoEncodeNodeSettings& settings() const { return settings_; }
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

 private:
  const NBRVideoEncodeNodeSettings settings_;
};

class NBRVideoEncodeNodeFactory : public NBRCodecListNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override;
  // No encoder is built in: the list is empty.
  std::vector<uint32_t> supported_codecs() const override;
};

// Installs the factories of these nodes with the media engine's table of
// built-in factories; call before the first media engine is created.
void InstallVideoNodeFactories();

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_NODES_H_
