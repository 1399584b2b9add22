// The client configuration of the connection layer and its stores.
//
// `ClientConfig` is the client transport configuration record (timeouts,
// SCTP, KCP, ICE, multi-link, peer switching, thresholds, network detection,
// switches, data channel type, SRTP profile). `ClientConfigStore` holds one
// record and persists it under its cache key ("..._config_info");
// `ConfigHostStore` holds the configuration host list under its key
// ("..._config_host"). The signaling manager makes both through a
// `ClientConfigStoreFactory` at each start and uses them on its signaling
// queue only; they have no lock.
#ifndef ROOM_ACCESS_CLIENT_CONFIG_H_
#define ROOM_ACCESS_CLIENT_CONFIG_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "room/access/client_transport_config.h"

namespace vexo {

using ClientConfig = ClientTransportConfig;

// Overlays the JSON text `data`/`size` on `config`: true when the text is
// JSON whose root is an object, then every known member that is present and
// of its kind overwrites the record and the rest stays; false (record
// unchanged) otherwise. Reads exactly `size` octets.
bool ParseClientConfig(const char* data, size_t size, ClientConfig* config);

class ClientConfigStore {
 public:
  explicit ClientConfigStore(const std::string& key);
  virtual ~ClientConfigStore();

  // Overlays the cached text on the held record; a missing, expired or
  // unparsable value leaves it as it was.
  virtual void Load();
  virtual const ClientConfig& Get() const;
  // Replaces the record and persists its JSON text under the key.
  virtual void Set(const ClientConfig& config);
  // In memory only, until the next Set.
  void EnableHttpQuic();        // enableHttpQuic := true
  void EnableEdgeGetAccess();   // edgeGetAccess := true
  void EnableNetworkDetect();   // enableNetworkDetect := true
  void EnableKcpDataChannel();  // dataChannelType := 1
  const std::string& key() const { return cache_.key(); }

 private:
  ClientTransportConfigCache cache_;
};

class ConfigHostStore {
 public:
  explicit ConfigHostStore(const std::string& key);
  virtual ~ConfigHostStore();

  // Reads {"configHostlist": [texts]} of the key (non-text elements
  // skipped); a missing or unparsable value gives an empty list.
  virtual void Load();
  virtual const std::vector<std::string>& Get() const;
  // Replaces the list and persists {"configHostlist": [...]} under the key.
  virtual void Set(const std::vector<std::string>& hosts);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  ConfigHostCache cache_;
};

// Makes the stores for a cache key; tests replace it to watch the stores.
class ClientConfigStoreFactory {
 public:
  virtual ~ClientConfigStoreFactory() = default;
  // A store holding the model's defaults.
  virtual std::unique_ptr<ClientConfigStore> CreateClientConfigStore(
      const std::string& key);
  // A store holding an empty host list.
  virtual std::unique_ptr<ConfigHostStore> CreateConfigHostStore(
      const std::string& key);
};

}  // namespace vexo

#endif  // ROOM_ACCESS_CLIENT_CONFIG_H_
