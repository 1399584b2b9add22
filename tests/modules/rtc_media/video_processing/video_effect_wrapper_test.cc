#include "modules/rtc_media/video_processing/video_effect_wrapper.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"
#include "tests/support/libeffect/effect_double_control.h"

namespace vexo {
namespace {

class RecordingReporter : public VideoEffectReporter {
 public:
  void ReportApiCall(const std::string& api,
                     int32_t result,
                     const std::string& params) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(api + " " + std::to_string(result) + " " + params);
  }
  void ReportCallback(const std::string& name,
                      int32_t code,
                      const std::string& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(name + " " + std::to_string(code) + " " + message);
  }
  std::string Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.empty() ? "" : events_.back();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class RecordingFaceObserver : public vexortc::IFaceDetectionObserver {
 public:
  void onFaceDetectResult(const vexortc::FaceDetectionResult& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(result);
  }
  std::vector<vexortc::FaceDetectionResult> results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }

 private:
  std::mutex mutex_;
  std::vector<vexortc::FaceDetectionResult> results_;
};

// A GL texture block from the application's renderer, with the context
// token the frame path watches.
class FakeTextureMemory : public nbr::NBRHandleMemory {
 public:
  explicit FakeTextureMemory(void* context) : context_(context) {}
  bool texture_info(nbr::NBRTextureInfo* out) const override {
    out->name = 7;
    out->target = 0x0DE1;
    out->matrix = matrix_;
    out->context = context_;
    return true;
  }

 private:
  void* context_;
  float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

std::unique_ptr<nbr::NBRVideoFrame> I420Of(const std::vector<uint8_t>& pixels,
                                           int32_t w,
                                           int32_t h) {
  std::unique_ptr<nbr::NBRVideoFrame> frame =
      nbr::NBRVideoFrame::CreateI420(w, h);
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  libyuv::I420Copy(pixels.data(), w, pixels.data() + w * h, cw,
                   pixels.data() + w * h + cw * ch, cw, frame->plane_data(0),
                   frame->stride(0), frame->plane_data(1), frame->stride(1),
                   frame->plane_data(2), frame->stride(2), w, h);
  return frame;
}

std::unique_ptr<nbr::NBRVideoFrame> GreyFrame(int32_t w, int32_t h) {
  return I420Of(
      std::vector<uint8_t>(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2), 128), w,
      h);
}

std::unique_ptr<nbr::NBRVideoFrame> TextureFrame(void* context) {
  std::unique_ptr<nbr::NBRVideoFrame> frame =
      nbr::NBRVideoFrame::CreateTexture(32, 16, 3553);
  frame->set_memory(std::make_shared<FakeTextureMemory>(context));
  return frame;
}

class VideoEffectWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
    ResetEffectLibraryForTesting();
    ASSERT_TRUE(control_.ok());
    control_.Reset();
    ASSERT_EQ(SetEffectLibraryPath(VEXO_EFFECT_DOUBLE), 0);
    VideoEffectWrapper::ResetLatchForTesting();
    wrapper_ = VideoEffectCreator(reporter_).Create();
    ASSERT_EQ(wrapper_->engine_for_testing()->GetState(), 1);
    bool current = false;
    wrapper_->engine_for_testing()->RunOnTaskThreadForTesting(
        [&] { current = NSOpenGLContext::currentContext() != nullptr; });
    ASSERT_TRUE(current) << testing_support::kNoEglContext;
  }
  void TearDown() override {
    wrapper_.reset();
    ResetEffectLibraryForTesting();
  }

  testing_support::EffectLogCapture log_;
  testing_support::EffectDoubleControl control_{VEXO_EFFECT_DOUBLE};
  std::shared_ptr<RecordingReporter> reporter_ =
      std::make_shared<RecordingReporter>();
  std::unique_ptr<VideoEffectWrapper> wrapper_;
};

TEST_F(VideoEffectWrapperTest, EachCallRecordsItsNameResultAndParameters) {
  struct Case {
    std::function<int32_t(VideoEffectWrapper*)> call;
    int32_t result;
    std::string event;
  };
  static const char* kNodes[] = {"/a/beauty", "/a/sticker"};
  vexortc::ExpressionDetectConfig age_and_happiness;
  age_and_happiness.enableAgeDetect = true;
  age_and_happiness.enableHappinessDetect = true;
  vexortc::VirtualBackgroundSource other;
  other.sourceType = 2;
  other.sourceColor = 0x102030;
  const std::vector<Case> cases = {
      {[](VideoEffectWrapper* w) { return w->setAlgoModelResourceFinder(42); },
       1001, "VideoEffect_SetAlgoModelResourceFinder 1001 {finder: 42}"},
      {[&](VideoEffectWrapper* w) {
         return w->setVideoEffectExpressionDetect(age_and_happiness);
       },
       1001,
       "VideoEffect_SetVideoEffectExpressionDetect 1001 {algorithm: " +
           std::to_string((uint64_t{1} << 36) | (uint64_t{1} << 40)) + "}"},
      {[](VideoEffectWrapper* w) { return w->setEffectNodes(kNodes, 2); }, 0,
       "VideoEffect_SetEffectNodes 0 {nodes: /a/beauty;/a/sticker;}"},
      {[](VideoEffectWrapper* w) { return w->removeEffectNodes(kNodes, 0); }, 0,
       "VideoEffect_RemoveEffectNodes 0 {nodes: }"},
      {[](VideoEffectWrapper* w) { return w->updateNode(nullptr, "k", 0.5f); },
       0, "VideoEffect_UpdateNode 0 {node: , nodeKey: k, nodeValue: 0.5}"},
      {[](VideoEffectWrapper* w) { return w->setColorFilterIntensity(0.25f); },
       0, "VideoEffect_SetColorFilterIntensity 0 {intensity: 0.25}"},
      {[](VideoEffectWrapper* w) { return w->disableVirtualBackground(); }, 0,
       "VideoEffect_DisableVirtualBackground 0 {}"},
      {[&](VideoEffectWrapper* w) { return w->enableVirtualBackground(other); },
       0,
       "VideoEffect_EnableVirtualBackground 0 {source_path: , source_color: "
       "R:16G:32B:48, source_type: image}"},
      {[](VideoEffectWrapper* w) {
         w->setAlgoModelPath("/models");
         return 0;
       },
       0, "VideoEffect_SetAlgoModelPath 0 {modelPath: /models}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(wrapper_.get()), c.result) << c.event;
    EXPECT_EQ(reporter_->Last(), c.event);
  }
  EXPECT_EQ(wrapper_->engine_for_testing()->EffectNodesForTesting(),
            (std::vector<std::string>{"/a/beauty", "/a/sticker"}));
}

TEST_F(VideoEffectWrapperTest, UnknownSourceTypeTurnsTheBackgroundOnAlone) {
  vexortc::VirtualBackgroundSource other;
  other.sourceType = 2;
  EXPECT_EQ(wrapper_->enableVirtualBackground(other), 0);
  EXPECT_TRUE(wrapper_->virtual_background_on());
  EXPECT_FALSE(wrapper_->engine_for_testing()->virtual_background_on());
  // A failing image leaves the stored state as it was.
  vexortc::VirtualBackgroundSource image;
  image.sourceType = 1;
  image.sourcePath = "/nonexistent/back.png";
  EXPECT_EQ(wrapper_->enableVirtualBackground(image), -4);
  EXPECT_TRUE(wrapper_->virtual_background_on());
  EXPECT_EQ(wrapper_->disableVirtualBackground(), 0);
  EXPECT_FALSE(wrapper_->virtual_background_on());
}

TEST_F(VideoEffectWrapperTest, FaceResultsReachTheObserverAtMostTenBoxes) {
  RecordingFaceObserver observer;
  int64_t now_us = 1000000;
  wrapper_->engine_for_testing()->SetSteadyClockForTesting(
      [&] { return now_us; });
  ASSERT_EQ(wrapper_->enableEffect(true), 0);
  EXPECT_TRUE(wrapper_->effect_requested());
  control_.SetFaceCount(12);
  // Intervals that switch detection off: a negative one, and any with no
  // observer.
  EXPECT_EQ(wrapper_->setFaceDetectionObserver(&observer, -5), 0);
  EXPECT_EQ(reporter_->Last().rfind("interval_ms: -5}"),
            reporter_->Last().size() - 16);
  std::unique_ptr<nbr::NBRVideoFrame> frame = GreyFrame(64, 36);
  int32_t error = 0;
  ASSERT_TRUE(wrapper_->Process(frame, &error));
  EXPECT_EQ(wrapper_->setFaceDetectionObserver(nullptr, 100), 0);
  now_us += 1000000;
  ASSERT_TRUE(wrapper_->Process(frame, &error));
  EXPECT_TRUE(control_.CallsOf("vef_effect_ai_get_face_detect_result").empty());

  EXPECT_EQ(wrapper_->setFaceDetectionObserver(&observer, 100), 0);
  now_us += 1000000;
  ASSERT_TRUE(wrapper_->Process(frame, &error));
  ASSERT_EQ(observer.results().size(), 1u);
  const vexortc::FaceDetectionResult r = observer.results()[0];
  EXPECT_EQ(r.detectResult, 0);
  EXPECT_EQ(r.faceCount, 12);
  EXPECT_EQ(r.imageWidth, 64);
  EXPECT_EQ(r.imageHeight, 36);
  EXPECT_EQ(r.faces[9].x, 90);
  EXPECT_EQ(r.faces[9].y, 20);
  EXPECT_EQ(r.faces[9].width, 50);
  EXPECT_EQ(r.faces[9].height, 60);

  // A failed detection carries only its code.
  control_.SetResult("vef_effect_ai_get_face_detect_result", 9);
  now_us += 1000000;
  ASSERT_TRUE(wrapper_->Process(frame, &error));
  ASSERT_EQ(observer.results().size(), 2u);
  EXPECT_EQ(observer.results()[1].detectResult, 9);
  EXPECT_EQ(observer.results()[1].faceCount, 0);
  EXPECT_EQ(observer.results()[1].imageWidth, 0);

  // Once replaced, the old observer hears nothing more.
  EXPECT_EQ(wrapper_->setFaceDetectionObserver(nullptr, 0), 0);
  control_.SetResult("vef_effect_ai_get_face_detect_result", 0);
  now_us += 1000000;
  ASSERT_TRUE(wrapper_->Process(frame, &error));
  EXPECT_EQ(observer.results().size(), 2u);
}

TEST_F(VideoEffectWrapperTest, FramesWithoutWorkPassThroughUntouched) {
  std::unique_ptr<nbr::NBRVideoFrame> frame = GreyFrame(64, 36);
  nbr::NBRVideoFrame* original = frame.get();
  int32_t error = 5;
  std::unique_ptr<nbr::NBRVideoFrame> out = wrapper_->Process(frame, &error);
  EXPECT_EQ(out.get(), original);
  EXPECT_EQ(error, 5);

  // BGRA in memory passes through even with the effect on.
  ASSERT_EQ(wrapper_->enableEffect(true), 0);
  std::unique_ptr<nbr::NBRVideoFrame> argb =
      nbr::NBRVideoFrame::CreateARGB(32, 16);
  original = argb.get();
  out = wrapper_->Process(argb, &error);
  EXPECT_EQ(out.get(), original);
  EXPECT_EQ(error, 5);
}

// Through the double, which inverts red, the wrapper's output equals the
// inverted input (swscale's RGBA with red inverted, then ABGRToI420), and
// the frame's metadata moves over.
TEST_F(VideoEffectWrapperTest, OutputIsTheInvertedInputWithItsMetadata) {
  const int32_t w = 64;
  const int32_t h = 36;
  const std::vector<uint8_t> pixels =
      testing_support::MakeTestFrame(w, h, "yuv420p");
  std::vector<uint8_t> rgba =
      testing_support::SwscaleRgba(pixels, w, h, "yuv420p", "bt601", "tv");
  ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < rgba.size(); i += 4)
    rgba[i] = static_cast<uint8_t>(255 - rgba[i]);
  std::vector<uint8_t> expected(pixels.size());
  const int32_t cw = (w + 1) / 2;
  libyuv::ABGRToI420(rgba.data(), w * 4, expected.data(), w,
                     expected.data() + w * h, cw,
                     expected.data() + w * h + cw * ((h + 1) / 2), cw, w, h);

  ASSERT_EQ(wrapper_->enableEffect(true), 0);
  std::unique_ptr<nbr::NBRVideoFrame> frame = I420Of(pixels, w, h);
  frame->set_timestamp_us(123456);
  frame->set_side_data(0x76636170, 11);  // "vcap"
  frame->set_side_data(0x12345678, 12);  // not carried
  int32_t error = 0;
  std::unique_ptr<nbr::NBRVideoFrame> out = wrapper_->Process(frame, &error);
  ASSERT_TRUE(out);
  ASSERT_TRUE(frame) << "the caller keeps a processed input";
  EXPECT_EQ(error, 0);
  EXPECT_EQ(out->width(), w);
  EXPECT_EQ(out->height(), h);
  EXPECT_EQ(out->timestamp_us(), 123456);
  uint64_t value = 0;
  EXPECT_TRUE(out->find_side_data(0x76636170, &value));
  EXPECT_EQ(value, 11u);
  EXPECT_FALSE(out->find_side_data(0x12345678, &value));
  std::vector<uint8_t> y(static_cast<size_t>(w) * h);
  libyuv::CopyPlane(out->plane_data(0), out->stride(0), y.data(), w, w, h);
  EXPECT_GE(testing_support::Psnr(y.data(), expected.data(), y.size()), 28);

  // A mirrored input (pending flag) gives an output without the flag.
  frame->set_pending_flag(true);
  out = wrapper_->Process(frame, &error);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->pending_flag());
}

// A frame the engine refuses answers null with its error, never the
// previous frame's pixels.
TEST_F(VideoEffectWrapperTest, RefusedFrameAnswersNullWithTheError) {
  ASSERT_EQ(wrapper_->enableEffect(true), 0);
  std::unique_ptr<nbr::NBRVideoFrame> frame = GreyFrame(32, 16);
  int32_t error = 0;
  ASSERT_TRUE(wrapper_->Process(frame, &error));
  wrapper_->engine_for_testing()->Pause();
  EXPECT_FALSE(wrapper_->Process(frame, &error));
  EXPECT_EQ(error, -1);
  EXPECT_TRUE(frame);
}

TEST_F(VideoEffectWrapperTest, RotationModesSetOutputSizeAndRotation) {
  // Mode 1: width and height swap, the rotation is the latched
  // orientation, latched when the frame rotation changes.
  wrapper_->SetRotationMode(1);
  wrapper_->SetDeviceOrientation(270);
  std::unique_ptr<nbr::NBRVideoFrame> frame = GreyFrame(64, 36);
  frame->set_rotation(90);
  int32_t error = 0;
  std::unique_ptr<nbr::NBRVideoFrame> out = wrapper_->Process(frame, &error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(out->width(), 36);
  EXPECT_EQ(out->height(), 64);
  EXPECT_EQ(out->rotation(), 270);
  // A new orientation waits for the next change of frame rotation.
  wrapper_->SetDeviceOrientation(90);
  out = wrapper_->Process(frame, &error);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->rotation(), 270);

  // Mode 2 counter-rotates the latched orientation.
  wrapper_->SetRotationMode(2);
  struct Case {
    int32_t orientation;
    int32_t rotation;
  };
  const Case cases[] = {{0, 90}, {90, 0}, {180, 270}, {270, 0}};
  int32_t frame_rotation = 90;  // the rotation of the frames above
  for (const Case& c : cases) {
    wrapper_->SetDeviceOrientation(c.orientation);
    frame_rotation = (frame_rotation + 90) % 360;
    frame->set_rotation(frame_rotation);
    out = wrapper_->Process(frame, &error);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 64);
    EXPECT_EQ(out->rotation(), c.rotation) << c.orientation;
  }
}

TEST_F(VideoEffectWrapperTest, NewGraphicsContextReappliesTheEffect) {
  ASSERT_EQ(wrapper_->enableEffect(true), 0);
  vexortc::VirtualBackgroundSource colour;
  colour.sourceType = 0;
  colour.sourceColor = 0x00FF00;
  ASSERT_EQ(wrapper_->enableVirtualBackground(colour), 0);
  int context_a = 0;
  int context_b = 0;
  std::unique_ptr<nbr::NBRVideoFrame> frame = TextureFrame(&context_a);
  int32_t error = 0;
  control_.Reset();
  wrapper_->Process(frame, &error);
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_destroy").size(), 1u);
  EXPECT_EQ(control_.CallsOf("vef_effect_ai_create").size(), 1u);
  EXPECT_TRUE(wrapper_->engine_for_testing()->effects_enabled());
  EXPECT_TRUE(wrapper_->engine_for_testing()->virtual_background_on());

  // The same context again: nothing is rebuilt.
  control_.Reset();
  frame = TextureFrame(&context_a);
  wrapper_->Process(frame, &error);
  EXPECT_TRUE(control_.CallsOf("vef_effect_ai_create").empty());

  // Another context while the effect is off: only the background returns.
  ASSERT_EQ(wrapper_->enableEffect(false), 0);
  control_.Reset();
  frame = TextureFrame(&context_b);
  wrapper_->Process(frame, &error);
  EXPECT_TRUE(control_.CallsOf("vef_effect_ai_create").empty());
  EXPECT_FALSE(wrapper_->engine_for_testing()->effects_enabled());
  EXPECT_TRUE(wrapper_->engine_for_testing()->virtual_background_on());
}

// The application replaces the background while the frame path re-applies
// it after context changes (run under ThreadSanitizer).
TEST_F(VideoEffectWrapperTest, BackgroundStoreRacesTheFramePathSafely) {
  ASSERT_EQ(wrapper_->enableEffect(true), 0);
  std::atomic<bool> done{false};
  std::thread app([&] {
    vexortc::VirtualBackgroundSource colour;
    for (uint32_t i = 0; i < 40; ++i) {
      colour.sourceColor = i;
      wrapper_->enableVirtualBackground(colour);
      wrapper_->SetDeviceOrientation(static_cast<int32_t>(i % 4) * 90);
    }
    done = true;
  });
  int contexts[2] = {0, 0};
  int32_t error = 0;
  for (int i = 0; !done.load() || i < 4; ++i) {
    std::unique_ptr<nbr::NBRVideoFrame> frame = TextureFrame(&contexts[i % 2]);
    wrapper_->Process(frame, &error);
  }
  app.join();
  EXPECT_TRUE(wrapper_->virtual_background_on());
}

TEST(VideoEffectWrapperLibraryMissingTest, EnableFailsAndIsNotRequested) {
  ResetEffectLibraryForTesting();
  ASSERT_EQ(SetEffectLibraryPath("/nonexistent/effect/libeffect.so"), 0);
  auto reporter = std::make_shared<RecordingReporter>();
  {
    std::unique_ptr<VideoEffectWrapper> wrapper =
        VideoEffectCreator(reporter).Create();
    EXPECT_EQ(wrapper->enableEffect(true), 1000);
    EXPECT_FALSE(wrapper->effect_requested());
    EXPECT_EQ(reporter->Last(), "VideoEffect_EnableEffect 1000 {enabled: 1}");
    // Nothing active: frames pass through.
    std::unique_ptr<nbr::NBRVideoFrame> frame = GreyFrame(16, 16);
    nbr::NBRVideoFrame* original = frame.get();
    int32_t error = 0;
    EXPECT_EQ(wrapper->Process(frame, &error).get(), original);
  }
  ResetEffectLibraryForTesting();
}

}  // namespace
}  // namespace vexo
