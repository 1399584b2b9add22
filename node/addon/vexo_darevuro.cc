#include "node/addon/vexo_darevuro.h"

#include <stdio.h>

#include <inttypes.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#include "libyuv/planar_functions.h"
#include "node/addon/vexo_rtc_room.h"
#include "node/bridge/event_object.h"
#include "node/bridge/not_available.h"
#include "node/support/om_log.h"
#include "node/support/params_mask.h"
#include "node/support/sdktool.h"
#include "vexortc/vexo_rtc_audio_device_manager.h"
#include "vexortc/vexo_rtc_audio_mixing_manager.h"
#include "vexortc/vexo_rtc_device_collection.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_version.h"
#include "vexortc/vexo_rtc_video_device_manager.h"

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
  VexoRTCRoom::EndAllRooms(false);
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

namespace {

// Frames a source may hold on their way to JavaScript: a few video frames
// (each keeps a 1280 x 720 copy, 1.4 MB, alive) and about half a second of
// audio, in microseconds. Chosen with bench/node/event_bridge_bench.js: a
// callback that keeps up never finds more than one frame waiting per source.
constexpr int64_t kVexoVideoFramesPerSource = 3;
constexpr int64_t kVexoAudioPendingUs = 500000;
// The weight of an audio block whose length cannot be worked out.
constexpr int64_t kVexoAudioBlockUs = 10000;

// Event closures made and not yet destroyed.
std::atomic<int> g_vexo_live_closures{0};

// One event on its way to the JavaScript thread.
struct VexoEventClosure {
  explicit VexoEventClosure(std::function<void(Napi::Env, Napi::Function)> f)
      : deliver(std::move(f)) {
    ++g_vexo_live_closures;
  }
  ~VexoEventClosure() { --g_vexo_live_closures; }
  std::function<void(Napi::Env, Napi::Function)> deliver;
};

std::string VexoNodeText(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// An enumeration without negative members, as the unsigned number it is.
template <typename Enum>
double VexoNodeUnsigned(Enum value) {
  return static_cast<double>(static_cast<uint32_t>(static_cast<int>(value)));
}

// A frame waiting in the frame queue.
class VexoFrameEvent : public VexoFrameQueue::Item {
 public:
  // Builds the frame's event object and calls `callback` with it.
  // JavaScript thread.
  virtual void Deliver(Napi::Env env, Napi::Function callback) = 0;
};

// A video frame: the engine frame's I420 copy, released exactly once (after
// delivery, or when the frame is dropped or never delivered).
class VexoVideoFrameEvent : public VexoFrameEvent {
 public:
  VexoVideoFrameEvent(vexortc::IVideoFrame* copy,
                      std::string event,
                      std::string channel_id,
                      std::string user_id,
                      std::string public_stream_id)
      : copy_(copy),
        event_(std::move(event)),
        channel_id_(std::move(channel_id)),
        user_id_(std::move(user_id)),
        public_stream_id_(std::move(public_stream_id)) {}
  ~VexoVideoFrameEvent() override {
    if (copy_ != nullptr)
      copy_->release();
  }

  void Deliver(Napi::Env env, Napi::Function callback) override;

 private:
  vexortc::IVideoFrame* copy_;
  const std::string event_;
  const std::string channel_id_;
  const std::string user_id_;
  const std::string public_stream_id_;
};

void VexoVideoFrameEvent::Deliver(Napi::Env env, Napi::Function callback) {
  OMLog::Printf(kOMLogDebug, "[Node], %s, +callback", event_.c_str());
  int width = copy_->width();
  int height = copy_->height();
  int planes = copy_->planeCount();
  int rotation = copy_->rotation();
  long long timestamp = static_cast<long long>(copy_->timestampMs());
  const uint8_t* data[3];
  int stride[3];
  for (int i = 0; i < 3; ++i) {
    data[i] = copy_->planeData(i);
    stride[i] = copy_->planeStride(i);
  }
  // A frame without usable I420 planes (none in memory, or rows shorter
  // than the width) is delivered with width 0 and empty planes.
  int chroma_width = (width + 1) / 2;
  bool usable = width > 0 && height > 0 && data[0] != nullptr &&
                data[1] != nullptr && data[2] != nullptr &&
                stride[0] >= width && stride[1] >= chroma_width &&
                stride[2] >= chroma_width;
  if (!usable) {
    width = 0;
    height = height > 0 ? height : 0;
  }
  std::vector<uint8_t> scratch;
  int delivered_width = width;
  int line[3] = {stride[0], stride[1], stride[2]};
  const uint8_t* plane[3] = {data[0], data[1], data[2]};
  if (width % 8 != 0 || !usable) {
    // Consumers take rows of a multiple of 8 pixels: the rightmost columns
    // are cut, into a scratch image with rows of exactly that width.
    delivered_width = width - width % 8;
    int half = delivered_width / 2;
    line[0] = delivered_width;
    line[1] = half;
    line[2] = half;
    size_t y_size = static_cast<size_t>(delivered_width) * height;
    size_t c_size = static_cast<size_t>(half) * ((height + 1) / 2);
    if (delivered_width > 0) {
      scratch.resize(y_size + 2 * c_size);
      plane[0] = scratch.data();
      plane[1] = scratch.data() + y_size;
      plane[2] = scratch.data() + y_size + c_size;
      libyuv::I420Copy(
          data[0], stride[0], data[1], stride[1], data[2], stride[2],
          scratch.data(), line[0], scratch.data() + y_size, line[1],
          scratch.data() + y_size + c_size, line[2], delivered_width, height);
    } else {
      plane[0] = plane[1] = plane[2] = nullptr;
    }
  }
  size_t length[3] = {
      static_cast<size_t>(line[0]) * height,
      static_cast<size_t>(line[1]) * height / 2,
      static_cast<size_t>(line[2]) * height / 2,
  };
  if (delivered_width == 0)
    length[0] = length[1] = length[2] = 0;
  if (event_ == "onLocalScreenFrame") {
    static const char kScreenFrameLine[] =
        "onLocalScreenFrame, width: %d, height: %d,                     "
        "numberOfPlanes: %d, format: %d, rotation: %d,                     "
        "yuv: [%d, %d, %d], line size: [%d, %d, %d], %lld";
    OMLog::Printf(kOMLogDebug, kScreenFrameLine, delivered_width, height,
                  planes, 1, rotation, static_cast<int>(length[0]),
                  static_cast<int>(length[1]), static_cast<int>(length[2]),
                  line[0], line[1], line[2], timestamp);
  }
  {
    VexoEventObject event(env, event_);
    Napi::Object fields = event.data();
    VexoSetString(fields, "channel_id", channel_id_);
    VexoSetString(fields, "user_id", user_id_);
    VexoSetString(fields, "public_stream_id", public_stream_id_);
    VexoSetBufferCopy(fields, "plane_y", plane[0], length[0]);
    VexoSetBufferCopy(fields, "plane_u", plane[1], length[1]);
    VexoSetBufferCopy(fields, "plane_v", plane[2], length[2]);
    VexoSetNumber(fields, "width", delivered_width);
    VexoSetNumber(fields, "height", height);
    VexoSetNumber(fields, "plane_size_y", line[0]);
    VexoSetNumber(fields, "plane_size_u", line[1]);
    VexoSetNumber(fields, "plane_size_v", line[2]);
    VexoSetNumber(fields, "format", 1);
    VexoSetNumber(fields, "rotation", rotation);
    event.Deliver(callback);
  }
  scratch.clear();
  OMLog::Printf(kOMLogInfo, "%s(%d) before release", "operator()", __LINE__);
  copy_->release();
  copy_ = nullptr;
  OMLog::Printf(kOMLogInfo, "%s(%d) after release", "operator()", __LINE__);
  OMLog::Printf(kOMLogDebug, "[Node], %s, -callback", event_.c_str());
}

// An audio block: its format and its own copy of the samples.
class VexoAudioFrameEvent : public VexoFrameEvent {
 public:
  VexoAudioFrameEvent(std::string event,
                      const vexortc::IAudioFrame& frame,
                      std::vector<uint8_t> samples)
      : event_(std::move(event)),
        timestamp_ms_(frame.timestampUs() / 1000),
        sample_rate_(frame.sampleRate()),
        channels_(frame.channel()),
        frame_type_(frame.frameType()),
        muted_(frame.isMuted()),
        samples_(std::move(samples)) {}

  void Deliver(Napi::Env env, Napi::Function callback) override;

 private:
  const std::string event_;
  const int64_t timestamp_ms_;
  const int sample_rate_;
  const int channels_;
  const int frame_type_;
  const bool muted_;
  std::vector<uint8_t> samples_;
};

void VexoAudioFrameEvent::Deliver(Napi::Env env, Napi::Function callback) {
  Napi::Object audio = Napi::Object::New(env);
  VexoSetNumber(audio, "render_time_ms", static_cast<double>(timestamp_ms_));
  VexoSetNumber(audio, "sample_rate", sample_rate_);
  VexoSetNumber(audio, "channels", channels_);
  VexoSetNumber(audio, "frame_type", frame_type_);
  if (samples_.empty()) {
    VexoSetBufferCopy(audio, "buffer", nullptr, 0);
  } else {
    // The Buffer adopts the samples copied on the engine's thread.
    auto* owned = new std::vector<uint8_t>(std::move(samples_));
    Napi::Buffer<uint8_t> buffer = Napi::Buffer<uint8_t>::New(
        env, owned->data(), owned->size(),
        [](Napi::Env, uint8_t*, std::vector<uint8_t>* adopted) {
          delete adopted;
        },
        owned);
    if (buffer.IsEmpty())
      delete owned;
    else
      audio.Set("buffer", buffer);
  }
  VexoSetBool(audio, "mute", muted_);
  OMLog::Printf(kOMLogDebug, "[%s], +callback", event_.c_str());
  VexoEventObject event(env, event_);
  VexoSetObject(event.data(), "audio_frame", audio);
  event.Deliver(callback);
  OMLog::Printf(kOMLogDebug, "[%s], -callback", event_.c_str());
}

// The key of a frame source: its event with its channel and user ids.
std::string VexoFrameSource(const char* event,
                            const std::string& channel_id,
                            const std::string& user_id) {
  std::string source(event);
  source += '\n';
  source += channel_id;
  source += '\n';
  source += user_id;
  return source;
}

}  // namespace

// The callback function and the frame queue, shared by the video object and
// the frame tickets queued on the function (which may run after the object
// is gone).
struct VexoDAREvuro::Bridge : std::enable_shared_from_this<Bridge> {
  Bridge()
      : frames([this](const std::string& source, uint64_t generation) {
          return PostTicket(source, generation);
        }) {}

  // Queues one closure; reports once per function when there is none.
  int Queue(std::function<void(Napi::Env, Napi::Function)> deliver) {
    int status = m_callbackTsfn.Queue(
        std::make_unique<VexoEventClosure>(std::move(deliver)),
        [](Napi::Env env, Napi::Function js_callback,
           VexoEventClosure* closure) {
          // Without an environment (it is being torn down) the closure is
          // not run.
          if (env != nullptr && static_cast<napi_value>(js_callback) != nullptr)
            closure->deliver(env, js_callback);
          delete closure;
        });
    if (status == kVexoNoCallbackFunction &&
        m_callbackTsfn.TakeMissingReport()) {
      OMLog::Printf(kOMLogWarning,
                    "%s(%d), no callback function: events are dropped",
                    __FUNCTION__, __LINE__);
    }
    return status;
  }

  // The ticket of a frame source: delivers its oldest waiting frame.
  bool PostTicket(const std::string& source, uint64_t generation) {
    std::shared_ptr<Bridge> self = shared_from_this();
    return Queue([self, source, generation](Napi::Env env,
                                            Napi::Function js_callback) {
             std::unique_ptr<VexoFrameQueue::Item> item =
                 self->frames.Pop(source, generation);
             if (item != nullptr) {
               static_cast<VexoFrameEvent*>(item.get())
                   ->Deliver(env, js_callback);
             }
           }) == 0;
  }

  // The thread-safe function "VexoDAREvuroCallback", behind its lock.
  VexoCallbackHandle<Napi::ThreadSafeFunction> m_callbackTsfn;
  VexoFrameQueue frames;
};

// What a callback function's finaliser needs: the bridge that may still
// hold it, and which function it was.
struct VexoCallbackFinalizer {
  std::shared_ptr<VexoDAREvuro::Bridge> bridge;
  napi_threadsafe_function function;
};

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
    : Napi::ObjectWrap<VexoDAREvuro>(info),
      bridge_(std::make_shared<Bridge>()) {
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
    // Its finaliser (release drained, or the environment ends) makes sure
    // no engine thread queues on it afterwards.
    auto* finalized = new VexoCallbackFinalizer{bridge_, nullptr};
    Napi::ThreadSafeFunction made = Napi::ThreadSafeFunction::New(
        env, info[2].As<Napi::Function>(), Napi::Object::New(env),
        "VexoDAREvuroCallback", 0, 1,
        [](Napi::Env, VexoCallbackFinalizer* done) {
          napi_threadsafe_function gone = done->function;
          done->bridge->m_callbackTsfn.ForgetIf(
              [gone](const Napi::ThreadSafeFunction& held) {
                return static_cast<napi_threadsafe_function>(held) == gone;
              });
          delete done;
        },
        finalized);
    if (static_cast<napi_threadsafe_function>(made) == nullptr)
      delete finalized;
    else
      finalized->function = static_cast<napi_threadsafe_function>(made);
    std::string parameters = info[3].As<Napi::String>().Utf8Value();

    // The engine raises events on its threads from inside createDAREvuro on
    // (it starts connecting to its service there): the callback function is
    // in place before, so none of them is lost.
    SwapCallback(made);
    m_pDarEvuro =
        ::createDAREvuro(app_id.c_str(), this,
                         parameters.empty() ? nullptr : parameters.c_str());
    if (m_pDarEvuro == nullptr) {
      OMLog::Printf(kOMLogInfo, "%s(%d), CreateVexoDAREvuro failed",
                    __FUNCTION__, __LINE__);
      SwapCallback(Napi::ThreadSafeFunction());
      break;
    }

    m_isDestroying = false;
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
  // The rooms go first, live or collected: their pointers would name freed
  // rooms once the engine is gone.
  VexoRTCRoom::EndAllRooms(release_callbacks);
  for (VexoDAREvuro* holder : holders)
    holder->m_isDestroying = true;
  // Stops and releases the engine; its threads may still call the holders
  // until this returns (their events are still queued, after a warning).
  ::destroyDAREvuro();
  // The engine no longer calls the sinks.
  for (VexoDAREvuro* holder : holders)
    holder->m_videoSinks.clear();
  for (VexoDAREvuro* holder : holders)
    holder->m_isDestroying = false;
  OMLog::Printf(kOMLogInfo, "%s(%d), before CloseDstFile", caller, __LINE__);
  for (VexoDAREvuro* holder : holders)
    holder->DetachFromEngine(release_callbacks);
  VexoNodeEngineHolders().clear();
  OMLog::CloseDstFile();
  OMLog::Printf(kOMLogInfo, "%s(%d), after CloseDstFile", caller, __LINE__);
}

void VexoDAREvuro::DetachFromEngine(bool release_callback) {
  m_pDarEvuro = nullptr;
  // Frames of an engine that is gone are not delivered any more: their
  // copies go now. Events already queued still arrive.
  bridge_->frames.LogDropTotals();
  size_t pending = bridge_->frames.PendingFrames();
  bridge_->frames.Clear();
  if (pending != 0) {
    OMLog::Printf(kOMLogWarning, "%s(%d), pending frames dropped: %zu",
                  __FUNCTION__, __LINE__, pending);
  }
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
  bool has_next = static_cast<napi_threadsafe_function>(next) != nullptr;
  bridge_->m_callbackTsfn.Swap(next, has_next);
}

int VexoDAREvuro::QueueToJavaScript(
    std::function<void(Napi::Env, Napi::Function)> deliver) {
  return bridge_->Queue(std::move(deliver));
}

void VexoDAREvuro::WarnIfDestroying(const char* handler, int line) {
  if (m_isDestroying) {
    OMLog::Printf(kOMLogWarning, "%s(%d), callback while destroying eninge",
                  handler, line);
  }
}

void VexoDAREvuro::QueueFrame(const std::string& source,
                              const std::string& event,
                              int64_t weight,
                              int64_t limit,
                              std::unique_ptr<VexoFrameQueue::Item> item) {
  bridge_->frames.Push(source, event, weight, limit, std::move(item));
}

std::map<std::string, uint64_t> VexoDAREvuro::FrameDropCounts() const {
  return bridge_->frames.DropCounts();
}

size_t VexoDAREvuro::PendingFrames() const {
  return bridge_->frames.PendingFrames();
}

size_t VexoDAREvuro::MostPendingFrames() const {
  return bridge_->frames.MostPending();
}

#ifdef VEXO_NODE_TEST_HOOKS
void VexoDAREvuro::FailHandOversForTest(int count) {
  bridge_->m_callbackTsfn.FailNextForTest(count, napi_closing);
}

int VexoDAREvuro::LiveClosuresForTest() {
  return g_vexo_live_closures.load();
}
#endif

Napi::Value VexoDAREvuro::setPublicStreamVideoSink(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
    VEXO_NODE_EXIT(-1);
    return Napi::Number::New(info.Env(), -1);
  }
  if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
    VEXO_NODE_EXIT(-1);
    return Napi::Number::New(info.Env(), -1);
  }
  std::string stream_id = info[0].As<Napi::String>().Utf8Value();
  bool found = false;
  for (const auto& sink : m_videoSinks) {
    OMLog::Printf(kOMLogInfo, "+%s(%d) address: %p", __FUNCTION__, __LINE__,
                  static_cast<void*>(sink.get()));
    if (sink->stream_id() == stream_id) {
      found = true;
      break;
    }
  }
  if (!found) {
    m_videoSinks.push_back(std::make_unique<VexoDAREvuroSink>(stream_id, this));
    m_pDarEvuro->setPublicStreamVideoSink(stream_id.c_str(),
                                          m_videoSinks.back().get(),
                                          vexortc::IVideoSink::kI420);
  }
  OMLog::Printf(kOMLogInfo, "+%s(%d) size: %d", __FUNCTION__, __LINE__,
                static_cast<int>(m_videoSinks.size()));
  VEXO_NODE_EXIT(0);
  return Napi::Number::New(info.Env(), 0);
}

Napi::Value VexoDAREvuro::unsetPublicStreamVideoSink(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
    VEXO_NODE_EXIT(-1);
    return Napi::Number::New(info.Env(), -1);
  }
  std::string stream_id = info[0].As<Napi::String>().Utf8Value();
  int pos = -1;
  for (size_t i = 0; i < m_videoSinks.size(); ++i) {
    OMLog::Printf(kOMLogInfo, "+%s(%d) address: %p", __FUNCTION__, __LINE__,
                  static_cast<void*>(m_videoSinks[i].get()));
    if (m_videoSinks[i]->stream_id() == stream_id) {
      pos = static_cast<int>(i);
      break;
    }
  }
  if (pos >= 0) {
    std::unique_ptr<VexoDAREvuroSink> sink = std::move(m_videoSinks[pos]);
    m_videoSinks.erase(m_videoSinks.begin() + pos);
    OMLog::Printf(kOMLogInfo, "+%s(%d) size: %d", __FUNCTION__, __LINE__,
                  static_cast<int>(m_videoSinks.size()));
    // The list only holds sinks while an engine exists; detach before the
    // sink goes, so the engine never calls a destroyed sink.
    if (m_pDarEvuro != nullptr) {
      m_pDarEvuro->setPublicStreamVideoSink(stream_id.c_str(), nullptr,
                                            vexortc::IVideoSink::kI420);
    }
    sink.reset();
  }
  OMLog::Printf(kOMLogInfo, "完成清除内存 pos: %d, streamId: %s", pos,
                stream_id.c_str());
  VEXO_NODE_EXIT(0);
  return Napi::Number::New(info.Env(), 0);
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
      // After a refused element the JavaScript error is pending: the later
      // elements read as 0 (node-addon-api would hand back an unbound value).
      int32_t value = 0;
      if (!info.Env().IsExceptionPending()) {
        Napi::Value element = values.Get(i);
        if (!info.Env().IsExceptionPending())
          value = element.As<Napi::Number>().Int32Value();
      }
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

// Audio capture, playback, voice and screen audio. Each method tests the
// engine, then its arguments by kind in position order, and only then
// converts them and calls the engine once.

Napi::Value VexoDAREvuro::setPlaybackVolume(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    m_pDarEvuro->setPlaybackVolume(info[0].As<Napi::Number>().Int32Value());
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::muteAudioPlayback(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    int32_t mute = info[0].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "%s(%d), mute: %d", __FUNCTION__, __LINE__, mute);
    m_pDarEvuro->muteAudioPlayback(mute != 0 ? vexortc::kMuteStateOn
                                             : vexortc::kMuteStateOff);
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setCaptureVolume(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    int32_t index = info[0].As<Napi::Number>().Int32Value();
    int32_t volume = info[1].As<Napi::Number>().Int32Value();
    m_pDarEvuro->setCaptureVolume(static_cast<vexortc::StreamIndex>(index),
                                  volume);
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::startAudioCapture(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    m_pDarEvuro->startAudioCapture();
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopAudioCapture(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    m_pDarEvuro->stopAudioCapture();
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setAudioProfile(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    int32_t profile = info[0].As<Napi::Number>().Int32Value();
    m_pDarEvuro->setAudioProfile(
        static_cast<vexortc::AudioProfileType>(profile));
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setVoiceChangerType(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    int32_t type = info[0].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "+%s(%d) voiceChanger: %d", __FUNCTION__,
                  __LINE__, type);
    // The engine's operation has no result to report: accepted is 0.
    m_pDarEvuro->setVoiceChangerType(
        static_cast<vexortc::VoiceChangerType>(type));
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setVoiceReverbType(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    int32_t type = info[0].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "+%s(%d) voiceReverb: %d", __FUNCTION__, __LINE__,
                  type);
    m_pDarEvuro->setVoiceReverbType(
        static_cast<vexortc::VoiceReverbType>(type));
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setRemoteAudioPlaybackVolume(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsString() ||
             !info[2].IsNumber()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)\n", __FUNCTION__,
                  __LINE__);
  } else {
    std::string room_id = info[0].As<Napi::String>().Utf8Value();
    std::string user_id = info[1].As<Napi::String>().Utf8Value();
    int32_t volume = info[2].As<Napi::Number>().Int32Value();
    m_pDarEvuro->setRemoteAudioPlaybackVolume(room_id.c_str(), user_id.c_str(),
                                              volume);
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::enableVocalInstrumentBalance(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (m_pDarEvuro->getAudioDeviceManager() == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), audioDeviceManager is nullptr",
                  __FUNCTION__, __LINE__);
  } else if (!info[0].IsBoolean()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__);
  } else {
    m_pDarEvuro->enableVocalInstrumentBalance(
        info[0].As<Napi::Boolean>().Value());
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setScreenAudioStreamIndex(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    int32_t index = info[0].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "-%s(%d), stream_index: %d ", __FUNCTION__,
                  __LINE__, index);
    m_pDarEvuro->setScreenAudioStreamIndex(
        static_cast<vexortc::StreamIndex>(index));
    ret = 0;
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d ", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::startScreenAudioCapture(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    m_pDarEvuro->startScreenAudioCapture();
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::startMacScreenAudioCapture(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    std::string device_id = info[0].As<Napi::String>().Utf8Value();
    OMLog::Printf(kOMLogInfo, "+%s(%d) deviceId= %s", __FUNCTION__, __LINE__,
                  device_id.c_str());
    // The engine takes the id as a 512-octet device text: a longer id is cut
    // at 511 octets so that the engine never reads past the buffer.
    char device[512] = {0};
    strncpy(device, device_id.c_str(), sizeof(device) - 1);
    m_pDarEvuro->startScreenAudioCapture(device);
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopScreenAudioCapture(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    m_pDarEvuro->stopScreenAudioCapture();
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

namespace {

// One signed 32-bit property of a configuration object. An absent or
// mistyped property leaves the JavaScript exception pending and reads as 0;
// while it is pending every later read also gives 0 without touching the
// object (node-addon-api hands back an unbound value for a refused read,
// which must not be converted).
int32_t VexoNodeIntProperty(const Napi::Object& object, const char* key) {
  Napi::Env env = object.Env();
  if (env == nullptr || env.IsExceptionPending())
    return 0;
  Napi::Value value = object.Get(key);
  if (env.IsExceptionPending())
    return 0;
  return value.As<Napi::Number>().Int32Value();
}

// An encoder record from "width", "height", "frameRate", "maxBitrate" and
// "encoderPreference", read in that order.
vexortc::VideoEncoderConfig VexoNodeEncoderConfig(const Napi::Object& object) {
  vexortc::VideoEncoderConfig config;
  config.width = VexoNodeIntProperty(object, "width");
  config.height = VexoNodeIntProperty(object, "height");
  config.frame_rate = VexoNodeIntProperty(object, "frameRate");
  config.max_bitrate = VexoNodeIntProperty(object, "maxBitrate");
  config.encoder_preference = VexoNodeIntProperty(object, "encoderPreference");
  return config;
}

// The same five properties, read in the order "encoderPreference",
// "frameRate", "height", "maxBitrate", "width" (which field an absent
// property zeroes, together with the later ones, follows this order).
template <typename Config>
Config VexoNodeEncoderConfigReversed(const Napi::Object& object) {
  Config config;
  config.encoder_preference = VexoNodeIntProperty(object, "encoderPreference");
  config.frame_rate = VexoNodeIntProperty(object, "frameRate");
  config.height = VexoNodeIntProperty(object, "height");
  config.max_bitrate = VexoNodeIntProperty(object, "maxBitrate");
  config.width = VexoNodeIntProperty(object, "width");
  return config;
}

}  // namespace

// Video capture, mirror, camera and encoder configuration.

Napi::Value VexoDAREvuro::startVideoCapture(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    m_pDarEvuro->startVideoCapture();
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopVideoCapture(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    m_pDarEvuro->stopVideoCapture();
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setVideoEncoderConfig(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsArray()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)\n", __FUNCTION__,
                  __LINE__);
  } else {
    Napi::Array configs = info[0].As<Napi::Array>();
    uint32_t count = configs.Length();
    if (count == 0) {
      OMLog::Printf(kOMLogWarning, "%s(%d), ProfileCount is zero", __FUNCTION__,
                    __LINE__);
    } else {
      // The engine judges the count; all entries are handed over.
      std::vector<vexortc::VideoEncoderConfig> records;
      records.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        // With an error pending, the element read is refused and its record
        // is all zeros.
        Napi::Value element = configs.Get(i);
        if (element.IsEmpty() || info.Env().IsExceptionPending())
          records.push_back(vexortc::VideoEncoderConfig{0, 0, 0, 0, 0});
        else
          records.push_back(VexoNodeEncoderConfig(element.As<Napi::Object>()));
      }
      ret = m_pDarEvuro->setVideoEncoderConfig(records.data(),
                                               static_cast<int>(count));
    }
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setMaxVideoEncoderConfig(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    auto config = VexoNodeEncoderConfigReversed<vexortc::VideoEncoderConfig>(
        info[0].As<Napi::Object>());
    ret = m_pDarEvuro->setMaxVideoEncoderConfig(config);
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d) ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setScreenVideoEncoderConfig(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    auto config =
        VexoNodeEncoderConfigReversed<vexortc::ScreenVideoEncoderConfig>(
            info[0].As<Napi::Object>());
    ret = m_pDarEvuro->setScreenVideoEncoderConfig(config);
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d) ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setVideoCaptureConfig(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    Napi::Object object = info[0].As<Napi::Object>();
    vexortc::VideoCaptureConfig config;
    config.capture_preference =
        VexoNodeIntProperty(object, "capturePreference");
    config.frame_rate = VexoNodeIntProperty(object, "frameRate");
    config.height = VexoNodeIntProperty(object, "height");
    config.width = VexoNodeIntProperty(object, "width");
    ret = m_pDarEvuro->setVideoCaptureConfig(config);
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d) ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setLocalVideoMirrorType(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
  } else {
    int32_t type = info[0].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "%s(%d), enable: %d", __FUNCTION__, __LINE__,
                  type);
    // Only the engine's three mirror modes are handed over; any other value
    // changes nothing.
    if (type == vexortc::kMirrorTypeNone ||
        type == vexortc::kMirrorTypeRender ||
        type == vexortc::kMirrorTypeRenderAndEncoder) {
      m_pDarEvuro->setLocalVideoMirrorType(
          static_cast<vexortc::MirrorType>(type));
    }
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::switchCamera(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    int32_t camera = info[0].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "%s(%d), switch camera: %d", __FUNCTION__,
                  __LINE__, camera);
    m_pDarEvuro->switchCamera(camera == 0 ? vexortc::kCameraIDBack
                                          : vexortc::kCameraIDFront);
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

namespace {

// One UTF-8 text property of a configuration object, with the rules of
// VexoNodeIntProperty: absent, mistyped or read while an error is pending,
// it is the empty text.
std::string VexoNodeStringProperty(const Napi::Object& object,
                                   const char* key) {
  Napi::Env env = object.Env();
  if (env == nullptr || env.IsExceptionPending())
    return std::string();
  Napi::Value value = object.Get(key);
  if (env.IsExceptionPending())
    return std::string();
  return value.As<Napi::String>().Utf8Value();
}

}  // namespace

// Echo test and audio device test initialisation.

Napi::Value VexoDAREvuro::startEchoTest(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsObject() || !info[1].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", __FUNCTION__, __LINE__);
  } else {
    int32_t delay = info[1].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "%s(%d), play_delay_time: %d", __FUNCTION__,
                  __LINE__, delay);
    Napi::Object object = info[0].As<Napi::Object>();
    int32_t interval =
        VexoNodeIntProperty(object, "audioPropertiesReportInterval");
    std::string uid = VexoNodeStringProperty(object, "uid");
    std::string room_id = VexoNodeStringProperty(object, "roomId");
    // The token goes to the engine only, never to the log.
    std::string token = VexoNodeStringProperty(object, "token");
    vexortc::EchoTestConfig config;
    config.view = nullptr;
    config.enable_audio = true;
    config.enable_video = false;
    config.audio_report_interval = interval;
    config.uid = uid.c_str();
    config.room_id = room_id.c_str();
    config.token = token.c_str();
    ret = m_pDarEvuro->startEchoTest(config, static_cast<unsigned int>(delay));
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopEchoTest(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else {
    ret = m_pDarEvuro->stopEchoTest();
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

namespace {

// initAudioPlaybackDeviceForTest and initAudioCaptureDeviceForTest: the
// device id handed to the manager's `init`; its result, or -1 without an
// engine or manager, or for an id that is not a string. These two write
// the missing manager as a warning.
Napi::Value VexoNodeInitDeviceForTest(
    const Napi::CallbackInfo& info,
    vexortc::IDAREvuro* engine,
    const char* function,
    int (vexortc::IAudioDeviceManager::*init)(const char*)) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int ret = -1;
  vexortc::IAudioDeviceManager* devices = nullptr;
  if (engine == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", function,
                  __LINE__);
  } else if ((devices = engine->getAudioDeviceManager()) == nullptr) {
    OMLog::Printf(kOMLogWarning, "%s(%d), audioDeviceManager is nullptr",
                  function, __LINE__);
  } else if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", function, __LINE__);
  } else {
    std::string device_id = info[0].As<Napi::String>().Utf8Value();
    ret = (devices->*init)(device_id.c_str());
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", function, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

Napi::Value VexoDAREvuro::initAudioPlaybackDeviceForTest(
    const Napi::CallbackInfo& info) {
  return VexoNodeInitDeviceForTest(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::initAudioPlaybackDeviceForTest);
}

Napi::Value VexoDAREvuro::initAudioCaptureDeviceForTest(
    const Napi::CallbackInfo& info) {
  return VexoNodeInitDeviceForTest(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::initAudioCaptureDeviceForTest);
}

// Stream fallback, simulcast and SEI messages.

namespace {

// setPublishFallbackOption and setSubscribeFallbackOption: the option
// number handed to the engine's `set` as its enumeration; its result, or -1
// without an engine or for an option that is not a number.
template <typename Option>
Napi::Value VexoNodeFallbackOption(const Napi::CallbackInfo& info,
                                   vexortc::IDAREvuro* engine,
                                   const char* function,
                                   int (vexortc::IDAREvuro::*set)(Option)) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int ret = -1;
  if (engine == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", function,
                  __LINE__);
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param Invalid", function, __LINE__);
  } else {
    int32_t option = info[0].As<Napi::Number>().Int32Value();
    ret = (engine->*set)(static_cast<Option>(option));
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", function, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

Napi::Value VexoDAREvuro::setPublishFallbackOption(
    const Napi::CallbackInfo& info) {
  return VexoNodeFallbackOption(info, m_pDarEvuro, __FUNCTION__,
                                &vexortc::IDAREvuro::setPublishFallbackOption);
}

Napi::Value VexoDAREvuro::setSubscribeFallbackOption(
    const Napi::CallbackInfo& info) {
  return VexoNodeFallbackOption(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IDAREvuro::setSubscribeFallbackOption);
}

Napi::Value VexoDAREvuro::enableSimulcastMode(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsBoolean()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__);
  } else {
    m_pDarEvuro->enableSimulcastMode(info[0].As<Napi::Boolean>().Value());
    ret = 0;
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret:%d ", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::sendSEIMessage(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsTypedArray() ||
             !info[2].IsNumber()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", __FUNCTION__,
                  __LINE__);
  } else {
    int32_t index = info[0].As<Napi::Number>().Int32Value();
    // The view's own octets, in place: its offset inside the buffer applied
    // and its length in octets (element count times element size). The
    // engine copies them before it returns.
    Napi::TypedArray message = info[1].As<Napi::TypedArray>();
    const uint8_t* octets = nullptr;
    size_t length = 0;
    void* base = message.ArrayBuffer().Data();
    if (base != nullptr) {
      octets = static_cast<const uint8_t*>(base) + message.ByteOffset();
      length = message.ByteLength();
    }
    int32_t repeat = info[2].As<Napi::Number>().Int32Value();
    // A view longer than an int can say is handed over at its largest
    // length; the engine refuses messages above 4096 octets anyway.
    int engine_length = static_cast<int>(
        std::min<size_t>(length, static_cast<size_t>(INT32_MAX)));
    ret = m_pDarEvuro->sendSEIMessage(static_cast<vexortc::StreamIndex>(index),
                                      octets, engine_length, repeat);
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d ", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

namespace {

// A signed 64-bit property, with the rules of VexoNodeIntProperty.
int64_t VexoNodeInt64Property(const Napi::Object& object, const char* key) {
  Napi::Env env = object.Env();
  if (env == nullptr || env.IsExceptionPending())
    return 0;
  Napi::Value value = object.Get(key);
  if (env.IsExceptionPending())
    return 0;
  return value.As<Napi::Number>().Int64Value();
}

// The JavaScript dual-mono mode as the engine's: 2 left, 3 right, 4 mixed,
// anything else automatic.
vexortc::AudioMixingDualMonoMode VexoNodeDualMonoMode(int32_t mode) {
  switch (mode) {
    case 2:
      return vexortc::kAudioMixingDualMonoModeLeftChannel;
    case 3:
      return vexortc::kAudioMixingDualMonoModeRightChannel;
    case 4:
      return vexortc::kAudioMixingDualMonoModeMix;
    default:
      return vexortc::kAudioMixingDualMonoModeAuto;
  }
}

// The common path of the mixing methods: the engine test, then the
// argument kinds and the mixing manager (fetched anew on each call, never
// released) in the method's order, then `call` with the manager. `function`
// names the method in the log lines. The manager's answer is returned by
// `call`; -1 is the add-on's own refusal.
template <typename Call>
int VexoNodeRunMixing(vexortc::IDAREvuro* engine,
                      const char* function,
                      bool manager_first,
                      bool kinds_valid,
                      Call call) {
  if (engine == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", function,
                  __LINE__);
    return -1;
  }
  vexortc::IAudioMixingManager* manager = nullptr;
  for (int step = 0; step < 2; ++step) {
    if ((step == 0) == manager_first) {
      manager = engine->getAudioMixingManager();
      if (manager == nullptr) {
        OMLog::Printf(kOMLogInfo, "%s(%d), pManager is nullptr", function,
                      __LINE__);
        return -1;
      }
    } else if (!kinds_valid) {
      OMLog::Printf(kOMLogWarning, "%s(%d), Params Invalid", function,
                    __LINE__);
      return -1;
    }
  }
  return call(manager);
}

// The mixing methods whose one argument is the mixing id, handed to the
// manager's `call`: entry line, the common path (`manager_first` as the
// method has it), then the manager's result, or 0 where it gives none;
// `exit_format` is the method's exit line (function, line, result, id).
template <typename Result>
Napi::Value VexoNodeMixingId(const Napi::CallbackInfo& info,
                             vexortc::IDAREvuro* engine,
                             const char* function,
                             bool manager_first,
                             Result (vexortc::IAudioMixingManager::*call)(int),
                             const char* exit_format) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int id = -1;
  int ret =
      VexoNodeRunMixing(engine, function, manager_first, info[0].IsNumber(),
                        [&](vexortc::IAudioMixingManager* manager) {
                          id = info[0].As<Napi::Number>().Int32Value();
                          if constexpr (std::is_void_v<Result>) {
                            (manager->*call)(id);
                            return 0;
                          } else {
                            return static_cast<int>((manager->*call)(id));
                          }
                        });
  OMLog::Printf(kOMLogInfo, exit_format, function, __LINE__, ret, id);
  return Napi::Number::New(info.Env(), ret);
}

// The mixing methods that hand (mixing id, 32-bit integer) to the manager
// and answer 0 (a result the manager gives is not reported): entry line,
// the common path with the manager fetched first, exit line with the id.
template <typename Result>
Napi::Value VexoNodeMixingIdValue(
    const Napi::CallbackInfo& info,
    vexortc::IDAREvuro* engine,
    const char* function,
    Result (vexortc::IAudioMixingManager::*set)(int, int)) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int id = -1;
  int ret = VexoNodeRunMixing(
      engine, function, true, info[0].IsNumber() && info[1].IsNumber(),
      [&](vexortc::IAudioMixingManager* manager) {
        id = info[0].As<Napi::Number>().Int32Value();
        int32_t value = info[1].As<Napi::Number>().Int32Value();
        (manager->*set)(id, value);
        return 0;
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d id = %d", function, __LINE__, ret,
                id);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

// Audio mixing through the engine's mixing manager. Each method's exit line
// shows the mixing id, -1 when it was not read.
Napi::Value VexoDAREvuro::startAudioMixing(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int id = -1;
  int ret = VexoNodeRunMixing(
      m_pDarEvuro, __FUNCTION__, false,
      info[0].IsNumber() && info[1].IsString() && info[2].IsObject(),
      [&](vexortc::IAudioMixingManager* manager) {
        id = info[0].As<Napi::Number>().Int32Value();
        std::string path = info[1].As<Napi::String>().Utf8Value();
        Napi::Object object = info[2].As<Napi::Object>();
        vexortc::AudioMixingConfig config;
        config.type = static_cast<vexortc::AudioMixingType>(
            VexoNodeIntProperty(object, "type"));
        config.play_count = VexoNodeIntProperty(object, "play_count");
        config.position = VexoNodeIntProperty(object, "position");
        config.callback_on_progress_interval =
            VexoNodeInt64Property(object, "callback_on_progress_interval");
        manager->startAudioMixing(id, path.c_str(), config);
        return 0;
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopAudioMixing(const Napi::CallbackInfo& info) {
  return VexoNodeMixingId(info, m_pDarEvuro, __FUNCTION__, false,
                          &vexortc::IAudioMixingManager::stopAudioMixing,
                          "-%s(%d), ret: %d id =%d");
}

Napi::Value VexoDAREvuro::pauseAudioMixing(const Napi::CallbackInfo& info) {
  return VexoNodeMixingId(info, m_pDarEvuro, __FUNCTION__, false,
                          &vexortc::IAudioMixingManager::pauseAudioMixing,
                          "-%s(%d), ret: %d id = %d");
}

Napi::Value VexoDAREvuro::resumeAudioMixing(const Napi::CallbackInfo& info) {
  return VexoNodeMixingId(info, m_pDarEvuro, __FUNCTION__, false,
                          &vexortc::IAudioMixingManager::resumeAudioMixing,
                          "-%s(%d), ret: %d id = %d");
}

Napi::Value VexoDAREvuro::preloadAudioMixing(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int id = -1;
  int ret = VexoNodeRunMixing(
      m_pDarEvuro, __FUNCTION__, true, info[0].IsNumber() && info[1].IsString(),
      [&](vexortc::IAudioMixingManager* manager) {
        id = info[0].As<Napi::Number>().Int32Value();
        std::string path = info[1].As<Napi::String>().Utf8Value();
        manager->preloadAudioMixing(id, path.c_str());
        return 0;
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d id = %d", __FUNCTION__, __LINE__,
                ret, id);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::unloadAudioMixing(const Napi::CallbackInfo& info) {
  return VexoNodeMixingId(info, m_pDarEvuro, __FUNCTION__, true,
                          &vexortc::IAudioMixingManager::unloadAudioMixing,
                          "-%s(%d), ret: %d id = %d");
}

Napi::Value VexoDAREvuro::setAudioMixingVolume(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int id = -1;
  int ret = VexoNodeRunMixing(
      m_pDarEvuro, __FUNCTION__, true,
      info[0].IsNumber() && info[1].IsNumber() && info[2].IsNumber(),
      [&](vexortc::IAudioMixingManager* manager) {
        id = info[0].As<Napi::Number>().Int32Value();
        int32_t volume = info[1].As<Napi::Number>().Int32Value();
        int32_t type = info[2].As<Napi::Number>().Int32Value();
        manager->setAudioMixingVolume(
            id, volume, static_cast<vexortc::AudioMixingType>(type));
        return 0;
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::getAudioMixingDuration(
    const Napi::CallbackInfo& info) {
  return VexoNodeMixingId(info, m_pDarEvuro, __FUNCTION__, true,
                          &vexortc::IAudioMixingManager::getAudioMixingDuration,
                          "-%s(%d), ret: %d ,id = %d");
}

Napi::Value VexoDAREvuro::getAudioMixingCurrentPosition(
    const Napi::CallbackInfo& info) {
  return VexoNodeMixingId(
      info, m_pDarEvuro, __FUNCTION__, true,
      &vexortc::IAudioMixingManager::getAudioMixingCurrentPosition,
      "-%s(%d), ret: %d ,id = %d");
}

Napi::Value VexoDAREvuro::setAudioMixingPosition(
    const Napi::CallbackInfo& info) {
  return VexoNodeMixingIdValue(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioMixingManager::setAudioMixingPosition);
}

Napi::Value VexoDAREvuro::setAudioMixingDualMonoMode(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int id = -1;
  int ret = VexoNodeRunMixing(
      m_pDarEvuro, __FUNCTION__, true, info[0].IsNumber() && info[1].IsNumber(),
      [&](vexortc::IAudioMixingManager* manager) {
        id = info[0].As<Napi::Number>().Int32Value();
        vexortc::AudioMixingDualMonoMode value =
            VexoNodeDualMonoMode(info[1].As<Napi::Number>().Int32Value());
        manager->setAudioMixingDualMonoMode(id, value);
        return 0;
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d id = %d", __FUNCTION__, __LINE__,
                ret, id);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setAudioMixingPitch(const Napi::CallbackInfo& info) {
  return VexoNodeMixingIdValue(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioMixingManager::setAudioMixingPitch);
}

Napi::Value VexoDAREvuro::setAudioMixingPlaybackSpeed(
    const Napi::CallbackInfo& info) {
  return VexoNodeMixingIdValue(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioMixingManager::setAudioMixingPlaybackSpeed);
}

Napi::Value VexoDAREvuro::setAudioMixingLoudness(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int id = -1;
  int ret = VexoNodeRunMixing(
      m_pDarEvuro, __FUNCTION__, true, info[0].IsNumber() && info[1].IsNumber(),
      [&](vexortc::IAudioMixingManager* manager) {
        id = info[0].As<Napi::Number>().Int32Value();
        float value =
            static_cast<float>(info[1].As<Napi::Number>().DoubleValue());
        manager->setAudioMixingLoudness(id, value);
        return 0;
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d id = %d", __FUNCTION__, __LINE__,
                ret, id);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setAudioMixingProgressInterval(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int id = -1;
  int ret = VexoNodeRunMixing(
      m_pDarEvuro, __FUNCTION__, true, info[0].IsNumber() && info[1].IsNumber(),
      [&](vexortc::IAudioMixingManager* manager) {
        id = info[0].As<Napi::Number>().Int32Value();
        int64_t value = info[1].As<Napi::Number>().Int32Value();
        manager->setAudioMixingProgressInterval(id, value);
        return 0;
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d id = %d", __FUNCTION__, __LINE__,
                ret, id);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::getAudioTrackCount(const Napi::CallbackInfo& info) {
  return VexoNodeMixingId(info, m_pDarEvuro, __FUNCTION__, true,
                          &vexortc::IAudioMixingManager::getAudioTrackCount,
                          "-%s(%d), ret: %d id = %d");
}

Napi::Value VexoDAREvuro::selectAudioTrack(const Napi::CallbackInfo& info) {
  return VexoNodeMixingIdValue(info, m_pDarEvuro, __FUNCTION__,
                               &vexortc::IAudioMixingManager::selectAudioTrack);
}

namespace {

// A device text the manager wrote into a 512-octet buffer: a text without
// terminator is cut at 511 octets.
std::string VexoNodeDeviceText(char (&buffer)[vexortc::kDeviceTextSize]) {
  buffer[vexortc::kDeviceTextSize - 1] = '\0';
  return std::string(buffer);
}

// The entries of a device collection, as objects with "device_name" then
// "device_id"; the collection is released. `log_each` writes each device's
// name and id.
Napi::Array VexoNodeDeviceEntries(Napi::Env env,
                                  vexortc::IDeviceCollection* collection,
                                  const char* function,
                                  bool log_each) {
  Napi::Array entries = Napi::Array::New(env);
  int count = collection->getCount();
  for (int i = 0; i < count; ++i) {
    char name[vexortc::kDeviceTextSize] = {0};
    char id[vexortc::kDeviceTextSize] = {0};
    // A failed read leaves both texts empty; the entry is still made.
    collection->getDevice(i, name, id);
    std::string name_text = VexoNodeDeviceText(name);
    std::string id_text = VexoNodeDeviceText(id);
    if (log_each) {
      OMLog::Printf(kOMLogInfo, "%s(%d), device name: %s, device id: %s",
                    function, __LINE__, name_text.c_str(), id_text.c_str());
    }
    Napi::Object entry = Napi::Object::New(env);
    entry.Set("device_name", Napi::String::New(env, name_text));
    entry.Set("device_id", Napi::String::New(env, id_text));
    entries.Set(static_cast<uint32_t>(i), entry);
  }
  collection->release();
  return entries;
}

// The engine and audio device manager tests of the device methods; null
// when either is missing (the line is written).
vexortc::IAudioDeviceManager* VexoNodeAudioDevices(vexortc::IDAREvuro* engine,
                                                   const char* function) {
  if (engine == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", function,
                  __LINE__);
    return nullptr;
  }
  vexortc::IAudioDeviceManager* devices = engine->getAudioDeviceManager();
  if (devices == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), audioDeviceManager is nullptr", function,
                  __LINE__);
  }
  return devices;
}

vexortc::IVideoDeviceManager* VexoNodeVideoDevices(vexortc::IDAREvuro* engine,
                                                   const char* function) {
  if (engine == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", function,
                  __LINE__);
    return nullptr;
  }
  vexortc::IVideoDeviceManager* devices = engine->getVideoDeviceManager();
  if (devices == nullptr) {
    OMLog::Printf(kOMLogWarning, "%s(%d), videoDeviceManager is nullptr",
                  function, __LINE__);
  }
  return devices;
}

// The two invalid-argument texts of the device methods.
void VexoNodeDeviceParamW(const char* function) {
  OMLog::Printf(kOMLogWarning, "%s(%d), param is not valid", function,
                __LINE__);
}
void VexoNodeDeviceParamE(const char* function) {
  OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", function, __LINE__);
}

// The audio or the video device manager, by the type the method asks for.
template <typename Manager>
Manager* VexoNodeDevices(vexortc::IDAREvuro* engine, const char* function);
template <>
vexortc::IAudioDeviceManager* VexoNodeDevices(vexortc::IDAREvuro* engine,
                                              const char* function) {
  return VexoNodeAudioDevices(engine, function);
}
template <>
vexortc::IVideoDeviceManager* VexoNodeDevices(vexortc::IDAREvuro* engine,
                                              const char* function) {
  return VexoNodeVideoDevices(engine, function);
}

// The shape of the device methods that take an argument: entry line, the
// manager (its absence logged, -1), then the kind of the first argument
// (`is_kind`; `bad_param` writes the method's invalid-argument line, -1),
// then `call(devices, info)` gives the result; exit line. Returns the
// result as a number.
template <typename Manager, typename Call>
Napi::Value VexoNodeDeviceSet(const Napi::CallbackInfo& info,
                              vexortc::IDAREvuro* engine,
                              const char* function,
                              bool (Napi::Value::*is_kind)() const,
                              void (*bad_param)(const char*),
                              Call call) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int ret = -1;
  Manager* devices = VexoNodeDevices<Manager>(engine, function);
  if (devices == nullptr) {
    // Written by the fetch.
  } else if (!(info[0].*is_kind)()) {
    bad_param(function);
  } else {
    ret = call(devices, info);
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", function, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

// The device setters of one kind: an id text (`set(id)`, the "param is not
// valid" line), a mute flag (`set(flag)`, the "Param Invalid" line) and the
// follow-the-system flags (`follow(flag)`, result 0).
template <typename Manager>
Napi::Value VexoNodeDeviceIdSet(const Napi::CallbackInfo& info,
                                vexortc::IDAREvuro* engine,
                                const char* function,
                                int (Manager::*set)(const char*)) {
  return VexoNodeDeviceSet<Manager>(
      info, engine, function, &Napi::Value::IsString, VexoNodeDeviceParamW,
      [set](Manager* devices, const Napi::CallbackInfo& in) {
        std::string device_id = in[0].As<Napi::String>().Utf8Value();
        return (devices->*set)(device_id.c_str());
      });
}

Napi::Value VexoNodeDeviceMuteSet(
    const Napi::CallbackInfo& info,
    vexortc::IDAREvuro* engine,
    const char* function,
    int (vexortc::IAudioDeviceManager::*set)(bool)) {
  return VexoNodeDeviceSet<vexortc::IAudioDeviceManager>(
      info, engine, function, &Napi::Value::IsBoolean, VexoNodeDeviceParamE,
      [set](vexortc::IAudioDeviceManager* devices,
            const Napi::CallbackInfo& in) {
        return (devices->*set)(in[0].As<Napi::Boolean>().Value());
      });
}

Napi::Value VexoNodeDeviceFollow(
    const Napi::CallbackInfo& info,
    vexortc::IDAREvuro* engine,
    const char* function,
    void (vexortc::IAudioDeviceManager::*follow)(bool)) {
  return VexoNodeDeviceSet<vexortc::IAudioDeviceManager>(
      info, engine, function, &Napi::Value::IsBoolean, VexoNodeDeviceParamW,
      [follow](vexortc::IAudioDeviceManager* devices,
               const Napi::CallbackInfo& in) {
        (devices->*follow)(in[0].As<Napi::Boolean>().Value());
        return 0;
      });
}

// The shape of the device getters: entry line, the manager (its absence
// logged, result -1), `get(devices, &value)` fills `value` (left at `empty`
// without a manager) and gives the result; exit line. Returns `value`.
template <typename Manager, typename Value, typename Get>
Value VexoNodeDeviceGet(vexortc::IDAREvuro* engine,
                        const char* function,
                        Value empty,
                        int* ret,
                        Get get) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  *ret = -1;
  Value value = empty;
  Manager* devices = VexoNodeDevices<Manager>(engine, function);
  if (devices != nullptr)
    *ret = get(devices, &value);
  return value;
}

void VexoNodeDeviceExit(const char* function, int ret) {
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", function, __LINE__, ret);
}

// A getter of a device id text (512 octets): the text, empty without a
// manager.
template <typename Manager>
Napi::Value VexoNodeDeviceIdGet(const Napi::CallbackInfo& info,
                                vexortc::IDAREvuro* engine,
                                const char* function,
                                int (Manager::*get)(char*)) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int ret = -1;
  char device_id[vexortc::kDeviceTextSize] = {0};
  Manager* devices = VexoNodeDevices<Manager>(engine, function);
  if (devices != nullptr)
    ret = (devices->*get)(device_id);
  VexoNodeDeviceExit(function, ret);
  return Napi::String::New(info.Env(), VexoNodeDeviceText(device_id));
}

// A device list as an array of {"device_name", "device_id"}: empty without
// a manager, or (with `missing` writing the method's line) without a
// collection. `log_each` writes each device.
template <typename Manager, typename Missing>
Napi::Value VexoNodeDeviceList(const Napi::CallbackInfo& info,
                               vexortc::IDAREvuro* engine,
                               const char* function,
                               vexortc::IDeviceCollection* (Manager::*list)(),
                               bool log_each,
                               Missing missing) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  Napi::Array entries = Napi::Array::New(info.Env());
  Manager* devices = VexoNodeDevices<Manager>(engine, function);
  if (devices == nullptr)
    return entries;
  vexortc::IDeviceCollection* collection = (devices->*list)();
  if (collection == nullptr) {
    missing();
    return entries;
  }
  entries = VexoNodeDeviceEntries(info.Env(), collection, function, log_each);
  VexoNodeDeviceExit(function, 0);
  return entries;
}

// A getter of a device volume: the volume, 0 without a manager; the exit
// line also gives the volume.
Napi::Value VexoNodeDeviceVolumeGet(
    const Napi::CallbackInfo& info,
    vexortc::IDAREvuro* engine,
    const char* function,
    int (vexortc::IAudioDeviceManager::*get)(unsigned int*)) {
  int ret = -1;
  unsigned int volume = VexoNodeDeviceGet<vexortc::IAudioDeviceManager>(
      engine, function, 0u, &ret,
      [get](vexortc::IAudioDeviceManager* devices, unsigned int* value) {
        return (devices->*get)(value);
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d), volume: %d, ret: %d", function, __LINE__,
                static_cast<int>(volume), ret);
  return Napi::Number::New(info.Env(), volume);
}

// A getter of a device mute state: false without a manager.
Napi::Value VexoNodeDeviceMuteGet(
    const Napi::CallbackInfo& info,
    vexortc::IDAREvuro* engine,
    const char* function,
    int (vexortc::IAudioDeviceManager::*get)(bool*)) {
  int ret = -1;
  bool mute = VexoNodeDeviceGet<vexortc::IAudioDeviceManager>(
      engine, function, false, &ret,
      [get](vexortc::IAudioDeviceManager* devices, bool* value) {
        return (devices->*get)(value);
      });
  VexoNodeDeviceExit(function, ret);
  return Napi::Boolean::New(info.Env(), mute);
}

}  // namespace

// Device lists, selection, volume, mute and the playback device test.

Napi::Value VexoDAREvuro::followSystemPlaybackDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceFollow(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::followSystemPlaybackDevice);
}

Napi::Value VexoDAREvuro::followSystemCaptureDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceFollow(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::followSystemCaptureDevice);
}

Napi::Value VexoDAREvuro::setAudioPlaybackDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceIdSet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::setAudioPlaybackDevice);
}

Napi::Value VexoDAREvuro::setAudioCaptureDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceIdSet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::setAudioCaptureDevice);
}

Napi::Value VexoDAREvuro::setVideoCaptureDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceIdSet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IVideoDeviceManager::setVideoCaptureDevice);
}

Napi::Value VexoDAREvuro::setAudioPlaybackDeviceVolume(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceSet<vexortc::IAudioDeviceManager>(
      info, m_pDarEvuro, __FUNCTION__, &Napi::Value::IsNumber,
      VexoNodeDeviceParamW,
      [](vexortc::IAudioDeviceManager* devices, const Napi::CallbackInfo& in) {
        // Unsigned 32-bit: -1 becomes 4294967295.
        return devices->setAudioPlaybackDeviceVolume(
            in[0].As<Napi::Number>().Uint32Value());
      });
}

Napi::Value VexoDAREvuro::setAudioPlaybackDeviceMute(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceMuteSet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::setAudioPlaybackDeviceMute);
}

Napi::Value VexoDAREvuro::setAudioCaptureDeviceMute(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceMuteSet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::setAudioCaptureDeviceMute);
}

Napi::Value VexoDAREvuro::startAudioPlaybackDeviceTest(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceSet<vexortc::IAudioDeviceManager>(
      info, m_pDarEvuro, __FUNCTION__, &Napi::Value::IsString,
      VexoNodeDeviceParamE,
      [](vexortc::IAudioDeviceManager* devices, const Napi::CallbackInfo& in) {
        std::string path = in[0].As<Napi::String>().Utf8Value();
        // The interval's kind is not tested: a value that is not a number
        // leaves a pending JavaScript error and reads as 0.
        uint32_t interval = in[1].As<Napi::Number>().Uint32Value();
        return devices->startAudioPlaybackDeviceTest(
            path.c_str(), static_cast<int>(interval));
      });
}

Napi::Value VexoDAREvuro::setAudioCaptureDeviceVolume(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  vexortc::IAudioDeviceManager* devices = nullptr;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    // This method tests its argument before it fetches the manager.
    VexoNodeDeviceParamW(__FUNCTION__);
  } else if ((devices = VexoNodeAudioDevices(m_pDarEvuro, __FUNCTION__)) !=
             nullptr) {
    ret = devices->setAudioCaptureDeviceVolume(
        info[0].As<Napi::Number>().Uint32Value());
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopAudioPlaybackDeviceTest(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  vexortc::IAudioDeviceManager* devices =
      VexoNodeAudioDevices(m_pDarEvuro, __FUNCTION__);
  if (devices != nullptr)
    ret = devices->stopAudioPlaybackDeviceTest();
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::getAudioPlaybackDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceIdGet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::getAudioPlaybackDevice);
}

Napi::Value VexoDAREvuro::getAudioCaptureDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceIdGet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::getAudioCaptureDevice);
}

Napi::Value VexoDAREvuro::getVideoCaptureDevice(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceIdGet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IVideoDeviceManager::getVideoCaptureDevice);
}

Napi::Value VexoDAREvuro::enumerateAudioPlaybackDevices(
    const Napi::CallbackInfo& info) {
  const char* function = __FUNCTION__;
  return VexoNodeDeviceList(
      info, m_pDarEvuro, function,
      &vexortc::IAudioDeviceManager::enumerateAudioPlaybackDevices, true,
      [function]() {
        OMLog::Printf(kOMLogWarning, "%s(%d), audioDeviceCollection is nullptr",
                      function, __LINE__);
      });
}

Napi::Value VexoDAREvuro::enumerateAudioCaptureDevices(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceList(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::enumerateAudioCaptureDevices, false, []() {
        OMLog::Printf(
            kOMLogWarning,
            "getAudioRecordingDevices, audioDeviceCollection is nullptr");
      });
}

Napi::Value VexoDAREvuro::enumerateVideoCaptureDevices(
    const Napi::CallbackInfo& info) {
  const char* function = __FUNCTION__;
  return VexoNodeDeviceList(
      info, m_pDarEvuro, function,
      &vexortc::IVideoDeviceManager::enumerateVideoCaptureDevices, true,
      [function]() {
        OMLog::Printf(kOMLogWarning, "%s(%d), videoDeviceCollection is nullptr",
                      function, __LINE__);
      });
}

Napi::Value VexoDAREvuro::getAudioPlaybackDeviceVolume(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceVolumeGet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::getAudioPlaybackDeviceVolume);
}

Napi::Value VexoDAREvuro::getAudioCaptureDeviceVolume(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceVolumeGet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::getAudioCaptureDeviceVolume);
}

Napi::Value VexoDAREvuro::getAudioPlaybackDeviceMute(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceMuteGet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::getAudioPlaybackDeviceMute);
}

Napi::Value VexoDAREvuro::getAudioCaptureDeviceMute(
    const Napi::CallbackInfo& info) {
  return VexoNodeDeviceMuteGet(
      info, m_pDarEvuro, __FUNCTION__,
      &vexortc::IAudioDeviceManager::getAudioCaptureDeviceMute);
}

// Audio properties report and voice pitch.

Napi::Value VexoDAREvuro::enableAudioPropertiesReport(
    const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (m_pDarEvuro->getAudioDeviceManager() == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), audioDeviceManager is nullptr",
                  __FUNCTION__, __LINE__);
  } else if (!info[0].IsNumber() || !info[1].IsBoolean() ||
             !info[2].IsBoolean()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__);
  } else {
    vexortc::AudioPropertiesConfig config;
    config.interval = info[0].As<Napi::Number>().Int32Value();
    config.enable_spectrum = info[1].As<Napi::Boolean>().Value();
    config.enable_vad = info[2].As<Napi::Boolean>().Value();
    m_pDarEvuro->enableAudioPropertiesReport(config);
    ret = 0;
  }
  VEXO_NODE_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setLocalVoicePitch(const Napi::CallbackInfo& info) {
  VEXO_NODE_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_NODE_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    OMLog::Printf(kOMLogError, "Param Invalid: %s(%d)", __FUNCTION__, __LINE__);
  } else {
    m_pDarEvuro->setLocalVoicePitch(info[0].As<Napi::Number>().Int32Value());
    ret = 0;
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

// Engine events. Each handler copies its arguments, writes the warning while
// the engine is being destroyed (the event is still queued) and queues one
// closure; the closure builds the event object on the JavaScript thread.

void VexoDAREvuro::onWarning(int warn) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  int status = QueueToJavaScript([warn](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onWarning, +callback");
    VexoEventObject event(env, "onWarning");
    VexoSetNumber(event.data(), "code", warn);
    OMLog::Printf(kOMLogInfo, "onWarning, callback, warn: %d", warn);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onWarning, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onError(int err) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  int status = QueueToJavaScript([err](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onError, +callback");
    VexoEventObject event(env, "onError");
    VexoSetNumber(event.data(), "code", err);
    OMLog::Printf(kOMLogInfo, "onError, callback, err: %d", err);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onError, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onLogReport(const char* log_type, const char* log_content) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string type = VexoNodeText(log_type);
  std::string content = VexoNodeText(log_content);
  QueueToJavaScript([type, content](Napi::Env env, Napi::Function cb) {
    VexoEventObject event(env, "onLogReport");
    VexoSetString(event.data(), "log_type", type);
    VexoSetString(event.data(), "log_content", content);
    event.Deliver(cb);
  });
}

void VexoDAREvuro::onConnectionStateChanged(vexortc::ConnectionState state) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  double value = VexoNodeUnsigned(state);
  int status = QueueToJavaScript([value](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onConnectionStateChanged, +callback");
    VexoEventObject event(env, "onConnectionStateChanged");
    VexoSetNumber(event.data(), "state", value);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onConnectionStateChanged, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onNetworkTypeChanged(vexortc::NetworkType type) {
  int value = static_cast<int>(type);
  OMLog::Printf(kOMLogInfo, "VexoDAREvuro::onNetworkTypeChanged type=%d",
                value);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([value](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onNetworkTypeChanged, +callback");
    VexoEventObject event(env, "onNetworkTypeChanged");
    VexoSetNumber(event.data(), "type", value);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[onNetworkTypeChanged], -callback");
  });
}

void VexoDAREvuro::onSimulcastSubscribeFallback(
    const vexortc::RemoteStreamSwitch& event_info) {
  std::string uid = VexoNodeText(event_info.uid);
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onSimulcastSubscribeFallback  uid = %s",
                uid.c_str());
  WarnIfDestroying(__FUNCTION__, __LINE__);
  bool is_screen = event_info.is_screen;
  int before_index = event_info.before_video_index;
  int after_index = event_info.after_video_index;
  bool before_enable = event_info.before_enable;
  bool after_enable = event_info.after_enable;
  int reason = event_info.reason;
  QueueToJavaScript([uid, is_screen, before_index, after_index, before_enable,
                     after_enable, reason](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "[onSimulcastSubscribeFallback], +callback");
    VexoEventObject event(env, "onSimulcastSubscribeFallback");
    Napi::Object fields = event.data();
    VexoSetString(fields, "uid", uid);
    VexoSetBool(fields, "is_screen", is_screen);
    VexoSetNumber(fields, "before_video_index", before_index);
    VexoSetNumber(fields, "after_video_index", after_index);
    VexoSetBool(fields, "before_enable", before_enable);
    VexoSetBool(fields, "after_enable", after_enable);
    VexoSetNumber(fields, "reason", reason);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[onSimulcastSubscribeFallback], -callback");
  });
}

void VexoDAREvuro::onPerformanceAlarms(vexortc::PerformanceAlarmMode mode,
                                       const char* room_id,
                                       vexortc::PerformanceAlarmReason reason,
                                       const vexortc::SourceWantedData& data) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  double mode_value = VexoNodeUnsigned(mode);
  double reason_value = VexoNodeUnsigned(reason);
  std::string room = VexoNodeText(room_id);
  int width = data.width;
  int height = data.height;
  int frame_rate = data.frame_rate;
  QueueToJavaScript([mode_value, room, reason_value, width, height, frame_rate](
                        Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onPerformanceAlarms, +callback");
    VexoEventObject event(env, "onPerformanceAlarms");
    Napi::Object fields = event.data();
    VexoSetNumber(fields, "mode", mode_value);
    VexoSetString(fields, "room_id", room);
    VexoSetNumber(fields, "reason", reason_value);
    Napi::Object wanted = Napi::Object::New(env);
    VexoSetNumber(wanted, "width", width);
    VexoSetNumber(wanted, "height", height);
    VexoSetNumber(wanted, "frame_rate", frame_rate);
    VexoSetObject(fields, "data", wanted);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[onPerformanceAlarms], -callback");
  });
}

void VexoDAREvuro::onSysStats(const vexortc::SysStats& stats) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  vexortc::SysStats copy = stats;
  QueueToJavaScript([copy](Napi::Env env, Napi::Function cb) {
    VexoEventObject event(env, "onSysStats");
    Napi::Object fields = event.data();
    VexoSetNumber(fields, "cpu_cores", copy.cpu_cores);
    VexoSetNumber(fields, "cpu_app_usage", copy.cpu_app_usage);
    VexoSetNumber(fields, "cpu_total_usage", copy.cpu_total_usage);
    VexoSetNumber(fields, "memory_usage", copy.memory_usage);
    VexoSetNumber(fields, "full_memory", static_cast<double>(copy.full_memory));
    VexoSetNumber(fields, "total_memory_usage",
                  static_cast<double>(copy.total_memory_usage));
    VexoSetNumber(fields, "free_memory", static_cast<double>(copy.free_memory));
    VexoSetNumber(fields, "memory_ratio", copy.memory_ratio);
    VexoSetNumber(fields, "total_memory_ratio", copy.total_memory_ratio);
    event.Deliver(cb);
  });
}

void VexoDAREvuro::onNetworkDetectionResult(
    vexortc::NetworkDetectionLinkType type,
    vexortc::NetworkQuality quality,
    int rtt,
    double lost_rate,
    int bitrate,
    int jitter) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  double type_value = VexoNodeUnsigned(type);
  double quality_value = VexoNodeUnsigned(quality);
  QueueToJavaScript([type_value, quality_value, rtt, lost_rate, bitrate,
                     jitter](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogDebug, "onNetworkDetectionResult, +callback");
    VexoEventObject event(env, "onNetworkDetectionResult");
    Napi::Object fields = event.data();
    VexoSetNumber(fields, "type", type_value);
    VexoSetNumber(fields, "quality", quality_value);
    VexoSetNumber(fields, "rtt", rtt);
    VexoSetNumber(fields, "lost_rate", lost_rate);
    VexoSetNumber(fields, "bit_rate", bitrate);
    VexoSetNumber(fields, "jitter", jitter);
    event.Deliver(cb);
    OMLog::Printf(kOMLogDebug, "[onNetworkDetectionResult], -callback");
  });
}

void VexoDAREvuro::onNetworkDetectionStopped(
    vexortc::NetworkDetectionStopReason reason) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  double value = VexoNodeUnsigned(reason);
  QueueToJavaScript([value](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onNetworkDetectionStopped, +callback");
    VexoEventObject event(env, "onNetworkDetectionStopped");
    VexoSetNumber(event.data(), "reason", value);
    event.Deliver(cb);
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onAudioMixingStateChanged(int mix_id,
                                             vexortc::AudioMixingState state,
                                             vexortc::AudioMixingError error) {
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onAudioMixingStateChanged mix_id=%d state=%d "
                "error = %d",
                mix_id, static_cast<int>(state), static_cast<int>(error));
  WarnIfDestroying(__FUNCTION__, __LINE__);
  // Neither enumeration has negative members: both arrive unsigned.
  double state_value = VexoNodeUnsigned(state);
  double error_value = VexoNodeUnsigned(error);
  QueueToJavaScript(
      [mix_id, state_value, error_value](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogInfo, "onAudioMixingStateChanged, +callback");
        VexoEventObject event(env, "onAudioMixingStateChanged");
        VexoSetNumber(event.data(), "mix_id", mix_id);
        VexoSetNumber(event.data(), "state", state_value);
        VexoSetNumber(event.data(), "error", error_value);
        event.Deliver(cb);
        OMLog::Printf(kOMLogInfo, "[onAudioMixingStateChanged], -callback");
      });
}

void VexoDAREvuro::onAudioMixingPlayingProgress(int mix_id, int64_t progress) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  // Signed 64-bit: exact up to 2^53 in magnitude, nearest double beyond.
  double position = static_cast<double>(progress);
  QueueToJavaScript([mix_id, position](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onAudioMixingPlayingProgress, +callback");
    VexoEventObject event(env, "onAudioMixingPlayingProgress");
    // The position is set first, although it is the second argument.
    VexoSetNumber(event.data(), "progress", position);
    VexoSetNumber(event.data(), "mix_id", mix_id);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onAudioMixingPlayingProgress, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onAudioDeviceStateChanged(
    const char* device_id,
    vexortc::RTCAudioDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string id = VexoNodeText(device_id);
  // The audio device type has negative members: it arrives signed; the state
  // and the error have none and arrive unsigned.
  double type = static_cast<int>(device_type);
  double state = VexoNodeUnsigned(device_state);
  double error = VexoNodeUnsigned(device_error);
  QueueToJavaScript([id, type, state, error](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogDebug, "onAudioDeviceStateChanged, +callback");
    VexoEventObject event(env, "onAudioDeviceStateChanged");
    VexoSetString(event.data(), "device_id", id);
    VexoSetNumber(event.data(), "device_type", type);
    VexoSetNumber(event.data(), "device_state", state);
    VexoSetNumber(event.data(), "device_error", error);
    event.Deliver(cb);
    OMLog::Printf(kOMLogDebug, "[onAudioDeviceStateChanged], -callback");
  });
}

void VexoDAREvuro::onVideoDeviceStateChanged(
    const char* device_id,
    vexortc::DAREvuroDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string id = VexoNodeText(device_id);
  double type = VexoNodeUnsigned(device_type);
  double state = VexoNodeUnsigned(device_state);
  double error = VexoNodeUnsigned(device_error);
  QueueToJavaScript([id, type, state, error](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogDebug, "onVideoDeviceStateChanged, +callback");
    VexoEventObject event(env, "onVideoDeviceStateChanged");
    VexoSetString(event.data(), "device_id", id);
    VexoSetNumber(event.data(), "device_type", type);
    VexoSetNumber(event.data(), "device_state", state);
    VexoSetNumber(event.data(), "device_error", error);
    event.Deliver(cb);
    OMLog::Printf(kOMLogDebug, "[onVideoDeviceStateChanged], -callback");
  });
}

void VexoDAREvuro::onAudioPlaybackDeviceTestVolume(int volume) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([volume](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onAudioPlaybackDeviceTestVolume, +callback");
    VexoEventObject event(env, "onAudioPlaybackDeviceTestVolume");
    VexoSetNumber(event.data(), "volume", volume);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo,
                  "onAudioPlaybackDeviceTestVolume: volume %d, -callback",
                  volume);
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onEchoTestResult(vexortc::EchoTestResult result) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  double value = VexoNodeUnsigned(result);
  QueueToJavaScript([value](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onEchoTestResult, +callback");
    VexoEventObject event(env, "onEchoTestResult");
    VexoSetNumber(event.data(), "result", value);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onEchoTestResult: result %d, -callback",
                  static_cast<int>(value));
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

// The speech recognition events: node/addon/darevuro_recording_methods.cc.

// Frames.

void VexoDAREvuro::processVideoFrame(vexortc::IVideoFrame* frame,
                                     const char* event,
                                     const char* channel_id,
                                     const char* user_id) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  if (frame == nullptr)
    return;
  frame->toI420();
  vexortc::IVideoFrame* copy = frame->copy();
  if (copy == nullptr)
    return;
  std::string channel = VexoNodeText(channel_id);
  std::string user = VexoNodeText(user_id);
  std::string stream =
      strcmp(event, "onPublicStreamVideoFrame") == 0 ? channel : std::string();
  std::string source = VexoFrameSource(event, channel, user);
  QueueFrame(source, event, 1, kVexoVideoFramesPerSource,
             std::make_unique<VexoVideoFrameEvent>(copy, event, channel, user,
                                                   stream));
}

void VexoDAREvuro::processAudioFrame(const vexortc::IAudioFrame& frame,
                                     const char* event) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  const uint8_t* data = frame.data();
  int size = frame.dataSize();
  std::vector<uint8_t> samples;
  if (data != nullptr && size > 0)
    samples.assign(data, data + size);
  // The block's length in time (16-bit interleaved samples) is its weight
  // in the half second a source may hold.
  int64_t weight = kVexoAudioBlockUs;
  int rate = frame.sampleRate();
  int channels = frame.channel();
  if (rate > 0 && channels > 0 && !samples.empty()) {
    int64_t per_channel = static_cast<int64_t>(samples.size()) / 2 / channels;
    weight = per_channel * 1000000 / rate;
  }
  if (weight < 1)
    weight = 1;
  QueueFrame(
      VexoFrameSource(event, std::string(), std::string()), event, weight,
      kVexoAudioPendingUs,
      std::make_unique<VexoAudioFrameEvent>(event, frame, std::move(samples)));
}

bool VexoDAREvuro::onLocalScreenFrame(vexortc::IVideoFrame* frame) {
  processVideoFrame(frame, "onLocalScreenFrame", nullptr, nullptr);
  return false;
}

bool VexoDAREvuro::onLocalVideoFrame(vexortc::IVideoFrame* frame) {
  processVideoFrame(frame, "onLocalVideoFrame", nullptr, nullptr);
  return false;
}

bool VexoDAREvuro::onRemoteScreenFrame(const char* room_id,
                                       const char* user_id,
                                       vexortc::IVideoFrame* frame) {
  processVideoFrame(frame, "onRemoteScreenFrame", room_id, user_id);
  return false;
}

bool VexoDAREvuro::onRemoteVideoFrame(const char* room_id,
                                      const char* user_id,
                                      vexortc::IVideoFrame* frame) {
  processVideoFrame(frame, "onRemoteVideoFrame", room_id, user_id);
  return false;
}

bool VexoDAREvuro::onMergeFrame(const char* room_id,
                                const char* user_id,
                                vexortc::IVideoFrame* frame) {
  (void)room_id, (void)user_id, (void)frame;
  return false;
}

bool VexoDAREvuro::onPublicStreamVideoFrame(const char* stream_id,
                                            vexortc::IVideoFrame* frame) {
  processVideoFrame(frame, "onPublicStreamVideoFrame", stream_id, stream_id);
  return false;
}

void VexoDAREvuro::onStreamMixingVideoFrame(const char* task_id,
                                            vexortc::IVideoFrame* frame) {
  (void)task_id;
  processVideoFrame(frame, "onStreamMixingVideoFrame", nullptr, nullptr);
}

// onStreamMixingEvent: node/addon/darevuro_transcoding_methods.cc.

void VexoDAREvuro::onRecordAudioFrame(const vexortc::IAudioFrame& audio_frame) {
  processAudioFrame(audio_frame, "OnRecordAudioFrame");
}

void VexoDAREvuro::onPlaybackAudioFrame(
    const vexortc::IAudioFrame& audio_frame) {
  processAudioFrame(audio_frame, "OnPlaybackAudioFrame");
}

void VexoDAREvuro::onRemoteUserAudioFrame(
    const vexortc::RemoteStreamKey& stream_info,
    const vexortc::IAudioFrame& audio_frame) {
  (void)stream_info;
  processAudioFrame(audio_frame, "onRemoteUserAudioFrame");
}

void VexoDAREvuro::onMixedAudioFrame(const vexortc::IAudioFrame& audio_frame) {
  processAudioFrame(audio_frame, "OnMixedAudioFrame");
}

void VexoDAREvuro::onRecordScreenAudioFrame(
    const vexortc::IAudioFrame& audio_frame) {
  processAudioFrame(audio_frame, "onRecordScreenAudioFrame");
}

// onStreamPushEvent: node/addon/darevuro_public_stream_methods.cc.
