#include "rtc/util/logsdk/default_hosts.h"

#include <mutex>
#include <utility>

namespace vexo {

namespace default_hosts {

struct Override {
  std::mutex mutex;
  bool active = false;
  std::vector<std::string> config_hosts;
  std::vector<std::string> access_hosts;
};

Override& TestOverride() {
  static Override* o = new Override;
  return *o;
}

}  // namespace default_hosts

DefaultHostProvider::DefaultHostProvider()
    : config_hosts_{"config.rtc.corvane.com"},
      access_hosts_{"access.rtc.corvane.com", "access-sg.rtc.corvane.com",
                    "access-eu.rtc.corvane.com", "access-us.rtc.corvane.com"},
      log_report_host_("log.rtc.corvane.com") {}

DefaultHostProvider& DefaultHostProvider::Instance() {
  static DefaultHostProvider* hosts = new DefaultHostProvider();
  return *hosts;
}

std::vector<std::string> DefaultHostProvider::GetReservedHosts(
    int32_t env) const {
  (void)env;
  return std::vector<std::string>();
}

std::vector<std::string> DefaultHostProvider::GetConfigHosts(
    int32_t env) const {
  if (env != 0)
    return std::vector<std::string>();
  default_hosts::Override& o = default_hosts::TestOverride();
  std::lock_guard<std::mutex> lock(o.mutex);
  return o.active ? o.config_hosts : config_hosts_;
}

std::vector<std::string> DefaultHostProvider::GetAccessHosts(
    int32_t env) const {
  if (env != 0)
    return std::vector<std::string>();
  default_hosts::Override& o = default_hosts::TestOverride();
  std::lock_guard<std::mutex> lock(o.mutex);
  return o.active ? o.access_hosts : access_hosts_;
}

std::string DefaultHostProvider::GetLogReportHost() const {
  default_hosts::Override& o = default_hosts::TestOverride();
  std::lock_guard<std::mutex> lock(o.mutex);
  return o.active ? std::string() : log_report_host_;
}

void DefaultHostProvider::OverrideForTesting(
    std::vector<std::string> config_hosts,
    std::vector<std::string> access_hosts) {
  default_hosts::Override& o = default_hosts::TestOverride();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.active = true;
  o.config_hosts = std::move(config_hosts);
  o.access_hosts = std::move(access_hosts);
}

}  // namespace vexo
