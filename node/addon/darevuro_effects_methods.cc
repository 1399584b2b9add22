// The video object's effect methods: effects and beauty on the local camera
// video, beauty intensity, the algorithm model path, effect nodes and their
// values, colour filters and the virtual background sticker.
//
// The effect methods go through the engine's video effect interface, which
// the engine hands out (and keeps) on every call; enableEffectBeauty and
// setBeautyIntensity call the engine directly.
#include <string>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"
#include "vexortc/vexo_rtc_video_effect.h"

namespace {

// The invalid-argument line of the effect methods.
#define VEXO_EFFECT_INVALID() \
  OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__)

// The engine's effect interface for one call of `method`, or null (with the
// method's line) when there is no engine or no effect interface.
vexortc::IVideoEffect* VexoEffectInterface(vexortc::IDAREvuro* engine,
                                           const char* method,
                                           int line) {
  if (engine == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", method, line);
    return nullptr;
  }
  vexortc::IVideoEffect* effect = engine->getVideoEffectInterface();
  if (effect == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), videoEffectInterface is nullptr", method,
                  line);
  }
  return effect;
}

// The exit lines of the effect methods: most write the common one, some
// "-name(line), ret:N " (no space after the colon, one at the end).
enum class VexoEffectExit { kCommon, kTight };

// The shape of the methods on the effect interface: entry line, the
// interface (its absence logged, -1), then `valid` (the arguments' kinds,
// tested by the caller; the invalid-argument line, -1), then `call(effect)`
// gives the result; exit line.
template <typename Call>
Napi::Value VexoEffectMethod(const Napi::CallbackInfo& info,
                             vexortc::IDAREvuro* engine,
                             const char* method,
                             bool valid,
                             VexoEffectExit exit,
                             Call call) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", method, __LINE__);
  int ret = -1;
  vexortc::IVideoEffect* effect = VexoEffectInterface(engine, method, __LINE__);
  if (effect != nullptr) {
    if (!valid)
      OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", method, __LINE__);
    else
      ret = call(effect);
  }
  if (exit == VexoEffectExit::kTight)
    OMLog::Printf(kOMLogInfo, "-%s(%d), ret:%d ", method, __LINE__, ret);
  else
    OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", method, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

Napi::Value VexoDAREvuro::enableEffect(const Napi::CallbackInfo& info) {
  return VexoEffectMethod(
      info, m_pDarEvuro, __FUNCTION__, info[0].IsBoolean(),
      VexoEffectExit::kTight, [&info](vexortc::IVideoEffect* effect) {
        return effect->enableEffect(info[0].As<Napi::Boolean>().Value());
      });
}

Napi::Value VexoDAREvuro::enableEffectBeauty(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr)
    VEXO_JS_NO_ENGINE();
  else if (!info[0].IsBoolean())
    VEXO_EFFECT_INVALID();
  else
    ret = m_pDarEvuro->enableEffectBeauty(info[0].As<Napi::Boolean>().Value());
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret:%d ", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setBeautyIntensity(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsNumber()) {
    VEXO_EFFECT_INVALID();
  } else {
    auto mode = static_cast<vexortc::EffectBeautyMode>(vexo_js::Int32(info[0]));
    ret = m_pDarEvuro->setBeautyIntensity(mode, vexo_js::Float(info[1]));
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setAlgoModelPath(const Napi::CallbackInfo& info) {
  return VexoEffectMethod(info, m_pDarEvuro, __FUNCTION__, info[0].IsString(),
                          VexoEffectExit::kTight,
                          [&info](vexortc::IVideoEffect* effect) {
                            std::string path = vexo_js::String(info[0]);
                            effect->setAlgoModelPath(path.c_str());
                            return 0;
                          });
}

Napi::Value VexoDAREvuro::setEffectNodes(const Napi::CallbackInfo& info) {
  return VexoEffectMethod(
      info, m_pDarEvuro, __FUNCTION__, info[0].IsArray(),
      VexoEffectExit::kCommon, [&info](vexortc::IVideoEffect* effect) {
        Napi::Array array = info[0].As<Napi::Array>();
        uint32_t count = array.Length();
        vexo_js::TextList nodes;
        for (uint32_t i = 0; i < count; ++i) {
          // Each element as its string (numbers give their decimal text).
          Napi::Value element;
          if (vexo_js::CanRead(info.Env()))
            element = array.Get(i);
          nodes.Add(vexo_js::CoercedString(element));
        }
        // The effect's own result is not reported.
        effect->setEffectNodes(nodes.Pointers(), nodes.Count());
        return 0;
      });
}

Napi::Value VexoDAREvuro::updateNode(const Napi::CallbackInfo& info) {
  bool valid = info[0].IsString() && info[1].IsString() && info[2].IsNumber();
  return VexoEffectMethod(info, m_pDarEvuro, __FUNCTION__, valid,
                          VexoEffectExit::kCommon,
                          [&info](vexortc::IVideoEffect* effect) {
                            std::string node = vexo_js::String(info[0]);
                            std::string key = vexo_js::String(info[1]);
                            return effect->updateNode(node.c_str(), key.c_str(),
                                                      vexo_js::Float(info[2]));
                          });
}

Napi::Value VexoDAREvuro::setColorFilter(const Napi::CallbackInfo& info) {
  return VexoEffectMethod(info, m_pDarEvuro, __FUNCTION__, info[0].IsString(),
                          VexoEffectExit::kCommon,
                          [&info](vexortc::IVideoEffect* effect) {
                            std::string path = vexo_js::String(info[0]);
                            return effect->setColorFilter(path.c_str());
                          });
}

Napi::Value VexoDAREvuro::setColorFilterIntensity(
    const Napi::CallbackInfo& info) {
  return VexoEffectMethod(
      info, m_pDarEvuro, __FUNCTION__, info[0].IsNumber(),
      VexoEffectExit::kCommon, [&info](vexortc::IVideoEffect* effect) {
        return effect->setColorFilterIntensity(vexo_js::Float(info[0]));
      });
}

Napi::Value VexoDAREvuro::setBackgroundSticker(const Napi::CallbackInfo& info) {
  // Nothing is tested: a path that is not a string, a source that is not
  // an object and an absent or mistyped key leave a pending error and read
  // as empty or 0 (with every later read); the effect is still called.
  return VexoEffectMethod(
      info, m_pDarEvuro, __FUNCTION__, true, VexoEffectExit::kCommon,
      [&info](vexortc::IVideoEffect* effect) {
        std::string model_path = vexo_js::String(info[0]);
        Napi::Object source = info[1].As<Napi::Object>();
        vexortc::VirtualBackgroundSource background;
        background.sourceType = vexo_js::Int32Property(source, "source_type");
        background.sourceColor = static_cast<uint32_t>(
            vexo_js::Int32Property(source, "source_color"));
        std::string source_path =
            vexo_js::StringProperty(source, "source_path");
        background.sourcePath = source_path.c_str();
        return effect->setBackgroundSticker(model_path.c_str(), background);
      });
}

Napi::Value VexoDAREvuro::disableBackground(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  // Nothing to switch off here: the background sticker is replaced by the
  // next setBackgroundSticker call.
  if (m_pDarEvuro == nullptr)
    VEXO_JS_NO_ENGINE();
  else
    ret = 0;
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}
