#include "node/vexo_darevuro.h"

#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "node/not_available.h"
#include "node/om_log.h"
#include "node/params_mask.h"
#include "node/sdktool.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_version.h"

#define VEXO_NODE_ENTRY() \
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__)
#define VEXO_NODE_EXIT(ret) \
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret)
#define VEXO_NODE_NO_ENGINE()                                               \
  OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", __FUNCTION__, \
                __LINE__)

namespace {

// The component the not-available answers name: the method families of the
// add-on whose engine side is not written yet.
const char kVexoNodeMethods[] = "talvik_meeting_sdk";

// Every video object that holds the engine (a second createDAREvuro on
// another object receives the same engine). JavaScript thread only.
std::vector<VexoDAREvuro*>& VexoNodeEngineHolders() {
  static std::vector<VexoDAREvuro*>* holders = new std::vector<VexoDAREvuro*>();
  return *holders;
}

void VexoNodeForgetHolder(VexoDAREvuro* object) {
  auto& holders = VexoNodeEngineHolders();
  holders.erase(std::remove(holders.begin(), holders.end(), object),
                holders.end());
}

// A process that exits (process.exit) with its engine alive runs no
// JavaScript finaliser: the engine is destroyed here, before the framework's
// own static objects go, which its threads still use.
void VexoNodeDestroyEngineAtExit() {
  auto& holders = VexoNodeEngineHolders();
  if (holders.empty())
    return;
  ::destroyDAREvuro();
  for (VexoDAREvuro* holder : holders)
    holder->m_pDarEvuro = nullptr;
  holders.clear();
  OMLog::CloseDstFile();
}

// A JavaScript feedback value as the engine's problem bit: 0 stays 0, k from
// 1 to 12 is bit k - 1; any other value has none.
bool VexoNodeFeedbackOption(int32_t value, int32_t* option) {
  if (value == 0) {
    *option = 0;
    return true;
  }
  if (value >= 1 && value <= 12) {
    *option = 1 << (value - 1);
    return true;
  }
  return false;
}

}  // namespace

VexoDAREvuro* VexoDAREvuro::single = nullptr;
Napi::FunctionReference VexoDAREvuro::constructor;

#define VEXO_NODE_METHOD_ENTRY(name, kind) \
  InstanceMethod(#name, &VexoDAREvuro::name),

Napi::Function VexoDAREvuro::DefineJsClass(Napi::Env env) {
  return DefineClass(env, "VexoDAREvuro",
                     {VEXO_DAREVURO_METHODS(VEXO_NODE_METHOD_ENTRY)});
}

#undef VEXO_NODE_METHOD_ENTRY

VexoDAREvuro::VexoDAREvuro(const Napi::CallbackInfo& info)
    : Napi::ObjectWrap<VexoDAREvuro>(info) {
  single = this;
  OMLog::Printf(kOMLogInfo, "创建Video，给single赋值自己");
}

VexoDAREvuro::~VexoDAREvuro() {
  printf("VexoDAREvuro destructure\n");
  fflush(stdout);
  // Only the environment's teardown destroys an object that still holds the
  // engine (createDAREvuro keeps it reachable until destroyDAREvuro).
  if (m_pDarEvuro != nullptr)
    TearDownEngine(__FUNCTION__, false);
  VexoNodeForgetHolder(this);
  if (single == this)
    single = nullptr;
}

VexoDAREvuro* VexoDAREvuro::getInstance(const Napi::CallbackInfo& info) {
  (void)info;
  return single;
}

Napi::Value VexoDAREvuro::stTest1(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  VEXO_NODE_EXIT(0);
  return Napi::Number::New(info.Env(), 0);
}

Napi::Value VexoDAREvuro::getSDKVersion(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  const char* version = ::getSDKVersion();
  if (version == nullptr)
    version = "";
  OMLog::Printf(kOMLogInfo, "-%s(%d), version: %s ret: %d", __FUNCTION__,
                __LINE__, version, 0);
  return Napi::String::New(info.Env(), version);
}

Napi::Value VexoDAREvuro::getCurrentProcessId(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int id = GetProcessId();
  OMLog::Printf(kOMLogInfo, "-%s(%d), id: %d ret: %d", __FUNCTION__, __LINE__,
                id, 0);
  return Napi::String::New(info.Env(), std::to_string(id));
}

Napi::Value VexoDAREvuro::getErrorDescription(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
    return Napi::String::New(info.Env(), "");
  }
  // The unsigned conversion keeps the 32 bits, so negative codes arrive as
  // they were written.
  uint32_t bits = info[0].As<Napi::Number>().Uint32Value();
  const char* text = ::getErrorDescription(static_cast<int32_t>(bits));
  return Napi::String::New(info.Env(), text != nullptr ? text : "");
}

void VexoDAREvuro::test1(const Napi::CallbackInfo& info) {
  (void)info;
  OMLog::Printf(kOMLogInfo, "test1");
}

Napi::Value VexoDAREvuro::createDAREvuro(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  VEXO_NODE_ENTRY();
  int ret = -1;
  do {
    if (!info[0].IsString() || !info[1].IsString()) {
      OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                    __LINE__);
      break;
    }
    std::string app_id = info[0].As<Napi::String>().Utf8Value();
    std::string log_dir = info[1].As<Napi::String>().Utf8Value();
    // Node-API refuses a callback that is not a function: the JavaScript
    // caller receives that exception, and events have nowhere to go.
    Napi::ThreadSafeFunction made = Napi::ThreadSafeFunction::New(
        env, info[2].As<Napi::Function>(), Napi::Object::New(env),
        "VexoDAREvuroCallback", 0, 1);
    std::string parameters = info[3].As<Napi::String>().Utf8Value();

    m_pDarEvuro =
        ::createDAREvuro(app_id.c_str(), this,
                         parameters.empty() ? nullptr : parameters.c_str());
    if (m_pDarEvuro == nullptr) {
      OMLog::Printf(kOMLogInfo, "%s(%d), CreateVexoDAREvuro failed",
                    __FUNCTION__, __LINE__);
      if (static_cast<napi_threadsafe_function>(made) != nullptr)
        made.Release();
      break;
    }
    SwapCallback(made);

    destroying_ = false;
    m_pDarEvuro->registerVideoFrameObserver(this);
    m_pDarEvuro->registerAudioFrameObserver(this);
    // The engine calls this object until destroyDAREvuro: keep it reachable.
    if (!pinned_) {
      Ref();
      pinned_ = true;
    }
    static bool exit_hook = std::atexit(VexoNodeDestroyEngineAtExit) == 0;
    (void)exit_hook;
    auto& holders = VexoNodeEngineHolders();
    if (std::find(holders.begin(), holders.end(), this) == holders.end())
      holders.push_back(this);

    log_dir_ = log_dir.empty() ? getDocPath() : log_dir;
    std::string path = log_dir_ + "/" + getCurrentTime() + "-node" + ".log";
    OMLog::Printf(kOMLogInfo, "%s(%d), logFilePath: %s", __FUNCTION__, __LINE__,
                  path.c_str());
    OMLog::Printf(kOMLogInfo, " params: %s",
                  MaskParametersForLog(parameters).c_str());
    OMLog::CreateDstFile(path.c_str());
    ret = 0;
  } while (false);
  const char* version = ::getSDKVersion();
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d,DAREvuro Version is: %s",
                __FUNCTION__, __LINE__, ret, version != nullptr ? version : "");
  OMLog::Printf(kOMLogInfo, "+%s(%d) getCurrentProcessId=%d", __FUNCTION__,
                __LINE__, GetProcessId());
  return Napi::Number::New(env, ret);
}

Napi::Value VexoDAREvuro::destroyDAREvuro(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    TearDownEngine(__FUNCTION__, true);
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

void VexoDAREvuro::TearDownEngine(const char* caller, bool release_callbacks) {
  std::vector<VexoDAREvuro*> holders = VexoNodeEngineHolders();
  if (std::find(holders.begin(), holders.end(), this) == holders.end())
    holders.push_back(this);
  for (VexoDAREvuro* holder : holders)
    holder->destroying_ = true;
  // Stops and releases the engine; its threads may still call the holders
  // until this returns.
  ::destroyDAREvuro();
  for (VexoDAREvuro* holder : holders)
    holder->destroying_ = false;
  OMLog::Printf(kOMLogInfo, "%s(%d), before CloseDstFile", caller, __LINE__);
  for (VexoDAREvuro* holder : holders)
    holder->DetachFromEngine(release_callbacks);
  VexoNodeEngineHolders().clear();
  OMLog::CloseDstFile();
  OMLog::Printf(kOMLogInfo, "%s(%d), after CloseDstFile", caller, __LINE__);
}

void VexoDAREvuro::DetachFromEngine(bool release_callback) {
  m_pDarEvuro = nullptr;
  if (!release_callback)
    return;
  // With no callback function left the event loop has nothing of ours to
  // wait for, so a process that destroyed its engine can exit.
  SwapCallback(Napi::ThreadSafeFunction());
  if (pinned_) {
    pinned_ = false;
    Unref();
  }
}

void VexoDAREvuro::SwapCallback(Napi::ThreadSafeFunction next) {
  Napi::ThreadSafeFunction previous;
  bool had_previous = false;
  bool has_next = static_cast<napi_threadsafe_function>(next) != nullptr;
  {
    std::lock_guard<std::mutex> hold(callback_lock_);
    previous = callback_;
    had_previous = has_callback_;
    callback_ = next;
    has_callback_ = has_next;
  }
  // Engine threads queue only under the lock, so none uses the previous
  // function any more.
  if (had_previous)
    previous.Release();
}

bool VexoDAREvuro::QueueToJavaScript(
    std::function<void(Napi::Env, Napi::Function)> deliver) {
  using Closure = std::function<void(Napi::Env, Napi::Function)>;
  auto* closure = new Closure(std::move(deliver));
  std::lock_guard<std::mutex> hold(callback_lock_);
  if (!has_callback_) {
    delete closure;
    return false;
  }
  napi_status status = callback_.BlockingCall(
      closure, [](Napi::Env env, Napi::Function callback, Closure* queued) {
        if (env != nullptr)
          (*queued)(env, callback);
        delete queued;
      });
  if (status != napi_ok) {
    delete closure;
    return false;
  }
  return true;
}

Napi::Value VexoDAREvuro::setBusinessId(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
  } else {
    std::string business_id = info[0].As<Napi::String>().Utf8Value();
    m_pDarEvuro->setBusinessId(business_id.c_str());
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::startNetworkDetection(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsBoolean() || !info[1].IsNumber() ||
             !info[2].IsBoolean() || !info[3].IsNumber()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)\n", __FUNCTION__,
                  __LINE__);
  } else {
    ret = static_cast<int>(m_pDarEvuro->startNetworkDetection(
        info[0].As<Napi::Boolean>().Value(),
        info[1].As<Napi::Number>().Int32Value(),
        info[2].As<Napi::Boolean>().Value(),
        info[3].As<Napi::Number>().Int32Value()));
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopNetworkDetection(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    m_pDarEvuro->stopNetworkDetection();
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::feedback(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsArray()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__);
  } else {
    Napi::Array values = info[0].As<Napi::Array>();
    uint32_t length = values.Length();
    // The engine's problem codes are int-sized bits; they are collected as
    // plain 32-bit values and handed over as the engine's option type.
    static_assert(sizeof(vexortc::ProblemFeedbackOption) == sizeof(int32_t),
                  "problem options are 32-bit values");
    std::vector<int32_t> options;
    options.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
      Napi::Value element = values.Get(i);
      int32_t value = element.As<Napi::Number>().Int32Value();
      int32_t option = 0;
      if (VexoNodeFeedbackOption(value, &option))
        options.push_back(option);
    }
    std::string description = info[1].As<Napi::String>().Utf8Value();
    int count = static_cast<int>(options.size());
    OMLog::Printf(kOMLogInfo, "%s(%d), feedback: %s, size: %d", __FUNCTION__,
                  __LINE__, description.c_str(), count);
    ret = m_pDarEvuro->feedback(
        reinterpret_cast<vexortc::ProblemFeedbackOption*>(options.data()),
        count, description.c_str());
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setRuntimeParameters(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
  } else {
    std::string parameters = info[0].As<Napi::String>().Utf8Value();
    OMLog::Printf(kOMLogInfo, "json string: %s",
                  MaskParametersForLog(parameters).c_str());
    m_pDarEvuro->setRuntimeParameters(parameters.c_str());
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setRemoteUserPriority(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsString() ||
             !info[2].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
  } else {
    std::string room_id = info[0].As<Napi::String>().Utf8Value();
    std::string user_id = info[1].As<Napi::String>().Utf8Value();
    int32_t priority = info[2].As<Napi::Number>().Int32Value();
    ret = m_pDarEvuro->setRemoteUserPriority(
        room_id.c_str(), user_id.c_str(),
        static_cast<vexortc::RemoteUserPriority>(priority));
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

// The methods whose engine side is not written yet.
#define VEXO_NODE_STANDIN_VOID(name)
#define VEXO_NODE_STANDIN_BUILT(name)
#define VEXO_NODE_STANDIN_ANSWER(name, kind)                       \
  Napi::Value VexoDAREvuro::name(const Napi::CallbackInfo& info) { \
    return NotAvailable##kind(info, kVexoNodeMethods, #name);      \
  }
#define VEXO_NODE_STANDIN_Number(name) VEXO_NODE_STANDIN_ANSWER(name, Number)
#define VEXO_NODE_STANDIN_String(name) VEXO_NODE_STANDIN_ANSWER(name, String)
#define VEXO_NODE_STANDIN_Array(name) VEXO_NODE_STANDIN_ANSWER(name, Array)
#define VEXO_NODE_STANDIN_Object(name) VEXO_NODE_STANDIN_ANSWER(name, Object)
#define VEXO_NODE_STANDIN_Boolean(name) VEXO_NODE_STANDIN_ANSWER(name, Boolean)
#define VEXO_NODE_STANDIN(name, kind) VEXO_NODE_STANDIN_##kind(name)

VEXO_DAREVURO_METHODS(VEXO_NODE_STANDIN)

// The engine side: events and frames do not reach JavaScript yet.
void VexoDAREvuro::onSuccess() {
  ReportNotAvailable(kVexoNodeMethods, "onASRSuccess");
}

void VexoDAREvuro::onMessage(const char* message) {
  (void)message;
  ReportNotAvailable(kVexoNodeMethods, "onMessage");
}

void VexoDAREvuro::onError(int error_code, const char* error_message) {
  (void)error_code, (void)error_message;
  ReportNotAvailable(kVexoNodeMethods, "onASRError");
}

bool VexoDAREvuro::onLocalScreenFrame(vexortc::IVideoFrame* frame) {
  (void)frame;
  ReportNotAvailable(kVexoNodeMethods, "onLocalScreenFrame");
  return false;
}

bool VexoDAREvuro::onLocalVideoFrame(vexortc::IVideoFrame* frame) {
  (void)frame;
  ReportNotAvailable(kVexoNodeMethods, "onLocalVideoFrame");
  return false;
}

bool VexoDAREvuro::onRemoteScreenFrame(const char* room_id,
                                       const char* user_id,
                                       vexortc::IVideoFrame* frame) {
  (void)room_id, (void)user_id, (void)frame;
  ReportNotAvailable(kVexoNodeMethods, "onRemoteScreenFrame");
  return false;
}

bool VexoDAREvuro::onRemoteVideoFrame(const char* room_id,
                                      const char* user_id,
                                      vexortc::IVideoFrame* frame) {
  (void)room_id, (void)user_id, (void)frame;
  ReportNotAvailable(kVexoNodeMethods, "onRemoteVideoFrame");
  return false;
}

bool VexoDAREvuro::onMergeFrame(const char* room_id,
                                const char* user_id,
                                vexortc::IVideoFrame* frame) {
  (void)room_id, (void)user_id, (void)frame;
  ReportNotAvailable(kVexoNodeMethods, "onMergeFrame");
  return false;
}

void VexoDAREvuro::onStreamMixingEvent(vexortc::StreamMixingEvent event,
                                       const char* task_id,
                                       vexortc::StreamMixingErrorCode error,
                                       vexortc::StreamMixingType mix_type) {
  (void)event, (void)task_id, (void)error, (void)mix_type;
  ReportNotAvailable(kVexoNodeMethods, "onStreamMixingEvent");
}

void VexoDAREvuro::onRecordAudioFrame(const vexortc::IAudioFrame& audio_frame) {
  (void)audio_frame;
  ReportNotAvailable(kVexoNodeMethods, "onRecordAudioFrame");
}

void VexoDAREvuro::onPlaybackAudioFrame(
    const vexortc::IAudioFrame& audio_frame) {
  (void)audio_frame;
  ReportNotAvailable(kVexoNodeMethods, "onPlaybackAudioFrame");
}

void VexoDAREvuro::onRemoteUserAudioFrame(
    const vexortc::RemoteStreamKey& stream_info,
    const vexortc::IAudioFrame& audio_frame) {
  (void)stream_info, (void)audio_frame;
  ReportNotAvailable(kVexoNodeMethods, "onRemoteUserAudioFrame");
}

void VexoDAREvuro::onMixedAudioFrame(const vexortc::IAudioFrame& audio_frame) {
  (void)audio_frame;
  ReportNotAvailable(kVexoNodeMethods, "onMixedAudioFrame");
}

void VexoDAREvuro::onRecordScreenAudioFrame(
    const vexortc::IAudioFrame& audio_frame) {
  (void)audio_frame;
  ReportNotAvailable(kVexoNodeMethods, "onRecordScreenAudioFrame");
}

void VexoDAREvuro::onStreamPushEvent(vexortc::SingleStreamPushEvent event,
                                     const char* task_id,
                                     int error) {
  (void)event, (void)task_id, (void)error;
  ReportNotAvailable(kVexoNodeMethods, "onStreamPushEvent");
}
