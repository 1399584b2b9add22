// A SOCKS5 proxy (dante) on 127.0.0.1 for the end-to-end tests, requiring
// the user vexoproxy with the password s3cret. The user exists only in a
// private mount namespace of the server, so the machine's accounts stay as
// they were. dante's user check needs root; a missing danted, unshare or
// root fails the test with the reason.
#ifndef TESTS_E2E_DANTE_PROXY_H_
#define TESTS_E2E_DANTE_PROXY_H_

#include <unistd.h>

#include <string>

#include "tests/base/rtc/tls_test_util.h"

namespace e2e {

class DanteProxy {
 public:
  static constexpr char kUser[] = "vexoproxy";
  static constexpr char kPassword[] = "s3cret";

  // Starts the proxy; false with error() telling why.
  bool Start() {
    using rtc::tls_test::FindProgram;
    using rtc::tls_test::RunCommand;
    const std::string danted = FindProgram("danted");
    if (danted.empty())
      return Fail("danted is missing: run scripts/install_deps.sh");
    const std::string unshare = FindProgram("unshare");
    if (unshare.empty())
      return Fail("unshare is missing (util-linux)");
    if (geteuid() != 0)
      return Fail("dante's user check needs root");
    std::string hash;
    if (RunCommand(std::string("openssl passwd -6 ") + kPassword, &hash,
                   false) != 0) {
      return Fail("openssl passwd failed");
    }
    hash.erase(hash.find_last_not_of("\r\n") + 1);
    if (RunCommand("cp /etc/passwd " + dir_.File("passwd") +
                       " && cp /etc/shadow " + dir_.File("shadow"),
                   nullptr) != 0) {
      return Fail("cannot copy the account files");
    }
    dir_.Write("passwd", dir_.Read("passwd") + kUser +
                             ":x:4242:4242::/nonexistent:/bin/false\n");
    dir_.Write("shadow", dir_.Read("shadow") + kUser + ":" + hash +
                             ":19000:0:99999:7:::\n");
    port_ = rtc::tls_test::FreePort();
    dir_.Write("danted.conf",
               "logoutput: stderr\n"
               "internal: 127.0.0.1 port = " +
                   std::to_string(port_) +
                   "\n"
                   "external: 127.0.0.1\n"
                   "socksmethod: username\n"
                   "clientmethod: none\n"
                   "user.privileged: root\n"
                   "user.unprivileged: nobody\n"
                   // The engine binds its sockets to an interface's
                   // address: its connections to 127.0.0.1 come from that
                   // address. The proxy listens on 127.0.0.1 only.
                   "client pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n"
                   "socks pass {\n"
                   "  from: 0.0.0.0/0 to: 0.0.0.0/0\n"
                   "  command: connect udpassociate udpreply\n"
                   "  log: connect disconnect\n"
                   "}\n");
    dir_.Write("run.sh", "mount --bind " + dir_.File("passwd") +
                             " /etc/passwd && mount --bind " +
                             dir_.File("shadow") + " /etc/shadow && exec " +
                             danted + " -f " + dir_.File("danted.conf") +
                             " -N 1\n");
    if (!process_.Start({unshare, "--mount", "/bin/sh", dir_.File("run.sh")}))
      return Fail("cannot start danted");
    if (!process_.WaitForOutput("running"))
      return Fail("danted did not start: " + process_.Output());
    if (!rtc::tls_test::WaitForTcpPort(port_))
      return Fail("danted does not accept: " + process_.Output());
    return true;
  }

  int port() const { return port_; }
  const std::string& error() const { return error_; }
  std::string Output() const { return process_.Output(); }
  bool WaitForOutput(const std::string& text, int timeout_ms = 20000) {
    return process_.WaitForOutput(text, timeout_ms);
  }

 private:
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  rtc::tls_test::TempDir dir_;
  rtc::tls_test::ChildProcess process_;
  int port_ = 0;
  std::string error_;
};

}  // namespace e2e

#endif  // TESTS_E2E_DANTE_PROXY_H_
