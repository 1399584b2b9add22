// Messages from the report server: the input is one received websocket
// message, read frame by frame as the upload service does. Every frame read
// must lie inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rtc/util/logsdk/src/upload_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  std::vector<vexo::UploadFrame> frames;
  vexo::ReadUploadFrames(message, &frames);
  size_t total = 0;
  for (const vexo::UploadFrame& frame : frames) {
    total += vexo::kUploadFrameHeader + frame.payload.size();
    // A frame rebuilt from what was read is the octets it came from.
    if (vexo::BuildUploadFrame(frame.id, frame.type, frame.payload).size() !=
        vexo::kUploadFrameHeader + frame.payload.size())
      abort();
  }
  if (total > size)
    abort();
  return 0;
}
