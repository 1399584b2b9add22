// The face detection observer the video object registers with the video
// effect interface: it turns the effect layer's results into the records
// of VexoRTCFaceDetectionObserverOCC, which reaches the video object
// through FaceDetectionResponderObjC (held weakly), so a result after the
// video object went is dropped. Made once per video object and deleted by
// its teardown after the engine is gone.
#ifndef SDK_OBJC_VEXO_DAR_EVURO_FACE_DETECTION_H_
#define SDK_OBJC_VEXO_DAR_EVURO_FACE_DETECTION_H_

#ifdef __OBJC__

#include <memory>

#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"
#include "sdk/objc/vexo_rtc_face_detection_observer_occ.h"
#include "vexortc/vexo_rtc_video_effect.h"

namespace vexo {

class DarEvuroFaceDetectionObserver final
    : public vexortc::IFaceDetectionObserver {
 public:
  // `facade` (a VexoDAREvuro) is held weakly.
  explicit DarEvuroFaceDetectionObserver(id facade);
  ~DarEvuroFaceDetectionObserver() override;
  DarEvuroFaceDetectionObserver(const DarEvuroFaceDetectionObserver&) = delete;
  DarEvuroFaceDetectionObserver& operator=(
      const DarEvuroFaceDetectionObserver&) = delete;

  // On the effect task thread: at most the record's ten boxes (and never
  // more than its face count), as left, top, right, bottom.
  void onFaceDetectResult(const vexortc::FaceDetectionResult& result) override;

 private:
  std::shared_ptr<FaceDetectionResponderObjC> responder_;
  VexoRTCFaceDetectionObserverOCC bridge_;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_DAR_EVURO_FACE_DETECTION_H_
