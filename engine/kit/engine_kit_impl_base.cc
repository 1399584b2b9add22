#include "engine/kit/engine_kit_impl_base.h"

#include "base/engine/not_available.h"

#include "engine/vexo_rtc_bus_params.h"
#include "engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/callback_names.h"

namespace vexo {

EngineKitImplBase::EngineKitImplBase(const EngineContextRef& engine,
                                     const std::string& app_id)
    : engine_(engine), app_id_(app_id) {}

int EngineKitImplBase::SetPublishFallbackOption(
    vexortc::PublishFallbackOption option) {
  (void)option;
  return -1;
}

int EngineKitImplBase::SetSubscribeFallbackOption(
    vexortc::SubscribeFallbackOption option) {
  (void)option;
  return -1;
}

void EngineKitImplBase::SetEncryptInfo(vexortc::EncryptType aes_type,
                                       const char* key,
                                       int key_size) {
  (void)aes_type, (void)key, (void)key_size;
}

void EngineKitImplBase::SetCustomizeEncryptHandler(
    vexortc::IEncryptHandler* handler) {
  (void)handler;
}

void EngineKitImplBase::EnableAutoPublish(bool enable) {
  (void)enable;
}

int EngineKitImplBase::StartFileRecording(
    vexortc::StreamIndex type,
    vexortc::RecordingConfig config,
    vexortc::RecordingType recording_type) {
  (void)type, (void)config, (void)recording_type;
  return -1;
}

void EngineKitImplBase::StopFileRecording(vexortc::StreamIndex type) {
  (void)type;
}

void EngineKitImplBase::SetRuntimeParameters(const char* json_string) {
  (void)json_string;
}

int EngineKitImplBase::FeedBack(vexortc::ProblemFeedbackOption* type,
                                int count,
                                const char* problem_desc) {
  (void)type, (void)count, (void)problem_desc;
  return -1;
}

vexortc::NetworkDetectionStartReturn EngineKitImplBase::StartNetworkDetection(
    bool is_test_uplink,
    int expected_uplink_bitrate,
    bool is_test_downlink,
    int expected_downlink_bitrate) {
  (void)is_test_uplink, (void)expected_uplink_bitrate, (void)is_test_downlink,
      (void)expected_downlink_bitrate;
  return vexortc::kNetworkDetectionStartReturnNotSupport;
}

void EngineKitImplBase::StopNetworkDetection() {}

void EngineKitImplBase::SetExtensionConfig(const char* group_id) {
  (void)group_id;
}

void EngineKitImplBase::SendScreenCaptureExtensionMessage(const char* message,
                                                          size_t size) {
  (void)message, (void)size;
}

void EngineKitImplBase::StartScreenCaptureOfBundle(
    vexortc::ScreenMediaType type,
    const char* bundle_id) {
  (void)type, (void)bundle_id;
}

void EngineKitImplBase::StartScreenCapture(vexortc::ScreenMediaType type,
                                           void* context) {
  (void)type, (void)context;
}

void EngineKitImplBase::UpdateScreenCapture(vexortc::ScreenMediaType type) {
  (void)type;
}

int EngineKitImplBase::StartPlayPublicStream(const char* public_stream_id) {
  (void)public_stream_id;
  return -1;
}

int EngineKitImplBase::StopPlayPublicStream(const char* public_stream_id) {
  (void)public_stream_id;
  return -1;
}

int EngineKitImplBase::StartLiveTranscoding(
    const char* task_id,
    vexortc::ITranscoderParam* param,
    vexortc::ITranscoderObserver* observer) {
  (void)task_id, (void)param, (void)observer;
  return -1;
}

int EngineKitImplBase::StopLiveTranscoding(const char* task_id) {
  (void)task_id;
  return -1;
}

int EngineKitImplBase::UpdateLiveTranscoding(const char* task_id,
                                             vexortc::ITranscoderParam* param) {
  (void)task_id, (void)param;
  return -1;
}

int EngineKitImplBase::StartPushPublicStream(
    const char* public_stream_id,
    vexortc::IPublicStreamParam* param) {
  (void)public_stream_id, (void)param;
  return -1;
}

int EngineKitImplBase::StopPushPublicStream(const char* public_stream_id) {
  (void)public_stream_id;
  return -1;
}

int EngineKitImplBase::UpdatePublicStreamParam(
    const char* public_stream_id,
    vexortc::IPublicStreamParam* param) {
  (void)public_stream_id, (void)param;
  return -1;
}

int EngineKitImplBase::SetBusinessId(const char* business_id) {
  std::string id = business_id ? business_id : "";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    business_id_ = id;
  }
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    return properties->SetBusinessId(id);
  return 0;
}

std::string EngineKitImplBase::GetBusinessId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return business_id_;
}

int EngineKitImplBase::SetRemoteUserPriority(
    const char* room_id,
    const char* user_id,
    vexortc::RemoteUserPriority priority) {
  (void)room_id, (void)user_id, (void)priority;
  return -1;
}

void EngineKitImplBase::SetNetworkType(int network_type, int64_t extra) {
  (void)extra;
  BusMessage message(kBusEngineDataCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnNetworkTypeChanged));
  message.AddParam("type", MakeIntParam(network_type));
  message.Post(engine_);
}

void EngineKitImplBase::StartCloudProxy(
    const vexortc::CloudProxyConfiguration& proxies,
    bool enable) {
  TextList addresses;
  IntList ports;
  std::vector<std::pair<std::string, int>> list;
  if (enable && proxies.cloud_proxies) {
    for (int i = 0; i < proxies.cloud_proxy_count; ++i) {
      const vexortc::CloudProxyInfo& info = proxies.cloud_proxies[i];
      std::string ip = info.cloud_proxy_ip ? info.cloud_proxy_ip : "";
      addresses.push_back(ip);
      ports.push_back(info.cloud_proxy_port);
      list.emplace_back(ip, info.cloud_proxy_port);
    }
  }
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_)) {
    properties->SetCloudProxyList(addresses);
    properties->SetCloudProxyPorts(ports);
  }
  SetHttpClientCloudProxyList(list);
}

int EngineKitImplBase::SetupEngineMediaIo(const void* media_io) {
  (void)media_io;
  return -1;
}

int EngineKitImplBase::StartPushStream(int stream_type, const char* settings) {
  (void)stream_type, (void)settings;
  return -1;
}

void EngineKitImplBase::StartPushSingleStreamToCDN(
    const char* task_id,
    const vexortc::PushSingleStreamParam& param,
    vexortc::IPushSingleStreamToCDNObserver* observer) {
  (void)task_id, (void)param, (void)observer;
  NotAvailableVoid("EngineKit", "StartPushSingleStreamToCDN");
}

void EngineKitImplBase::StopPushStreamToCDN(const char* task_id) {
  (void)task_id;
  NotAvailableVoid("EngineKit", "StopPushStreamToCDN");
}

int EngineKitImplBase::SetRemoteAudioPlaybackVolume(const char* room_id,
                                                    const char* user_id,
                                                    int volume) {
  (void)room_id, (void)user_id, (void)volume;
  return NotAvailable<int>("EngineKit", "SetRemoteAudioPlaybackVolume");
}

}  // namespace vexo
