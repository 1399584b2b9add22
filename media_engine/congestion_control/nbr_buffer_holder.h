// A heap holder that carries one owned media buffer through posted tasks and
// queues of the node pipelines.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_BUFFER_HOLDER_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_BUFFER_HOLDER_H_

#include <memory>

#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

struct NBRBufferHolder {
  std::unique_ptr<NBRBuffer> buffer;
};

// Moves the buffer into a new holder; `buffer` is left empty.
std::unique_ptr<NBRBufferHolder> MakeBufferHolder(
    std::unique_ptr<NBRBuffer> buffer);
// Moves the buffer out of the holder; the holder is left empty. A null holder
// gives a null buffer.
std::unique_ptr<NBRBuffer> TakeBufferFromHolder(NBRBufferHolder* holder);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_BUFFER_HOLDER_H_
