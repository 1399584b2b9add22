// The face-landmark record that the video effects attach to camera frames,
// turned into a QP offset map. The first input octet picks the frame size
// and codec; the rest is the landmark record.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/encoder/nbr_face_region_qp_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static const int kSizes[4][2] = {{16, 16}, {100, 60}, {640, 360}, {17, 1}};
  const int* dims = kSizes[data[0] & 3];
  const int32_t codec = (data[0] >> 2) & 3;
  auto frame = nbr::NBRVideoFrame::CreateI420(dims[0], dims[1]);
  if (!frame)
    return 0;
  frame->set_analysis_result(
      std::make_shared<std::vector<uint8_t>>(data + 1, data + size));
  nbr::NBRFaceRegionQpMap map(data[0] >> 4);
  const int32_t result = map.compute(frame.get(), codec);
  if (result >= 0 && frame->extra_data() &&
      frame->extra_data()->size() !=
          size_t{map.columns()} * map.rows() * sizeof(float)) {
    __builtin_trap();
  }
  return 0;
}
