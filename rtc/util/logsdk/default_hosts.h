// The built-in service hosts of each environment (0 product, 1 and 2 the
// others), from which the signaling manager's configuration model starts.
// One process-wide instance, made on first use (thread-safe) and never
// destroyed; stateless and safe from any thread after that.
#ifndef RTC_UTIL_LOGSDK_DEFAULT_HOSTS_H_
#define RTC_UTIL_LOGSDK_DEFAULT_HOSTS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

class DefaultHostProvider {
 public:
  // The process-wide instance.
  static DefaultHostProvider& Instance();
  static const DefaultHostProvider& Get() { return Instance(); }

  virtual ~DefaultHostProvider() = default;

  // Environment 0: the main configuration host; any other: empty.
  virtual std::vector<std::string> GetConfigHosts(int32_t env) const;
  // Environment 0: the main access host and three regional ones; any
  // other: empty.
  virtual std::vector<std::string> GetAccessHosts(int32_t env) const;
  // The host of the log SDK's websocket upload ("wss://" host "/report"):
  // the built-in one, or empty while the hosts are overridden for tests.
  virtual std::string GetLogReportHost() const;
  // The third list: empty for every environment.
  virtual std::vector<std::string> GetReservedHosts(int32_t env) const;

  // Tests keep engines on the machine: replaces the hosts of environment 0
  // for the rest of the process (empty lists: no service is contacted) and
  // leaves no log report host.
  static void OverrideForTesting(std::vector<std::string> config_hosts,
                                 std::vector<std::string> access_hosts);

 private:
  DefaultHostProvider();

  std::vector<std::string> config_hosts_;
  std::vector<std::string> access_hosts_;
  std::string log_report_host_;
};

// The name the signaling settings and tests knew the provider by.
using DefaultHosts = DefaultHostProvider;

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_DEFAULT_HOSTS_H_
