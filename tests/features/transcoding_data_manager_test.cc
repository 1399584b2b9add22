// The transcoding data manager: the picture budget, layout registration,
// client-mix frames, the server-mix canvas (decoded back with libavcodec)
// and the server-mix body.
#include "features/transcoding_data_manager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/base64.h"
#include "features/transcoding/rgba_jpeg_encoder.h"
#include "features/transcoding/transcoder_parameter.h"
#include "media_engine/video_frame/nbr_image_loader.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace transcoding_data_manager_test {

using nbr::NBRImageLoader;
using nbr::NBRImageLoaderOptions;
using nbr::NBRVideoFrame;

constexpr int32_t kTranscoderEventType = 0x10015;

struct Rgb {
  int r, g, b;
};

std::vector<uint8_t> SolidPicture(int32_t width, int32_t height, Rgb colour) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * 4 * height);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(colour.r);
    pixels[i + 1] = static_cast<uint8_t>(colour.g);
    pixels[i + 2] = static_cast<uint8_t>(colour.b);
    pixels[i + 3] = 255;
  }
  return pixels;
}

// A decoded RGBA picture.
struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  Rgb At(int32_t x, int32_t y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

// Decodes the Base64 JPEG with libavcodec.
Decoded DecodeBase64Jpeg(const std::string& text) {
  NBRImageLoaderOptions options;
  options.data_kind = 0;
  options.image_format = 1;
  options.output_format = 1;
  NBRImageLoader loader(options);
  Decoded decoded;
  uint8_t* buffer = nullptr;
  int32_t size = 0;
  if (loader.decode(reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<int32_t>(text.size()), &decoded.width,
                    &decoded.height, &buffer, &size, 0, 0, 0) != 0)
    return Decoded();
  decoded.pixels.assign(buffer, buffer + size);
  delete[] buffer;
  return decoded;
}

// JPEG at the coarsest factors moves flat colours a little.
::testing::AssertionResult Near(Rgb got, Rgb want) {
  const int tolerance = 24;
  if (std::abs(got.r - want.r) <= tolerance &&
      std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.r << "," << got.g << "," << got.b << ") want ("
         << want.r << "," << want.g << "," << want.b << ")";
}

class TranscodingDataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    CreateTranscodingDataManager(engine_);
    manager_ = GetTranscodingDataManager(engine_).lock();
    MessageBus::Subscribe(
        kTranscoderEventType,
        [this](const BusMessage& m) {
          const auto* kind = static_cast<const int32_t*>(
              BusMessage::GetParam(m, "transcoder_event").get());
          const auto* task = static_cast<const std::string*>(
              BusMessage::GetParam(m, "task_id").get());
          const auto* code = static_cast<const int32_t*>(
              BusMessage::GetParam(m, "error_code").get());
          ASSERT_TRUE(kind && task && code);
          EXPECT_EQ(*kind, 4);
          image_errors_.push_back(*task + ":" + std::to_string(*code));
        },
        "TranscodingDataManagerTest", engine_);
  }
  void TearDown() override {
    MessageBus::Unsubscribe(kTranscoderEventType, "TranscodingDataManagerTest",
                            engine_);
    manager_.reset();
    DestroyTranscodingDataManager(engine_);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  int Add(const char* task,
          const char* uid,
          int32_t width,
          int32_t height,
          Rgb colour = {0, 0, 255}) {
    std::vector<uint8_t> pixels = SolidPicture(width, height, colour);
    return manager_->AddClientMixImage(task, uid, pixels.data(), width, height);
  }

  int64_t Failures(const std::string& message) {
    int64_t count = 0;
    if (auto report = GetLogReportComponent(engine_)) {
      for (const TelemetryCall& e : RecordedCalls(engine_)) {
        if (e.operation == "WriteRtcError" && ArgText(e, 0) == message) {
          EXPECT_EQ(ArgInt(e, 1), 10009);
          ++count;
        }
      }
    }
    return count;
  }

  // A parameter over a `width` x `height` canvas with the given regions.
  std::unique_ptr<vexortc::ITranscoderParam> Param(
      int32_t width,
      int32_t height,
      const std::vector<vexortc::TranscoderLayoutRegion>& regions,
      const char* background = "#000000") {
    std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
    param->setRoomId("room");
    param->setUserId("user");
    vexortc::TranscodingVideoConfig video = param->getVideoConfig();
    video.width = width;
    video.height = height;
    param->setVideoConfig(&video);
    param->setLayout(regions.data(), static_cast<int32_t>(regions.size()),
                     background, nullptr);
    return param;
  }

  static vexortc::TranscoderLayoutRegion Region(const char* uid,
                                                int32_t type,
                                                float x,
                                                float y,
                                                float w,
                                                float h,
                                                int32_t z = 0,
                                                int32_t mode = 0) {
    vexortc::TranscoderLayoutRegion region;
    region.uid = uid;
    region.type = type;
    region.x = x;
    region.y = y;
    region.width = w;
    region.height = h;
    region.zOrder = z;
    region.renderMode = mode;
    region.alpha = 0.5f;
    return region;
  }

  Decoded Compose(const char* task, vexortc::ITranscoderParam* param) {
    return DecodeBase64Jpeg(
        manager_->ComposeServerMixImage(task, param, 60000));
  }

  EngineContextRef engine_;
  std::shared_ptr<TranscodingDataManager> manager_;
  std::vector<std::string> image_errors_;
};

TEST_F(TranscodingDataManagerTest, BudgetHoldsThreeUltraHdPictures) {
  ASSERT_EQ(Add("t", "hd", 1920, 1080), 0);
  EXPECT_EQ(manager_->StoredImageSize(), 8294400);
  manager_->RemoveClientMixImage("t", "hd");
  EXPECT_EQ(manager_->StoredImageSize(), 0);
  for (const char* uid : {"a", "b", "c"})
    ASSERT_EQ(Add("t", uid, 3840, 2160), 0) << uid;
  EXPECT_EQ(manager_->StoredImageSize(),
            TranscodingDataManager::kMaxStoredImageSize);
  // A fourth picture of any size, here on another task, is refused.
  EXPECT_EQ(Add("u", "d", 1, 1), -1);
  EXPECT_EQ(image_errors_, std::vector<std::string>{"u:1100"});
  EXPECT_EQ(Failures("ClientMixImage_Error"), 0);
  EXPECT_EQ(manager_->GetClientMixImage("u", "d"), nullptr);
  // Replacing within the budget counts only the difference.
  ASSERT_EQ(Add("t", "a", 3840, 2160, {9, 9, 9}), 0);
  EXPECT_EQ(manager_->StoredImageSize(),
            TranscodingDataManager::kMaxStoredImageSize);
  manager_->RemoveTaskImages("t");
  EXPECT_EQ(manager_->StoredImageSize(), 0);
}

TEST_F(TranscodingDataManagerTest, ReplacementOverTheBudgetKeepsTheOldPicture) {
  ASSERT_EQ(Add("t", "a", 3840, 2160), 0);
  ASSERT_EQ(Add("t", "b", 3840, 2160), 0);
  ASSERT_EQ(Add("t", "c", 1920, 1080, {1, 2, 3}), 0);
  const int64_t before = manager_->StoredImageSize();
  EXPECT_EQ(Add("t", "c", 3840, 2161), -1);
  EXPECT_EQ(manager_->StoredImageSize(), before);
  EXPECT_EQ(Failures("ClientMixImage_Error"), 1);
  EXPECT_EQ(image_errors_, std::vector<std::string>{"t:1100"});
  std::unique_ptr<NBRVideoFrame> kept = manager_->GetClientMixImage("t", "c");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->width(), 1920);
  EXPECT_EQ(kept->plane_data(0)[0], 1);
  // A larger picture that fits replaces it and counts the difference.
  ASSERT_EQ(Add("t", "c", 1920, 1200), 0);
  EXPECT_EQ(manager_->StoredImageSize(), before + 1920 * 4 * 120);
}

TEST_F(TranscodingDataManagerTest, BadPicturesAreRefused) {
  std::vector<uint8_t> pixels(16, 0);
  EXPECT_EQ(manager_->AddClientMixImage("t", "a", nullptr, 2, 2), -1);
  EXPECT_EQ(manager_->AddClientMixImage("t", "a", pixels.data(), 0, 2), -1);
  EXPECT_EQ(manager_->AddClientMixImage("t", "a", pixels.data(), 2, -1), -1);
  EXPECT_EQ(manager_->AddClientMixImage(nullptr, "a", pixels.data(), 2, 2), -1);
  // A size that does not fit one plane counts as over the budget (the
  // pixels are never read).
  EXPECT_EQ(manager_->AddClientMixImage("t", "a", pixels.data(), 65536, 65536),
            -1);
  EXPECT_EQ(image_errors_, std::vector<std::string>{"t:1100"});
  EXPECT_EQ(manager_->StoredImageSize(), 0);
}

TEST_F(TranscodingDataManagerTest, ClientFramesShareThePictureAndOutliveIt) {
  ASSERT_EQ(Add("t", "a", 4, 2, {10, 20, 30}), 0);
  std::unique_ptr<NBRVideoFrame> first = manager_->GetClientMixImage("t", "a");
  std::unique_ptr<NBRVideoFrame> second = manager_->GetClientMixImage("t", "a");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->plane_data(0), second->plane_data(0));
  EXPECT_EQ(first->pixel_format(), nbr::kPixelFormatRGBA);
  EXPECT_EQ(first->stride(0), 16);
  EXPECT_EQ(first->height(), 2);
  // Dropped while a mixer still draws it: the frame's pixels stay valid.
  manager_->RemoveClientMixImage("t", "a");
  EXPECT_EQ(manager_->GetClientMixImage("t", "a"), nullptr);
  EXPECT_EQ(first->plane_data(0)[4 * 7 + 2], 30);
  EXPECT_EQ(manager_->GetClientMixImage("t", nullptr), nullptr);
}

TEST_F(TranscodingDataManagerTest, RegistrationKeepsOnlyTheLayoutsPictures) {
  std::vector<uint8_t> logo = SolidPicture(10, 10, {1, 1, 1});
  std::vector<vexortc::TranscoderLayoutRegion> regions = {
      Region("logo", 1, 0, 0, 0.5f, 0.5f), Region("bob", 0, 0, 0, 1, 1),
      Region("banner", 1, 0, 0.5f, 1, 0.5f)};
  regions[0].data = logo.data();
  regions[0].dataParam = {10, 10};
  regions[2].data = logo.data();
  regions[2].dataParam = {5, 4};
  auto param = Param(64, 64, regions);
  RegisterLayoutImages(engine_, "t", param.get());
  EXPECT_EQ(manager_->LayoutUids("t"),
            (std::set<std::string>{"banner", "bob", "logo"}));
  EXPECT_EQ(manager_->StoredImageSize(), 400 + 80);
  // The next layout no longer names "logo" and carries no picture for
  // "banner": the banner's picture stays, the logo's is freed.
  regions.erase(regions.begin());
  regions[1].data = nullptr;
  param = Param(64, 64, regions);
  RegisterLayoutImages(engine_, "t", param.get());
  EXPECT_EQ(manager_->StoredImageSize(), 80);
  EXPECT_EQ(manager_->GetClientMixImage("t", "logo"), nullptr);
  EXPECT_NE(manager_->GetClientMixImage("t", "banner"), nullptr);
}

TEST_F(TranscodingDataManagerTest, CanvasDrawsRenderModesOverTheBackground) {
  // A tall 20 x 40 green picture in the left half of a 64 x 32 canvas, once
  // per render mode; the background is red.
  ASSERT_EQ(Add("t", "p", 20, 40, {0, 255, 0}), 0);
  const struct {
    int32_t mode;
    Rgb at_left_edge;  // (2, 16): a bar in fit mode
    Rgb at_centre;     // (16, 16)
    Rgb outside;       // (48, 16): right half, never drawn
  } kCases[] = {
      {0, {0, 255, 0}, {0, 255, 0}, {255, 0, 0}},
      {1, {0, 255, 0}, {0, 255, 0}, {255, 0, 0}},
      {2, {255, 0, 0}, {0, 255, 0}, {255, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    auto param =
        Param(64, 32, {Region("p", 1, 0, 0, 0.5f, 1, 0, c.mode)}, "#FF0000");
    Decoded canvas = Compose("t", param.get());
    ASSERT_EQ(canvas.width, 64);
    ASSERT_EQ(canvas.height, 32);
    EXPECT_TRUE(Near(canvas.At(2, 16), c.at_left_edge));
    EXPECT_TRUE(Near(canvas.At(16, 16), c.at_centre));
    EXPECT_TRUE(Near(canvas.At(48, 16), c.outside));
  }
}

TEST_F(TranscodingDataManagerTest, HigherZOrderIsDrawnOnTop) {
  ASSERT_EQ(Add("t", "low", 8, 8, {0, 0, 255}), 0);
  ASSERT_EQ(Add("t", "high", 8, 8, {255, 255, 0}), 0);
  // Listed top first: drawing follows zOrder, not the list.
  auto param = Param(64, 64,
                     {Region("high", 1, 0.25f, 0.25f, 0.5f, 0.5f, 2),
                      Region("low", 1, 0, 0, 1, 1, 1),
                      Region("offside", 1, 1.0f, 0, 0.5f, 0.5f)},
                     "#102030");
  Decoded canvas = Compose("t", param.get());
  ASSERT_EQ(canvas.width, 64);
  EXPECT_TRUE(Near(canvas.At(32, 32), {255, 255, 0}));
  EXPECT_TRUE(Near(canvas.At(4, 4), {0, 0, 255}));
  // Without any picture of the task's regions the canvas is background.
  ASSERT_EQ(Add("u", "other", 8, 8), 0);
  Decoded empty = Compose("u", param.get());
  ASSERT_EQ(empty.width, 64);
  EXPECT_TRUE(Near(empty.At(32, 32), {0x10, 0x20, 0x30}));
  EXPECT_TRUE(
      manager_->ComposeServerMixImage("none", param.get(), 60000).empty());
}

TEST_F(TranscodingDataManagerTest, BodyCarriesTheFirstImageRegionOnly) {
  ASSERT_EQ(Add("t", "a", 8, 8), 0);
  ASSERT_EQ(Add("t", "b", 8, 8), 0);
  // "off" lies outside the canvas and is not drawn, but as the first image
  // region it carries the picture.
  auto param = Param(
      64, 48,
      {Region("bob", 0, 0.1f, 0.1f, 0.3f, 0.3f, 3),
       Region("off", 1, 1.0f, 0, 0.5f, 0.5f, 5),
       Region("a", 1, 0, 0, 0.5f, 0.5f), Region("b", 1, 0.5f, 0.5f, 0, 0.5f)});
  const std::string text =
      manager_->GetServerMixImageJson("t", param.get(), 60000);
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(text, body)) << text;
  EXPECT_EQ(body["action"].asString(), "layoutChanged");
  EXPECT_EQ(body["type"].asString(), "transcode");
  EXPECT_EQ(body["taskId"].asString(), "t");
  EXPECT_EQ(body["roomId"].asString(), "room");
  EXPECT_EQ(body["userId"].asString(), "user");
  EXPECT_EQ(body["mixingType"].asInt(), 0);
  const Json::Value& meta = body["transcodeMeta"];
  EXPECT_FALSE(meta.isMember("control"));
  EXPECT_FALSE(meta.isMember("mixingType"));
  EXPECT_TRUE(meta["audio"].isObject());
  EXPECT_EQ(meta["video"]["width"].asInt(), 64);
  const Json::Value& regions = meta["layout"]["regions"];
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0]["uid"].asString(), "bob");
  EXPECT_FALSE(regions[0].isMember("data"));
  const Json::Value& image = regions[1];
  EXPECT_EQ(image["uid"].asString(), "off");
  for (const char* key : {"x", "y", "zorder"})
    EXPECT_EQ(image[key].asDouble(), 0.0) << key;
  for (const char* key : {"w", "h", "alpha"})
    EXPECT_EQ(image[key].asDouble(), 1.0) << key;
  EXPECT_EQ(image["dataParam"]["dataType"].asString(), "jpeg");
  EXPECT_EQ(image["dataParam"]["imageWidth"].asInt(), 64);
  EXPECT_EQ(image["dataParam"]["imageHeight"].asInt(), 48);
  Decoded picture = DecodeBase64Jpeg(image["data"].asString());
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.height, 48);
  EXPECT_TRUE(Near(picture.At(8, 8), {0, 0, 255}));
}

TEST_F(TranscodingDataManagerTest, BodyWithoutAPictureIsSentOnceToWithdraw) {
  auto param = Param(32, 32, {Region("a", 1, 0, 0, 1, 1)});
  // A task that never had a picture has nothing to send, every time.
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(
        manager_->GetServerMixImageJson("t", param.get(), 60000).empty());
  ASSERT_EQ(Add("t", "a", 8, 8), 0);
  EXPECT_FALSE(
      manager_->GetServerMixImageJson("t", param.get(), 60000).empty());
  manager_->RemoveTaskImages("t");
  const std::string withdraw =
      manager_->GetServerMixImageJson("t", param.get(), 60000);
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(withdraw, body)) << withdraw;
  EXPECT_EQ(body["transcodeMeta"]["layout"]["regions"][0]["data"].asString(),
            "");
  EXPECT_TRUE(manager_->GetServerMixImageJson("t", param.get(), 60000).empty());
  EXPECT_TRUE(image_errors_.empty());
}

TEST_F(TranscodingDataManagerTest, BodyOverTheLimitIsNotSent) {
  // Noise does not compress: even the coarsest factor leaves a JPEG whose
  // Base64 passes 64,000 characters.
  const int32_t width = 1280;
  const int32_t height = 720;
  std::vector<uint8_t> noise(static_cast<size_t>(width) * 4 * height);
  std::mt19937 random(7);
  for (uint8_t& octet : noise)
    octet = static_cast<uint8_t>(random());
  ASSERT_EQ(manager_->AddClientMixImage("t", "n", noise.data(), width, height),
            0);
  auto param = Param(width, height, {Region("n", 1, 0, 0, 1, 1)});
  EXPECT_TRUE(manager_->GetServerMixImageJson("t", param.get(), 60000).empty());
  EXPECT_EQ(Failures("ServerMixImage_Error"), 1);
  EXPECT_EQ(image_errors_, std::vector<std::string>{"t:1100"});
}

TEST(RgbaJpegEncoderTest, CapacityDecidesWhetherTheImageIsCopied) {
  std::vector<uint8_t> pixels = SolidPicture(33, 17, {200, 100, 50});
  std::vector<uint8_t> out(65536);
  int size = static_cast<int>(out.size());
  EncodeRgbaToJpeg(pixels.data(), 33, 17, out.data(), &size, 0.9f);
  ASSERT_GT(size, 0);
  const int length = size;
  Decoded decoded = DecodeBase64Jpeg(rtc::Base64::Encode(
      std::string(reinterpret_cast<const char*>(out.data()), length)));
  EXPECT_EQ(decoded.width, 33);
  EXPECT_EQ(decoded.height, 17);
  EXPECT_TRUE(Near(decoded.At(16, 8), {200, 100, 50}));

  std::vector<uint8_t> exact(static_cast<size_t>(length), 0);
  size = length;
  EncodeRgbaToJpeg(pixels.data(), 33, 17, exact.data(), &size, 0.9f);
  EXPECT_EQ(size, length);
  EXPECT_TRUE(std::equal(exact.begin(), exact.end(), out.begin()));
  std::vector<uint8_t> short_buffer(static_cast<size_t>(length - 1), 0xEE);
  size = length - 1;
  EncodeRgbaToJpeg(pixels.data(), 33, 17, short_buffer.data(), &size, 0.9f);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(short_buffer[0], 0xEE);
  // A coarser factor gives a smaller image.
  size = static_cast<int>(out.size());
  std::vector<uint8_t> noise(64 * 64 * 4);
  std::mt19937 random(3);
  for (uint8_t& octet : noise)
    octet = static_cast<uint8_t>(random());
  EncodeRgbaToJpeg(noise.data(), 64, 64, out.data(), &size, 0.9f);
  int coarse = static_cast<int>(out.size());
  EncodeRgbaToJpeg(noise.data(), 64, 64, out.data(), &coarse, 0.02f);
  EXPECT_GT(size, coarse);
  EXPECT_GT(coarse, 0);
}

}  // namespace transcoding_data_manager_test
}  // namespace vexo
