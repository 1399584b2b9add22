// What a room offers the engine's stream information registry: its
// streams' statistics entries and the identities of its remote streams.
// The registry belongs to the engine; the engine installs the registrar
// through which a room adds itself when it is made and leaves when it goes.
#ifndef ROOM_CORE_STREAM_INFO_PROVIDER_H_
#define ROOM_CORE_STREAM_INFO_PROVIDER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "stats/stream_stats/stream_stats_entry.h"

namespace vexo {

class EngineContextRef;

struct RemoteStreamIdentity {
  std::string room_id;
  std::string user_id;
  int32_t stream_index = 0;
};

class StreamInfoProvider {
 public:
  virtual ~StreamInfoProvider() = default;
  virtual void CollectStreamStats(
      std::map<std::string, StreamStatsEntry>* stats) = 0;
  virtual std::shared_ptr<const StreamStatsEntry> FindStream(
      const std::string& stream_id) = 0;
  virtual void CollectRemoteStreamIdentities(
      std::map<std::string, RemoteStreamIdentity>* identities) = 0;
};

// Adds (`add` true) or removes the provider in the engine's registry.
using StreamInfoProviderRegistrar =
    std::function<void(const EngineContextRef&, StreamInfoProvider*, bool)>;
void SetStreamInfoProviderRegistrar(StreamInfoProviderRegistrar registrar);
// Does nothing without a registrar.
void RegisterStreamInfoProvider(const EngineContextRef& engine,
                                StreamInfoProvider* provider,
                                bool add);

}  // namespace vexo

#endif  // ROOM_CORE_STREAM_INFO_PROVIDER_H_
