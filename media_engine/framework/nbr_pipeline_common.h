/*
 * What every pipeline kind shares: the pipeline types and names, the port
 * parameter keys and link kinds, node naming, and the port helpers the kinds
 * use to join and separate pipelines. Everything here runs on the caller's
 * thread and takes no lock beyond the nodes' own.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_PIPELINE_COMMON_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_PIPELINE_COMMON_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRPipeline;

enum NBRPipelineType : int32_t {
  kPipelineTypeAudioSend = 4,
  kPipelineTypeAudioReceive = 5,
  kPipelineTypeVideoInput = 6,
  kPipelineTypeVideoEncode = 7,
  kPipelineTypeVideoDecode = 8,
  kPipelineTypeVideoOutput = 9,
  kPipelineTypeNetTransport = 10,
};

// Keys of the port parameter maps.
enum NBRPortParamKey : uint32_t {
  kPortKeyPipelineId = 0,        // uint32
  kPortKeyStreamIndex = 1,       // uint32
  kPortKeyMetricInput = 3001,    // int32, metric node input role
  kPortKeyMetricTee = 3002,      // int32, metric tee output role
  kPortKeyTransportRole = 1007,  // int32, see NBRTransportPortRole
  kPortKeyScreen = 4001,         // bool
};

enum NBRTransportPortRole : int32_t {
  kTransportFromRtcpSend = 0,
  kTransportToRtcpReceive = 1,
  kTransportFromSendSideController = 2,
  kTransportToRemoteController = 3,
};

enum NBRLinkKind : int32_t {
  kLinkPull = 1,  // the downstream node takes buffers when it wants them
  kLinkPush = 2,  // the upstream node pushes each buffer it produced
};

// "<base>_<id>", the name of a track pipeline.
std::string NBRPipelineName(const char* base, uint32_t pipeline_id);
// "<tag><id>" and "<tag><id>_<index>", the names of per-pipeline nodes.
std::string NBRNodeName(const char* tag, uint32_t pipeline_id);
std::string NBRNodeName(const char* tag, uint32_t pipeline_id, uint32_t index);

// {0: pipeline id}.
NBRPortParams NBRPipelineIdParams(uint32_t pipeline_id);

// The key-0 value of the port, or -1 without one.
int64_t NBRPortPipelineId(const NBRPort* port);

// Number of the node's input (output) ports whose key 0 is `pipeline_id`.
size_t NBRCountInputPorts(NBRNode* node, uint32_t pipeline_id);
size_t NBRCountOutputPorts(NBRNode* node, uint32_t pipeline_id);

// Releases every input (output) port of `node` whose key 0 is `pipeline_id`;
// does nothing when there is none or the node is null.
void NBRReleaseAllInputPorts(NBRNode* node, uint32_t pipeline_id);
void NBRReleaseAllOutputPorts(NBRNode* node, uint32_t pipeline_id);

// Creates a port with the map and link kind on the node; null node: null.
NBRInputPort* NBRCreateInputPort(NBRNode* node,
                                 const NBRPortParams& params,
                                 int32_t link_kind);
NBROutputPort* NBRCreateOutputPort(NBRNode* node,
                                   const NBRPortParams& params,
                                   int32_t link_kind);

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_PIPELINE_COMMON_H_
