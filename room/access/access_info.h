// Records of the access information: server nodes with their ICE
// credentials and message keys, KCP access nodes, dispatch and report
// domains, STUN servers, the access hosts in force and pushed node changes.
// Plain values. The readers overwrite only the fields whose key is present
// with the right type and range, and append to lists; the writers produce the
// cached text (compact, keys sorted, one trailing line feed).
//
// The ICE texts, message keys, certificate fingerprints and KCP tokens are
// credentials issued at run time: nothing here logs them.
#ifndef ROOM_ACCESS_ACCESS_INFO_H_
#define ROOM_ACCESS_ACCESS_INFO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace vexo {

struct PublicIp {
  std::string ip;
  std::vector<int32_t> udpPorts;
  std::vector<int32_t> tcpPorts;
  int32_t generation = 0;
  uint32_t priority = 0;
};

struct AccessNode {
  std::vector<PublicIp> publicIPs;
  std::string mediaID;
  std::string certFingerprint;
  std::string clientIceUfrag;
  std::string clientIcePwd;
  std::string serverIceUfrag;
  std::string serverIcePwd;
  bool srtp = false;
  bool transportTCP = false;
  bool sdes = false;
  bool tcpOnly = false;
  std::string msgKey;
  std::string msgKey256;

  void FromJson(const Json::Value& node);
  Json::Value ToJson() const;
  // The identity of the node: its only address, or all its addresses sorted
  // and joined; empty without addresses.
  std::string NodeKey() const;
};

struct AccessNodeList {
  int32_t ttl = 0;
  std::vector<AccessNode> nodes;
  std::vector<std::string> pingList;
  int64_t updateTs = 0;

  bool FromJson(const Json::Value& root);
  bool FromJsonText(const std::string& text);
  std::string ToJsonText() const;
};

struct ProxyNode {
  std::string ip;
  int32_t port = 0;
  std::string token;
  std::string msgKey;
};

struct ProxyNodeList {
  std::vector<ProxyNode> proxyNodes;
  int64_t updateTs = 0;

  bool FromJson(const Json::Value& root);
  bool FromJsonText(const std::string& text);
  std::string ToJsonText() const;
};

enum DispatchProtocol : int32_t { kDispatchHttps = 0, kDispatchQuic = 1 };

struct DispatchDomain {
  std::string host;
  std::vector<std::string> dnsResult;
  std::string path;
  std::vector<int32_t> protocols;

  void FromJson(const Json::Value& domain);
};

// Holds the dispatch domains ("dispatchDomains") or the report domains
// ("reportDomains"); `list_key` names which.
struct DispatchDomainList {
  std::vector<DispatchDomain> domains;
  int64_t updateTs = 0;

  bool FromJson(const Json::Value& root, const char* list_key);
  bool FromJsonText(const std::string& text, const char* list_key);
  std::string ToJsonText(const char* list_key) const;
};

struct StunServer {
  std::string host;
  int32_t port = 0;
};

struct StunServerList {
  std::vector<StunServer> stunServers;
  int64_t updateTs = 0;

  bool FromJson(const Json::Value& root);
  bool FromJsonText(const std::string& text);
  std::string ToJsonText() const;
};

struct AccessHostInfo {
  std::vector<std::string> accessHosts;
  std::string mediaServer;

  // Empties both fields first; true when the text parsed with an object root.
  bool FromJsonText(const std::string& text);
  std::string ToJsonText() const;
};

struct NodeChangeInfo {
  std::string serverStatus;
  std::vector<std::string> detail;
  std::vector<AccessNode> nodes;
  int32_t ttl = 0;
  std::string content;  // The raw message, kept by the receiver for logs.

  bool FromJson(const Json::Value& root);
};

}  // namespace vexo

#endif  // ROOM_ACCESS_ACCESS_INFO_H_
