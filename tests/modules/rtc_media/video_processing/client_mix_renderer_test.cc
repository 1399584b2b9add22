#include "modules/rtc_media/video_processing/client_mix_renderer.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/video_frame_impl.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {
namespace {

// One composed frame as the observer saw it, converted to RGBA.
struct MixedFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> nv12;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> data;
  int64_t timestamp_ms = 0;
};

class MixObserver : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    MixedFrame mixed;
    mixed.width = frame->width();
    mixed.height = frame->height();
    const int32_t w = mixed.width;
    const int32_t h = mixed.height;
    const int32_t cw = (w + 1) / 2;
    const int32_t ch = (h + 1) / 2;
    mixed.nv12.resize(static_cast<size_t>(w) * h + 2 * cw * ch);
    libyuv::NV12Copy(frame->planeData(0), frame->planeStride(0),
                     frame->planeData(1), frame->planeStride(1),
                     mixed.nv12.data(), w, mixed.nv12.data() + w * h, cw * 2, w,
                     h);
    mixed.rgba.resize(static_cast<size_t>(w) * h * 4);
    libyuv::NV12ToABGR(mixed.nv12.data(), w, mixed.nv12.data() + w * h, cw * 2,
                       mixed.rgba.data(), w * 4, w, h);
    int size = 0;
    const uint8_t* data = frame->extraData(&size);
    if (data)
      mixed.data.assign(data, data + size);
    mixed.timestamp_ms = frame->timestampMs();
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(mixed));
    condition_.notify_all();
    return true;
  }
  int getRenderElapse() override { return 0; }
  void release() override {}

  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  MixedFrame last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.empty() ? MixedFrame() : frames_.back();
  }
  // Waits for the render thread's frame number `count`; false after 20 s.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, std::chrono::seconds(20),
                               [&] { return frames_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  std::vector<MixedFrame> frames_;
};

class MixStoredImages : public ClientMixImageSource {
 public:
  std::unique_ptr<nbr::NBRVideoFrame> GetClientMixImage(
      const std::string& task_key,
      const std::string& uid) override {
    asked.push_back(task_key + "/" + uid);
    auto found = images.find(uid);
    return found == images.end() ? nullptr : found->second->ShallowCopy();
  }
  std::map<std::string, std::unique_ptr<nbr::NBRVideoFrame>> images;
  std::vector<std::string> asked;
};

struct MixRgb {
  uint8_t r, g, b;
};

std::unique_ptr<nbr::NBRVideoFrame> MixSolidRgba(int32_t w,
                                                 int32_t h,
                                                 MixRgb c) {
  std::unique_ptr<nbr::NBRVideoFrame> frame = nbr::NBRVideoFrame::Create(
      w, h, nbr::kPixelFormatRGBA, nbr::kMemoryTypeCpu, nullptr);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row =
        frame->plane_data(0) + static_cast<size_t>(y) * frame->stride(0);
    for (int32_t x = 0; x < w; ++x) {
      row[x * 4] = c.r;
      row[x * 4 + 1] = c.g;
      row[x * 4 + 2] = c.b;
      row[x * 4 + 3] = 255;
    }
  }
  return frame;
}

std::unique_ptr<nbr::NBRVideoFrame> MixI420Of(const std::vector<uint8_t>& yuv,
                                              int32_t w,
                                              int32_t h) {
  std::unique_ptr<nbr::NBRVideoFrame> frame =
      nbr::NBRVideoFrame::CreateI420(w, h);
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  libyuv::I420Copy(yuv.data(), w, yuv.data() + w * h, cw,
                   yuv.data() + w * h + cw * ch, cw, frame->plane_data(0),
                   frame->stride(0), frame->plane_data(1), frame->stride(1),
                   frame->plane_data(2), frame->stride(2), w, h);
  return frame;
}

std::unique_ptr<VideoFrameImpl> MixWrap(std::unique_ptr<nbr::NBRVideoFrame> f) {
  return WrapVideoFrame(std::move(f));
}

VideoCompositingRegion MixRegion(const std::string& uid,
                                 double x,
                                 double y,
                                 double w,
                                 double h,
                                 int32_t z,
                                 int32_t mode = 3) {
  VideoCompositingRegion region;
  region.roomId = "room";
  region.uid = uid;
  region.x = x;
  region.y = y;
  region.width = w;
  region.height = h;
  region.zOrder = z;
  region.renderMode = mode;
  return region;
}

ClientMixConfig MixLayout(int32_t w,
                          int32_t h,
                          std::vector<VideoCompositingRegion> regions) {
  ClientMixConfig config;
  config.width = w;
  config.height = h;
  config.frame_rate = 15;
  config.background_color = 0x0000ff;
  config.regions = std::move(regions);
  config.local_room_id = "room";
  config.task_key = "task";
  return config;
}

MixRgb MixPixelAt(const MixedFrame& frame, int32_t x, int32_t y) {
  const uint8_t* p =
      frame.rgba.data() + (static_cast<size_t>(y) * frame.width + x) * 4;
  return {p[0], p[1], p[2]};
}

// Colours after the NV12 round trip are close, not exact.
::testing::AssertionResult MixNear(MixRgb got, MixRgb want) {
  auto close = [](int a, int b) { return a - b <= 12 && b - a <= 12; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b)
         << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

constexpr MixRgb kMixRed{255, 0, 0};
constexpr MixRgb kMixGreen{0, 255, 0};
constexpr MixRgb kMixBlue{0, 0, 255};

class ClientMixRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
  }
  void TearDown() override { renderer_.Stop(); }

  void PushRemote(const std::string& uid,
                  std::unique_ptr<nbr::NBRVideoFrame> frame) {
    std::unique_ptr<VideoFrameImpl> wrapped = MixWrap(std::move(frame));
    EXPECT_TRUE(renderer_.PushRemoteFrame("room", uid.c_str(), wrapped.get()));
  }
  MixedFrame Compose() {
    const size_t before = observer_.count();
    EXPECT_EQ(renderer_.RenderNow(), 0) << testing_support::kNoEglContext;
    EXPECT_EQ(observer_.count(), before + 1);
    return observer_.last();
  }

  std::atomic<int64_t> now_us_{1000000};
  std::shared_ptr<MixStoredImages> images_ =
      std::make_shared<MixStoredImages>();
  MixObserver observer_;
  ClientMixRenderer renderer_{images_, [this] { return now_us_.load(); }};
};

TEST_F(ClientMixRendererTest, RenderIntervalFollowsTheFrameRate) {
  const struct {
    int32_t frame_rate;
    int64_t interval_ms;
  } cases[] = {{15, 66}, {200, 10}, {1, 1000}, {0, 1000}, {-5, 1000}};
  EXPECT_EQ(renderer_.render_interval_ms(), 1000000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame_rate);
    ClientMixConfig layout = MixLayout(64, 36, {});
    layout.frame_rate = c.frame_rate;
    renderer_.Start(layout, &observer_);
    EXPECT_EQ(renderer_.render_interval_ms(), c.interval_ms);
    // A layout update sets the interval from a posted task.
    layout.frame_rate = 30;
    renderer_.UpdateLayout(layout);
    renderer_.SourceKeys();  // runs after the posted task
    EXPECT_EQ(renderer_.render_interval_ms(), 33);
    renderer_.Stop();
    EXPECT_FALSE(renderer_.started());
  }
}

// Regions are drawn by z order, not by their place in the list: the later
// listed region with the lower z order is covered.
TEST_F(ClientMixRendererTest, HigherZOrderDrawsOnTop) {
  renderer_.Start(MixLayout(64, 36,
                            {MixRegion("top", 0, 0, 0.5, 1, 2),
                             MixRegion("under", 0, 0, 1, 1, 1)}),
                  &observer_);
  PushRemote("top", MixSolidRgba(16, 16, kMixRed));
  PushRemote("under", MixSolidRgba(16, 16, kMixGreen));
  const MixedFrame mixed = Compose();
  ASSERT_EQ(mixed.width, 64);
  ASSERT_EQ(mixed.height, 36);
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 8, 18), kMixRed));
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 24, 30), kMixRed));
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 40, 18), kMixGreen));
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 60, 2), kMixGreen));

  // Swapping the z orders swaps the result.
  renderer_.UpdateLayout(MixLayout(
      64, 36,
      {MixRegion("top", 0, 0, 0.5, 1, 1), MixRegion("under", 0, 0, 1, 1, 2)}));
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 8, 18), kMixGreen));
}

// Render mode 2 fits the source inside its region and shows the background
// colour in the bars, even over a region drawn before it; mode 1 crops to
// cover and 3 stretches.
TEST_F(ClientMixRendererTest, RenderModeTwoShowsBackgroundBars) {
  const struct {
    int32_t mode;
    bool bars;
  } cases[] = {{2, true}, {1, false}, {3, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    renderer_.Start(MixLayout(64, 36,
                              {MixRegion("below", 0, 0, 1, 1, 0),
                               MixRegion("square", 0, 0, 1, 1, 1, c.mode)}),
                    &observer_);
    PushRemote("below", MixSolidRgba(16, 9, kMixRed));
    PushRemote("square", MixSolidRgba(20, 20, kMixGreen));
    const MixedFrame mixed = Compose();
    // The square source fits as 36 x 36 in the middle: columns 14..49.
    EXPECT_TRUE(MixNear(MixPixelAt(mixed, 32, 18), kMixGreen));
    EXPECT_TRUE(MixNear(MixPixelAt(mixed, 16, 18), kMixGreen));
    EXPECT_TRUE(MixNear(MixPixelAt(mixed, 47, 30), kMixGreen));
    for (int32_t x : {0, 6, 11, 52, 63}) {
      EXPECT_TRUE(
          MixNear(MixPixelAt(mixed, x, 18), c.bars ? kMixBlue : kMixGreen))
          << x;
    }
    renderer_.Stop();
  }
}

// An I420 picture under an RGBA one against ffmpeg's overlay of the same
// pictures: the composition is placed, scaled and converted right.
TEST_F(ClientMixRendererTest, CompositionMatchesFfmpegOverlay) {
  const std::vector<uint8_t> under =
      testing_support::MakeTestFrame(320, 180, "yuv420p");
  const std::vector<uint8_t> over =
      testing_support::MakeTestFrame(160, 90, "rgba");
  const std::string png = testing_support::MakeTestPng(160, 90, 1.0);
  ASSERT_FALSE(under.empty());
  ASSERT_FALSE(over.empty());
  ASSERT_FALSE(png.empty());
  const std::vector<uint8_t> expected =
      testing_support::FfmpegOverlay(under, 320, 180, png, 160, 90);
  std::remove(png.c_str());
  ASSERT_EQ(expected.size(), under.size());

  renderer_.Start(MixLayout(320, 180,
                            {MixRegion("over", 0.5, 0.5, 0.5, 0.5, 5),
                             MixRegion("under", 0, 0, 1, 1, 0)}),
                  &observer_);
  PushRemote("under", MixI420Of(under, 320, 180));
  std::unique_ptr<nbr::NBRVideoFrame> rgba = nbr::NBRVideoFrame::Create(
      160, 90, nbr::kPixelFormatRGBA, nbr::kMemoryTypeCpu, nullptr);
  for (int32_t y = 0; y < 90; ++y) {
    std::memcpy(rgba->plane_data(0) + static_cast<size_t>(y) * rgba->stride(0),
                over.data() + y * 160 * 4, 160 * 4);
  }
  PushRemote("over", std::move(rgba));
  const MixedFrame mixed = Compose();
  ASSERT_EQ(mixed.nv12.size(), expected.size());
  std::vector<uint8_t> i420(expected.size());
  libyuv::NV12ToI420(mixed.nv12.data(), 320, mixed.nv12.data() + 320 * 180, 320,
                     i420.data(), 320, i420.data() + 320 * 180, 160,
                     i420.data() + 320 * 180 + 160 * 90, 160, 320, 180);
  const size_t luma = 320 * 180;
  const double y_psnr =
      testing_support::Psnr(i420.data(), expected.data(), luma);
  const double uv_psnr = testing_support::Psnr(
      i420.data() + luma, expected.data() + luma, expected.size() - luma);
  EXPECT_GE(y_psnr, 30.0);
  EXPECT_GE(uv_psnr, 30.0);
}

// A frame to be shown turned comes out as libyuv turns it; angles between
// quarter turns round down to one.
TEST_F(ClientMixRendererTest, QuarterTurnMatchesLibyuvRotation) {
  const std::vector<uint8_t> frame =
      testing_support::MakeTestFrame(64, 36, "yuv420p");
  ASSERT_FALSE(frame.empty());
  // (frame rotation, the quarter turn it means)
  const struct {
    int32_t given;
    int32_t rotation;
  } cases[] = {{90, 90},   {270, 270}, {180, 180},
               {-90, 270}, {450, 90},  {100, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const int32_t rotation = c.rotation;
    const bool quarter = rotation != 180;
    const int32_t w = quarter ? 36 : 64;
    const int32_t h = quarter ? 64 : 36;
    std::vector<uint8_t> turned(frame.size());
    libyuv::I420Rotate(frame.data(), 64, frame.data() + 64 * 36, 32,
                       frame.data() + 64 * 36 + 32 * 18, 32, turned.data(), w,
                       turned.data() + w * h, w / 2,
                       turned.data() + w * h + (w / 2) * (h / 2), w / 2, 64, 36,
                       static_cast<libyuv::RotationMode>(rotation));
    renderer_.Start(MixLayout(w, h, {MixRegion("turned", 0, 0, 1, 1, 0)}),
                    &observer_);
    std::unique_ptr<nbr::NBRVideoFrame> source = MixI420Of(frame, 64, 36);
    source->set_rotation(c.given);
    PushRemote("turned", std::move(source));
    const MixedFrame mixed = Compose();
    ASSERT_EQ(mixed.width, w);
    EXPECT_GE(testing_support::Psnr(mixed.nv12.data(), turned.data(),
                                    static_cast<size_t>(w) * h),
              28.0);
    renderer_.Stop();
  }
}

// Frames that cannot be mixed leave no source; a layout update drops the
// sources of users it no longer names at once.
TEST_F(ClientMixRendererTest, PushesOnlyForUsersOfTheLayout) {
  VideoCompositingRegion local = MixRegion("me", 0, 0, 0.5, 1, 0);
  local.localUser = true;
  ClientMixConfig layout =
      MixLayout(64, 36, {local, MixRegion("peer", 0.5, 0, 0.5, 1, 0)});

  // Not started: nothing is taken.
  std::unique_ptr<VideoFrameImpl> early = MixWrap(MixSolidRgba(8, 8, kMixRed));
  EXPECT_TRUE(renderer_.PushRemoteFrame("room", "peer", early.get()));
  EXPECT_NE(early->frame(), nullptr);

  renderer_.Start(layout, &observer_);
  PushRemote("stranger", MixSolidRgba(8, 8, kMixRed));
  std::unique_ptr<VideoFrameImpl> no_room =
      MixWrap(MixSolidRgba(8, 8, kMixRed));
  EXPECT_TRUE(renderer_.PushRemoteFrame(nullptr, "peer", no_room.get()));
  EXPECT_TRUE(renderer_.PushRemoteFrame("room", "", no_room.get()));
  // CPU frames of other formats than I420 and RGBA.
  PushRemote("peer", nbr::NBRVideoFrame::CreateNV12(8, 8));
  PushRemote("peer", nbr::NBRVideoFrame::Create(8, 8, nbr::kPixelFormatBGRA,
                                                nbr::kMemoryTypeCpu, nullptr));
  EXPECT_TRUE(renderer_.SourceKeys().empty());

  std::unique_ptr<VideoFrameImpl> mine = MixWrap(MixSolidRgba(8, 8, kMixGreen));
  EXPECT_TRUE(renderer_.PushLocalFrame(mine.get()));
  // The renderer took the engine frame; the caller releases the object.
  EXPECT_EQ(mine->frame(), nullptr);
  PushRemote("peer", MixSolidRgba(8, 8, kMixRed));
  EXPECT_EQ(renderer_.SourceKeys(),
            std::vector<std::string>({"room,me", "room,peer"}));
  const MixedFrame both = Compose();
  EXPECT_TRUE(MixNear(MixPixelAt(both, 10, 10), kMixGreen));
  EXPECT_TRUE(MixNear(MixPixelAt(both, 50, 10), kMixRed));

  layout.regions.pop_back();
  renderer_.UpdateLayout(layout);
  EXPECT_EQ(renderer_.SourceKeys(), std::vector<std::string>({"room,me"}));
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 50, 10), kMixBlue));

  // Paused: the frame is left alone.
  renderer_.Pause();
  std::unique_ptr<VideoFrameImpl> paused = MixWrap(MixSolidRgba(8, 8, kMixRed));
  EXPECT_TRUE(renderer_.PushLocalFrame(paused.get()));
  EXPECT_NE(paused->frame(), nullptr);
  EXPECT_EQ(renderer_.RenderNow(), -1);
  renderer_.Resume();
  renderer_.SourceKeys();
  EXPECT_FALSE(renderer_.paused());
}

// Each push replaces the source's picture, whatever its size and format:
// the textures are kept and re-specified only when those change.
TEST_F(ClientMixRendererTest, LaterFramesReplaceEarlierOnes) {
  renderer_.Start(MixLayout(32, 32, {MixRegion("p", 0, 0, 1, 1, 0)}),
                  &observer_);
  PushRemote("p", MixSolidRgba(16, 16, kMixRed));
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 16, 16), kMixRed));
  PushRemote("p", MixSolidRgba(16, 16, kMixGreen));
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 16, 16), kMixGreen));
  PushRemote("p", MixSolidRgba(6, 10, kMixRed));
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 16, 16), kMixRed));
  // Mid grey in I420 (limited range 126 is about 128 in full range).
  std::vector<uint8_t> planes(8 * 8 * 3 / 2, 128);
  std::fill(planes.begin(), planes.begin() + 64, 126);
  PushRemote("p", MixI420Of(planes, 8, 8));
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 16, 16), MixRgb{128, 128, 128}));
  EXPECT_EQ(renderer_.SourceKeys(), std::vector<std::string>({"room,p"}));
}

TEST_F(ClientMixRendererTest, EmptyLocalRoomIdAcceptsNoSource) {
  VideoCompositingRegion local = MixRegion("me", 0, 0, 1, 1, 0);
  local.localUser = true;
  ClientMixConfig layout =
      MixLayout(64, 36, {local, MixRegion("peer", 0, 0, 1, 1, 1)});
  layout.local_room_id.clear();
  renderer_.Start(layout, &observer_);
  std::unique_ptr<VideoFrameImpl> mine = MixWrap(MixSolidRgba(8, 8, kMixGreen));
  renderer_.PushLocalFrame(mine.get());
  PushRemote("peer", MixSolidRgba(8, 8, kMixRed));
  EXPECT_TRUE(renderer_.SourceKeys().empty());
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 32, 18), kMixBlue));
}

// Image regions take their picture from the image source at each layout.
TEST_F(ClientMixRendererTest, ImageRegionsComeFromTheImageSource) {
  images_->images["logo"] = MixSolidRgba(10, 10, kMixGreen);
  VideoCompositingRegion image = MixRegion("logo", 0, 0, 1, 1, 0);
  image.type = 1;
  renderer_.Start(
      MixLayout(64, 36, {image, MixRegion("missing", 0, 0, 1, 1, 1)}),
      &observer_);
  EXPECT_EQ(images_->asked, std::vector<std::string>({"task/logo"}));
  EXPECT_EQ(renderer_.SourceKeys(), std::vector<std::string>({"room,logo"}));
  EXPECT_TRUE(MixNear(MixPixelAt(Compose(), 32, 18), kMixGreen));
}

// The sources' data blobs travel in key order, each after a 16-bit length
// (least significant octet first); empty blobs and blobs longer than 65,535
// octets are left out, so the framing stays whole.
TEST_F(ClientMixRendererTest, SourceDataFramingSkipsEmptyAndOversizedBlobs) {
  renderer_.Start(
      MixLayout(32, 32,
                {MixRegion("a", 0, 0, 1, 1, 0), MixRegion("b", 0, 0, 1, 1, 0),
                 MixRegion("c", 0, 0, 1, 1, 0), MixRegion("d", 0, 0, 1, 1, 0)}),
      &observer_);
  const std::map<std::string, size_t> sizes = {
      {"a", 3}, {"b", 65536}, {"c", 0}, {"d", 65535}};
  for (const auto& entry : sizes) {
    std::unique_ptr<nbr::NBRVideoFrame> frame = MixSolidRgba(4, 4, kMixRed);
    frame->set_native_handle(std::make_shared<std::vector<uint8_t>>(
        entry.second, static_cast<uint8_t>(entry.first[0])));
    PushRemote(entry.first, std::move(frame));
  }
  const MixedFrame mixed = Compose();
  EXPECT_EQ(mixed.timestamp_ms, 1000);
  std::vector<uint8_t> expected = {3, 0, 'a', 'a', 'a', 0xff, 0xff};
  expected.insert(expected.end(), 65535, 'd');
  EXPECT_EQ(mixed.data, expected);
}

// Render statistics are published once a one-second window completes.
TEST_F(ClientMixRendererTest, StatisticsOfACompletedWindow) {
  // At 1 frame per second the periodic render is due at 2 s: every render
  // here comes from RenderNow.
  ClientMixConfig layout = MixLayout(32, 32, {});
  layout.frame_rate = 1;
  renderer_.Start(layout, &observer_);
  for (int64_t at_ms : {0, 100, 300}) {
    now_us_ = 100000 + at_ms * 1000;
    Compose();
  }
  ClientMixStats stats;
  renderer_.GetStats(&stats);
  EXPECT_EQ(stats.frames_rendered, 0);
  now_us_ = 1200000;
  Compose();
  renderer_.GetStats(&stats);
  EXPECT_EQ(stats.frames_rendered, 3);
  EXPECT_EQ(stats.average_render_us, 0);
  EXPECT_EQ(stats.interval_deviation_us, 50000);  // intervals 100 and 200 ms
  EXPECT_EQ(stats.frame_rate, 1);
  EXPECT_EQ(renderer_.GetStats(nullptr), -1);
}

// The periodic render follows the clock: one frame per interval passed.
TEST_F(ClientMixRendererTest, PeriodicRenderRunsOnTheClock) {
  ClientMixConfig layout = MixLayout(32, 32, {});
  layout.frame_rate = 10;
  renderer_.Start(layout, &observer_);
  EXPECT_EQ(observer_.count(), 0u);
  now_us_ += 100000;
  ASSERT_TRUE(observer_.WaitFor(1)) << testing_support::kNoEglContext;
  now_us_ += 100000;
  ASSERT_TRUE(observer_.WaitFor(2));
  renderer_.Pause();
  const size_t paused_at = observer_.count();
  now_us_ += 1000000;
  renderer_.SourceKeys();
  renderer_.SourceKeys();
  EXPECT_EQ(observer_.count(), paused_at);
}

// Regions off the canvas, of no size or with values that are no numbers
// draw nothing and break nothing.
TEST_F(ClientMixRendererTest, BadRegionsAreSkipped) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  renderer_.Start(MixLayout(64, 36,
                            {MixRegion("off", 1.5, 0, 0.5, 0.5, 1),
                             MixRegion("zero", 0, 0, 0, 1, 1),
                             MixRegion("inf", 0, 0, inf, 1, 1),
                             MixRegion("nan", nan, 0, 1, 1, 1),
                             MixRegion("huge", -1e300, 0, 1e300, 1, 1),
                             MixRegion("edge", 0.75, 0.5, 0.5, 0.75, 2)}),
                  &observer_);
  for (const char* uid : {"off", "zero", "inf", "nan", "huge", "edge"})
    PushRemote(uid, MixSolidRgba(8, 8, kMixRed));
  const MixedFrame mixed = Compose();
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 10, 10), kMixBlue));
  // The edge region is cut at the canvas border.
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 60, 30), kMixRed));
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 40, 30), kMixBlue));

  // A canvas that cannot be made renders nothing.
  renderer_.UpdateLayout(MixLayout(0, 36, {}));
  EXPECT_EQ(renderer_.RenderNow(), -1);
  renderer_.UpdateLayout(
      MixLayout(ClientMixRenderer::kMaxCanvasSide + 1, 2, {}));
  EXPECT_EQ(renderer_.RenderNow(), -1);
}

// Pixel buffers (NV12 and BGRA) and textures of the renderer's context are
// mixed like memory frames; an application texture's first row is its
// bottom row.
TEST_F(ClientMixRendererTest, PixelBuffersAndTextures) {
  renderer_.Start(MixLayout(64, 32,
                            {MixRegion("nv12", 0, 0, 0.25, 1, 0),
                             MixRegion("bgra", 0.25, 0, 0.25, 1, 0),
                             MixRegion("texture", 0.5, 0, 0.5, 1, 0)}),
                  &observer_);
  auto pixel_buffer_frame = [](nbr::OSType type) {
    nbr::CVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(nbr::CVPixelBufferCreate(nullptr, 16, 16, type, nullptr, &buffer),
              nbr::kCVReturnSuccess);
    nbr::CVPixelBufferLockBaseAddress(buffer, 0);
    if (type == nbr::kCVPixelFormatType_32BGRA) {
      auto* p = static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(buffer));
      const size_t stride = nbr::CVPixelBufferGetBytesPerRow(buffer);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          uint8_t* q = p + y * stride + x * 4;
          q[0] = 0;  // blue
          q[1] = 0;
          q[2] = 255;  // red
          q[3] = 255;
        }
      }
    } else {
      // BT.601 limited range green: Y 145, U 54, V 34.
      auto* luma = static_cast<uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 0));
      auto* chroma = static_cast<uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 1));
      const size_t ys = nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 0);
      const size_t cs = nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 1);
      for (int y = 0; y < 16; ++y)
        std::memset(luma + y * ys, 145, 16);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          chroma[y * cs + 2 * x] = 54;
          chroma[y * cs + 2 * x + 1] = 34;
        }
      }
    }
    nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
    auto frame = std::make_unique<nbr::NBRVideoFrame>(
        type == nbr::kCVPixelFormatType_32BGRA ? nbr::kPixelFormatBGRA
                                               : nbr::kPixelFormatNV12);
    frame->set_memory(std::make_shared<nbr::NBRCVPixelBufferMemory>(buffer));
    nbr::CVPixelBufferRelease(buffer);
    return frame;
  };
  PushRemote("nv12", pixel_buffer_frame(
                         nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange));
  PushRemote("bgra", pixel_buffer_frame(nbr::kCVPixelFormatType_32BGRA));

  // A texture whose first rows are green and last rows red.
  uint32_t texture = 0;
  renderer_.RunOnRenderThread([&] {
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = pixels.data() + (y * 16 + x) * 4;
        p[y < 8 ? 1 : 0] = 255;
        p[3] = 255;
      }
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  ASSERT_NE(texture, 0u) << testing_support::kNoEglContext;
  vexortc::VideoFrameDescription d;
  d.frame_type = vexortc::kVideoFrameTypeGLTexture;
  d.pixel_format = vexortc::kVideoPixelFormatTexture2D;
  d.width = 16;
  d.height = 16;
  d.texture_id = static_cast<int32_t>(texture);
  for (int i = 0; i < 16; i += 5)
    d.texture_matrix[i] = 1.0f;
  vexortc::IVideoFrame* texture_frame = buildVideoFrame(d);
  ASSERT_NE(texture_frame, nullptr);
  EXPECT_TRUE(renderer_.PushRemoteFrame("room", "texture", texture_frame));
  texture_frame->release();

  const MixedFrame mixed = Compose();
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 8, 16), kMixGreen));
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 24, 16), kMixRed));
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 48, 4), kMixRed));
  EXPECT_TRUE(MixNear(MixPixelAt(mixed, 48, 28), kMixGreen));
  renderer_.RunOnRenderThread([&] { glDeleteTextures(1, &texture); });
}

// Pushes and layout updates from other threads while the mix starts and
// stops (run under ThreadSanitizer).
TEST_F(ClientMixRendererTest, PushesAgainstStartAndStop) {
  const ClientMixConfig layout =
      MixLayout(32, 32, {MixRegion("p", 0, 0, 1, 1, 0)});
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    while (!done.load()) {
      std::unique_ptr<VideoFrameImpl> frame =
          MixWrap(MixSolidRgba(8, 8, kMixRed));
      renderer_.PushRemoteFrame("room", "p", frame.get());
      renderer_.UpdateLayout(layout);
      ClientMixStats stats;
      renderer_.GetStats(&stats);
    }
  });
  for (int i = 0; i < 20; ++i) {
    renderer_.Start(layout, &observer_);
    now_us_ += 100000;
    renderer_.RenderNow();
    renderer_.Stop();
  }
  done = true;
  pusher.join();
  EXPECT_FALSE(renderer_.started());
}

}  // namespace
}  // namespace vexo
