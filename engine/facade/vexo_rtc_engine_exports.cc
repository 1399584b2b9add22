// The C exports that switch and feed an engine. Each one with an engine
// argument tells the DAREvuro engine from a multi-room engine with
// IsDAREvuro and reaches the same kit operation (or public operation) of
// that engine.
#include <memory>
#include <string>

#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/audio_device_manager.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "engine/factory/engine_access_switches.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/video_kit_impl_base.h"
#include "stats/traces/telemetry_identity.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace vexo {
namespace engine_exports {

DAREvuroImpl* AsDAREvuro(void* engine) {
  return IsDAREvuro(engine) ? static_cast<DAREvuroImpl*>(
                                  static_cast<vexortc::IDAREvuro*>(engine))
                            : nullptr;
}

VexoRtcEngine* AsMultiRoom(void* engine) {
  return static_cast<VexoRtcEngine*>(static_cast<vexortc::IRtcEngine*>(engine));
}

// 0 unset, 1 active, 2 inactive, 3 background.
int32_t AppStateOf(const std::string& state) {
  if (state == "background")
    return 3;
  if (state == "inactive")
    return 2;
  if (state == "active")
    return 1;
  return 0;
}

}  // namespace engine_exports
}  // namespace vexo

int setEnv(int env) {
  (void)env;
  return -1;
}

void setDeviceId(const char* device_id) {
  (void)device_id;
}

void setAppState(void* engine, const char* state) {
  const std::string text = state ? state : "";
  if (!engine)
    return;
  std::shared_ptr<vexo::EngineContext> context =
      vexo::EngineContextRegistry::FindByComponent(vexo::kSlotEngine, engine);
  if (!context)
    return;
  vexo::EngineContextRef ref(context->engine_id());
  vexo::SetTelemetryAppState(ref, vexo::engine_exports::AppStateOf(text));
}

void setVideoSourceHWDeviceContext(void* engine, void* hw_context) {
  if (!engine)
    return;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    darevuro->video_kit()->SetVideoSourceHWDeviceContext(hw_context);
  else
    vexo::engine_exports::AsMultiRoom(engine)->setVideoSourceHWDeviceContext(
        hw_context);
}

int pushExternalVideoFrame(void* engine, vexortc::IVideoFrame* frame) {
  if (!engine) {
    // The frame is the engine's from the call on, refused or not.
    if (frame != nullptr)
      frame->release();
    return 0;
  }
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    return darevuro->pushExternalVideoFrame(frame);
  return vexo::engine_exports::AsMultiRoom(engine)->pushExternalVideoFrame(
      frame);
}

void registerRemoteEncodedAudioFrameObserver(
    void* engine,
    vexortc::IRemoteEncodedAudioFrameObserver* observer) {
  if (!engine)
    return;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    darevuro->audio_kit()->RegisterRemoteEncodedAudioFrameObserver(observer);
  else
    vexo::engine_exports::AsMultiRoom(engine)
        ->registerRemoteEncodedAudioFrameObserver(observer);
}

void registerRemoteEncodedVideoFrameObserver(
    void* engine,
    vexortc::IRemoteEncodedVideoFrameObserver* observer) {
  if (!engine)
    return;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    darevuro->registerRemoteEncodedVideoFrameObserver(observer);
  else
    vexo::engine_exports::AsMultiRoom(engine)
        ->registerRemoteEncodedVideoFrameObserver(observer);
}

void registerLocalEncodedAudioFrameObserver(
    void* engine,
    vexortc::ILocalEncodedAudioFrameObserver* observer) {
  if (!engine)
    return;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    darevuro->audio_kit()->RegisterLocalEncodedAudioFrameObserver(observer);
  else
    vexo::engine_exports::AsMultiRoom(engine)
        ->registerLocalEncodedAudioFrameObserver(observer);
}

void registerLocalEncodedVideoFrameObserver(
    void* engine,
    vexortc::ILocalEncodedVideoFrameObserver* observer) {
  if (!engine)
    return;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    darevuro->registerLocalEncodedVideoFrameObserver(observer);
  else
    vexo::engine_exports::AsMultiRoom(engine)
        ->registerLocalEncodedVideoFrameObserver(observer);
}

int pushExternalEncodedAudioFrame(void* engine,
                                  vexortc::IEncodedAudioFrame* frame) {
  if (!frame)
    return 0;
  if (engine) {
    if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
      darevuro->audio_kit()->PushExternalEncodedAudioFrame(frame);
    else
      vexo::engine_exports::AsMultiRoom(engine)->pushExternalEncodedAudioFrame(
          frame);
  }
  // The export owns the frame in every case; the kit copied what it needs.
  delete frame;
  return 0;
}

int pushExternalEncodedVideoFrame(void* engine,
                                  vexortc::IEncodedVideoFrame* frame) {
  if (!frame)
    return 0;
  if (engine) {
    if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
      darevuro->video_kit()->PushExternalEncodedVideoFrameOfMain(frame);
    else
      vexo::engine_exports::AsMultiRoom(engine)->pushExternalEncodedVideoFrame(
          frame);
  }
  frame->release();
  return 0;
}

void setupEngineMediaIo(void* engine, const void* media_io) {
  if (!engine)
    return;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    darevuro->engine_kit()->SetupEngineMediaIo(media_io);
  else
    vexo::engine_exports::AsMultiRoom(engine)->setupEngineMediaIo(media_io);
}

vexortc::IAudioDeviceManagerEx* createAudioDeviceManager(
    vexortc::IAudioDeviceEventHandler* handler) {
  return new vexo::AudioDeviceManagerExImpl(handler, nullptr);
}

int startPushStream(void* engine, int stream_type, const char* settings) {
  if (!engine)
    return -2;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    return darevuro->engine_kit()->StartPushStream(stream_type, settings);
  return vexo::engine_exports::AsMultiRoom(engine)->startPushStream(stream_type,
                                                                    settings);
}

void setCustomUserRole(void* engine, const char* role) {
  if (!engine || vexo::IsDAREvuro(engine))
    return;
  vexo::engine_exports::AsMultiRoom(engine)->setCustomUserRole(role);
}

void setEngineInternalEventHandler(
    void* engine,
    vexortc::IEngineInternalEventHandler* handler) {
  if (!engine)
    return;
  if (vexo::DAREvuroImpl* darevuro = vexo::engine_exports::AsDAREvuro(engine))
    darevuro->SetEngineInternalEventHandler(handler);
  else
    vexo::engine_exports::AsMultiRoom(engine)->setEngineInternalEventHandler(
        handler);
}

void setDefaultEnableQuicGetAccess() {
  vexo::SetDefaultEnableQuicGetAccess();
}

void setDefaultEnableKcpGetAccess() {
  vexo::SetDefaultEnableKcpGetAccess();
}

void setDefaultEnableKcpDataChannel() {
  vexo::SetDefaultEnableKcpDataChannel();
}
