// H.264 "profile-level-id" (RFC 6184) and VexoVC1 "profile-id"/"level-id"
// format parameters: parsing, writing, same-profile tests and the
// parameters of an answer. Parameter names and values compare as exact
// text.
#ifndef MEDIA_ENGINE_SESSION_PROFILE_LEVEL_ID_H_
#define MEDIA_ENGINE_SESSION_PROFILE_LEVEL_ID_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vexo {

using CodecParameterMap = std::map<std::string, std::string>;

enum class H264Profile : int32_t {
  ConstrainedBaseline = 0,
  Baseline = 1,
  Main = 2,
  ConstrainedHigh = 3,
  High = 4,
};

// level_idc of ITU-T H.264; 0 stands for level 1b.
enum class H264Level : int32_t {
  kLevel1_b = 0,
  kLevel1 = 10,
  kLevel1_1 = 11,
  kLevel1_2 = 12,
  kLevel1_3 = 13,
  kLevel2 = 20,
  kLevel2_1 = 21,
  kLevel2_2 = 22,
  kLevel3 = 30,
  kLevel3_1 = 31,
  kLevel3_2 = 32,
  kLevel4 = 40,
  kLevel4_1 = 41,
  kLevel4_2 = 42,
  kLevel5 = 50,
  kLevel5_1 = 51,
  kLevel5_2 = 52,
};

struct H264ProfileLevelId {
  H264ProfileLevelId(H264Profile profile, H264Level level)
      : profile(profile), level(level) {}
  bool operator==(const H264ProfileLevelId& o) const {
    return profile == o.profile && level == o.level;
  }
  H264Profile profile;
  H264Level level;
};

std::optional<H264ProfileLevelId> ParseH264ProfileLevelIdText(
    const std::string& text);
// Without "profile-level-id": constrained baseline at level 3.1.
std::optional<H264ProfileLevelId> H264ProfileLevelIdOfParams(
    const CodecParameterMap& params);
std::optional<std::string> FormatH264ProfileLevelId(H264Profile profile,
                                                    H264Level level);
bool H264ProfilesMatch(const CodecParameterMap& params1,
                       const CodecParameterMap& params2);
void MakeH264AnswerProfileLevelId(const CodecParameterMap& local,
                                  const CodecParameterMap& remote,
                                  CodecParameterMap* answer);
// The highest level admitting that frame size (pixels) at that rate.
std::optional<H264Level> MaxH264LevelFor(int max_frame_pixel_count,
                                         float max_fps);

struct VexoVC1ProfileLevel {
  bool operator==(const VexoVC1ProfileLevel& o) const {
    return profile == o.profile && level == o.level;
  }
  uint8_t profile = 1;  // 1 or 2
  uint8_t level = 93;   // level_idc: 30 times the level number
};

std::optional<VexoVC1ProfileLevel> ParseVexoVC1ProfileLevelText(
    const std::string& profile_id,
    const std::string& level_id);
// Without "profile-id" or "level-id": profile 1 at level 93.
std::optional<VexoVC1ProfileLevel> VexoVC1ProfileLevelOfParams(
    const CodecParameterMap& params);
bool VexoVC1ProfilesMatch(const CodecParameterMap& params1,
                          const CodecParameterMap& params2);
void MakeVexoVC1AnswerProfileLevel(const CodecParameterMap& local,
                                   const CodecParameterMap& remote,
                                   CodecParameterMap* answer);

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_PROFILE_LEVEL_ID_H_
