#include "features/game/spatial_direction.h"

#include <cmath>

#include "base/engine/engine_log.h"
#include "features/game/game_voice_room.h"

namespace vexo {

namespace {

constexpr float kSpatialEpsilon = 1e-6f;
constexpr float kHandednessTolerance = 1e-5f;
constexpr double kSpatialPi = 3.14159265;
constexpr char kSpatialTag[] = "SpatialAudio";

float Dot(const SpatialVector& a, const SpatialVector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

SpatialVector Cross(const SpatialVector& f, const SpatialVector& r) {
  return {f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x};
}

float Length(const SpatialVector& a) {
  return std::sqrt(Dot(a, a));
}

// Radians to degrees: the product in single precision, the division in
// double precision.
float ToDegrees(float radians) {
  return static_cast<float>(static_cast<double>(radians * 180.0f) / kSpatialPi);
}

// The offset is taken in 64 bits: the "no position" coordinate against a
// positive one does not fit 32 bits.
float AxisOffset(int32_t to, int32_t from) {
  return static_cast<float>(static_cast<int64_t>(to) -
                            static_cast<int64_t>(from));
}

// An axis the calculation can use: finite components and a squared length
// that does not overflow (larger axes project every offset to 0 or NaN).
bool UsableAxis(const SpatialVector& a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) &&
         std::isfinite(Dot(a, a));
}

// acos of a ratio that rounding may push just outside [-1, 1].
float ClampedAcos(float ratio) {
  return std::acos(ratio > 1.0f ? 1.0f : (ratio < -1.0f ? -1.0f : ratio));
}

int32_t CheckOrientation(const SpatialOrientation& o) {
  const SpatialVector& f = o.forward;
  const SpatialVector& r = o.right;
  const SpatialVector& u = o.up;
  // The axes come from the application: a NaN would pass every comparison
  // below, so non-finite and overflowing axes are refused first.
  if (!UsableAxis(f) || !UsableAxis(r) || !UsableAxis(u))
    return -3;
  if (std::fabs(Dot(f, r)) > kSpatialEpsilon ||
      std::fabs(Dot(f, u)) > kSpatialEpsilon ||
      std::fabs(Dot(r, u)) > kSpatialEpsilon)
    return -2;
  if (Dot(r, r) < kSpatialEpsilon || Dot(f, f) < kSpatialEpsilon ||
      Dot(u, u) < kSpatialEpsilon)
    return -3;
  const SpatialVector c = Cross(f, r);
  const float cosine = Dot(c, u) / (Length(c) * Length(u) + kSpatialEpsilon);
  // Written so that a cosine of NaN (a cross product that overflows) fails.
  if (!(std::fabs(cosine - 1.0f) <= kHandednessTolerance))
    return -4;
  return 0;
}

}  // namespace

SpatialVector SpeakerForwardFromPacked(int32_t u, int32_t v) {
  const uint32_t pu = static_cast<uint32_t>(u);
  const uint32_t pv = static_cast<uint32_t>(v);
  return {static_cast<float>(static_cast<int8_t>((pu >> 8) & 0xff)),
          static_cast<float>(static_cast<int8_t>(pu & 0xff)),
          static_cast<float>(static_cast<int8_t>((pv >> 8) & 0xff))};
}

int32_t CalculateDirection(const std::string& user_id,
                           const SpatialPosition& listener,
                           const SpatialOrientation& orientation,
                           SpatialUserEntry* entry) {
  if (!entry)
    return -1;
  const SpatialPosition& q = entry->position;
  if (q.x == kSpatialNoCoordinate && q.y == kSpatialNoCoordinate &&
      q.z == kSpatialNoCoordinate)
    return -1;
  const int32_t check = CheckOrientation(orientation);
  if (check != 0) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "CalculateDirection",
                     kSpatialTag)
        << "error setting orientation";
    return check;
  }
  const SpatialVector d{AxisOffset(q.x, listener.x),
                        AxisOffset(q.y, listener.y),
                        AxisOffset(q.z, listener.z)};
  const SpatialVector& fv = orientation.forward;
  const SpatialVector& rv = orientation.right;
  const SpatialVector& uv = orientation.up;
  const float f = Dot(fv, d) / (Length(fv) + kSpatialEpsilon);
  const float r = Dot(rv, d) / (Length(rv) + kSpatialEpsilon);
  const float v = Dot(uv, d) / (Length(uv) + kSpatialEpsilon);
  RemoteAudioDirection& out = entry->direction;
  out.distance = std::sqrt(f * f + r * r + v * v);
  out.azimuth = ToDegrees(std::atan2(r, f + kSpatialEpsilon));
  out.polar = ToDegrees(ClampedAcos(v / (out.distance + kSpatialEpsilon)));
  EngineLogMessage(kEngineLogVerbose, VEXO_FROM_HERE, "CalculateDirection",
                   kSpatialTag)
      << "func:"
      << "CalculateDirection"
      << ", uid: " << user_id << ", direction: [" << out.distance << ", "
      << out.azimuth << ", " << out.polar << "]";
  if (entry->has_remote_orientation) {
    const SpatialVector g = SpeakerForwardFromPacked(entry->u, entry->v);
    // The angle between the speaker's forward vector and the way from the
    // speaker to the listener (-d), in degrees.
    const float angle =
        ClampedAcos(-Dot(d, g) / (Length(d) * Length(g) + kSpatialEpsilon));
    out.facing =
        static_cast<float>(static_cast<double>(angle) / kSpatialPi * 180.0);
  } else {
    out.facing = 0;
  }
  return 0;
}

int32_t CalculateRemoteDirection(std::map<std::string, SpatialUserEntry>* users,
                                 const SpatialPosition& listener,
                                 const SpatialOrientation& orientation,
                                 GameVoiceRoom* room) {
  if (!room || !users)
    return -1;
  for (auto& [user_id, entry] : *users) {
    if (entry.factor == 0)
      continue;
    if (CalculateDirection(user_id, listener, orientation, &entry) != 0)
      continue;
    const RemoteAudioDirection& d = entry.direction;
    EngineLogMessage(kEngineLogVerbose, VEXO_FROM_HERE,
                     "CalculateRemoteDirection", kSpatialTag)
        << "func: SetRemoteAudioDirection, uid: " << user_id << ", direction: ["
        << d.distance << ", " << d.azimuth << ", " << d.polar << "]";
    room->SetRemoteAudioDirection(user_id.c_str(), d);
  }
  return 0;
}

}  // namespace vexo
