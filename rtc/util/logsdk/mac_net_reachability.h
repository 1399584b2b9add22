// Reachability of the internet and classification of the primary network
// interface, the platform half of the engine's network status monitor.
//
// On Linux the machine counts as reachable when the kernel's main routing
// table holds a usable default route (unicast, its link not down); the
// primary interface is the one of the best IPv6 default route, else of the
// best IPv4 one (lowest metric). The routes are read with an rtnetlink dump;
// the interface records come from /sys/class/net: "IEEE80211" when the
// interface is wireless, "Ethernet" for ARP hardware type 1, "Other"
// otherwise. Linux has no localised display names: a record's "name" is its
// interface name.
//
// Threads: an instance is used from one thread at a time (the monitor's own
// thread); the parsers are pure functions.
#ifndef RTC_UTIL_LOGSDK_MAC_NET_REACHABILITY_H_
#define RTC_UTIL_LOGSDK_MAC_NET_REACHABILITY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexo {

// One default route of the kernel's main table.
struct NetDefaultRoute {
  int family = 0;       // AF_INET or AF_INET6
  int ifindex = 0;      // output interface
  uint32_t metric = 0;  // priority; lower wins
  std::string gateway;  // the gateway address as text, empty when none
};

// What one buffer of rtnetlink messages held.
struct NetlinkParseResult {
  // Usable default routes of RTM_NEWROUTE messages (main table, unicast,
  // link not down).
  std::vector<NetDefaultRoute> default_routes;
  // Link, address and route messages (new or deleted) seen.
  int changes = 0;
  // Messages of other types, skipped.
  int unknown = 0;
  // NLMSG_DONE was seen (end of a dump).
  bool done = false;
  // The error of an NLMSG_ERROR message (a negative errno), 0 when none.
  int error = 0;
};

// Parses a buffer of rtnetlink messages (a dump reply or notifications).
// Reads only within `size`; false when a message header or attribute is
// truncated or its length is inconsistent (what was parsed before stays in
// `result`).
bool ParseNetlinkRouteMessages(const uint8_t* data,
                               size_t size,
                               NetlinkParseResult* result);

// One interface record: the keys "name", "ninterface" and "bsd" of the
// debug text.
struct NetInterfaceRecord {
  std::string name;
  std::string ninterface;
  std::string bsd;
};

// Network status: 0 not reachable, 1 Wi-Fi, 2 wired (Ethernet or LAN),
// 3 reachable over another interface.
enum NetReachabilityStatus {
  kNetNotReachable = 0,
  kNetReachableViaWiFi = 1,
  kNetReachableViaWired = 2,
  kNetReachableViaOther = 3,
};

class MacNetReachability {
 public:
  // Where the platform is read; tests point these at fixtures.
  struct Seams {
    // The interface directory (one folder per interface).
    std::string sys_class_net = "/sys/class/net";
    // Fills the usable default routes; false when they cannot be read.
    // Empty: an rtnetlink route dump.
    std::function<bool(std::vector<NetDefaultRoute>*)> read_default_routes;
    // Interface index to name; empty: if_indextoname.
    std::function<std::string(int)> interface_name;
  };

  // An instance over the real platform.
  MacNetReachability();
  // An instance reading through `seams` (its empty members: the platform).
  explicit MacNetReachability(Seams seams);
  MacNetReachability(const MacNetReachability&) = delete;
  MacNetReachability& operator=(const MacNetReachability&) = delete;

  // The process-wide instance over the real platform, created on first use
  // (thread-safe) and never released. Its queries are not synchronised: the
  // network monitors use instances of their own.
  static MacNetReachability* sharedReachability();

  // True when a usable default route exists (no route to the internet
  // needs a connection set up first on Linux).
  bool isNetworkConnected();
  // The status for the routes read now; updates curLocalNetworkInfo. 0 when
  // the routes cannot be read.
  int currentReachabilityStatus();
  // The status for a reachability answer: 0 when not reachable, otherwise
  // the classification of the primary interface; updates
  // curLocalNetworkInfo.
  int networkStatusForFlags(bool reachable);
  // Always false on Linux: a default route needs no connection set up.
  bool connectionRequired() const { return false; }
  // The debug text of the last classification, empty before the first.
  const std::string& curLocalNetworkInfo() const { return cur_info_; }

  // The interface records, ordered by interface index.
  std::vector<NetInterfaceRecord> getNetworkServiceorder();
  // The primary interface name; empty when there is no default route.
  std::string getCurrentBsdName();
  // A text that changes whenever the default routes or the interface records
  // change; the monitor evaluates only on such a change.
  std::string StateKey();

  // The status for a primary interface name and the records: the last record
  // whose "bsd" equals `primary` decides; 2 when its type contains
  // "Ethernet" or its name "LAN", else 1 when its type contains "IEEE80211"
  // or its name "Wi-Fi", else 3 (also when none matches).
  static int ClassifyPrimary(const std::string& primary,
                             const std::vector<NetInterfaceRecord>& records);
  // "curbsd:<primary or (null)>, allbsd:<records as pretty-printed JSON>".
  static std::string DebugText(const std::string& primary,
                               const std::vector<NetInterfaceRecord>& records);
  // The best route of `routes`: IPv6 first, then IPv4, lowest metric; null
  // when there is none.
  static const NetDefaultRoute* PrimaryRoute(
      const std::vector<NetDefaultRoute>& routes);

 private:
  bool ReadRoutes(std::vector<NetDefaultRoute>* routes);
  std::string InterfaceName(int ifindex);

  Seams seams_;
  std::string cur_info_;
};

// Reads the usable default routes with an rtnetlink dump of the main table;
// false (one log line) when the socket or the dump fails.
bool ReadKernelDefaultRoutes(std::vector<NetDefaultRoute>* routes);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_MAC_NET_REACHABILITY_H_
