// Registration of the add-on "talvik_meeting_sdk": a static constructor hands
// the module record to Node-API when the add-on is loaded, and InitAll fills
// the exports object of every environment that loads it.
#include <napi.h>

#include "node/addon/vexo_darevuro.h"
#include "node/addon/vexo_rtc_room.h"
#ifdef VEXO_NODE_TEST_HOOKS
#include "node/test/hooks/test_hooks.h"
#endif

namespace {

// Sets the module function `function` under `name`; the function has no
// name of its own.
void VexoNodeExportFunction(
    Napi::Env env,
    Napi::Object exports,
    const char* name,
    Napi::Value (*function)(const Napi::CallbackInfo&)) {
  Napi::String key = Napi::String::New(env, name);
  Napi::Function value = Napi::Function::New(env, function);
  exports.Set(key, value);
}

}  // namespace

// Puts the two classes and the four module functions on `exports`, in the
// order "zolvanVideo", "zolvanRoom", "stTest1", "getSDKVersion",
// "getCurrentProcessId", "getErrorDescription".
Napi::Object InitAll(Napi::Env env, Napi::Object exports) {
  Napi::HandleScope scope(env);
  Napi::Function video = VexoDAREvuro::DefineJsClass(env);
  VexoDAREvuro::constructor.SuppressDestruct();
  Napi::Function room = VexoRTCRoom::DefineJsClass(env);
  VexoRTCRoom::constructor.SuppressDestruct();
  exports.Set("zolvanVideo", video);
  exports.Set("zolvanRoom", room);
  VexoNodeExportFunction(env, exports, "stTest1", VexoDAREvuro::stTest1);
  VexoNodeExportFunction(env, exports, "getSDKVersion",
                         VexoDAREvuro::getSDKVersion);
  VexoNodeExportFunction(env, exports, "getCurrentProcessId",
                         VexoDAREvuro::getCurrentProcessId);
  VexoNodeExportFunction(env, exports, "getErrorDescription",
                         VexoDAREvuro::getErrorDescription);
#ifdef VEXO_NODE_TEST_HOOKS
  exports.Set("__test", VexoNodeTestHooks(env));
#endif
  return exports;
}

namespace {

napi_value VexoNodeRegister(napi_env env, napi_value exports) {
  return Napi::RegisterModule(env, exports, InitAll);
}

napi_module vexo_node_module = {
    1,                     // nm_version
    0,                     // nm_flags
    __FILE__,              // nm_filename
    VexoNodeRegister,      // nm_register_func
    "talvik_meeting_sdk",  // nm_modname
    nullptr,               // nm_priv
    {nullptr},             // reserved
};

__attribute__((constructor)) void VexoNodeRegisterModule() {
  napi_module_register(&vexo_node_module);
}

}  // namespace
