#include "base/rtc/network.h"

#include <errno.h>
#include <net/if.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <sstream>

#include "base/rtc/ifaddrs_converter.h"
#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/network_monitor.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_server.h"
#include "base/rtc/thread.h"

namespace rtc {

namespace {

// Text of a type in Network::ToString; null for values outside the table.
const char* AdapterTypeToDisplayName(AdapterType type) {
  switch (type) {
    case ADAPTER_TYPE_UNKNOWN:
      return "Unknown";
    case ADAPTER_TYPE_ETHERNET:
      return "Ethernet";
    case ADAPTER_TYPE_WIFI:
      return "Wifi";
    case ADAPTER_TYPE_CELLULAR:
      return "Cellular";
    case ADAPTER_TYPE_VPN:
      return "VPN";
    case ADAPTER_TYPE_LOOPBACK:
      return "Loopback";
    case ADAPTER_TYPE_ANY:
      return "Wildcard";
  }
  return nullptr;
}

int ComputeCost(AdapterType type) {
  switch (type) {
    case ADAPTER_TYPE_ETHERNET:
    case ADAPTER_TYPE_LOOPBACK:
      return 0;
    case ADAPTER_TYPE_WIFI:
      return 10;
    case ADAPTER_TYPE_CELLULAR:
      return 900;
    case ADAPTER_TYPE_ANY:
      return 999;
    default:
      return 50;
  }
}

// True when `name` is `prefix` followed by nothing but the digits 0-9.
bool MatchesPrefixAndDigits(const char* name, const char* prefix) {
  size_t len = strlen(prefix);
  if (strncmp(name, prefix, len) != 0)
    return false;
  for (const char* p = name + len; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

const uint32_t kUpdateNetworksMessage = 1;
const uint32_t kSignalNetworksMessage = 2;

// Preference of the best-ranked network.
const int kHighestNetworkPreference = 127;

// Default targets of the default-route probes: public DNS servers. Nothing
// is sent to them.
const char kPublicIPv4Host[] = "8.8.8.8";
const char kPublicIPv6Host[] = "2001:4860:4860::8888";
const int kPublicPort = 53;

// Merge order: by name; equal names and prefix lengths by prefix. Equal
// names with different prefix lengths go by length, so that the order is a
// strict weak one as sorting requires.
bool CompareNetworksForMerge(const Network* a, const Network* b) {
  if (a->name() != b->name())
    return a->name() < b->name();
  if (a->prefix_length() != b->prefix_length())
    return a->prefix_length() < b->prefix_length();
  return a->prefix() < b->prefix();
}

// Preference order: by adapter type value, then the better address
// precedence first, then by key.
bool CompareNetworksForPreference(const Network* a, const Network* b) {
  if (a->type() != b->type())
    return a->type() < b->type();
  int precedence_a = IPAddressPrecedence(a->GetBestIP());
  int precedence_b = IPAddressPrecedence(b->GetBestIP());
  if (precedence_a != precedence_b)
    return precedence_a > precedence_b;
  return a->key() < b->key();
}

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace

std::string BuildNetworkKey(const std::string& name,
                            const IPAddress& prefix,
                            int prefix_length) {
  std::ostringstream ost;
  ost << name << "%" << prefix.ToString() << "/" << prefix_length;
  return ost.str();
}

AdapterType AdapterTypeFromName(const char* network_name) {
  if (network_name == nullptr)
    return ADAPTER_TYPE_UNKNOWN;
  if (MatchesPrefixAndDigits(network_name, "lo"))
    return ADAPTER_TYPE_LOOPBACK;
  if (MatchesPrefixAndDigits(network_name, "eth"))
    return ADAPTER_TYPE_ETHERNET;
  for (const char* vpn : {"ipsec", "tun", "utun", "tap"}) {
    if (MatchesPrefixAndDigits(network_name, vpn))
      return ADAPTER_TYPE_VPN;
  }
  return ADAPTER_TYPE_UNKNOWN;
}

Network::Network(const std::string& name,
                 const std::string& description,
                 const IPAddress& prefix,
                 int prefix_length)
    : Network(name, description, prefix, prefix_length, ADAPTER_TYPE_UNKNOWN) {}

Network::Network(const std::string& name,
                 const std::string& description,
                 const IPAddress& prefix,
                 int prefix_length,
                 AdapterType type)
    : name_(name),
      description_(description),
      prefix_(prefix),
      prefix_length_(prefix_length),
      key_(BuildNetworkKey(name, prefix, prefix_length)),
      type_(type) {}

Network::Network(const Network&) = default;

Network::~Network() = default;

bool Network::ReplaceAddresses(const std::vector<InterfaceAddress>& addresses,
                               bool changed) {
  if (!changed) {
    if (addresses.size() != addresses_.size()) {
      changed = true;
    } else {
      for (const InterfaceAddress& address : addresses) {
        if (std::find(addresses_.begin(), addresses_.end(), address) ==
            addresses_.end()) {
          changed = true;
          break;
        }
      }
    }
  }
  addresses_ = addresses;
  return changed;
}

IPAddress Network::GetBestIP() const {
  if (addresses_.empty())
    return IPAddress();
  if (prefix_.family() == AF_INET)
    return static_cast<IPAddress>(addresses_.at(0));

  InterfaceAddress selected;
  InterfaceAddress ula_fallback;
  for (const InterfaceAddress& address : addresses_) {
    if (address.ipv6_flags() & IPV6_ADDRESS_FLAG_DEPRECATED)
      continue;
    // Unique-local addresses only when nothing better exists.
    if (IPIsULA(address)) {
      ula_fallback = address;
      continue;
    }
    selected = address;
    // Temporary (privacy) addresses are preferred.
    if (address.ipv6_flags() & IPV6_ADDRESS_FLAG_TEMPORARY)
      break;
  }
  if (IPIsUnspec(selected))
    selected = ula_fallback;
  return static_cast<IPAddress>(selected);
}

void Network::set_type(AdapterType type) {
  if (type_ == type)
    return;
  type_ = type;
  if (type != ADAPTER_TYPE_VPN)
    underlying_type_for_vpn_ = ADAPTER_TYPE_UNKNOWN;
  SignalTypeChanged(this);
}

void Network::set_underlying_type_for_vpn(AdapterType type) {
  if (underlying_type_for_vpn_ == type)
    return;
  underlying_type_for_vpn_ = type;
  SignalTypeChanged(this);
}

int Network::GetCost() const {
  AdapterType type = type_;
  if (type == ADAPTER_TYPE_VPN)
    type = underlying_type_for_vpn_ == ADAPTER_TYPE_VPN
               ? ADAPTER_TYPE_UNKNOWN
               : underlying_type_for_vpn_;
  return ComputeCost(type);
}

std::string Network::ToString() const {
  std::ostringstream ss;
  // The description may hold spaces; only its first word is printed.
  ss << "Net[" << description_.substr(0, description_.find(' ')) << ":(" << key_
     << "):" << prefix_.ToString() << "/" << prefix_length_ << ":";
  const char* type_text = AdapterTypeToDisplayName(type_);
  if (type_text)
    ss << type_text;
  if (type_ == ADAPTER_TYPE_VPN) {
    const char* underlying = AdapterTypeToDisplayName(underlying_type_for_vpn_);
    ss << "/" << (underlying ? underlying : "");
  }
  ss << ":id=" << id_ << "]";
  return ss.str();
}

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() = default;

void NetworkManager::GetNetworks(NetworkList* networks) const {
  networks->clear();
  networks->insert(networks->end(), networks_.begin(), networks_.end());
}

void NetworkManager::GetAnyAddressNetworks(NetworkList* networks) {
  networks->push_back(
      AnyAddressNetwork(&ipv4_any_network_, IPAddress(INADDR_ANY)));
  networks->push_back(
      AnyAddressNetwork(&ipv6_any_network_, IPAddress(in6addr_any)));
}

Network* NetworkManager::AnyAddressNetwork(std::unique_ptr<Network>* network,
                                           const IPAddress& any_address) {
  if (!*network) {
    network->reset(new Network("any", "any", any_address, 0, ADAPTER_TYPE_ANY));
    (*network)->set_manager(this);
    (*network)->AddAddress(InterfaceAddress(any_address));
  }
  return network->get();
}

void NetworkManager::MergeNetworkList(const NetworkList& new_networks,
                                      bool* changed,
                                      bool* set_changed) {
  *changed = false;
  *set_changed = false;

  // Consolidate the fresh networks by key: the first of each key represents
  // it and the addresses of all of them are gathered, in enumeration order.
  struct Consolidated {
    Network* representative = nullptr;
    std::vector<InterfaceAddress> addresses;
  };
  NetworkList sorted(new_networks);
  std::stable_sort(sorted.begin(), sorted.end(), CompareNetworksForMerge);
  std::map<std::string, Consolidated> consolidated;
  for (Network* network : sorted) {
    Consolidated& entry = consolidated[network->key()];
    const std::vector<InterfaceAddress>& addresses = network->GetAddresses();
    entry.addresses.insert(entry.addresses.end(), addresses.begin(),
                           addresses.end());
    if (entry.representative == nullptr)
      entry.representative = network;
    else
      delete network;
  }

  NetworkList merged_list;
  for (auto& kv : consolidated) {
    const std::string& key = kv.first;
    Network* net = kv.second.representative;
    const std::vector<InterfaceAddress>& addresses = kv.second.addresses;
    auto existing = networks_map_.find(key);
    if (existing == networks_map_.end()) {
      // A new network: it keeps its object and gets the next id.
      net->set_id(next_available_network_id_++);
      net->ReplaceAddresses(addresses, true);
      networks_map_[key].reset(net);
      merged_list.push_back(net);
      *changed = true;
      *set_changed = true;
      RTC_LOG(LS_INFO) << "Networks changed because of adding new network: "
                       << net->ToString();
      continue;
    }
    // A known network: keep the old object, take the new addresses.
    Network* existing_net = existing->second.get();
    *changed = existing_net->ReplaceAddresses(addresses, *changed);
    merged_list.push_back(existing_net);
    if (net->type() != ADAPTER_TYPE_UNKNOWN &&
        net->type() != existing_net->type()) {
      existing_net->set_type(net->type());
      *changed = true;
      *set_changed = true;
      RTC_LOG(LS_INFO) << "Networks changed because of ip changed: "
                       << (addresses.empty() ? std::string()
                                             : addresses[0].ToString());
    }
    if (!existing_net->active()) {
      *changed = true;
      *set_changed = true;
      RTC_LOG(LS_INFO) << "Networks changed because of network disactive: "
                       << existing_net->ToString();
    }
    if (existing_net != net)
      delete net;
  }

  if (merged_list.size() != networks_.size()) {
    *changed = true;
    *set_changed = true;
  }

  if (*changed) {
    networks_ = merged_list;
    for (auto& kv : networks_map_) {
      Network* network = kv.second.get();
      network->set_active(std::find(networks_.begin(), networks_.end(),
                                    network) != networks_.end());
    }
    std::stable_sort(networks_.begin(), networks_.end(),
                     CompareNetworksForPreference);
    int pref = kHighestNetworkPreference;
    for (Network* network : networks_) {
      network->set_preference(pref);
      if (pref > 0) {
        --pref;
      } else {
        RTC_LOG(LS_ERROR) << "Too many network interfaces to handle!";
        break;
      }
    }
  }
}

void NetworkManager::SetDefaultLocalAddresses(const IPAddress& ipv4,
                                              const IPAddress& ipv6) {
  if (ipv4.family() == AF_INET)
    default_local_ipv4_address_ = ipv4;
  if (ipv6.family() == AF_INET6)
    default_local_ipv6_address_ = ipv6;
}

bool NetworkManager::GetDefaultLocalAddress(int family,
                                            IPAddress* ipaddr) const {
  if (family == AF_INET && !default_local_ipv4_address_.IsNil()) {
    *ipaddr = default_local_ipv4_address_;
    return true;
  }
  if (family == AF_INET6 && !default_local_ipv6_address_.IsNil()) {
    // Prefer the best address of the network the default address is in.
    Network* ipv6_network = GetNetworkFromAddress(default_local_ipv6_address_);
    *ipaddr =
        ipv6_network ? ipv6_network->GetBestIP() : default_local_ipv6_address_;
    return true;
  }
  return false;
}

Network* NetworkManager::GetNetworkFromAddress(const IPAddress& ip) const {
  for (Network* network : networks_) {
    for (const InterfaceAddress& address : network->GetAddresses()) {
      if (static_cast<const IPAddress&>(address) == ip)
        return network;
    }
  }
  return nullptr;
}

EnumeratingNetworkManager::EnumeratingNetworkManager()
    : ipv4_probe_address_(kPublicIPv4Host, kPublicPort),
      ipv6_probe_address_(kPublicIPv6Host, kPublicPort) {}

EnumeratingNetworkManager::~EnumeratingNetworkManager() {
  network_monitor_.reset();
  // Through the registry of queues: the thread may be gone already.
  MessageQueueManager::Clear(this);
  DisconnectAll();
}

void EnumeratingNetworkManager::StartUpdating() {
  thread_ = Thread::Current();
  if (thread_ == nullptr) {
    RTC_LOG(LS_ERROR) << "StartUpdating needs a current thread";
    return;
  }
  if (start_count_ == 0) {
    thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("StartUpdating"), this,
                  kUpdateNetworksMessage);
    StartNetworkMonitor();
  } else if (sent_first_update_) {
    // Replay the current result for the new user.
    thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("StartUpdating"), this,
                  kSignalNetworksMessage);
  }
  ++start_count_;
}

void EnumeratingNetworkManager::StopUpdating() {
  if (start_count_ == 0)
    return;
  --start_count_;
  if (start_count_ == 0) {
    if (thread_)
      thread_->Clear(this);
    sent_first_update_ = false;
    StopNetworkMonitor();
  }
}

void EnumeratingNetworkManager::StartNetworkMonitor() {
  NetworkMonitorFactory* factory = NetworkMonitorFactory::GetFactory();
  if (factory == nullptr)
    return;
  if (!network_monitor_) {
    network_monitor_.reset(factory->CreateNetworkMonitor());
    if (!network_monitor_)
      return;
    network_monitor_->SignalNetworksChanged.Connect(
        this, &EnumeratingNetworkManager::OnNetworksChanged);
  }
  network_monitor_->Start();
}

void EnumeratingNetworkManager::StopNetworkMonitor() {
  if (network_monitor_)
    network_monitor_->Stop();
}

void EnumeratingNetworkManager::OnNetworksChanged() {
  RTC_LOG(LS_INFO) << "Network change was observed";
  UpdateNetworksOnce();
}

void EnumeratingNetworkManager::OnMessage(Message* msg) {
  switch (msg->message_id) {
    case kUpdateNetworksMessage:
      UpdateNetworksOnce();
      if (start_count_ > 0 && thread_) {
        thread_->PostDelayed(
            RTC_FROM_HERE_WITH_FUNCTION("UpdateNetworksContinually"),
            kUpdateIntervalMs, this, kUpdateNetworksMessage);
      }
      break;
    case kSignalNetworksMessage:
      SignalNetworksChanged();
      break;
    default:
      break;
  }
}

void EnumeratingNetworkManager::UpdateNow() {
  UpdateNetworksOnce();
}

void EnumeratingNetworkManager::UpdateNetworksOnce() {
  if (start_count_ == 0)
    return;
  RTC_LOG(LS_DEBUG) << "UpdateNetworksOnce";

  NetworkList list;
  if (!CreateNetworks(false, &list)) {
    for (Network* network : list)
      delete network;
    list.clear();
    if (sent_first_update_) {
      SignalError();
      return;
    }
    // Before the first update an empty result is still announced.
  }
  bool changed = false;
  bool set_changed = false;
  MergeNetworkList(list, &changed, &set_changed);
  SetDefaultLocalAddresses(QueryDefaultLocalAddress(AF_INET),
                           QueryDefaultLocalAddress(AF_INET6));
  if (changed || !sent_first_update_) {
    SignalNetworksChanged();
    sent_first_update_ = true;
  }
  if (set_changed)
    SignalNetworkSetChanged();
}

void EnumeratingNetworkManager::DumpNetworks() {
  NetworkList list;
  GetNetworks(&list);
  RTC_LOG(LS_INFO) << "NetworkManager detected " << list.size() << " networks:";
  for (const Network* network : list) {
    RTC_LOG(LS_INFO) << network->ToString() << ": " << network->description()
                     << ", active ? " << (network->active() ? 1 : 0)
                     << (network->ignored() ? ", Ignored" : "");
  }
}

bool EnumeratingNetworkManager::CreateNetworks(bool include_ignored,
                                               NetworkList* networks) {
  struct ifaddrs* interfaces = nullptr;
  int error = getifaddrs(&interfaces);
  if (error != 0) {
    RTC_LOG_ERRNO(LS_ERROR)
        << "getifaddrs failed to gather interface data: " << error;
    return false;
  }
  std::unique_ptr<IfAddrsConverter> converter(CreateIfAddrsConverter());
  ConvertInterfaceAddresses(interfaces, converter.get(), include_ignored,
                            networks);
  freeifaddrs(interfaces);
  return true;
}

void EnumeratingNetworkManager::ConvertInterfaceAddresses(
    struct ifaddrs* interfaces,
    IfAddrsConverter* converter,
    bool include_ignored,
    NetworkList* networks) {
  std::map<std::string, Network*> current_networks;
  for (struct ifaddrs* cursor = interfaces; cursor != nullptr;
       cursor = cursor->ifa_next) {
    if (!cursor->ifa_addr || !cursor->ifa_netmask || !cursor->ifa_name)
      continue;
    // Interfaces that are down, or not able to carry traffic.
    if (!(cursor->ifa_flags & IFF_RUNNING))
      continue;
    const int family = cursor->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6)
      continue;
    InterfaceAddress ip;
    IPAddress mask;
    if (!converter->ConvertIfAddrsToIPAddress(cursor, &ip, &mask))
      continue;

    int scope_id = 0;
    if (family == AF_INET6) {
      // Link-local, MAC-based and deprecated addresses are not used.
      if (IPIsLinkLocal(ip) || IPIsMacBased(ip) ||
          (ip.ipv6_flags() & IPV6_ADDRESS_FLAG_DEPRECATED)) {
        continue;
      }
      scope_id = static_cast<int>(
          reinterpret_cast<const sockaddr_in6*>(cursor->ifa_addr)
              ->sin6_scope_id);
    }

    AdapterType adapter_type = ADAPTER_TYPE_UNKNOWN;
    AdapterType vpn_underlying_type = ADAPTER_TYPE_UNKNOWN;
    if (cursor->ifa_flags & IFF_LOOPBACK) {
      adapter_type = ADAPTER_TYPE_LOOPBACK;
    } else {
      if (network_monitor_)
        adapter_type = network_monitor_->GetAdapterType(cursor->ifa_name);
      if (adapter_type == ADAPTER_TYPE_UNKNOWN)
        adapter_type = AdapterTypeFromName(cursor->ifa_name);
      if (adapter_type == ADAPTER_TYPE_VPN && network_monitor_) {
        vpn_underlying_type =
            network_monitor_->GetVpnUnderlyingAdapterType(cursor->ifa_name);
      }
    }

    const int prefix_length = CountIPMaskBits(mask);
    const IPAddress prefix = TruncateIP(ip, prefix_length);
    const std::string key =
        BuildNetworkKey(cursor->ifa_name, prefix, prefix_length);
    auto iter = current_networks.find(key);
    if (iter == current_networks.end()) {
      std::unique_ptr<Network> network(
          new Network(cursor->ifa_name, cursor->ifa_name, prefix, prefix_length,
                      adapter_type));
      network->set_manager(this);
      network->set_scope_id(scope_id);
      network->AddAddress(ip);
      network->set_ignored(IsIgnoredNetwork(*network));
      network->set_underlying_type_for_vpn(vpn_underlying_type);
      if (include_ignored || !network->ignored()) {
        current_networks[key] = network.get();
        networks->push_back(network.release());
      }
    } else {
      Network* existing = iter->second;
      existing->AddAddress(ip);
      if (adapter_type != ADAPTER_TYPE_UNKNOWN) {
        existing->set_type(adapter_type);
        existing->set_underlying_type_for_vpn(vpn_underlying_type);
      }
    }
  }
}

bool EnumeratingNetworkManager::IsIgnoredNetwork(const Network& network) const {
  if (std::find(network_ignore_list_.begin(), network_ignore_list_.end(),
                network.name()) != network_ignore_list_.end()) {
    return true;
  }
  // Virtual adapters of virtual machine hosts.
  const char* name = network.name().c_str();
  if (StartsWith(name, "vmnet") || StartsWith(name, "vnic") ||
      StartsWith(name, "vboxnet")) {
    return true;
  }
  if (network_monitor_ && !network_monitor_->IsAdapterAvailable(network.name()))
    return true;
  // 0.0.0.0/8 is not a usable network.
  if (network.prefix().family() == AF_INET)
    return network.prefix().v4AddressAsHostOrderInteger() < 0x01000000;
  return false;
}

IPAddress EnumeratingNetworkManager::QueryDefaultLocalAddress(
    int family) const {
  if (thread_ == nullptr || thread_->socketserver() == nullptr)
    return IPAddress();
  std::unique_ptr<Socket> socket(
      thread_->socketserver()->CreateEventSocket(family, SOCK_DGRAM));
  if (!socket) {
    RTC_LOG_ERRNO(LS_ERROR) << "Socket creation failed";
    return IPAddress();
  }
  const SocketAddress& target =
      family == AF_INET ? ipv4_probe_address_ : ipv6_probe_address_;
  if (socket->Connect(target) < 0) {
    const int error = socket->GetError();
    // No route for this family is expected, not worth a line.
    if (error != ENETUNREACH && error != EHOSTUNREACH)
      RTC_LOG(LS_INFO) << "Connect failed with " << error;
    return IPAddress();
  }
  return socket->GetLocalAddress().ipaddr();
}

}  // namespace rtc
