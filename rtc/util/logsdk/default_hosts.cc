#include "rtc/util/logsdk/default_hosts.h"

namespace vexo {

DefaultHosts::DefaultHosts()
    : config_hosts_{"config.rtc.corvane.com"},
      access_hosts_{"access.rtc.corvane.com", "access-sg.rtc.corvane.com",
                    "access-eu.rtc.corvane.com", "access-us.rtc.corvane.com"} {}

const DefaultHosts& DefaultHosts::Get() {
  static const DefaultHosts* hosts = new DefaultHosts();
  return *hosts;
}

std::vector<std::string> DefaultHosts::GetConfigHosts(int32_t env) const {
  return env == 0 ? config_hosts_ : std::vector<std::string>();
}

std::vector<std::string> DefaultHosts::GetAccessHosts(int32_t env) const {
  return env == 0 ? access_hosts_ : std::vector<std::string>();
}

}  // namespace vexo
