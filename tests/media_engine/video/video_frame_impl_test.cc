#include "media_engine/video/video_frame_impl.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "libyuv/convert.h"
#include "media_engine/framework/nbr_memory.h"

namespace vexo {
namespace video_frame_impl_test_unit {

std::vector<uint8_t> ReadFrameTestFile(const std::string& name) {
  std::string path = std::string(VEXO_TEST_DATA_DIR) + "/media_engine/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing test data " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct FramePtrDeleter {
  void operator()(vexortc::IVideoFrame* frame) const {
    if (frame)
      frame->release();
  }
};
using FramePtr = std::unique_ptr<vexortc::IVideoFrame, FramePtrDeleter>;

// An I420 picture owned by the test.
struct I420Planes {
  I420Planes(int width, int height, uint8_t y, uint8_t u, uint8_t v)
      : w(width),
        h(height),
        y_plane(width * height, y),
        u_plane(((width + 1) / 2) * ((height + 1) / 2), u),
        v_plane(((width + 1) / 2) * ((height + 1) / 2), v) {}
  vexortc::VideoFrameDescription Describe() {
    vexortc::VideoFrameDescription d;
    d.frame_type = vexortc::kVideoFrameTypeRawMemory;
    d.pixel_format = vexortc::kVideoPixelFormatI420;
    d.plane_data[0] = y_plane.data();
    d.plane_data[1] = u_plane.data();
    d.plane_data[2] = v_plane.data();
    d.plane_stride[0] = w;
    d.plane_stride[1] = (w + 1) / 2;
    d.plane_stride[2] = (w + 1) / 2;
    d.width = w;
    d.height = h;
    return d;
  }
  int w;
  int h;
  std::vector<uint8_t> y_plane;
  std::vector<uint8_t> u_plane;
  std::vector<uint8_t> v_plane;
};

TEST(VideoFrameImplTest, OddSizesRoundDownAndI420IsCopied) {
  I420Planes planes(17, 9, 40, 100, 200);
  vexortc::VideoFrameDescription d = planes.Describe();
  d.timestamp_ms = 1234;
  d.rotation = 90;
  FramePtr frame(buildVideoFrame(d));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 16);
  EXPECT_EQ(frame->height(), 8);
  EXPECT_EQ(frame->timestampMs(), 1234);
  EXPECT_EQ(frame->rotation(), 90);
  EXPECT_EQ(frame->pixelFormat(), vexortc::kVideoPixelFormatI420);
  EXPECT_EQ(frame->frameType(), vexortc::kVideoFrameTypeRawMemory);
  // The planes live in engine memory: the application may reuse its own.
  EXPECT_NE(frame->planeData(0), planes.y_plane.data());
  std::fill(planes.y_plane.begin(), planes.y_plane.end(), 0);
  EXPECT_EQ(frame->planeData(0)[0], 40);
  EXPECT_EQ(frame->planeData(2)[0], 200);
}

TEST(VideoFrameImplTest, Nv12BecomesI420LikeLibyuv) {
  std::vector<uint8_t> nv12 = ReadFrameTestFile("testsrc2_33x19.nv12");
  ASSERT_EQ(nv12.size(), 33u * 19 + 34u * 10);
  vexortc::VideoFrameDescription d;
  d.pixel_format = vexortc::kVideoPixelFormatNV12;
  d.plane_data[0] = nv12.data();
  d.plane_data[1] = nv12.data() + 33 * 19;
  d.plane_stride[0] = 33;
  d.plane_stride[1] = 34;
  d.width = 33;
  d.height = 19;
  FramePtr frame(buildVideoFrame(d));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->pixelFormat(), vexortc::kVideoPixelFormatI420);
  ASSERT_EQ(frame->width(), 32);
  ASSERT_EQ(frame->height(), 18);

  std::vector<uint8_t> y(32 * 18), u(16 * 9), v(16 * 9);
  ASSERT_EQ(
      libyuv::NV12ToI420(d.plane_data[0], 33, d.plane_data[1], 34, y.data(), 32,
                         u.data(), 16, v.data(), 16, 32, 18),
      0);
  for (int row = 0; row < 18; ++row) {
    ASSERT_EQ(0, std::memcmp(frame->planeData(0) + row * frame->planeStride(0),
                             y.data() + row * 32, 32))
        << "Y row " << row;
  }
  for (int row = 0; row < 9; ++row) {
    ASSERT_EQ(0, std::memcmp(frame->planeData(1) + row * frame->planeStride(1),
                             u.data() + row * 16, 16));
    ASSERT_EQ(0, std::memcmp(frame->planeData(2) + row * frame->planeStride(2),
                             v.data() + row * 16, 16));
  }
}

TEST(VideoFrameImplTest, BlackFrameDetection) {
  I420Planes black(16, 16, 0, 128, 128);
  FramePtr frame(buildVideoFrame(black.Describe()));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isBlackFrame());

  I420Planes almost(16, 16, 0, 128, 128);
  almost.y_plane[255] = 1;
  FramePtr not_black(buildVideoFrame(almost.Describe()));
  EXPECT_FALSE(not_black->isBlackFrame());

  I420Planes larger(32, 16, 0, 128, 128);
  FramePtr wrong_size(buildVideoFrame(larger.Describe()));
  EXPECT_FALSE(wrong_size->isBlackFrame());
}

int g_released_count = 0;
vexortc::VideoFrameDescription* g_released_copy = nullptr;
void CountRelease(vexortc::VideoFrameDescription* description) {
  ++g_released_count;
  g_released_copy = description;
}

TEST(VideoFrameImplTest, ReleaseCallbackRunsOnceWhenTheLastHolderGoes) {
  g_released_count = 0;
  I420Planes planes(16, 16, 1, 2, 3);
  vexortc::VideoFrameDescription d = planes.Describe();
  d.release_callback = &CountRelease;
  FramePtr frame(buildVideoFrame(d));
  ASSERT_NE(frame, nullptr);
  // Used in place.
  EXPECT_EQ(frame->planeData(0), planes.y_plane.data());
  auto* impl = static_cast<VideoFrameImpl*>(frame.get());
  std::unique_ptr<nbr::NBRVideoFrame> shared = impl->frame()->ShallowCopy();
  frame.reset();
  EXPECT_EQ(g_released_count, 0);
  shared.reset();
  EXPECT_EQ(g_released_count, 1);
  EXPECT_NE(g_released_copy, &d);
}

TEST(VideoFrameImplTest, TextureFrames) {
  vexortc::VideoFrameDescription d;
  d.frame_type = vexortc::kVideoFrameTypeGLTexture;
  d.pixel_format = vexortc::kVideoPixelFormatTexture2D;
  d.width = 64;
  d.height = 32;
  d.texture_id = 77;
  for (int i = 0; i < 16; ++i)
    d.texture_matrix[i] = static_cast<float>(i) * 0.5f;
  FramePtr frame(buildVideoFrame(d));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->frameType(), vexortc::kVideoFrameTypeGLTexture);
  EXPECT_EQ(frame->textureId(), 77);
  float matrix[16] = {};
  frame->textureMatrix(matrix);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(matrix[i], static_cast<float>(i) * 0.5f);
  EXPECT_EQ(frame->pixelBuffer(), nullptr);

  FramePtr copy(frame->copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->frameType(), frame->frameType());
  EXPECT_EQ(copy->pixelFormat(), frame->pixelFormat());

  // The texture's release callback runs once, with the engine's copy.
  g_released_count = 0;
  d.release_callback = &CountRelease;
  FramePtr released(buildVideoFrame(d));
  ASSERT_NE(released, nullptr);
  released.reset();
  EXPECT_EQ(g_released_count, 1);
  ASSERT_NE(g_released_copy, nullptr);
}

// The texture block answers what it was built with: name, target, the
// matrix it keeps (not the caller's description, which may be gone) and the
// context token; blocks of other kinds answer nothing.
TEST(VideoFrameImplTest, TextureMemoryTellsItsTexture) {
  int context_token = 0;
  const struct {
    int32_t pixel_format;
    int32_t target;
  } cases[] = {
      {vexortc::kVideoPixelFormatTexture2D, 3553},
      {vexortc::kVideoPixelFormatTextureExternal, 36197},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixel_format);
    vexortc::VideoFrameDescription d;
    d.frame_type = vexortc::kVideoFrameTypeGLTexture;
    d.pixel_format = c.pixel_format;
    d.width = 64;
    d.height = 32;
    d.texture_id = 91;
    d.texture_context = &context_token;
    for (int i = 0; i < 16; ++i)
      d.texture_matrix[i] = 1.0f + static_cast<float>(i);
    FramePtr frame(buildVideoFrame(d));
    ASSERT_NE(frame, nullptr);
    // The caller's description changes after the build.
    for (float& value : d.texture_matrix)
      value = -7.0f;
    d.texture_id = 5;

    auto* impl = dynamic_cast<VideoFrameImpl*>(frame.get());
    ASSERT_NE(impl, nullptr);
    ASSERT_NE(impl->frame(), nullptr);
    std::shared_ptr<nbr::NBRMemory> block = impl->frame()->first_memory();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->memory_type(), nbr::kMemoryTypeHandle);
    EXPECT_FALSE(block->texture_info(nullptr));
    nbr::NBRTextureInfo info;
    ASSERT_TRUE(block->texture_info(&info));
    EXPECT_EQ(info.name, 91u);
    EXPECT_EQ(info.target, c.target);
    EXPECT_EQ(info.context, &context_token);
    ASSERT_NE(info.matrix, nullptr);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(info.matrix[i], 1.0f + static_cast<float>(i)) << i;

    // A shallow copy shares the block and so its answer.
    std::unique_ptr<nbr::NBRVideoFrame> copy = impl->frame()->ShallowCopy();
    ASSERT_NE(copy, nullptr);
    nbr::NBRTextureInfo copied;
    ASSERT_TRUE(copy->first_memory() &&
                copy->first_memory()->texture_info(&copied));
    EXPECT_EQ(copied.name, 91u);
    EXPECT_EQ(copied.matrix, info.matrix);
  }

  // CPU pixels carry no texture.
  I420Planes planes(16, 16, 10, 20, 30);
  FramePtr cpu(buildVideoFrame(planes.Describe()));
  ASSERT_NE(cpu, nullptr);
  auto* cpu_impl = dynamic_cast<VideoFrameImpl*>(cpu.get());
  ASSERT_TRUE(cpu_impl && cpu_impl->frame());
  std::shared_ptr<nbr::NBRMemory> cpu_block = cpu_impl->frame()->first_memory();
  ASSERT_NE(cpu_block, nullptr);
  nbr::NBRTextureInfo none;
  EXPECT_FALSE(cpu_block->texture_info(&none));
  EXPECT_EQ(none.name, 0u);
  EXPECT_EQ(none.matrix, nullptr);
}

TEST(VideoFrameImplTest, DescriptionsThatMakeNoFrame) {
  const struct {
    int32_t frame_type;
    int32_t pixel_format;
  } cases[] = {
      {0, 4},  // no such public format
      {6, 1},  // frame type without a build path
      {1, 1},  // pixel buffer frame without a pixel buffer
      {4, 1}, {5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame_type << "/" << c.pixel_format);
    I420Planes planes(16, 16, 0, 0, 0);
    vexortc::VideoFrameDescription d = planes.Describe();
    d.frame_type = c.frame_type;
    d.pixel_format = c.pixel_format;
    EXPECT_EQ(buildVideoFrame(d), nullptr);
  }
  vexortc::VideoFrameDescription empty;
  empty.pixel_format = vexortc::kVideoPixelFormatI420;
  EXPECT_EQ(buildVideoFrame(empty), nullptr);
}

TEST(VideoFrameImplTest, CopyTakeAndAttachments) {
  I420Planes planes(16, 16, 9, 8, 7);
  vexortc::VideoFrameDescription d = planes.Describe();
  uint8_t extra[3] = {1, 2, 3};
  uint8_t supplementary[2] = {4, 5};
  d.extra_data = extra;
  d.extra_data_size = 3;
  d.supplementary_data = supplementary;
  d.supplementary_data_size = 2;
  FramePtr frame(buildVideoFrame(d));
  ASSERT_NE(frame, nullptr);
  int size = 0;
  uint8_t* data = frame->extraData(&size);
  ASSERT_EQ(size, 3);
  EXPECT_EQ(data[2], 3);
  EXPECT_NE(data, extra);
  data = frame->supplementaryData(&size);
  ASSERT_EQ(size, 2);
  EXPECT_EQ(data[1], 5);
  EXPECT_EQ(frame->frameTag(), 3);

  FramePtr copy(frame->copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->planeData(0), frame->planeData(0));
  EXPECT_EQ(copy->planeData(0)[0], 9);

  auto* impl = static_cast<VideoFrameImpl*>(frame.get());
  std::unique_ptr<nbr::NBRVideoFrame> taken = impl->TakeFrame();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(frame->width(), 0);
  EXPECT_EQ(frame->planeCount(), 3);
  EXPECT_EQ(frame->planeData(0), nullptr);
  EXPECT_FALSE(frame->isBlackFrame());
}

}  // namespace video_frame_impl_test_unit
}  // namespace vexo
