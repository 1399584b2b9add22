#include "room/connection/signaling_settings.h"

#include <atomic>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/default_hosts.h"

namespace vexo {
namespace signaling_settings {

std::atomic<bool> g_debug_access_host_allowed{false};

}  // namespace signaling_settings

SignalingSettings::SignalingSettings() {
  const DefaultHosts& hosts = DefaultHosts::Get();
  for (int32_t env = 0; env < 3; ++env) {
    default_config_hosts_[env] = hosts.GetConfigHosts(env);
    default_access_hosts_[env] = hosts.GetAccessHosts(env);
  }
}

SignalingSettings::~SignalingSettings() = default;

void SignalingSettings::SetDebugAccessHost(const std::string& host) {
  if (host.empty()) {
    debug_access_host_.clear();
    return;
  }
  if (!IsDebugAccessHostAllowed()) {
    VEXO_ENGINE_LOG(3, "Signaling")
        << "debug access host " << host
        << " ignored: plain-HTTP get-access is switched off";
    debug_access_host_.clear();
    return;
  }
  VEXO_ENGINE_LOG(3, "Signaling")
      << "debug access host " << host
      << " set: the next get-access goes over plain HTTP and node keys will "
         "travel unencrypted";
  debug_access_host_ = host;
}

std::string SignalingSettings::GetDebugAccessHost() const {
  return IsDebugAccessHostAllowed() ? debug_access_host_ : std::string();
}

void SignalingSettings::SetPostProcessingInfo(const PostProcessingInfo* info) {
  if (!info) {
    post_processing_info_.reset();
    return;
  }
  post_processing_info_ = std::make_shared<const PostProcessingInfo>(*info);
}

void SignalingSettings::SetProxyInfo(
    std::shared_ptr<const RtcProxyInfo> proxy) {
  if (!proxy)
    return;
  switch (proxy->type) {
    case kRtcProxyTypeHttps:
      https_proxy_ = std::move(proxy);
      break;
    case kRtcProxyTypeSocks5:
      socks5_proxy_ = std::move(proxy);
      break;
    case kRtcProxyTypeHttp:
      http_proxy_ = std::move(proxy);
      break;
    default:
      break;
  }
}

void SignalingSettings::RemoveProxyInfo(int32_t type) {
  switch (type) {
    case kRtcProxyTypeHttps:
      https_proxy_.reset();
      break;
    case kRtcProxyTypeSocks5:
      socks5_proxy_.reset();
      break;
    case kRtcProxyTypeHttp:
      http_proxy_.reset();
      break;
    default:
      break;
  }
}

std::shared_ptr<const RtcProxyInfo> SignalingSettings::GetProxyInfo(
    int32_t type) const {
  switch (type) {
    case kRtcProxyTypeHttps:
      return https_proxy_;
    case kRtcProxyTypeSocks5:
      return socks5_proxy_;
    case kRtcProxyTypeHttp:
      return http_proxy_;
    default:
      return nullptr;
  }
}

size_t SignalingSettings::EnvIndex(int32_t env) {
  return (env == 1 || env == 2) ? static_cast<size_t>(env) : 0;
}

const std::vector<std::string>& SignalingSettings::GetConfigHosts() const {
  if (!custom_config_hosts_.empty())
    return custom_config_hosts_;
  return default_config_hosts_[EnvIndex(env_)];
}

const std::vector<std::string>& SignalingSettings::GetAccessHosts() const {
  if (!custom_access_hosts_.empty())
    return custom_access_hosts_;
  return default_access_hosts_[EnvIndex(env_)];
}

std::string SignalingSettings::EnvNameOf(int32_t env) {
  switch (env) {
    case 0:
      return "product";
    case 1:
      return "kelm";
    case 2:
      return "test";
    default:
      return "unknown";
  }
}

std::string SignalingSettings::VendorNameOf(int32_t type) {
  switch (type) {
    case 2:
      return "rtc";
    case 3:
      return "pembry_rtc";
    case 4:
      return "pembry_pre";
    case 240:
      return "test_pre";
    case 241:
      return "test_gauss";
    case 255:
      return "test_default";
    default:
      return "";
  }
}

void SignalingSettings::SetDebugAccessHostAllowed(bool allowed) {
  signaling_settings::g_debug_access_host_allowed.store(allowed);
}

bool SignalingSettings::IsDebugAccessHostAllowed() {
  return signaling_settings::g_debug_access_host_allowed.load();
}

}  // namespace vexo
