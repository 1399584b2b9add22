// The engine's frame and data observer registry: where the media side
// (capture, encoding, decoding, the audio engine, payload encryption) meets
// the observers and handlers the application registers. One per engine,
// owned by the media manager.
//
// Each observer kind has its own writer-preferring gate: a delivery holds the
// reader side while it calls the application, a registration takes the
// writer side, so when a registration returns no delivery uses the previous
// observer any more and the caller may destroy it. Deliveries of different
// kinds never wait for each other. A registration made on a thread that is
// inside a delivery of the same kind would wait for itself: it is refused
// with a warning instead. Nothing here posts work or creates threads; every
// operation runs to completion on its caller's thread.
#ifndef ENGINE_FRAMES_RTC_FRAME_DATA_OBSERVER_H_
#define ENGINE_FRAMES_RTC_FRAME_DATA_OBSERVER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/frames/audio_frame_callback_log.h"
#include "engine/frames/encoded_video_source_adapter.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace vexo {

// Observer kinds, one gate each.
enum ObserverKind : int {
  kObserverMetadata = 0,
  kObserverVideoFrame = 1,
  kObserverLocalEncodedVideo = 2,
  kObserverLocalEncodedAudio = 3,
  kObserverRemoteEncodedVideo = 4,
  kObserverRemoteEncodedAudio = 5,
  kObserverRecordingVideo = 6,
  kObserverRemoteAudio = 7,
  kObserverAudioFrame = 8,
  kObserverEncryptHandler = 9,
  kObserverExternalEncoderEvents = 10,
};

// Remote encoded audio, with the stream id the engine knows it by.
class IAudioStreamObserver {
 public:
  virtual ~IAudioStreamObserver() = default;
  virtual void onRemoteEncodedAudioFrame(
      const std::string& stream_id,
      const vexortc::IEncodedAudioFrame& frame,
      const vexortc::RemoteStreamKey& key) = 0;
};

// The local recording's view of local encoded video.
class IRecordingVideoObserver {
 public:
  virtual ~IRecordingVideoObserver() = default;
  virtual void OnRecordingVideoFrame(
      int stream_index,
      const vexortc::IEncodedVideoFrame& frame) = 0;
};

// What the audio engine holds of the registry.
class IAudioFrameTap {
 public:
  virtual ~IAudioFrameTap() = default;
  virtual void OnRecordAudioFrame(const vexortc::IAudioFrame& frame) = 0;
  virtual void OnPlaybackAudioFrame(const vexortc::IAudioFrame& frame) = 0;
  virtual void OnRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                                      const vexortc::IAudioFrame& frame) = 0;
  virtual void OnMixedAudioFrame(const vexortc::IAudioFrame& frame) = 0;
  virtual void OnRecordScreenAudioFrame(const vexortc::IAudioFrame& frame) = 0;
  // The statistics the audio tracks ask of the tap: frames per second handed
  // to the application's observer of the recorded (main or screen) audio and
  // of one remote user's audio. A tap that counts nothing leaves the figure.
  virtual void GetRecordAudioFrameRate(bool screen, int32_t* frame_rate) {
    (void)screen;
    (void)frame_rate;
  }
  virtual void GetRemoteUserAudioFrameRate(const vexortc::RemoteStreamKey& key,
                                           int32_t* frame_rate) {
    (void)key;
    (void)frame_rate;
  }
};

// What the video send path holds to collect metadata.
class IMetadataSource {
 public:
  virtual ~IMetadataSource() = default;
  virtual bool CollectMetadata(int stream_index,
                               uint8_t** data,
                               int* size,
                               int64_t timestamp) = 0;
};

// What the video paths hold to show raw frames.
class IVideoFrameTap {
 public:
  virtual ~IVideoFrameTap() = default;
  virtual bool OnLocalVideoFrame(int stream_index,
                                 std::unique_ptr<nbr::NBRVideoFrame> frame) = 0;
  virtual bool OnRemoteVideoFrame(
      const std::string& stream_id,
      std::unique_ptr<nbr::NBRVideoFrame> frame) = 0;
};

class FrameDataObserver : public IAudioFrameTap,
                          public IMetadataSource,
                          public IVideoFrameTap,
                          public ExternalVideoEncoderEventSink {
 public:
  // `streams` is the media manager's table; not owned, outlives the
  // registry. `clock` (monotonic ms) serves the audio callback log.
  FrameDataObserver(
      const EngineContextRef& engine,
      RtcMediaStreamContext* streams,
      AudioFrameCallbackLog::Clock clock = AudioFrameCallbackLog::Clock());
  ~FrameDataObserver() override;

  void Reserved() {}

  // Deliveries of units; each takes ownership of its unit.
  void OnRemoteEncodedVideoFrame(
      const std::string& stream_id,
      std::unique_ptr<nbr::NBREncodedVideoUnit> unit);
  bool DeliverRemoteEncodedVideoFrame(
      const std::string& stream_id,
      std::unique_ptr<nbr::NBREncodedVideoUnit> unit);
  void OnRemoteEncodedAudioFrame(
      const std::string& stream_id,
      std::unique_ptr<nbr::NBREncodedAudioUnit> unit);
  void OnRemoteAudioFrame(const std::string& stream_id,
                          std::unique_ptr<nbr::NBRAudioUnit> unit);
  void OnLocalEncodedVideoFrame(const std::string& stream_id,
                                std::unique_ptr<nbr::NBREncodedVideoUnit> unit);
  // An encoded audio frame a local stream of `stream_index` (0 main, 1
  // screen) sends: the encoder's or one the application pushed.
  void OnLocalEncodedAudioFrame(int stream_index,
                                std::unique_ptr<nbr::NBREncodedAudioUnit> unit);
  // Whether an encoded audio observer is registered, so that the media side
  // copies no frame for nobody; a registration may come or go right after.
  bool HasLocalEncodedAudioObserver() const {
    return has_local_encoded_audio_.load();
  }
  bool HasRemoteEncodedAudioObserver() const {
    return has_remote_encoded_audio_.load();
  }

  // Custom encryption of payloads: the transformed payload, the input when
  // no handler is set, or null when the handler failed.
  std::shared_ptr<nbr::NBRCpuMemory> EncryptVideoFrame(
      const std::shared_ptr<nbr::NBRCpuMemory>& payload);
  std::shared_ptr<nbr::NBRCpuMemory> EncryptAudioFrame(
      const std::shared_ptr<nbr::NBRCpuMemory>& payload);
  std::shared_ptr<nbr::NBRCpuMemory> DecryptVideoFrame(
      const std::shared_ptr<nbr::NBRCpuMemory>& payload);
  std::shared_ptr<nbr::NBRCpuMemory> DecryptAudioFrame(
      const std::shared_ptr<nbr::NBRCpuMemory>& payload);
  bool IsVideoObservationEnabled() const { return video_observation_; }
  bool HasEncryptHandler() const { return has_encrypt_handler_.load(); }

  void OnReceivedSEIMessage(const std::string& stream_id,
                            const uint8_t* data,
                            int length,
                            int64_t timestamp);
  bool OnMergeFrame(const std::string& first,
                    const std::string& second,
                    std::unique_ptr<nbr::NBRVideoFrame> frame);

  // Registrations: null removes. Each returns once no delivery uses the
  // previous observer.
  void SetInternalVideoFrameObserver(vexortc::IVideoFrameObserver* observer);
  void RegisterVideoFrameObserver(vexortc::IVideoFrameObserver* observer);
  void RegisterMetadataObserver(vexortc::IMetadataObserver* observer);
  void RegisterStreamMetadataObserver(
      vexortc::IStreamMetadataObserver* observer);
  void SetExternalVideoEncoderEventHandler(
      vexortc::IExternalVideoEncoderEventHandler* handler);
  void RegisterLocalEncodedVideoFrameObserver(
      vexortc::ILocalEncodedVideoFrameObserver* observer);
  void RegisterLocalEncodedAudioFrameObserver(
      vexortc::ILocalEncodedAudioFrameObserver* observer);
  void RegisterRemoteEncodedVideoFrameObserver(
      vexortc::IRemoteEncodedVideoFrameObserver* observer);
  void RegisterRemoteEncodedAudioFrameObserver(IAudioStreamObserver* observer);
  void RegisterRemoteAudioFrameObserver(
      vexortc::IRemoteAudioFrameObserver* observer);
  void RegisterAudioFrameObserver(vexortc::IAudioFrameObserver* observer);
  void SetCustomizeEncryptHandler(vexortc::IEncryptHandler* handler);
  void SetRecordingVideoObserver(IRecordingVideoObserver* observer);
  void EnableRemoteUserAudioFrameCallback() { remote_user_audio_ = true; }
  void DisableRemoteUserAudioFrameCallback() { remote_user_audio_ = false; }

  std::shared_ptr<const MediaStreamRecord> GetLocalStreamInfo(
      const std::string& stream_id);
  std::shared_ptr<const MediaStreamRecord> GetRemoteStreamInfo(
      const std::string& stream_id);
  std::shared_ptr<const MediaStreamRecord> GetStreamInfoByHandle(int handle);
  void BindStreamHandle(const std::string& stream_id, int handle);

  // External video encoder events.
  void OnExternalVideoEncoderStart(int stream_index) override;
  void OnExternalVideoEncoderStop(int stream_index) override;
  void OnExternalVideoEncoderRateUpdate(int stream_index,
                                        int video_index,
                                        vexortc::VideoRateInfo info) override;
  void OnExternalVideoEncoderRequestKeyFrame(int stream_index,
                                             int video_index) override;

  void GetRecordAudioFrameRate(bool screen, int32_t* frame_rate) override;
  void GetRemoteUserAudioFrameRate(const vexortc::RemoteStreamKey& key,
                                   int32_t* frame_rate) override;

  // IMetadataSource. The data handed out stays valid until the next
  // collection for the same stream index.
  bool CollectMetadata(int stream_index,
                       uint8_t** data,
                       int* size,
                       int64_t timestamp) override;
  // IVideoFrameTap.
  bool OnLocalVideoFrame(int stream_index,
                         std::unique_ptr<nbr::NBRVideoFrame> frame) override;
  bool OnRemoteVideoFrame(const std::string& stream_id,
                          std::unique_ptr<nbr::NBRVideoFrame> frame) override;
  // A decoded frame of the remote user's main or screen stream, as its
  // renderer got it: each video frame observer sees a shallow copy (the
  // frame stays the caller's). False when no observer took it; without an
  // observer nothing is copied.
  bool OnRemoteUserVideoFrame(const std::string& room_id,
                              const std::string& user_id,
                              bool screen,
                              const nbr::NBRVideoFrame& frame);
  // IAudioFrameTap.
  void OnRecordAudioFrame(const vexortc::IAudioFrame& frame) override;
  void OnPlaybackAudioFrame(const vexortc::IAudioFrame& frame) override;
  void OnRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                              const vexortc::IAudioFrame& frame) override;
  void OnMixedAudioFrame(const vexortc::IAudioFrame& frame) override;
  void OnRecordScreenAudioFrame(const vexortc::IAudioFrame& frame) override;

  // The public-stream SEI parse: calls `emit` for each message.
  static void ParsePublicStreamSei(
      const uint8_t* data,
      int length,
      const std::function<void(const uint8_t*, int)>& emit);
  // Capacity announced to the encrypt handler for a payload of `size`.
  static int EncryptCapacity(uint64_t size, bool audio);

  static constexpr int kMetadataBufferSize = 1024;

  // Registrations of `kind` waiting or running; for tests.
  int32_t PendingRegistrationsForTesting(int kind) {
    return Gate(kind)->writers();
  }

 private:
  class Delivery;
  friend class Delivery;

  std::shared_ptr<ReaderWriterGate> Gate(int kind);
  // Takes the writer side of `kind` and runs `store`, unless this thread is
  // inside a delivery of that kind (then refuses with a warning).
  template <typename F>
  void Register(int kind, const char* name, F store);
  std::shared_ptr<nbr::NBRCpuMemory> Transform(
      const std::shared_ptr<nbr::NBRCpuMemory>& payload,
      int encrypt_type);
  void ExternalEncoderEvent(
      const char* name,
      int stream_index,
      const std::string& params,
      const std::function<void(vexortc::IExternalVideoEncoderEventHandler*,
                               vexortc::StreamIndex)>& call);
  std::string RoomKey();

  EngineContextRef engine_;
  RtcMediaStreamContext* streams_;

  vexortc::IMetadataObserver* metadata_observer_ = nullptr;
  vexortc::IStreamMetadataObserver* stream_metadata_observer_ = nullptr;
  vexortc::IVideoFrameObserver* internal_video_observer_ = nullptr;
  vexortc::IVideoFrameObserver* video_observer_ = nullptr;
  vexortc::ILocalEncodedVideoFrameObserver* local_encoded_video_ = nullptr;
  vexortc::ILocalEncodedAudioFrameObserver* local_encoded_audio_ = nullptr;
  vexortc::IRemoteEncodedVideoFrameObserver* remote_encoded_video_ = nullptr;
  IAudioStreamObserver* remote_encoded_audio_ = nullptr;
  IRecordingVideoObserver* recording_video_ = nullptr;
  vexortc::IRemoteAudioFrameObserver* remote_audio_ = nullptr;
  vexortc::IAudioFrameObserver* audio_frame_observer_ = nullptr;
  vexortc::IEncryptHandler* encrypt_handler_ = nullptr;
  vexortc::IExternalVideoEncoderEventHandler* encoder_events_ = nullptr;

  const bool video_observation_ = true;
  std::atomic<bool> has_encrypt_handler_{false};
  std::atomic<bool> has_local_encoded_audio_{false};
  std::atomic<bool> has_remote_encoded_audio_{false};
  std::atomic<bool> first_main_frame_{false};
  std::atomic<bool> first_screen_frame_{false};
  std::atomic<bool> remote_user_audio_{false};

  // One metadata buffer per stream index, so that the main and the screen
  // stream can collect at the same time.
  std::mutex metadata_mutex_;
  std::map<int, std::unique_ptr<std::array<uint8_t, kMetadataBufferSize>>>
      metadata_buffers_;

  AudioFrameCallbackLog audio_log_;

  std::mutex gates_mutex_;
  std::map<int, std::shared_ptr<ReaderWriterGate>> gates_;
};

}  // namespace vexo

#endif  // ENGINE_FRAMES_RTC_FRAME_DATA_OBSERVER_H_
