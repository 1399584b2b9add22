// The client transport configuration of the configuration answer: timeouts
// of the access steps, SCTP and KCP parameters, ICE channel settings,
// multi-link switches, peer-path switching policy, state thresholds,
// statistics frequencies, network detection, global switches, the data
// channel type and the SRTP profile. Plain values with their defaults; the
// reader merges (keys absent or not accepted keep the current value), the
// writer produces the cached text (compact, keys sorted, one line feed).
//
// ClientTransportConfigCache keeps the record across restarts and is the
// configuration provider of the ICE connection manager; ConfigHostCache keeps
// the configuration hosts. Both are used on the signaling queue only.
#ifndef ROOM_ACCESS_CLIENT_TRANSPORT_CONFIG_H_
#define ROOM_ACCESS_CLIENT_TRANSPORT_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace vexo {

struct ClientTimeoutConfig {
  int32_t get_config_timeout = 0;
  int32_t get_access_timeout = 0;
  int32_t ice_timeout = 0;
  int32_t update_cache_timeout = 0;
  int32_t print_stats_interval = 0;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct ClientSctpConfig {
  int32_t rto_min = -1;
  int32_t rto_max = -1;
  int32_t rto_initial = -1;
  int32_t heartbeat_interval = -1;
  int32_t sack_freq = -1;
  int32_t initial_cwnd = -1;
  int32_t assoc_rtx_max = -1;
  int32_t path_rtx_max = -1;
  int32_t min_cwnd = -1;
  int32_t rtt_avg = -1;
  int32_t rtt_var = -1;
  int32_t rto_coef = -1;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct ClientKcpConfig {
  int32_t kcp_loop_interval = 0;
  int32_t kcp_mtu = 0;
  int32_t kcp_snd_max_trans = 10;
  uint32_t p2s_kcp_rcv_timeout = 50;
  uint32_t p2p_kcp_rcv_timeout = 20;
  int32_t p2s_rtm_rcv_timeout = 50;
  int32_t p2p_rtm_rcv_timeout = 20;
  // Read, never written: a configuration restored from the cache has it off.
  bool kcp_enable_p2s_unreliable_msg = false;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct ClientIceConfig {
  int32_t ice_timeout = 12000;
  int32_t media_timeout = 12000;
  bool unreliable_as_writable = true;
  bool ice_switch_fast_when_net_changed = true;
  int32_t continual_gathering_policy = 1;
  int32_t stable_ping_interval = 0;
  int32_t stabilizing_ping_interval = 0;
  int32_t robust_stable_ping_interval = 0;
  int32_t robust_stablizing_ping_internval = 0;
  int32_t renominate_when_prflx_change = -1;
  int32_t socket_send_buffer_size = 0;
  int32_t socket_recv_buffer_size = 0;
  int32_t p2p_socket_send_buffer_size = 0;
  int32_t p2p_socket_recv_buffer_size = 0;
  bool use_robust_ping = false;  // Never read or written as JSON.
  bool enable_try_connect_invalid_nodes = false;
  int32_t discard_invalid_nodes_after_last_update = 86400000;
  bool enable_nat64_prefix = true;
  std::vector<std::string> nat64_prefixes;
  bool enable_nat64_resolve = true;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

// Five optional switches; also the cellular enhancement configuration.
struct MediaTypeSwitches {
  struct Switch {
    bool present = false;
    bool value = false;
  };
  Switch audio;
  Switch video;
  Switch screen_audio;
  Switch screen_video;
  Switch message;

  bool IsEmpty() const;
  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
  // {"audio":true,"message":false}: present entries in declaration order.
  std::string ToString() const;
  bool operator==(const MediaTypeSwitches& other) const;
};

struct P2PSwitchConfig {
  bool P2PEnableSmoothSwitch = false;
  bool SwitchP2PByNetworkQuality = false;
  bool SwitchSFUByNetworkQuality = false;
  uint32_t P2P2SFUNormalNetworkProbeInterval = 2500;
  uint32_t P2P2SFUWeakNetworkProbeInterval = 900;
  uint32_t P2P2SFUNetworkProbePeriod = 10000;
  uint32_t P2PMaxRttThreshold = 100;
  uint32_t P2PMinRttThreshold = 10;
  uint32_t SFU2P2PProbeNetworkInterval = 48;
  uint32_t SFU2P2PProbeNetworkPeriod = 5000;
  uint32_t SFURttRelay = 20;
  uint32_t NormalNetworkQualityLevel = 3;
  uint32_t P2PNegotiationTimeout = 12000;
  uint32_t P2PMaxRestartTimes = 0x10000;
  double SFULost = 0.009;
  bool EnableNATProbe = false;
  uint32_t NATProbeTimeout = 5000;
  double SFU2P2PSwitchWeakThreshold = 0.3;
  bool P2PEnableIpv6 = true;
  bool P2PEnableCellularIpv6 = true;
  bool EnableSmoothOnNetworkChange = true;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct InterruptStateConfig {
  int32_t interrupted_state_threshold = 3000;
  int32_t connected_state_threshold = 3000;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct TransportStatsFreq {
  int32_t transport_stats_freq_high = 1000;
  int32_t transport_stats_freq_low = 5000;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct NetDetectInfo {
  std::vector<std::string> net_detect_hosts;
  int32_t net_detect_interval = 300000;
  bool enable_net_detect = true;

  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct LanNetDetectInfo {
  bool enable_net_detect = false;
  int32_t net_detect_send_packets = 3;
  int32_t net_detect_max_ttl = 3;
  int32_t net_detect_qos_threshold = 3;

  // Can switch detection on but not off; zero counts are ignored.
  void FromJson(const Json::Value& section);
  Json::Value ToJson() const;
};

struct ClientTransportConfig {
  bool edgeGetAccess = false;
  bool enableHttpQuic = false;
  bool enableNetworkDetect = true;
  ClientTimeoutConfig clientTimeoutConfig;
  ClientSctpConfig sctp;
  ClientKcpConfig kcp;
  ClientIceConfig ice;
  MediaTypeSwitches multi_link;
  P2PSwitchConfig p2pSwitchConfig;
  InterruptStateConfig interruptStateConfig;
  TransportStatsFreq transportStatsFreq;
  NetDetectInfo netDetectInfo;
  LanNetDetectInfo lanNetDetectInfo;
  int32_t dataChannelType = 0;  // 0 SCTP, 1 KCP.
  int32_t srtpProfile = 1;      // 1, 7 or 8.

  // False (record unchanged) when the text does not parse or its root is not
  // an object.
  bool FromJsonText(const std::string& text);
  std::string ToJsonText() const;
};

class ClientTransportConfigCache {
 public:
  explicit ClientTransportConfigCache(const std::string& key);
  ~ClientTransportConfigCache();

  // Overlays the stored text; true when a text was stored (parsed or not).
  bool Load();
  const ClientTransportConfig& Get() const { return config_; }
  // Replaces the record and stores it.
  void Set(const ClientTransportConfig& config);
  // In memory only, until the next Set.
  void ForceHttpQuic();
  void ForceEdgeGetAccess();
  void ForceNetworkDetect();
  void ForceKcpDataChannel();
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  ClientTransportConfig config_;
};

class ConfigHostCache {
 public:
  explicit ConfigHostCache(const std::string& key);
  ~ConfigHostCache();

  bool Load();
  const std::vector<std::string>& GetHosts() const { return hosts_; }
  void SetHosts(const std::vector<std::string>& hosts);
  bool HasHosts() const { return !hosts_.empty(); }
  void Clear();

 private:
  void Store();
  std::string key_;
  std::vector<std::string> hosts_;
};

}  // namespace vexo

#endif  // ROOM_ACCESS_CLIENT_TRANSPORT_CONFIG_H_
