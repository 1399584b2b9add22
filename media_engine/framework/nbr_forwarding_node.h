/*
 * NBRForwardingNode: the base of node kinds that are present in a pipeline
 * but do no processing of their own yet. A pushed buffer goes on unchanged
 * through the output port chosen by forward_port() (the first output port by
 * default); a pull is served from the first input port. Counts what passed.
 * Thread rules are NBRNode's: transfers run on the caller's thread.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_FORWARDING_NODE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_FORWARDING_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>

#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRForwardingNode : public NBRNode {
 public:
  explicit NBRForwardingNode(NBRNodeFactory* factory = nullptr)
      : NBRNode(factory) {}

  // Forwards the buffer; 1001 (buffer dropped) without a usable port.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  // Pulls through the first input port; 1001 without one.
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

  uint64_t pushed_count() const { return pushed_.load(); }

 protected:
  // The port a buffer pushed in through `from` leaves by; null drops it.
  virtual NBROutputPort* forward_port(NBRInputPort* from,
                                      const NBRBuffer& buffer);

 private:
  std::atomic<uint64_t> pushed_{0};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_FORWARDING_NODE_H_
