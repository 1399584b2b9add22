#include "room/core/stream_info_provider.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace stream_info_provider {

std::mutex& RegistrarMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

StreamInfoProviderRegistrar& Registrar() {
  static auto* registrar = new StreamInfoProviderRegistrar();
  return *registrar;
}

}  // namespace stream_info_provider

void SetStreamInfoProviderRegistrar(StreamInfoProviderRegistrar registrar) {
  std::lock_guard<std::mutex> lock(stream_info_provider::RegistrarMutex());
  stream_info_provider::Registrar() = std::move(registrar);
}

void RegisterStreamInfoProvider(const EngineContextRef& engine,
                                StreamInfoProvider* provider,
                                bool add) {
  StreamInfoProviderRegistrar registrar;
  {
    std::lock_guard<std::mutex> lock(stream_info_provider::RegistrarMutex());
    registrar = stream_info_provider::Registrar();
  }
  if (registrar)
    registrar(engine, provider, add);
}

}  // namespace vexo
