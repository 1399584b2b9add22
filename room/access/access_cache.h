// Persistent caches of the access information. AccessCache keeps five
// sections (dispatch domains, KCP nodes, server nodes, report domains, STUN
// servers), each as one JSON text under its own key; AccessHostCache keeps
// the access hosts and media server in force when the access cache was
// written. The in-memory values are the truth for readers; every changing
// operation stores the section it changed at once (default lifetime).
// No locks: used on the signaling queue.
#ifndef ROOM_ACCESS_ACCESS_CACHE_H_
#define ROOM_ACCESS_ACCESS_CACHE_H_

#include <memory>
#include <string>
#include <vector>

#include "room/access/access_info.h"

namespace vexo {

class ClientTransportConfigCache;
class ConfigHostCache;

class AccessCache {
 public:
  // Section keys: `key` followed by "_domains", "_kcp_nodes", "_nodes",
  // "_report_domains" and "_stun_servers".
  explicit AccessCache(const std::string& key);
  virtual ~AccessCache();

  void LoadAll();
  void SetDomains(const DispatchDomainList& domains);
  const DispatchDomainList& GetDomains() const { return domains_; }
  bool HasDomains() const { return !domains_.domains.empty(); }
  void ClearDomains();
  void SetKcpNodes(const ProxyNodeList& nodes);
  const ProxyNodeList& GetKcpNodes() const { return kcp_nodes_; }
  bool HasKcpNodes() const { return !kcp_nodes_.proxyNodes.empty(); }
  void ClearKcpNodes();
  void SetNodes(const AccessNodeList& nodes);
  const AccessNodeList& GetNodes() const { return nodes_; }
  // Not empty and now (wall-clock seconds) - updateTs <= ttl.
  bool IsNodesValid() const;
  // Removes the first cached node with the same node key.
  bool RemoveNode(const AccessNode& node);
  void ClearNodes();
  void SetReportDomains(const DispatchDomainList& domains);
  const DispatchDomainList& GetReportDomains() const { return report_domains_; }
  void ClearReportDomains();
  void SetStunServers(const StunServerList& servers);
  const StunServerList& GetStunServers() const { return stun_servers_; }
  bool HasStunServers() const { return !stun_servers_.stunServers.empty(); }
  void ClearStunServers();
  void ClearAll();

  const std::string& domains_key() const { return domains_key_; }
  const std::string& kcp_nodes_key() const { return kcp_nodes_key_; }
  const std::string& nodes_key() const { return nodes_key_; }
  const std::string& report_domains_key() const { return report_domains_key_; }
  const std::string& stun_servers_key() const { return stun_servers_key_; }

 private:
  void StoreDomains();
  void StoreKcpNodes();
  void StoreNodes();
  void StoreReportDomains();
  void StoreStunServers();

  std::string domains_key_;
  std::string kcp_nodes_key_;
  std::string nodes_key_;
  std::string report_domains_key_;
  std::string stun_servers_key_;
  DispatchDomainList domains_;
  ProxyNodeList kcp_nodes_;
  AccessNodeList nodes_;
  DispatchDomainList report_domains_;
  StunServerList stun_servers_;
};

class AccessHostCache {
 public:
  explicit AccessHostCache(const std::string& key);
  virtual ~AccessHostCache();

  bool Load();  // Always true.
  const AccessHostInfo& GetInfo() const { return info_; }
  const std::string& GetMediaServer() const { return info_.mediaServer; }
  void SetAccessHosts(const std::vector<std::string>& hosts);
  void SetMediaServer(const std::string& media_server);
  bool HasAccessHosts() const { return !info_.accessHosts.empty(); }
  void Clear();

 private:
  void Store();
  std::string key_;
  AccessHostInfo info_;
};

// Makes the access and configuration caches; stateless.
class AccessCacheFactory {
 public:
  virtual ~AccessCacheFactory();
  virtual std::unique_ptr<ClientTransportConfigCache>
  CreateClientTransportConfigCache(const std::string& key);
  virtual std::unique_ptr<ConfigHostCache> CreateConfigHostCache(
      const std::string& key);
  virtual std::unique_ptr<AccessCache> CreateAccessCache(
      const std::string& key);
  virtual std::unique_ptr<AccessHostCache> CreateAccessHostCache(
      const std::string& key);
};

}  // namespace vexo

#endif  // ROOM_ACCESS_ACCESS_CACHE_H_
