// The video object's screen video capture methods: start the capture of a
// display or window (normally an entry of getScreenCaptureSourceList) as the
// local screen video, change its region, highlight border, excluded windows
// and mouse cursor while it runs, and stop it. The add-on keeps no capture
// state of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"

namespace {

#define VEXO_CAPTURE_INVALID() \
  OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__)

// A window id from JavaScript: the element as a number (strings such as
// "12" give their number), as a signed 32-bit integer widened with its sign
// to the engine's pointer-sized id.
void* VexoWindowId(const Napi::Value& element) {
  int32_t id = 0;
  if (!element.IsEmpty() && vexo_js::CanRead(element.Env())) {
    Napi::Number number = element.ToNumber();
    id = vexo_js::Int32(number);
  }
  return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

// The window ids of `array` (not tested to be an array: a value that is not
// one leaves a pending error and gives none), in order.
std::vector<void*> VexoWindowIds(const Napi::Value& array) {
  std::vector<void*> ids;
  if (array.IsEmpty() || !vexo_js::CanRead(array.Env()))
    return ids;
  Napi::Array list = array.As<Napi::Array>();
  uint32_t length = list.Length();
  for (uint32_t i = 0; i < length && vexo_js::CanRead(array.Env()); ++i)
    ids.push_back(VexoWindowId(list.Get(i)));
  return ids;
}

// The capture record's window list: null with a count of 0 when empty.
vexortc::ScreenFilterConfig VexoFilterConfig(std::vector<void*>& ids) {
  vexortc::ScreenFilterConfig filter;
  if (!ids.empty()) {
    filter.excluded_window_list = ids.data();
    filter.excluded_window_num = static_cast<int>(ids.size());
  }
  return filter;
}

}  // namespace

Napi::Value VexoDAREvuro::startScreenVideoCapture(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsObject() || !info[1].IsObject()) {
    VEXO_CAPTURE_INVALID();
  } else {
    // Only the type, id and name of the source are read; the other fields
    // of the record stay empty.
    Napi::Object source = info[0].As<Napi::Object>();
    vexortc::ScreenCaptureSourceInfo source_info;
    source_info.type = static_cast<vexortc::ScreenCaptureSourceType>(
        vexo_js::Int32Property(source, "type"));
    source_info.source_id = reinterpret_cast<void*>(
        static_cast<intptr_t>(vexo_js::Int32Property(source, "source_id")));
    std::string source_name = vexo_js::StringProperty(source, "source_name");
    source_info.source_name = source_name.c_str();

    Napi::Object params = info[1].As<Napi::Object>();
    vexortc::ScreenCaptureParameters capture;
    capture.content_hint = 0;
    // The region is read as the other keys are (an absent one throws); the
    // engine's capture record has no region of its own: the region of a
    // running capture is set with updateScreenCaptureRegion.
    Napi::Object region =
        vexo_js::Property(params, "region_rect").As<Napi::Object>();
    vexortc::Rectangle rect;
    if (!region.IsEmpty()) {
      rect.x = vexo_js::Int32Property(region, "x");
      rect.y = vexo_js::Int32Property(region, "y");
      rect.width = vexo_js::Int32Property(region, "width");
      rect.height = vexo_js::Int32Property(region, "height");
    }
    (void)rect;
    capture.capture_mouse_cursor =
        static_cast<vexortc::MouseCursorCaptureState>(
            vexo_js::Int32Property(params, "capture_mouse_cursor"));
    std::vector<void*> windows =
        VexoWindowIds(vexo_js::Property(params, "filter_config"));
    capture.filter_config = VexoFilterConfig(windows);
    // Each highlight key replaces its preset only when it holds a value of
    // its kind.
    Napi::Value highlight = vexo_js::Property(params, "highlight_config");
    if (!highlight.IsEmpty()) {
      Napi::Object config = highlight.As<Napi::Object>();
      Napi::Value enable = vexo_js::Property(config, "enable_highlight");
      if (!enable.IsEmpty() && enable.IsBoolean())
        capture.highlight_config.enable_highlight = vexo_js::Bool(enable);
      Napi::Value color = vexo_js::Property(config, "border_color");
      if (!color.IsEmpty() && color.IsNumber()) {
        capture.highlight_config.border_color =
            static_cast<uint32_t>(vexo_js::Int32(color));
      }
      Napi::Value width = vexo_js::Property(config, "border_width");
      if (!width.IsEmpty() && width.IsNumber())
        capture.highlight_config.border_width = vexo_js::Int32(width);
    }
    ret = m_pDarEvuro->startScreenVideoCapture(source_info, capture);
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::updateScreenCaptureRegion(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsObject()) {
    VEXO_CAPTURE_INVALID();
  } else {
    Napi::Object object = info[0].As<Napi::Object>();
    vexortc::Rectangle rect;
    rect.x = vexo_js::Int32Property(object, "x");
    rect.y = vexo_js::Int32Property(object, "y");
    rect.width = vexo_js::Int32Property(object, "width");
    rect.height = vexo_js::Int32Property(object, "height");
    m_pDarEvuro->updateScreenCaptureRegion(rect);
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::updateScreenCaptureHighlightConfig(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsObject()) {
    VEXO_CAPTURE_INVALID();
  } else {
    // No key is tested and no preset survives: each field holds what its
    // key gives, false or 0 when it fails.
    Napi::Object object = info[0].As<Napi::Object>();
    vexortc::HighlightConfig config;
    config.enable_highlight = vexo_js::BoolProperty(object, "enable_highlight");
    config.border_color =
        static_cast<uint32_t>(vexo_js::Int32Property(object, "border_color"));
    config.border_width = vexo_js::Int32Property(object, "border_width");
    m_pDarEvuro->updateScreenCaptureHighlightConfig(config);
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::updateScreenCaptureFilterConfig(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsArray()) {
    VEXO_CAPTURE_INVALID();
  } else {
    std::vector<void*> windows = VexoWindowIds(info[0]);
    m_pDarEvuro->updateScreenCaptureFilterConfig(VexoFilterConfig(windows));
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::updateScreenCaptureMouseCursor(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    VEXO_CAPTURE_INVALID();
  } else {
    m_pDarEvuro->updateScreenCaptureMouseCursor(
        static_cast<vexortc::MouseCursorCaptureState>(vexo_js::Int32(info[0])));
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopScreenVideoCapture(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else {
    m_pDarEvuro->stopScreenVideoCapture();
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}
