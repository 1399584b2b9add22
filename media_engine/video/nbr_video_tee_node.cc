#include "media_engine/video/nbr_video_tee_node.h"

#include <vector>

#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

std::unique_ptr<NBRBuffer> NBRVideoTeeNode::CopyRawUnit(const NBRBuffer& unit) {
  std::unique_ptr<NBRBuffer> copy = unit.Clone();
  if (copy && copy->raw_video_info() && unit.raw_video_info())
    *copy->raw_video_info() = *unit.raw_video_info();
  return copy;
}

int32_t NBRVideoTeeNode::on_push(NBRInputPort* /*port*/,
                                 std::unique_ptr<NBRBuffer>& buffer) {
  if (state() != kPlaying) {
    buffer.reset();
    return kTransferNotCarried;
  }
  std::vector<NBROutputPort*> ports;
  for (auto& out : output_ports())
    ports.push_back(out.get());
  if (ports.empty()) {
    buffer.reset();
    return kTeeNoOutputPorts;
  }
  if (buffer) {
    for (size_t i = 0; i + 1 < ports.size(); ++i) {
      std::unique_ptr<NBRBuffer> copy;
      if (buffer->kind() == kRawVideo) {
        // A raw unit that is not a frame object is cloned the same way:
        // info copied, memory blocks shared.
        if (const auto* frame = dynamic_cast<const NBRVideoFrame*>(&*buffer))
          copy = std::make_unique<NBRVideoFrame>(*frame);
        else
          copy = CopyRawUnit(*buffer);
      } else if (buffer->kind() == kEncodedVideo) {
        copy = ShallowCopyEncodedUnit(*buffer);
      }
      if (copy)
        ports[i]->push(copy);
    }
  }
  ports.back()->push(buffer);
  return 0;
}

}  // namespace nbr
