// The engine's peer-connection component (slot 12): it owns the worker
// thread of the peer-connection layer (slot 38, made by the create hook),
// makes the media engine and the peer connection factory in the start hook
// (once the network thread, the signaling thread and the media manager
// exist) and keeps the factory's proxy. The room layer, the session mux and
// the kits reach the factory through GetFactory or the wrapper's own
// forwarding operations.
//
// Threads: every operation takes the wrapper's recursive mutex, held across
// the factory creation and the worker-thread calls. The hooks run on the
// component manager's queue; the rest on the callers' threads. All calls
// into the factory go through its proxy and so run on the signaling thread.
// The stop hook releases the factory before it stops the worker thread.
#ifndef PC_PEER_CONNECTION_PC_FACTORY_WRAPPER_H_
#define PC_PEER_CONNECTION_PC_FACTORY_WRAPPER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/engine/nbr_engine_event_observer.h"
#include "pc/api/peer_connection_factory_interface.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace nbr {
class NBRAudioFrameReceiver;
class NBRCustomPayloadCipher;
class NBRSdkMediaEngine;
class NBRTrackObserver;
}  // namespace nbr

namespace vexo {

// The session mux of slot 30 (room/session_mux/pc_session_mux.h).
class PCSessionMux;
class VexoAudioEngineImp;

// Media payload encryption handed to the factory: cipher code 0 none, 1 the
// application's custom handler, 2 to 5 the built-in ciphers (36-octet key).
struct EncryptionSettings {
  std::vector<uint8_t> key;
  int cipher = 0;
  bool custom_handler = false;
};

// The media configuration: the engine's server configuration text when it
// is a JSON object, else empty.
class MediaConfigHolder {
 public:
  explicit MediaConfigHolder(const EngineContextRef& engine);
  std::string text;

 private:
  EngineContextRef engine_;
};

// What the start hook reads from the engine's properties.
struct PCFactoryWrapperSettings {
  bool screen_cast_p2p = false;         // property 37
  bool media_log_file_enabled = false;  // property 15
  int32_t report_app_memory = -1;       // property 47
  std::string device_id;                // property 2
  int32_t env = 2;                      // property 0
  std::string room_key;                 // property 22
};

class PCFactoryWrapper : public NBREngineEventObserver {
 public:
  // Makes the receiver of a remote audio stream's decoded audio for the
  // engine (stream id, screen flag); null for none. The engine layer, which
  // this library cannot reach, installs it once per process; each media
  // engine made afterwards hands its new audio receive tracks to it.
  using AudioFrameReceiverMaker =
      std::function<std::shared_ptr<nbr::NBRAudioFrameReceiver>(
          const EngineContextRef& engine,
          const std::string& stream_id,
          bool screen)>;
  // An empty maker removes it.
  static void SetAudioFrameReceiverMaker(AudioFrameReceiverMaker maker);
  // Makes the engine's bridge from the media engine's custom payload
  // encryption to the application's handler; installed by the engine layer
  // like the receiver maker. Each factory made afterwards gets one, which the
  // wrapper keeps until it is destroyed. An empty maker removes it.
  using PayloadCipherMaker =
      std::function<std::shared_ptr<nbr::NBRCustomPayloadCipher>(
          const EngineContextRef& engine)>;
  static void SetPayloadCipherMaker(PayloadCipherMaker maker);

  explicit PCFactoryWrapper(const EngineContextRef& engine);
  ~PCFactoryWrapper() override;

  PeerConnectionFactoryInterface* GetFactory();
  // Takes a reference to the new factory and releases the old one.
  void SetFactory(PeerConnectionFactoryInterface* factory);
  // Nothing when a factory exists. Starts the signaling thread when given.
  void CreateFactory(rtc::Thread* network_thread,
                     rtc::Thread* signaling_thread,
                     rtc::Thread* worker_thread,
                     std::weak_ptr<void> observer_registry,
                     const PCFactoryWrapperSettings& settings);
  // Resets the audio engine's playback and record volume options, then
  // releases the factory (and so the media engine) and the configuration.
  void DestroyFactory();
  // "networkThreadPriority" of the JSON text, 1 to 5 (else 2), applied once
  // per change while a network thread is stored.
  void SetNetworkThreadPriority(const std::string& media_config);
  int32_t network_thread_priority();
  void SetChannelProfileClientRole(int32_t profile, int32_t role);
  void SetClientMinJbDelay(int32_t ms);
  // -1 without a factory.
  int32_t set_encryption_options(const nbr::NBREncryptionOptions& options);
  void SetEnableScreenCastP2P(bool enable);
  void SetMediaConfigText(const std::string& text);
  std::string media_config_text();
  // Sends the text ("joinRoom" when from_join_room, else
  // "updateAudioConfig") to the factory; the kept text is emptied when it
  // is not a JSON object.
  void UpdateAudioConfig(const std::string& text, bool from_join_room);
  // Stores the observer in the media engine; null removes it.
  void RegisterNBRTrackObserver(nbr::NBRTrackObserver* observer);
  // 0, or -1 without media engine or worker thread.
  int32_t UpdateLocalNetworkQuality(int32_t tx, int32_t rx);
  int32_t UpdateBandwidthConfig(int32_t ex_low, int32_t low, int32_t addition);
  std::string GetAppId();
  void SetAppId(const std::string& app_id);
  void SetSharedObject(std::shared_ptr<void> object);
  std::shared_ptr<void> GetSharedObject();
  nbr::NBRSdkMediaEngine* media_engine();
  // Keeps the engine's thread objects alive while the wrapper uses them: a
  // holder that outlives the stop hook must not reach freed threads.
  void KeepThreads(std::vector<std::shared_ptr<void>> holders);

  // Keeps the settings and hands them to the factory when one exists; -1
  // while the wrapper holds no factory.
  int SetEncryptInfo(const EncryptionSettings& settings);
  // The settings last given.
  EncryptionSettings encrypt_info();
  // True once a factory exists.
  bool factory_created() const { return factory_created_.load(); }
  // The session mux that follows the engine's tracks.
  void SetTrackObserver(std::weak_ptr<PCSessionMux> observer);
  std::shared_ptr<PCSessionMux> track_observer();

  // Event reports of the media engine, each written as one telemetry event
  // of the wrapper's engine: an audio device event as
  // "AudioDeviceEventMessage", a resource (model) download as
  // "RtcResourceDownloadMessage".
  void OnEngineEvent(const std::string& category,
                     int32_t code,
                     const std::string& message,
                     const std::string& event_name) override;
  void OnModelDownloaderEvent(const std::string& model_name,
                              int32_t status,
                              const std::string& path) override;

 private:
  std::recursive_mutex mutex_;
  rtc::Thread* signaling_thread_ = nullptr;
  rtc::Thread* network_thread_ = nullptr;
  rtc::Thread* worker_thread_ = nullptr;
  std::string app_id_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  std::unique_ptr<MediaConfigHolder> media_config_;
  std::shared_ptr<void> shared_object_;
  EngineContextRef engine_;
  // The engine's audio engine (slot 13), taken at construction; empty when
  // the engine has none.
  std::shared_ptr<VexoAudioEngineImp> audio_engine_;
  int32_t network_thread_priority_ = 2;
  nbr::NBRSdkMediaEngine* sdk_nbr_media_engine_ = nullptr;
  std::atomic<bool> factory_created_{false};
  EncryptionSettings encrypt_info_;
  std::weak_ptr<PCSessionMux> track_observer_;
  // The payload ciphers handed to the media engines made here; kept until
  // the wrapper is destroyed, after its factory.
  std::vector<std::shared_ptr<nbr::NBRCustomPayloadCipher>> payload_ciphers_;
  // Released after the factory (declared last).
  std::vector<std::shared_ptr<void>> thread_holders_;
};

// The report functions of the media engine's events: an
// "AudioDeviceEventMessage" (ReportAudioDeviceEvent with the text, the code
// and the event name) and an "RtcResourceDownloadMessage"
// (ReportRtcResourceDownload with the resource name, success flag (status
// 0), no version or hash, the local path as message and the status).
// Nothing without a log report.
void ReportMediaEngineEvent(const EngineContextRef& engine,
                            int32_t code,
                            const std::string& message,
                            const std::string& event_name);
void ReportMediaEngineEvent(const EngineContextRef& engine,
                            const std::string& resource_name,
                            int32_t status,
                            const std::string& path);

void CreatePCFactoryWrapperComponent(const EngineContextRef& engine);
// The wrapper of slot 12; empty when absent.
std::weak_ptr<PCFactoryWrapper> GetPCFactoryWrapper(
    const EngineContextRef& engine);
// `option37` is engine property 37, given to the factory once it exists;
// the other settings are read from the engine's properties.
void StartPCFactoryWrapperComponent(const EngineContextRef& engine,
                                    bool option37);
void StartPCFactoryWrapperComponent(const EngineContextRef& engine,
                                    const PCFactoryWrapperSettings& settings);
void StopPCFactoryWrapperComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_PC_FACTORY_WRAPPER_H_
