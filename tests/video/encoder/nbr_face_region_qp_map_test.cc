#include "video/encoder/nbr_face_region_qp_map.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace {

struct Face {
  float cx, cy, rx, ry;
};

// 106 landmarks: the jaw (0..32) from the left cheek down round the chin to
// the right cheek, the eyebrows (33..42) left to right above the centre,
// the nose points (46, 80..83) at the centre; the rest at the centre too.
std::vector<float> FacePoints(const Face& f) {
  std::vector<float> p(2 * NBRFaceRegionQpMap::kPointsPerFace);
  for (int i = 0; i < NBRFaceRegionQpMap::kPointsPerFace; ++i) {
    p[2 * i] = f.cx;
    p[2 * i + 1] = f.cy;
  }
  for (int i = 0; i <= 32; ++i) {
    const double phi = M_PI * i / 32.0;
    p[2 * i] = static_cast<float>(f.cx - f.rx * std::cos(phi));
    p[2 * i + 1] = static_cast<float>(f.cy + f.ry * std::sin(phi));
  }
  for (int i = 33; i <= 42; ++i) {
    p[2 * i] = f.cx - 0.8f * f.rx + 1.6f * f.rx * (i - 33) / 9.0f;
    p[2 * i + 1] = f.cy - 0.4f * f.ry;
  }
  return p;
}

NBRFrameBytes Landmarks(const std::vector<Face>& faces, uint32_t type = 1) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(8);
  const uint32_t length = static_cast<uint32_t>(faces.size()) *
                          NBRFaceRegionQpMap::kFaceRecordOctets;
  memcpy(bytes->data(), &type, 4);
  memcpy(bytes->data() + 4, &length, 4);
  for (const Face& f : faces) {
    const std::vector<float> p = FacePoints(f);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(p.data());
    bytes->insert(bytes->end(), raw, raw + p.size() * sizeof(float));
  }
  return bytes;
}

std::vector<float> Map(const NBRVideoFrame& frame) {
  std::vector<float> out;
  if (!frame.extra_data())
    return out;
  out.resize(frame.extra_data()->size() / sizeof(float));
  memcpy(out.data(), frame.extra_data()->data(), out.size() * sizeof(float));
  return out;
}

TEST(FaceRegionQpMapTest, OffsetsOfTheDocumentedExample) {
  float face = 0, other = 0;
  // Strength 20 is used as 12; faces on 10 % of the blocks.
  NBRFaceRegionQpMap::OffsetsFor(0.1, 20, &face, &other);
  EXPECT_NEAR(face, -9.73, 0.005);
  EXPECT_NEAR(other, 2.27, 0.005);
  NBRFaceRegionQpMap::OffsetsFor(0.1, 12, &face, &other);
  EXPECT_NEAR(face, -9.73, 0.005);
}

TEST(FaceRegionQpMapTest, FaceLowersQpAndKeepsTheBitBudget) {
  struct Case {
    int32_t codec;
    uint32_t columns, rows;
  };
  for (const Case& c : {Case{0, 80, 45}, Case{1, 20, 12}}) {
    auto frame = NBRVideoFrame::CreateI420(1280, 720);
    frame->set_analysis_result(Landmarks({{0.5f, 0.45f, 0.15f, 0.3f}}));
    NBRFaceRegionQpMap map(8);
    const int32_t percent = map.compute(frame.get(), c.codec);
    EXPECT_EQ(map.columns(), c.columns);
    EXPECT_EQ(map.rows(), c.rows);
    const std::vector<float> q = Map(*frame);
    ASSERT_EQ(q.size(), size_t{c.columns} * c.rows);
    float lowest = 0, highest = 0;
    size_t face_blocks = 0;
    double scale = 0;
    for (float v : q) {
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
      scale += std::pow(2.0, -v / 6.0);
    }
    for (float v : q)
      face_blocks += v == lowest ? 1 : 0;
    const double r = static_cast<double>(face_blocks) / q.size();
    EXPECT_GT(percent, 0);
    EXPECT_EQ(percent, static_cast<int32_t>(r * 100));
    float face = 0, other = 0;
    NBRFaceRegionQpMap::OffsetsFor(r, 8, &face, &other);
    EXPECT_FLOAT_EQ(lowest, face);
    EXPECT_FLOAT_EQ(highest, other);
    EXPECT_NEAR(highest - lowest, 8.0, 1e-4);
    // Bits at offset q scale with 2^(-q/6): on average 1 over the picture.
    EXPECT_NEAR(scale / q.size(), 1.0, 1e-4);
    // The centre block is a face block, a corner is not.
    EXPECT_EQ(q[(c.rows / 2) * c.columns + c.columns / 2], lowest);
    EXPECT_EQ(q[0], highest);
  }
}

TEST(FaceRegionQpMapTest, FacesOpenTowardsTheBorderAreLeftOut) {
  auto frame = NBRVideoFrame::CreateI420(640, 360);
  // Squeezed against the left edge: the fill reaches the first column.
  frame->set_analysis_result(Landmarks({{0.02f, 0.5f, 0.02f, 0.1f}}));
  NBRFaceRegionQpMap map(12);
  EXPECT_EQ(map.compute(frame.get(), 0), 0);
  for (float v : Map(*frame))
    EXPECT_EQ(v, 0.0f);

  // Two faces, one good and one at the edge: only the good one counts.
  auto two = NBRVideoFrame::CreateI420(640, 360);
  two->set_analysis_result(
      Landmarks({{0.02f, 0.5f, 0.02f, 0.1f}, {0.6f, 0.5f, 0.1f, 0.2f}}));
  auto one = NBRVideoFrame::CreateI420(640, 360);
  one->set_analysis_result(Landmarks({{0.6f, 0.5f, 0.1f, 0.2f}}));
  NBRFaceRegionQpMap a(12), b(12);
  EXPECT_EQ(a.compute(two.get(), 0), b.compute(one.get(), 0));
  EXPECT_EQ(Map(*two), Map(*one));
}

TEST(FaceRegionQpMapTest, RefusesBadInputAndLeavesTheFrameAlone) {
  NBRFaceRegionQpMap map(12);
  auto frame = NBRVideoFrame::CreateI420(320, 180);
  EXPECT_EQ(map.compute(frame.get(), 0), kFaceQpMapNoLandmarks);
  frame->set_analysis_result(std::make_shared<std::vector<uint8_t>>(8, 0));
  EXPECT_EQ(map.compute(frame.get(), 0), kFaceQpMapNoLandmarks);
  frame->set_analysis_result(Landmarks({{0.5f, 0.5f, 0.1f, 0.2f}}, 2));
  EXPECT_EQ(map.compute(frame.get(), 0), kFaceQpMapBadRecordType);
  NBRFrameBytes short_data = Landmarks({{0.5f, 0.5f, 0.1f, 0.2f}});
  short_data->resize(short_data->size() - 1);
  frame->set_analysis_result(short_data);
  EXPECT_EQ(map.compute(frame.get(), 0), kFaceQpMapShortData);
  frame->set_analysis_result(Landmarks({{0.5f, 0.5f, 0.1f, 0.2f}}));
  EXPECT_EQ(map.compute(frame.get(), 2), kFaceQpMapBadCodec);
  EXPECT_FALSE(frame->extra_data());

  // A face as large as the picture covers the whole border.
  frame->set_analysis_result(Landmarks({{0.5f, 0.3f, 0.6f, 0.9f}}));
  EXPECT_EQ(map.compute(frame.get(), 0), kFaceQpMapBorderCovered);
  EXPECT_FALSE(frame->extra_data());
}

TEST(FaceRegionQpMapTest, NonFiniteLandmarksDoNotBreakTheMap) {
  auto bytes = Landmarks({{0.5f, 0.5f, 0.1f, 0.2f}});
  float* points = reinterpret_cast<float*>(bytes->data() + 8);
  for (int i = 0; i < 2 * NBRFaceRegionQpMap::kPointsPerFace; ++i)
    points[i] = std::numeric_limits<float>::quiet_NaN();
  auto frame = NBRVideoFrame::CreateI420(320, 180);
  frame->set_analysis_result(bytes);
  NBRFaceRegionQpMap map(12);
  EXPECT_EQ(map.compute(frame.get(), 0), 0);
  for (float v : Map(*frame))
    EXPECT_EQ(v, 0.0f);
  // Huge coordinates saturate instead of overflowing.
  for (int i = 0; i < 2 * NBRFaceRegionQpMap::kPointsPerFace; ++i)
    points[i] = 1e30f;
  EXPECT_GE(map.compute(frame.get(), 0), 0);
}

}  // namespace
}  // namespace nbr
