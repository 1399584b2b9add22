#include "sdk/objc/vexo_rtc_face_detection_observer_occ.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vexo {
namespace {

class ResponderDouble : public FaceDetectionResponder {
 public:
  explicit ResponderDouble(bool responds) : responds_(responds) {}
  bool RespondsToFaceDetectionResult() override { return responds_; }
  void OnFaceDetectionResult(const FaceDetectionResult& r) override {
    faces += static_cast<int>(r.faces.size());
    ++face_calls;
  }
  bool RespondsToExpressionDetectResult() override { return responds_; }
  void OnExpressionDetectResult(const ExpressionDetectResult& r) override {
    expression_faces += r.face_count;
  }
  std::atomic<int> face_calls{0};
  std::atomic<int> faces{0};
  std::atomic<int> expression_faces{0};

 private:
  const bool responds_;
};

FaceDetectionResult TwoFaces() {
  FaceDetectionResult result;
  result.image_width = 640;
  result.image_height = 360;
  result.faces.resize(2);
  return result;
}

TEST(FaceDetectionObserverOCCTest, ReachesTheOwnerWhileItLives) {
  auto owner = std::make_shared<ResponderDouble>(true);
  VexoRTCFaceDetectionObserverOCC holder(owner);
  holder.OnFaceDetectResult(TwoFaces());
  ExpressionDetectResult expression;
  expression.face_count = 3;
  holder.OnExpressionDetectResult(expression);
  EXPECT_EQ(owner->faces.load(), 2);
  EXPECT_EQ(owner->expression_faces.load(), 3);
}

TEST(FaceDetectionObserverOCCTest, OwnerThatDoesNotRespondIsNotCalled) {
  auto owner = std::make_shared<ResponderDouble>(false);
  VexoRTCFaceDetectionObserverOCC holder(owner);
  holder.OnFaceDetectResult(TwoFaces());
  holder.OnExpressionDetectResult(ExpressionDetectResult());
  EXPECT_EQ(owner->face_calls.load(), 0);
}

TEST(FaceDetectionObserverOCCTest, CallbackAfterTheOwnerWentDoesNothing) {
  auto owner = std::make_shared<ResponderDouble>(true);
  std::weak_ptr<ResponderDouble> watch = owner;
  VexoRTCFaceDetectionObserverOCC holder(owner);
  owner.reset();
  EXPECT_TRUE(watch.expired());
  // Runs under AddressSanitizer without touching the freed owner.
  holder.OnFaceDetectResult(TwoFaces());
  holder.OnExpressionDetectResult(ExpressionDetectResult());
}

// Results keep arriving on the effect thread while the owner goes away on
// another: a result either reaches the living owner or is dropped.
TEST(FaceDetectionObserverOCCTest, OwnerGoesWhileResultsArrive) {
  for (int round = 0; round < 20; ++round) {
    auto owner = std::make_shared<ResponderDouble>(true);
    VexoRTCFaceDetectionObserverOCC holder(owner);
    std::atomic<bool> stop{false};
    std::thread effect([&] {
      while (!stop.load())
        holder.OnFaceDetectResult(TwoFaces());
    });
    std::this_thread::yield();
    owner.reset();
    stop = true;
    effect.join();
  }
}

}  // namespace
}  // namespace vexo
