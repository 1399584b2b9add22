// Copies of a raw video frame in CPU memory (I420 or NV12) into a pixel
// buffer of one of the three layouts the platform encoder's pool hands out:
// planar 4:2:0 ('y420'), bi-planar 4:2:0 ('420v') and 32-bit BGRA.
#ifndef VIDEO_ENCODER_NBR_VIDEO_FRAME_COPY_H_
#define VIDEO_ENCODER_NBR_VIDEO_FRAME_COPY_H_

#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace nbr {

class NBRVideoFrame;

enum NBRFrameCopyResult : int {
  kFrameCopyBgraLockFailed = 2,
  kFrameCopy420vLockFailed = 3,
  kFrameCopyY420LockFailed = 4,
  kFrameCopyUnsupportedFrame = 5,
  kFrameCopyConvertFailed = 6,
  kFrameCopyDone = 7,
};

int copy_frame_to_y420_buffer(const NBRVideoFrame* frame,
                              CVPixelBufferRef buffer);
int copy_frame_to_420v_buffer(const NBRVideoFrame* frame,
                              CVPixelBufferRef buffer);
int copy_frame_to_bgra_buffer(const NBRVideoFrame* frame,
                              CVPixelBufferRef buffer);

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_FRAME_COPY_H_
