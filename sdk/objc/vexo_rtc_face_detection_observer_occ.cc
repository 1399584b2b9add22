#include "sdk/objc/vexo_rtc_face_detection_observer_occ.h"

namespace vexo {

VexoRTCFaceDetectionObserverOCC::VexoRTCFaceDetectionObserverOCC(
    const std::shared_ptr<FaceDetectionResponder>& owner) {
  owner_.Init(owner);
}

VexoRTCFaceDetectionObserverOCC::~VexoRTCFaceDetectionObserverOCC() {
  owner_.Store(nullptr);
  owner_.Destroy();
}

void VexoRTCFaceDetectionObserverOCC::OnFaceDetectResult(
    const FaceDetectionResult& result) {
  std::shared_ptr<FaceDetectionResponder> owner = owner_.LoadRetained();
  if (!owner || !owner->RespondsToFaceDetectionResult())
    return;
  owner->OnFaceDetectionResult(result);
}

void VexoRTCFaceDetectionObserverOCC::OnExpressionDetectResult(
    const ExpressionDetectResult& result) {
  std::shared_ptr<FaceDetectionResponder> owner = owner_.LoadRetained();
  if (!owner || !owner->RespondsToExpressionDetectResult())
    return;
  owner->OnExpressionDetectResult(result);
}

}  // namespace vexo
