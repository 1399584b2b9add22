// Engine component 20: lets engine-wide code collect the per-stream
// information of every room. Rooms register as providers; collectors ask all
// of them, and the stream manager, at once.
#ifndef ENGINE_COMPONENTS_STREAM_INFO_REGISTRY_H_
#define ENGINE_COMPONENTS_STREAM_INFO_REGISTRY_H_

#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/core/stream_info_provider.h"
#include "room/manager/room_manager.h"

namespace vexo {

class StreamManager;

class StreamInfoRegistry {
 public:
  explicit StreamInfoRegistry(const EngineContextRef& engine)
      : engine_(engine) {}

  void AddProvider(StreamInfoProvider* provider);
  void RemoveProvider(StreamInfoProvider* provider);
  // Every provider, then the stream manager when it can be reached.
  void CollectStreamStats(std::map<std::string, StreamStatsEntry>* stats);
  void CollectRemoteStreamIdentities(
      std::map<std::string, RemoteStreamIdentity>* identities);

  void SetStreamManager(std::weak_ptr<StreamManager> manager);
  bool has_stream_manager();
  size_t provider_count();

 private:
  std::unordered_set<StreamInfoProvider*> providers_;
  ReaderWriterGate gate_;
  std::weak_ptr<StreamManager> stream_manager_;
  EngineContextRef engine_;
};

void CreateStreamInfoRegistryComponent(const EngineContextRef& engine);
void StartStreamInfoRegistryComponent(const EngineContextRef& engine);
void StopStreamInfoRegistryComponent(const EngineContextRef& engine);
void DestroyStreamInfoRegistryComponent(const EngineContextRef& engine);
std::weak_ptr<StreamInfoRegistry> GetStreamInfoRegistry(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ENGINE_COMPONENTS_STREAM_INFO_REGISTRY_H_
