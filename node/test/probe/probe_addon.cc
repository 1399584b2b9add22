// A test-only add-on beside talvik_meeting_sdk: `bare` is the cheapest
// possible add-on call (one Node-API call returning a number), the baseline
// of the method-call benchmark; the other functions reach the add-on's log,
// picture conversion and parameter masking directly, for the tests.
#include <napi.h>

#include <string>

#include "node/support/om_log.h"
#include "node/support/params_mask.h"
#include "node/support/sdktool.h"

// Adds the thread-safe function baselines (probe_bridge.cc).
void VexoProbeAddBridge(Napi::Env env, Napi::Object exports);

namespace {

Napi::Value Bare(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), 1);
}

Napi::Value OpenLog(const Napi::CallbackInfo& info) {
  std::string path = info[0].As<Napi::String>().Utf8Value();
  OMLog::CreateDstFile(path.c_str());
  return Napi::Boolean::New(info.Env(), OMLog::IsOpen());
}

Napi::Value CloseLog(const Napi::CallbackInfo& info) {
  OMLog::CloseDstFile();
  return info.Env().Undefined();
}

Napi::Value SetLevel(const Napi::CallbackInfo& info) {
  OMLog::SetLogLevel(info[0].As<Napi::Number>().Int32Value());
  return info.Env().Undefined();
}

Napi::Value Log(const Napi::CallbackInfo& info) {
  int level = info[0].As<Napi::Number>().Int32Value();
  std::string text = info[1].As<Napi::String>().Utf8Value();
  OMLog::Printf(level, "%s", text.c_str());
  return info.Env().Undefined();
}

Napi::Value LogTagged(const Napi::CallbackInfo& info) {
  std::string tag = info[0].As<Napi::String>().Utf8Value();
  std::string text = info[1].As<Napi::String>().Utf8Value();
  OMLog::Printf(tag.c_str(), "%s", text.c_str());
  return info.Env().Undefined();
}

Napi::Value PrintHex(const Napi::CallbackInfo& info) {
  Napi::Buffer<uint8_t> data = info[0].As<Napi::Buffer<uint8_t>>();
  OMLog::PrintHex(data.Data(), static_cast<int32_t>(data.Length()));
  return info.Env().Undefined();
}

// (buffer or null, size, width, height)
template <std::string (*Convert)(const uint8_t*, uint32_t, int32_t, int32_t)>
Napi::Value Picture(const Napi::CallbackInfo& info) {
  const uint8_t* data = nullptr;
  if (info[0].IsBuffer())
    data = info[0].As<Napi::Buffer<uint8_t>>().Data();
  uint32_t size = info[1].As<Napi::Number>().Uint32Value();
  int32_t width = info[2].As<Napi::Number>().Int32Value();
  int32_t height = info[3].As<Napi::Number>().Int32Value();
  return Napi::String::New(info.Env(), Convert(data, size, width, height));
}

Napi::Value DocPath(const Napi::CallbackInfo& info) {
  return Napi::String::New(info.Env(), getDocPath());
}

Napi::Value MaskParams(const Napi::CallbackInfo& info) {
  std::string text = info[0].As<Napi::String>().Utf8Value();
  return Napi::String::New(info.Env(), MaskParametersForLog(text));
}

Napi::Object InitProbe(Napi::Env env, Napi::Object exports) {
  exports.Set("bare", Napi::Function::New(env, Bare));
  exports.Set("openLog", Napi::Function::New(env, OpenLog));
  exports.Set("closeLog", Napi::Function::New(env, CloseLog));
  exports.Set("setLevel", Napi::Function::New(env, SetLevel));
  exports.Set("log", Napi::Function::New(env, Log));
  exports.Set("logTagged", Napi::Function::New(env, LogTagged));
  exports.Set("printHex", Napi::Function::New(env, PrintHex));
  exports.Set("argb2Image", Napi::Function::New(env, Picture<argb2Image>));
  exports.Set("rgba2Image", Napi::Function::New(env, Picture<rgba2Image>));
  exports.Set("getDocPath", Napi::Function::New(env, DocPath));
  exports.Set("maskParams", Napi::Function::New(env, MaskParams));
  VexoProbeAddBridge(env, exports);
  return exports;
}

}  // namespace

NODE_API_MODULE(vexo_node_probe, InitProbe)
