// The engine kit: engine-wide settings, network and telemetry operations.
// Operations that nothing implements yet answer "not available" (-1, false
// or null) without side effects.
#ifndef ENGINE_KIT_ENGINE_KIT_IMPL_BASE_H_
#define ENGINE_KIT_ENGINE_KIT_IMPL_BASE_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class EngineKitImplBase {
 public:
  EngineKitImplBase(const EngineContextRef& engine, const std::string& app_id);

  int SetPublishFallbackOption(vexortc::PublishFallbackOption option);
  int SetSubscribeFallbackOption(vexortc::SubscribeFallbackOption option);
  void SetEncryptInfo(vexortc::EncryptType aes_type,
                      const char* key,
                      int key_size);
  void SetCustomizeEncryptHandler(vexortc::IEncryptHandler* handler);
  void EnableAutoPublish(bool enable);
  int StartFileRecording(vexortc::StreamIndex type,
                         vexortc::RecordingConfig config,
                         vexortc::RecordingType recording_type);
  void StopFileRecording(vexortc::StreamIndex type);
  void SetRuntimeParameters(const char* json_string);
  int FeedBack(vexortc::ProblemFeedbackOption* type,
               int count,
               const char* problem_desc);
  vexortc::NetworkDetectionStartReturn StartNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate);
  void StopNetworkDetection();
  void SetExtensionConfig(const char* group_id);
  void SendScreenCaptureExtensionMessage(const char* message, size_t size);
  void StartScreenCaptureOfBundle(vexortc::ScreenMediaType type,
                                  const char* bundle_id);
  void StartScreenCapture(vexortc::ScreenMediaType type, void* context);
  void UpdateScreenCapture(vexortc::ScreenMediaType type);
  int StartPlayPublicStream(const char* public_stream_id);
  int StopPlayPublicStream(const char* public_stream_id);
  int StartLiveTranscoding(const char* task_id,
                           vexortc::ITranscoderParam* param,
                           vexortc::ITranscoderObserver* observer);
  int StopLiveTranscoding(const char* task_id);
  int UpdateLiveTranscoding(const char* task_id,
                            vexortc::ITranscoderParam* param);
  int StartPushPublicStream(const char* public_stream_id,
                            vexortc::IPublicStreamParam* param);
  int StopPushPublicStream(const char* public_stream_id);
  int UpdatePublicStreamParam(const char* public_stream_id,
                              vexortc::IPublicStreamParam* param);

  int SetBusinessId(const char* business_id);
  // A copy of the business id last set (empty before).
  std::string GetBusinessId();
  int SetRemoteUserPriority(const char* room_id,
                            const char* user_id,
                            vexortc::RemoteUserPriority priority);
  // Reports a network type change to the application ("OnNetworkTypeChanged").
  void SetNetworkType(int network_type, int64_t extra);
  // Stores the cloud proxies (properties 60 and 61) and hands them to the
  // HTTP client; an empty list with `enable` false stops the cloud proxy.
  void StartCloudProxy(const vexortc::CloudProxyConfiguration& proxies,
                       bool enable);
  int SetupEngineMediaIo(const void* media_io);
  int StartPushStream(int stream_type, const char* settings);

  // Reached by the DAREvuro facade.
  void StartPushSingleStreamToCDN(
      const char* task_id,
      const vexortc::PushSingleStreamParam& param,
      vexortc::IPushSingleStreamToCDNObserver* observer);
  void StopPushStreamToCDN(const char* task_id);
  int SetRemoteAudioPlaybackVolume(const char* room_id,
                                   const char* user_id,
                                   int volume);

 private:
  EngineContextRef engine_;
  std::string app_id_;
  std::mutex mutex_;
  std::string business_id_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_ENGINE_KIT_IMPL_BASE_H_
