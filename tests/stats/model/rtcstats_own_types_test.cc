// The own stats types that hold more than listed members: the network meta
// statistics' unlisted members, the session types' stream lists and the
// audio metadata's one-line text.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "stats/model/rtcstats_objects.h"

namespace vexo {
namespace rtcstats_own_types_test {

std::string FreshJson(const char* type, const char* id, int64_t ts) {
  return std::string("{\"type\":\"") + type + "\",\"id\":\"" + id +
         "\",\"timestamp\":" + std::to_string(ts) + "}";
}

TEST(RtcStatsOwnTypesTest, FreshObjectsPrintTypeIdAndTimestampOnly) {
  std::vector<std::unique_ptr<RTCStats>> objects;
  objects.emplace_back(new VexoVideoReceiverStreamInfo("a", 7));
  objects.emplace_back(new VexoMetaNetwork("a", 7));
  objects.emplace_back(new VexoAudioSenderSessionInfo("a", 7));
  objects.emplace_back(new VexoVideoSenderSessionInfo("a", 7));
  objects.emplace_back(new VexoAudioReceiverSessionInfo("a", 7));
  objects.emplace_back(new VexoVideoReceiverSessionInfo("a", 7));
  objects.emplace_back(new VexoAudioMetadataInfo("a", 7));
  for (const auto& stats : objects)
    EXPECT_EQ(FreshJson(stats->type(), "a", 7), stats->ToJson());
}

TEST(RtcStatsOwnTypesTest, MetaNetworkUnlistedMembersAreHeldAndCopied) {
  VexoMetaNetwork meta("m", 1);
  const std::string fresh = meta.ToJson();
  const size_t listed = meta.Members().size();
  meta.padding_bitrate_cfg_bps = 1;
  meta.padding_bitrate_out_bps = 2;
  meta.pacer_drop_rate_bps = 3;
  meta.over_send_length = 4;
  EXPECT_EQ(fresh, meta.ToJson());
  EXPECT_EQ(listed, meta.Members().size());
  EXPECT_EQ(14u, listed);

  auto copy = meta.copy();
  const auto* typed = copy->cast_to<VexoMetaNetwork>();
  ASSERT_TRUE(typed);
  EXPECT_EQ(1u, *typed->padding_bitrate_cfg_bps);
  EXPECT_EQ(2u, *typed->padding_bitrate_out_bps);
  EXPECT_EQ(3u, *typed->pacer_drop_rate_bps);
  EXPECT_EQ(4u, *typed->over_send_length);

  meta.video_stall_threshold = 9;
  meta.overuse_report = 18446744073709551615ull;
  EXPECT_NE(std::string::npos, meta.ToJson().find("\"video_stall_threshold\""));
}

TEST(RtcStatsOwnTypesTest, SessionStreamsAreOwnedButNeverPrintedOrCopied) {
  VexoVideoReceiverSessionInfo session("s", 3);
  session.network_quality = 4;
  session.round_trip_time = 80;
  const std::string json = session.ToJson();
  session.streams.items.emplace_back("v1", 3);
  session.streams.items.back().ssrc = 11;
  session.streams.items.emplace_back("v2", 3);
  EXPECT_EQ(json, session.ToJson());

  auto copy = session.copy();
  const auto* typed = copy->cast_to<VexoVideoReceiverSessionInfo>();
  ASSERT_TRUE(typed);
  EXPECT_TRUE(typed->streams.items.empty());
  EXPECT_EQ(80u, *typed->round_trip_time);
  EXPECT_EQ(json, copy->ToJson());
}

// The labels of the metadata text in entry order.
const char* const kMetadataLabels[] = {
    "isSender",
    "micVolume",
    "spkSysVolume",
    "spkAppVolume",
    "micMute",
    "spkMute",
    "AAGCVolume",
    "recordLevel",
    "NSOutLevel",
    "AECOutLevel",
    "RNNoiseLevel",
    "AGCLevel",
    "playbackLevel",
    "mic_noise_level",
    "mic_noise_level_ns",
    "mic_speech_level",
    "mic_snr",
    "micAAGCType",
    "micDAGCType",
    "micAinrType",
    "micAECType",
    "echoCheckEnable",
    "micAnrEnable",
    "DeclipperCount",
    "DeclipperTime",
    "admCaptureDuration",
    "admCaptureLevel",
    "admCaptureCount",
    "admPlaybackDuration",
    "admPlaybackLevel",
    "admPlaybackCount",
    "RecordVolume",
    "PlaybackVolume",
    "admShareCaptureStarted",
    "admShareCaptureDuration",
    "admShareCaptureLevel",
    "admShareCaptureCount",
    "ShareInputVolume",
    "HowlDetectEnable",
    "HowlDetectNums",
    "HowlSuppressEnable",
    "HowlSuppressNums",
    "AecTypeSwitchEnable",
    "AecTypeSwitched",
    "QualityScore",
    "divergent_filter_fraction",
};

TEST(RtcStatsOwnTypesTest, MetadataTextOfAFreshObject) {
  VexoAudioMetadataInfo info("m", 1);
  std::string expected;
  for (const char* label : kMetadataLabels)
    expected += std::string(label) + ": NA, ";
  EXPECT_EQ(920u, expected.size());
  EXPECT_EQ(expected, info.ToString());
}

TEST(RtcStatsOwnTypesTest, MetadataTextValueForms) {
  VexoAudioMetadataInfo info("m", 1);
  info.is_sender = true;
  info.mic_volume = 80;
  EXPECT_EQ(0u, info.ToString().find(
                    "isSender: 1, micVolume: 80, spkSysVolume: NA, "));

  struct Case {
    void (*set)(VexoAudioMetadataInfo&);
    const char* shown;
  };
  const Case cases[] = {
      {[](VexoAudioMetadataInfo& i) {
         i.mic_aagc_type = std::numeric_limits<uint32_t>::max();
       },
       "micAAGCType: 4294967295, "},
      {[](VexoAudioMetadataInfo& i) { i.ainr_type = -1; }, "micAinrType: -1, "},
      {[](VexoAudioMetadataInfo& i) { i.record_level = 0.5; },
       "recordLevel: 0.5, "},
      {[](VexoAudioMetadataInfo& i) { i.record_level = 1234567; },
       "recordLevel: 1.23457e+06, "},
      {[](VexoAudioMetadataInfo& i) { i.echo_check = false; },
       "echoCheckEnable: 0, "},
      {[](VexoAudioMetadataInfo& i) { i.screen_volume = 3; },
       "ShareInputVolume: 3, "},
  };
  for (const Case& c : cases) {
    VexoAudioMetadataInfo one("m", 1);
    c.set(one);
    EXPECT_NE(std::string::npos, one.ToString().find(c.shown)) << c.shown;
  }

  // The auxiliary members have no entry, but they are in the JSON text.
  VexoAudioMetadataInfo aux("m", 1);
  const std::string text = aux.ToString();
  const std::string json = aux.ToJson();
  aux.aux_level = 5;
  aux.aux_duration = 1.5;
  EXPECT_EQ(text, aux.ToString());
  EXPECT_NE(json, aux.ToJson());
}

TEST(RtcStatsOwnTypesTest, MetadataTextIsCutAt1023Characters) {
  VexoAudioMetadataInfo info("m", 1);
  for (const RTCStatsMemberBase* member : info.Members()) {
    // Define every member: doubles -1.23457e-05, everything else 0/false.
    auto* m = const_cast<RTCStatsMemberBase*>(member);
    switch (member->kind()) {
      case StatsMemberKind::kBool:
        *static_cast<RTCStatsMember<bool>*>(m) = false;
        break;
      case StatsMemberKind::kInt32:
        *static_cast<RTCStatsMember<int32_t>*>(m) = 0;
        break;
      case StatsMemberKind::kUint32:
        *static_cast<RTCStatsMember<uint32_t>*>(m) = 0;
        break;
      case StatsMemberKind::kDouble:
        *static_cast<RTCStatsMember<double>*>(m) = -1.23457e-05;
        break;
      default:
        FAIL() << member->name();
    }
  }
  const std::string text = info.ToString();
  EXPECT_EQ(1023u, text.size());
  // The uncut text starts the same way.
  EXPECT_EQ(0u, text.find("isSender: 0, micVolume: 0, "));
  EXPECT_NE(std::string::npos, text.find("recordLevel: -1.23457e-05, "));
}

}  // namespace rtcstats_own_types_test
}  // namespace vexo
