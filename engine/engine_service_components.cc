#include "engine/engine_service_components.h"

#include "base/rtc/net_event_sink.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/components/event_bus_observer_impl.h"
#include "engine/components/vexo_rtc_vpaas_manager.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "room/core/room_remote_stream_table.h"
#include "room/manager/room_manager.h"
#include "room/stream_manager/rtc_stream_manager.h"

namespace vexo {
namespace {

void RemoveSlot(const EngineContextRef& engine, int32_t slot) {
  if (engine.HasComponent(slot))
    engine.RemoveComponent(slot);
}

// A unit of its own that shares the blocks of `buffer`, with a copy of its
// info record.
std::unique_ptr<nbr::NBREncodedAudioUnit> EncodedAudioCopy(
    const nbr::NBRBuffer& buffer) {
  std::unique_ptr<nbr::NBRBuffer> copy = buffer.Clone();
  const nbr::NBREncodedAudioInfo* info = buffer.encoded_audio_info();
  nbr::NBREncodedAudioInfo* copy_info =
      copy ? copy->encoded_audio_info() : nullptr;
  if (!info || !copy_info)
    return nullptr;
  *copy_info = *info;
  return std::make_unique<nbr::NBREncodedAudioUnit>(std::move(copy));
}

// Hands the audio of one stream to the registry while it exists: a remote
// stream's decoded blocks and the encoded frames it received (the registry
// names the stream's room and user), a local stream's encoded frames as
// sent, by its stream index.
class RemoteAudioFrameRelay : public nbr::NBRAudioFrameReceiver {
 public:
  RemoteAudioFrameRelay(std::string stream_id,
                        bool screen,
                        std::weak_ptr<FrameDataObserver> registry)
      : stream_id_(std::move(stream_id)),
        screen_(screen),
        registry_(std::move(registry)) {}
  void on_audio_unit(std::unique_ptr<nbr::NBRAudioUnit> unit) override {
    if (std::shared_ptr<FrameDataObserver> registry = registry_.lock())
      registry->OnRemoteAudioFrame(stream_id_, std::move(unit));
  }
  void on_output_stream_id(int32_t) override {}
  void on_received_encoded_audio(const nbr::NBRBuffer& unit) override {
    std::shared_ptr<FrameDataObserver> registry = registry_.lock();
    if (!registry || !registry->HasRemoteEncodedAudioObserver())
      return;
    if (std::unique_ptr<nbr::NBREncodedAudioUnit> copy = EncodedAudioCopy(unit))
      registry->OnRemoteEncodedAudioFrame(stream_id_, std::move(copy));
  }
  void on_sent_encoded_audio(const nbr::NBRBuffer& unit) override {
    std::shared_ptr<FrameDataObserver> registry = registry_.lock();
    if (!registry || !registry->HasLocalEncodedAudioObserver())
      return;
    if (std::unique_ptr<nbr::NBREncodedAudioUnit> copy = EncodedAudioCopy(unit))
      registry->OnLocalEncodedAudioFrame(screen_ ? 1 : 0, std::move(copy));
  }

 private:
  const std::string stream_id_;
  const bool screen_;
  const std::weak_ptr<FrameDataObserver> registry_;
};

// The room layer's entries go into the media manager's stream table.
class RemoteStreamTableAdapter : public RoomRemoteStreamTable {
 public:
  RemoteStreamTableAdapter(const EngineContextRef& engine,
                           std::shared_ptr<RtcMediaManager> manager)
      : engine_(engine),
        manager_(std::move(manager)),
        streams_(manager_->GetStreamContext()) {}
  void AddRemoteStream(const RoomRemoteStreamEntry& entry) override {
    MediaStreamRecord record;
    record.stream_id = entry.stream_id;
    record.room_id = entry.room_id;
    record.user_id = entry.user_id;
    record.stream_index = entry.is_screen ? 1 : 0;
    streams_->AddRemoteStream(record);
  }
  void RemoveRemoteStream(const std::string& stream_id) override {
    streams_->RemoveRemoteStream(stream_id);
  }
  // The media manager's local stream of the publication, with its tracks
  // and its description in the stream indexes.
  void AddLocalStream(const RoomRemoteStreamEntry& entry,
                      const std::string& session_id) override {
    auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
    description->stream_key = entry.stream_id;
    description->stream_id = entry.stream_id;
    description->room_id = entry.room_id;
    description->user_id = entry.user_id;
    description->session_id = session_id;
    description->stream_index = entry.is_screen ? 1 : 0;
    std::shared_ptr<audio_tracks::LocalMediaStream> stream =
        manager_->CreateLocalStream(description);
    // The stream's audio track feeds the stream's send frame trace, which
    // the room keeps in the engine's failure-report manager.
    std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock();
    if (stream && stream->GetAudioTrack() && rooms)
      stream->GetAudioTrack()->SetFailReportManager(
          rooms->GetFailReportManager());
  }
  void RemoveLocalStream(const std::string& stream_id) override {
    manager_->RemoveLocalStream(stream_id);
  }

 private:
  const EngineContextRef engine_;
  const std::shared_ptr<RtcMediaManager> manager_;
  const std::shared_ptr<RtcMediaStreamContext> streams_;
};

}  // namespace

std::shared_ptr<FrameDataObserver> GetFrameDataObserverOf(
    const EngineContextRef& engine) {
  std::shared_ptr<RtcMediaManager> manager = GetMediaManagerComponent(engine);
  return manager ? manager->GetFrameDataObserver().lock() : nullptr;
}

std::shared_ptr<nbr::NBRAudioFrameReceiver> MakeRemoteAudioFrameReceiver(
    const EngineContextRef& engine,
    const std::string& stream_id,
    bool screen) {
  std::shared_ptr<RtcMediaManager> manager = GetMediaManagerComponent(engine);
  if (!manager)
    return nullptr;
  return std::make_shared<RemoteAudioFrameRelay>(
      stream_id, screen, manager->GetFrameDataObserver());
}

std::shared_ptr<RoomRemoteStreamTable> FindRoomRemoteStreamTable(
    const EngineContextRef& engine) {
  std::shared_ptr<RtcMediaManager> manager = GetMediaManagerComponent(engine);
  if (!manager)
    return nullptr;
  return std::make_shared<RemoteStreamTableAdapter>(engine, std::move(manager));
}

void CreateMediaManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotMediaManager))
    engine.SetComponent(kSlotMediaManager,
                        std::make_shared<RtcMediaManager>(engine));
}

std::shared_ptr<RtcMediaManager> GetMediaManagerComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<RtcMediaManager>(kSlotMediaManager);
}

std::shared_ptr<MediaControlConfiger> GetMediaControlConfigerComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<MediaControlConfiger>(kSlotMediaControlConfig);
}

// The stream manager (slot 32) makes the media streams of its push stream
// and played public streams with the media manager from its start to its
// shut-down.
void StartMediaManagerComponent(const EngineContextRef& engine) {
  auto manager = engine.GetComponentAs<RtcMediaManager>(kSlotMediaManager);
  if (!manager)
    return;
  manager->Startup();
  if (std::shared_ptr<StreamManager> streams = GetStreamManager(engine))
    streams->SetMediaManager(manager);
}

void StopMediaManagerComponent(const EngineContextRef& engine) {
  auto manager = engine.GetComponentAs<RtcMediaManager>(kSlotMediaManager);
  if (!manager)
    return;
  if (std::shared_ptr<StreamManager> streams = GetStreamManager(engine))
    streams->ClearMediaManager(manager.get());
  manager->Shutdown();
}

void DestroyMediaManagerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotMediaManager);
}

void CreateMediaControlConfigerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotMediaControlConfig))
    engine.SetComponent(kSlotMediaControlConfig,
                        std::make_shared<MediaControlConfiger>(engine));
}

void DestroyMediaControlConfigerComponent(const EngineContextRef& engine) {
  RemoveSlot(engine, kSlotMediaControlConfig);
}

void CreateServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::CreateComponent(engine);
}

void StartServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::StartComponent(engine);
}

void StopServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::StopComponent(engine);
}

void DestroyServerConfigManagerComponent(const EngineContextRef& engine) {
  VpaasManager::DestroyComponent(engine);
}

void CreateStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::CreateComponent(engine);
}

void StartStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::StartComponent(engine);
}

void StopStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::StopComponent(engine);
}

void DestroyStatsReportControllerComponent(const EngineContextRef& engine) {
  StatsReportController::DestroyComponent(engine);
}

std::shared_ptr<StatsReportController> GetStatsReportController(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<StatsReportController>(
      kSlotStatsReportController);
}

void CreateEventBusObserverComponent(const EngineContextRef& engine) {
  CreateEventBusObserver(engine);
}

void DestroyEventBusObserverComponent(const EngineContextRef& engine) {
  DestroyEventBusObserver(engine);
}

bool NetworkEventSinkInstalled() {
  return rtc::NetEventSink::Current() != nullptr &&
         InstalledEventBusObserverForTesting() != nullptr;
}

}  // namespace vexo
