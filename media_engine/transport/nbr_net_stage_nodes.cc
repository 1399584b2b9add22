#include "media_engine/transport/nbr_net_stage_nodes.h"

#include "base/engine/not_available.h"
#include "media_engine/nbr_pipeline.h"

namespace nbr {

NBROutputPort* NBRNetFecGeneratorNode::forward_port(
    NBRInputPort* /*from*/,
    const NBRBuffer& /*buffer*/) {
  NBRPipeline* own = pipeline();
  if (own) {
    const uint32_t id = static_cast<uint32_t>(own->pipeline_id());
    for (auto& port : output_ports()) {
      const NbrMessageValue* value = port->find_param(0);
      if (value && value->AsUint32() == id)
        return port.get();
    }
  }
  return first_output_port();
}

int32_t NBRNetEncryptionNode::on_push(NBRInputPort* port,
                                      std::unique_ptr<NBRBuffer>& buffer) {
  // Without a cipher the payload is dropped: sending it in the clear where
  // encryption was asked for would report a protection that never happened.
  (void)port;
  buffer.reset();
  vexo::NotAvailableVoid("net_encryption",
                         settings_.encrypt ? "encrypt" : "decrypt");
  return kTransferNotHandled;
}

}  // namespace nbr
