#include "room/stream_manager/rtc_base_stream.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_utils.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/room_bus_params.h"
#include "room/room_delayed_task.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"
#include "rtc/util/logsdk/src/upload_service.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {
namespace rtc_base_stream {

constexpr uint32_t kFirstRetryDelayMs = 100;
constexpr uint32_t kMaxRetryDelayMs = 5000;
constexpr uint32_t kRetryBudgetMs = 60000;

std::string NextSubscriberName() {
  static std::atomic<uint64_t> counter{0};
  return "RtcBaseStream_" + std::to_string(++counter);
}

// Masks a member that carries a secret in any object of the tree.
std::string OsVersionText() {
  struct utsname name;
  if (uname(&name) != 0)
    return std::string();
  return std::string(name.sysname) + " " + name.release;
}

std::string CpuBrandText() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) != 0)
      continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos)
      break;
    size_t begin = line.find_first_not_of(' ', colon + 1);
    return begin == std::string::npos ? std::string() : line.substr(begin);
  }
  return std::string();
}

int32_t PhysicalMemoryGb() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0)
    return 0;
  double gib = static_cast<double>(pages) * static_cast<double>(page_size) /
               (1024.0 * 1024.0 * 1024.0);
  return static_cast<int32_t>(gib + 0.5);
}

}  // namespace rtc_base_stream

std::string MaskedStreamJsonText(const Json::Value& body) {
  return CompactJsonText(MaskSignalingBody(body));
}

RtcBaseStream::RtcBaseStream(
    const EngineContextRef& engine,
    int32_t direction,
    std::shared_ptr<MediaStreamDescription> description,
    std::weak_ptr<PCSessionMux> session_mux)
    : engine_(engine),
      guard_(this),
      direction_(direction),
      session_id_(CreateRandomHexString32()),
      description_(description ? std::move(description)
                               : std::make_shared<MediaStreamDescription>()),
      session_mux_(std::move(session_mux)),
      subscriber_name_(rtc_base_stream::NextSubscriberName()) {
  SubscribeOwn(kStreamNoticeType, [this](const BusMessage& message) {
    OnSignalingNotice(message);
  });
  telemetry_key_ = JoinWithUnderscore(description_->stream_key, session_id_);
  AddTelemetryRoom(engine_, telemetry_key_);
  SetTelemetryRoomId(engine_, telemetry_key_, description_->stream_key);
  SetTelemetryRoomUserId(engine_, telemetry_key_, "");
  SetTelemetryRoomSessionId(engine_, telemetry_key_, session_id_);
  SetTelemetryRoomMultiChatMode(engine_, telemetry_key_, false);
}

RtcBaseStream::~RtcBaseStream() {
  CloseGuard();
  UnsubscribeOwn(kStreamNoticeType);
  RemoveTelemetryRoom(engine_, telemetry_key_);
}

void RtcBaseStream::SubscribeOwn(int32_t type,
                                 std::function<void(const BusMessage&)> body) {
  SharedObserverRef ref = guard_.Share();
  MessageBus::Subscribe(
      type,
      [ref, body = std::move(body)](const BusMessage& message) {
        SharedObserver::ReadGuard<RtcBaseStream> lock(ref);
        if (lock.get())
          body(message);
      },
      subscriber_name_, engine_, /*append=*/true);
}

void RtcBaseStream::UnsubscribeOwn(int32_t type) {
  MessageBus::Unsubscribe(type, subscriber_name_, engine_);
}

void RtcBaseStream::OnSignalingNotice(const BusMessage& message) {
  std::shared_ptr<int32_t> notice =
      StreamBusParam<int32_t>(message, "sig_name");
  if (!notice)
    return;
  if (*notice == kStreamNoticeConnected ||
      *notice == kStreamNoticeReconnected) {
    BusMessage copy = message;
    PostGuardedTask(
        [this, copy] {
          std::shared_ptr<std::string> connection =
              StreamBusParam<std::string>(copy, "conn_id");
          if (!connection || *connection == connection_id_)
            return;
          connection_id_ = *connection;
          no_connection_ = 0;
          Start();
        },
        VEXO_FROM_HERE);
  } else if (*notice == kStreamNoticeInterrupted) {
    PostGuardedTask(
        [this] {
          no_connection_ = 1;
          state_ = kStreamIdle;
          Stop();
        },
        VEXO_FROM_HERE);
  }
}

void RtcBaseStream::SetConnection(const std::string& connection_id,
                                  uint32_t no_connection) {
  connection_id_ = connection_id;
  no_connection_ = no_connection;
}

void RtcBaseStream::OnLocalOfferReady(const std::string& stream_key,
                                      const std::string& sdp,
                                      int error,
                                      const std::string& message,
                                      const std::string& session_key) {
  (void)stream_key;
  (void)error;
  (void)message;
  if (session_key != description_->pc_session_id)
    return;
  local_offer_time_ns_ = SteadyNowNs();
  SendStartRequest(sdp);
}

void RtcBaseStream::OnCreateOfferResult(const std::string& stream_key,
                                        int failed,
                                        const std::string& message) {
  (void)stream_key;
  (void)message;
  offer_time_ns_ = SteadyNowNs();
  ReportRtcCreateOffer(engine_, telemetry_key_, failed ? 9999 : 0,
                       direction_ != 0, description_->stream_key, "",
                       description_->pc_session_id,
                       (offer_time_ns_ - start_time_ns_) / 1000000, 0);
}

void RtcBaseStream::OnSetDescriptionResult(int local,
                                           const std::string& stream_key,
                                           int failed,
                                           const std::string& message) {
  (void)stream_key;
  (void)message;
  int64_t since = local ? offer_time_ns_ : answer_time_ns_;
  ReportRtcSetDescription(engine_, telemetry_key_, failed ? 9999 : 0, "success",
                          local != 0, direction_ != 0, description_->stream_key,
                          "", description_->pc_session_id,
                          (SteadyNowNs() - since) / 1000000, "", 0, "");
}

void RtcBaseStream::RetryStartRequest(const std::string& sdp) {
  if (retry_total_ms_ > rtc_base_stream::kRetryBudgetMs)
    return;
  uint32_t delay = retry_delay_ms_;
  retry_total_ms_ += delay;
  ScheduleStartRequest(static_cast<int>(delay), sdp);
  retry_delay_ms_ = std::min(delay * 2, rtc_base_stream::kMaxRetryDelayMs);
}

void RtcBaseStream::ScheduleStartRequest(int delay_ms, const std::string& sdp) {
  PostGuardedDelayedTask(
      delay_ms, [this, sdp] { SendStartRequest(sdp); }, VEXO_FROM_HERE);
}

void RtcBaseStream::ResetRetry() {
  retry_delay_ms_ = rtc_base_stream::kFirstRetryDelayMs;
  retry_total_ms_ = 0;
}

std::string RtcBaseStream::BuildAuthorization(
    const std::string& token,
    const std::string& stream_key) const {
  if (!token.empty())
    return "Bearer " + token;
  return "Basic " + Base64Encode(app_id() + "::" + stream_key);
}

ClientDeviceInfo RtcBaseStream::BuildClientParams() const {
  ClientDeviceInfo p;
  p.deviceType = GetOsName();
  p.deviceApi = rtc_base_stream::OsVersionText();
  p.deviceModel = GetDeviceModel();
  p.deviceManufacturer = GetDeviceBrand();
  p.sdkVersion = "3.45.114";
  std::string device_id = persistentcache_get_value("rtc_sid");
  p.deviceId = device_id;
  p.rtcSid = device_id;
  p.appId = app_id();
  p.cpuType = rtc_base_stream::CpuBrandText();
  p.memorySize = rtc_base_stream::PhysicalMemoryGb();
  p.supportedCodecs = {"VexoVC1", "VexoVC1Scc", "H264"};
  p.supportedAudioCodecs = {"opus"};
  return p;
}

bool RtcBaseStream::ApplyAnswer(const SignalingSdp& relay_message) {
  bool incremental = relay_message.type == "incranswer";
  if (relay_message.type != "answer" && !incremental)
    return false;
  if (relay_message.sdp.empty())
    return false;
  std::shared_ptr<PCSessionMux> mux = session_mux_.lock();
  if (!mux)
    return false;
  mux->SetRemoteSdp(relay_message.sdp, *description_,
                    static_cast<uint32_t>(relay_message.sequenceId),
                    relay_message.peerConnectionId, incremental, 0, 3);
  return mux->last_stream_answer_result() == 0;
}

void RtcBaseStream::PostGuardedTask(std::function<void()> task,
                                    const SourceLocation& location) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return;
  queue->PostTask(location, guard_.Guard(std::move(task)));
}

void RtcBaseStream::PostGuardedDelayedTask(int64_t delay_ms,
                                           std::function<void()> task,
                                           const SourceLocation& location) {
  PostRoomDelayedTask(engine_, location, delay_ms,
                      guard_.Guard(std::move(task)));
}

void RtcBaseStream::PostRequest(std::shared_ptr<SignalingRequest> request) {
  BusMessage message(kStreamRequestType, VEXO_FROM_HERE);
  message.AddParam("request_obj", std::make_shared<BusParam>(
                                      std::move(request),
                                      std::make_shared<std::string>("Obj")));
  message.Post(engine_);
}

void RtcBaseStream::ReportSignaling(int32_t code,
                                    const std::string& message,
                                    int32_t signaling_event,
                                    const std::string& pc_session_id,
                                    const std::string& stream_id) {
  ReportRtcSignaling(engine_, "", code, message, signaling_event, pc_session_id,
                     stream_id, "", "", direction_ != 0, 0, 0, false, "");
}

std::string RtcBaseStream::app_id() const {
  return engine_.app_id();
}

void RtcBaseStream::NewPcSession() {
  description_->pc_session_id = CreateRandomHexString32();
}

}  // namespace vexo
