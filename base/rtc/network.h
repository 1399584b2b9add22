#ifndef BASE_RTC_NETWORK_H_
#define BASE_RTC_NETWORK_H_

#include <ifaddrs.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ip_address.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/network_constants.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"

namespace rtc {

class IfAddrsConverter;
class Network;
class NetworkManager;
class NetworkMonitor;
class Thread;

// name + "%" + prefix + "/" + prefix length, for example en0%192.168.1.0/24.
std::string BuildNetworkKey(const std::string& name,
                            const IPAddress& prefix,
                            int prefix_length);

// The adapter type a name implies: "lo" Loopback; "eth" Ethernet; "ipsec",
// "tun", "utun", "tap" Vpn; otherwise Unknown. A name matches a prefix only
// when nothing but decimal digits follow it.
AdapterType AdapterTypeFromName(const char* network_name);

// One usable local network: an interface name with one address prefix, the
// host's addresses in it, the adapter kind and its rank. Made, merged and
// ranked by a NetworkManager and used on that manager's thread.
class Network {
 public:
  Network(const std::string& name,
          const std::string& description,
          const IPAddress& prefix,
          int prefix_length);
  Network(const std::string& name,
          const std::string& description,
          const IPAddress& prefix,
          int prefix_length,
          AdapterType type);
  // Copies every field; the copy gets its own connections to the slots of
  // SignalTypeChanged.
  Network(const Network&);
  Network& operator=(const Network&) = delete;
  ~Network();

  // Raised when the type or the VPN underlying type changes.
  Signal<const Network*> SignalTypeChanged;

  const NetworkManager* manager() const { return manager_; }
  void set_manager(const NetworkManager* manager) { manager_ = manager; }

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  const IPAddress& prefix() const { return prefix_; }
  int prefix_length() const { return prefix_length_; }
  const std::string& key() const { return key_; }

  // The address to use: for IPv4 the first; for IPv6 the first temporary
  // address that is not deprecated, else the last usable global one, else a
  // unique-local one. The flags are dropped.
  IPAddress GetBestIP() const;

  void AddAddress(const InterfaceAddress& address) {
    addresses_.push_back(address);
  }
  // Stores `addresses`; returns `changed`, made true when the lists differ
  // (size, or an address of the new list missing from the old one, flags
  // included).
  bool ReplaceAddresses(const std::vector<InterfaceAddress>& addresses,
                        bool changed);
  const std::vector<InterfaceAddress>& GetAddresses() const {
    return addresses_;
  }
  void ClearAddresses() { addresses_.clear(); }

  int scope_id() const { return scope_id_; }
  void set_scope_id(int id) { scope_id_ = id; }

  bool ignored() const { return ignored_; }
  void set_ignored(bool ignored) { ignored_ = ignored; }

  AdapterType type() const { return type_; }
  // Raises SignalTypeChanged when the value changes; a type other than Vpn
  // resets the underlying type.
  void set_type(AdapterType type);
  AdapterType underlying_type_for_vpn() const {
    return underlying_type_for_vpn_;
  }
  void set_underlying_type_for_vpn(AdapterType type);

  // 0 Ethernet and Loopback, 10 Wifi, 900 Cellular, 999 Any, 50 Unknown; a
  // Vpn network costs as its underlying type.
  int GetCost() const;

  int preference() const { return preference_; }
  void set_preference(int preference) { preference_ = preference; }

  bool active() const { return active_; }
  void set_active(bool active) { active_ = active; }

  uint16_t id() const { return id_; }
  void set_id(uint16_t id) { id_ = id; }

  // Net[<description up to a space>:(<key>):<prefix>/<length>:<type>:id=<id>]
  std::string ToString() const;

 private:
  const NetworkManager* manager_ = nullptr;
  std::string name_;
  std::string description_;
  IPAddress prefix_;
  int prefix_length_;
  std::string key_;
  std::vector<InterfaceAddress> addresses_;
  int scope_id_ = 0;
  bool ignored_ = false;
  AdapterType type_;
  AdapterType underlying_type_for_vpn_ = ADAPTER_TYPE_UNKNOWN;
  int preference_ = 0;
  bool active_ = true;
  uint16_t id_ = 0;
};

// Keeps the list of usable local networks for the ICE port allocator. A
// network keeps its object, id and subscribers across updates; networks that
// disappear stay known (inactive) and come back with the same id.
class NetworkManager {
 public:
  typedef std::vector<Network*> NetworkList;

  NetworkManager();
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;
  virtual ~NetworkManager();

  // The list or the addresses of a network changed, or the first update
  // finished.
  Signal<> SignalNetworksChanged;
  // A network was added, came back, changed type, or the count changed.
  Signal<> SignalNetworkSetChanged;
  // An enumeration failed after the first update.
  Signal<> SignalError;

  // The local address the default route uses, as learned by the last
  // probe; false when there is none.
  virtual bool GetDefaultLocalAddress(int family, IPAddress* ipaddr) const;
  virtual void StartUpdating() = 0;
  virtual void StopUpdating() = 0;
  // The active networks in preference order (the list is cleared first).
  // The networks stay owned by the manager.
  virtual void GetNetworks(NetworkList* networks) const;
  // Always 0 (enumeration allowed).
  virtual int GetEnumerationPermission() const { return 0; }
  // Appends the IPv4 and IPv6 any-address networks.
  virtual void GetAnyAddressNetworks(NetworkList* networks);
  virtual void DumpNetworks() {}
  virtual void UpdateNow() {}

 protected:
  // Takes ownership of the networks of `new_networks` and merges them into
  // the kept list; see the implementation for the rules.
  void MergeNetworkList(const NetworkList& new_networks,
                        bool* changed,
                        bool* set_changed);
  // Each address is stored only when it has the right family.
  void SetDefaultLocalAddresses(const IPAddress& ipv4, const IPAddress& ipv6);

 private:
  // The first network in preference order holding `ip` (flags ignored).
  Network* GetNetworkFromAddress(const IPAddress& ip) const;
  // `*network`, made on first use as the any-address network of
  // `any_address`'s family.
  Network* AnyAddressNetwork(std::unique_ptr<Network>* network,
                             const IPAddress& any_address);

  NetworkList networks_;
  std::map<std::string, std::unique_ptr<Network>> networks_map_;
  std::unique_ptr<Network> ipv4_any_network_;
  std::unique_ptr<Network> ipv6_any_network_;
  IPAddress default_local_ipv4_address_;
  IPAddress default_local_ipv6_address_;
  uint16_t next_available_network_id_ = 1;
};

// Enumerates the host's interfaces with getifaddrs(), drops virtual and
// unusable ones, merges each enumeration into the kept list, ranks the
// networks and learns the default local addresses by probing the default
// routes. Repeats every 2000 ms while anyone is updating. Everything runs on
// the thread that called StartUpdating.
class EnumeratingNetworkManager : public NetworkManager,
                                  public MessageHandler,
                                  public SignalReceiver {
 public:
  static const int kUpdateIntervalMs = 2000;

  EnumeratingNetworkManager();
  ~EnumeratingNetworkManager() override;

  void StartUpdating() override;
  void StopUpdating() override;
  void DumpNetworks() override;
  void UpdateNow() override;

  bool started() const { return start_count_ > 0; }

  // Interface names never to use.
  void set_network_ignore_list(const std::vector<std::string>& list) {
    network_ignore_list_ = list;
  }
  // Where the default-route probes point. A datagram connect sends nothing;
  // it only makes the system choose the route and the local address.
  void set_default_route_probe_addresses(const SocketAddress& ipv4,
                                         const SocketAddress& ipv6) {
    ipv4_probe_address_ = ipv4;
    ipv6_probe_address_ = ipv6;
  }

 protected:
  void OnMessage(Message* msg) override;

  // Fills `networks` (owned by the caller) from the current interfaces;
  // false when they cannot be enumerated.
  virtual bool CreateNetworks(bool include_ignored, NetworkList* networks);
  // Groups the usable addresses of `interfaces` into networks.
  void ConvertInterfaceAddresses(struct ifaddrs* interfaces,
                                 IfAddrsConverter* converter,
                                 bool include_ignored,
                                 NetworkList* networks);
  bool IsIgnoredNetwork(const Network& network) const;
  // The local address the system picks for the default route of `family`;
  // empty when there is none.
  IPAddress QueryDefaultLocalAddress(int family) const;

  void UpdateNetworksOnce();
  NetworkMonitor* network_monitor() { return network_monitor_.get(); }

 private:
  void StartNetworkMonitor();
  void StopNetworkMonitor();
  void OnNetworksChanged();

  Thread* thread_ = nullptr;
  bool sent_first_update_ = false;
  int start_count_ = 0;
  std::vector<std::string> network_ignore_list_;
  std::unique_ptr<NetworkMonitor> network_monitor_;
  SocketAddress ipv4_probe_address_;
  SocketAddress ipv6_probe_address_;
};

}  // namespace rtc

#endif  // BASE_RTC_NETWORK_H_
