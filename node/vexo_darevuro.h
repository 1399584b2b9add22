// The native class of the JavaScript class "VexoDAREvuro" (exported as
// "zolvanVideo"): the JavaScript face of the process's one engine object.
//
// Threads: the constructor, the destructor and every JavaScript method run
// on the JavaScript thread. The engine calls the handler and observer
// operations on its own threads; they reach JavaScript only through the
// thread-safe function "VexoDAREvuroCallback", which the object swaps and
// releases under `callback_lock_` (the only state those threads share with
// the JavaScript thread, besides the atomic destroying flag).
//
// Lifetime: from a successful createDAREvuro until destroyDAREvuro the object
// holds a strong reference to its own JavaScript object, so the engine never
// calls an object that was collected. The destructor clears `single` when it
// names this object, and an object that still holds the engine when it is
// destroyed (teardown of the JavaScript environment) first tears the engine
// down as destroyDAREvuro does.
#ifndef NODE_VEXO_DAREVURO_H_
#define NODE_VEXO_DAREVURO_H_

#include <napi.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "node/vexo_method_tables.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_media_defines.h"

#define VEXO_NODE_DECLARE_VOID(name) void name(const Napi::CallbackInfo& info);
#define VEXO_NODE_DECLARE_VALUE(name) \
  Napi::Value name(const Napi::CallbackInfo& info);
#define VEXO_NODE_DECLARE_BUILT VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Number VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_String VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Array VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Object VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Boolean VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE(name, kind) VEXO_NODE_DECLARE_##kind(name)

class VexoDAREvuro : public Napi::ObjectWrap<VexoDAREvuro>,
                     public vexortc::IDAREvuroEventHandler,
                     public vexortc::IRTCASREngineEventHandler,
                     public vexortc::IVideoFrameObserver,
                     public vexortc::ITranscoderObserver,
                     public vexortc::IAudioFrameObserver,
                     public vexortc::IPushSingleStreamToCDNObserver {
 public:
  // Defines the JavaScript class "VexoDAREvuro" with its 126 methods in the
  // order of VEXO_DAREVURO_METHODS.
  static Napi::Function DefineJsClass(Napi::Env env);

  // The JavaScript constructor (no argument is read): binds to `this`,
  // starts without engine and stores the object in `single`.
  explicit VexoDAREvuro(const Napi::CallbackInfo& info);
  ~VexoDAREvuro() override;

  // `single`, or null when no video object exists (then there is no engine
  // either).
  static VexoDAREvuro* getInstance(const Napi::CallbackInfo& info);

  // Module functions, exported without a function name of their own.
  // stTest1(): writes its entry and exit lines, returns the number 0.
  static Napi::Value stTest1(const Napi::CallbackInfo& info);
  // getSDKVersion(): the framework's version text as a string.
  static Napi::Value getSDKVersion(const Napi::CallbackInfo& info);
  // getCurrentProcessId(): the decimal process id as a string.
  static Napi::Value getCurrentProcessId(const Napi::CallbackInfo& info);
  // getErrorDescription(code: number): the framework's English text of the
  // error code ("No description." for unknown codes); the empty string when
  // the argument is not a number.
  static Napi::Value getErrorDescription(const Napi::CallbackInfo& info);

  // The JavaScript methods, one member of the same name each. The built ones:
  // test1(): writes "test1", returns undefined.
  // createDAREvuro(app_id: string, log_dir: string, callback: function,
  //   parameters: string): creates (or joins) the engine and opens the log
  //   file "<log_dir or getDocPath()>/<local time>-node.log": 0, or -1 for
  //   app_id or log_dir not strings or when the engine cannot be built. A
  //   callback that is not a function raises a JavaScript exception.
  // destroyDAREvuro(): tears the engine down and closes the log: 0, or -1
  //   without an engine.
  // setBusinessId(business_id: string): 0, or -1 without an engine or for an
  //   argument that is not a string.
  // startNetworkDetection(uplink: boolean, uplink_kbps: number,
  //   downlink: boolean, downlink_kbps: number): the engine's start result,
  //   -1 without an engine or for arguments of the wrong kind.
  // stopNetworkDetection(): 0, or -1 without an engine.
  // feedback(options: number[], description: string): options 0 and 1 to 12
  //   become the problem bits 0 and 1 << (k - 1), others are skipped; the
  //   engine's result, -1 without an engine or when options is not an array.
  // setRuntimeParameters(parameters: string): 0, or -1 without an engine or
  //   when the argument is not a string.
  // setRemoteUserPriority(room_id: string, user_id: string, priority:
  //   number): the engine's result, -1 without an engine or for arguments of
  //   the wrong kind.
  // The others answer through the not-available helper (node/not_available.h).
  VEXO_DAREVURO_METHODS(VEXO_NODE_DECLARE)

  // The process-wide pointer to the most recently constructed video object,
  // cleared when that object is destroyed.
  static VexoDAREvuro* single;
  // Left empty and never released (suppress-destruct).
  static Napi::FunctionReference constructor;

  // The engine; null without one. Not owned: released only through the
  // export destroyDAREvuro.
  vexortc::IDAREvuro* m_pDarEvuro = nullptr;

  // Engine side, on engine threads. Events and frames are not handed to
  // JavaScript yet.
  void onSuccess() override;
  void onMessage(const char* message) override;
  void onError(int error_code, const char* error_message) override;
  bool onLocalScreenFrame(vexortc::IVideoFrame* frame) override;
  bool onLocalVideoFrame(vexortc::IVideoFrame* frame) override;
  bool onRemoteScreenFrame(const char* room_id,
                           const char* user_id,
                           vexortc::IVideoFrame* frame) override;
  bool onRemoteVideoFrame(const char* room_id,
                          const char* user_id,
                          vexortc::IVideoFrame* frame) override;
  bool onMergeFrame(const char* room_id,
                    const char* user_id,
                    vexortc::IVideoFrame* frame) override;
  void onStreamMixingEvent(vexortc::StreamMixingEvent event,
                           const char* task_id,
                           vexortc::StreamMixingErrorCode error,
                           vexortc::StreamMixingType mix_type) override;
  void onRecordAudioFrame(const vexortc::IAudioFrame& audio_frame) override;
  void onPlaybackAudioFrame(const vexortc::IAudioFrame& audio_frame) override;
  void onRemoteUserAudioFrame(const vexortc::RemoteStreamKey& stream_info,
                              const vexortc::IAudioFrame& audio_frame) override;
  void onMixedAudioFrame(const vexortc::IAudioFrame& audio_frame) override;
  void onRecordScreenAudioFrame(
      const vexortc::IAudioFrame& audio_frame) override;
  void onStreamPushEvent(vexortc::SingleStreamPushEvent event,
                         const char* task_id,
                         int error) override;

  // Hands `deliver` to the JavaScript thread through the callback function,
  // where it runs with the environment and the application's callback. Any
  // thread. False, with `deliver` dropped, when there is no callback
  // function or Node-API refuses the call.
  bool QueueToJavaScript(
      std::function<void(Napi::Env, Napi::Function)> deliver);

 private:
  // Replaces the callback function with `next` (empty for none) and
  // releases the one it replaces, outside the lock.
  void SwapCallback(Napi::ThreadSafeFunction next);
  // What destroyDAREvuro does once the engine test passed: destroys the
  // engine and detaches every video object that holds it. The callback
  // functions are released unless the environment is being torn down
  // (Node-API then finalises them itself).
  void TearDownEngine(const char* caller, bool release_callbacks);
  // Detaches this object from the engine after the engine is gone.
  void DetachFromEngine(bool release_callback);

  std::mutex callback_lock_;
  Napi::ThreadSafeFunction callback_;  // Guarded by callback_lock_.
  bool has_callback_ = false;          // Guarded by callback_lock_.
  std::atomic<bool> destroying_{false};
  std::string log_dir_;
  // Whether this object holds the strong reference to its JavaScript object.
  bool pinned_ = false;
};

#endif  // NODE_VEXO_DAREVURO_H_
