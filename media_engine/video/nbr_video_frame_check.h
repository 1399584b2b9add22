/*
 * Small shared operations on media units of the video pipelines: the check
 * of a raw frame handed to a video stage (present, of the raw video kind,
 * with its description, memory, a size, CPU planes with data and strides,
 * and when asked I420 in CPU memory; each refusal logs one error line that
 * starts with the caller's tag in brackets), the shallow copy of an encoded
 * unit, the frame size of a unit and the PSNR of a frame against its
 * reference.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_FRAME_CHECK_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_FRAME_CHECK_H_

#include <stdint.h>

#include <memory>
#include <string>

namespace nbr {

class NBRBuffer;
class NBRVideoFrame;

// Result codes of the frame checks.
constexpr int kVideoFrameCheckOk = 0;
constexpr int kVideoFrameInvalid = 2001;
constexpr int kVideoFrameMissing = 2006;

// 0 for a usable frame, 2006 when the frame, its description, its memory or
// a CPU plane is missing, 2001 for another kind of buffer, a zero size, a
// zero stride, or a frame that is not I420 in CPU memory when
// `require_i420` is set. Reads the last octet of every CPU plane, so that a
// plane shorter than its size claims fails here rather than in a consumer.
int check_input_video_frame(const std::string& tag,
                            const NBRVideoFrame* frame,
                            bool require_i420);

// A new encoded-video unit with a field-by-field copy of the unit's info,
// its timestamp and route tags, sharing (not copying) its memory blocks.
// Null when `unit` has no encoded-video info.
std::unique_ptr<NBRBuffer> ShallowCopyEncodedUnit(const NBRBuffer& unit);

// The size of a raw (kind 1) or encoded (kind 2) video unit; false for any
// other kind or a unit without info.
bool GetFrameSize(const NBRBuffer& buffer, int32_t* width, int32_t* height);

struct FramePsnrValues {
  double y = 0;
  double u = 0;
  double v = 0;
};

// PSNR of `frame` against `reference`, both I420 in CPU memory of the
// reference's size: per plane at most 99.9, weighted 2/3 Y, 1/6 U, 1/6 V.
// -1 (values untouched) when either frame is not such a frame.
double FramePsnr(const NBRVideoFrame& reference,
                 const NBRVideoFrame& frame,
                 FramePsnrValues* values);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_FRAME_CHECK_H_
