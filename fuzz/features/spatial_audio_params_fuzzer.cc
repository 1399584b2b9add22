// The spatial audio parameters of the server's "positionChanged" push (each
// user's position and packed orientation) with a listener position and axes
// of any value: the direction computed of them and the binaural rendering at
// that direction. Directions that are computed are finite, and so is every
// rendered sample.
//
// Input: the listener's position (3 x int32) and axes (9 x float), then the
// push message (a JSON object).
#include <json/json.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "features/game/spatial_direction.h"
#include "features/game/spatial_position_push.h"
#include "voice/effects/audio_spatializer.h"

namespace {

constexpr size_t kHeader = 3 * 4 + 9 * 4;
// Samples rendered per user: two of the renderer's 32-sample blocks take
// every path a 480-sample frame takes (block loop, convolution, room taps)
// at a seventh of the cost, which the per-user rendering is made of.
constexpr size_t kFrame = 64;

bool Finite(const vexo::RemoteAudioDirection& d) {
  return std::isfinite(d.distance) && std::isfinite(d.azimuth) &&
         std::isfinite(d.polar) && std::isfinite(d.facing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader)
    return 0;
  vexo::SpatialPosition listener;
  int32_t coords[3];
  memcpy(coords, data, sizeof(coords));
  listener.x = coords[0];
  listener.y = coords[1];
  listener.z = coords[2];
  float axes[9];
  memcpy(axes, data + 12, sizeof(axes));
  vexo::SpatialOrientation orientation;
  orientation.forward = {axes[0], axes[1], axes[2]};
  orientation.right = {axes[3], axes[4], axes[5]};
  orientation.up = {axes[6], axes[7], axes[8]};

  const std::string text(reinterpret_cast<const char*>(data) + kHeader,
                         size - kHeader);
  Json::Value message;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &message, &errors))
    return 0;
  const std::vector<vexo::SpatialAudioUserInfo> users =
      vexo::ReadSpatialPositionPush(message);
  vexo::SpatialAudioInfoText(users);

  static nbr::AudioSpatializer* spatializer =
      new nbr::AudioSpatializer(2, kFrame, 48000);
  static std::vector<float> mono = [] {
    std::vector<float> samples(kFrame);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = std::sin(static_cast<float>(i) * 0.05f) * 0.5f;
    return samples;
  }();
  for (const vexo::SpatialAudioUserInfo& user : users) {
    vexo::SpatialUserEntry entry;
    entry.factor = user.factor;
    entry.position = {user.x, user.y, user.z};
    entry.has_remote_orientation = user.has_remote_orientation;
    entry.u = user.u;
    entry.v = user.v;
    entry.w = user.w;
    vexo::SpeakerForwardFromPacked(entry.u, entry.v);
    if (vexo::CalculateDirection(user.user_id, listener, orientation, &entry) !=
        0)
      continue;
    if (!Finite(entry.direction))
      __builtin_trap();
    spatializer->SetDirection(entry.direction.distance, entry.direction.azimuth,
                              entry.direction.polar);
    spatializer->SetDirectivityAngle(entry.direction.facing);
    spatializer->RenderMono(mono.data());
    const float* out = spatializer->OutputBuffer();
    for (size_t i = 0; i < 2 * kFrame; ++i) {
      if (!std::isfinite(out[i]))
        __builtin_trap();
    }
  }
  return 0;
}
