// Real peers of the HTTP client tests, all on 127.0.0.1 and all stopped when
// their objects go: a test CA with a server certificate made by openssl in a
// private temporary directory, the python3 HTTPS server of
// tests/tools/https_test_server.py (one port per role) and a private squid
// for CONNECT tunnels. Header-only so other test targets can use it.
#ifndef TESTS_RTC_UTIL_LOGSDK_HTTPS_TEST_PEER_H_
#define TESTS_RTC_UTIL_LOGSDK_HTTPS_TEST_PEER_H_

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vexo {
namespace https_test_peer {

inline bool ProgramExists(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

// Runs `command` through /bin/sh; true on exit status 0. Output goes to
// `log` when given.
inline bool Run(const std::string& command, std::string* log = nullptr) {
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe)
    return false;
  char buf[512];
  std::string out;
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
    out.append(buf, n);
  int status = pclose(pipe);
  if (log)
    *log = out;
  return status == 0;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern_buffer = vexo_test::TempRoot() + "/vexo_https_XXXXXX";
    char* pattern = pattern_buffer.data();
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TempDir() {
    if (!path_.empty())
      Run("rm -rf '" + path_ + "'");
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

// A CA and a server certificate for DNS name "localhost" only (so the
// address 127.0.0.1 does not match it), made fresh with openssl.
class TestCa {
 public:
  explicit TestCa(const TempDir& dir) : dir_(dir) {}
  bool Make(std::string* log) {
    const std::string d = "'" + dir_.path() + "'/";
    dir_.Write("server.ext",
               "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
               "extendedKeyUsage=serverAuth\n");
    return Run(
        "openssl req -x509 -newkey ec -pkeyopt "
        "ec_paramgen_curve:prime256v1 -nodes -keyout " +
            d + "ca.key -out " + d +
            "ca.pem -days 2 -subj '/CN=Vexo Test CA' && "
            "openssl req -newkey ec -pkeyopt "
            "ec_paramgen_curve:prime256v1 -nodes -keyout " +
            d + "server.key -out " + d +
            "server.csr -subj '/CN=localhost' && "
            "openssl x509 -req -in " +
            d + "server.csr -CA " + d + "ca.pem -CAkey " + d +
            "ca.key -CAcreateserial -out " + d +
            "server.pem -days 2 -extfile " + d + "server.ext",
        log);
  }
  std::string ca_file() const { return dir_.File("ca.pem"); }
  std::string cert_file() const { return dir_.File("server.pem"); }
  std::string key_file() const { return dir_.File("server.key"); }

 private:
  const TempDir& dir_;
};

// A child process with its output (stdout and stderr) collected.
class Child {
 public:
  Child() = default;
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Start(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0)
      return false;
    pid_ = fork();
    if (pid_ < 0)
      return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> args;
      for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] {
      char buf[1024];
      ssize_t n;
      while ((n = read(fd_, buf, sizeof(buf))) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buf, static_cast<size_t>(n));
      }
    });
    return true;
  }
  // Waits (bounded) for `text` in the output; the child's readiness, not a
  // time measurement.
  bool WaitFor(const std::string& text, int timeout_ms = 30000) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  // True once the child has ended (it is reaped then; Stop still closes its
  // output).
  bool Exited() {
    if (pid_ <= 0)
      return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) != pid_)
      return false;
    pid_ = -1;
    return true;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      kill(pid_, SIGTERM);
      int status;
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
          kill(-pid_, SIGKILL);
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pid_ = -1;
    }
    if (reader_.joinable())
      reader_.join();
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

// The python3 HTTPS server, one port per role ("ok=FILE", "notfound",
// "badjson", "chunked=FILE", "slow").
class HttpsServer {
 public:
  HttpsServer(const TempDir& dir, const TestCa& ca) : dir_(dir), ca_(ca) {}
  bool Start(const std::vector<std::string>& roles, std::string* error) {
    std::string script =
        std::string(VEXO_TEST_DATA_DIR) + "/../tools/https_test_server.py";
    if (!ProgramExists("/usr/bin/python3")) {
      *error = "/usr/bin/python3 is missing: run scripts/install_deps.sh";
      return false;
    }
    std::vector<std::string> argv = {"/usr/bin/python3", script,
                                     ca_.cert_file(), ca_.key_file(),
                                     dir_.path()};
    argv.insert(argv.end(), roles.begin(), roles.end());
    if (!child_.Start(argv) || !child_.WaitFor("\n")) {
      *error = "HTTPS test server did not start: " + child_.Output();
      return false;
    }
    std::string out = child_.Output();
    size_t ready = out.find("READY ");
    if (ready == std::string::npos) {
      *error = "HTTPS test server failed: " + out;
      return false;
    }
    std::istringstream in(
        out.substr(ready + 6, out.find('\n', ready) - ready - 6));
    std::string item;
    while (in >> item)
      ports_.push_back(std::stoi(item.substr(item.find('=') + 1)));
    return ports_.size() == roles.size();
  }
  // The port of the i-th role given to Start.
  int port(size_t i) const { return ports_.at(i); }
  std::string requests() const { return dir_.Read("requests.log"); }

 private:
  const TempDir& dir_;
  const TestCa& ca_;
  Child child_;
  std::vector<int> ports_;
};

inline int FreeTcpPort() {
  // Ask the kernel, through python, for a free port.
  std::string out;
  if (!Run("/usr/bin/python3 -c \"import socket; s=socket.socket(); "
           "s.bind(('127.0.0.1',0)); print(s.getsockname()[1])\"",
           &out))
    return -1;
  return std::atoi(out.c_str());
}

// A private squid on 127.0.0.1 allowing CONNECT to any port, optionally with
// Basic authentication of user "alice", password "wonderland".
class Squid {
 public:
  explicit Squid(const TempDir& dir) : dir_(dir) {}
  bool Start(bool with_auth, std::string* error) {
    std::string squid;
    for (const char* path : {"/usr/sbin/squid", "/usr/bin/squid"}) {
      if (ProgramExists(path))
        squid = path;
    }
    if (squid.empty()) {
      *error = "squid is missing: run scripts/install_deps.sh";
      return false;
    }
    port_ = FreeTcpPort();
    std::string passwd;
    if (with_auth) {
      if (!Run("openssl passwd -1 wonderland", &passwd)) {
        *error = "openssl passwd failed";
        return false;
      }
      passwd.erase(passwd.find_last_not_of("\r\n") + 1);
      dir_.Write("squid_passwd", "alice:" + passwd + "\n");
    }
    std::string conf =
        "http_port 127.0.0.1:" + std::to_string(port_) + "\npid_filename " +
        dir_.File("squid.pid") + "\ncache_log " + dir_.File("squid_cache.log") +
        "\naccess_log none\ncache deny all\ncache_mem 8 MB\n"
        "coredump_dir " +
        dir_.path() + "\nshutdown_lifetime 0 seconds\npinger_enable off\n";
    if (with_auth) {
      conf += "auth_param basic program /usr/lib/squid/basic_ncsa_auth " +
              dir_.File("squid_passwd") +
              "\nauth_param basic realm vexo\n"
              "acl authed proxy_auth REQUIRED\nhttp_access allow authed\n";
    } else {
      conf += "http_access allow all\n";
    }
    conf += "http_access deny all\n";
    dir_.Write("squid.conf", conf);
    Run("chmod 777 '" + dir_.path() + "'");
    // squid names its shared memory segments after the service name: one
    // of this process and port keeps them apart from any other squid.
    const std::string service =
        "vexo" + std::to_string(getpid()) + "p" + std::to_string(port_);
    if (!child_.Start({squid, "-f", dir_.File("squid.conf"), "-n", service,
                       "-N", "-d", "1"}) ||
        !child_.WaitFor("Accepting HTTP Socket connections")) {
      *error = "squid did not start: " + child_.Output();
      return false;
    }
    return true;
  }
  int port() const { return port_; }

 private:
  const TempDir& dir_;
  Child child_;
  int port_ = 0;
};

// Waits (bounded) until a TCP connection to 127.0.0.1:`port` is accepted:
// the readiness of a peer that prints nothing.
inline bool WaitForTcpPort(int port, int timeout_ms = 30000) {
  auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Tried at least once, also with a timeout of 0.
  for (;;) {
    if (Run("/usr/bin/python3 -c \"import socket; "
            "socket.create_connection(('127.0.0.1'," +
            std::to_string(port) + "), 1).close()\""))
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A private nginx on 127.0.0.1 with a TLS port (certificate of the test CA)
// and a plain port, serving `www` of its folder and:
//   /status/404, /status/500   that status with a short body
//   /echo/body                 the request body, byte for byte
//   /echo/headers              the request's header lines as received
class Nginx {
 public:
  Nginx(const TempDir& dir, const TestCa& ca) : dir_(dir), ca_(ca) {}
  // `tls_port` 0: a port from the kernel.
  bool Start(std::string* error, int tls_port = 0) {
    if (!ProgramExists("/usr/sbin/nginx")) {
      *error = "nginx is missing: run scripts/install_deps.sh --tests";
      return false;
    }
    const std::string module = "/usr/lib/nginx/modules/ngx_http_echo_module.so";
    if (access(module.c_str(), R_OK) != 0) {
      *error =
          "libnginx-mod-http-echo is missing: run "
          "scripts/install_deps.sh --tests";
      return false;
    }
    Run("mkdir -p '" + dir_.File("www") + "' '" + dir_.File("nginx_tmp") + "'");
    // A port the kernel handed out can be taken by another process before
    // nginx binds it: nginx then exits, and the start is tried again on
    // other ports.
    for (int attempt = 0; attempt < 3; ++attempt) {
      tls_port_ = tls_port != 0 ? tls_port : FreeTcpPort();
      plain_port_ = FreeTcpPort();
      if (StartOnPorts(error))
        return true;
      if (tls_port != 0)
        break;
    }
    return false;
  }
  int tls_port() const { return tls_port_; }
  int plain_port() const { return plain_port_; }
  // Puts a file under the served folder.
  void Serve(const std::string& name, const std::string& content) const {
    dir_.Write("www/" + name, content);
  }

 private:
  bool StartOnPorts(std::string* error) {
    const std::string module = "/usr/lib/nginx/modules/ngx_http_echo_module.so";
    const std::string tmp = dir_.File("nginx_tmp");
    // Run as whoever runs the test (root of a user namespace has no
    // "nobody" to hand its folders to).
    const passwd* user = getpwuid(getuid());
    const group* user_group = getgrgid(getgid());
    const std::string user_line = user && user_group
                                      ? std::string("user ") + user->pw_name +
                                            " " + user_group->gr_name + ";\n"
                                      : std::string();
    const std::string conf =
        "load_module " + module + ";\n" + user_line +
        "daemon off;\nmaster_process off;\npid " + dir_.File("nginx.pid") +
        ";\nerror_log " + dir_.File("nginx_error.log") +
        " warn;\nevents { worker_connections 64; }\nhttp {\n"
        "  access_log off;\n  client_body_temp_path " +
        tmp +
        "/body;\n"
        "  proxy_temp_path " +
        tmp + "/proxy;\n  fastcgi_temp_path " + tmp +
        "/fastcgi;\n  uwsgi_temp_path " + tmp + "/uwsgi;\n  scgi_temp_path " +
        tmp +
        "/scgi;\n  client_body_buffer_size 4m;\n"
        "  client_max_body_size 16m;\n  client_body_in_single_buffer on;\n"
        "  server {\n    listen 127.0.0.1:" +
        std::to_string(tls_port_) +
        " ssl;\n    listen 127.0.0.1:" + std::to_string(plain_port_) +
        ";\n    server_name localhost;\n    ssl_certificate " +
        ca_.cert_file() + ";\n    ssl_certificate_key " + ca_.key_file() +
        ";\n    root " + dir_.File("www") +
        ";\n    location = /status/404 { return 404 \"nope\"; }\n"
        "    location = /status/500 { return 500 \"broken\"; }\n"
        "    location = /echo/body { echo_read_request_body; "
        "echo_request_body; }\n"
        "    location = /echo/headers { echo -n "
        "$echo_client_request_headers; }\n  }\n}\n";
    dir_.Write("nginx.conf", conf);
    if (child_.Start({"/usr/sbin/nginx", "-p", dir_.path(), "-e",
                      dir_.File("nginx_error.log"), "-c",
                      dir_.File("nginx.conf")})) {
      // Ready when both ports accept; an nginx that could not bind exits.
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < end && !child_.Exited()) {
        if (WaitForTcpPort(tls_port_, 0) && WaitForTcpPort(plain_port_, 0))
          return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    *error = "nginx did not start: " + child_.Output() +
             dir_.Read("nginx_error.log");
    child_.Stop();
    return false;
  }

  const TempDir& dir_;
  const TestCa& ca_;
  Child child_;
  int tls_port_ = 0;
  int plain_port_ = 0;
};

// The python3 raw HTTP peer of tests/tools/http_raw_test_server.py: one port
// per role (answers a web server will not send).
class RawHttpServer {
 public:
  RawHttpServer(const TempDir& dir, const TestCa& ca) : dir_(dir), ca_(ca) {}
  bool Start(const std::vector<std::string>& roles, std::string* error) {
    if (!ProgramExists("/usr/bin/python3")) {
      *error = "/usr/bin/python3 is missing: run scripts/install_deps.sh";
      return false;
    }
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        std::string(VEXO_TEST_DATA_DIR) + "/../tools/http_raw_test_server.py",
        ca_.cert_file(), ca_.key_file(), dir_.path()};
    argv.insert(argv.end(), roles.begin(), roles.end());
    if (!child_.Start(argv) || !child_.WaitFor("\n")) {
      *error = "raw HTTP server did not start: " + child_.Output();
      return false;
    }
    const std::string out = child_.Output();
    const size_t ready = out.find("READY ");
    if (ready == std::string::npos) {
      *error = "raw HTTP server failed: " + out;
      return false;
    }
    std::istringstream in(
        out.substr(ready + 6, out.find('\n', ready) - ready - 6));
    std::string item;
    while (in >> item) {
      const size_t eq = item.find('=');
      ports_.emplace_back(item.substr(0, eq), std::stoi(item.substr(eq + 1)));
    }
    return ports_.size() == roles.size();
  }
  int port(const std::string& role) const {
    for (const auto& entry : ports_) {
      if (entry.first == role)
        return entry.second;
    }
    return -1;
  }

 private:
  const TempDir& dir_;
  const TestCa& ca_;
  Child child_;
  std::vector<std::pair<std::string, int>> ports_;
};

}  // namespace https_test_peer
}  // namespace vexo

#endif  // TESTS_RTC_UTIL_LOGSDK_HTTPS_TEST_PEER_H_
