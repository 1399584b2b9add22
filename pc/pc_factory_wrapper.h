// The peer connection factory wrapper (slots 12 and 38) and the session mux
// component (slot 30), with the steps the component manager runs.
#ifndef PC_PC_FACTORY_WRAPPER_H_
#define PC_PC_FACTORY_WRAPPER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// The session mux of slot 30 (room/pc_session_mux.h).
class PCSessionMux;

// Media payload encryption handed to the factory: cipher code 0 none, 1 the
// application's custom handler, 2 to 5 the built-in ciphers (36-octet key).
struct EncryptionSettings {
  std::vector<uint8_t> key;
  int cipher = 0;
  bool custom_handler = false;
};

class PCFactoryWrapper {
 public:
  // Keeps the settings for the factory and hands them to it when one exists;
  // -1 while the wrapper holds no factory.
  int SetEncryptInfo(const EncryptionSettings& settings);
  // The settings last given.
  EncryptionSettings encrypt_info();

  // Starts the signaling thread and creates the factory over the given
  // threads; false (logged "not available") while no peer connection layer
  // is built in.
  bool CreateFactory(const EngineContextRef& engine, bool option37);
  // True once a factory exists.
  bool factory_created() const { return factory_created_.load(); }
  void SetTrackObserver(std::weak_ptr<PCSessionMux> observer);
  std::shared_ptr<PCSessionMux> track_observer();

 private:
  std::atomic<bool> factory_created_{false};
  std::recursive_mutex encrypt_mutex_;
  EncryptionSettings encrypt_info_;
  std::mutex mutex_;
  std::weak_ptr<PCSessionMux> track_observer_;
};

void CreatePCFactoryWrapperComponent(const EngineContextRef& engine);
// The wrapper of slot 12; empty when absent.
std::weak_ptr<PCFactoryWrapper> GetPCFactoryWrapper(
    const EngineContextRef& engine);
// `option37` is engine property 37, given to the factory once it exists.
void StartPCFactoryWrapperComponent(const EngineContextRef& engine,
                                    bool option37);
void StopPCFactoryWrapperComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // PC_PC_FACTORY_WRAPPER_H_
