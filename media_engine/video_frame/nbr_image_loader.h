/*
 * NBRImageLoader: decodes one still image (PNG, JPEG or GIF) held in memory
 * into an I420 or RGBA buffer of a wanted size, optionally cropped to the
 * wanted aspect ratio or masked to a circle. Decoding and conversion use
 * FFmpeg and libyuv. A loader decodes one image and is used by one thread at
 * a time; every failure logs and answers -1 without a buffer.
 *
 * I420 results are standard planar I420: chroma planes of (W + 1) / 2 by
 * (H + 1) / 2 octets after a W x H luma plane (W x H x 3 / 2 octets for even
 * sizes).
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_NBR_IMAGE_LOADER_H_
#define MEDIA_ENGINE_VIDEO_FRAME_NBR_IMAGE_LOADER_H_

#include <stdint.h>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace nbr {

struct NBRImageLoaderOptions {
  int32_t data_kind = 1;      // 0 Base64 text, 1 the file's octets
  int32_t image_format = 0;   // 0 PNG, 1 JPEG, other GIF
  int32_t output_format = 0;  // 1 RGBA, other I420
  int32_t target_width = 0;   // 0: decoded width
  int32_t target_height = 0;  // 0: decoded height
  int32_t circle = 0;         // not 0: mask an I420 result to a circle
  int32_t crop = 0;           // not 0: crop to the target aspect ratio
  int32_t reserved = 0;
};

class NBRImageLoader {
 public:
  explicit NBRImageLoader(NBRImageLoaderOptions options);
  ~NBRImageLoader();

  NBRImageLoader(const NBRImageLoader&) = delete;
  NBRImageLoader& operator=(const NBRImageLoader&) = delete;

  // 0 with a buffer the caller frees with delete[], its size, width and
  // height; -1 on failure. The fill values colour what the circle masks.
  int32_t decode(const uint8_t* data,
                 int32_t size,
                 int32_t* out_width,
                 int32_t* out_height,
                 uint8_t** out_buffer,
                 int32_t* out_size,
                 uint8_t fill_y,
                 uint8_t fill_u,
                 uint8_t fill_v);
  // Frees the decoder; decode then answers -1.
  void release();

  int32_t status() const { return status_; }

 private:
  int32_t DecodePicture(const uint8_t* octets, int32_t size);
  int32_t CropPath(int32_t w,
                   int32_t h,
                   int32_t W,
                   int32_t H,
                   uint8_t** out,
                   int32_t* out_size);
  int32_t ScalePath(int32_t w,
                    int32_t h,
                    int32_t W,
                    int32_t H,
                    uint8_t** out,
                    int32_t* out_size,
                    uint8_t fill_y,
                    uint8_t fill_u,
                    uint8_t fill_v);

  const NBRImageLoaderOptions options_;
  AVCodecContext* codec_context_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVFrame* converted_ = nullptr;
  AVPacket* packet_ = nullptr;
  int32_t output_pixel_format_ = 0;
  int32_t status_ = -1;
};

// Sets every pixel outside the circle of radius W / 2 centred at
// (W / 2, W / 2) to the fill values (the chroma planes use W / 4 on their
// own grid); `buffer` is a standard I420 picture of W x H.
void NBRApplyCircleMask(uint8_t* buffer,
                        int32_t width,
                        int32_t height,
                        uint8_t fill_y,
                        uint8_t fill_u,
                        uint8_t fill_v);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_NBR_IMAGE_LOADER_H_
