#include "stats/detectors/lan_traceroute_detector.h"

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "stats/traces/event_reports.h"

namespace vexo {
namespace lan_traceroute_detector {

constexpr int32_t kBusQosQuality = 0x10028;
constexpr int32_t kDetectMethodTraceroute = 3;

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

NetDetectEventSink& Sink() {
  static NetDetectEventSink sink;
  return sink;
}

}  // namespace lan_traceroute_detector

namespace ltd = lan_traceroute_detector;

void SetNetDetectEventSink(NetDetectEventSink sink) {
  std::lock_guard<std::mutex> lock(ltd::SinkMutex());
  ltd::Sink() = std::move(sink);
}

void ReportNetDetectEvent(const EngineContextRef& engine,
                          const NetDetectEventRecord& record) {
  NetDetectEventSink sink;
  {
    std::lock_guard<std::mutex> lock(ltd::SinkMutex());
    sink = ltd::Sink();
  }
  if (sink) {
    sink(engine, record);
    return;
  }
  ReportRtcNetDetectEvent(engine, record.detect_method, record.host,
                          record.type, record.config_id, record.group_config_id,
                          record.code, record.reason, record.message,
                          record.elapse);
}

bool IsPrivateIPv4(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
    return false;
  const uint32_t a = ntohl(address.s_addr);
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) ||
         (a >> 16) == ((192u << 8) | 168);
}

std::string FormatFixed2(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
  return text;
}

std::string LanHopsJson(const std::vector<LanHopRecord>& hops) {
  Json::Value list(Json::arrayValue);
  for (const LanHopRecord& hop : hops) {
    Json::Value item(Json::objectValue);
    item["index"] = hop.index;
    item["ip"] = hop.ip;
    item["avg_rtt"] = FormatFixed2(hop.avg_rtt);
    item["min_rtt"] = FormatFixed2(hop.min_rtt);
    item["max_rtt"] = FormatFixed2(hop.max_rtt);
    item["last_rtt"] = FormatFixed2(hop.last_rtt);
    item["loss_rate"] = FormatFixed2(hop.loss_rate);
    item["sent_packets"] = hop.sent_packets;
    list.append(item);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, list) + "\n";
}

LanTracerouteDetectorImpl::LanTracerouteDetectorImpl(
    const EngineContextRef& engine,
    const LanDetectSettings& settings,
    const std::string& host,
    ProbeFunction probe)
    : TaskLivenessGuard(this),
      engine_(engine),
      settings_(settings),
      host_(host),
      probe_(probe ? std::move(probe) : ProbeFunction(&TraceRouteProbe)) {
  char name[32];
  std::snprintf(name, sizeof(name), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(this));
  subscriber_ = name;
  if (settings_.enable) {
    // The probes carry their own IPv4 header: raw sockets, as Linux takes
    // IP_HDRINCL only there. Without the privilege they stay -1 and every
    // probe reports the core's socket error.
    receive_socket_ = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    send_socket_ = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    Start();
  }
  std::function<void()> handle =
      Wrap([this] { OnQosQuality(*current_message_); });
  MessageBus::Subscribe(
      ltd::kBusQosQuality,
      [handle](const BusMessage& message) {
        // The wrapped task reads the message through this thread's slot.
        LanTracerouteDetectorImpl::current_message_ = &message;
        handle();
        LanTracerouteDetectorImpl::current_message_ = nullptr;
      },
      subscriber_, engine_);
}

thread_local const BusMessage* LanTracerouteDetectorImpl::current_message_ =
    nullptr;

LanTracerouteDetectorImpl::~LanTracerouteDetectorImpl() {
  MessageBus::Unsubscribe(ltd::kBusQosQuality, subscriber_, engine_);
  Invalidate();
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  if (receive_socket_ >= 0)
    ::close(receive_socket_);
  if (send_socket_ >= 0)
    ::close(send_socket_);
  receive_socket_ = -1;
  send_socket_ = -1;
}

void LanTracerouteDetectorImpl::OnQosQuality(const BusMessage& message) {
  if (message.params().empty())
    return;
  std::shared_ptr<void> value =
      BusMessage::GetParam(message, "net_tx_qos_quality");
  if (!value)
    return;
  if (*static_cast<const int32_t*>(value.get()) >= settings_.qos_threshold)
    Start();
}

void LanTracerouteDetectorImpl::Start() {
  if (started_.exchange(true))
    return;
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
    stop_ = false;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << "LAN Net detect thread not created: " << error.what();
    started_ = false;
  }
}

void LanTracerouteDetectorImpl::JoinForTesting() {
  if (thread_.joinable())
    thread_.join();
}

void LanTracerouteDetectorImpl::Run() {
  const std::string id = CreateRandomHexString32();
  const int64_t start = SteadyNowMs();
  NetDetectEventRecord request;
  request.detect_method = ltd::kDetectMethodTraceroute;
  request.host = host_;
  request.type = 1;
  request.config_id = id;
  request.group_config_id = id;
  ReportNetDetectEvent(engine_, request);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "LAN Net detect request, detect_method: traceroute, host: " << host_
      << ", config_id: " << id;

  int32_t code = 0;
  std::string reason;
  std::vector<LanHopRecord> hops;
  bool finished = false;
  const uint32_t max_ttl = static_cast<uint32_t>(settings_.max_ttl);
  for (uint32_t ttl = 1; settings_.max_ttl != 0 && ttl <= max_ttl && !finished;
       ++ttl) {
    LanHopRecord hop;
    int32_t lost = 0;
    int32_t received = 0;
    float sum = 0;
    for (int32_t i = 0; i < settings_.send_packets; ++i) {
      TraceRouteResult result;
      int32_t r =
          probe_(host_.c_str(), &result, static_cast<int32_t>(ttl),
                 static_cast<int32_t>(ttl), 1, receive_socket_, send_socket_);
      if (r < 0 || stop_) {
        reason = result.error;
        code = -1;
        finished = true;
        break;
      }
      if (result.lost) {
        ++lost;
      } else if (!IsPrivateIPv4(result.address)) {
        finished = true;
        break;
      } else {
        ++received;
        sum += result.rtt;
        hop.ip = result.address;
        hop.min_rtt =
            hop.min_rtt == 0 ? result.rtt : std::min(hop.min_rtt, result.rtt);
        hop.max_rtt = std::max(hop.max_rtt, result.rtt);
        hop.avg_rtt = sum / static_cast<float>(received);
        hop.last_rtt = result.rtt;
      }
      if (i == 2 && lost == 3) {
        // Three probes lost in a row: the trace cannot go further. This is
        // reported as a failure at whichever hop it happens, so that a trace
        // that stopped short never reads as a success; the hops before it
        // stay in the list.
        reason = "Packets lost consecutively more than three times";
        code = -1;
        finished = true;
        break;
      }
    }
    hop.index = static_cast<int32_t>(ttl);
    hop.sent_packets = lost + received;
    hop.loss_rate =
        hop.sent_packets > 0
            ? static_cast<float>(lost) / static_cast<float>(hop.sent_packets)
            : 0.0f;
    if (!finished)
      hops.push_back(hop);
  }
  const int64_t end = SteadyNowMs();
  const std::string message = hops.empty() ? std::string() : LanHopsJson(hops);
  const std::string reason_text = code == 0 ? "Detect Succeed!" : reason;
  NetDetectEventRecord response;
  response.detect_method = ltd::kDetectMethodTraceroute;
  response.host = host_;
  response.type = 2;
  response.config_id = id;
  response.group_config_id = id;
  response.code = code;
  response.reason = reason_text;
  response.message = message;
  response.elapse = end - start;
  ReportNetDetectEvent(engine_, response);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "LAN Net detect response, detect_method: traceroute, host: " << host_
      << ", config_id: " << id << ", code: " << code
      << ", reason: " << reason_text << ", elapse: " << (end - start)
      << ", result: " << message;
  started_ = false;
}

}  // namespace vexo
