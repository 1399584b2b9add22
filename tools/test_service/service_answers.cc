#include "tools/test_service/service_answers.h"

#include <json/json.h>

#include "room/access/access_info.h"
#include "room/access/access_json.h"

namespace corvane_test_service {

std::string ConfigAnswer(const ServiceEndpoints& endpoints) {
  Json::Value root(Json::objectValue);
  root["dataChannelType"] = 1;
  root["srtpProfile"] = 1;
  root["edgeGetAccess"] = endpoints.kcp_access_port != 0;
  root["enableNetworkDetect"] = endpoints.network_detect_enabled;
  Json::Value detect(Json::objectValue);
  Json::Value hosts(Json::arrayValue);
  hosts.append("127.0.0.1:" + std::to_string(endpoints.https_port));
  detect["net_detect_hosts"] = hosts;
  detect["enable_net_detect"] = false;
  root["netDetectInfo"] = detect;
  if (endpoints.ice_timeout_ms > 0) {
    Json::Value ice(Json::objectValue);
    ice["ice_timeout"] = endpoints.ice_timeout_ms;
    ice["media_timeout"] = endpoints.ice_timeout_ms;
    root["ice"] = ice;
  }
  return vexo::access_json::WriteSorted(root);
}

std::string AccessAnswer(const ServiceEndpoints& endpoints,
                         const IssuedLeg& leg) {
  vexo::AccessNode node;
  vexo::PublicIp ip;
  ip.ip = "127.0.0.1";
  ip.udpPorts.push_back(endpoints.announced_node_port != 0
                            ? endpoints.announced_node_port
                            : endpoints.node_port);
  node.publicIPs.push_back(ip);
  node.mediaID = "test-service-node";
  node.certFingerprint = endpoints.fingerprint;
  node.clientIceUfrag = leg.client_ufrag;
  node.clientIcePwd = leg.client_pwd;
  node.serverIceUfrag = leg.server_ufrag;
  node.serverIcePwd = leg.server_pwd;
  node.srtp = true;
  node.msgKey = leg.msg_key;
  Json::Value root(Json::objectValue);
  root["code"] = 200;
  Json::Value nodes(Json::arrayValue);
  nodes.append(node.ToJson());
  root["nodes"] = nodes;
  root["ttl"] = 3600;
  if (endpoints.kcp_access_port != 0) {
    Json::Value proxy(Json::objectValue);
    proxy["ip"] = "127.0.0.1";
    proxy["port"] = endpoints.kcp_access_port;
    proxy["token"] = endpoints.kcp_token;
    proxy["msgKey"] = endpoints.kcp_msg_key;
    Json::Value proxies(Json::arrayValue);
    proxies.append(proxy);
    root["proxyNodes"] = proxies;
  }
  return vexo::access_json::WriteSorted(root);
}

std::string ErrorAnswer(int code, const std::string& message) {
  Json::Value root(Json::objectValue);
  root["code"] = code;
  root["message"] = message;
  return vexo::access_json::WriteSorted(root);
}

bool IsJsonObject(const std::string& body) {
  Json::Value root;
  return vexo::access_json::ParseObject(body, &root);
}

}  // namespace corvane_test_service
