// The built-in configuration and access hosts of each service environment
// (0 product, 1 kelm, 2 test). Created on first use; thread-safe.
#ifndef RTC_UTIL_LOGSDK_DEFAULT_HOSTS_H_
#define RTC_UTIL_LOGSDK_DEFAULT_HOSTS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

class DefaultHosts {
 public:
  static const DefaultHosts& Get();

  // Environment 0: one host; any other: empty.
  std::vector<std::string> GetConfigHosts(int32_t env) const;
  // Environment 0: the main host and three regional ones; any other: empty.
  std::vector<std::string> GetAccessHosts(int32_t env) const;

  // Tests keep engines on the machine: replaces the hosts of environment 0
  // for the rest of the process (empty lists: no service is contacted).
  static void OverrideForTesting(std::vector<std::string> config_hosts,
                                 std::vector<std::string> access_hosts);

 private:
  DefaultHosts();

  std::vector<std::string> config_hosts_;
  std::vector<std::string> access_hosts_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_DEFAULT_HOSTS_H_
