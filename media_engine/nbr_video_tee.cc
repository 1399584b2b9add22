#include "media_engine/nbr_video_tee.h"

#include <vector>

#include "media_engine/nbr_video_frame.h"

namespace nbr {

namespace {

std::unique_ptr<NBRBuffer> CopyForTee(const NBRBuffer& buffer) {
  if (const auto* frame = dynamic_cast<const NBRVideoFrame*>(&buffer))
    return std::make_unique<NBRVideoFrame>(*frame);
  return buffer.Clone();
}

}  // namespace

int32_t NBRVideoTee::on_push(NBRInputPort* /*port*/,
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
  for (size_t i = 0; i + 1 < ports.size(); ++i) {
    std::unique_ptr<NBRBuffer> copy = CopyForTee(*buffer);
    ports[i]->push(copy);
  }
  return ports.back()->push(buffer);
}

}  // namespace nbr
