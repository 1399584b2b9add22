#include "room/access/client_transport_config.h"

#include <json/json.h>

#include <cmath>
#include <limits>

#include "base/engine/persistent_cache.h"
#include "room/access/access_json.h"

namespace vexo {
namespace client_transport_config {

using access_json::ReadBool;
using access_json::ReadDouble;
using access_json::ReadInt32;
using access_json::ReadUInt32;

// An integer within 0 to 2147483647.
void ReadNonNegativeInt32(const Json::Value& section,
                          const char* key,
                          int32_t* out) {
  int32_t value = 0;
  if (ReadInt32(section, key, &value) && value >= 0)
    *out = value;
}

const Json::Value* Find(const Json::Value& object, const char* key) {
  if (!object.isObject())
    return nullptr;
  return object.find(key, key + std::char_traits<char>::length(key));
}

// "lanNetDetectInfo" numbers: non-zero numbers within the signed 32-bit
// range, a floating value cut to its integer part, true counting as 1.
void ReadNonZeroNumber(const Json::Value& section,
                       const char* key,
                       int32_t* out) {
  const Json::Value* v = Find(section, key);
  if (!v)
    return;
  double number = 0;
  if (v->isBool())
    number = v->asBool() ? 1 : 0;
  else if (v->isNumeric())
    number = std::trunc(v->asDouble());
  else
    return;
  if (number == 0 || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max())
    return;
  *out = static_cast<int32_t>(number);
}

void ReadSwitch(const Json::Value& section,
                const char* key,
                MediaTypeSwitches::Switch* out) {
  bool value = false;
  if (ReadBool(section, key, &value)) {
    out->present = true;
    out->value = value;
  }
}

Json::Value UInt(uint32_t value) {
  return Json::Value(static_cast<Json::UInt>(value));
}

}  // namespace client_transport_config

namespace ctc = client_transport_config;

void ClientTimeoutConfig::FromJson(const Json::Value& s) {
  ctc::ReadInt32(s, "get_config_timeout", &get_config_timeout);
  ctc::ReadInt32(s, "get_access_timeout", &get_access_timeout);
  ctc::ReadInt32(s, "ice_timeout", &ice_timeout);
  ctc::ReadInt32(s, "update_cache_timeout", &update_cache_timeout);
  ctc::ReadInt32(s, "print_stats_interval", &print_stats_interval);
}

Json::Value ClientTimeoutConfig::ToJson() const {
  Json::Value s(Json::objectValue);
  s["get_config_timeout"] = get_config_timeout;
  s["get_access_timeout"] = get_access_timeout;
  s["ice_timeout"] = ice_timeout;
  s["update_cache_timeout"] = update_cache_timeout;
  s["print_stats_interval"] = print_stats_interval;
  return s;
}

void ClientSctpConfig::FromJson(const Json::Value& s) {
  ctc::ReadInt32(s, "rto_min", &rto_min);
  ctc::ReadInt32(s, "rto_max", &rto_max);
  ctc::ReadInt32(s, "rto_initial", &rto_initial);
  ctc::ReadInt32(s, "heartbeat_interval", &heartbeat_interval);
  ctc::ReadInt32(s, "sack_freq", &sack_freq);
  ctc::ReadInt32(s, "initial_cwnd", &initial_cwnd);
  ctc::ReadInt32(s, "assoc_rtx_max", &assoc_rtx_max);
  ctc::ReadInt32(s, "path_rtx_max", &path_rtx_max);
  ctc::ReadInt32(s, "min_cwnd", &min_cwnd);
  ctc::ReadInt32(s, "rtt_avg", &rtt_avg);
  ctc::ReadInt32(s, "rtt_var", &rtt_var);
  ctc::ReadInt32(s, "rto_coef", &rto_coef);
}

Json::Value ClientSctpConfig::ToJson() const {
  Json::Value s(Json::objectValue);
  s["rto_min"] = rto_min;
  s["rto_max"] = rto_max;
  s["rto_initial"] = rto_initial;
  s["heartbeat_interval"] = heartbeat_interval;
  s["sack_freq"] = sack_freq;
  s["initial_cwnd"] = initial_cwnd;
  s["assoc_rtx_max"] = assoc_rtx_max;
  s["path_rtx_max"] = path_rtx_max;
  s["min_cwnd"] = min_cwnd;
  s["rtt_avg"] = rtt_avg;
  s["rtt_var"] = rtt_var;
  s["rto_coef"] = rto_coef;
  return s;
}

void ClientKcpConfig::FromJson(const Json::Value& s) {
  ctc::ReadInt32(s, "kcp_loop_interval", &kcp_loop_interval);
  ctc::ReadInt32(s, "kcp_mtu", &kcp_mtu);
  ctc::ReadInt32(s, "kcp_snd_max_trans", &kcp_snd_max_trans);
  ctc::ReadUInt32(s, "p2s_kcp_rcv_timeout", &p2s_kcp_rcv_timeout);
  ctc::ReadUInt32(s, "p2p_kcp_rcv_timeout", &p2p_kcp_rcv_timeout);
  ctc::ReadNonNegativeInt32(s, "p2s_rtm_rcv_timeout", &p2s_rtm_rcv_timeout);
  ctc::ReadNonNegativeInt32(s, "p2p_rtm_rcv_timeout", &p2p_rtm_rcv_timeout);
  ctc::ReadBool(s, "kcp_enable_p2s_unreliable_msg",
                &kcp_enable_p2s_unreliable_msg);
}

Json::Value ClientKcpConfig::ToJson() const {
  Json::Value s(Json::objectValue);
  s["kcp_loop_interval"] = kcp_loop_interval;
  s["kcp_mtu"] = kcp_mtu;
  s["kcp_snd_max_trans"] = kcp_snd_max_trans;
  s["p2s_kcp_rcv_timeout"] = ctc::UInt(p2s_kcp_rcv_timeout);
  s["p2p_kcp_rcv_timeout"] = ctc::UInt(p2p_kcp_rcv_timeout);
  s["p2s_rtm_rcv_timeout"] =
      ctc::UInt(static_cast<uint32_t>(p2s_rtm_rcv_timeout));
  s["p2p_rtm_rcv_timeout"] =
      ctc::UInt(static_cast<uint32_t>(p2p_rtm_rcv_timeout));
  return s;
}

void ClientIceConfig::FromJson(const Json::Value& s) {
  ctc::ReadInt32(s, "ice_timeout", &ice_timeout);
  ctc::ReadInt32(s, "media_timeout", &media_timeout);
  ctc::ReadBool(s, "unreliable_as_writable", &unreliable_as_writable);
  ctc::ReadBool(s, "ice_switch_fast_when_net_changed",
                &ice_switch_fast_when_net_changed);
  ctc::ReadInt32(s, "continual_gathering_policy", &continual_gathering_policy);
  ctc::ReadInt32(s, "stable_ping_interval", &stable_ping_interval);
  ctc::ReadInt32(s, "stabilizing_ping_interval", &stabilizing_ping_interval);
  ctc::ReadInt32(s, "robust_stable_ping_interval",
                 &robust_stable_ping_interval);
  ctc::ReadInt32(s, "robust_stablizing_ping_internval",
                 &robust_stablizing_ping_internval);
  ctc::ReadInt32(s, "renominate_when_prflx_change",
                 &renominate_when_prflx_change);
  ctc::ReadInt32(s, "socket_send_buffer_size", &socket_send_buffer_size);
  ctc::ReadInt32(s, "socket_recv_buffer_size", &socket_recv_buffer_size);
  ctc::ReadInt32(s, "p2p_socket_send_buffer_size",
                 &p2p_socket_send_buffer_size);
  ctc::ReadInt32(s, "p2p_socket_recv_buffer_size",
                 &p2p_socket_recv_buffer_size);
  ctc::ReadBool(s, "enable_try_connect_invalid_nodes",
                &enable_try_connect_invalid_nodes);
  ctc::ReadInt32(s, "discard_invalid_nodes_after_last_update",
                 &discard_invalid_nodes_after_last_update);
  ctc::ReadBool(s, "enable_nat64_prefix", &enable_nat64_prefix);
  access_json::AppendStrings(s, "nat64_prefixes", &nat64_prefixes);
  ctc::ReadBool(s, "enable_nat64_resolve", &enable_nat64_resolve);
}

Json::Value ClientIceConfig::ToJson() const {
  Json::Value s(Json::objectValue);
  s["ice_timeout"] = ice_timeout;
  s["media_timeout"] = media_timeout;
  s["unreliable_as_writable"] = unreliable_as_writable;
  s["ice_switch_fast_when_net_changed"] = ice_switch_fast_when_net_changed;
  s["continual_gathering_policy"] = continual_gathering_policy;
  s["stable_ping_interval"] = stable_ping_interval;
  s["stabilizing_ping_interval"] = stabilizing_ping_interval;
  s["robust_stable_ping_interval"] = robust_stable_ping_interval;
  s["robust_stablizing_ping_internval"] = robust_stablizing_ping_internval;
  s["renominate_when_prflx_change"] = renominate_when_prflx_change;
  s["socket_send_buffer_size"] = socket_send_buffer_size;
  s["socket_recv_buffer_size"] = socket_recv_buffer_size;
  s["p2p_socket_send_buffer_size"] = p2p_socket_send_buffer_size;
  s["p2p_socket_recv_buffer_size"] = p2p_socket_recv_buffer_size;
  s["enable_try_connect_invalid_nodes"] = enable_try_connect_invalid_nodes;
  s["discard_invalid_nodes_after_last_update"] =
      discard_invalid_nodes_after_last_update;
  s["enable_nat64_prefix"] = enable_nat64_prefix;
  s["nat64_prefixes"] = access_json::StringArray(nat64_prefixes);
  s["enable_nat64_resolve"] = enable_nat64_resolve;
  return s;
}

bool MediaTypeSwitches::IsEmpty() const {
  return !audio.present && !video.present && !screen_audio.present &&
         !screen_video.present && !message.present;
}

void MediaTypeSwitches::FromJson(const Json::Value& s) {
  ctc::ReadSwitch(s, "audio", &audio);
  ctc::ReadSwitch(s, "video", &video);
  ctc::ReadSwitch(s, "screen_audio", &screen_audio);
  ctc::ReadSwitch(s, "screen_video", &screen_video);
  ctc::ReadSwitch(s, "message", &message);
}

Json::Value MediaTypeSwitches::ToJson() const {
  Json::Value s(Json::objectValue);
  if (audio.present)
    s["audio"] = audio.value;
  if (video.present)
    s["video"] = video.value;
  if (screen_audio.present)
    s["screen_audio"] = screen_audio.value;
  if (screen_video.present)
    s["screen_video"] = screen_video.value;
  if (message.present)
    s["message"] = message.value;
  return s;
}

std::string MediaTypeSwitches::ToString() const {
  std::string text = "{";
  auto add = [&text](const char* name, const Switch& entry) {
    if (!entry.present)
      return;
    if (text.size() > 1)
      text += ",";
    text += std::string("\"") + name + "\":" + (entry.value ? "true" : "false");
  };
  add("audio", audio);
  add("video", video);
  add("screen_audio", screen_audio);
  add("screen_video", screen_video);
  add("message", message);
  return text + "}";
}

bool MediaTypeSwitches::operator==(const MediaTypeSwitches& other) const {
  auto same = [](const Switch& a, const Switch& b) {
    return a.present == b.present && (!a.present || a.value == b.value);
  };
  return same(audio, other.audio) && same(video, other.video) &&
         same(screen_audio, other.screen_audio) &&
         same(screen_video, other.screen_video) && same(message, other.message);
}

void P2PSwitchConfig::FromJson(const Json::Value& s) {
  ctc::ReadBool(s, "P2PEnableSmoothSwitch", &P2PEnableSmoothSwitch);
  ctc::ReadBool(s, "SwitchP2PByNetworkQuality", &SwitchP2PByNetworkQuality);
  ctc::ReadBool(s, "SwitchSFUByNetworkQuality", &SwitchSFUByNetworkQuality);
  ctc::ReadUInt32(s, "P2P2SFUNormalNetworkProbeInterval",
                  &P2P2SFUNormalNetworkProbeInterval);
  ctc::ReadUInt32(s, "P2P2SFUWeakNetworkProbeInterval",
                  &P2P2SFUWeakNetworkProbeInterval);
  ctc::ReadUInt32(s, "P2P2SFUNetworkProbePeriod", &P2P2SFUNetworkProbePeriod);
  ctc::ReadUInt32(s, "P2PMaxRttThreshold", &P2PMaxRttThreshold);
  ctc::ReadUInt32(s, "P2PMinRttThreshold", &P2PMinRttThreshold);
  ctc::ReadUInt32(s, "SFU2P2PProbeNetworkInterval",
                  &SFU2P2PProbeNetworkInterval);
  ctc::ReadUInt32(s, "SFU2P2PProbeNetworkPeriod", &SFU2P2PProbeNetworkPeriod);
  ctc::ReadUInt32(s, "SFURttRelay", &SFURttRelay);
  ctc::ReadUInt32(s, "NormalNetworkQualityLevel", &NormalNetworkQualityLevel);
  ctc::ReadUInt32(s, "P2PNegotiationTimeout", &P2PNegotiationTimeout);
  ctc::ReadUInt32(s, "P2PMaxRestartTimes", &P2PMaxRestartTimes);
  ctc::ReadDouble(s, "SFULost", &SFULost);
  ctc::ReadBool(s, "EnableNATProbe", &EnableNATProbe);
  ctc::ReadUInt32(s, "NATProbeTimeout", &NATProbeTimeout);
  ctc::ReadDouble(s, "SFU2P2PSwitchWeakThreshold", &SFU2P2PSwitchWeakThreshold);
  ctc::ReadBool(s, "P2PEnableIpv6", &P2PEnableIpv6);
  ctc::ReadBool(s, "P2PEnableCellularIpv6", &P2PEnableCellularIpv6);
  ctc::ReadBool(s, "EnableSmoothOnNetworkChange", &EnableSmoothOnNetworkChange);
}

Json::Value P2PSwitchConfig::ToJson() const {
  Json::Value s(Json::objectValue);
  s["P2PEnableSmoothSwitch"] = P2PEnableSmoothSwitch;
  s["SwitchP2PByNetworkQuality"] = SwitchP2PByNetworkQuality;
  s["SwitchSFUByNetworkQuality"] = SwitchSFUByNetworkQuality;
  s["P2P2SFUNormalNetworkProbeInterval"] =
      ctc::UInt(P2P2SFUNormalNetworkProbeInterval);
  s["P2P2SFUWeakNetworkProbeInterval"] =
      ctc::UInt(P2P2SFUWeakNetworkProbeInterval);
  s["P2P2SFUNetworkProbePeriod"] = ctc::UInt(P2P2SFUNetworkProbePeriod);
  s["P2PMaxRttThreshold"] = ctc::UInt(P2PMaxRttThreshold);
  s["P2PMinRttThreshold"] = ctc::UInt(P2PMinRttThreshold);
  s["SFU2P2PProbeNetworkInterval"] = ctc::UInt(SFU2P2PProbeNetworkInterval);
  s["SFU2P2PProbeNetworkPeriod"] = ctc::UInt(SFU2P2PProbeNetworkPeriod);
  s["SFURttRelay"] = ctc::UInt(SFURttRelay);
  s["NormalNetworkQualityLevel"] = ctc::UInt(NormalNetworkQualityLevel);
  s["P2PNegotiationTimeout"] = ctc::UInt(P2PNegotiationTimeout);
  s["P2PMaxRestartTimes"] = ctc::UInt(P2PMaxRestartTimes);
  s["SFULost"] = SFULost;
  s["EnableNATProbe"] = EnableNATProbe;
  s["NATProbeTimeout"] = ctc::UInt(NATProbeTimeout);
  s["SFU2P2PSwitchWeakThreshold"] = SFU2P2PSwitchWeakThreshold;
  s["P2PEnableIpv6"] = P2PEnableIpv6;
  s["P2PEnableCellularIpv6"] = P2PEnableCellularIpv6;
  s["EnableSmoothOnNetworkChange"] = EnableSmoothOnNetworkChange;
  return s;
}

void InterruptStateConfig::FromJson(const Json::Value& s) {
  ctc::ReadInt32(s, "interrupted_state_threshold",
                 &interrupted_state_threshold);
  ctc::ReadInt32(s, "connected_state_threshold", &connected_state_threshold);
}

Json::Value InterruptStateConfig::ToJson() const {
  Json::Value s(Json::objectValue);
  s["interrupted_state_threshold"] = interrupted_state_threshold;
  s["connected_state_threshold"] = connected_state_threshold;
  return s;
}

void TransportStatsFreq::FromJson(const Json::Value& s) {
  ctc::ReadInt32(s, "transport_stats_freq_high", &transport_stats_freq_high);
  ctc::ReadInt32(s, "transport_stats_freq_low", &transport_stats_freq_low);
}

Json::Value TransportStatsFreq::ToJson() const {
  Json::Value s(Json::objectValue);
  s["transport_stats_freq_high"] = transport_stats_freq_high;
  s["transport_stats_freq_low"] = transport_stats_freq_low;
  return s;
}

void NetDetectInfo::FromJson(const Json::Value& s) {
  const Json::Value* hosts = ctc::Find(s, "net_detect_hosts");
  if (hosts && hosts->isArray()) {
    net_detect_hosts.clear();
    access_json::AppendStrings(s, "net_detect_hosts", &net_detect_hosts);
  }
  ctc::ReadInt32(s, "net_detect_interval", &net_detect_interval);
  ctc::ReadBool(s, "enable_net_detect", &enable_net_detect);
}

Json::Value NetDetectInfo::ToJson() const {
  Json::Value s(Json::objectValue);
  s["net_detect_hosts"] = access_json::StringArray(net_detect_hosts);
  s["net_detect_interval"] = net_detect_interval;
  s["enable_net_detect"] = enable_net_detect;
  return s;
}

void LanNetDetectInfo::FromJson(const Json::Value& s) {
  const Json::Value* enable = ctc::Find(s, "enable_net_detect");
  if (enable && ((enable->isBool() && enable->asBool()) ||
                 (enable->isNumeric() && enable->asDouble() != 0))) {
    enable_net_detect = true;
  }
  ctc::ReadNonZeroNumber(s, "net_detect_send_packets",
                         &net_detect_send_packets);
  ctc::ReadNonZeroNumber(s, "net_detect_max_ttl", &net_detect_max_ttl);
  ctc::ReadNonZeroNumber(s, "net_detect_qos_threshold",
                         &net_detect_qos_threshold);
}

Json::Value LanNetDetectInfo::ToJson() const {
  Json::Value s(Json::objectValue);
  s["enable_net_detect"] = enable_net_detect;
  s["net_detect_send_packets"] = net_detect_send_packets;
  s["net_detect_max_ttl"] = net_detect_max_ttl;
  s["net_detect_qos_threshold"] = net_detect_qos_threshold;
  return s;
}

bool ClientTransportConfig::FromJsonText(const std::string& text) {
  Json::Value root;
  if (!access_json::ParseObject(text, &root))
    return false;
  if (const Json::Value* s = access_json::Member(root, "clientTimeoutConfig"))
    clientTimeoutConfig.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "sctp"))
    sctp.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "kcp"))
    kcp.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "ice"))
    ice.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "multi_link"))
    multi_link.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "p2pSwitchConfig"))
    p2pSwitchConfig.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "interruptStateConfig"))
    interruptStateConfig.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "transportStatsFreq"))
    transportStatsFreq.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "netDetectInfo"))
    netDetectInfo.FromJson(*s);
  if (const Json::Value* s = access_json::Member(root, "lanNetDetectInfo"))
    lanNetDetectInfo.FromJson(*s);
  int32_t value = 0;
  if (ctc::ReadInt32(root, "dataChannelType", &value) &&
      (value == 0 || value == 1))
    dataChannelType = value;
  if (ctc::ReadInt32(root, "srtpProfile", &value) &&
      (value == 1 || value == 7 || value == 8))
    srtpProfile = value;
  ctc::ReadBool(root, "edgeGetAccess", &edgeGetAccess);
  ctc::ReadBool(root, "enableHttpQuic", &enableHttpQuic);
  ctc::ReadBool(root, "enableNetworkDetect", &enableNetworkDetect);
  return true;
}

std::string ClientTransportConfig::ToJsonText() const {
  Json::Value root(Json::objectValue);
  root["clientTimeoutConfig"] = clientTimeoutConfig.ToJson();
  root["sctp"] = sctp.ToJson();
  root["kcp"] = kcp.ToJson();
  root["ice"] = ice.ToJson();
  root["multi_link"] = multi_link.ToJson();
  root["p2pSwitchConfig"] = p2pSwitchConfig.ToJson();
  root["interruptStateConfig"] = interruptStateConfig.ToJson();
  root["transportStatsFreq"] = transportStatsFreq.ToJson();
  root["netDetectInfo"] = netDetectInfo.ToJson();
  root["lanNetDetectInfo"] = lanNetDetectInfo.ToJson();
  root["dataChannelType"] = dataChannelType;
  root["srtpProfile"] = srtpProfile;
  root["edgeGetAccess"] = edgeGetAccess;
  root["enableHttpQuic"] = enableHttpQuic;
  root["enableNetworkDetect"] = enableNetworkDetect;
  return access_json::WriteSorted(root);
}

ClientTransportConfigCache::ClientTransportConfigCache(const std::string& key)
    : key_(key) {}

ClientTransportConfigCache::~ClientTransportConfigCache() = default;

bool ClientTransportConfigCache::Load() {
  std::string text = persistentcache_get_value(key_);
  if (text.empty())
    return false;
  config_.FromJsonText(text);
  return true;
}

void ClientTransportConfigCache::Set(const ClientTransportConfig& config) {
  config_ = config;
  persistentcache_set_value(key_, config_.ToJsonText(), 0, -1);
}

void ClientTransportConfigCache::ForceHttpQuic() {
  config_.enableHttpQuic = true;
}

void ClientTransportConfigCache::ForceEdgeGetAccess() {
  config_.edgeGetAccess = true;
}

void ClientTransportConfigCache::ForceNetworkDetect() {
  config_.enableNetworkDetect = true;
}

void ClientTransportConfigCache::ForceKcpDataChannel() {
  config_.dataChannelType = 1;
}

ConfigHostCache::ConfigHostCache(const std::string& key) : key_(key) {}

ConfigHostCache::~ConfigHostCache() = default;

bool ConfigHostCache::Load() {
  hosts_.clear();
  std::string text = persistentcache_get_value(key_);
  if (text.empty())
    return false;
  Json::Value root;
  if (access_json::ParseObject(text, &root))
    access_json::AppendStrings(root, "configHostlist", &hosts_);
  return true;
}

void ConfigHostCache::SetHosts(const std::vector<std::string>& hosts) {
  hosts_ = hosts;
  Store();
}

void ConfigHostCache::Clear() {
  hosts_.clear();
  Store();
}

void ConfigHostCache::Store() {
  Json::Value root(Json::objectValue);
  root["configHostlist"] = access_json::StringArray(hosts_);
  persistentcache_set_value(key_, access_json::WriteSorted(root), 0, -1);
}

}  // namespace vexo
