// A UDP impairment relay for tests on 127.0.0.1 (no netem needed): a client
// talks to the front port, the relay forwards to the server from its back
// port, and the server's answers to the back port go back to the client's
// last address. On the way it applies seeded loss, delay, jitter, reorder,
// duplication, a rate cap and outages of a given length on its own clock,
// and counts what it did. It stops by itself after `idle_stop_ms` without
// traffic or `max_lifetime_ms`, and in its destructor. Header-only; one
// thread of its own.
#ifndef TESTS_TOOLS_UDP_RELAY_UDP_IMPAIRMENT_RELAY_H_
#define TESTS_TOOLS_UDP_RELAY_UDP_IMPAIRMENT_RELAY_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>

namespace vexo_test {

struct UdpRelayConfig {
  double loss = 0.0;
  double duplicate = 0.0;
  double reorder = 0.0;  // Probability of an extra `reorder_ms` delay.
  uint32_t reorder_ms = 30;
  uint32_t delay_ms = 0;
  uint32_t jitter_ms = 0;
  uint64_t rate_bytes_per_sec = 0;  // 0: no cap.
  uint32_t seed = 1;
  uint32_t idle_stop_ms = 30000;
  uint32_t max_lifetime_ms = 300000;
  uint16_t server_port = 0;  // Where front traffic goes (127.0.0.1).
  // With a rate cap: the longest a datagram may wait behind the datagrams
  // ahead of it before the relay drops it, as a bottleneck's queue does
  // (0: it waits however long).
  uint32_t rate_queue_limit_ms = 0;
};

struct UdpRelayCounts {
  uint64_t received = 0;
  uint64_t forwarded = 0;
  uint64_t lost = 0;
  uint64_t duplicated = 0;
  uint64_t reordered = 0;
  uint64_t rate_delayed = 0;
  uint64_t rate_dropped = 0;      // Dropped by the rate cap's queue limit.
  uint64_t to_server_octets = 0;  // Forwarded from the front to the server.
  uint64_t outage_dropped = 0;    // Dropped in an outage (also in `lost`).
};

class UdpImpairmentRelay {
 public:
  explicit UdpImpairmentRelay(const UdpRelayConfig& config)
      : config_(config), rng_(config.seed) {
    front_fd_ = Open(&front_port_);
    back_fd_ = Open(&back_port_);
    server_.sin_family = AF_INET;
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server_.sin_port = htons(config.server_port);
    if (ok())
      thread_ = std::thread([this] { Run(); });
  }
  ~UdpImpairmentRelay() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    if (front_fd_ >= 0)
      close(front_fd_);
    if (back_fd_ >= 0)
      close(back_fd_);
  }
  bool ok() const { return front_fd_ >= 0 && back_fd_ >= 0; }
  uint16_t front_port() const { return front_port_; }
  uint16_t back_port() const { return back_port_; }
  bool running() const { return !stopped_.load(); }
  // Changes the loss and jitter from the next datagram on (a test that
  // measures a running call sets them once the call is up).
  void SetImpairment(double loss, uint32_t jitter_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.loss = loss;
    config_.jitter_ms = jitter_ms;
  }
  // Changes the rate cap (octets per second each way, 0: none) and its
  // queue limit from the next datagram on. Datagrams still queued behind
  // the old cap leave first, in order.
  void SetRateCap(uint64_t bytes_per_sec, uint32_t queue_limit_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.rate_bytes_per_sec = bytes_per_sec;
    config_.rate_queue_limit_ms = queue_limit_ms;
  }
  // An outage: every datagram that reaches the relay (either way) within
  // the next `ms` milliseconds of its clock is dropped, whatever the loss;
  // then the configured impairment applies again.
  void DropFor(uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    drop_until_us_ = NowUs() + static_cast<int64_t>(ms) * 1000;
  }
  // Whether an outage set by DropFor is still on.
  bool dropping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return NowUs() < drop_until_us_;
  }
  UdpRelayCounts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

 private:
  struct Pending {
    bool to_server;
    std::string data;
  };

  static int Open(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
      return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      close(fd);
      return -1;
    }
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
  }

  static int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Enqueue(bool to_server, const char* data, size_t len, int64_t now) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.received;
    if (now < drop_until_us_) {
      ++counts_.lost;
      ++counts_.outage_dropped;
      return;
    }
    if (unit(rng_) < config_.loss) {
      ++counts_.lost;
      return;
    }
    int copies = unit(rng_) < config_.duplicate ? 2 : 1;
    counts_.duplicated += static_cast<uint64_t>(copies - 1);
    for (int i = 0; i < copies; ++i) {
      int64_t due = now + static_cast<int64_t>(config_.delay_ms) * 1000;
      if (config_.jitter_ms > 0) {
        std::uniform_int_distribution<uint32_t> extra(0,
                                                      config_.jitter_ms * 1000);
        due += extra(rng_);
      }
      if (unit(rng_) < config_.reorder) {
        due += static_cast<int64_t>(config_.reorder_ms) * 1000;
        ++counts_.reordered;
      }
      int64_t& link_free = to_server ? up_free_us_ : down_free_us_;
      if (config_.rate_bytes_per_sec > 0) {
        if (config_.rate_queue_limit_ms > 0 &&
            link_free - due >
                static_cast<int64_t>(config_.rate_queue_limit_ms) * 1000) {
          ++counts_.rate_dropped;
          continue;
        }
        if (link_free > due) {
          due = link_free;
          ++counts_.rate_delayed;
        }
        link_free = due + static_cast<int64_t>(len * 1000000 /
                                               config_.rate_bytes_per_sec);
      } else if (link_free > due) {
        // What an earlier cap queued leaves first.
        due = link_free;
      }
      pending_.emplace(std::make_pair(due, order_++),
                       Pending{to_server, std::string(data, len)});
    }
  }

  void Run() {
    char buf[65536];
    int64_t start = NowUs();
    int64_t last_traffic = start;
    while (!stop_) {
      int64_t now = NowUs();
      if (now - last_traffic >
              static_cast<int64_t>(config_.idle_stop_ms) * 1000 ||
          now - start > static_cast<int64_t>(config_.max_lifetime_ms) * 1000)
        break;
      pollfd fds[2] = {{front_fd_, POLLIN, 0}, {back_fd_, POLLIN, 0}};
      poll(fds, 2, 1);
      now = NowUs();
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        ssize_t n = recvfrom(front_fd_, buf, sizeof(buf), 0,
                             reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 0) {
          client_ = from;
          has_client_ = true;
          last_traffic = now;
          Enqueue(true, buf, static_cast<size_t>(n), now);
        }
      }
      if (fds[1].revents & POLLIN) {
        ssize_t n = recv(back_fd_, buf, sizeof(buf), 0);
        if (n >= 0) {
          last_traffic = now;
          Enqueue(false, buf, static_cast<size_t>(n), now);
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      while (!pending_.empty() && pending_.begin()->first.first <= now) {
        auto node = pending_.extract(pending_.begin());
        const Pending& p = node.mapped();
        if (p.to_server) {
          sendto(back_fd_, p.data.data(), p.data.size(), 0,
                 reinterpret_cast<const sockaddr*>(&server_), sizeof(server_));
        } else if (has_client_) {
          sendto(front_fd_, p.data.data(), p.data.size(), 0,
                 reinterpret_cast<const sockaddr*>(&client_), sizeof(client_));
        }
        ++counts_.forwarded;
        if (p.to_server)
          counts_.to_server_octets += p.data.size();
      }
    }
    stopped_ = true;
  }

  UdpRelayConfig config_;
  std::mt19937 rng_;
  int front_fd_ = -1;
  int back_fd_ = -1;
  uint16_t front_port_ = 0;
  uint16_t back_port_ = 0;
  sockaddr_in server_{};
  sockaddr_in client_{};
  bool has_client_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stopped_{false};
  std::thread thread_;
  std::mutex mutex_;
  UdpRelayCounts counts_;
  std::multimap<std::pair<int64_t, uint64_t>, Pending> pending_;
  uint64_t order_ = 0;
  int64_t up_free_us_ = 0;
  int64_t down_free_us_ = 0;
  int64_t drop_until_us_ = 0;
};

}  // namespace vexo_test

#endif  // TESTS_TOOLS_UDP_RELAY_UDP_IMPAIRMENT_RELAY_H_
