// What every user of an ICE transport sees: the ICE configuration record and
// its validation, the per-media cellular enhancement switches, the ICE role
// and state numbers, and the abstract ICE transport that the ICE channel
// implements and the DTLS transport, the JSEP transports and the ICE channel
// of the connection manager call. Lives on the network thread.
#ifndef PC_ICE_ICE_TRANSPORT_INTERNAL_H_
#define PC_ICE_ICE_TRANSPORT_INTERNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/transport/packet_transport.h"
#include "pc/ice/candidate.h"
#include "pc/ice/connection_info.h"
#include "pc/ice/ice_credentials.h"

namespace vexo {

class Connection;
struct CandidateStats;

// The agent's ICE role; the ICEROLE_ names are those the ports use.
enum IceRole : int32_t {
  kIceRoleControlling = 0,
  kIceRoleControlled = 1,
  ICEROLE_CONTROLLING = 0,
  ICEROLE_CONTROLLED = 1,
  ICEROLE_UNKNOWN = 2
};

// The channel state: 0 init, 1 connecting, 2 completed, 3 failed.
enum IceTransportState : int32_t {
  kIceTransportInit = 0,
  kIceTransportConnecting = 1,
  kIceTransportCompleted = 2,
  kIceTransportFailed = 3,
};

// The published ICE transport states (3 is not produced by the channel).
enum StandardIceTransportState : int32_t {
  kStandardIceNew = 0,
  kStandardIceChecking = 1,
  kStandardIceConnected = 2,
  kStandardIceFailed = 4,
  kStandardIceDisconnected = 5,
};

enum IceGatheringState : int32_t {
  kIceGatheringNew = 0,
  kIceGatheringGathering = 1,
  kIceGatheringComplete = 2,
};

enum ContinualGatheringPolicy : int32_t {
  GATHER_ONCE = 0,
  GATHER_CONTINUALLY = 1,
};

enum NominationMode : int32_t {
  kNominationRegular = 0,
  kNominationAggressive = 1,
  kNominationSemiAggressive = 2,
};

enum RemoteIceMode : int32_t { kIceModeFull = 0, kIceModeLite = 1 };

// Defaults of the optional fields of IceConfig.
constexpr int kIceReceivingTimeoutMs = 2500;
constexpr int kIceBackupPingIntervalMs = 25000;
constexpr int kIceStableWritablePingIntervalMs = 2500;
constexpr int kIceWeakOrStabilizingPingIntervalMs = 900;
constexpr int kIceSocketBufferSize = 8192;
constexpr int kIceRegatherOnFailedNetworksIntervalMs = 300000;
constexpr int kIceReceivingSwitchingDelayMs = 1000;
constexpr int kIceStrongPingIntervalMs = 480;
constexpr int kIceWeakPingIntervalMs = 48;
constexpr int kIceUnwritableTimeoutMs = 5000;
constexpr int kIceUnwritableMinChecks = 5;
constexpr int kIceInactiveTimeoutMs = 6000;
constexpr int kIceMediaTimeoutMs = 0;
constexpr int kIceStunKeepaliveIntervalMs = 10000;

// The ICE transport's configuration; an absent optional means its default
// (the *_or_default accessors give the value in force).
struct IceConfig {
  IceConfig();
  IceConfig(int receiving_timeout_ms,
            int backup_connection_ping_interval,
            int32_t gathering_policy,
            bool prioritize_most_likely_candidate_pairs,
            int stable_writable_connection_ping_interval_ms,
            bool presume_writable_when_fully_relayed,
            int regather_on_failed_networks_interval_ms,
            int receiving_switching_delay_ms);

  int receiving_timeout_or_default() const;
  int backup_connection_ping_interval_or_default() const;
  int stable_writable_connection_ping_interval_or_default() const;
  int weak_or_stabilizing_writable_connection_ping_interval_or_default() const;
  int regather_on_failed_networks_interval_or_default() const;
  int receiving_switching_delay_or_default() const;
  int strong_ping_interval_or_default() const;
  int weak_ping_interval_or_default() const;
  int min_ping_interval_or_default() const;
  int unwritable_timeout_or_default() const;
  int unwritable_min_checks_or_default() const;
  int inactive_timeout_or_default() const;
  int ice_media_timeout_or_default() const;
  int stun_keepalive_interval_or_default() const;
  bool gather_continually() const {
    return continual_gathering_policy == GATHER_CONTINUALLY;
  }

  std::optional<int32_t> receiving_timeout;
  std::optional<int32_t> backup_connection_ping_interval;
  int32_t continual_gathering_policy = GATHER_ONCE;
  bool ping_most_likely_connection = false;
  std::optional<int32_t> stable_writable_connection_ping_interval;
  std::optional<int32_t> weak_or_stabilizing_writable_connection_ping_interval;
  std::optional<int32_t> socket_recv_buffer_size;
  std::optional<int32_t> socket_send_buffer_size;
  bool presume_writable_when_fully_relayed = false;
  std::optional<int32_t> regather_on_failed_networks_interval;
  std::optional<std::pair<int32_t, int32_t>>
      regather_all_networks_interval_range;
  std::optional<int32_t> receiving_switching_delay;
  int32_t default_nomination_mode = kNominationSemiAggressive;
  std::optional<int32_t> strong_ping_interval;
  std::optional<int32_t> weak_ping_interval;
  std::optional<int32_t> min_ping_interval;
  std::optional<int32_t> unwritable_timeout;
  std::optional<int32_t> unwritable_min_checks;
  std::optional<int32_t> inactive_timeout;
  std::optional<int32_t> ice_media_timeout;
  std::optional<int32_t> stun_keepalive_interval;
  // Carried and copied; the ICE channel does not read them.
  bool reserved_flag = false;
  int32_t reserved_values[4] = {480, 500, 1000, -1};
  bool unreliable_as_writable = false;
  std::optional<bool> ice_switch_fast_when_net_changed;
  bool renominate_when_prflx_change = false;
  std::optional<int32_t> network_preference;
};

// The first rule the configuration breaks, or no error. The weak interval
// defaults to the "WebRTC-StunInterPacketDelay" field trial (48 ms without
// it).
RTCError ValidateIceConfig(const IceConfig& config);

// The weak ping interval in force when a configuration has none.
int DefaultWeakPingIntervalMs();

// Five optional switches (audio, video, screen_audio, screen_video,
// message) and the level of the configuration (`origin`): a switch is taken
// only from a configuration whose level is at least the stored one.
struct CellularEnhancementConfig {
  struct Switch {
    bool present = false;
    bool value = false;
  };
  static constexpr int kMediaTypes = 5;

  Switch audio;
  Switch video;
  Switch screen_audio;
  Switch screen_video;
  Switch message;
  int32_t origin = 0;

  // The switch of media type 0..4 (audio .. message).
  Switch& at(int media_type);
  const Switch& at(int media_type) const;
  bool IsEmpty() const;
  // No switch is present and on.
  bool NoneEnabled() const;
  // {"audio":true,"message":false}: the present entries in order.
  std::string ToString() const;
  bool operator==(const CellularEnhancementConfig& other) const;
};

// The abstract ICE transport. The packet part (name, writable, receiving,
// SendPacket, options, errors, route) comes first, then the ICE part.
class IceTransportInternal : public PacketTransport {
 public:
  ~IceTransportInternal() override;

  virtual bool receiving() const = 0;
  virtual int SendPacket(const char* data,
                         size_t len,
                         const rtc::PacketOptions& options,
                         int flags) = 0;
  virtual int SetOption(rtc::Socket::Option opt, int value) = 0;
  virtual bool GetOption(rtc::Socket::Option /*opt*/, int* /*value*/) {
    return false;
  }
  virtual int GetError() = 0;
  std::optional<NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  IceTransportInternal* internal() { return this; }

  virtual int32_t state() const = 0;
  virtual int32_t GetIceTransportState() const = 0;
  virtual int component() const = 0;
  virtual int32_t GetIceRole() const = 0;
  virtual void SetIceRole(int32_t role) = 0;
  virtual void SetIceTiebreaker(uint64_t tiebreaker) = 0;
  virtual void Reserved1() {}
  virtual void SetIceCredentials(const std::string& ufrag,
                                 const std::string& pwd);
  virtual void SetRemoteIceCredentials(const std::string& ufrag,
                                       const std::string& pwd);
  virtual void SetIceParameters(const std::string& ufrag,
                                const std::string& pwd,
                                bool renomination) = 0;
  virtual void SetRemoteIceParameters(const std::string& ufrag,
                                      const std::string& pwd,
                                      bool renomination) = 0;
  virtual void SetRemoteIceMode(int32_t mode) = 0;
  virtual void SetIceConfig(const IceConfig& config) = 0;
  virtual void Reserved2() {}
  virtual void SetFixedPingInterval(std::optional<int32_t> interval_ms) = 0;
  virtual void MaybeStartGathering() = 0;
  virtual void AddRemoteCandidate(const Candidate& candidate) = 0;
  virtual void RemoveRemoteCandidate(const Candidate& candidate) = 0;
  virtual void RemoveAllRemoteCandidates() = 0;
  virtual int32_t gathering_state() const = 0;
  virtual bool GetStats(std::vector<CandidateStats>* candidate_stats,
                        std::vector<ConnectionInfo>* connection_infos) = 0;
  virtual std::optional<int32_t> GetRttEstimate() const = 0;
  virtual const Connection* selected_connection() const = 0;
  virtual bool strong_writable() const = 0;
  virtual void SetCellularEnhancement(
      const CellularEnhancementConfig& config) = 0;
  virtual CellularEnhancementConfig GetCellularEnhancement() const = 0;

  rtc::Signal<PacketTransport*> SignalReceivingState;

  rtc::Signal<IceTransportInternal*> SignalGatheringState;
  rtc::Signal<IceTransportInternal*, const Candidate&> SignalCandidateGathered;
  rtc::Signal<IceTransportInternal*, const std::vector<Candidate>&>
      SignalCandidatesRemoved;
  rtc::Signal<IceTransportInternal*, const Candidate&> SignalRouteChange;
  rtc::Signal<IceTransportInternal*> SignalRoleConflict;
  rtc::Signal<IceTransportInternal*> SignalStateChanged;
  rtc::Signal<IceTransportInternal*> SignalStandardizedStateChanged;
  // (transport, code 0, milliseconds since the last data packet)
  rtc::Signal<IceTransportInternal*, int, int64_t>
      SignalConnectionUnreliableWithMedia;
  // Declared for users of the interface; the ICE channel never raises it.
  rtc::Signal<IceTransportInternal*> SignalDestroyed;
  // The selected connection's STUN error code and socket send error.
  rtc::Signal<int> SignalStunError;
  rtc::Signal<int> SignalSocketSendError;
  rtc::Signal<const CellularEnhancementConfig&> SignalMultiLinkConfigChanged;
  // (code, text): 1 a standby connection was chosen, 2 it was dropped or
  // became the selected one, 3 it was replaced.
  rtc::Signal<int, const std::string&> SignalMultiLinkStatusChanged;
};

}  // namespace vexo

#endif  // PC_ICE_ICE_TRANSPORT_INTERNAL_H_
