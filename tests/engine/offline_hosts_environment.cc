// Every engine the engine tests start stays on this machine: the built-in
// service hosts are replaced by empty lists before any test runs, so the
// ICE connection manager has no access or configuration host to contact.
#include "gtest/gtest.h"
#include "rtc/util/logsdk/default_hosts.h"

namespace offline_hosts_environment {

class OfflineHostsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { vexo::DefaultHosts::OverrideForTesting({}, {}); }
};

const bool kOfflineHostsRegistered =
    (::testing::AddGlobalTestEnvironment(new OfflineHostsEnvironment), true);

}  // namespace offline_hosts_environment
