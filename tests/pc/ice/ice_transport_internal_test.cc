#include "pc/ice/ice_transport_internal.h"

#include <string>

#include "base/rtc/field_trial.h"
#include "gtest/gtest.h"

namespace vexo {
namespace ice_transport_internal_test {

struct ValidateCase {
  const char* name;
  void (*edit)(IceConfig*);
  RTCErrorType type;
  const char* message;
};

TEST(ValidateIceConfigTest, FirstBrokenRuleWins) {
  const ValidateCase cases[] = {
      {"defaults", [](IceConfig*) {}, RTCErrorType::NONE, ""},
      {"range with gather once",
       [](IceConfig* c) {
         c->regather_all_networks_interval_range = std::make_pair(-1, 100);
       },
       RTCErrorType::INVALID_PARAMETER,
       "regather_all_networks_interval_range specified but continual "
       "gathering policy is GATHER_ONCE"},
      {"strong below weak default",
       [](IceConfig* c) { c->strong_ping_interval = 40; },
       RTCErrorType::INVALID_PARAMETER,
       "Ping interval of candidate pairs is shorter when ICE is strongly "
       "connected than that when ICE is weakly connected"},
      {"strong equal to weak",
       [](IceConfig* c) {
         c->strong_ping_interval = 60;
         c->weak_ping_interval = 60;
       },
       RTCErrorType::NONE, ""},
      {"receiving timeout below strong",
       [](IceConfig* c) { c->receiving_timeout = 400; },
       RTCErrorType::INVALID_PARAMETER,
       "Receiving timeout is shorter than the minimal ping interval."},
      {"receiving timeout below min ping interval",
       [](IceConfig* c) {
         c->receiving_timeout = 1000;
         c->min_ping_interval = 1500;
       },
       RTCErrorType::INVALID_PARAMETER,
       "Receiving timeout is shorter than the minimal ping interval."},
      {"backup below strong",
       [](IceConfig* c) { c->backup_connection_ping_interval = 100; },
       RTCErrorType::INVALID_PARAMETER,
       "Ping interval of backup candidate pairs is shorter than that of "
       "general candidate pairs when ICE is strongly connected"},
      {"stable below strong",
       [](IceConfig* c) { c->stable_writable_connection_ping_interval = 479; },
       RTCErrorType::INVALID_PARAMETER,
       "Ping interval of stable and writable candidate pairs is shorter than "
       "that of general candidate pairs when ICE is strongly connected"},
      {"inactive below unwritable",
       [](IceConfig* c) { c->inactive_timeout = 4999; },
       RTCErrorType::INVALID_PARAMETER,
       "The timeout period for the writability state to become UNRELIABLE is "
       "longer than that to become TIMEOUT."},
      {"negative range minimum",
       [](IceConfig* c) {
         c->continual_gathering_policy = GATHER_CONTINUALLY;
         c->regather_all_networks_interval_range = std::make_pair(-1, 100);
       },
       RTCErrorType::INVALID_RANGE,
       "The minimum regathering interval for all networks is negative."},
      {"valid range",
       [](IceConfig* c) {
         c->continual_gathering_policy = GATHER_CONTINUALLY;
         c->regather_all_networks_interval_range = std::make_pair(0, 100);
       },
       RTCErrorType::NONE, ""},
  };
  for (const ValidateCase& test : cases) {
    SCOPED_TRACE(test.name);
    IceConfig config;
    test.edit(&config);
    RTCError error = ValidateIceConfig(config);
    EXPECT_EQ(test.type, error.type());
    EXPECT_EQ(std::string(test.message), error.message());
  }
}

TEST(ValidateIceConfigTest, WeakIntervalComesFromTheFieldTrialWhenAbsent) {
  struct {
    const char* trials;
    int expected;
  } cases[] = {
      {nullptr, 48},
      {"WebRTC-StunInterPacketDelay/100/", 100},
      {"WebRTC-StunInterPacketDelay/0/", 48},
      {"WebRTC-StunInterPacketDelay/abc/", 48},
  };
  const char* previous = rtc::FieldTrial::GetFieldTrialsText();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.trials ? test.trials : "none");
    rtc::FieldTrial::SetFieldTrialsText(test.trials);
    EXPECT_EQ(test.expected, DefaultWeakPingIntervalMs());
    IceConfig config;
    config.strong_ping_interval = 90;
    EXPECT_EQ(test.expected > 90, !ValidateIceConfig(config).ok());
  }
  rtc::FieldTrial::SetFieldTrialsText(previous);
}

TEST(IceConfigTest, SecondConstructorSetsItsEightFields) {
  IceConfig config(3000, 30000, GATHER_CONTINUALLY, true, 2600, true, 1000,
                   700);
  EXPECT_EQ(3000, config.receiving_timeout_or_default());
  EXPECT_EQ(30000, config.backup_connection_ping_interval_or_default());
  EXPECT_TRUE(config.gather_continually());
  EXPECT_TRUE(config.ping_most_likely_connection);
  EXPECT_EQ(2600, config.stable_writable_connection_ping_interval_or_default());
  EXPECT_TRUE(config.presume_writable_when_fully_relayed);
  EXPECT_EQ(1000, config.regather_on_failed_networks_interval_or_default());
  EXPECT_EQ(700, config.receiving_switching_delay_or_default());
  EXPECT_FALSE(config.strong_ping_interval.has_value());
  EXPECT_EQ(480, config.strong_ping_interval_or_default());
  EXPECT_EQ(kNominationSemiAggressive, config.default_nomination_mode);
}

TEST(CellularEnhancementConfigTest, TextEmptinessAndEquality) {
  CellularEnhancementConfig config;
  EXPECT_TRUE(config.IsEmpty());
  EXPECT_TRUE(config.NoneEnabled());
  EXPECT_EQ("{}", config.ToString());

  config.audio = {true, true};
  config.message = {true, false};
  EXPECT_EQ("{\"audio\":true,\"message\":false}", config.ToString());
  EXPECT_FALSE(config.IsEmpty());
  EXPECT_FALSE(config.NoneEnabled());

  CellularEnhancementConfig off;
  off.video = {true, false};
  EXPECT_FALSE(off.IsEmpty());
  EXPECT_TRUE(off.NoneEnabled());

  CellularEnhancementConfig other = config;
  EXPECT_TRUE(other == config);
  // An absent switch's value does not count.
  other.screen_audio.value = true;
  EXPECT_TRUE(other == config);
  other.message.value = true;
  EXPECT_FALSE(other == config);
  other = config;
  other.origin = 3;
  EXPECT_FALSE(other == config);
}

}  // namespace ice_transport_internal_test
}  // namespace vexo
