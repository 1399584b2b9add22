/*
 * NBRVideoTeeNode hands every pushed video unit to all of its output ports:
 * the last port gets the unit itself, every other port a copy that shares
 * the unit's memory (raw frames through the frame copy, encoded units
 * through ShallowCopyEncodedUnit). Units of other kinds reach the last port
 * only. Runs on the pushing thread; downstream nodes must not write into
 * the shared memory.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_TEE_NODE_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_TEE_NODE_H_

#include <stdint.h>

#include <memory>

#include "media_engine/framework/nbr_node.h"

namespace nbr {

constexpr int32_t kTeeNoOutputPorts = 1003;

class NBRVideoTeeNode : public NBRNode {
 public:
  NBRVideoTeeNode() = default;

  // 0 once the unit went out, 1001 when not playing, 1003 without output
  // ports (the unit is released in both cases). The ports' answers are not
  // examined.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

 private:
  // A raw unit that is not a frame object: its info copied, its memory
  // blocks shared.
  static std::unique_ptr<NBRBuffer> CopyRawUnit(const NBRBuffer& unit);
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_TEE_NODE_H_
