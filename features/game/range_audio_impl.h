// The range audio object a room hands out: a facade over its core
// (range_audio_core.h). Every public call records an API-call telemetry
// event and posts the work to the engine's worker queue, so the facade never
// touches the state itself.
#ifndef FEATURES_GAME_RANGE_AUDIO_IMPL_H_
#define FEATURES_GAME_RANGE_AUDIO_IMPL_H_

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_voice_room.h"
#include "features/game/range_audio_core.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

class RangeAudioImpl : public vexortc::IRangeAudio, public LifetimeGuard {
 public:
  // Builds the core and registers it with the room core when that lives.
  RangeAudioImpl(const EngineContextRef& engine,
                 std::weak_ptr<GameVoiceRoom> room,
                 const std::string& room_id);
  ~RangeAudioImpl() override;

  void enableRangeAudio(bool enable) override;
  int updateReceiveRange(const vexortc::AudioReceiveRange& range) override;
  int updatePosition(const vexortc::SpatialPosition& pos) override;
  void registerRangeAudioObserver(
      vexortc::IRangeAudioObserver* observer) override;
  int setAttenuationModel(int type, float coefficient) override;

  // The telemetry key is the room id, or "<room id>_<suffix>" once the room
  // has a session id.
  virtual void SetTelemetryKeySuffix(const std::string& suffix);
  // Records the call only.
  virtual void SetTeamId(const std::set<std::string>& team_ids);

  const std::shared_ptr<RangeAudioCore>& core() const { return core_; }
  const std::string& room_id() const { return room_id_; }

 private:
  void Report(const std::string& api_name, const std::string& params);
  void PostToCore(std::function<void(RangeAudioCore*)> task);

  std::shared_ptr<RangeAudioCore> core_;
  EngineContextRef engine_;
  const std::string room_id_;
  // Set on the worker queue, read by the callers' threads.
  std::mutex key_mutex_;
  std::string key_suffix_;
};

// The caller owns the result.
RangeAudioImpl* CreateRangeAudio(const EngineContextRef& engine,
                                 std::weak_ptr<GameVoiceRoom> room,
                                 const std::string& room_id);

}  // namespace vexo

#endif  // FEATURES_GAME_RANGE_AUDIO_IMPL_H_
