// The bridge object the Objective-C API (the engine kit and DAREvuro
// classes) registers with the video-effect interface as its face detection
// observer. It refers to the API object that made it without owning it, so
// a result that arrives after that object went is dropped instead of
// calling a released object.
#ifndef SDK_OBJC_VEXO_RTC_FACE_DETECTION_OBSERVER_OCC_H_
#define SDK_OBJC_VEXO_RTC_FACE_DETECTION_OBSERVER_OCC_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/objc/objc_weak_slot.h"

namespace vexo {

// A detected face: left, top, right, bottom in pixels of the image.
struct FaceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct FaceDetectionResult {
  int32_t detect_result = 0;
  int32_t image_width = 0;
  int32_t image_height = 0;
  std::vector<FaceRect> faces;
};

// Per face: age, and the boy and happy probabilities.
struct ExpressionDetectInfo {
  float age = 0.0f;
  float boy_prob = 0.0f;
  float happy_prob = 0.0f;
};

struct ExpressionDetectResult {
  int32_t detect_result = 0;
  int32_t face_count = 0;
  std::vector<ExpressionDetectInfo> faces;
};

// What the video-effect interface calls, in this slot order.
class FaceDetectionObserver {
 public:
  virtual void OnFaceDetectResult(const FaceDetectionResult& result) = 0;
  virtual void OnExpressionDetectResult(
      const ExpressionDetectResult& result) = 0;

 protected:
  ~FaceDetectionObserver() = default;
};

// The API object as the bridge reaches it: whether it (its delegate)
// responds to "onFaceDetectionResult:" and "onExpressionDetectResult:", and
// the two calls with the result objects built from the records.
class FaceDetectionResponder {
 public:
  virtual ~FaceDetectionResponder() = default;
  virtual bool RespondsToFaceDetectionResult() = 0;
  virtual void OnFaceDetectionResult(const FaceDetectionResult& result) = 0;
  virtual bool RespondsToExpressionDetectResult() = 0;
  virtual void OnExpressionDetectResult(
      const ExpressionDetectResult& result) = 0;
};

class VexoRTCFaceDetectionObserverOCC final : public FaceDetectionObserver {
 public:
  explicit VexoRTCFaceDetectionObserverOCC(
      const std::shared_ptr<FaceDetectionResponder>& owner);
  ~VexoRTCFaceDetectionObserverOCC();
  VexoRTCFaceDetectionObserverOCC(const VexoRTCFaceDetectionObserverOCC&) =
      delete;
  VexoRTCFaceDetectionObserverOCC& operator=(
      const VexoRTCFaceDetectionObserverOCC&) = delete;

  // On the video-effect thread: nothing once the owner went or when it does
  // not respond to the call.
  void OnFaceDetectResult(const FaceDetectionResult& result) override;
  void OnExpressionDetectResult(const ExpressionDetectResult& result) override;

 private:
  ObjcWeakSlot<FaceDetectionResponder> owner_;
};

}  // namespace vexo

#endif  // SDK_OBJC_VEXO_RTC_FACE_DETECTION_OBSERVER_OCC_H_
