#include "media_engine/framework/nbr_forwarding_node.h"

namespace nbr {

int32_t NBRForwardingNode::on_push(NBRInputPort* port,
                                   std::unique_ptr<NBRBuffer>& buffer) {
  if (!buffer)
    return kTransferNotCarried;
  pushed_.fetch_add(1, std::memory_order_relaxed);
  NBROutputPort* out = forward_port(port, *buffer);
  if (!out) {
    buffer.reset();
    return kTransferNotCarried;
  }
  return out->push(buffer);
}

int32_t NBRForwardingNode::on_pull(NBROutputPort* /*port*/,
                                   std::unique_ptr<NBRBuffer>& out,
                                   const NBRPullRequest& request) {
  NBRInputPort* in = first_input_port();
  if (!in)
    return kTransferNotCarried;
  return in->pull(out, request);
}

NBROutputPort* NBRForwardingNode::forward_port(NBRInputPort* /*from*/,
                                               const NBRBuffer& /*buffer*/) {
  return first_output_port();
}

}  // namespace nbr
