// The engine's network status monitor: reports the network type
// (disconnected, wired LAN, Wi-Fi or unknown) with a debug text that names
// the primary interface and all interfaces.
//
// `NetworkManager` decides what to report: it evaluates the reachability
// (MacNetReachability) once at creation and again on every change the
// kernel announces on an rtnetlink socket (links, addresses, routes) that
// alters the default routes or the interface records. `NetworkStatusMonitor`
// is the engine's holder through which it is started.
//
// Threads: each NetworkManager owns one thread, "vexo_net_monitor", that
// waits on the rtnetlink socket and runs every evaluation, so evaluations
// never overlap and the callback always runs on that thread. Destroying the
// holder stops the thread and waits for a running callback, unless the
// holder is destroyed from within the callback: then the thread ends after
// the callback returns, and no callback follows.
#ifndef RTC_UTIL_LOGSDK_NETWORK_STATUS_MONITOR_H_
#define RTC_UTIL_LOGSDK_NETWORK_STATUS_MONITOR_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "rtc/util/logsdk/mac_net_reachability.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

class NetworkManager : public std::enable_shared_from_this<NetworkManager> {
 public:
  // The network type and the debug text (NUL-terminated UTF-8, valid only
  // during the call).
  using Callback =
      std::function<void(vexortc::NetworkType type, const char* debug_info)>;

  // One reading of the platform.
  struct Probe {
    bool connected = false;
    int status = kNetNotReachable;
    std::string info;
  };

  struct Seams {
    // Reads the platform; empty: the manager's own MacNetReachability (one
    // per manager, so that the managers of several engines never share
    // one's state across their threads).
    std::function<Probe()> probe;
    // A text that changes with the network; empty: that MacNetReachability's
    // StateKey.
    std::function<std::string()> state_key;
    // Milliseconds since 1970; empty: the wall clock.
    std::function<int64_t()> now_ms;
    // False: no thread and no socket (evaluations only through
    // EvaluateProbe, for tests).
    bool run_thread = true;
  };

  // Creates the observer with `callback` (may be empty), starts its thread
  // and queues the first evaluation at once. Never null.
  static std::shared_ptr<NetworkManager> initWithCallback(Callback callback);
  static std::shared_ptr<NetworkManager> initWithCallback(Callback callback,
                                                          Seams seams);
  // Runs removeObserver and closes the sockets.
  ~NetworkManager();
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // Clears the callback, then stops the thread (waits for it unless called
  // on it). Idempotent.
  void removeObserver();
  // Queues one evaluation on the monitor thread (no effect once stopped).
  void networkChanged();

  // One evaluation of a reading; runs on the monitor thread (or the test's).
  //  - connected, same status as before: when more than 2000 ms passed
  //    since the previous evaluation, reports disconnected, then the status;
  //  - connected, another status: reports it;
  //  - not connected: reports disconnected when the previous status was not
  //    0; the status becomes 0.
  // Every evaluation stores the status and the time.
  void EvaluateProbe(const Probe& probe);
  // Maps the status to the network type and calls the callback, if any.
  void setNetworkStatus(int status, const std::string& debug_info);

  // Milliseconds since 1970 of the previous evaluation, 0 before the first.
  int64_t networkChangedStartTs() const { return network_changed_start_ts_; }
  // The status of the previous evaluation, 3 before the first.
  int preNetworkStatus() const { return pre_network_status_; }

  // 0 disconnected, 1 Wi-Fi, 2 LAN, anything else unknown.
  static vexortc::NetworkType TypeForStatus(int status);

 private:
  NetworkManager(Callback callback, Seams seams);
  void initObserver();
  void Run();
  Probe ReadProbe();
  std::string ReadStateKey();
  int64_t NowMs();
  // Drains the rtnetlink socket; true when a link, address or route message
  // (or a lost notification) was seen.
  bool DrainKernelMessages();

  Seams seams_;
  MacNetReachability reachability_;
  std::mutex callback_mutex_;
  Callback callback_;
  // Evaluation state, touched only by the monitor thread.
  int pre_network_status_ = kNetReachableViaOther;
  int64_t network_changed_start_ts_ = 0;
  std::string last_state_key_;
  bool logged_unknown_ = false;

  int netlink_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pending_{false};
  std::mutex thread_mutex_;
  std::thread thread_;
};

// The engine-side holder. Each holder owns the NetworkManager it started.
class NetworkStatusMonitor {
 public:
  using Callback = NetworkManager::Callback;

  // A holder that has started nothing yet.
  NetworkStatusMonitor() = default;
  // Stops the observer this holder started (see the file comment).
  virtual ~NetworkStatusMonitor();
  NetworkStatusMonitor(const NetworkStatusMonitor&) = delete;
  NetworkStatusMonitor& operator=(const NetworkStatusMonitor&) = delete;

  // Starts a NetworkManager with `callback`; it reports the first
  // evaluation at once from its thread. A second Start replaces the
  // observer (the previous one is stopped after the new one runs).
  virtual void Start(Callback callback);

 private:
  std::shared_ptr<NetworkManager> manager_;
};

// A new holder owned by the caller; never null.
std::unique_ptr<NetworkStatusMonitor> CreateNetworkStatusMonitor();

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_NETWORK_STATUS_MONITOR_H_
