#include "media_engine/session/profile_level_id.h"

#include <cstdlib>

namespace vexo {

namespace profile_level_id_tables {

constexpr char kProfileLevelId[] = "profile-level-id";
constexpr char kLevelAsymmetryAllowed[] = "level-asymmetry-allowed";
constexpr char kVc1ProfileId[] = "profile-id";
constexpr char kVc1LevelId[] = "level-id";

struct ProfilePattern {
  uint8_t profile_idc;
  uint8_t mask;
  uint8_t value;
  H264Profile profile;
};

constexpr ProfilePattern kProfilePatterns[] = {
    {0x42, 0x4F, 0x40, H264Profile::ConstrainedBaseline},
    {0x4D, 0x8F, 0x80, H264Profile::ConstrainedBaseline},
    {0x58, 0xCF, 0xC0, H264Profile::ConstrainedBaseline},
    {0x42, 0x4F, 0x00, H264Profile::Baseline},
    {0x58, 0xCF, 0x80, H264Profile::Baseline},
    {0x4D, 0xAF, 0x00, H264Profile::Main},
    {0x64, 0xFF, 0x00, H264Profile::High},
    {0x64, 0xFF, 0x0C, H264Profile::ConstrainedHigh},
};

struct LevelConstraint {
  int max_macroblocks_per_second;
  int max_macroblock_frame_size;
  H264Level level;
};

constexpr LevelConstraint kLevelConstraints[] = {
    {1485, 99, H264Level::kLevel1},
    {1485, 99, H264Level::kLevel1_b},
    {3000, 396, H264Level::kLevel1_1},
    {6000, 396, H264Level::kLevel1_2},
    {11880, 396, H264Level::kLevel1_3},
    {11880, 396, H264Level::kLevel2},
    {19800, 792, H264Level::kLevel2_1},
    {20250, 1620, H264Level::kLevel2_2},
    {40500, 1620, H264Level::kLevel3},
    {108000, 3600, H264Level::kLevel3_1},
    {216000, 5120, H264Level::kLevel3_2},
    {245760, 8192, H264Level::kLevel4},
    {245760, 8192, H264Level::kLevel4_1},
    {522240, 8704, H264Level::kLevel4_2},
    {589824, 22080, H264Level::kLevel5},
    {983040, 36864, H264Level::kLevel5_1},
    {2073600, 36864, H264Level::kLevel5_2},
};

// 1b is below every level but 1, and 1 is below 1b.
bool IsLess(H264Level a, H264Level b) {
  if (a == H264Level::kLevel1_b)
    return b != H264Level::kLevel1 && b != H264Level::kLevel1_b;
  if (b == H264Level::kLevel1_b)
    return a == H264Level::kLevel1;
  return static_cast<int>(a) < static_cast<int>(b);
}

H264Level Min(H264Level a, H264Level b) {
  return IsLess(a, b) ? a : b;
}

bool IsLevelAsymmetryAllowed(const CodecParameterMap& params) {
  auto it = params.find(kLevelAsymmetryAllowed);
  return it != params.end() && it->second == "1";
}

}  // namespace profile_level_id_tables

std::optional<H264ProfileLevelId> ParseH264ProfileLevelIdText(
    const std::string& text) {
  namespace t = profile_level_id_tables;
  if (text.size() != 6)
    return std::nullopt;
  // strtol reads hexadecimal digits up to the first other character.
  const uint32_t value =
      static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 16));
  if (value == 0)
    return std::nullopt;
  const uint8_t level_idc = static_cast<uint8_t>(value & 0xFF);
  const uint8_t profile_iop = static_cast<uint8_t>((value >> 8) & 0xFF);
  const uint8_t profile_idc = static_cast<uint8_t>((value >> 16) & 0xFF);
  H264Level level;
  switch (level_idc) {
    case 11:
      level =
          (profile_iop & 0x10) ? H264Level::kLevel1_b : H264Level::kLevel1_1;
      break;
    case 10:
    case 12:
    case 13:
    case 20:
    case 21:
    case 22:
    case 30:
    case 31:
    case 32:
    case 40:
    case 41:
    case 42:
    case 50:
    case 51:
    case 52:
      level = static_cast<H264Level>(level_idc);
      break;
    default:
      return std::nullopt;
  }
  for (const auto& pattern : t::kProfilePatterns) {
    if (pattern.profile_idc == profile_idc &&
        (profile_iop & pattern.mask) == pattern.value) {
      return H264ProfileLevelId(pattern.profile, level);
    }
  }
  return std::nullopt;
}

std::optional<H264ProfileLevelId> H264ProfileLevelIdOfParams(
    const CodecParameterMap& params) {
  auto it = params.find(profile_level_id_tables::kProfileLevelId);
  if (it == params.end())
    return H264ProfileLevelId(H264Profile::ConstrainedBaseline,
                              H264Level::kLevel3_1);
  return ParseH264ProfileLevelIdText(it->second);
}

std::optional<std::string> FormatH264ProfileLevelId(H264Profile profile,
                                                    H264Level level) {
  if (level == H264Level::kLevel1_b) {
    switch (profile) {
      case H264Profile::ConstrainedBaseline:
        return std::string("42f00b");
      case H264Profile::Baseline:
        return std::string("42100b");
      case H264Profile::Main:
        return std::string("4d100b");
      default:
        return std::nullopt;
    }
  }
  const char* prefix;
  switch (profile) {
    case H264Profile::ConstrainedBaseline:
      prefix = "42e0";
      break;
    case H264Profile::Baseline:
      prefix = "4200";
      break;
    case H264Profile::Main:
      prefix = "4d00";
      break;
    case H264Profile::ConstrainedHigh:
      prefix = "640c";
      break;
    case H264Profile::High:
      prefix = "6400";
      break;
    default:
      return std::nullopt;
  }
  static const char kHex[] = "0123456789abcdef";
  const int l = static_cast<int>(level) & 0xFF;
  std::string out(prefix);
  out += kHex[l >> 4];
  out += kHex[l & 0xF];
  return out;
}

bool H264ProfilesMatch(const CodecParameterMap& params1,
                       const CodecParameterMap& params2) {
  auto a = H264ProfileLevelIdOfParams(params1);
  auto b = H264ProfileLevelIdOfParams(params2);
  return a && b && a->profile == b->profile;
}

void MakeH264AnswerProfileLevelId(const CodecParameterMap& local,
                                  const CodecParameterMap& remote,
                                  CodecParameterMap* answer) {
  namespace t = profile_level_id_tables;
  if (!local.count(t::kProfileLevelId) && !remote.count(t::kProfileLevelId))
    return;
  auto local_id = H264ProfileLevelIdOfParams(local);
  auto remote_id = H264ProfileLevelIdOfParams(remote);
  // Both parse when the profiles matched; without a value the answer text
  // is empty.
  if (!local_id) {
    (*answer)[t::kProfileLevelId] = "";
    return;
  }
  const H264Level remote_level =
      remote_id ? remote_id->level : H264Level::kLevel3_1;
  const bool asymmetry =
      t::IsLevelAsymmetryAllowed(local) && t::IsLevelAsymmetryAllowed(remote);
  const H264Level level =
      asymmetry ? local_id->level : t::Min(local_id->level, remote_level);
  (*answer)[t::kProfileLevelId] =
      FormatH264ProfileLevelId(local_id->profile, level).value_or("");
}

std::optional<H264Level> MaxH264LevelFor(int max_frame_pixel_count,
                                         float max_fps) {
  namespace t = profile_level_id_tables;
  constexpr int n =
      sizeof(t::kLevelConstraints) / sizeof(t::kLevelConstraints[0]);
  for (int i = n - 1; i >= 0; --i) {
    const auto& c = t::kLevelConstraints[i];
    if (c.max_macroblock_frame_size * 256 <= max_frame_pixel_count &&
        c.max_macroblocks_per_second <= max_fps * c.max_macroblock_frame_size) {
      return c.level;
    }
  }
  return std::nullopt;
}

std::optional<VexoVC1ProfileLevel> ParseVexoVC1ProfileLevelText(
    const std::string& profile_id,
    const std::string& level_id) {
  if (profile_id.size() != 1 || level_id.size() < 2)
    return std::nullopt;
  const long profile = std::strtol(profile_id.c_str(), nullptr, 10);
  const int32_t level_number =
      static_cast<int32_t>(std::strtol(level_id.c_str(), nullptr, 10));
  if (profile == 0 || level_number == 0)
    return std::nullopt;
  const uint8_t level = static_cast<uint8_t>(level_number & 0xFF);
  switch (level) {
    case 30:
    case 60:
    case 63:
    case 90:
    case 93:
    case 120:
    case 123:
    case 150:
    case 153:
    case 156:
    case 180:
    case 183:
    case 186:
      break;
    default:
      return std::nullopt;
  }
  if (profile != 1 && profile != 2)
    return std::nullopt;
  VexoVC1ProfileLevel result;
  result.profile = static_cast<uint8_t>(profile);
  result.level = level;
  return result;
}

std::optional<VexoVC1ProfileLevel> VexoVC1ProfileLevelOfParams(
    const CodecParameterMap& params) {
  namespace t = profile_level_id_tables;
  auto p = params.find(t::kVc1ProfileId);
  auto l = params.find(t::kVc1LevelId);
  if (p == params.end() || l == params.end())
    return VexoVC1ProfileLevel();
  return ParseVexoVC1ProfileLevelText(p->second, l->second);
}

bool VexoVC1ProfilesMatch(const CodecParameterMap& params1,
                          const CodecParameterMap& params2) {
  auto a = VexoVC1ProfileLevelOfParams(params1);
  auto b = VexoVC1ProfileLevelOfParams(params2);
  return a && b && a->profile == b->profile;
}

void MakeVexoVC1AnswerProfileLevel(const CodecParameterMap& local,
                                   const CodecParameterMap& remote,
                                   CodecParameterMap* answer) {
  namespace t = profile_level_id_tables;
  if (!local.count(t::kVc1ProfileId) && !remote.count(t::kVc1ProfileId))
    return;
  auto local_pl = VexoVC1ProfileLevelOfParams(local);
  auto remote_pl = VexoVC1ProfileLevelOfParams(remote);
  // Both parse when the profiles matched; otherwise the local side's
  // defaults stand in.
  const VexoVC1ProfileLevel l = local_pl.value_or(VexoVC1ProfileLevel());
  const uint8_t remote_level = remote_pl ? remote_pl->level : 93;
  const bool asymmetry =
      t::IsLevelAsymmetryAllowed(local) && t::IsLevelAsymmetryAllowed(remote);
  const uint8_t level =
      asymmetry ? l.level : (l.level < remote_level ? l.level : remote_level);
  (*answer)[t::kVc1ProfileId] = l.profile == 2 ? "2" : "1";
  (*answer)[t::kVc1LevelId] = std::to_string(level);
  (*answer)["interop-constraints"] = "B00000000000";
}

}  // namespace vexo
