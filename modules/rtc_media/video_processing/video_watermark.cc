#include "modules/rtc_media/video_processing/video_watermark.h"

#include <libyuv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "media_engine/video_frame/nbr_image_loader.h"

namespace vexo {
namespace {

constexpr size_t kMaxWatermarkPath = 512;

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  FILE* file = std::fopen(path, "rb");
  if (!file)
    return false;
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    out->insert(out->end(), chunk, chunk + n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

}  // namespace

VideoWatermark::VideoWatermark(std::function<void(int32_t)> on_error)
    : on_error_(std::move(on_error)) {}

VideoWatermark::~VideoWatermark() {
  std::lock_guard<std::mutex> lock(mutex_);
  image_.reset();
  stamp_.reset();
  active_ = false;
}

bool VideoWatermark::IsValid(const VexoWatermark& p) {
  return p.x >= 0 && p.x < 1 && p.y >= 0 && p.y < 1 && p.width > 0 &&
         p.width < 1 && p.height > 0 && p.height < 1;
}

int32_t VideoWatermark::Fail(int32_t code) {
  if (on_error_)
    on_error_(code);
  return code;
}

int32_t VideoWatermark::SetImage(const char* path,
                                 const VexoWatermark& landscape,
                                 const VexoWatermark& portrait) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!path || std::strlen(path) > kMaxWatermarkPath) {
    image_.reset();
    stamp_.reset();
    active_ = false;
    return Fail(kWatermarkBadPath);
  }
  if (!IsValid(portrait) && !IsValid(landscape))
    return Fail(kWatermarkBadPosition);
  const std::string text(path);
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos)
    return Fail(kWatermarkBadPath);
  std::string extension = text.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int32_t image_format = 0;
  if (extension == "jpg" || extension == "jpeg")
    image_format = 1;
  else if (extension != "png")
    return Fail(kWatermarkBadExtension);

  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, &file) || file.empty() ||
      file.size() > static_cast<size_t>(INT32_MAX))
    return Fail(kWatermarkNoImage);
  nbr::NBRImageLoaderOptions options;
  options.data_kind = 1;
  options.image_format = image_format;
  options.output_format = 1;
  nbr::NBRImageLoader loader(options);
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;
  int32_t size = 0;
  const int32_t decoded =
      loader.decode(file.data(), static_cast<int32_t>(file.size()), &width,
                    &height, &pixels, &size, 16, 128, 128);
  file.clear();
  if (decoded != 0 || !pixels || width <= 0 || height <= 0 ||
      static_cast<int64_t>(size) < static_cast<int64_t>(width) * height * 4) {
    delete[] pixels;
    return Fail(kWatermarkNoImage);
  }
  auto image = std::make_unique<RgbaImage>();
  image->width = width;
  image->height = height;
  image->pixels.resize(static_cast<size_t>(width) * height * 4);
  libyuv::ABGRToARGB(pixels, width * 4, image->pixels.data(), width * 4, width,
                     height);
  delete[] pixels;

  frame_width_ = 0;
  frame_height_ = 0;
  frame_rotation_ = 0;
  landscape_ = true;
  active_ = true;
  landscape_position_ = landscape;
  portrait_position_ = portrait;
  image_ = std::move(image);
  return 0;
}

int32_t VideoWatermark::Layout(int32_t width,
                               int32_t height,
                               int32_t rotation) {
  if (!image_) {
    active_ = false;
    return kWatermarkNoImage;
  }
  const bool landscape = rotation == 0 || rotation == 180;
  const VexoWatermark& position =
      landscape ? landscape_position_ : portrait_position_;
  if (!IsValid(position)) {
    active_ = false;
    return kWatermarkBadPosition;
  }
  const int32_t ow = landscape ? width : height;
  const int32_t oh = landscape ? height : width;
  int32_t x0 = static_cast<int32_t>(position.x * ow);
  int32_t y0 = static_cast<int32_t>(position.y * oh);
  const int32_t tw = static_cast<int32_t>(position.width * ow) & ~1;
  const int32_t th = static_cast<int32_t>(position.height * oh) & ~1;
  if (tw <= 0 || th <= 0) {
    active_ = false;
    return -1;
  }

  // Crop the picture to the target's aspect ratio around its centre.
  const int64_t iw = image_->width;
  const int64_t ih = image_->height;
  int64_t crop_x = 0;
  int64_t crop_y = 0;
  int64_t crop_w = iw;
  int64_t crop_h = ih;
  if (iw * th < ih * tw) {
    crop_w = iw & ~int64_t{1};
    crop_h = (iw * th / tw) & ~int64_t{1};
    crop_y = (ih - crop_h) / 2;
  } else {
    crop_h = ih & ~int64_t{1};
    crop_w = (ih * tw / th) & ~int64_t{1};
    crop_x = (iw - crop_w) / 2;
  }
  if (crop_w <= 0 || crop_h <= 0) {
    active_ = false;
    return -1;
  }
  std::vector<uint8_t> scaled(static_cast<size_t>(tw) * th * 4);
  const uint8_t* crop = image_->pixels.data() + (crop_y * iw + crop_x) * 4;
  libyuv::ARGBScale(crop, static_cast<int>(iw * 4), static_cast<int>(crop_w),
                    static_cast<int>(crop_h), scaled.data(), tw * 4, tw, th,
                    libyuv::kFilterBox);

  int32_t sw = tw;
  int32_t sh = th;
  if (rotation > 0) {
    const int32_t turn = (360 - rotation) % 360;
    if (turn == 90 || turn == 270) {
      sw = th;
      sh = tw;
    }
    if (turn != 0) {
      std::vector<uint8_t> turned(scaled.size());
      libyuv::ARGBRotate(scaled.data(), tw * 4, turned.data(), sw * 4, tw, th,
                         static_cast<libyuv::RotationMode>(turn));
      scaled.swap(turned);
    }
  }

  auto stamp = std::make_unique<Stamp>();
  stamp->width = sw;
  stamp->height = sh;
  stamp->alpha.resize(static_cast<size_t>(sw) * sh);
  for (size_t i = 0; i < stamp->alpha.size(); ++i)
    stamp->alpha[i] = scaled[i * 4 + 3];
  stamp->y.resize(static_cast<size_t>(sw) * sh);
  stamp->u.resize(static_cast<size_t>(sw / 2) * (sh / 2));
  stamp->v.resize(stamp->u.size());
  libyuv::ARGBToI420(scaled.data(), sw * 4, stamp->y.data(), sw,
                     stamp->u.data(), sw / 2, stamp->v.data(), sw / 2, sw, sh);
  stamp_ = std::move(stamp);
  active_ = true;

  x0 &= ~1;
  y0 &= ~1;
  const int32_t W = width;
  const int32_t H = height;
  bool outside = false;
  switch (rotation) {
    case 270:
      outside = y0 >= W || x0 >= H;
      left_ = W - y0 - th;
      top_ = x0;
      blend_width_ = std::min(th, W - y0);
      blend_height_ = std::min(tw, H - x0);
      break;
    case 180:
      outside = x0 >= W || y0 >= H;
      left_ = W - x0 - tw;
      top_ = H - y0 - th;
      blend_width_ = std::min(tw, W - x0);
      blend_height_ = std::min(th, H - y0);
      break;
    case 90:
      outside = y0 >= W || x0 >= H;
      left_ = y0;
      top_ = H - x0 - tw;
      blend_width_ = std::min(th, W - y0);
      blend_height_ = std::min(tw, H - x0);
      break;
    default:
      outside = x0 >= W || y0 >= H;
      left_ = x0;
      top_ = y0;
      blend_width_ = std::min(tw, W - x0);
      blend_height_ = std::min(th, H - y0);
  }
  if (outside || blend_width_ <= 0 || blend_height_ <= 0)
    active_ = false;
  return active_ ? 0 : -1;
}

std::unique_ptr<nbr::NBRVideoFrame> VideoWatermark::Apply(
    std::unique_ptr<nbr::NBRVideoFrame>& frame,
    bool copy) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frame)
    return nullptr;
  const int32_t width = frame->width();
  const int32_t height = frame->height();
  const int32_t rotation = frame->rotation();
  const bool landscape = rotation == 0 || rotation == 180;
  if (width != frame_width_ || height != frame_height_ ||
      rotation != frame_rotation_ || landscape != landscape_ ||
      canvas_width_ != width || canvas_height_ != height) {
    frame_width_ = width;
    frame_height_ = height;
    canvas_width_ = width;
    canvas_height_ = height;
    frame_rotation_ = rotation;
    landscape_ = landscape;
    if (Layout(width, height, rotation) < 0)
      return std::move(frame);
  } else if (left_ >= width || top_ >= height) {
    return std::move(frame);
  }
  if (!active_ || !stamp_)
    return std::move(frame);

  std::unique_ptr<nbr::NBRVideoFrame> target;
  if (copy) {
    if (!pool_ || pool_width_ != width || pool_height_ != height) {
      pool_ = std::make_unique<nbr::NBRFramePool>(1, 5, nbr::kMemoryTypeCpu,
                                                  nbr::kPixelFormatI420, width,
                                                  height, 0, nullptr);
      pool_width_ = width;
      pool_height_ = height;
    }
    std::unique_ptr<nbr::NBRVideoFrame> i420 = frame->ToI420(nullptr);
    target = i420 ? i420->DeepCopy(pool_.get()) : nullptr;
  } else {
    target = frame->ToI420(nullptr);
  }
  if (!target || target->pixel_format() != nbr::kPixelFormatI420 ||
      !target->plane_data(0) || !target->plane_data(1) ||
      !target->plane_data(2) || target->width() != width ||
      target->height() != height)
    return std::move(frame);

  const Stamp& s = *stamp_;
  const int32_t src_row = top_ < 0 ? -top_ : 0;
  const int32_t src_col = left_ < 0 ? -left_ : 0;
  const int32_t dst_row = std::max(top_, 0);
  const int32_t dst_col = std::max(left_, 0);
  // Never past the stamp or the frame, whatever the placement says.
  const int32_t bw =
      std::min({blend_width_, s.width - src_col, width - dst_col});
  const int32_t bh =
      std::min({blend_height_, s.height - src_row, height - dst_row});
  if (bw <= 0 || bh <= 0)
    return std::move(frame);
  const int32_t sc = s.width / 2;
  uint8_t* y = target->plane_data(0) +
               static_cast<int64_t>(dst_row) * target->stride(0) + dst_col;
  uint8_t* u = target->plane_data(1) +
               static_cast<int64_t>(dst_row / 2) * target->stride(1) +
               dst_col / 2;
  uint8_t* v = target->plane_data(2) +
               static_cast<int64_t>(dst_row / 2) * target->stride(2) +
               dst_col / 2;
  const uint8_t* sy =
      s.y.data() + static_cast<size_t>(src_row) * s.width + src_col;
  const uint8_t* su =
      s.u.data() + static_cast<size_t>(src_row / 2) * sc + src_col / 2;
  const uint8_t* sv =
      s.v.data() + static_cast<size_t>(src_row / 2) * sc + src_col / 2;
  const uint8_t* sa =
      s.alpha.data() + static_cast<size_t>(src_row) * s.width + src_col;
  libyuv::I420Blend(sy, s.width, su, sc, sv, sc, y, target->stride(0), u,
                    target->stride(1), v, target->stride(2), sa, s.width, y,
                    target->stride(0), u, target->stride(1), v,
                    target->stride(2), bw, bh);
  if (!copy && target->plane_data(0) == frame->plane_data(0))
    return std::move(frame);
  return target;
}

void VideoWatermark::GetPlacement(int32_t* left,
                                  int32_t* top,
                                  int32_t* width,
                                  int32_t* height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stamp_)
    return;
  if (left)
    *left = left_;
  if (top)
    *top = top_;
  if (width)
    *width = stamp_->width;
  if (height)
    *height = stamp_->height;
}

}  // namespace vexo
