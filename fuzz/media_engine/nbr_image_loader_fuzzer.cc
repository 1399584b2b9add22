// Decodes the input as a still image. The first octet picks the options
// (data kind, image format, output format, circle and crop flags, target
// size), the rest is the picture.
#include <stddef.h>
#include <stdint.h>

#include "media_engine/video_frame/nbr_image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 20)
    return 0;
  const uint8_t selector = data[0];
  nbr::NBRImageLoaderOptions options;
  options.data_kind = (selector & 0x01) ? 0 : 1;
  options.image_format = (selector >> 1) & 0x03;
  options.output_format = (selector & 0x08) ? 1 : 0;
  options.circle = (selector & 0x10) ? 1 : 0;
  options.crop = (selector & 0x20) ? 1 : 0;
  options.target_width = (selector & 0x40) ? 37 : 0;
  options.target_height = (selector & 0x80) ? 21 : 0;
  nbr::NBRImageLoader loader(options);
  int32_t width = 0, height = 0, out_size = 0;
  uint8_t* buffer = nullptr;
  if (loader.decode(data + 1, static_cast<int32_t>(size - 1), &width, &height,
                    &buffer, &out_size, 16, 128, 128) == 0) {
    // Touch every octet the loader says it produced.
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < out_size; ++i)
      sink = sink ^ buffer[i];
    (void)sink;
  }
  delete[] buffer;
  return 0;
}
