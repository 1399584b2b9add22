#include "base/engine/vexo_rtc_engine_properties.h"

#include <utility>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace {

template <typename T>
std::shared_ptr<void> MakeValue(const T& value) {
  return std::make_shared<T>(value);
}

}  // namespace

EngineProperties::EngineProperties(std::vector<Value> initial)
    : store_(std::move(initial)) {}

int32_t EngineProperties::Store(int index, Value value, bool guarded) {
  if (index < 0 || index >= kEngineParameterCount)
    return -1;
  if (guarded && EngineHasFacade(this))
    return -1;
  return store_.Set(static_cast<uint32_t>(index), std::move(value));
}

int32_t EngineProperties::SetGuarded(int index, Value value) {
  return Store(index, std::move(value), true);
}

EngineProperties::Value EngineProperties::GetRaw(int index) {
  if (index < 0 || index >= kEngineParameterCount)
    return nullptr;
  return store_.GetRef(static_cast<uint32_t>(index), nullptr);
}

#define VEXO_DEFINE_EP_TABLE(index, Name, Type, guarded)                  \
  int32_t EngineProperties::Set##Name(const Type& value) {                \
    return Store(index, MakeValue(value), guarded);                       \
  }                                                                       \
  Type EngineProperties::Get##Name() {                                    \
    Value value = store_.Get(index, [] {                                  \
      return std::const_pointer_cast<Type>(                               \
          ProcessParameterTable::Get##Name());                            \
    });                                                                   \
    return value ? *std::static_pointer_cast<const Type>(value) : Type(); \
  }
VEXO_ENGINE_PROPERTY_TABLE_VALUES(VEXO_DEFINE_EP_TABLE)
#undef VEXO_DEFINE_EP_TABLE

#define VEXO_DEFINE_EP_FIXED(index, Name, Type, guarded, def)                \
  int32_t EngineProperties::Set##Name(const Type& value) {                   \
    return Store(index, MakeValue(value), guarded);                          \
  }                                                                          \
  Type EngineProperties::Get##Name() {                                       \
    Value value = store_.GetRef(index, nullptr);                             \
    return value ? *std::static_pointer_cast<const Type>(value) : Type(def); \
  }
VEXO_ENGINE_PROPERTY_FIXED_VALUES(VEXO_DEFINE_EP_FIXED)
#undef VEXO_DEFINE_EP_FIXED

#define VEXO_DEFINE_EP_RECORD(index, Name, Type, guarded)              \
  int32_t EngineProperties::Set##Name(const Type* value) {             \
    return Store(index, value ? MakeValue(*value) : nullptr, guarded); \
  }                                                                    \
  std::shared_ptr<const Type> EngineProperties::Get##Name() {          \
    Value value = store_.Get(index, [] {                               \
      return std::const_pointer_cast<Type>(                            \
          ProcessParameterTable::Get##Name());                         \
    });                                                                \
    return std::static_pointer_cast<const Type>(value);                \
  }
VEXO_ENGINE_PROPERTY_RECORDS(VEXO_DEFINE_EP_RECORD)
#undef VEXO_DEFINE_EP_RECORD

int32_t EngineProperties::SetAutoTest(bool value) {
  return ProcessParameterTable::SetAutoTest(value);
}

bool EngineProperties::GetAutoTest() {
  return *ProcessParameterTable::GetAutoTest();
}

int32_t EngineProperties::SetLogLocation(const std::string& value) {
  return ProcessParameterTable::SetLogLocation(value);
}

std::string EngineProperties::GetLogLocation() {
  return *ProcessParameterTable::GetLogLocation();
}

int32_t EngineProperties::SetPersistentCacheConfig(
    const PersistentCacheConfig& value) {
  return ProcessParameterTable::SetPersistentCacheConfig(value);
}

PersistentCacheConfig EngineProperties::GetPersistentCacheConfig() {
  return *ProcessParameterTable::GetPersistentCacheConfig();
}

int32_t EngineProperties::SetLogExpireParams(const std::string& value) {
  return ProcessParameterTable::SetLogExpireParams(value);
}

std::string EngineProperties::GetLogExpireParams() {
  return *ProcessParameterTable::GetLogExpireParams();
}

int32_t EngineProperties::SetResourceManagerUrl(const std::string& value) {
  return ProcessParameterTable::SetResourceManagerUrl(value);
}

std::string EngineProperties::GetResourceManagerUrl() {
  Value value = store_.Get(59, [] {
    return std::const_pointer_cast<std::string>(
        ProcessParameterTable::GetResourceManagerUrl());
  });
  return value ? *std::static_pointer_cast<const std::string>(value)
               : std::string();
}

std::string EngineProperties::GetDeviceId() {
  return ::vexo::GetDeviceId();
}

std::string EngineProperties::GetDefaultDeviceId() {
  return *::vexo::GetDefaultDeviceId();
}

void CreateEngineProperties(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotEngineProperties))
    return;
  std::vector<ProcessParameterTable::Value> snapshot;
  ProcessParameterTable::Snapshot(&snapshot);
  auto store = std::make_shared<EngineProperties>(std::move(snapshot));
  store->SetAppId(engine.app_id());
  engine.SetComponent(kSlotEngineProperties, store);
}

void DestroyEngineProperties(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotEngineProperties))
    engine.RemoveComponent(kSlotEngineProperties);
}

std::shared_ptr<EngineProperties> GetEngineProperties(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<EngineProperties>(kSlotEngineProperties);
}

}  // namespace vexo
