#include "features/game/game_message_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace vexo {

namespace {

// Truncates toward zero; beyond 32 bits the nearest bound, NaN 0.
int32_t TruncateToInt32(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

uint16_t PackPair(int8_t high, int8_t low) {
  return static_cast<uint16_t>((static_cast<uint8_t>(high) << 8) |
                               static_cast<uint8_t>(low));
}

}  // namespace

void PackOrientationVector(const SpatialVector& vector, int8_t out[3]) {
  const float components[3] = {vector.x, vector.y, vector.z};
  float largest = 0;
  for (float c : components) {
    if (std::isfinite(c))
      largest = std::max(largest, std::fabs(c));
  }
  const float divisor = static_cast<float>(largest + 0.000001);
  for (int i = 0; i < 3; ++i) {
    const float c = components[i];
    if (!std::isfinite(c)) {
      out[i] = 0;
      continue;
    }
    const float q = static_cast<float>(static_cast<double>(c) * 127 /
                                       static_cast<double>(divisor));
    out[i] = static_cast<int8_t>(std::max(-127.0f, std::min(127.0f, q)));
  }
}

PackedOrientation PackOrientation(const SpatialVector& forward,
                                  const SpatialVector& right) {
  int8_t f[3];
  int8_t r[3];
  PackOrientationVector(forward, f);
  PackOrientationVector(right, r);
  PackedOrientation packed;
  packed.u = PackPair(f[0], f[1]);
  packed.v = PackPair(f[2], r[0]);
  packed.w = PackPair(r[1], r[2]);
  return packed;
}

int32_t GameFactorFromNumber(double value) {
  if (value >= 0.000001 && value <= 2)
    return 2;
  return TruncateToInt32(value);
}

int32_t AttenuationCoefficientToWire(float coefficient) {
  return TruncateToInt32(coefficient * 100.0f);
}

int32_t MaxAudienceFromProperty(int32_t audio_source_numbers) {
  return audio_source_numbers == 0 ? 10 : audio_source_numbers;
}

int32_t ReadMinUserNumbers(const Json::Value& server_config) {
  if (!server_config.isObject())
    return 0;
  const Json::Value& section = server_config["gameAudioSelection"];
  if (!section.isObject())
    return 0;
  const Json::Value& number = section["minUserNumbers"];
  if (number.isBool() || !number.isInt())
    return 0;
  return number.asInt();
}

std::string RangeAudioInfoText(const std::vector<RangeAudioEntry>& entries) {
  std::ostringstream text;
  text << "[";
  for (const RangeAudioEntry& e : entries)
    text << "{userId: " << e.user_id << ", factor: " << e.factor << "}";
  text << "]";
  return text.str();
}

}  // namespace vexo
