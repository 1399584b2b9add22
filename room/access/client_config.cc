#include "room/access/client_config.h"

namespace vexo {

bool ParseClientConfig(const char* data, size_t size, ClientConfig* config) {
  if (!config || (!data && size > 0))
    return false;
  ClientConfig parsed = *config;
  if (!parsed.FromJsonText(std::string(data ? data : "", size)))
    return false;
  *config = parsed;
  return true;
}

ClientConfigStore::ClientConfigStore(const std::string& key) : cache_(key) {}

ClientConfigStore::~ClientConfigStore() = default;

void ClientConfigStore::Load() {
  cache_.Load();
}

const ClientConfig& ClientConfigStore::Get() const {
  return cache_.Get();
}

void ClientConfigStore::Set(const ClientConfig& config) {
  cache_.Set(config);
}

void ClientConfigStore::EnableHttpQuic() {
  cache_.ForceHttpQuic();
}

void ClientConfigStore::EnableEdgeGetAccess() {
  cache_.ForceEdgeGetAccess();
}

void ClientConfigStore::EnableNetworkDetect() {
  cache_.ForceNetworkDetect();
}

void ClientConfigStore::EnableKcpDataChannel() {
  cache_.ForceKcpDataChannel();
}

ConfigHostStore::ConfigHostStore(const std::string& key)
    : key_(key), cache_(key) {}

ConfigHostStore::~ConfigHostStore() = default;

void ConfigHostStore::Load() {
  cache_.Load();
}

const std::vector<std::string>& ConfigHostStore::Get() const {
  return cache_.GetHosts();
}

void ConfigHostStore::Set(const std::vector<std::string>& hosts) {
  cache_.SetHosts(hosts);
}

std::unique_ptr<ClientConfigStore>
ClientConfigStoreFactory::CreateClientConfigStore(const std::string& key) {
  return std::make_unique<ClientConfigStore>(key);
}

std::unique_ptr<ConfigHostStore>
ClientConfigStoreFactory::CreateConfigHostStore(const std::string& key) {
  return std::make_unique<ConfigHostStore>(key);
}

}  // namespace vexo
