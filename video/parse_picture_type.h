// The picture type of an encoded video frame, told from its bitstream.
// Stateless; any thread.
#ifndef VIDEO_PARSE_PICTURE_TYPE_H_
#define VIDEO_PARSE_PICTURE_TYPE_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

// Picture types of the encoded-video info records.
enum NbrPictureType : int32_t {
  kNbrPictureUnknown = 0,
  kNbrPictureI = 1,
  kNbrPictureP = 2,
  kNbrPictureB = 3,
};

// The type of the first slice of an Annex B H.264 access unit (codec flag 0):
// an IDR or I/SI slice is I, a P/SP slice P, a B slice B. Other codecs,
// data without a slice or a damaged slice header give 0. Reads only `size`
// octets of `data`.
int32_t ParsePictureType(int32_t codec, const uint8_t* data, size_t size);

}  // namespace nbr

#endif  // VIDEO_PARSE_PICTURE_TYPE_H_
