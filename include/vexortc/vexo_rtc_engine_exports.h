// C exports that configure the process and feed an existing engine. Those
// that take an engine accept the engine of createDAREvuro and the engine of
// createRtcEngine alike; a null engine does nothing (see each function for
// its result then).
#ifndef VEXORTC_VEXO_RTC_ENGINE_EXPORTS_H_
#define VEXORTC_VEXO_RTC_ENGINE_EXPORTS_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_audio_device_manager.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexortc {

// Events about the engine's own workings, called on the engine's queue
// "rtc_internal_callback_thread", one at a time. Texts are valid only during
// the call. The handler stays valid while installed.
class IEngineInternalEventHandler {
 public:
  virtual ~IEngineInternalEventHandler() {}
  // Whether the peer connections share one ICE transport.
  virtual void onPeerConnectionICEMux(bool enabled) = 0;
  // The process's and the system's CPU use and the process's memory use,
  // as the engine's periodic system statistics measure them.
  virtual void onSystemInfoLog(double app_cpu_usage,
                               double total_cpu_usage,
                               double app_memory_usage) = 0;
  // The address of the signaling connection now in use; also called at
  // installation with the address known then.
  virtual void onSignalingAddrChanged(const char* address) = 0;
  // The configuration service address now in use; also called at
  // installation with the address known then.
  virtual void onConfigAddrChanged(const char* address) = 0;
  // The media server address now in use.
  virtual void onMediaServerAddrChanged(const char* address) = 0;
};

}  // namespace vexortc

// Does nothing; always -1.
VEXO_RTC_EXTERN_C VEXO_RTC_API int setEnv(int env);
// Does nothing.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setDeviceId(const char* device_id);
// "active", "inactive" or "background" (exactly; anything else, null
// included, means unset) into the engine's telemetry header.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setAppState(void* engine,
                                                const char* state);
// Refused on this platform, which makes no hardware device contexts: the
// pointer is neither kept nor used, and the engine log says so.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setVideoSourceHWDeviceContext(
    void* engine,
    void* hw_context);
// The engine's pushExternalVideoFrame result; 0 for a null engine. The
// frame belongs to the call either way: a null engine releases it.
VEXO_RTC_EXTERN_C VEXO_RTC_API int pushExternalVideoFrame(
    void* engine,
    vexortc::IVideoFrame* frame);
// The engine's registerRemoteEncodedAudioFrameObserver; null removes it.
VEXO_RTC_EXTERN_C VEXO_RTC_API void registerRemoteEncodedAudioFrameObserver(
    void* engine,
    vexortc::IRemoteEncodedAudioFrameObserver* observer);
// The engine's registerRemoteEncodedVideoFrameObserver; null removes it.
VEXO_RTC_EXTERN_C VEXO_RTC_API void registerRemoteEncodedVideoFrameObserver(
    void* engine,
    vexortc::IRemoteEncodedVideoFrameObserver* observer);
// The engine's registerLocalEncodedAudioFrameObserver; null removes it.
VEXO_RTC_EXTERN_C VEXO_RTC_API void registerLocalEncodedAudioFrameObserver(
    void* engine,
    vexortc::ILocalEncodedAudioFrameObserver* observer);
// The engine's registerLocalEncodedVideoFrameObserver; null removes it.
VEXO_RTC_EXTERN_C VEXO_RTC_API void registerLocalEncodedVideoFrameObserver(
    void* engine,
    vexortc::ILocalEncodedVideoFrameObserver* observer);
// Both take ownership of the frame (released in every case) and return 0.
VEXO_RTC_EXTERN_C VEXO_RTC_API int pushExternalEncodedAudioFrame(
    void* engine,
    vexortc::IEncodedAudioFrame* frame);
VEXO_RTC_EXTERN_C VEXO_RTC_API int pushExternalEncodedVideoFrame(
    void* engine,
    vexortc::IEncodedVideoFrame* frame);
// `media_io` points at four flag octets: audio encoding, video encoding,
// audio decoding, video decoding by the engine (0: the application encodes
// or decodes that media itself). Applied on the engine's worker queue; a
// null pointer is refused.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setupEngineMediaIo(void* engine,
                                                       const void* media_io);
// A device manager over the process-wide audio engine, without an engine
// object; `handler` (may be null) gets its tests' volumes and must outlive
// it. The caller ends it with release().
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IAudioDeviceManagerEx*
createAudioDeviceManager(vexortc::IAudioDeviceEventHandler* handler);
// The engine kit's result; -2 for a null engine.
VEXO_RTC_EXTERN_C VEXO_RTC_API int startPushStream(void* engine,
                                                   int stream_type,
                                                   const char* settings);
// Multi-room engines only; nothing on the DAREvuro engine.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setCustomUserRole(void* engine,
                                                      const char* role);
// Installs (null removes) the engine's internal event handler; returns
// once the handler is in place on its queue.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setEngineInternalEventHandler(
    void* engine,
    vexortc::IEngineInternalEventHandler* handler);
// Process-wide switches read when an engine's signaling starts: set them
// before creating the engines that should use them.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setDefaultEnableQuicGetAccess();
VEXO_RTC_EXTERN_C VEXO_RTC_API void setDefaultEnableKcpGetAccess();
// The data channel over KCP, read like the two above.
VEXO_RTC_EXTERN_C VEXO_RTC_API void setDefaultEnableKcpDataChannel();

// The older game engine: a createRtcEngine engine with game voice on top
// (team audio, send and receive modes, range by position). Arguments and
// ownership as createRtcEngine; null for a null `app_id` or `handler`.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IRtcEngine* createGameRtcEngine(
    const char* app_id,
    vexortc::IRtcEngineEventHandler* handler,
    const char* parameters);
// As createGameRtcEngine; takes the handler out of `*handler` and sets
// `*handler` to null on every call.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IRtcEngine* createGameRtcEngineWithPtr(
    const char* app_id,
    vexortc::IRtcEngineEventHandler** handler,
    const char* parameters);
// Stops and frees an engine of createGameRtcEngine; nothing for a pointer
// that is not a live engine.
VEXO_RTC_EXTERN_C VEXO_RTC_API void destroyGameRtcEngine(
    vexortc::IRtcEngine* engine);

// The game operations of an engine of createGameRtcEngine: 0 accepted, a
// negative code refused (nothing changes); -1 also for a null pointer or one
// that is not a live game engine.
// 0 normal mode, 1 game mode; refused while joined.
VEXO_RTC_EXTERN_C VEXO_RTC_API int32_t
GameRtcSetRtcMode(vexortc::IRtcEngine* engine, int32_t mode);
// Game mode only: 0 no audio sent, 1 teammates hear it, 2 teammates and
// the others whose receive rules admit it.
VEXO_RTC_EXTERN_C VEXO_RTC_API int32_t
GameRtcSetAudioSendMode(vexortc::IRtcEngine* engine, int32_t mode);
// Game mode only: 0 no remote audio, 1 teammates, 2 teammates and others.
VEXO_RTC_EXTERN_C VEXO_RTC_API int32_t
GameRtcSetAudioRecvMode(vexortc::IRtcEngine* engine, int32_t mode);
// Game mode only, before the join (-2 while joined); null is "".
VEXO_RTC_EXTERN_C VEXO_RTC_API int32_t
GameRtcSetTeamId(vexortc::IRtcEngine* engine, const char* team_id);
// Game mode with range audio on; `max_range` > 0 and >= `min_range`.
VEXO_RTC_EXTERN_C VEXO_RTC_API int32_t
GameRtcUpdateAudioRecvRange(vexortc::IRtcEngine* engine,
                            int32_t min_range,
                            int32_t max_range);
// Game mode with range audio on.
VEXO_RTC_EXTERN_C VEXO_RTC_API int32_t
GameRtcUpdateSelfPosition(vexortc::IRtcEngine* engine,
                          int32_t x,
                          int32_t y,
                          int32_t z);
// Game mode only; applies from the next range or position update.
VEXO_RTC_EXTERN_C VEXO_RTC_API int32_t
GameRtcEnableRangeAudio(vexortc::IRtcEngine* engine, bool enable);

#endif  // VEXORTC_VEXO_RTC_ENGINE_EXPORTS_H_
