// What the signaling layer must know before it can reach the service: the
// client's identity (app id, device id, rtc sid), the service environment,
// the configuration and access host lists (built-in and custom), a one-shot
// debug access host, a custom media server address, the keep-alive channel
// and media switch, the vendor type, the expected data centre, the
// post-processing info and up to three proxies.
//
// A passive record owned by the signaling manager. No lock: the manager's
// setters write it before start, readers (the configuration request, the
// ICE connection manager) read it after start on the signaling queue. The
// shared pointers (proxies, post-processing info) are handed out as copies,
// so replacing one while a reader holds the old record is safe.
//
// The debug access host makes the next get-access go to "http://" + host +
// "/test/token", in the clear, carrying node keys unencrypted. It is taken
// only while the process-wide debug switch (SetDebugAccessHostAllowed) is on;
// nothing the service or the engine parameters send can turn that on.
#ifndef ROOM_CONNECTION_SIGNALING_SETTINGS_H_
#define ROOM_CONNECTION_SIGNALING_SETTINGS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/engine_parameter_types.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"

namespace vexo {

class SignalingSettings {
 public:
  SignalingSettings();
  virtual ~SignalingSettings();

  // Writers: each replaces the whole field with a copy, unvalidated.
  void SetEnv(int32_t env) { env_ = env; }
  void SetAppId(const std::string& app_id) { app_id_ = app_id; }
  void SetDeviceId(const std::string& device_id) { device_id_ = device_id; }
  void SetRtcSid(const std::string& rtc_sid) { rtc_sid_ = rtc_sid; }
  // An empty list turns the built-in list back on.
  void SetCustomConfigHosts(const std::vector<std::string>& hosts) {
    custom_config_hosts_ = hosts;
  }
  void SetCustomAccessHosts(const std::vector<std::string>& hosts) {
    custom_access_hosts_ = hosts;
  }
  // Taken only while the debug switch is on (a warning says that node keys
  // will travel unencrypted); otherwise logged and ignored. An empty text
  // clears it.
  void SetDebugAccessHost(const std::string& host);
  void SetCustomMediaServerIP(const std::string& ip) {
    custom_media_server_ip_ = ip;
  }
  void SetKaChannel(const std::string& channel) { ka_channel_ = channel; }
  void SetVendorType(int32_t type) { vendor_type_ = type; }
  void SetEnableKAMedia(bool enable) { enable_ka_media_ = enable; }
  void SetExpectedIdc(const std::string& idc) { expected_idc_ = idc; }
  // Copies the three texts into a new record; null empties it.
  void SetPostProcessingInfo(const PostProcessingInfo* info);
  // Stores the record in the slot of its type (1, 2 or 3); a null record or
  // another type changes nothing.
  void SetProxyInfo(std::shared_ptr<const RtcProxyInfo> proxy);
  // Empties the slot of type 1, 2 or 3; another type changes nothing.
  void RemoveProxyInfo(int32_t type);

  // Readers.
  const std::string& GetAppId() const { return app_id_; }
  const std::string& GetDeviceId() const { return device_id_; }
  const std::string& GetRtcSid() const { return rtc_sid_; }
  int32_t GetEnv() const { return env_; }
  std::string GetEnvName() const { return EnvNameOf(env_); }
  static std::string EnvNameOf(int32_t env);
  static std::string GetDefaultTag() { return "default"; }
  // The custom list when not empty, else the built-in list of the
  // environment (env 1 and 2 their own, every other value the product's).
  const std::vector<std::string>& GetConfigHosts() const;
  const std::vector<std::string>& GetAccessHosts() const;
  const std::vector<std::string>& GetCustomConfigHosts() const {
    return custom_config_hosts_;
  }
  const std::vector<std::string>& GetCustomAccessHosts() const {
    return custom_access_hosts_;
  }
  // Empty while the debug switch is off.
  std::string GetDebugAccessHost() const;
  const std::string& GetCustomMediaServerIP() const {
    return custom_media_server_ip_;
  }
  const std::string& GetKaChannel() const { return ka_channel_; }
  const std::string& GetExpectedIdc() const { return expected_idc_; }
  int32_t GetVendorType() const { return vendor_type_; }
  std::string GetVendorName() const { return VendorNameOf(vendor_type_); }
  static std::string VendorNameOf(int32_t type);
  bool GetEnableKAMedia() const { return enable_ka_media_; }
  std::shared_ptr<const PostProcessingInfo> GetPostProcessingInfo() const {
    return post_processing_info_;
  }
  // A copy of the slot of type 1, 2 or 3; null for any other type.
  std::shared_ptr<const RtcProxyInfo> GetProxyInfo(int32_t type) const;

  // The process-wide debug switch of the plain-HTTP debug access host: off
  // by default; only a debugging build or tool of the application turns it
  // on through this call.
  static void SetDebugAccessHostAllowed(bool allowed);
  static bool IsDebugAccessHostAllowed();

 private:
  static size_t EnvIndex(int32_t env);

  int32_t env_ = 0;
  std::string app_id_ = "unknown";
  std::string device_id_ = "unknown";
  std::string rtc_sid_;
  // Index 0 product, 1 kelm, 2 test.
  std::array<std::vector<std::string>, 3> default_config_hosts_;
  std::array<std::vector<std::string>, 3> default_access_hosts_;
  std::vector<std::string> custom_config_hosts_;
  std::vector<std::string> custom_access_hosts_;
  std::string debug_access_host_;
  std::string custom_media_server_ip_;
  std::string ka_channel_;
  int32_t vendor_type_ = 0;
  std::shared_ptr<const PostProcessingInfo> post_processing_info_;
  std::string expected_idc_;
  std::shared_ptr<const RtcProxyInfo> http_proxy_;
  std::shared_ptr<const RtcProxyInfo> https_proxy_;
  std::shared_ptr<const RtcProxyInfo> socks5_proxy_;
  bool enable_ka_media_ = true;
};

}  // namespace vexo

#endif  // ROOM_CONNECTION_SIGNALING_SETTINGS_H_
