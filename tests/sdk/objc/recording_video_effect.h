// Recording doubles of the video effect interface (IVideoEffect) and the
// camera control (ICameraControl) for the facades' tests: every operation
// records one line; the effect answers `answer`, the camera 6, 2.5 and
// true.
#ifndef TESTS_SDK_OBJC_RECORDING_VIDEO_EFFECT_H_
#define TESTS_SDK_OBJC_RECORDING_VIDEO_EFFECT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_camera_control.h"
#include "vexortc/vexo_rtc_video_effect.h"

namespace vexo {
namespace objc_test {

using namespace vexortc;  // NOLINT: the doubles repeat the interfaces.

inline std::string EffectText(const char* text) {
  return text ? std::string(text) : std::string("(null)");
}

// Records every effect operation as a line; answers `answer`.
class RecordingEffect : public IVideoEffect {
 public:
  int32_t answer = 0;
  IFaceDetectionObserver* observer = nullptr;
  std::vector<std::string> calls;

  int32_t setAlgoModelResourceFinder(uintptr_t finder) override {
    return Note("setAlgoModelResourceFinder " + std::to_string(finder));
  }
  int32_t enableEffect(bool enabled) override {
    return Note("enableEffect " + std::to_string(enabled));
  }
  void setAlgoModelPath(const char* path) override {
    Note("setAlgoModelPath " + EffectText(path));
  }
  int32_t setVideoEffectExpressionDetect(
      const ExpressionDetectConfig& c) override {
    return Note("setVideoEffectExpressionDetect " +
                std::to_string(c.enableAgeDetect) +
                std::to_string(c.enableGenderDetect) +
                std::to_string(c.enableEmotionDetect) +
                std::to_string(c.enableAttractivenessDetect) +
                std::to_string(c.enableHappinessDetect));
  }
  int32_t setEffectNodes(const char** nodes, int32_t count) override {
    return Note("setEffectNodes" + Nodes(nodes, count));
  }
  int32_t appendEffectNodes(const char** nodes, int32_t count) override {
    return Note("appendEffectNodes" + Nodes(nodes, count));
  }
  int32_t removeEffectNodes(const char** nodes, int32_t count) override {
    return Note("removeEffectNodes" + Nodes(nodes, count));
  }
  int32_t updateNode(const char* node, const char* key, float value) override {
    return Note("updateNode " + EffectText(node) + " " + EffectText(key) + " " +
                std::to_string(value));
  }
  int32_t setColorFilter(const char* path) override {
    return Note("setColorFilter " + EffectText(path));
  }
  int32_t setColorFilterIntensity(float intensity) override {
    return Note("setColorFilterIntensity " + std::to_string(intensity));
  }
  int32_t initVirtualBackground(void* context,
                                void* jnienv,
                                const char* model) override {
    return Note("initVirtualBackground " +
                std::string(context || jnienv ? "platform" : "none") + " " +
                EffectText(model));
  }
  int32_t enableVirtualBackground(const VirtualBackgroundSource& s) override {
    return Note("enableVirtualBackground " + Source(s));
  }
  int32_t disableVirtualBackground() override {
    return Note("disableVirtualBackground");
  }
  int32_t setFaceDetectionObserver(IFaceDetectionObserver* o,
                                   int32_t interval) override {
    observer = o;
    return Note(std::string("setFaceDetectionObserver ") +
                (o ? "bridge" : "null") + " " + std::to_string(interval));
  }
  int32_t setBackgroundSticker(const char* path,
                               const VirtualBackgroundSource& s) override {
    return Note("setBackgroundSticker " + EffectText(path) + " " + Source(s));
  }

 private:
  int32_t Note(const std::string& line) {
    calls.push_back(line);
    return answer;
  }
  static std::string Nodes(const char** nodes, int32_t count) {
    std::string text = nodes ? "" : " (null)";
    for (int32_t i = 0; i < count; ++i)
      text += " " + EffectText(nodes[i]);
    return text + " #" + std::to_string(count);
  }
  static std::string Source(const VirtualBackgroundSource& s) {
    return std::to_string(s.sourceType) + " " + std::to_string(s.sourceColor) +
           " " + EffectText(s.sourcePath);
  }
};

// Records every camera operation; answers 6, 2.5 and true.
class RecordingCamera : public ICameraControl {
 public:
  std::vector<std::string> calls;
  int setCameraZoomRatio(float r) override {
    return Note("setCameraZoomRatio " + std::to_string(r));
  }
  float getCameraZoomMaxRatio() override {
    Note("getCameraZoomMaxRatio");
    return 2.5f;
  }
  bool isCameraZoomSupported() override {
    return Note("isCameraZoomSupported") != 0;
  }
  bool isCameraTorchSupported() override {
    return Note("isCameraTorchSupported") != 0;
  }
  int setCameraTorch(int state) override {
    return Note("setCameraTorch " + std::to_string(state));
  }
  bool isCameraFocusPositionSupported() override {
    return Note("isCameraFocusPositionSupported") != 0;
  }
  int setCameraFocusPosition(float x, float y) override {
    return Note("setCameraFocusPosition " + std::to_string(x) + " " +
                std::to_string(y));
  }
  bool isCameraExposurePositionSupported() override {
    return Note("isCameraExposurePositionSupported") != 0;
  }
  int setCameraExposurePosition(float x, float y) override {
    return Note("setCameraExposurePosition " + std::to_string(x) + " " +
                std::to_string(y));
  }
  int setCameraExposureCompensation(float v) override {
    return Note("setCameraExposureCompensation " + std::to_string(v));
  }
  ~RecordingCamera() override = default;

 private:
  int Note(const std::string& line) {
    calls.push_back(line);
    return 6;
  }
};

}  // namespace objc_test
}  // namespace vexo

#endif  // TESTS_SDK_OBJC_RECORDING_VIDEO_EFFECT_H_
