#include "media_engine/framework/nbr_pipeline_common.h"

#include <stdio.h>

namespace nbr {

std::string NBRPipelineName(const char* base, uint32_t pipeline_id) {
  return std::string(base) + "_" + std::to_string(pipeline_id);
}

std::string NBRNodeName(const char* tag, uint32_t pipeline_id) {
  return std::string(tag) + std::to_string(pipeline_id);
}

std::string NBRNodeName(const char* tag, uint32_t pipeline_id, uint32_t index) {
  char ids[32];
  snprintf(ids, sizeof(ids), "%u_%u", pipeline_id, index);
  return std::string(tag) + ids;
}

NBRPortParams NBRPipelineIdParams(uint32_t pipeline_id) {
  NBRPortParams params;
  params[kPortKeyPipelineId] = NbrMessageValue::FromUint32(pipeline_id);
  return params;
}

int64_t NBRPortPipelineId(const NBRPort* port) {
  if (!port)
    return -1;
  const NbrMessageValue* id = port->find_param(kPortKeyPipelineId);
  return id ? static_cast<int64_t>(id->AsUint32()) : -1;
}

namespace {

template <typename Ports>
size_t CountPortsOfPipeline(Ports& ports, uint32_t pipeline_id) {
  size_t n = 0;
  for (auto& port : ports) {
    if (NBRPortPipelineId(port.get()) == static_cast<int64_t>(pipeline_id))
      ++n;
  }
  return n;
}

}  // namespace

size_t NBRCountInputPorts(NBRNode* node, uint32_t pipeline_id) {
  return node ? CountPortsOfPipeline(node->input_ports(), pipeline_id) : 0;
}

size_t NBRCountOutputPorts(NBRNode* node, uint32_t pipeline_id) {
  return node ? CountPortsOfPipeline(node->output_ports(), pipeline_id) : 0;
}

void NBRReleaseAllInputPorts(NBRNode* node, uint32_t pipeline_id) {
  for (size_t n = NBRCountInputPorts(node, pipeline_id); n > 0; --n)
    node->release_input_port_by_pipeline_id(pipeline_id);
}

void NBRReleaseAllOutputPorts(NBRNode* node, uint32_t pipeline_id) {
  for (size_t n = NBRCountOutputPorts(node, pipeline_id); n > 0; --n)
    node->release_output_port_by_pipeline_id(pipeline_id);
}

NBRInputPort* NBRCreateInputPort(NBRNode* node,
                                 const NBRPortParams& params,
                                 int32_t link_kind) {
  if (!node)
    return nullptr;
  NBRInputPort* port = node->create_input_port(params);
  if (port)
    port->set_link_kind(link_kind);
  return port;
}

NBROutputPort* NBRCreateOutputPort(NBRNode* node,
                                   const NBRPortParams& params,
                                   int32_t link_kind) {
  if (!node)
    return nullptr;
  NBROutputPort* port = node->create_output_port(params);
  if (port)
    port->set_link_kind(link_kind);
  return port;
}

}  // namespace nbr
