// The full ICE connection manager: the access request fan-out, the request
// body, the answers and their completions, the connection-result report and
// the access and connection logs.
#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "room/access/access_info_mask.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/connection/signaling_settings.h"
#include "room/room_bus_params.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/async_http_client_impl.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/src/upload_service.h"
#include "stats/traces/room_telemetry.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {
namespace ice_connection_manager_access {

constexpr char kFile[] = "ice_connection_manager";
// The callback record that reaches the application's handlers, and the
// callback id of "OnHttpProxyStats".
constexpr int32_t kIceProxyStatsRecordType = 0x10002;
constexpr int32_t kIceProxyStatsCallbackId = 79;
// The callback ids of "OnWarning", an engine warning with the field "warn",
// and "OnError", an engine error with the field "err".
constexpr int32_t kEngineWarningCallbackId = 2;
constexpr int32_t kEngineErrorCallbackId = 3;
constexpr char kAccessPath[] = "/dispatch/v1/AccessInfo?Action=GetAccessInfo";

const char* NameIn(const char* const* table, size_t size, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < size ? table[index] : "";
}

bool ParseJson(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), root, &errors);
}

std::string CompactLine(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value) + "\n";
}

}  // namespace ice_connection_manager_access

#define ACCESS_LOG(severity, function)                                \
  EngineLogMessage(                                                   \
      (severity),                                                     \
      SourceLocation(ice_connection_manager_access::kFile, __LINE__), \
      (function), "Conn")

void ICEConnectionManager::GetAccessFanOut(uint8_t refresh) {
  if (get_access_blocked_)
    return;
  ClearRequests();
  access_certificate_rejections_ = 0;
  access_other_answers_ = 0;
  access_failure_causes_.clear();
  get_access_start_ms_ = SteadyMs();
  const SignalingSettings* settings = deps_->settings;
  const std::vector<std::string> hosts =
      settings ? settings->GetAccessHosts() : std::vector<std::string>();
  const std::string debug_host =
      settings ? settings->GetDebugAccessHost() : std::string();
  if (!debug_host.empty()) {
    // Only reachable under the debug switch: the answer of this plain-HTTP
    // host brings ICE passwords and message keys in clear.
    ACCESS_LOG(kEngineLogWarning, "GetAccessFanOut")
        << "Get access over plain http from the debug host: " << debug_host;
    CreateHttpsRequest(debug_host, std::string(),
                       "http://" + debug_host + "/test/token", 0);
    deps_->settings->SetDebugAccessHost(std::string());
  } else if (access_cache_ && access_cache_->HasDomains()) {
    PrepareDomainRequests(refresh == 0 ? 6 : 2);
    if (refresh == 0 && !hosts.empty()) {
      const std::string& host =
          hosts[static_cast<size_t>(WallMs()) % hosts.size()];
      const std::string url =
          "https://" + host + ice_connection_manager_access::kAccessPath;
      bool same = false;
      for (const auto& entry : get_access_requests_)
        same = same || entry.second.url == url;
      if (!same)
        CreateHttpsRequest(host, std::string(), url, 0);
    }
  } else {
    for (const std::string& host : hosts) {
      CreateHttpsRequest(
          host, std::string(),
          "https://" + host + ice_connection_manager_access::kAccessPath, 0);
    }
  }
  const std::string session_id = CreateRandomHexString32();
  for (auto& entry : get_access_requests_) {
    entry.second.connect_session_id = session_id;
    entry.second.refresh = refresh;
  }
  if (refresh == 0 && Config().edgeGetAccess && !cloud_proxy_enabled_ &&
      access_cache_) {
    for (const ProxyNode& node : access_cache_->GetKcpNodes().proxyNodes) {
      KcpGetAccessRequest request;
      request.request_id = CreateRandomHexString32();
      request.connect_session_id = session_id;
      request.host = node.ip;
      request.port = node.port;
      request.token = node.token;
      request.msg_key = node.msgKey;
      request.url = "kcp://" + node.ip + ":" + std::to_string(node.port);
      request.client = deps_->kcp_client_factory->Create(
          queue_, deps_->kcp_session, deps_->network_thread);
      const std::string id = request.request_id;
      kcp_get_access_requests_[id] = std::move(request);
    }
  }
  GetAccessFromServer();
}

void ICEConnectionManager::PrepareDomainRequests(size_t limit) {
  for (const DispatchDomain& domain : access_cache_->GetDomains().domains) {
    if (get_access_requests_.size() >= limit)
      return;
    for (int32_t protocol : domain.protocols) {
      if (protocol == kDispatchQuic)
        continue;
      if (!cloud_proxy_enabled_) {
        for (const std::string& address : domain.dnsResult) {
          if (get_access_requests_.size() >= limit)
            break;
          CreateHttpsRequest(domain.host, address,
                             "https://" + address + domain.path, protocol);
        }
      }
      if (get_access_requests_.size() < limit) {
        CreateHttpsRequest(domain.host, std::string(),
                           "https://" + domain.host + domain.path, protocol);
      }
      if (get_access_requests_.size() >= limit)
        return;
    }
  }
}

void ICEConnectionManager::OnHttpProxyState(int32_t code) {
  // The application hears the proxy's progress through the callback
  // "OnHttpProxyStats" (id 79) of this phase.
  BusMessage message(
      ice_connection_manager_access::kIceProxyStatsRecordType,
      SourceLocation(ice_connection_manager_access::kFile, __LINE__));
  message.AddParam(
      "callback_name",
      roomparam::MakeCallbackNameParam(
          ice_connection_manager_access::kIceProxyStatsCallbackId));
  message.AddParam("code", roomparam::MakeIntMessageValue(code));
  message.AddParam("phase", roomparam::MakeTextParam("GetAccess"));
  message.Post(engine_);
}

void ICEConnectionManager::CreateHttpsRequest(const std::string& host,
                                              const std::string& ip,
                                              const std::string& url,
                                              int32_t protocol) {
  GetAccessRequest request;
  request.request_id = CreateRandomHexString32();
  if (deps_->http_client_factory)
    request.client =
        deps_->http_client_factory->Create(deps_->http_client_context);
  if (!ip.empty()) {
    // Posting to an address of the domain: the domain's name still goes
    // into the Host header and the certificate check.
    request.host_name = ParseRequestUrl("https://" + host + "/").server;
  }
  std::shared_ptr<const RtcProxyInfo> proxy;
  if (deps_->settings) {
    proxy = deps_->settings->GetProxyInfo(3);
    if (!proxy)
      proxy = deps_->settings->GetProxyInfo(1);
  }
  if (proxy && request.client) {
    request.client->SetProxyInfo(*proxy);
    request.proxy = proxy->host + ":" + std::to_string(proxy->port);
    request.client->SetProxyStateCallback([this](int32_t code) {
      PostTask([this, code] { OnHttpProxyState(code); });
    });
  }
  const std::string id = request.request_id;
  if (request.client) {
    request.client->SetPhaseCallback([this, id](const std::string&,
                                                int32_t phase, int64_t elapsed,
                                                const std::string& message) {
      PostTask([this, id, phase, elapsed, message] {
        OnHttpGetAccessPhase(id, phase, elapsed, message);
      });
    });
  }
  request.host = host;
  request.ip = ip;
  request.url = url;
  request.protocol = protocol;
  get_access_requests_[id] = std::move(request);
}

void ICEConnectionManager::OnHttpGetAccessPhase(const std::string& request_id,
                                                int32_t phase,
                                                int64_t elapsed_ms,
                                                const std::string& message) {
  auto found = get_access_requests_.find(request_id);
  if (found == get_access_requests_.end()) {
    ACCESS_LOG(kEngineLogWarning, "operator()")
        << "Http get access phase, no client: " << message;
    return;
  }
  LogHttpGetAccessPhase(found->second, phase, elapsed_ms, message);
}

void ICEConnectionManager::LogHttpGetAccessPhase(const GetAccessRequest& r,
                                                 int32_t phase,
                                                 int64_t elapsed_ms,
                                                 const std::string& message) {
  // Proxy phases 9 to 12 map to the proxy states 1, 4, 5, 6.
  static const int32_t kProxyStates[] = {1, 4, 5, 6};
  const int32_t proxy_state =
      phase >= 9 && phase <= 12 ? kProxyStates[phase - 9] : 0;
  ReportRtcGetAccessPhase(engine_, message, phase, elapsed_ms, r.host, r.ip,
                          r.refresh, r.request_id, r.connect_session_id,
                          conn_session_id_, r.proxy, proxy_state,
                          cloud_proxy_enabled_);
  ACCESS_LOG(kEngineLogInfo, "LogHttpGetAccessPhase")
      << "Get access phase, url: " << r.url
      << ", phase: " << GetHttpPhaseName(phase) << ", elapse: " << elapsed_ms
      << ", message: " << message;
}

std::string ICEConnectionManager::BuildAccessBody(Json::Value* body) {
  const SignalingSettings* settings = deps_->settings;
  Json::Value& b = *body;
  b = Json::Value(Json::objectValue);
  b["appID"] = settings ? settings->GetAppId() : std::string("unknown");
  b["deviceID"] = settings ? settings->GetDeviceId() : std::string("unknown");
  b["rtcSID"] = settings ? settings->GetRtcSid() : std::string();
  b["os"] = GetOsName();
  b["sdkVersion"] = "3.45.114";
  b["productPlatform"] = "Corvane";
  b["enableCloudProxy"] = cloud_proxy_enabled_;
  Json::Value feedback;
  if (feedback_list_.ToJson(WallMs() / 1000, &feedback))
    b["feedbackInfo"] = feedback;
  if (settings) {
    if (auto info = settings->GetPostProcessingInfo()) {
      b["role"] = info->role;
      b["roomID"] = info->room_id;
      b["userID"] = info->user_id;
    }
    if (!settings->GetCustomMediaServerIP().empty())
      b["expectedAddr"] = settings->GetCustomMediaServerIP();
    if (!settings->GetExpectedIdc().empty())
      b["expectedIDC"] = settings->GetExpectedIdc();
  }
  const IceConnectionEngineInfo engine_info =
      ReadIceConnectionEngineInfo(engine_);
  b["isOversea"] = engine_info.oversea;
  b["rtcAbLabel"] = engine_info.ab_label;
  b["disableKAMedia"] = settings ? !settings->GetEnableKAMedia() : false;
  if (engine_info.has_p2s_port_range)
    b["cloudGameUserIP"] = engine_info.p2s_ip;
  return std::string();
}

void ICEConnectionManager::GetAccessFromServer() {
  Json::Value body;
  BuildAccessBody(&body);
  if (body.isMember("cloudGameUserIP")) {
    ACCESS_LOG(kEngineLogInfo, "GetAccessFromServer")
        << "Ice connection p2s ip: " << body["cloudGameUserIP"].asString();
  }
  int32_t index = 0;
  for (auto& entry : get_access_requests_) {
    GetAccessRequest& request = entry.second;
    body["connectSessionID"] = request.connect_session_id;
    body["queryIndex"] = index++;
    const std::string text = ice_connection_manager_access::CompactLine(body);
    request.send_ms = SteadyMs();
    const std::string id = request.request_id;
    if (request.client) {
      HttpResultCallback done = [this, id](int32_t code,
                                           const std::string& answer) {
        const int64_t t = SteadyMs();
        PostTask([this, id, t, code, answer] {
          OnHttpGetAccessAnswer(id, t, code, answer);
        });
      };
      if (request.host_name.empty())
        request.client->Post(request.url, text, std::move(done),
                             get_access_timeout_ms_);
      else
        request.client->Post(request.url, request.host_name, text,
                             std::move(done), get_access_timeout_ms_);
    }
    LogGetAccessEvent(request.host, request.ip, request.url, id, 0, text, 0,
                      request.protocol != 0 ? 4 : 0);
  }
  index = 0;
  for (auto& entry : kcp_get_access_requests_) {
    KcpGetAccessRequest& request = entry.second;
    body["connectSessionID"] = request.connect_session_id;
    body["queryIndex"] = index++;
    const std::string text = ice_connection_manager_access::CompactLine(body);
    request.send_ms = SteadyMs();
    const std::string id = request.request_id;
    if (request.client) {
      KcpGetAccessClient::Target target;
      target.ip = request.host;
      target.port = request.port;
      target.request_id = id;
      target.token = request.token;
      target.msg_key = request.msg_key;
      request.client->Start(
          target, text,
          [this, id](int32_t code, const std::string& answer) {
            const int64_t t = SteadyMs();
            PostTask([this, id, t, code, answer] {
              OnKcpGetAccessAnswer(id, t, code, answer);
            });
          },
          get_access_timeout_ms_);
    }
    LogGetAccessEvent(request.host, std::string(), request.url, id, 0, text, 0,
                      2);
  }
  feedback_list_.Clear();
}

void ICEConnectionManager::OnHttpGetAccessAnswer(const std::string& id,
                                                 int64_t answer_ms,
                                                 int32_t code,
                                                 const std::string& body) {
  auto found = get_access_requests_.find(id);
  if (found == get_access_requests_.end()) {
    ACCESS_LOG(kEngineLogWarning, "operator()")
        << "Http get access callback, no connection id: " << id;
    return;
  }
  const bool refresh = found->second.refresh != 0;
  const GetAccessRequest& r = found->second;
  LogGetAccessEvent(r.host, r.ip, r.url, id, code, body,
                    static_cast<int32_t>(answer_ms - r.send_ms),
                    r.protocol != 0 ? 5 : 1);
  // The client may be the caller of this completion's own thread: it is
  // released after the record leaves the map.
  std::unique_ptr<AsyncHttpClient> client = std::move(found->second.client);
  get_access_requests_.erase(found);
  if (!refresh) {
    CountAccessAnswer(code, body);
    const int32_t cause = AccessFailureCause(code, body);
    if (cause != 0)
      access_failure_causes_.push_back(cause);
  }
  OnGetAccessResponse(code, body, refresh);
  if (!refresh)
    RetryIfAccessFailed(body);
}

void ICEConnectionManager::OnKcpGetAccessAnswer(const std::string& id,
                                                int64_t answer_ms,
                                                int32_t code,
                                                const std::string& body) {
  auto found = kcp_get_access_requests_.find(id);
  if (found == kcp_get_access_requests_.end()) {
    ACCESS_LOG(kEngineLogWarning, "operator()")
        << "KCP get access callback, no connection id: " << id;
    return;
  }
  const KcpGetAccessRequest& r = found->second;
  LogGetAccessEvent(r.host, std::string(), r.url, id, code, body,
                    static_cast<int32_t>(answer_ms - r.send_ms), 3);
  std::unique_ptr<KcpGetAccessClient> client = std::move(found->second.client);
  kcp_get_access_requests_.erase(found);
  CountAccessAnswer(code, body);
  OnGetAccessResponse(code, body, false);
  RetryIfAccessFailed(body);
}

void ICEConnectionManager::CountAccessAnswer(int32_t code,
                                             const std::string& body) {
  if (IsCertificateRejection(code, body))
    ++access_certificate_rejections_;
  else
    ++access_other_answers_;
}

int32_t ICEConnectionManager::AccessFailureCause(int32_t code,
                                                 const std::string& body) {
  if (code >= 200 && code <= 299)
    return 0;
  if (IsCertificateRejection(code, body))
    return vexortc::kConnectionErrorCertificateNotTrusted;
  switch (code) {
    case ECONNREFUSED:
      return vexortc::kConnectionErrorServiceRefused;
    case ETIMEDOUT:
    case kHttpResultTimeout:
      return vexortc::kConnectionErrorServiceTimedOut;
    case kHttpResultResolveFailed:
      return vexortc::kConnectionErrorHostNotResolved;
    default:
      return vexortc::kConnectionErrorServiceUnreachable;
  }
}

void ICEConnectionManager::RetryIfAccessFailed(const std::string& body) {
  if (get_access_requests_.empty() && kcp_get_access_requests_.empty() &&
      !current_channel() && channels_.empty()) {
    if (access_certificate_rejections_ > 0 && access_other_answers_ == 0)
      GiveUpOnCertificate();
    else
      ReportAccessFailureCauses();
    Retry(kReasonGetAccessFailed, MaskAccessInfo(body), false);
  }
}

void ICEConnectionManager::ReportAccessFailureCauses() {
  // Answers of 200..299 that brought no usable node leave no cause of their
  // own.
  if (access_failure_causes_.empty())
    access_failure_causes_.push_back(
        vexortc::kConnectionErrorServiceUnreachable);
  for (int32_t cause : access_failure_causes_) {
    if (std::find(reported_causes_.begin(), reported_causes_.end(), cause) !=
        reported_causes_.end())
      continue;
    reported_causes_.push_back(cause);
    ACCESS_LOG(kEngineLogWarning, "ReportAccessFailureCauses")
        << "No access host could be used, cause " << cause
        << " reported; connecting goes on";
    PostEngineReport(false, cause);
  }
  access_failure_causes_.clear();
}

void ICEConnectionManager::PostEngineReport(bool error, int32_t code) {
  BusMessage message(
      ice_connection_manager_access::kIceProxyStatsRecordType,
      SourceLocation(ice_connection_manager_access::kFile, __LINE__));
  message.AddParam(
      "callback_name",
      roomparam::MakeCallbackNameParam(
          error ? ice_connection_manager_access::kEngineErrorCallbackId
                : ice_connection_manager_access::kEngineWarningCallbackId));
  message.AddParam(error ? "err" : "warn", roomparam::MakeIntParam(code));
  message.Post(engine_);
}

void ICEConnectionManager::ReportServiceLost() {
  if (service_loss_reported_)
    return;
  service_loss_reported_ = true;
  ACCESS_LOG(kEngineLogWarning, "ReportServiceLost")
      << "Nothing came from the service for " << interrupted_threshold_
      << " ms: the service is reported lost; reconnecting goes on";
  PostEngineReport(false, vexortc::kConnectionErrorServiceLost);
}

void ICEConnectionManager::GiveUpOnCertificate() {
  // Retry gives up (OnConnectionFailed) while access is blocked and no
  // usable node is known; ResumeGetAccess lifts the block at the next join.
  get_access_blocked_ = true;
  if (retry_pending_ || NodesValid() || ExpiredNodesUsable() ||
      pushed_nodes_pending_) {
    // Known nodes keep the connection going without the access hosts.
    ACCESS_LOG(kEngineLogWarning, "GiveUpOnCertificate")
        << "Every access host refused the handshake for its certificate ("
        << access_certificate_rejections_
        << " answers): connecting goes on with the known nodes";
    return;
  }
  ACCESS_LOG(kEngineLogError, "GiveUpOnCertificate")
      << "Every access host refused the handshake for its certificate ("
      << access_certificate_rejections_
      << " answers): connecting stops until the next join";
  // Reported before the connection failure that Retry reports next, so the
  // application knows the cause when the failure arrives.
  PostEngineReport(true, vexortc::kConnectionErrorCertificateNotTrusted);
}

void ICEConnectionManager::OnGetAccessResponse(int32_t status,
                                               const std::string& body,
                                               bool refresh) {
  Json::Value root;
  const bool parsed = ice_connection_manager_access::ParseJson(body, &root);
  ACCESS_LOG(kEngineLogInfo, "OnGetAccessResponse")
      << "Get access response parse result: " << (parsed ? 1 : 0);
  UpdateAccessStatus(parsed ? root : Json::Value(), refresh);
  if (status < 200 || status > 299 || !parsed || !root.isObject() ||
      !access_cache_) {
    return;
  }
  const int64_t now_s = WallMs() / 1000;
  DispatchDomainList domains;
  if (domains.FromJson(root, "dispatchDomains") && !domains.domains.empty() &&
      first_answer_[0]) {
    first_answer_[0] = false;
    domains.updateTs = now_s;
    access_cache_->SetDomains(domains);
  }
  ProxyNodeList kcp_nodes;
  if (kcp_nodes.FromJson(root) && !kcp_nodes.proxyNodes.empty() &&
      first_answer_[1]) {
    first_answer_[1] = false;
    kcp_nodes.updateTs = now_s;
    access_cache_->SetKcpNodes(kcp_nodes);
  }
  DispatchDomainList report_domains;
  if (report_domains.FromJson(root, "reportDomains") &&
      !report_domains.domains.empty() && first_answer_[3]) {
    first_answer_[3] = false;
    report_domains.updateTs = now_s;
    access_cache_->SetReportDomains(report_domains);
  }
  StunServerList stun;
  if (stun.FromJson(root) && !stun.stunServers.empty() && first_answer_[4]) {
    first_answer_[4] = false;
    stun.updateTs = now_s;
    access_cache_->SetStunServers(stun);
  }
  AccessNodeList nodes;
  if (nodes.FromJson(root) && !nodes.nodes.empty()) {
    nodes.updateTs = now_s;
    OnGetAccessNodesInfo(nodes, refresh);
  }
}

void ICEConnectionManager::UpdateAccessStatus(const Json::Value& answer,
                                              bool refresh) {
  if (answer.isObject() && answer["code"].isInt())
    access_status_codes_.push_back(answer["code"].asInt());
  if (!get_access_requests_.empty() || !kcp_get_access_requests_.empty())
    return;
  if (refresh) {
    access_status_codes_.clear();
    return;
  }
  const auto& codes = access_status_codes_;
  if (std::find(codes.begin(), codes.end(), 200) != codes.end()) {
    code_201_streak_ = 0;
  } else if (!codes.empty() &&
             std::all_of(codes.begin(), codes.end(),
                         [](int32_t c) { return c == 201; })) {
    const int32_t before = code_201_streak_++;
    if (before >= 2) {
      get_access_blocked_ = true;
      code_201_streak_ = 0;
    }
  } else {
    code_201_streak_ = 0;
    if (std::any_of(codes.begin(), codes.end(),
                    [](int32_t c) { return c >= 400 && c <= 499; })) {
      get_access_blocked_ = true;
    }
  }
  access_status_codes_.clear();
}

void ICEConnectionManager::OnGetAccessNodesInfo(const AccessNodeList& nodes,
                                                bool refresh) {
  if (!first_answer_[2])
    return;
  first_answer_[2] = false;
  access_cache_->SetNodes(nodes);
  if (refresh)
    return;
  if (is_stale_cache_) {
    if (current_channel() && connected_) {
      ACCESS_LOG(kEngineLogInfo, "OnGetAccessNodesInfo")
          << "OnGetAccessNodesInfo, connect_to_invalid_ms succeeded";
    } else {
      ACCESS_LOG(kEngineLogInfo, "OnGetAccessNodesInfo")
          << "OnGetAccessNodesInfo, retry due to the failure of "
             "connect_to_invalid_ms";
      Retry(kReasonStopConnectToInvalidMs, "stop_connect_to_invalid_ms", true);
    }
    return;
  }
  if (!current_channel() && channels_.empty())
    OpenChannels();
}

void ICEConnectionManager::ReportConnectionResults() {
  if (!channels_.empty() || contexts_.empty() || !access_cache_)
    return;
  const DispatchDomainList& domains = access_cache_->GetReportDomains();
  if (domains.domains.empty())
    return;
  const SignalingSettings* settings = deps_->settings;
  Json::Value body(Json::objectValue);
  body["appID"] = settings ? settings->GetAppId() : std::string("unknown");
  body["deviceID"] =
      settings ? settings->GetDeviceId() : std::string("unknown");
  body["rtcSID"] = settings ? settings->GetRtcSid() : std::string();
  body["os"] = GetOsName();
  body["sdkVersion"] = "3.45.114";
  body["connectSessionID"] = conn_session_id_;
  body["retry"] = current_open_index_;
  Json::Value result(Json::arrayValue);
  Json::Value ice_result(Json::arrayValue);
  for (const auto& entry : contexts_) {
    const ConnectionContext& c = entry.second;
    Json::Value one(Json::objectValue);
    one[c.media_id.empty() ? c.ip : c.media_id] = c.message;
    result.append(one);
    Json::Value ice(Json::objectValue);
    if (c.media_id.empty())
      ice["ip"] = c.ip;
    else
      ice["mediaId"] = c.media_id;
    ice["result"] = c.message;
    if (c.message == "success")
      ice["rtt"] = static_cast<Json::UInt64>(
          static_cast<uint64_t>(c.ice_connected_ms - c.start_ms));
    ice_result.append(ice);
  }
  body["result"] = result;
  body["iceConnectResult"] = ice_result;
  const std::string text = ice_connection_manager_access::CompactLine(body);
  for (const DispatchDomain& domain : domains.domains) {
    GetAccessRequest request;
    request.request_id = CreateRandomHexString32();
    request.url = "https://" + domain.host + domain.path;
    request.host = domain.host;
    if (deps_->http_client_factory)
      request.client =
          deps_->http_client_factory->Create(deps_->http_client_context);
    const std::string id = request.request_id;
    if (request.client) {
      request.client->Post(
          request.url, text,
          [this, id](int32_t code, const std::string&) {
            PostTask([this, id, code] { OnConnectionResultAnswer(id, code); });
          },
          5000);
    }
    report_requests_[id] = std::move(request);
  }
}

void ICEConnectionManager::OnConnectionResultAnswer(const std::string& id,
                                                    int32_t code) {
  auto found = report_requests_.find(id);
  if (found == report_requests_.end())
    return;
  ReportRtcReportPreIceResult(engine_, code, std::string(), found->second.url);
  std::unique_ptr<AsyncHttpClient> client = std::move(found->second.client);
  report_requests_.erase(found);
}

void ICEConnectionManager::LogGetAccessEvent(const std::string& host,
                                             const std::string& ip,
                                             const std::string& url,
                                             const std::string& request_id,
                                             int32_t code,
                                             const std::string& message,
                                             int64_t elapsed_ms,
                                             int32_t type) {
  // Answers carry node keys, ICE passwords and proxy tokens.
  const std::string text =
      (type == 1 || type == 3 || type == 5) ? MaskAccessInfo(message) : message;
  std::string connect_session_id;
  int32_t refresh = 0;
  auto https = get_access_requests_.find(request_id);
  if (https != get_access_requests_.end()) {
    connect_session_id = https->second.connect_session_id;
    refresh = https->second.refresh;
  } else {
    auto kcp = kcp_get_access_requests_.find(request_id);
    if (kcp != kcp_get_access_requests_.end())
      connect_session_id = kcp->second.connect_session_id;
  }
  ReportRtcGetAccess(engine_, code, text, elapsed_ms, type, host, ip,
                     request_id, connect_session_id, conn_session_id_, refresh,
                     cloud_proxy_enabled_);
  ACCESS_LOG(kEngineLogInfo, "LogGetAccessEvent")
      << "Get access event, type: " << GetAccessEventTypeName(type)
      << ", elapse: " << static_cast<int32_t>(elapsed_ms) << ", code: " << code
      << ", url: " << url << ", message: " << text;
}

const char* GetAccessEventTypeName(int32_t type) {
  static const char* const kNames[kGetAccessEventTypeCount] = {
      "http request", "http response", "kcp request",
      "kcp response", "quic request",  "quic response"};
  return ice_connection_manager_access::NameIn(kNames, kGetAccessEventTypeCount,
                                               type);
}

const char* IceConnectEventKindName(int32_t kind) {
  static const char* const kNames[kIceConnectEventKindCount] = {
      "ice_start",
      "ice_connected",
      "datachannel_opened",
      "datachannel_send_ping",
      "datachannel_recv_pong",
      "ice_failed",
      "datachannel_closed",
      "timeout",
      "node_change",
      "dtls_connected",
      "dtls_connecting",
      "dtls_handshake_error",
      "dtls_failed",
      "request_blocked"};
  return ice_connection_manager_access::NameIn(kNames,
                                               kIceConnectEventKindCount, kind);
}

void ICEConnectionManager::LogConnectionEvent(int32_t reason,
                                              const std::string& message,
                                              int64_t elapsed_ms) {
  ReportRtcPreConnection(engine_, message, reason, elapsed_ms, conn_session_id_,
                         is_cache_, is_reconnect_, cloud_proxy_enabled_);
  ACCESS_LOG(kEngineLogInfo, "LogConnectionEvent")
      << "pre connection event: " << ConnectionEventReasonName(reason)
      << ", conn_session_id: " << conn_session_id_
      << ", is_cache: " << (is_cache_ ? 1 : 0)
      << ", elapse: " << static_cast<int32_t>(elapsed_ms)
      << ", message: " << message;
}

void ICEConnectionManager::LogICEConnectEvent(const ConnectionContext& context,
                                              int32_t kind,
                                              const std::string& message,
                                              int64_t elapsed_ms,
                                              int64_t total_elapsed_ms) {
  ReportRtcPreIce(engine_, message, kind, elapsed_ms, total_elapsed_ms,
                  context.ip, context.channel_id, context.batch_id,
                  conn_session_id_, is_cache_, is_reconnect_,
                  context.is_dtls || context.is_sdes, is_stale_cache_ ? 1 : 2,
                  cloud_proxy_enabled_);
  std::string extra;
  if (kind == 0) {
    extra = ", is_cache: " + std::to_string(is_cache_ ? 1 : 0) +
            ", is_reconnect: " + std::to_string(is_reconnect_ ? 1 : 0) +
            ", is_dtls: " + std::to_string(context.is_dtls ? 1 : 0) +
            ", is_sdes: " + std::to_string(context.is_sdes ? 1 : 0) +
            ", srtp_profile: " + std::to_string(srtp_profile_) +
            ", data_channel_msg_key_size: " + std::to_string(context.key_size) +
            ", proxy_server: " + context.proxy_server;
  }
  ACCESS_LOG(kEngineLogInfo, "LogICEConnectEvent")
      << "ICE connect event, ip: " << context.ip
      << ", event: " << IceConnectEventKindName(kind)
      << ", elapse: " << static_cast<int32_t>(elapsed_ms) << extra
      << ", msg: " << message;
}

void ICEConnectionManager::LogIceConnectState(const std::string& id,
                                              int32_t state,
                                              const std::string& message) {
  auto found = contexts_.find(id);
  if (found == contexts_.end())
    return;
  static const char* const kNames[] = {"NEW",       "CHECKING", "CONNECTED",
                                       "COMPLETED", "FAILED",   "DISCONNECTED",
                                       "CLOSED"};
  ConnectionContext& c = found->second;
  const char* name = ice_connection_manager_access::NameIn(kNames, 7, state);
  ReportRtcPreIceState(engine_, name, state, c.ip, id, conn_session_id_,
                       c.proxy_server);
  ACCESS_LOG(kEngineLogInfo, "LogICEState")
      << "ICE connect state, ip: " << c.ip << ", state: " << name
      << ", message: " << message;
  if (c.ice_state == 1) {
    const int64_t now = SteadyMs();
    if (state == 4) {
      LogICEConnectEvent(c, 5, message, now - c.start_ms, now - c.start_ms);
    } else if (state == 2) {
      c.ice_connected_ms = now;
      LogICEConnectEvent(c, 1, message, now - c.start_ms, now - c.start_ms);
    }
  }
  c.ice_state = state;
}

void ICEConnectionManager::LogDataChannelState(const std::string& id,
                                               int32_t state) {
  auto found = contexts_.find(id);
  if (found == contexts_.end())
    return;
  static const char* const kNames[] = {
      "DATACHANNEL_CONNECTING", "DATACHANNEL_OPEN", "DATACHANNEL_CLOSING",
      "DATACHANNEL_CLOSED"};
  ConnectionContext& c = found->second;
  const char* name = ice_connection_manager_access::NameIn(kNames, 4, state);
  ReportRtcPreIceState(engine_, name, 7 + state, c.ip, id, conn_session_id_,
                       c.proxy_server);
  ACCESS_LOG(kEngineLogInfo, "LogDataChannelState")
      << "ICE state, ip: " << c.ip << ", state: " << name;
  const int64_t now = SteadyMs();
  if (state == 1) {
    c.dc_open_ms = now;
    LogICEConnectEvent(c, 2, "datachannel_opened", now - c.ice_connected_ms,
                       now - c.start_ms);
  } else if (state == 3 && c.dc_state == 0) {
    LogICEConnectEvent(c, 6, "datachannel_closed", now - c.ice_connected_ms,
                       now - c.start_ms);
  }
  c.dc_state = state;
}

void ICEConnectionManager::LogDtlsTransportState(const std::string& id,
                                                 int32_t state) {
  auto found = contexts_.find(id);
  if (found == contexts_.end())
    return;
  static const char* const kNames[] = {"DTLS_NEW", "DTLS_CONNECTING",
                                       "DTLS_CONNECTED", "DTLS_CLOSED",
                                       "DTLS_FAILED"};
  ConnectionContext& c = found->second;
  ACCESS_LOG(kEngineLogInfo, "LogDtlsTransportState")
      << "ICE state, ip: " << c.ip
      << ", state: " << ice_connection_manager_access::NameIn(kNames, 5, state);
  const int64_t now = SteadyMs();
  if (state == 1) {
    c.dtls_connecting_ms = now;
    LogICEConnectEvent(c, 10, "dtls_connecting", now - c.start_ms,
                       now - c.start_ms);
  } else if (state == 2) {
    LogICEConnectEvent(c, 9, "dtls_connected", now - c.dtls_connecting_ms,
                       now - c.start_ms);
  } else if (state == 4) {
    LogICEConnectEvent(c, 12, "dtls_failed", 0, now - c.start_ms);
  }
}

#undef ACCESS_LOG

}  // namespace vexo
