/*
 * Checks of a raw video frame handed to a video stage: present, of the raw
 * video kind, with its description, memory, a size, CPU planes with data
 * and strides, and (when asked) I420 in CPU memory. Each refusal logs one
 * error line that starts with the caller's tag in brackets.
 */
#ifndef MEDIA_ENGINE_NBR_VIDEO_FRAME_CHECKS_H_
#define MEDIA_ENGINE_NBR_VIDEO_FRAME_CHECKS_H_

#include <string>

namespace nbr {

class NBRVideoFrame;

// Result codes of the frame checks.
constexpr int kVideoFrameCheckOk = 0;
constexpr int kVideoFrameInvalid = 2001;
constexpr int kVideoFrameMissing = 2006;

// 0 for a usable frame, 2006 when the frame, its description, its memory or
// a CPU plane is missing, 2001 for another kind of buffer, a zero size, a
// zero stride, or a frame that is not I420 in CPU memory when
// `require_i420` is set.
int check_input_video_frame(const std::string& tag,
                            const NBRVideoFrame* frame,
                            bool require_i420);

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_VIDEO_FRAME_CHECKS_H_
