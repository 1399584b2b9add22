#include "stats/network_probe/network_probe_manager.h"

#include <json/json.h>

#include <cstdio>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace network_probe_manager {

constexpr int32_t kBusEngineCallback = 0x10002;
constexpr int32_t kBusCallbackRecords = 0x10005;
constexpr int32_t kBusSignalingState = 0x1000E;
constexpr int32_t kAckStartKind = 20;
constexpr int32_t kAckStopKind = 21;

int32_t BitrateOrDefault(int32_t bitrate) {
  return bitrate == 0 ? NetworkProbeManager::kDefaultBitrate : bitrate;
}

bool BitrateAccepted(int32_t bitrate) {
  return bitrate >= NetworkProbeManager::kMinBitrate &&
         bitrate <= NetworkProbeManager::kMaxBitrate;
}

bool ParseJsonObject(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), out, &errors) &&
         out->isObject();
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

std::shared_ptr<BusParam> IntValue(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

std::shared_ptr<BusParam> CallbackName(int32_t id) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(id),
      std::make_shared<std::string>(CallbackIdName(id)));
}

bool IsFirstFrameCallback(int32_t id) {
  switch (id) {
    case 21:  // OnFirstLocalAudioFrame
    case 22:  // OnFirstRemoteAudioFrame
    case 50:  // OnFirstLocalVideoFrameCaptured
    case 53:  // OnFirstRemoteVideoFrameDecoded
    case 54:  // OnFirstRemoteVideoFrameRendered
    case 55:  // OnFirstRemoteScreenFrame
      return true;
    default:
      return false;
  }
}

const BusMessage*& CurrentBusMessage() {
  thread_local const BusMessage* message = nullptr;
  return message;
}

// Runs a wrapped handler task with `message` as the thread's current one.
void RunWithMessage(const BusMessage& message,
                    const std::function<void()>& task) {
  const BusMessage* outer = CurrentBusMessage();
  CurrentBusMessage() = &message;
  task();
  CurrentBusMessage() = outer;
}

int32_t IntMember(const Json::Value& body, const char* key) {
  const Json::Value& value = body[key];
  return value.isInt() ? value.asInt() : 0;
}

}  // namespace network_probe_manager

namespace npm = network_probe_manager;

std::shared_ptr<BusParam> MakeDoubleMessageValue(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  return std::make_shared<BusParam>(std::make_shared<double>(value),
                                    std::make_shared<std::string>(text));
}

NetworkProbeManager::NetworkProbeManager(const std::string& app_id,
                                         const EngineContextRef& engine)
    : TaskLivenessGuard(this),
      app_id_(app_id),
      engine_(engine),
      fixed_report_task_id_(TaskQueue::NextTaskId()),
      timeout_task_id_(TaskQueue::NextTaskId()),
      report_task_id_(TaskQueue::NextTaskId()),
      delayed_close_task_id_(TaskQueue::NextTaskId()) {
  // The handlers outlive the manager on the bus; each runs through a wrapped
  // task that finds the manager gone after its destruction.
  std::function<void()> on_state =
      Wrap([this] { OnSignalingStateMessage(*npm::CurrentBusMessage()); });
  MessageBus::SubscribeAnonymous(
      npm::kBusSignalingState,
      [on_state](const BusMessage& message) {
        npm::RunWithMessage(message, on_state);
      },
      engine_);
  std::function<void()> on_record =
      Wrap([this] { OnCallbackRecord(*npm::CurrentBusMessage()); });
  MessageBus::SubscribeAnonymous(
      npm::kBusCallbackRecords,
      [on_record](const BusMessage& message) {
        npm::RunWithMessage(message, on_record);
      },
      engine_);
  event_handlers_["onNetworkProbeResult"] = [this](const std::string& body) {
    OnSignalingProbeResultEvent(body);
  };
}

NetworkProbeManager::~NetworkProbeManager() {
  Invalidate();
  connection_manager_.reset();
  probe_pipeline_.reset();
}

void NetworkProbeManager::SetSignalingManager(
    std::shared_ptr<NetworkProbeSignaling> signaling) {
  signaling_ = std::move(signaling);
  if (!signaling_)
    return;
  signaling_queue_ = signaling_->GetSignalingQueue();
  connection_manager_ = std::make_unique<NetworkProbeConnectionManager>(
      engine_, signaling_->CreateFrameCodec());
  connection_manager_->SetListener(this);
  connection_manager_->SetWorkQueue(signaling_queue_);
}

std::shared_ptr<ProbeWorkQueue> NetworkProbeManager::queue() {
  return signaling_queue_;
}

bool NetworkProbeManager::running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

int NetworkProbeManager::probe_state() {
  std::lock_guard<std::mutex> lock(mutex_);
  return probe_state_;
}

int NetworkProbeManager::StartNetworkDetection(bool probe_uplink,
                                               int expected_uplink_bitrate,
                                               bool probe_downlink,
                                               int expected_downlink_biterate) {
  int32_t up = npm::BitrateOrDefault(expected_uplink_bitrate);
  int32_t down = npm::BitrateOrDefault(expected_downlink_biterate);
  int32_t report_interval = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
      return kAlreadyRunning;
    if (!probe_uplink && !probe_downlink)
      return kBadArguments;
    if (!npm::BitrateAccepted(up) || !npm::BitrateAccepted(down))
      return kBadArguments;
    if (media_started_)
      return kMediaStarted;
    if (!signaling_ || !signaling_queue_) {
      ReportNotAvailable("NetworkProbeManager", "StartNetworkDetection");
      return kNotSupported;
    }
    probe_uplink_ = probe_uplink;
    expected_uplink_bitrate_ = up;
    probe_downlink_ = probe_downlink;
    expected_downlink_biterate_ = down;
    running_ = true;
  }
  std::shared_ptr<ProbeWorkQueue> q = queue();
  auto post_timeout = [this, q] {
    q->PostDelayed(kProbeTimeoutMs, Wrap([this] { StopProbe(kStopTimeout); }),
                   timeout_task_id_);
  };
  if (signaling_->GetEnableNetworkDetect() == 0) {
    // The server disabled detection: no probe, fixed reports only.
    post_timeout();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      probe_state_ = 3;
    }
    q->PostDelayed(kFirstReportIntervalMs,
                   Wrap([this] { FixedReportTask(0, 0, 0); }),
                   fixed_report_task_id_);
    return kStarted;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    probe_state_ = 1;
    report_interval = report_interval_;
    if (report_interval_ == kFirstReportIntervalMs)
      report_interval_ = kReportIntervalMs;
  }
  post_timeout();
  q->PostDelayed(report_interval, Wrap([this] { ReportTask(); }),
                 report_task_id_);
  int32_t state = signaling_->GetConnectionState();
  if (state == 4)
    state = 3;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signaling_state_ = state;
  }
  if (state == 3)
    StartProbeImpl();
  return kStarted;
}

void NetworkProbeManager::StopNetworkDetection() {
  StopProbe(kStopByApi);
}

void NetworkProbeManager::StartProbeImpl() {
  VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling") << "[probe] start probe impl";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (probe_state_ != 1)
      return;
  }
  std::shared_ptr<ProbeWorkQueue> q = queue();
  if (!q)
    return;
  q->Post(Wrap([this, q] {
    std::unique_ptr<ProbeChannel> channel =
        signaling_->CreateChannelToCurrentNode();
    if (!channel) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
          << "[probe] Start Probe failed, create channel err";
      StopProbe(kStopServerRefused);
      return;
    }
    q->Cancel(delayed_close_task_id_);
    connection_manager_->StopConnection();
    connection_manager_->SetConnection(std::move(channel));
    connection_manager_->StartConnection();
    std::lock_guard<std::mutex> lock(mutex_);
    probe_state_ = 2;
  }));
}

void NetworkProbeManager::StopProbe(int32_t reason) {
  std::shared_ptr<ProbeWorkQueue> q = queue();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (probe_state_ == 0)
      return;
    probe_state_ = 0;
  }
  if (!q)
    return;
  q->Cancel(timeout_task_id_);
  q->Cancel(fixed_report_task_id_);
  q->Cancel(report_task_id_);
  q->Post([this, q] {
    bool connected;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connected = signaling_state_ == 3;
    }
    if (connected)
      SendStopRequest();
    if (probe_pipeline_) {
      probe_pipeline_->Stop();
      probe_pipeline_.reset();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
    }
    ResetResults();
    q->PostDelayed(kDelayedCloseMs, Wrap([this] {
                     if (connection_manager_)
                       connection_manager_->StopConnection();
                   }),
                   delayed_close_task_id_);
  });
  EmitStopped(reason);
}

void NetworkProbeManager::ResetResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  first_interval_ = true;
  uplink_first_reported_ = false;
  downlink_first_reported_ = false;
  uplink_ = Slot();
  downlink_ = Slot();
  uplink_.last.type = 0;
  downlink_.last.type = 1;
  report_interval_ = kFirstReportIntervalMs;
}

void NetworkProbeManager::Shutdown() {
  std::shared_ptr<ProbeWorkQueue> q = queue();
  if (!q)
    return;
  q->Cancel(fixed_report_task_id_);
  q->Cancel(report_task_id_);
  q->Cancel(timeout_task_id_);
  q->PostAndWait([this] {
    if (connection_manager_)
      connection_manager_->Close();
    if (probe_pipeline_)
      probe_pipeline_->Stop();
  });
}

void NetworkProbeManager::ReleaseResources() {
  std::shared_ptr<ProbeWorkQueue> q = queue();
  if (!q)
    return;
  q->PostAndWait([this] {
    connection_manager_.reset();
    probe_pipeline_.reset();
  });
}

// Signaling state and media start
// -----------------------------------------------------------

void NetworkProbeManager::OnSignalingStateMessage(const BusMessage& message) {
  std::shared_ptr<void> value = BusMessage::GetParam(message, "sig_name");
  if (!value || !signaling_)
    return;
  int32_t sig_name = *static_cast<const int32_t*>(value.get());
  signaling_->PostToWorker(
      Wrap([this, sig_name] { ApplySignalingState(sig_name); }));
}

void NetworkProbeManager::ApplySignalingState(int32_t sig_name) {
  static const int32_t kStates[] = {1, 2, 3, 3, 0, 5};
  if (sig_name < 0 || sig_name > 5)
    return;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signaling_state_ = kStates[sig_name];
    start = (sig_name == 2 || sig_name == 3) && running_;
  }
  if (start)
    StartProbeImpl();
}

void NetworkProbeManager::OnCallbackRecord(const BusMessage& message) {
  const auto& params = message.params();
  if (params.empty() || !params[0].second || !params[0].second->value)
    return;
  int32_t id = *static_cast<const int32_t*>(params[0].second->value.get());
  if (!npm::IsFirstFrameCallback(id))
    return;
  StopProbe(kStopMediaStarted);
  std::lock_guard<std::mutex> lock(mutex_);
  media_started_ = true;
}

// Probe connection events
// -----------------------------------------------------------

void NetworkProbeManager::OnProbeConnected(const std::string&) {
  if (!running() || !queue())
    return;
  queue()->Post(Wrap([this] { SendStartRequest(); }));
}

void NetworkProbeManager::OnProbeReconnected() {
  OnProbeConnected(std::string());
}

void NetworkProbeManager::OnProbeDisconnected(int32_t) {
  for (int32_t type = 0; type < 2; ++type) {
    if (!Requested(type) || probe_state() == 0)
      continue;
    Result result;
    result.type = type;
    result.quality = 5;
    EmitResult(result);
  }
  StopProbe(kStopConnectionFailed);
}

void NetworkProbeManager::OnSignalingEvent(const std::string& name,
                                           const std::string& body) {
  auto found = event_handlers_.find(name);
  if (found != event_handlers_.end())
    found->second(body);
}

void NetworkProbeManager::OnCurrChannelNodeChange(const Json::Value&) {
  VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
      << "[probe] Probe failed, curr channel node changed";
  StopProbe(kStopServerRefused);
}

// Signaling messages
// -----------------------------------------------------------

void NetworkProbeManager::SendStartRequest() {
  Json::Value body(Json::objectValue);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body["appId"] = app_id_;
    body["rtcSid"] = signaling_->GetDeviceId();
    body["uplink"] = probe_uplink_;
    body["downlink"] = probe_downlink_;
    body["uplinkBitrate"] = expected_uplink_bitrate_;
    body["downlinkBitrate"] = expected_downlink_biterate_;
  }
  VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
      << "[probe] send start probe signaling: " << npm::CompactJson(body);
  SendSignalingMessageImpl("startNetworkProbe", body, std::string());
}

void NetworkProbeManager::SendStopRequest() {
  Json::Value body(Json::objectValue);
  body["appId"] = app_id_;
  VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
      << "[probe] send stop probe signaling: " << npm::CompactJson(body);
  SendSignalingMessageImpl("stopNetworkProbe", body, std::string());
}

void NetworkProbeManager::SendSignalingMessageImpl(
    const std::string& name,
    const Json::Value& body,
    const std::string& connection_id) {
  std::shared_ptr<ProbeWorkQueue> q = queue();
  if (!q)
    return;
  std::string text = npm::CompactJson(body);
  q->Post(Wrap([this, name, text, connection_id] {
    if (!connection_manager_)
      return;
    std::string current = connection_manager_->GetConnectionId();
    if (!connection_id.empty() && connection_id != current) {
      std::string message = "message connection id:" + connection_id +
                            ",current connection id:" + current;
      signaling_->ReportInvokeStatus(message, "SendSignalingMessageImpl");
      VEXO_ENGINE_LOG(kEngineLogError, "Signaling")
          << "Signaling message sned error, message: " << message;
      return;
    }
    NetworkProbeConnectionManager::AckCompletion completion;
    if (name == "startNetworkProbe") {
      completion = [this](const std::string& ack) {
        OnSignalingStartNetworkProbeAck(ack);
      };
    } else if (name == "stopNetworkProbe") {
      completion = [this](const std::string& ack) {
        OnSignalingStopNetworkProbeAck(ack);
      };
    }
    connection_manager_->SendMessage(name, text, std::move(completion));
  }));
}

void NetworkProbeManager::OnSignalingStartNetworkProbeAck(
    const std::string& body) {
  Json::Value ack;
  if (!npm::ParseJsonObject(body, &ack)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Signaling")
        << "Signaling message receive invalid ack: " << body;
    return;
  }
  VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
      << "[probe] receive start probe signaling ack: " << npm::CompactJson(ack);
  if (signaling_)
    signaling_->PublishAck(npm::kAckStartKind, body, "startNetworkProbe");
  int32_t code = npm::IntMember(ack, "code");
  if (code == 200) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "Signaling")
        << "[probe] Now create probe pipeline";
    CreateProbePipeline();
    return;
  }
  VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
      << "[probe] Probe signaling ack fail, code is " << code;
  StopProbe(kStopServerRefused);
}

void NetworkProbeManager::OnSignalingStopNetworkProbeAck(
    const std::string& body) {
  Json::Value ack;
  if (!npm::ParseJsonObject(body, &ack)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Signaling")
        << "Signaling message receive invalid ack: " << body;
    return;
  }
  if (signaling_)
    signaling_->PublishAck(npm::kAckStopKind, body, "stopNetworkProbe");
  if (std::shared_ptr<ProbeWorkQueue> q = queue()) {
    q->Post([this] {
      if (connection_manager_)
        connection_manager_->StopConnection();
    });
  }
}

void NetworkProbeManager::OnSignalingProbeResultEvent(const std::string& body) {
  Json::Value event;
  if (!npm::ParseJsonObject(body, &event)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Signaling")
        << "Network Probe: OnSignalingProbeResultEvent Parse Json error";
    return;
  }
  Result result;
  result.type = 1;
  result.quality = npm::IntMember(event, "quality");
  result.rtt = npm::IntMember(event, "rtt");
  result.jitter = npm::IntMember(event, "jitter");
  result.bitrate = npm::IntMember(event, "bitrate");
  const Json::Value& lost = event["fraction_lost"];
  result.loss = lost.isNumeric() ? lost.asDouble() : 0;
  if (std::shared_ptr<ProbeWorkQueue> q = queue())
    q->Post(Wrap([this, result] { OnResult(result); }));
}

void NetworkProbeManager::CreateProbePipeline() {
  if (!signaling_ || !signaling_->HasPeerConnectionFactory() || !running())
    return;
  std::shared_ptr<ProbeWorkQueue> q = queue();
  q->Cancel(fixed_report_task_id_);
  ProbePipelineConfig config;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config.probe_uplink = probe_uplink_;
    config.expected_uplink_bitrate = expected_uplink_bitrate_;
    config.probe_downlink = probe_downlink_;
    config.expected_downlink_biterate = expected_downlink_biterate_;
    probe_state_ = 3;
  }
  q->Post([this, config]() mutable {
    if (!connection_manager_)
      return;
    config.non_kcp_channel = connection_manager_->GetDataChannelType() != 1;
    config.transport_provider = connection_manager_->GetTransportProvider();
    probe_pipeline_ = signaling_->CreateProbePipeline(config);
    if (!probe_pipeline_)
      return;
    std::shared_ptr<ProbeWorkQueue> queue = signaling_queue_;
    probe_pipeline_->Start([this, queue](int32_t type, int32_t quality,
                                         int32_t rtt, double loss,
                                         int32_t jitter, int32_t bitrate) {
      Result result{type, quality, rtt, loss, jitter, bitrate};
      queue->Post(Wrap([this, result] { OnResult(result); }));
    });
  });
}

// Results and callbacks
// -----------------------------------------------------------

bool NetworkProbeManager::Requested(int32_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  return type == 0 ? probe_uplink_ : type == 1 ? probe_downlink_ : false;
}

void NetworkProbeManager::OnResult(const Result& result) {
  bool emit = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (first_interval_ && (result.type == 0 || result.type == 1)) {
      bool& reported =
          result.type == 0 ? uplink_first_reported_ : downlink_first_reported_;
      bool requested = result.type == 0 ? probe_uplink_ : probe_downlink_;
      if (!reported) {
        reported = true;
        emit = requested && probe_state_ != 0;
      }
    }
    if (result.type == 0 || result.type == 1) {
      Slot& slot = result.type == 0 ? uplink_ : downlink_;
      slot.last = result;
      slot.valid = true;
    }
  }
  if (emit)
    EmitResult(result);
}

void NetworkProbeManager::ReportTask() {
  std::vector<Result> emits;
  int32_t interval;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int32_t type = 0; type < 2; ++type) {
      Slot& slot = type == 0 ? uplink_ : downlink_;
      bool requested = type == 0 ? probe_uplink_ : probe_downlink_;
      bool may_emit = requested && probe_state_ != 0;
      bool first_reported =
          type == 0 ? uplink_first_reported_ : downlink_first_reported_;
      if (slot.valid) {
        if (may_emit && !(first_interval_ && first_reported))
          emits.push_back(slot.last);
        slot.miss_count = 0;
      } else {
        if (may_emit) {
          if (slot.miss_count > 0) {
            Result missing;
            missing.type = type;
            missing.quality = 4;
            emits.push_back(missing);
          } else {
            Result again = slot.last;
            again.type = type;
            emits.push_back(again);
          }
        }
        ++slot.miss_count;
      }
    }
    uplink_.valid = false;
    downlink_.valid = false;
    first_interval_ = false;
    interval = report_interval_;
  }
  for (const Result& result : emits)
    EmitResult(result);
  if (std::shared_ptr<ProbeWorkQueue> q = queue())
    q->PostDelayed(interval, Wrap([this] { ReportTask(); }), report_task_id_);
}

void NetworkProbeManager::FixedReportTask(int32_t quality,
                                          int32_t up_rate,
                                          int32_t down_rate) {
  for (int32_t type = 0; type < 2; ++type) {
    if (!Requested(type) || probe_state() == 0)
      continue;
    Result result;
    result.type = type;
    result.quality = quality;
    result.bitrate = type == 0 ? up_rate : down_rate;
    EmitResult(result);
  }
  if (std::shared_ptr<ProbeWorkQueue> q = queue()) {
    q->PostDelayed(kFirstReportIntervalMs,
                   Wrap([this, quality, up_rate, down_rate] {
                     FixedReportTask(quality, up_rate, down_rate);
                   }),
                   fixed_report_task_id_);
  }
}

void NetworkProbeManager::EmitResult(const Result& result) {
  std::shared_ptr<ProbeWorkQueue> q = queue();
  if (!q)
    return;
  EngineContextRef engine = engine_;
  q->Post([engine, result] {
    BusMessage message(npm::kBusEngineCallback, VEXO_FROM_HERE);
    message.AddParam("callback_name", npm::CallbackName(96))
        .AddParam("type", npm::IntValue(result.type))
        .AddParam("quality", npm::IntValue(result.quality))
        .AddParam("rtt", npm::IntValue(result.rtt))
        .AddParam("lost_rate", MakeDoubleMessageValue(result.loss))
        .AddParam("bitrate", npm::IntValue(result.bitrate))
        .AddParam("jitter", npm::IntValue(result.jitter));
    message.Post(engine);
  });
}

void NetworkProbeManager::EmitStopped(int32_t reason) {
  std::shared_ptr<ProbeWorkQueue> q = queue();
  if (!q)
    return;
  EngineContextRef engine = engine_;
  q->Post([engine, reason] {
    BusMessage message(npm::kBusEngineCallback, VEXO_FROM_HERE);
    message.AddParam("callback_name", npm::CallbackName(97))
        .AddParam("error", npm::IntValue(reason));
    message.Post(engine);
  });
}

}  // namespace vexo
