// The engine kit: engine-wide settings, media encryption, feedback, network
// detection, runtime parameters, the cloud proxy, the network type and the
// media operations of the engine facades. Operations follow the kit pattern:
// API-call record, then posted, synchronous or direct work.
//
// Operations are virtual so that a recording kit can stand in for the
// facades' tests; the kit itself has no subclasses.
#ifndef ENGINE_KIT_ENGINE_KIT_IMPL_BASE_H_
#define ENGINE_KIT_ENGINE_KIT_IMPL_BASE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class BusMessage;
class FrameDataObserver;
class MediaControlConfiger;
class NetworkProbeManager;
class RoomManager;
class RtcAudioManager;
class StreamManager;

// Names of network types (-1 unknown, 0 disconnected, 1 LAN, 2 Wi-Fi, 3 to 6
// mobile 2G to 5G): the full names, and the short names of the telemetry.
const std::map<int, std::string>& NetworkTypeNames();
const char* NetworkTypeShortName(int type);

class EngineKitImplBase : public LifetimeGuard {
 public:
  EngineKitImplBase(const EngineContextRef& engine, const std::string& app_id);
  ~EngineKitImplBase() override;

  virtual int SetPublishFallbackOption(vexortc::PublishFallbackOption option);
  virtual int SetSubscribeFallbackOption(
      vexortc::SubscribeFallbackOption option);
  virtual void SetEncryptInfo(vexortc::EncryptType aes_type,
                              const char* key,
                              int key_size);
  virtual void SetCustomizeEncryptHandler(vexortc::IEncryptHandler* handler);
  virtual void EnableAutoPublish(bool enable);
  virtual int StartFileRecording(vexortc::StreamIndex type,
                                 vexortc::RecordingConfig config,
                                 vexortc::RecordingType recording_type);
  virtual void StopFileRecording(vexortc::StreamIndex type);
  virtual void SetRuntimeParameters(const char* json_string);
  virtual int FeedBack(vexortc::ProblemFeedbackOption* type,
                       int count,
                       const char* problem_desc);
  virtual vexortc::NetworkDetectionStartReturn StartNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate);
  virtual void StopNetworkDetection();
  virtual void SetExtensionConfig(const char* group_id);
  virtual void SendScreenCaptureExtensionMessage(const char* message,
                                                 size_t size);
  virtual void StartScreenCaptureOfBundle(vexortc::ScreenMediaType type,
                                          const char* bundle_id);
  virtual void StartScreenCapture(vexortc::ScreenMediaType type, void* context);
  virtual void UpdateScreenCapture(vexortc::ScreenMediaType type);
  virtual int StartPlayPublicStream(const char* public_stream_id);
  virtual int StopPlayPublicStream(const char* public_stream_id);
  virtual int StartLiveTranscoding(const char* task_id,
                                   vexortc::ITranscoderParam* param,
                                   vexortc::ITranscoderObserver* observer);
  virtual int StopLiveTranscoding(const char* task_id);
  virtual int UpdateLiveTranscoding(const char* task_id,
                                    vexortc::ITranscoderParam* param);
  virtual int StartPushPublicStream(const char* public_stream_id,
                                    vexortc::IPublicStreamParam* param);
  virtual int StopPushPublicStream(const char* public_stream_id);
  virtual int UpdatePublicStreamParam(const char* public_stream_id,
                                      vexortc::IPublicStreamParam* param);

  virtual int SetBusinessId(const char* business_id);
  // A copy of the business id last set (empty before).
  virtual std::string GetBusinessId();
  virtual int SetRemoteUserPriority(const char* room_id,
                                    const char* user_id,
                                    vexortc::RemoteUserPriority priority);
  // Applies a network type on the worker queue: telemetry, the signaling
  // manager, the stored type and "OnNetworkTypeChanged".
  virtual void SetNetworkType(int network_type, const char* extra_info);
  // The network status monitor's form: the extra value as decimal text.
  void SetNetworkType(int network_type, int64_t extra);
  virtual int SetRemoteAudioPlaybackVolume(const char* room_id,
                                           const char* user_id,
                                           int volume);
  // Stores the cloud proxies (properties 60 and 61) and hands them to the
  // HTTP client; an empty list with `enable` false stops the cloud proxy.
  virtual void StartCloudProxy(const vexortc::CloudProxyConfiguration& proxies,
                               bool enable);
  virtual int SetupEngineMediaIo(const void* media_io);
  virtual int StartPushStream(int stream_type, const char* settings);

  // Reached by the DAREvuro facade.
  void StartPushSingleStreamToCDN(
      const char* task_id,
      const vexortc::PushSingleStreamParam& param,
      vexortc::IPushSingleStreamToCDNObserver* observer);
  void StopPushStreamToCDN(const char* task_id);

 private:
  void Record(const char* api_name,
              const std::string& params,
              int32_t status = 0);
  template <typename F>
  bool Post(F work);
  void OnSignalingEvent(const BusMessage& message);
  void PostIceInterruptState(bool interrupted);
  void SetIceInterruptState(bool interrupted);
  void ApplyNetworkType(int type, const std::string& extra_info);
  void PostEncryptInfo(std::vector<uint8_t> key, int cipher_type);

  EngineContextRef engine_;
  std::string app_id_;
  std::string business_id_;
  // Written on the worker thread only.
  int network_type_ = 0;
  bool ice_interrupted_ = false;
  std::weak_ptr<RoomManager> room_manager_;
  std::weak_ptr<FrameDataObserver> frame_data_observer_;
  std::weak_ptr<RtcAudioManager> audio_manager_;
  std::weak_ptr<StreamManager> stream_manager_;
  std::shared_ptr<MediaControlConfiger> media_control_;
  std::unique_ptr<NetworkProbeManager> probe_manager_;
  std::string subscriber_name_;

 public:
  // For tests: read on the worker thread.
  int network_type_for_testing() const { return network_type_; }
  bool ice_interrupted_for_testing() const { return ice_interrupted_; }
};

}  // namespace vexo

#endif  // ENGINE_KIT_ENGINE_KIT_IMPL_BASE_H_
