#include "rtc/util/logsdk/network_status_monitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"

namespace vexo {
namespace network_status_monitor {

constexpr char kLogTag[] = "NetReachability";
constexpr char kThreadName[] = "vexo_net_monitor";
// A second evaluation with the same status this long after the previous
// one reports the network as lost and back, so that sessions reconnect
// after a change of network of the same kind.
constexpr int64_t kSameStatusRepeatMs = 2000;
constexpr size_t kReceiveBufferSize = 16 * 1024;

// An rtnetlink socket subscribed to link, address and route changes; -1
// when it cannot be opened.
int OpenKernelWatch() {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK,
                        NETLINK_ROUTE);
  if (fd < 0)
    return -1;
  struct sockaddr_nl local;
  memset(&local, 0, sizeof(local));
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                    RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&local), sizeof(local)) !=
      0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace network_status_monitor

std::shared_ptr<NetworkManager> NetworkManager::initWithCallback(
    Callback callback) {
  return initWithCallback(std::move(callback), Seams());
}

std::shared_ptr<NetworkManager> NetworkManager::initWithCallback(
    Callback callback,
    Seams seams) {
  std::shared_ptr<NetworkManager> manager(
      new NetworkManager(std::move(callback), std::move(seams)));
  if (manager->seams_.run_thread) {
    manager->initObserver();
    manager->networkChanged();
  }
  return manager;
}

NetworkManager::NetworkManager(Callback callback, Seams seams)
    : seams_(std::move(seams)), callback_(std::move(callback)) {}

NetworkManager::~NetworkManager() {
  removeObserver();
  if (netlink_fd_ >= 0)
    close(netlink_fd_);
  if (wake_fd_ >= 0)
    close(wake_fd_);
}

void NetworkManager::initObserver() {
  using network_status_monitor::kLogTag;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  netlink_fd_ = network_status_monitor::OpenKernelWatch();
  if (netlink_fd_ < 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, kLogTag)
        << "route notifications unavailable, errno:" << errno;
    ReportNotAvailable("NetworkStatusMonitor", "network change notifications");
  }
  if (wake_fd_ < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
        << "monitor wake-up failed, errno:" << errno;
    return;
  }
  std::shared_ptr<NetworkManager> self = shared_from_this();
  std::lock_guard<std::mutex> lock(thread_mutex_);
  try {
    thread_ = std::thread([self] { self->Run(); });
  } catch (const std::system_error& error) {
    VEXO_ENGINE_LOG(kEngineLogError, kLogTag)
        << "monitor thread failed: " << error.what();
  }
}

void NetworkManager::removeObserver() {
  stop_.store(true);
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback_ = nullptr;
  }
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    ssize_t ignored = write(wake_fd_, &one, sizeof(one));
    (void)ignored;
  }
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    thread = std::move(thread_);
  }
  if (!thread.joinable())
    return;
  // Called from the callback on the monitor thread: joining would wait for
  // itself, so the thread is detached. It holds this manager by shared
  // pointer (its lambda's copy), sees the stop flag when the callback
  // returns and ends, dropping that reference last. Every other caller
  // joins it.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

void NetworkManager::networkChanged() {
  if (stop_.load() || wake_fd_ < 0)
    return;
  pending_.store(true);
  const uint64_t one = 1;
  ssize_t ignored = write(wake_fd_, &one, sizeof(one));
  (void)ignored;
}

void NetworkManager::Run() {
  pthread_setname_np(pthread_self(), network_status_monitor::kThreadName);
  while (!stop_.load()) {
    if (pending_.exchange(false)) {
      last_state_key_ = ReadStateKey();
      EvaluateProbe(ReadProbe());
      continue;
    }
    struct pollfd fds[2];
    fds[0] = {wake_fd_, POLLIN, 0};
    fds[1] = {netlink_fd_, POLLIN, 0};
    const nfds_t count = netlink_fd_ >= 0 ? 2 : 1;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR)
        continue;
      VEXO_ENGINE_LOG(kEngineLogError, network_status_monitor::kLogTag)
          << "monitor wait failed, errno:" << errno;
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t value = 0;
      ssize_t ignored = read(wake_fd_, &value, sizeof(value));
      (void)ignored;
    }
    if (stop_.load())
      return;
    if (count == 2 && (fds[1].revents & (POLLIN | POLLERR)) &&
        DrainKernelMessages()) {
      std::string key = ReadStateKey();
      if (key != last_state_key_) {
        last_state_key_ = std::move(key);
        EvaluateProbe(ReadProbe());
      }
    }
  }
}

bool NetworkManager::DrainKernelMessages() {
  std::vector<uint8_t> buffer(network_status_monitor::kReceiveBufferSize);
  bool changed = false;
  for (;;) {
    struct sockaddr_nl from;
    socklen_t from_size = sizeof(from);
    const ssize_t got =
        recvfrom(netlink_fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                 reinterpret_cast<struct sockaddr*>(&from), &from_size);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      // Notifications were dropped: the state is read again.
      if (errno == ENOBUFS)
        changed = true;
      return changed;
    }
    // Only the kernel speaks on these groups.
    if (from_size != sizeof(from) || from.nl_pid != 0)
      continue;
    NetlinkParseResult result;
    const bool complete = ParseNetlinkRouteMessages(
        buffer.data(), static_cast<size_t>(got), &result);
    if ((!complete || result.unknown > 0) && !logged_unknown_) {
      logged_unknown_ = true;
      VEXO_ENGINE_LOG(kEngineLogWarning, network_status_monitor::kLogTag)
          << "skipped route notifications: "
          << (complete ? "unknown message type" : "malformed message");
    }
    if (result.changes > 0 || !complete)
      changed = true;
  }
}

NetworkManager::Probe NetworkManager::ReadProbe() {
  if (seams_.probe)
    return seams_.probe();
  Probe probe;
  probe.connected = reachability_.isNetworkConnected();
  probe.status = reachability_.currentReachabilityStatus();
  probe.info = reachability_.curLocalNetworkInfo();
  return probe;
}

std::string NetworkManager::ReadStateKey() {
  if (seams_.state_key)
    return seams_.state_key();
  return reachability_.StateKey();
}

int64_t NetworkManager::NowMs() {
  return seams_.now_ms ? seams_.now_ms() : WallClockNowMs();
}

void NetworkManager::EvaluateProbe(const Probe& probe) {
  int status = probe.status;
  if (probe.connected) {
    if (status == pre_network_status_) {
      if (NowMs() - network_changed_start_ts_ >
          network_status_monitor::kSameStatusRepeatMs) {
        setNetworkStatus(kNetNotReachable, probe.info);
        setNetworkStatus(status, probe.info);
      }
    } else {
      setNetworkStatus(status, probe.info);
    }
  } else {
    if (status != pre_network_status_)
      setNetworkStatus(kNetNotReachable, probe.info);
    status = kNetNotReachable;
  }
  pre_network_status_ = status;
  network_changed_start_ts_ = NowMs();
}

void NetworkManager::setNetworkStatus(int status,
                                      const std::string& debug_info) {
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    if (stop_.load() || !callback_)
      return;
    callback = callback_;
  }
  callback(TypeForStatus(status), debug_info.c_str());
}

vexortc::NetworkType NetworkManager::TypeForStatus(int status) {
  switch (status) {
    case kNetNotReachable:
      return vexortc::kNetworkTypeDisconnected;
    case kNetReachableViaWiFi:
      return vexortc::kNetworkTypeWIFI;
    case kNetReachableViaWired:
      return vexortc::kNetworkTypeLAN;
    default:
      return vexortc::kNetworkTypeUnknown;
  }
}

NetworkStatusMonitor::~NetworkStatusMonitor() {
  if (manager_)
    manager_->removeObserver();
}

void NetworkStatusMonitor::Start(Callback callback) {
  std::shared_ptr<NetworkManager> previous = std::move(manager_);
  manager_ = NetworkManager::initWithCallback(std::move(callback));
  if (previous)
    previous->removeObserver();
}

std::unique_ptr<NetworkStatusMonitor> CreateNetworkStatusMonitor() {
  return std::make_unique<NetworkStatusMonitor>();
}

}  // namespace vexo
