#include "media_engine/congestion_control/nbr_buffer_holder.h"

#include <utility>

namespace nbr {

std::unique_ptr<NBRBufferHolder> MakeBufferHolder(
    std::unique_ptr<NBRBuffer> buffer) {
  auto holder = std::make_unique<NBRBufferHolder>();
  holder->buffer = std::move(buffer);
  return holder;
}

std::unique_ptr<NBRBuffer> TakeBufferFromHolder(NBRBufferHolder* holder) {
  if (!holder)
    return nullptr;
  return std::move(holder->buffer);
}

}  // namespace nbr
