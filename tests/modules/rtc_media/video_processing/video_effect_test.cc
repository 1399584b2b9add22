#include "modules/rtc_media/video_processing/video_effect.h"

#include <gtest/gtest.h>
#include <libyuv.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"
#include "modules/rtc_media/video_processing/egl_context_helper.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"
#include "tests/support/libeffect/effect_double_control.h"

namespace vexo {
namespace {

class RecordingObserver : public VideoEffectObserver {
 public:
  void OnError(int32_t code, const char* message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(std::to_string(code) + " " + message);
  }
  void OnFaceDetectResult(int32_t result,
                          int32_t width,
                          int32_t height,
                          const void* record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* faces = static_cast<const VefFaceDetectResult*>(record);
    face_results_.push_back(
        std::to_string(result) + " " + std::to_string(width) + "x" +
        std::to_string(height) + " faces " + std::to_string(faces->face_count));
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  std::vector<std::string> face_results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return face_results_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> errors_;
  std::vector<std::string> face_results_;
};

// One I420 frame with its planes and an output of the same size.
struct I420Frame {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;

  I420Frame(int32_t w, int32_t h, std::vector<uint8_t> pixels)
      : width(w), height(h), input(std::move(pixels)) {
    output.assign(OutputSize(), 0);
  }
  size_t OutputSize() const {
    const size_t cw = (width + 1) / 2;
    const size_t ch = (height + 1) / 2;
    return static_cast<size_t>(width) * height + 2 * cw * ch;
  }
  EffectFrameDesc Desc() {
    const int32_t cw = (width + 1) / 2;
    const int32_t ch = (height + 1) / 2;
    EffectFrameDesc desc;
    desc.plane0 = input.data();
    desc.stride0 = width;
    desc.plane1 = input.data() + width * height;
    desc.stride1 = cw;
    desc.plane2 = input.data() + width * height + cw * ch;
    desc.stride2 = cw;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = kEffectFormatI420;
    desc.out_plane0 = output.data();
    desc.out_stride0 = width;
    desc.out_plane1 = output.data() + width * height;
    desc.out_stride1 = cw;
    desc.out_plane2 = output.data() + width * height + cw * ch;
    desc.out_stride2 = cw;
    desc.out_width = width;
    desc.out_height = height;
    return desc;
  }
};

std::string TempFile(const std::string& name) {
  static int serial = 0;
  return ::testing::TempDir() + "video_effect_" + std::to_string(::getpid()) +
         "_" + std::to_string(serial++) + "_" + name;
}

class VideoEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
    ResetEffectLibraryForTesting();
    ASSERT_TRUE(control_.ok());
    control_.Reset();
    ASSERT_EQ(SetEffectLibraryPath(VEXO_EFFECT_DOUBLE), 0);
    effect_ = std::make_unique<VideoEffect>(&observer_);
    ASSERT_EQ(effect_->GetState(), 1);
    effect_->SetRenderContext(nullptr);
    bool current = false;
    effect_->RunOnTaskThreadForTesting(
        [&] { current = NSOpenGLContext::currentContext() != nullptr; });
    ASSERT_TRUE(current) << testing_support::kNoEglContext;
  }
  void TearDown() override {
    effect_.reset();
    ResetEffectLibraryForTesting();
  }
  size_t CallCount(const std::string& entry) {
    return control_.CallsOf(entry).size();
  }

  testing_support::EffectLogCapture log_;
  testing_support::EffectDoubleControl control_{VEXO_EFFECT_DOUBLE};
  RecordingObserver observer_;
  std::unique_ptr<VideoEffect> effect_;
};

TEST(VideoEffectLibraryMissingTest, EveryOperationAnswers1000) {
  ResetEffectLibraryForTesting();
  ASSERT_EQ(SetEffectLibraryPath("/nonexistent/effect/libeffect.so"), 0);
  RecordingObserver observer;
  {
    VideoEffect effect(&observer);
    EXPECT_EQ(effect.GetState(), 1000);
    EXPECT_EQ(effect.EnableEffect(true), 1000);
    EXPECT_EQ(effect.EnableBasicBeauty(true), 1000);
    EXPECT_EQ(effect.SetBasicBeautyIntensity(0, 0.5f), 1000);
    EXPECT_EQ(effect.SetEffectNodes(nullptr), 1000);
    EXPECT_EQ(effect.UpdateNode("n", "k", 1), 1000);
    EXPECT_EQ(effect.SetBackgroundColor(0), 1000);
    EXPECT_EQ(effect.SetStickerImage("node", "a.png"), 1000);
    EXPECT_EQ(effect.GetVersion(), "");
    EXPECT_FALSE(effect.IsActive());
  }
  ResetEffectLibraryForTesting();
}

TEST_F(VideoEffectTest, EnableInitialisesOnceAndReportsInitFailure) {
  effect_->SetModelPath("/models");
  EXPECT_EQ(effect_->EnableEffect(true), 0);
  EXPECT_TRUE(effect_->effects_enabled());
  EXPECT_EQ(effect_->EnableEffect(true), 0);  // no second initialisation
  EXPECT_EQ(CallCount("vef_effect_ai_create"), 1u);
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_init"),
            std::vector<std::string>{
                "vef_effect_ai_init(10, 10, /models, pc_angle)"});
  EXPECT_TRUE(effect_->IsActive());
  EXPECT_EQ(effect_->EnableEffect(false), 0);
  EXPECT_EQ(effect_->EnableEffect(false), 0);  // runs nothing
  EXPECT_EQ(CallCount("vef_effect_ai_destroy"), 1u);
  EXPECT_FALSE(effect_->IsActive());

  control_.SetResult("vef_effect_ai_init", 7);
  EXPECT_EQ(effect_->EnableEffect(true), 7);
  EXPECT_FALSE(effect_->effects_enabled());
  EXPECT_EQ(observer_.errors(),
            std::vector<std::string>{"7 vef_effect_init_ptr failed"});
  control_.SetResult("vef_effect_ai_init", 0);
  EXPECT_EQ(effect_->EnableEffect(true), 0);  // a later enable retries
  EXPECT_EQ(effect_->GetVersion(), "vef-double 1.0");
  control_.SetResult("vef_effect_ai_get_version", 42);
  EXPECT_EQ(effect_->GetVersion(), "42");
  EXPECT_EQ(effect_->SetExpressionDetect(1), 1001);
  EXPECT_EQ(effect_->SetAlgoModelResourceFinder(nullptr), 1001);
  effect_.reset();
  // Destruction destroyed every library instance it made.
  EXPECT_EQ(control_.LiveHandles(), 0);
}

// Through the double (which inverts red), the output equals the inverted
// input: the oracle is swscale's RGBA of the frame with red inverted and
// libyuv's ABGRToI420 of that.
TEST_F(VideoEffectTest, ProcessedFrameIsTheInvertedInput) {
  for (auto size : {std::pair<int, int>{64, 36}, std::pair<int, int>{34, 18}}) {
    const int32_t w = size.first;
    const int32_t h = size.second;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    I420Frame frame(w, h, testing_support::MakeTestFrame(w, h, "yuv420p"));
    ASSERT_EQ(frame.input.size(), frame.OutputSize());
    std::vector<uint8_t> rgba = testing_support::SwscaleRgba(
        frame.input, w, h, "yuv420p", "bt601", "tv");
    ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < rgba.size(); i += 4)
      rgba[i] = static_cast<uint8_t>(255 - rgba[i]);
    std::vector<uint8_t> expected(frame.OutputSize());
    const int32_t cw = (w + 1) / 2;
    libyuv::ABGRToI420(rgba.data(), w * 4, expected.data(), w,
                       expected.data() + w * h, cw,
                       expected.data() + w * h + cw * ((h + 1) / 2), cw, w, h);
    ASSERT_EQ(effect_->EnableEffect(true), 0);
    ASSERT_EQ(effect_->ProcessFrame(frame.Desc()), 0);
    EXPECT_GE(testing_support::Psnr(frame.output.data(), expected.data(),
                                    static_cast<size_t>(w) * h),
              28);
    EXPECT_GE(testing_support::Psnr(frame.output.data() + w * h,
                                    expected.data() + w * h,
                                    frame.OutputSize() - w * h),
              25);
    EXPECT_GE(CallCount("vef_effect_ai_process_texture"), 1u);
  }
  // Force-detect brackets each processing step.
  auto force = control_.CallsOf("vef_effect_ai_set_algorithm_force_detect");
  ASSERT_GE(force.size(), 2u);
  EXPECT_EQ(force.back(), "vef_effect_ai_set_algorithm_force_detect(0)");
}

TEST_F(VideoEffectTest, BadFramesAreRefused) {
  I420Frame good(32, 16, std::vector<uint8_t>(32 * 16 * 3 / 2, 100));
  struct BadCase {
    const char* label;
    void (*edit)(EffectFrameDesc*);
    int32_t result;
  };
  const BadCase cases[] = {
      {"no output plane", [](EffectFrameDesc* d) { d->out_plane1 = nullptr; },
       -47},
      {"zero width", [](EffectFrameDesc* d) { d->width = 0; }, -47},
      {"output stride too small",
       [](EffectFrameDesc* d) { d->out_stride0 = 8; }, -47},
      {"unknown format", [](EffectFrameDesc* d) { d->pixel_format = 42; }, -1},
      {"texture format in memory",
       [](EffectFrameDesc* d) { d->pixel_format = kEffectFormatTexture2D; },
       -1},
      {"one-channel format in memory",
       [](EffectFrameDesc* d) { d->pixel_format = kEffectFormatPlane8; }, -1},
      {"input stride too small", [](EffectFrameDesc* d) { d->stride0 = 4; },
       -1},
      {"missing chroma plane", [](EffectFrameDesc* d) { d->plane2 = nullptr; },
       -1},
      {"unknown buffer type", [](EffectFrameDesc* d) { d->buffer_type = 7; },
       -1},
      {"null pixel buffer",
       [](EffectFrameDesc* d) {
         d->buffer_type = 1;
         d->plane0 = nullptr;
       },
       -1},
  };
  for (const BadCase& c : cases) {
    EffectFrameDesc desc = good.Desc();
    c.edit(&desc);
    EXPECT_EQ(effect_->ProcessFrame(desc), c.result) << c.label;
  }
  EXPECT_GE(log_.Count("frame refused"), 10);
  // A pixel buffer of a type the engine does not map uploads nothing.
  nbr::CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(
      nbr::CVPixelBufferCreate(nullptr, 32, 16, nbr::kCVPixelFormatType_24RGB,
                               nullptr, &buffer),
      nbr::kCVReturnSuccess);
  EffectFrameDesc desc = good.Desc();
  desc.buffer_type = 1;
  desc.plane0 = buffer;
  EXPECT_EQ(effect_->ProcessFrame(desc), -1);
  EXPECT_EQ(nbr::CVPixelBufferGetLockCount(buffer), 0);
  nbr::CVPixelBufferRelease(buffer);
  // The good frame passes; paused frames and frames without a context don't.
  EXPECT_EQ(effect_->ProcessFrame(good.Desc()), 0);
  effect_->Pause();
  EXPECT_EQ(effect_->ProcessFrame(good.Desc()), -1);
  effect_->Resume();
  EXPECT_EQ(effect_->ProcessFrame(good.Desc()), 0);
  effect_->Uninit();
  EXPECT_EQ(effect_->ProcessFrame(good.Desc()), -1);
}

TEST_F(VideoEffectTest, RelayoutFollowsSizeAndInputRotation) {
  I420Frame frame(32, 16, std::vector<uint8_t>(32 * 16 * 3 / 2, 100));
  EffectFrameDesc desc = frame.Desc();
  ASSERT_EQ(effect_->ProcessFrame(desc), 0);
  ASSERT_EQ(effect_->ProcessFrame(desc), 0);
  EXPECT_EQ(effect_->relayout_count_for_testing(), 1);
  // Same size, new input rotation: the textures are made again.
  desc.rotation = 180;
  ASSERT_EQ(effect_->ProcessFrame(desc), 0);
  EXPECT_EQ(effect_->relayout_count_for_testing(), 2);
  // Planes whose strides equal their rows are uploaded in place.
  EXPECT_EQ(effect_->repack_size_for_testing(), 0u);
  // Padded rows go through the repack buffer.
  std::vector<uint8_t> padded(40 * 16 + 2 * 24 * 8, 100);
  desc.plane0 = padded.data();
  desc.stride0 = 40;
  desc.plane1 = padded.data() + 40 * 16;
  desc.stride1 = 24;
  desc.plane2 = padded.data() + 40 * 16 + 24 * 8;
  desc.stride2 = 24;
  ASSERT_EQ(effect_->ProcessFrame(desc), 0);
  EXPECT_EQ(effect_->repack_size_for_testing(), 32u * 16u);
  // Y 100 in, Y 100 out after the RGBA round trip.
  for (int i = 0; i < 32 * 16; ++i)
    ASSERT_NEAR(frame.output[i], 100, 2) << i;
}

TEST_F(VideoEffectTest, PixelBufferFramesAreConverted) {
  const int32_t w = 32;
  const int32_t h = 16;
  nbr::CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(
      nbr::CVPixelBufferCreate(
          nullptr, w, h, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
          nullptr, &buffer),
      nbr::kCVReturnSuccess);
  ASSERT_EQ(nbr::CVPixelBufferLockBaseAddress(buffer, 0), 0);
  for (int p = 0; p < 2; ++p) {
    auto* plane = static_cast<uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, p));
    const size_t rows = p == 0 ? h : h / 2;
    std::memset(plane, p == 0 ? 126 : 128,
                nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, p) * rows);
  }
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
  I420Frame out(w, h, {});
  EffectFrameDesc desc = out.Desc();
  desc.buffer_type = 1;
  desc.plane0 = buffer;
  EXPECT_EQ(effect_->ProcessFrame(desc), 0);
  EXPECT_EQ(nbr::CVPixelBufferGetLockCount(buffer), 0);
  // Grey in, grey out (Y 126 -> RGB 128 -> Y 126 within rounding).
  for (int i = 0; i < w * h; ++i)
    ASSERT_NEAR(out.output[i], 126, 2) << i;
  nbr::CVPixelBufferRelease(buffer);
}

TEST_F(VideoEffectTest, FaceDetectionRunsAtItsInterval) {
  std::atomic<int64_t> now_us{1000000};
  effect_->SetSteadyClockForTesting([&] { return now_us.load(); });
  ASSERT_EQ(effect_->EnableEffect(true), 0);
  I420Frame frame(32, 16, std::vector<uint8_t>(32 * 16 * 3 / 2, 90));
  // Interval 0: never.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(effect_->ProcessFrame(frame.Desc()), 0);
  EXPECT_EQ(CallCount("vef_effect_ai_get_face_detect_result"), 0u);
  FaceDetectStats stats;
  effect_->GetFaceDetectStats(&stats);
  EXPECT_EQ(stats.count, 0);
  EXPECT_EQ(stats.average_us, 0);
  EXPECT_EQ(stats.with_faces, 0);

  // 100 ms with frames every 34 ms: every third frame.
  control_.SetFaceCount(2);
  effect_->SetFaceDetectInterval(100);
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(effect_->ProcessFrame(frame.Desc()), 0);
    now_us += 34000;
  }
  EXPECT_EQ(CallCount("vef_effect_ai_get_face_detect_result"), 3u);
  EXPECT_EQ(observer_.face_results().size(), 3u);
  EXPECT_EQ(observer_.face_results()[0], "0 32x16 faces 2");
  effect_->GetFaceDetectStats(&stats);
  EXPECT_EQ(stats.count, 3);
  EXPECT_EQ(stats.with_faces, 3);
  effect_->GetFaceDetectStats(&stats);  // read resets
  EXPECT_EQ(stats.count, 0);
  effect_->GetFaceDetectStats(nullptr);
}

TEST_F(VideoEffectTest, NodeListsPruneValuesAndKeepDuplicates) {
  ASSERT_EQ(effect_->EnableEffect(true), 0);
  auto list = [](std::initializer_list<const char*> items) {
    auto nodes = std::make_shared<std::list<std::string>>();
    for (const char* item : items)
      nodes->emplace_back(item);
    return nodes;
  };
  EXPECT_EQ(effect_->SetEffectNodes(list({"a", "b"})), 0);
  EXPECT_EQ(effect_->UpdateNode("a", "k", 0.25f), 0);
  EXPECT_EQ(effect_->UpdateNode("c", "k", 0.5f), 0);  // not listed yet
  EXPECT_EQ(effect_->AppendEffectNodes(list({"a"})), 0);
  EXPECT_EQ(effect_->EffectNodesForTesting(),
            (std::vector<std::string>{"a", "b", "a"}));
  auto values = effect_->NodeValuesForTesting();
  EXPECT_EQ(values.count("c"), 0u);  // dropped at the list change
  EXPECT_EQ(values["a"]["k"], 0.25f);
  EXPECT_EQ(effect_->RemoveEffectNodes(list({"a"})), 0);
  EXPECT_EQ(effect_->EffectNodesForTesting(), std::vector<std::string>{"b"});
  EXPECT_TRUE(effect_->NodeValuesForTesting().empty());
  auto set_nodes = control_.CallsOf("vef_effect_ai_composer_set_nodes");
  ASSERT_GE(set_nodes.size(), 3u);
  EXPECT_EQ(set_nodes[set_nodes.size() - 2],
            "vef_effect_ai_composer_set_nodes([a, b, a], 3)");
  EXPECT_EQ(set_nodes.back(), "vef_effect_ai_composer_set_nodes([b], 1)");
  // The sticker node is always last.
  EXPECT_EQ(
      effect_->SetStickerColor("sticker", static_cast<int32_t>(0xFF336699u)),
      0);
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_composer_set_nodes").back(),
            "vef_effect_ai_composer_set_nodes([b, sticker], 2)");
  EXPECT_EQ(
      control_.CallsOf("vef_effect_ai_set_render_cache_texture_with_buffer")
          .back(),
      "vef_effect_ai_set_render_cache_texture_with_buffer(custom_background, "
      "64x64, 256, 0, 336699ff)");
  // Library failures reach the observer.
  control_.SetResult("vef_effect_ai_composer_set_nodes", 5);
  EXPECT_EQ(effect_->SetEffectNodes(list({"x"})), 5);
  control_.SetResult("vef_effect_ai_composer_update_node", 6);
  EXPECT_EQ(effect_->UpdateNode("x", "k", 1), 6);
  auto errors = observer_.errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "5 vef_effect_composer_set_nodes_ptr failed!");
  EXPECT_EQ(errors[1], "6 vef_effect_composer_update_node_ptr failed");
}

TEST_F(VideoEffectTest, ValuesSetWithoutAHandleReachTheLibraryAtInit) {
  auto nodes =
      std::make_shared<std::list<std::string>>(std::list<std::string>{"n"});
  EXPECT_EQ(effect_->SetEffectNodes(nodes), 0);
  EXPECT_EQ(effect_->UpdateNode("n", "k", 0.75f), 0);
  EXPECT_EQ(CallCount("vef_effect_ai_composer_update_node"), 0u);
  ASSERT_EQ(effect_->EnableEffect(true), 0);
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_composer_update_node"),
            std::vector<std::string>{
                "vef_effect_ai_composer_update_node(n, k, 0.75)"});
}

TEST(VideoEffectFitTest, FitTo1080pScalesLargePictures) {
  struct FitCase {
    int32_t width, height, fit_width, fit_height;
  };
  const FitCase cases[] = {
      {4000, 3000, 1440, 1080}, {3000, 4000, 1080, 1440},
      {1920, 1080, 1920, 1080},  // exactly 2,073,600 pixels: kept
      {3840, 1080, 1920, 540},  {640, 480, 640, 480},
  };
  for (const FitCase& c : cases) {
    uint8_t* pixels = new uint8_t[static_cast<size_t>(c.width) * c.height * 4];
    std::memset(pixels, 77, static_cast<size_t>(c.width) * c.height * 4);
    int32_t w = c.width;
    int32_t h = c.height;
    VideoEffect::FitTo1080p(&pixels, &w, &h);
    EXPECT_EQ(w, c.fit_width) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.fit_height) << c.width << "x" << c.height;
    EXPECT_NEAR(pixels[static_cast<size_t>(w) * h * 4 - 1], 77, 1);
    delete[] pixels;
  }
}

TEST_F(VideoEffectTest, MattingRunsAboveShortSide128) {
  EXPECT_EQ(effect_->SetBackgroundColor(static_cast<int32_t>(0xFF00FF00u)), 0);
  EXPECT_TRUE(effect_->virtual_background_on());
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_portrait_matting_set_param"),
            (std::vector<std::string>{
                "vef_effect_ai_portrait_matting_set_param(0, 1)",
                "vef_effect_ai_portrait_matting_set_param(1, 15)"}));
  struct MattingCase {
    int32_t width, height;
    bool runs;
    int32_t preview_w, preview_h;
  };
  const MattingCase cases[] = {
      {256, 128, false, 480, 240},
      {258, 129, true, 480, 240},
      {1280, 720, true, 426, 240},
      {720, 1280, true, 240, 426},
  };
  for (const MattingCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    control_.Reset();
    // A flat grey frame (Y 126 is RGB 128).
    std::vector<uint8_t> input(static_cast<size_t>(c.width) * c.height * 3 / 2,
                               128);
    std::fill(input.begin(), input.begin() + c.width * c.height, 126);
    I420Frame frame(c.width, c.height, std::move(input));
    ASSERT_EQ(effect_->ProcessFrame(frame.Desc()), 0);
    EXPECT_EQ(effect_->preview_width_for_testing(), c.preview_w);
    EXPECT_EQ(effect_->preview_height_for_testing(), c.preview_h);
    EXPECT_EQ(CallCount("vef_effect_ai_portrait_matting_do_detect"),
              c.runs ? 1u : 0u);
    if (!c.runs)
      continue;
    // The double's mask keeps the left half: grey there, the green
    // background on the right.
    const uint8_t left = frame.output[c.width / 8];
    const uint8_t right = frame.output[c.width - 1 - c.width / 8];
    EXPECT_NEAR(left, 126, 3);
    EXPECT_NEAR(right, 145, 3);  // BT.601 Y of pure green
  }
  EXPECT_EQ(effect_->DisableVirtualBackground(), 0);
  EXPECT_FALSE(effect_->virtual_background_on());
  EXPECT_EQ(effect_->DisableVirtualBackground(), 0);
}

class VideoEffectPictureTest : public VideoEffectTest {
 protected:
  // A PNG of testsrc2 and a broken "JPEG".
  void SetUp() override {
    VideoEffectTest::SetUp();
    if (HasFatalFailure())
      return;
    png_ = TempFile("picture.png");
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x90 "
        "-frames:v 1 " +
        png_;
    ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg is missing";
    broken_ = TempFile("broken.JPG");
    std::ofstream(broken_) << "this is not a picture";
  }
  void TearDown() override {
    std::remove(png_.c_str());
    std::remove(broken_.c_str());
    VideoEffectTest::TearDown();
  }
  std::string png_;
  std::string broken_;
};

TEST_F(VideoEffectPictureTest, PictureChecksAndDecodeFailures) {
  struct PathCase {
    std::string path;
    int32_t background;  // SetBackgroundImage
  };
  const PathCase cases[] = {
      {"/tmp/no_extension", -38},
      {"/tmp/picture.gif", -38},
      {"/tmp/dir.old/photo", -38},
      {"/nonexistent/picture.png", -4},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(effect_->SetBackgroundImage(c.path.c_str()), c.background)
        << c.path;
  EXPECT_EQ(effect_->SetBackgroundImage(nullptr), -4);
  // .JPG is accepted by the extension check, then fails to decode.
  EXPECT_EQ(effect_->SetBackgroundImage(broken_.c_str()), -37);
  EXPECT_FALSE(effect_->virtual_background_on());
  EXPECT_EQ(effect_->SetBackgroundImage(png_.c_str()), 0);
  EXPECT_TRUE(effect_->virtual_background_on());

  // Sticker pictures: a broken one uploads nothing and answers -37.
  ASSERT_EQ(effect_->EnableEffect(true), 0);
  EXPECT_EQ(effect_->SetStickerImage("sticker", nullptr), -47);
  control_.Reset();
  EXPECT_EQ(effect_->SetStickerImage("sticker", broken_.c_str()), -37);
  EXPECT_EQ(CallCount("vef_effect_ai_set_render_cache_texture_with_buffer"),
            0u);
  EXPECT_EQ(CallCount("vef_effect_ai_composer_set_nodes"), 0u);
  EXPECT_EQ(effect_->SetStickerImage("sticker", "/tmp/a.gif"), -38);
  // A good picture reaches the library at the output size once frames run.
  I420Frame frame(64, 36, std::vector<uint8_t>(64 * 36 * 3 / 2, 100));
  ASSERT_EQ(effect_->ProcessFrame(frame.Desc()), 0);
  control_.Reset();
  EXPECT_EQ(effect_->SetStickerImage("sticker", png_.c_str()), 0);
  auto cache =
      control_.CallsOf("vef_effect_ai_set_render_cache_texture_with_buffer");
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_NE(cache[0].find("custom_background, 64x36, 256, 0"),
            std::string::npos)
      << cache[0];
  EXPECT_EQ(effect_->SetStickerImage(nullptr, nullptr), 0);
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_composer_set_nodes").back(),
            "vef_effect_ai_composer_set_nodes([], 0)");
}

// After the engine's context is released and made again (a render context
// change), a background picture applied again composites over texture
// frames drawn in the new context.
TEST_F(VideoEffectPictureTest, TextureFrameInANewContextReappliesThePicture) {
  ASSERT_EQ(effect_->SetBackgroundImage(png_.c_str()), 0);
  effect_->Uninit();
  EXPECT_FALSE(effect_->virtual_background_on());
  effect_->SetRenderContext(nullptr);
  ASSERT_EQ(effect_->SetBackgroundImage(png_.c_str()), 0);
  const int32_t w = 320;
  const int32_t h = 180;
  uint32_t texture = 0;
  effect_->RunOnTaskThreadForTesting([&] {
    std::vector<uint8_t> white(static_cast<size_t>(w) * h * 4, 255);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 white.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  I420Frame out(w, h, {});
  EffectFrameDesc desc = out.Desc();
  desc.buffer_type = 2;
  desc.pixel_format = kEffectFormatTexture2D;
  desc.plane0 = reinterpret_cast<const void*>(static_cast<uintptr_t>(texture));
  ASSERT_EQ(effect_->ProcessFrame(desc), 0);
  EXPECT_EQ(CallCount("vef_effect_ai_portrait_matting_do_detect") > 0, true);
  // Left half white person (Y 235), right half the picture (not white).
  EXPECT_NEAR(out.output[h / 2 * w + w / 8], 235, 3);
  int not_white = 0;
  for (int y = 0; y < h; ++y)
    not_white += out.output[y * w + w - 1 - w / 8] < 200 ? 1 : 0;
  EXPECT_GT(not_white, h / 4);
  effect_->RunOnTaskThreadForTesting([&] { glDeleteTextures(1, &texture); });
}

TEST_F(VideoEffectTest, BasicBeautyIntensitiesAndRange) {
  struct IntensityCase {
    float value;
    int32_t result;
  };
  const IntensityCase cases[] = {
      {1.0f, 0}, {0.0f, 0}, {1.01f, -47}, {-0.01f, -47}};
  for (const IntensityCase& c : cases)
    EXPECT_EQ(effect_->SetBasicBeautyIntensity(0, c.value), c.result)
        << c.value;
  EXPECT_EQ(effect_->SetBasicBeautyIntensity(1, 0.25f), 0);
  EXPECT_EQ(effect_->EnableBasicBeauty(true), 0);
  EXPECT_TRUE(effect_->IsActive());
  auto updates = control_.CallsOf("vef_effect_ai_composer_update_node");
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_NE(updates[0].find(", whiten, 0)"), std::string::npos) << updates[0];
  EXPECT_NE(updates[1].find(", smooth, 0.25)"), std::string::npos)
      << updates[1];
  EXPECT_NE(updates[2].find("/Resources/basic_beauty/ComposeMakeup/"
                            "beauty_Android_lite, sharp, 0.5)"),
            std::string::npos)
      << updates[2];
  control_.Reset();
  EXPECT_EQ(effect_->SetBasicBeautyIntensity(3, 0.5f), 0);
  effect_->RunOnTaskThreadForTesting([] {});
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_composer_update_node").size(), 1u);
  EXPECT_NE(control_.CallsOf("vef_effect_ai_composer_update_node")[0].find(
                ", , 0.5)"),
            std::string::npos);
  // A beauty frame: the double inverts red once in the beauty.
  I420Frame frame(32, 16, std::vector<uint8_t>(32 * 16 * 3 / 2, 128));
  ASSERT_EQ(effect_->ProcessFrame(frame.Desc()), 0);
  EXPECT_GE(CallCount("vef_effect_ai_process_texture"), 1u);
  EXPECT_EQ(effect_->EnableBasicBeauty(false), 0);
  EXPECT_FALSE(effect_->IsActive());
  control_.SetResult("vef_effect_ai_composer_set_mode", 9);
  EXPECT_EQ(effect_->EnableBasicBeauty(true), 9);
  EXPECT_EQ(log_.Count("1returns 9"), 1);
  EXPECT_FALSE(effect_->IsActive());
}

}  // namespace
}  // namespace vexo
