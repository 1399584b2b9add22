// Every engine a test program starts stays on this machine: the built-in
// service hosts are replaced by empty lists before any test runs, so the
// ICE connection manager has no access or configuration host to contact and
// the log report has no upload host. Test programs that create engines
// compile this file in (see the *_build.cc files that include it).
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
