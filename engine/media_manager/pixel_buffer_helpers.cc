#include "engine/media_manager/pixel_buffer_helpers.h"

#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from.h"
#include "libyuv/planar_functions.h"

namespace vexo {
namespace pixel_buffer_helpers {

uint8_t* Plane(nbr::CVPixelBufferRef buffer, size_t plane) {
  return static_cast<uint8_t*>(
      nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, plane));
}

int Stride(nbr::CVPixelBufferRef buffer, size_t plane) {
  return static_cast<int>(
      nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, plane));
}

}  // namespace pixel_buffer_helpers

int I420CopyToPixelBuffer(const I420Planes& src, nbr::CVPixelBufferRef dst) {
  namespace pbh = pixel_buffer_helpers;
  if (!dst || !pbh::Plane(dst, 0) || !pbh::Plane(dst, 1) || !pbh::Plane(dst, 2))
    return -1;
  return libyuv::I420Copy(src.y, src.stride_y, src.u, src.stride_u, src.v,
                          src.stride_v, pbh::Plane(dst, 0), pbh::Stride(dst, 0),
                          pbh::Plane(dst, 1), pbh::Stride(dst, 1),
                          pbh::Plane(dst, 2), pbh::Stride(dst, 2), src.width,
                          src.height);
}

int I420ToNv12PixelBuffer(const I420Planes& src, nbr::CVPixelBufferRef dst) {
  namespace pbh = pixel_buffer_helpers;
  if (!dst || !pbh::Plane(dst, 0) || !pbh::Plane(dst, 1))
    return -1;
  return libyuv::I420ToNV12(src.y, src.stride_y, src.u, src.stride_u, src.v,
                            src.stride_v, pbh::Plane(dst, 0),
                            pbh::Stride(dst, 0), pbh::Plane(dst, 1),
                            pbh::Stride(dst, 1), src.width, src.height);
}

int I420ToArgbPixelBuffer(const I420Planes& src, nbr::CVPixelBufferRef dst) {
  if (!dst || !nbr::CVPixelBufferGetBaseAddress(dst))
    return -1;
  return libyuv::I420ToARGB(
      src.y, src.stride_y, src.u, src.stride_u, src.v, src.stride_v,
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(dst)),
      static_cast<int>(nbr::CVPixelBufferGetBytesPerRow(dst)), src.width,
      src.height);
}

}  // namespace vexo
