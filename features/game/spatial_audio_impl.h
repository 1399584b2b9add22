// The spatial audio object a room hands out: a facade over its core
// (spatial_audio_internal_impl.h). Every public call records an API-call
// telemetry event and posts the work to the engine's worker queue, in call
// order; the facade validates nothing and never touches the state itself.
//
// The room (room facade or game room) owns the facade. The facade owns the
// core; the room core holds it only weakly. Destruction releases the core on
// the worker queue (waiting for it; inline when already there), then closes
// the facade's guard, so a task still queued finds nothing to run on.
#ifndef FEATURES_GAME_SPATIAL_AUDIO_IMPL_H_
#define FEATURES_GAME_SPATIAL_AUDIO_IMPL_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_voice_room.h"
#include "features/game/spatial_audio_internal_impl.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

class SpatialAudioImpl : public vexortc::ISpatialAudio, public LifetimeGuard {
 public:
  // Builds the core and registers it with the room core when that lives.
  SpatialAudioImpl(const EngineContextRef& engine,
                   std::weak_ptr<GameVoiceRoom> room,
                   const std::string& room_id);
  ~SpatialAudioImpl() override;

  void enableSpatialAudio(bool enable) override;
  int updatePosition(const vexortc::SpatialPosition& pos) override;
  int updateSelfOrientation(
      const vexortc::SpatialOrientation& orientation) override;
  void disableRemoteOrientation() override;

  // The telemetry key is the room id, or "<room id>_<suffix>" once the room
  // has a session id. Any thread.
  virtual void SetTelemetryKeySuffix(const std::string& suffix);

  const std::shared_ptr<SpatialAudioCore>& core() const { return core_; }
  const std::string& room_id() const { return room_id_; }

 private:
  void Report(const std::string& api_name, const std::string& params);
  void PostToCore(std::function<void(SpatialAudioCore*)> task);

  std::shared_ptr<SpatialAudioCore> core_;
  EngineContextRef engine_;
  const std::string room_id_;
  // Set by the room's thread, read by the callers' threads.
  std::mutex key_mutex_;
  std::string key_suffix_;
};

// The caller owns the result.
SpatialAudioImpl* CreateSpatialAudio(const EngineContextRef& engine,
                                     std::weak_ptr<GameVoiceRoom> room,
                                     const std::string& room_id);

// The audio engine's spatial rendering switch as the engine layer offers it
// (its audio manager's EnableSpatialAudio). The engine installs it at start
// (an empty one removes it); it answers whether the engine had an audio
// manager to pass the flag to. Called on the worker queue.
using EngineSpatialAudioSwitch =
    std::function<bool(const EngineContextRef& engine, bool enable)>;
void SetEngineSpatialAudioSwitch(EngineSpatialAudioSwitch spatial_switch);
// False when no switch is installed or the engine has no audio manager.
bool SwitchEngineSpatialAudio(const EngineContextRef& engine, bool enable);

}  // namespace vexo

#endif  // FEATURES_GAME_SPATIAL_AUDIO_IMPL_H_
