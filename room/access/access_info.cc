#include "room/access/access_info.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "room/access/access_json.h"

namespace vexo {
namespace access_info {

// Elements of a non-empty array value under `key`, or null.
const Json::Value* NonEmptyArray(const Json::Value& object, const char* key) {
  if (!object.isObject())
    return nullptr;
  const Json::Value* v =
      object.find(key, key + std::char_traits<char>::length(key));
  if (!v || !v->isArray() || v->empty())
    return nullptr;
  return v;
}

Json::Value IntArray(const std::vector<int32_t>& items) {
  Json::Value array(Json::arrayValue);
  for (int32_t item : items)
    array.append(Json::Value(item));
  return array;
}

// The decimal integer at the start of `text` (leading white space and a sign
// allowed), 0 when no digit follows; saturated to 32 bits.
int32_t LeadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1)
      value = static_cast<int64_t>(INT32_MAX) + 1;
    ++i;
  }
  if (negative)
    value = -value;
  if (value > INT32_MAX)
    value = INT32_MAX;
  if (value < INT32_MIN)
    value = INT32_MIN;
  return static_cast<int32_t>(value);
}

void ReadNodes(const Json::Value& root, std::vector<AccessNode>* nodes) {
  const Json::Value* list = NonEmptyArray(root, "nodes");
  if (!list)
    return;
  for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
    AccessNode node;
    node.FromJson((*list)[i]);
    if (!node.publicIPs.empty())
      nodes->push_back(std::move(node));
  }
}

}  // namespace access_info

void AccessNode::FromJson(const Json::Value& node) {
  if (const Json::Value* ips = access_info::NonEmptyArray(node, "publicIPs")) {
    for (Json::ArrayIndex i = 0; i < ips->size(); ++i) {
      const Json::Value& entry = (*ips)[i];
      PublicIp ip;
      access_json::ReadString(entry, "ip", &ip.ip);
      access_json::ReadInt32(entry, "generation", &ip.generation);
      if (access_info::NonEmptyArray(entry, "udpPorts"))
        access_json::AppendInt32s(entry, "udpPorts", &ip.udpPorts);
      if (access_info::NonEmptyArray(entry, "tcpPorts"))
        access_json::AppendInt32s(entry, "tcpPorts", &ip.tcpPorts);
      access_json::ReadUInt32(entry, "priority", &ip.priority);
      publicIPs.push_back(std::move(ip));
    }
  }
  access_json::ReadString(node, "mediaID", &mediaID);
  access_json::ReadString(node, "certFingerprint", &certFingerprint);
  if (const Json::Value* params = access_json::Member(node, "iceParams")) {
    access_json::ReadString(*params, "clientIceUfrag", &clientIceUfrag);
    access_json::ReadString(*params, "clientIcePwd", &clientIcePwd);
    access_json::ReadString(*params, "serverIceUfrag", &serverIceUfrag);
    access_json::ReadString(*params, "serverIcePwd", &serverIcePwd);
  }
  if (const Json::Value* config = access_json::Member(node, "iceConfig")) {
    access_json::ReadBool(*config, "transportTCP", &transportTCP);
    access_json::ReadBool(*config, "srtp", &srtp);
    access_json::ReadBool(*config, "sdes", &sdes);
    access_json::ReadBool(*config, "tcpOnly", &tcpOnly);
  }
  access_json::ReadString(node, "msgKey", &msgKey);
  access_json::ReadString(node, "msgKey256", &msgKey256);
}

Json::Value AccessNode::ToJson() const {
  Json::Value node(Json::objectValue);
  node["certFingerprint"] = certFingerprint;
  Json::Value config(Json::objectValue);
  config["sdes"] = sdes;
  config["srtp"] = srtp;
  config["tcpOnly"] = tcpOnly;
  config["transportTCP"] = transportTCP;
  node["iceConfig"] = config;
  Json::Value params(Json::objectValue);
  params["clientIcePwd"] = clientIcePwd;
  params["clientIceUfrag"] = clientIceUfrag;
  params["serverIcePwd"] = serverIcePwd;
  params["serverIceUfrag"] = serverIceUfrag;
  node["iceParams"] = params;
  node["mediaID"] = mediaID;
  node["msgKey"] = msgKey;
  node["msgKey256"] = msgKey256;
  Json::Value ips(Json::arrayValue);
  for (const PublicIp& ip : publicIPs) {
    Json::Value entry(Json::objectValue);
    entry["generation"] = ip.generation;
    entry["ip"] = ip.ip;
    entry["priority"] = Json::Value(static_cast<Json::UInt>(ip.priority));
    entry["tcpPorts"] = access_info::IntArray(ip.tcpPorts);
    entry["udpPorts"] = access_info::IntArray(ip.udpPorts);
    ips.append(entry);
  }
  node["publicIPs"] = ips;
  return node;
}

std::string AccessNode::NodeKey() const {
  if (publicIPs.size() == 1)
    return publicIPs[0].ip;
  std::vector<std::string> ips;
  for (const PublicIp& ip : publicIPs)
    ips.push_back(ip.ip);
  std::sort(ips.begin(), ips.end());
  std::string key;
  for (const std::string& ip : ips)
    key += ip;
  return key;
}

bool AccessNodeList::FromJson(const Json::Value& root) {
  if (!root.isObject())
    return false;
  access_info::ReadNodes(root, &nodes);
  access_json::ReadInt32(root, "ttl", &ttl);
  if (access_info::NonEmptyArray(root, "pingList"))
    access_json::AppendStrings(root, "pingList", &pingList);
  access_json::ReadInt64(root, "updateTs", &updateTs);
  return true;
}

bool AccessNodeList::FromJsonText(const std::string& text) {
  Json::Value root;
  return access_json::ParseObject(text, &root) && FromJson(root);
}

std::string AccessNodeList::ToJsonText() const {
  Json::Value root(Json::objectValue);
  Json::Value list(Json::arrayValue);
  for (const AccessNode& node : nodes)
    list.append(node.ToJson());
  root["nodes"] = list;
  root["pingList"] = access_json::StringArray(pingList);
  root["ttl"] = ttl;
  root["updateTs"] = Json::Value(static_cast<Json::Int64>(updateTs));
  return access_json::WriteSorted(root);
}

bool ProxyNodeList::FromJson(const Json::Value& root) {
  if (!root.isObject())
    return false;
  if (const Json::Value* list =
          access_info::NonEmptyArray(root, "proxyNodes")) {
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
      const Json::Value& entry = (*list)[i];
      ProxyNode node;
      access_json::ReadString(entry, "ip", &node.ip);
      access_json::ReadInt32(entry, "port", &node.port);
      access_json::ReadString(entry, "token", &node.token);
      access_json::ReadString(entry, "msgKey", &node.msgKey);
      proxyNodes.push_back(std::move(node));
    }
  }
  access_json::ReadInt64(root, "updateTs", &updateTs);
  return true;
}

bool ProxyNodeList::FromJsonText(const std::string& text) {
  Json::Value root;
  return access_json::ParseObject(text, &root) && FromJson(root);
}

std::string ProxyNodeList::ToJsonText() const {
  Json::Value root(Json::objectValue);
  Json::Value list(Json::arrayValue);
  for (const ProxyNode& node : proxyNodes) {
    Json::Value entry(Json::objectValue);
    entry["ip"] = node.ip;
    entry["msgKey"] = node.msgKey;
    entry["port"] = node.port;
    entry["token"] = node.token;
    list.append(entry);
  }
  root["proxyNodes"] = list;
  root["updateTs"] = Json::Value(static_cast<Json::Int64>(updateTs));
  return access_json::WriteSorted(root);
}

void DispatchDomain::FromJson(const Json::Value& domain) {
  access_json::ReadString(domain, "host", &host);
  access_json::ReadString(domain, "path", &path);
  if (access_info::NonEmptyArray(domain, "dnsResult"))
    access_json::AppendStrings(domain, "dnsResult", &dnsResult);
  if (const Json::Value* list =
          access_info::NonEmptyArray(domain, "protocols")) {
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
      const Json::Value& item = (*list)[i];
      if (!item.isString())
        continue;
      if (item.asString() == "quic")
        protocols.push_back(kDispatchQuic);
      else if (item.asString() == "https")
        protocols.push_back(kDispatchHttps);
    }
  }
  if (protocols.empty())
    protocols.push_back(kDispatchHttps);
}

bool DispatchDomainList::FromJson(const Json::Value& root,
                                  const char* list_key) {
  if (!root.isObject())
    return false;
  if (const Json::Value* list = access_info::NonEmptyArray(root, list_key)) {
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
      DispatchDomain domain;
      domain.FromJson((*list)[i]);
      domains.push_back(std::move(domain));
    }
  }
  access_json::ReadInt64(root, "updateTs", &updateTs);
  return true;
}

bool DispatchDomainList::FromJsonText(const std::string& text,
                                      const char* list_key) {
  Json::Value root;
  return access_json::ParseObject(text, &root) && FromJson(root, list_key);
}

std::string DispatchDomainList::ToJsonText(const char* list_key) const {
  Json::Value root(Json::objectValue);
  Json::Value list(Json::arrayValue);
  for (const DispatchDomain& domain : domains) {
    Json::Value entry(Json::objectValue);
    entry["dnsResult"] = access_json::StringArray(domain.dnsResult);
    entry["host"] = domain.host;
    entry["path"] = domain.path;
    Json::Value protocols(Json::arrayValue);
    for (int32_t protocol : domain.protocols) {
      if (protocol == kDispatchHttps)
        protocols.append("https");
      else if (protocol == kDispatchQuic)
        protocols.append("quic");
    }
    if (!protocols.empty())
      entry["protocols"] = protocols;
    list.append(entry);
  }
  root[list_key] = list;
  root["updateTs"] = Json::Value(static_cast<Json::Int64>(updateTs));
  return access_json::WriteSorted(root);
}

bool StunServerList::FromJson(const Json::Value& root) {
  if (!root.isObject())
    return false;
  const Json::Value* list =
      root.find("stunServers", "stunServers" + sizeof("stunServers") - 1);
  if (list && list->isArray()) {
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
      const Json::Value& item = (*list)[i];
      if (!item.isString())
        continue;
      std::string text = item.asString();
      size_t colon = text.find(':');
      if (colon == std::string::npos)
        continue;
      StunServer server;
      server.host = text.substr(0, colon);
      server.port = access_info::LeadingInt(text.substr(colon + 1));
      stunServers.push_back(std::move(server));
    }
  }
  access_json::ReadInt64(root, "updateTs", &updateTs);
  return true;
}

bool StunServerList::FromJsonText(const std::string& text) {
  Json::Value root;
  return access_json::ParseObject(text, &root) && FromJson(root);
}

std::string StunServerList::ToJsonText() const {
  Json::Value root(Json::objectValue);
  Json::Value list(Json::arrayValue);
  for (const StunServer& server : stunServers)
    list.append(server.host + ":" + std::to_string(server.port));
  root["stunServers"] = list;
  root["updateTs"] = Json::Value(static_cast<Json::Int64>(updateTs));
  return access_json::WriteSorted(root);
}

bool AccessHostInfo::FromJsonText(const std::string& text) {
  accessHosts.clear();
  mediaServer.clear();
  Json::Value root;
  if (!access_json::ParseObject(text, &root))
    return false;
  if (access_info::NonEmptyArray(root, "accessHosts"))
    access_json::AppendStrings(root, "accessHosts", &accessHosts);
  access_json::ReadString(root, "mediaServer", &mediaServer);
  return true;
}

std::string AccessHostInfo::ToJsonText() const {
  Json::Value root(Json::objectValue);
  root["accessHosts"] = access_json::StringArray(accessHosts);
  root["mediaServer"] = mediaServer;
  return access_json::WriteSorted(root);
}

bool NodeChangeInfo::FromJson(const Json::Value& root) {
  access_info::ReadNodes(root, &nodes);
  if (const Json::Value* reason = access_json::Member(root, "reason")) {
    access_json::ReadString(*reason, "serverStatus", &serverStatus);
    if (access_info::NonEmptyArray(*reason, "detail"))
      access_json::AppendStrings(*reason, "detail", &detail);
  }
  access_json::ReadInt32(root, "ttl", &ttl);
  return true;
}

}  // namespace vexo
