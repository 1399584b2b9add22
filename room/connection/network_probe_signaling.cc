#include "room/connection/network_probe_signaling.h"

#include <json/json.h>

#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "pc/transport/probe_rtp_transport_factory.h"
#include "room/connection/ice_channel.h"
#include "room/connection/signaling_manager.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_frame_codec.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace network_probe_signaling {

class IceProbeChannel : public ProbeChannel, public IceChannelObserver {
 public:
  explicit IceProbeChannel(std::unique_ptr<ICEChannel> channel)
      : channel_(std::move(channel)) {}
  ~IceProbeChannel() override {
    // Destroying the channel stops its data channel and transport.
    channel_.reset();
  }

  std::string GetConnectionId() const override {
    return channel_->GetConnectionId();
  }
  int32_t GetDataChannelType() const override {
    return channel_->data_channel_type();
  }
  std::string GetMessageKey() const override {
    return channel_->GetMessageKey();
  }
  void Start(ProbeChannelObserver* observer) override {
    observer_ = observer;
    channel_->SetChannelObserver(this);
    channel_->Start();
    channel_->SetProbeConnectParameter();
  }
  void Stop() override { channel_->Stop(); }
  void Send(std::vector<uint8_t> frame, int32_t kind) override {
    channel_->SendPacket(std::vector<char>(frame.begin(), frame.end()), kind,
                         nullptr);
  }
  // The channel's DTLS transport, which the probe pipeline reads back as a
  // DtlsTransportInternal.
  std::shared_ptr<void> GetTransport() override {
    return std::shared_ptr<DtlsTransportInternal>(channel_->GetDtlsTransport());
  }

  // IceChannelObserver.
  void OnMessage(const std::string& connection_id,
                 std::shared_ptr<std::vector<char>> data) override {
    if (!observer_ || !data)
      return;
    observer_->OnProbeChannelMessage(
        connection_id, std::make_shared<const std::vector<uint8_t>>(
                           data->begin(), data->end()));
  }
  void OnDataChannelState(const std::string&, int32_t) override {}
  void OnIceConnectionChange(const std::string& connection_id,
                             int32_t state) override {
    if (observer_)
      observer_->OnProbeChannelIceState(connection_id, state);
  }
  void OnDtlsHandshakeState(const std::string&, int32_t) override {}
  void OnDtlsHandshakeError(const std::string&, const std::string&) override {}
  void OnMultiLinkConfigChanged(const std::string&,
                                const CellularEnhancementConfig&) override {}
  void OnMultiLinkStatusChanged(const std::string&,
                                int32_t,
                                const std::string&) override {}

 private:
  std::unique_ptr<ICEChannel> channel_;
  ProbeChannelObserver* observer_ = nullptr;
};

class SignalingProbeFrameCodec : public ProbeFrameCodec {
 public:
  bool Encode(const ProbeFrame& frame,
              const std::string& key,
              std::vector<uint8_t>* out) override {
    SignalingFrameMessage message;
    message.category = frame.category;
    message.compressed = frame.compressed;
    message.encrypted = frame.encrypted;
    message.ack_wanted = frame.ack_wanted;
    message.has_id = frame.has_id;
    message.id = frame.id;
    message.name = frame.name;
    message.body = frame.body;
    std::vector<char> octets;
    if (codec_.Encode(message, key, &octets) != kSignalingFrameOk)
      return false;
    out->assign(octets.begin(), octets.end());
    return true;
  }
  bool Decode(const uint8_t* data,
              size_t size,
              const std::string& key,
              ProbeFrame* out) override {
    SignalingFrameMessage message;
    if (codec_.Decode(data, size, key, &message) != kSignalingFrameOk)
      return false;
    out->category = message.category;
    out->compressed = message.compressed;
    out->encrypted = message.encrypted;
    out->ack_wanted = message.ack_wanted;
    out->has_id = message.has_id;
    out->id = message.id;
    out->name = message.name;
    out->body = message.body;
    return true;
  }

 private:
  SignalingFrameCodec codec_;
};

class ManagerProbeSignaling : public NetworkProbeSignaling {
 public:
  ManagerProbeSignaling(const EngineContextRef& engine,
                        std::shared_ptr<SignalingManager> manager)
      : engine_(engine),
        manager_(manager),
        queue_(MakeProbeWorkQueue(manager->GetSignalingQueue())) {}

  std::shared_ptr<ProbeWorkQueue> GetSignalingQueue() override {
    return queue_;
  }
  void PostToWorker(std::function<void()> task) override {
    EngineContextRef engine = engine_;
    if (std::shared_ptr<TaskQueue> worker = engine.GetWorkerQueue().lock())
      worker->PostTask(VEXO_FROM_HERE, std::move(task));
  }
  std::unique_ptr<ProbeChannel> CreateChannelToCurrentNode() override {
    std::shared_ptr<SignalingManager> manager = manager_.lock();
    if (!manager)
      return nullptr;
    std::unique_ptr<ICEChannel> channel = manager->CreateChannelToCurrentNode();
    if (!channel)
      return nullptr;
    return MakeIceProbeChannel(std::move(channel));
  }
  int32_t GetConnectionState() override {
    std::shared_ptr<SignalingManager> manager = manager_.lock();
    return manager ? manager->GetConnectionState() : 0;
  }
  int32_t GetEnableNetworkDetect() override {
    std::shared_ptr<SignalingManager> manager = manager_.lock();
    if (!manager)
      return -1;
    return manager->GetClientConfig().enableNetworkDetect ? 1 : 0;
  }
  int32_t GetRttEstimate() override {
    std::shared_ptr<SignalingManager> manager = manager_.lock();
    return manager ? manager->GetRttEstimate() : 0;
  }
  std::string GetDeviceId() override { return vexo::GetDeviceId(); }
  std::unique_ptr<ProbeFrameCodec> CreateFrameCodec() override {
    return MakeSignalingProbeFrameCodec();
  }
  std::unique_ptr<ProbePipeline> CreateProbePipeline(
      const ProbePipelineConfig& config) override {
    std::shared_ptr<PCFactoryWrapper> wrapper =
        GetPCFactoryWrapper(engine_).lock();
    // Held for the call: the wrapper may release its factory meanwhile.
    rtc::scoped_refptr<PeerConnectionFactoryInterface> factory(
        wrapper ? wrapper->GetFactory() : nullptr);
    if (!factory) {
      // Without a factory nothing is made: the detection then reports only
      // what the server pushes.
      VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
          << "[probe] no peer connection factory, no probe pipeline";
      return nullptr;
    }
    ProbePipelineConfig made = config;
    if (!made.rtp_transport)
      made.rtp_transport = std::make_shared<ProbeRtpTransport>();
    return factory->CreateProbePipeline(made);
  }
  bool HasPeerConnectionFactory() override {
    EngineContextRef engine = engine_;
    return engine.GetComponent(kSlotPeerConnectionFactory) != nullptr;
  }
  void PublishAck(int32_t kind,
                  const std::string& ack_body,
                  const std::string& request_name) override {
    Json::Value body;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    reader->parse(ack_body.data(), ack_body.data() + ack_body.size(), &body,
                  &errors);
    std::shared_ptr<SignalingAck> ack;
    std::shared_ptr<SignalingRequest> request;
    if (kind == kAckStartNetworkProbe) {
      ack = std::make_shared<StartNetworkProbeAck>();
      request = std::make_shared<StartNetworkProbeRequest>();
    } else {
      ack = std::make_shared<StopNetworkProbeAck>();
      request = std::make_shared<StopNetworkProbeRequest>();
    }
    (void)request_name;
    ack->Parse(body);
    PublishSignalingAck(engine_, ack, request);
  }
  void ReportInvokeStatus(const std::string& message,
                          const std::string& api_name) override {
    std::string key;
    if (std::shared_ptr<EngineProperties> properties =
            GetEngineProperties(engine_))
      key = properties->GetRoomKey();
    ReportRtcInvokeStatus(engine_, key, message, 0, api_name, std::string(), 0);
  }

 private:
  EngineContextRef engine_;
  std::weak_ptr<SignalingManager> manager_;
  std::shared_ptr<ProbeWorkQueue> queue_;
};

}  // namespace network_probe_signaling

std::unique_ptr<ProbeChannel> MakeIceProbeChannel(
    std::unique_ptr<ICEChannel> channel) {
  if (!channel)
    return nullptr;
  return std::make_unique<network_probe_signaling::IceProbeChannel>(
      std::move(channel));
}

std::unique_ptr<ProbeFrameCodec> MakeSignalingProbeFrameCodec() {
  return std::make_unique<network_probe_signaling::SignalingProbeFrameCodec>();
}

std::shared_ptr<NetworkProbeSignaling> MakeNetworkProbeSignaling(
    const EngineContextRef& engine) {
  std::shared_ptr<SignalingManager> manager = GetSignalingManager(engine);
  if (!manager || !manager->GetSignalingQueue())
    return nullptr;
  return std::make_shared<network_probe_signaling::ManagerProbeSignaling>(
      engine, manager);
}

}  // namespace vexo
