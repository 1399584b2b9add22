#include "tools/test_service/test_service.h"

#include <json/json.h>

#include "room/access/access_json.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"

namespace corvane_test_service {
namespace test_service {

constexpr char kConfigPath[] = "/decision/v1/multi";
constexpr char kAccessPath[] = "/dispatch/v1/AccessInfo";
constexpr char kAccessQuery[] = "Action=GetAccessInfo";

}  // namespace test_service

TestService::TestService() = default;

TestService::~TestService() {
  Stop();
}

bool TestService::Start(const TestServiceOptions& options, std::string* error) {
  options_ = options;
  if (options_.output_dir.empty()) {
    *error = "no output folder";
    return false;
  }
  if (!MakeTestCertificates(&certificates_, error) ||
      !WriteTestCertificates(certificates_, options_.output_dir, error)) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endpoints_ = ServiceEndpoints();
    endpoints_.fingerprint = certificates_.fingerprint;
    endpoints_.kcp_token = RandomBase64(12);
    endpoints_.kcp_msg_key = RandomBase64(16);
  }
  ServerNodeOptions node_options;
  node_options.secret = options_.secret;
  node_options.cert_pem = certificates_.cert_pem;
  node_options.key_pem = certificates_.key_pem;
  node_options.credentials = &credentials_;
  node_options.clock = options_.clock;
  node_ = std::make_unique<ServerNode>();
  if (!node_->Start(node_options, error)) {
    Stop();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endpoints_.node_port = node_->port();
  }
  const ServiceEndpoints keys = endpoints();
  if (!kcp_access_.Start(
          keys.kcp_token, keys.kcp_msg_key, [this](const std::string& request) {
            return HandleHttp("POST",
                              std::string(test_service::kAccessPath) + "?" +
                                  test_service::kAccessQuery,
                              request)
                .body;
          })) {
    *error = "KCP access socket failed";
    Stop();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endpoints_.kcp_access_port = kcp_access_.port();
  }
  if (!https_.Start(
          certificates_.cert_pem, certificates_.key_pem,
          [this](const std::string& method, const std::string& target,
                 const std::string& body) {
            return HandleHttp(method, target, body);
          },
          error)) {
    Stop();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endpoints_.https_port = https_.port();
  }
  ServiceLog() << "started: " << PortsJson();
  return true;
}

void TestService::Stop() {
  https_.Stop();
  kcp_access_.Stop();
  if (node_)
    node_->Stop();
}

void TestService::AnnounceNodePort(uint16_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  endpoints_.announced_node_port = port;
}

void TestService::SetIceTimeoutMs(int32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  endpoints_.ice_timeout_ms = ms;
}

void TestService::SetNetworkDetectEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  endpoints_.network_detect_enabled = enabled;
}

ServiceEndpoints TestService::endpoints() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return endpoints_;
}

std::string TestService::PortsJson() const {
  const ServiceEndpoints e = endpoints();
  Json::Value root(Json::objectValue);
  root["ca_file"] = ca_file();
  root["https_port"] = e.https_port;
  root["kcp_access_port"] = e.kcp_access_port;
  root["node_port"] = e.node_port;
  std::string text = vexo::access_json::WriteSorted(root);
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

HttpReply TestService::HandleHttp(const std::string& method,
                                  const std::string& target,
                                  const std::string& body) {
  const size_t question = target.find('?');
  const std::string path = target.substr(0, question);
  const std::string query = question == std::string::npos
                                ? std::string()
                                : target.substr(question + 1);
  if (path != test_service::kConfigPath && path != test_service::kAccessPath) {
    ServiceLog() << "https: unknown path " << path << ", answered 404";
    return {404, ErrorAnswer(404, "unknown path")};
  }
  if (method != "POST") {
    ServiceLog() << "https: " << method << " " << path << ", answered 405";
    return {405, ErrorAnswer(405, "POST only")};
  }
  if (!IsJsonObject(body)) {
    ServiceLog() << "https: " << path << " body is not a JSON object, "
                 << "answered 400";
    return {400, ErrorAnswer(400, "body is not a JSON object")};
  }
  if (path == test_service::kConfigPath)
    return {200, ConfigAnswer(endpoints())};
  if (query != test_service::kAccessQuery) {
    ServiceLog() << "https: access query \"" << query << "\", answered 400";
    return {400, ErrorAnswer(400, "unknown action")};
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    access_bodies_.push_back(body);
  }
  return {200, AccessAnswer(endpoints(), credentials_.Issue())};
}

std::vector<std::string> TestService::AccessRequestBodies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return access_bodies_;
}

}  // namespace corvane_test_service
