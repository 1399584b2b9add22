// The video object's screen source methods: the displays and windows the
// engine can capture, a thumbnail of one of them and the icon of a window's
// application. Pictures reach JavaScript as base64 text of a PNG image.
//
// The list and the frames the engine hands out are the caller's: each is
// released once its JavaScript values are built.
#include <cstdint>
#include <string>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"
#include "node/support/sdktool.h"
#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

Napi::Object VexoSourceRegion(Napi::Env env, const vexortc::Rectangle& rect) {
  Napi::Object region = Napi::Object::New(env);
  region.Set("x", Napi::Number::New(env, rect.x));
  region.Set("y", Napi::Number::New(env, rect.y));
  region.Set("width", Napi::Number::New(env, rect.width));
  region.Set("height", Napi::Number::New(env, rect.height));
  return region;
}

// One source entry; null texts become "". The region comes twice: flat and
// as "region_rect".
Napi::Object VexoSourceEntry(Napi::Env env,
                             const vexortc::ScreenCaptureSourceInfo& source) {
  Napi::Object entry = Napi::Object::New(env);
  entry.Set("type",
            Napi::Number::New(
                env, static_cast<double>(static_cast<uint32_t>(source.type))));
  entry.Set(
      "source_id",
      Napi::Number::New(env, static_cast<double>(reinterpret_cast<intptr_t>(
                                 source.source_id))));
  entry.Set("source_name",
            Napi::String::New(
                env, source.source_name != nullptr ? source.source_name : ""));
  entry.Set("application",
            Napi::String::New(
                env, source.application != nullptr ? source.application : ""));
  entry.Set("primaryMonitor", Napi::Boolean::New(env, source.primary_monitor));
  entry.Set("x", Napi::Number::New(env, source.region_rect.x));
  entry.Set("y", Napi::Number::New(env, source.region_rect.y));
  entry.Set("width", Napi::Number::New(env, source.region_rect.width));
  entry.Set("height", Napi::Number::New(env, source.region_rect.height));
  entry.Set("pid", Napi::Number::New(env, source.pid));
  entry.Set("region_rect", VexoSourceRegion(env, source.region_rect));
  return entry;
}

// A source id from JavaScript: a signed 32-bit number widened with its
// sign to the engine's pointer-sized id.
void* VexoSourceId(int32_t id) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

// Fills `result` with "data", "width" and "height" of `frame` and releases
// the frame. Formats 5 (RGBA) and 6 (ARGB) become a base64 PNG; any other
// format, and a frame whose picture cannot be made, gives "data" "null".
void VexoPictureResult(Napi::Env env,
                       vexortc::IVideoFrame* frame,
                       Napi::Object result,
                       const char* method,
                       int line) {
  int format = frame->pixelFormat();
  int width = frame->width();
  int height = frame->height();
  const uint8_t* data = frame->planeData(0);
  int stride = frame->planeStride(0);
  // Stride and height as the frame gives them; a negative one gives no
  // buffer (the conversion then makes no picture).
  uint32_t size = stride > 0 && height > 0 ? static_cast<uint32_t>(stride) *
                                                 static_cast<uint32_t>(height)
                                           : 0;
  std::string picture;
  if (format == vexortc::kVideoPixelFormatRGBA) {
    picture = rgba2Image(data, size, width, height);
  } else if (format == vexortc::kVideoPixelFormatARGB) {
    picture = argb2Image(data, size, width, height);
  } else {
    OMLog::Printf(kOMLogInfo, "%s(%d), pixformat = %d not support!", method,
                  line, format);
  }
  if (picture.empty())
    picture = "null";
  result.Set("data", Napi::String::New(env, picture));
  result.Set("width", Napi::Number::New(env, width));
  result.Set("height", Napi::Number::New(env, height));
  frame->release();
}

}  // namespace

Napi::Value VexoDAREvuro::getScreenCaptureSourceList(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  Napi::Env env = info.Env();
  Napi::Array sources = Napi::Array::New(env);
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else {
    vexortc::IScreenCaptureSourceList* list =
        m_pDarEvuro->getScreenCaptureSourceList();
    if (list != nullptr) {
      int count = list->getSourceCount();
      for (int i = 0; i < count; ++i) {
        sources.Set(static_cast<uint32_t>(i),
                    VexoSourceEntry(env, list->getSourceInfo(i)));
      }
      list->release();
      ret = 0;
    }
  }
  VEXO_JS_EXIT(ret);
  return sources;
}

Napi::Value VexoDAREvuro::getThumbnail(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  Napi::Env env = info.Env();
  Napi::Object result = Napi::Object::New(env);
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsNumber() ||
             !info[2].IsNumber() || !info[3].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    auto type =
        static_cast<vexortc::ScreenCaptureSourceType>(vexo_js::Int32(info[0]));
    vexortc::IVideoFrame* frame = m_pDarEvuro->getThumbnail(
        type, VexoSourceId(vexo_js::Int32(info[1])), vexo_js::Int32(info[2]),
        vexo_js::Int32(info[3]));
    if (frame == nullptr) {
      OMLog::Printf(kOMLogInfo, "%s(%d), frame is null", __FUNCTION__,
                    __LINE__);
    } else {
      VexoPictureResult(env, frame, result, __FUNCTION__, __LINE__);
      ret = 0;
    }
  }
  VEXO_JS_EXIT(ret);
  return result;
}

Napi::Value VexoDAREvuro::getWindowAppIcon(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  Napi::Env env = info.Env();
  Napi::Object result = Napi::Object::New(env);
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsNumber() ||
             !info[2].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    vexortc::IVideoFrame* frame = m_pDarEvuro->getWindowAppIcon(
        VexoSourceId(vexo_js::Int32(info[0])), vexo_js::Int32(info[1]),
        vexo_js::Int32(info[2]));
    if (frame == nullptr) {
      OMLog::Printf(kOMLogInfo, "%s(%d), frame is null", __FUNCTION__,
                    __LINE__);
    } else {
      VexoPictureResult(env, frame, result, __FUNCTION__, __LINE__);
      ret = 0;
    }
  }
  VEXO_JS_EXIT(ret);
  return result;
}
