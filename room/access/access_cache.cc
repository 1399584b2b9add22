#include "room/access/access_cache.h"

#include "base/engine/engine_clock.h"
#include "base/engine/persistent_cache.h"
#include "room/access/client_transport_config.h"

namespace vexo {
namespace access_cache {

constexpr char kDomainsKey[] = "dispatchDomains";
constexpr char kReportDomainsKey[] = "reportDomains";

void Store(const std::string& key, const std::string& text) {
  persistentcache_set_value(key, text, 0, -1);
}

}  // namespace access_cache

AccessCache::AccessCache(const std::string& key)
    : domains_key_(key + "_domains"),
      kcp_nodes_key_(key + "_kcp_nodes"),
      nodes_key_(key + "_nodes"),
      report_domains_key_(key + "_report_domains"),
      stun_servers_key_(key + "_stun_servers") {}

AccessCache::~AccessCache() = default;

void AccessCache::LoadAll() {
  domains_ = DispatchDomainList();
  domains_.FromJsonText(persistentcache_get_value(domains_key_),
                        access_cache::kDomainsKey);
  kcp_nodes_ = ProxyNodeList();
  kcp_nodes_.FromJsonText(persistentcache_get_value(kcp_nodes_key_));
  nodes_ = AccessNodeList();
  nodes_.FromJsonText(persistentcache_get_value(nodes_key_));
  report_domains_ = DispatchDomainList();
  report_domains_.FromJsonText(persistentcache_get_value(report_domains_key_),
                               access_cache::kReportDomainsKey);
  stun_servers_ = StunServerList();
  stun_servers_.FromJsonText(persistentcache_get_value(stun_servers_key_));
}

void AccessCache::StoreDomains() {
  access_cache::Store(domains_key_,
                      domains_.ToJsonText(access_cache::kDomainsKey));
}
void AccessCache::StoreKcpNodes() {
  access_cache::Store(kcp_nodes_key_, kcp_nodes_.ToJsonText());
}
void AccessCache::StoreNodes() {
  access_cache::Store(nodes_key_, nodes_.ToJsonText());
}
void AccessCache::StoreReportDomains() {
  access_cache::Store(
      report_domains_key_,
      report_domains_.ToJsonText(access_cache::kReportDomainsKey));
}
void AccessCache::StoreStunServers() {
  access_cache::Store(stun_servers_key_, stun_servers_.ToJsonText());
}

void AccessCache::SetDomains(const DispatchDomainList& domains) {
  domains_ = domains;
  StoreDomains();
}

void AccessCache::ClearDomains() {
  domains_ = DispatchDomainList();
  StoreDomains();
}

void AccessCache::SetKcpNodes(const ProxyNodeList& nodes) {
  kcp_nodes_ = nodes;
  StoreKcpNodes();
}

void AccessCache::ClearKcpNodes() {
  kcp_nodes_ = ProxyNodeList();
  StoreKcpNodes();
}

void AccessCache::SetNodes(const AccessNodeList& nodes) {
  nodes_ = nodes;
  StoreNodes();
}

bool AccessCache::IsNodesValid() const {
  if (nodes_.nodes.empty())
    return false;
  return WallClockNowSec() - nodes_.updateTs <=
         static_cast<int64_t>(nodes_.ttl);
}

bool AccessCache::RemoveNode(const AccessNode& node) {
  const std::string key = node.NodeKey();
  for (auto it = nodes_.nodes.begin(); it != nodes_.nodes.end(); ++it) {
    if (it->NodeKey() == key) {
      nodes_.nodes.erase(it);
      StoreNodes();
      return true;
    }
  }
  return false;
}

void AccessCache::ClearNodes() {
  nodes_ = AccessNodeList();
  StoreNodes();
}

void AccessCache::SetReportDomains(const DispatchDomainList& domains) {
  report_domains_ = domains;
  StoreReportDomains();
}

void AccessCache::ClearReportDomains() {
  report_domains_ = DispatchDomainList();
  StoreReportDomains();
}

void AccessCache::SetStunServers(const StunServerList& servers) {
  stun_servers_ = servers;
  StoreStunServers();
}

void AccessCache::ClearStunServers() {
  stun_servers_ = StunServerList();
  StoreStunServers();
}

void AccessCache::ClearAll() {
  ClearDomains();
  ClearNodes();
  ClearKcpNodes();
  ClearReportDomains();
  ClearStunServers();
}

AccessHostCache::AccessHostCache(const std::string& key) : key_(key) {}

AccessHostCache::~AccessHostCache() = default;

bool AccessHostCache::Load() {
  info_.FromJsonText(persistentcache_get_value(key_));
  return true;
}

void AccessHostCache::SetAccessHosts(const std::vector<std::string>& hosts) {
  info_.accessHosts = hosts;
  Store();
}

void AccessHostCache::SetMediaServer(const std::string& media_server) {
  info_.mediaServer = media_server;
  Store();
}

void AccessHostCache::Clear() {
  info_ = AccessHostInfo();
  Store();
}

void AccessHostCache::Store() {
  access_cache::Store(key_, info_.ToJsonText());
}

AccessCacheFactory::~AccessCacheFactory() = default;

std::unique_ptr<ClientTransportConfigCache>
AccessCacheFactory::CreateClientTransportConfigCache(const std::string& key) {
  return std::make_unique<ClientTransportConfigCache>(key);
}

std::unique_ptr<ConfigHostCache> AccessCacheFactory::CreateConfigHostCache(
    const std::string& key) {
  return std::make_unique<ConfigHostCache>(key);
}

std::unique_ptr<AccessCache> AccessCacheFactory::CreateAccessCache(
    const std::string& key) {
  return std::make_unique<AccessCache>(key);
}

std::unique_ptr<AccessHostCache> AccessCacheFactory::CreateAccessHostCache(
    const std::string& key) {
  return std::make_unique<AccessHostCache>(key);
}

}  // namespace vexo
