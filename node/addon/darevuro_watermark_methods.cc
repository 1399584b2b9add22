// The video object's watermark methods: an image over the local video of
// one stream, and taking it away again.
#include <string>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"

namespace {

// One watermark position {x, y, width, height} of the configuration, each
// narrowed to a 32-bit float, read in that order. A position that is absent
// or not an object leaves a pending error; it and every later read are 0.
struct VexoWatermarkRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

VexoWatermarkRect VexoWatermarkPosition(const Napi::Object& config,
                                        const char* key) {
  VexoWatermarkRect rect;
  Napi::Value value = vexo_js::Property(config, key);
  if (value.IsEmpty())
    return rect;
  // A value that is not an object refuses its first read (pending error).
  Napi::Object position = value.As<Napi::Object>();
  rect.x = vexo_js::FloatProperty(position, "x");
  rect.y = vexo_js::FloatProperty(position, "y");
  rect.width = vexo_js::FloatProperty(position, "width");
  rect.height = vexo_js::FloatProperty(position, "height");
  return rect;
}

}  // namespace

Napi::Value VexoDAREvuro::setVideoWatermark(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsString() ||
             !info[2].IsObject()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__);
  } else {
    auto index = static_cast<vexortc::StreamIndex>(vexo_js::Int32(info[0]));
    std::string image_path = vexo_js::String(info[1]);
    Napi::Object object = info[2].As<Napi::Object>();
    bool visible = vexo_js::BoolProperty(object, "visibleInPreview");
    VexoWatermarkRect landscape =
        VexoWatermarkPosition(object, "positionInLandscapeMode");
    VexoWatermarkRect portrait =
        VexoWatermarkPosition(object, "positionInPortraitMode");
    // The engine places one position; desktop video is landscape, so the
    // landscape one is handed over (the portrait one is read and checked
    // all the same).
    (void)portrait;
    vexortc::RTCWatermarkConfig config;
    config.visible_in_preview = visible;
    config.x = landscape.x;
    config.y = landscape.y;
    config.width = landscape.width;
    config.height = landscape.height;
    // The engine's refusal (no watermark on this platform) is reported,
    // not hidden behind a 0.
    ret = m_pDarEvuro->setVideoWatermark(index, image_path.c_str(), config);
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::clearVideoWatermark(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__);
  } else {
    ret = m_pDarEvuro->clearVideoWatermark(
        static_cast<vexortc::StreamIndex>(vexo_js::Int32(info[0])));
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}
