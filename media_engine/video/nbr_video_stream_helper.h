// Conversions of encoded-video media units between stream memories and CPU
// memories, used where encoded frames cross to or from the application and
// by the media payload encryption. Both keep the unit's timestamp, side data
// and encoded-video information.
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_STREAM_HELPER_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_STREAM_HELPER_H_

#include <memory>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_media_unit.h"

namespace nbr {

// Every stream-memory block of the unit becomes a CPU block (capacity: the
// stream memory's total capacity) holding a copy of its payload; CPU blocks
// stay as they are; other blocks are dropped. Fragments are not carried.
NBREncodedVideoUnit CloneMediaUnitStreamBuffers(
    std::unique_ptr<NBRBuffer> unit);

// The reverse: takes the buffer out of `encoded_unit` (left empty); every CPU
// block becomes a stream memory with its NAL units recorded (H.264 and
// VexoVC1), or the placeholder fragment {0, 0}; stream memories stay as they
// are; other blocks are dropped. Null when `encoded_unit` holds no buffer.
std::unique_ptr<NBRBuffer> MakeStreamMemoryMediaUnit(
    NBREncodedVideoUnit* encoded_unit);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_STREAM_HELPER_H_
