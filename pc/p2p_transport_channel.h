// The ICE transport of a channel, in its least form: it records the
// settings given to it and raises the events the ICE channel listens to, but
// gathers and checks nothing (MaybeStartGathering reports that it is not
// available). The ICE ports and connections replace its inside; the ICE
// channel and the tests' transport doubles already use this interface.
// Lives on the network thread.
#ifndef PC_P2P_TRANSPORT_CHANNEL_H_
#define PC_P2P_TRANSPORT_CHANNEL_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/rtc/sigslot.h"

namespace vexo {

class PortAllocator;

// The ICE transport's configuration; unset optionals keep the defaults.
struct IceConfig {
  std::optional<int32_t> ice_timeout;
  std::optional<int32_t> media_timeout;
  bool unreliable_as_writable = false;
  std::optional<int32_t> recv_buffer_size;
  std::optional<int32_t> send_buffer_size;
  std::optional<int32_t> stable_writable_connection_ping_interval;
  std::optional<int32_t> stabilizing_writable_connection_ping_interval;
  std::optional<int32_t> continual_gathering_policy;
  std::optional<bool> renominate_on_prflx;
  bool switch_fast_on_network_change = false;
};

// Five optional switches (audio, video, screen_audio, screen_video,
// message) and the origin of the configuration.
struct CellularEnhancementConfig {
  struct Switch {
    bool present = false;
    bool value = false;
  };
  Switch audio;
  Switch video;
  Switch screen_audio;
  Switch screen_video;
  Switch message;
  int32_t origin = 0;

  bool IsEmpty() const;
  // {"audio":true,"message":false}: the present entries in order.
  std::string ToString() const;
  bool operator==(const CellularEnhancementConfig& other) const;
};

// The agent's ICE role; the ICEROLE_ names are those the ports use.
enum IceRole : int32_t {
  kIceRoleControlling = 0,
  kIceRoleControlled = 1,
  ICEROLE_CONTROLLING = 0,
  ICEROLE_CONTROLLED = 1,
  ICEROLE_UNKNOWN = 2
};

// ICE transport states: 0 init, 1 connecting, 2 completed, 3 failed.
enum IceTransportState : int32_t {
  kIceTransportInit = 0,
  kIceTransportConnecting = 1,
  kIceTransportCompleted = 2,
  kIceTransportFailed = 3,
};

class P2PTransportChannel : public rtc::SignalReceiver {
 public:
  P2PTransportChannel(const std::string& transport_name,
                      int component,
                      PortAllocator* allocator);
  ~P2PTransportChannel() override;

  const std::string& transport_name() const { return transport_name_; }
  int component() const { return component_; }

  virtual void SetIceConfig(const IceConfig& config) { config_ = config; }
  const IceConfig& config() const { return config_; }
  virtual void SetIceRole(int32_t role) { role_ = role; }
  virtual int32_t GetIceRole() const { return role_; }
  virtual void SetIceTiebreaker(uint64_t tiebreaker) {
    tiebreaker_ = tiebreaker;
  }
  virtual void SetIceParameters(const std::string& ufrag,
                                const std::string& pwd,
                                bool renomination);
  virtual void SetRemoteIceParameters(const std::string& ufrag,
                                      const std::string& pwd,
                                      bool renomination);
  virtual void MaybeStartGathering();
  virtual int32_t state() const { return kIceTransportInit; }
  virtual int32_t gathering_state() const { return 0; }
  virtual std::optional<int32_t> GetRttEstimate() const { return std::nullopt; }
  virtual void OnNetworkChangeDetected(int32_t network_type) {
    last_network_type_ = network_type;
  }
  virtual void SetCellularEnhancement(const CellularEnhancementConfig& config) {
    cellular_ = config;
  }
  virtual CellularEnhancementConfig GetCellularEnhancement() const {
    return cellular_;
  }

  const std::string& local_ufrag() const { return local_ufrag_; }
  const std::string& remote_ufrag() const { return remote_ufrag_; }
  const std::string& remote_pwd() const { return remote_pwd_; }
  uint64_t tiebreaker() const { return tiebreaker_; }
  int32_t last_network_type() const { return last_network_type_; }

  rtc::Signal<P2PTransportChannel*> SignalGatheringState;
  rtc::Signal<P2PTransportChannel*> SignalStateChanged;
  rtc::Signal<P2PTransportChannel*> SignalStandardizedStateChanged;
  rtc::Signal<P2PTransportChannel*> SignalRoleConflict;
  rtc::Signal<int> SignalStunError;
  rtc::Signal<int> SignalSocketSendError;
  rtc::Signal<const CellularEnhancementConfig&> SignalMultiLinkConfigChanged;
  rtc::Signal<int, const std::string&> SignalMultiLinkStatusChanged;

 private:
  std::string transport_name_;
  int component_;
  PortAllocator* allocator_;
  IceConfig config_;
  int32_t role_ = kIceRoleControlling;
  uint64_t tiebreaker_ = 0;
  std::string local_ufrag_;
  std::string local_pwd_;
  std::string remote_ufrag_;
  std::string remote_pwd_;
  int32_t last_network_type_ = -1;
  CellularEnhancementConfig cellular_;
};

}  // namespace vexo

#endif  // PC_P2P_TRANSPORT_CHANNEL_H_
