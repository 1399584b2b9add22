#include "pc/ice/ice_transport_internal.h"

#include <algorithm>
#include <cstdlib>

#include "base/rtc/field_trial.h"

namespace vexo {

IceConfig::IceConfig() = default;

IceConfig::IceConfig(int receiving_timeout_ms,
                     int backup_connection_ping_interval,
                     int32_t gathering_policy,
                     bool prioritize_most_likely_candidate_pairs,
                     int stable_writable_connection_ping_interval_ms,
                     bool presume_writable_when_fully_relayed,
                     int regather_on_failed_networks_interval_ms,
                     int receiving_switching_delay_ms)
    : receiving_timeout(receiving_timeout_ms),
      backup_connection_ping_interval(backup_connection_ping_interval),
      continual_gathering_policy(gathering_policy),
      ping_most_likely_connection(prioritize_most_likely_candidate_pairs),
      stable_writable_connection_ping_interval(
          stable_writable_connection_ping_interval_ms),
      presume_writable_when_fully_relayed(presume_writable_when_fully_relayed),
      regather_on_failed_networks_interval(
          regather_on_failed_networks_interval_ms),
      receiving_switching_delay(receiving_switching_delay_ms) {}

int IceConfig::receiving_timeout_or_default() const {
  return receiving_timeout.value_or(kIceReceivingTimeoutMs);
}
int IceConfig::backup_connection_ping_interval_or_default() const {
  return backup_connection_ping_interval.value_or(kIceBackupPingIntervalMs);
}
int IceConfig::stable_writable_connection_ping_interval_or_default() const {
  return stable_writable_connection_ping_interval.value_or(
      kIceStableWritablePingIntervalMs);
}
int IceConfig::
    weak_or_stabilizing_writable_connection_ping_interval_or_default() const {
  return weak_or_stabilizing_writable_connection_ping_interval.value_or(
      kIceWeakOrStabilizingPingIntervalMs);
}
int IceConfig::regather_on_failed_networks_interval_or_default() const {
  return regather_on_failed_networks_interval.value_or(
      kIceRegatherOnFailedNetworksIntervalMs);
}
int IceConfig::receiving_switching_delay_or_default() const {
  return receiving_switching_delay.value_or(kIceReceivingSwitchingDelayMs);
}
int IceConfig::strong_ping_interval_or_default() const {
  return strong_ping_interval.value_or(kIceStrongPingIntervalMs);
}
int IceConfig::weak_ping_interval_or_default() const {
  return weak_ping_interval.value_or(kIceWeakPingIntervalMs);
}
int IceConfig::min_ping_interval_or_default() const {
  return min_ping_interval.value_or(-1);
}
int IceConfig::unwritable_timeout_or_default() const {
  return unwritable_timeout.value_or(kIceUnwritableTimeoutMs);
}
int IceConfig::unwritable_min_checks_or_default() const {
  return unwritable_min_checks.value_or(kIceUnwritableMinChecks);
}
int IceConfig::inactive_timeout_or_default() const {
  return inactive_timeout.value_or(kIceInactiveTimeoutMs);
}
int IceConfig::ice_media_timeout_or_default() const {
  return ice_media_timeout.value_or(kIceMediaTimeoutMs);
}
int IceConfig::stun_keepalive_interval_or_default() const {
  return stun_keepalive_interval.value_or(kIceStunKeepaliveIntervalMs);
}

int DefaultWeakPingIntervalMs() {
  const std::string text =
      rtc::FieldTrial::FindFullName("WebRTC-StunInterPacketDelay");
  if (text.empty())
    return kIceWeakPingIntervalMs;
  // Decimal digits only; anything else counts as unparsable.
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 100000000)
      return kIceWeakPingIntervalMs;
    value = value * 10 + (c - '0');
  }
  return value == 0 ? kIceWeakPingIntervalMs : static_cast<int>(value);
}

RTCError ValidateIceConfig(const IceConfig& config) {
  if (config.regather_all_networks_interval_range &&
      config.continual_gathering_policy == GATHER_ONCE) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "regather_all_networks_interval_range specified but "
                    "continual gathering policy is GATHER_ONCE");
  }
  const int strong = config.strong_ping_interval_or_default();
  const int weak = config.weak_ping_interval ? *config.weak_ping_interval
                                             : DefaultWeakPingIntervalMs();
  if (strong < weak) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Ping interval of candidate pairs is shorter when ICE is "
                    "strongly connected than that when ICE is weakly "
                    "connected");
  }
  if (config.receiving_timeout_or_default() <
      std::max(strong, config.min_ping_interval_or_default())) {
    return RTCError(
        RTCErrorType::INVALID_PARAMETER,
        "Receiving timeout is shorter than the minimal ping interval.");
  }
  if (config.backup_connection_ping_interval_or_default() < strong) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Ping interval of backup candidate pairs is shorter than "
                    "that of general candidate pairs when ICE is strongly "
                    "connected");
  }
  if (config.stable_writable_connection_ping_interval_or_default() < strong) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Ping interval of stable and writable candidate pairs is "
                    "shorter than that of general candidate pairs when ICE is "
                    "strongly connected");
  }
  if (config.inactive_timeout_or_default() <
      config.unwritable_timeout_or_default()) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "The timeout period for the writability state to become "
                    "UNRELIABLE is longer than that to become TIMEOUT.");
  }
  if (config.regather_all_networks_interval_range &&
      config.regather_all_networks_interval_range->first < 0) {
    return RTCError(
        RTCErrorType::INVALID_RANGE,
        "The minimum regathering interval for all networks is negative.");
  }
  return RTCError::OK();
}

CellularEnhancementConfig::Switch& CellularEnhancementConfig::at(
    int media_type) {
  switch (media_type) {
    case 0:
      return audio;
    case 1:
      return video;
    case 2:
      return screen_audio;
    case 3:
      return screen_video;
    default:
      return message;
  }
}

const CellularEnhancementConfig::Switch& CellularEnhancementConfig::at(
    int media_type) const {
  return const_cast<CellularEnhancementConfig*>(this)->at(media_type);
}

bool CellularEnhancementConfig::IsEmpty() const {
  for (int i = 0; i < kMediaTypes; ++i) {
    if (at(i).present)
      return false;
  }
  return true;
}

bool CellularEnhancementConfig::NoneEnabled() const {
  for (int i = 0; i < kMediaTypes; ++i) {
    if (at(i).present && at(i).value)
      return false;
  }
  return true;
}

std::string CellularEnhancementConfig::ToString() const {
  static const char* const kNames[kMediaTypes] = {
      "audio", "video", "screen_audio", "screen_video", "message"};
  std::string text = "{";
  for (int i = 0; i < kMediaTypes; ++i) {
    const Switch& entry = at(i);
    if (!entry.present)
      continue;
    if (text.size() > 1)
      text += ",";
    text += std::string("\"") + kNames[i] +
            "\":" + (entry.value ? "true" : "false");
  }
  return text + "}";
}

bool CellularEnhancementConfig::operator==(
    const CellularEnhancementConfig& other) const {
  for (int i = 0; i < kMediaTypes; ++i) {
    const Switch& a = at(i);
    const Switch& b = other.at(i);
    if (a.present != b.present || (a.present && a.value != b.value))
      return false;
  }
  return origin == other.origin;
}

IceTransportInternal::~IceTransportInternal() = default;

void IceTransportInternal::SetIceCredentials(const std::string& ufrag,
                                             const std::string& pwd) {
  SetIceParameters(ufrag, pwd, false);
}

void IceTransportInternal::SetRemoteIceCredentials(const std::string& ufrag,
                                                   const std::string& pwd) {
  SetRemoteIceParameters(ufrag, pwd, false);
}

}  // namespace vexo
