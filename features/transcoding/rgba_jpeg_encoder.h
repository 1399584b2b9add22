// JPEG compression of RGBA pictures, in place of the platform's image
// encoder: libavcodec's baseline JPEG encoder on full-range 4:2:0 samples.
#ifndef FEATURES_TRANSCODING_RGBA_JPEG_ENCODER_H_
#define FEATURES_TRANSCODING_RGBA_JPEG_ENCODER_H_

#include <cstdint>

namespace vexo {

// Encodes `width` x `height` pixels of 4 octets (red, green, blue, alpha;
// rows of width x 4 octets) as a JPEG image. `quality` is the compression
// factor from 0 (smallest) to 1 (best). When the image fits the `*capacity`
// octets of `out` it is copied there and `*capacity` becomes its length;
// otherwise, or when encoding fails, `*capacity` becomes 0 and nothing is
// copied. Alpha is dropped.
void EncodeRgbaToJpeg(const uint8_t* pixels,
                      int width,
                      int height,
                      uint8_t* out,
                      int* capacity,
                      float quality);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_RGBA_JPEG_ENCODER_H_
