#include "video/encoder/nbr_face_region_qp_map.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

namespace face_qp_map_internal {

constexpr int kJawFirst = 0;
constexpr int kJawLast = 32;
constexpr int kBrowFirst = 33;
constexpr int kBrowLast = 42;
constexpr int kMaxStrength = 12;

// A finite value; NaN counts as 0.
float Finite(float v) {
  return std::isnan(v) ? 0.0f : v;
}

int32_t SaturatedInt(double v) {
  if (std::isnan(v))
    return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

}  // namespace face_qp_map_internal

void NBRFaceRegionQpMap::OffsetsFor(double face_share,
                                    int32_t strength,
                                    float* face_offset,
                                    float* other_offset) {
  const double s = std::min(face_qp_map_internal::kMaxStrength, strength);
  const double d =
      std::log2(std::pow(2.0, s / 6.0) * face_share + (1.0 - face_share));
  *face_offset = static_cast<float>(6.0 * d - s);
  *other_offset = static_cast<float>(6.0 * d);
}

bool NBRFaceRegionQpMap::Inside(int x, int y) const {
  return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < columns_ &&
         static_cast<uint32_t>(y) < rows_;
}

bool NBRFaceRegionQpMap::Marked(int x, int y) const {
  return face_map_[static_cast<size_t>(y) * columns_ + x] != 0;
}

void NBRFaceRegionQpMap::Mark(int x, int y) {
  if (Inside(x, y))
    face_map_[static_cast<size_t>(y) * columns_ + x] = 1;
}

void NBRFaceRegionQpMap::Line(int x0, int y0, int x1, int y1) {
  // Bresenham: every block on the line is marked.
  const int64_t dx = std::abs(int64_t{x1} - x0);
  const int64_t dy = -std::abs(int64_t{y1} - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  int x = x0, y = y0;
  while (true) {
    Mark(x, y);
    if (x == x1 && y == y1)
      break;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

bool NBRFaceRegionQpMap::RasteriseFace(const Point* raw) {
  using namespace face_qp_map_internal;  // NOLINT
  std::fill(face_map_.begin(), face_map_.end(), 0);
  Point p[kBrowLast + 1];
  float cx = 0.0f, cy = 0.0f;
  for (int i : {46, 80, 81, 82, 83}) {
    cx += Finite(raw[i].x);
    cy += Finite(raw[i].y);
  }
  cx /= 5.0f;
  cy /= 5.0f;
  for (int i = kJawFirst; i <= kBrowLast; ++i) {
    const float x = Finite(raw[i].x);
    const float y = Finite(raw[i].y);
    if (i <= kJawLast) {
      p[i].x = cx + 1.1f * (x - cx);
      p[i].y = cy + 1.1f * (y - cy);
    } else {
      p[i].x = cx + 1.2f * (x - cx);
      p[i].y = cy + 1.6f * (y - cy);
    }
    p[i].x = std::min(0.999f, std::max(0.0f, p[i].x));
    p[i].y = std::min(0.999f, std::max(0.0f, p[i].y));
  }
  auto block_x = [this](float x) {
    return SaturatedInt(static_cast<double>(columns_) * x);
  };
  auto block_y = [this](float y) {
    return SaturatedInt(static_cast<double>(rows_) * y);
  };

  Mark(block_x(p[0].x), block_y(p[0].y));
  int px = block_x(p[0].x), py = block_y(p[0].y);
  for (int i = 1; i <= kJawLast; ++i) {
    const int nx = block_x(p[i].x), ny = block_y(p[i].y);
    Line(px, py, nx, ny);
    px = nx;
    py = ny;
  }
  px = block_x(p[0].x);
  py = block_y(p[0].y);
  for (int i = kBrowFirst; i <= kBrowLast; ++i) {
    const int nx = block_x(p[i].x), ny = block_y(p[i].y);
    Line(px, py, nx, ny);
    px = nx;
    py = ny;
  }
  Line(px, py, block_x(p[kJawLast].x), block_y(p[kJawLast].y));

  int sx = block_x((p[1].x + p[31].x) / 2.0f);
  int sy = block_y((p[1].y + p[31].y) / 2.0f);
  if (!Inside(sx, sy))
    return false;
  if (Marked(sx, sy)) {
    sx = block_x((p[8].x + p[24].x) / 2.0f);
    sy = block_y((p[8].y + p[24].y) / 2.0f);
    if (!Inside(sx, sy) || Marked(sx, sy))
      return false;
  }
  std::vector<std::pair<int, int>> work;
  work.emplace_back(sx, sy);
  const int last_x = static_cast<int>(columns_) - 1;
  const int last_y = static_cast<int>(rows_) - 1;
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (x == 0 || y == 0 || x == last_x || y == last_y)
      return false;
    Mark(x, y);
    const int nx[4] = {x + 1, x - 1, x, x};
    const int ny[4] = {y, y, y + 1, y - 1};
    for (int k = 0; k < 4; ++k) {
      if (!Marked(nx[k], ny[k]))
        work.emplace_back(nx[k], ny[k]);
    }
  }
  return true;
}

int32_t NBRFaceRegionQpMap::compute(NBRVideoFrame* frame, int32_t codec_type) {
  using namespace face_qp_map_internal;  // NOLINT
  int32_t block = 0;
  if (codec_type == 0)
    block = 16;
  else if (codec_type == 1)
    block = 64;
  else
    return kFaceQpMapBadCodec;
  if (frame == nullptr)
    return kFaceQpMapNoLandmarks;
  const NBRFrameBytes& data = frame->analysis_result();
  if (!data || data->size() <= 8)
    return kFaceQpMapNoLandmarks;
  if (ReadU32(data->data()) != 1)
    return kFaceQpMapBadRecordType;
  const uint32_t payload = ReadU32(data->data() + 4);
  if (data->size() < uint64_t{payload} + 8)
    return kFaceQpMapShortData;
  if (frame->width() <= 0 || frame->height() <= 0)
    return kFaceQpMapNoLandmarks;

  columns_ = static_cast<uint32_t>((frame->width() + block - 1) / block);
  rows_ = static_cast<uint32_t>((frame->height() + block - 1) / block);
  const size_t blocks = size_t{columns_} * rows_;
  face_map_.assign(blocks, 0);
  union_map_.assign(blocks, 0);

  size_t face_blocks = 0;
  const uint32_t faces = payload / kFaceRecordOctets;
  for (uint32_t f = 0; f < faces; ++f) {
    Point points[kPointsPerFace];
    memcpy(points, data->data() + 8 + size_t{f} * kFaceRecordOctets,
           sizeof(points));
    if (!RasteriseFace(points))
      continue;
    for (size_t i = 0; i < blocks; ++i) {
      if (face_map_[i] && !union_map_[i]) {
        union_map_[i] = 1;
        ++face_blocks;
      }
    }
  }

  uint64_t border = 0;
  for (uint32_t x = 0; x < columns_; ++x)
    border += union_map_[x] + union_map_[size_t{rows_ - 1} * columns_ + x];
  for (uint32_t y = 1; y + 1 < rows_; ++y)
    border += union_map_[size_t{y} * columns_] +
              union_map_[size_t{y} * columns_ + columns_ - 1];
  if (border >= uint64_t{columns_} + rows_ - 2)
    return kFaceQpMapBorderCovered;

  const double r =
      static_cast<double>(face_blocks) / static_cast<double>(blocks);
  float face_offset = 0.0f, other_offset = 0.0f;
  OffsetsFor(r, strength_, &face_offset, &other_offset);
  auto map = std::make_shared<std::vector<uint8_t>>(blocks * sizeof(float));
  float* out = reinterpret_cast<float*>(map->data());
  for (size_t i = 0; i < blocks; ++i) {
    const float v = union_map_[i] ? face_offset : other_offset;
    memcpy(out + i, &v, sizeof(float));
  }
  frame->set_extra_data(map);
  return SaturatedInt(r * 100.0);
}

}  // namespace nbr
