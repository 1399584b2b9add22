#include "base/engine/process_parameter_table.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <random>

#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace {

constexpr int kDeviceIdCacheIndex = 14;
constexpr int kDefaultDeviceIdIndex = 2;
constexpr char kDeviceIdKey[] = "rtc_sid";

struct Table {
  std::mutex mutex;
  std::array<std::shared_ptr<void>, kEngineParameterCount> entries;
};

Table& GetTable() {
  static Table* table = new Table();
  return *table;
}

std::mutex& DeviceIdMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<void> ReadEntry(int index) {
  if (index < 0 || index >= kEngineParameterCount)
    return nullptr;
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.entries[index];
}

// Returns 0 when stored, -1 when refused.
int32_t WriteEntry(int index, std::shared_ptr<void> value, bool guarded) {
  if (index < 0 || index >= kEngineParameterCount)
    return -1;
  if (guarded && ProcessParameterTable::AnyEngineFacade())
    return -1;
  std::shared_ptr<void> old;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    old = std::move(table.entries[index]);
    table.entries[index] = std::move(value);
  }
  return 0;  // `old` is released outside the lock.
}

template <typename T>
std::shared_ptr<const T> ReadOr(int index, const T& fallback) {
  std::shared_ptr<void> value = ReadEntry(index);
  if (value)
    return std::static_pointer_cast<const T>(value);
  return std::make_shared<const T>(fallback);
}

// Three 32-bit values from the system random source, written in decimal one
// after the other.
std::string NewDeviceId() {
  uint32_t values[3] = {0, 0, 0};
  bool drawn = false;
  if (FILE* file = std::fopen("/dev/urandom", "rb")) {
    drawn = std::fread(values, sizeof(values[0]), 3, file) == 3;
    std::fclose(file);
  }
  if (!drawn) {
    std::random_device device;
    for (uint32_t& value : values)
      value = device();
  }
  std::string id;
  for (uint32_t value : values)
    id += std::to_string(value);
  return id;
}

}  // namespace

void ProcessParameterTable::Snapshot(std::vector<Value>* out) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  out->assign(table.entries.begin(), table.entries.end());
}

void ProcessParameterTable::Clear() {
  std::array<std::shared_ptr<void>, kEngineParameterCount> old;
  Table& table = GetTable();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    for (int i = 0; i < kEngineParameterCount; ++i)
      old[i] = std::move(table.entries[i]);
  }
}

int32_t ProcessParameterTable::Set(int index, Value value) {
  if (index >= 0 && index < kEngineParameterCount && value &&
      ReadEntry(index) == value)
    return 0;
  return WriteEntry(index, std::move(value), true);
}

ProcessParameterTable::Value ProcessParameterTable::GetRaw(int index) {
  return ReadEntry(index);
}

bool ProcessParameterTable::AnyEngineFacade() {
  bool found = false;
  EngineContextRegistry::ForEach(
      [&found](const std::shared_ptr<EngineContext>& context) {
        if (!found && context && context->GetComponent(kSlotEngine))
          found = true;
      });
  return found;
}

#define VEXO_DEFINE_PPT_VALUE(index, Name, Type, guarded, def)        \
  int32_t ProcessParameterTable::Set##Name(const Type& value) {       \
    return WriteEntry(index, std::make_shared<Type>(value), guarded); \
  }                                                                   \
  std::shared_ptr<const Type> ProcessParameterTable::Get##Name() {    \
    return ReadOr<Type>(index, Type(def));                            \
  }
VEXO_PROCESS_PARAMETER_VALUES(VEXO_DEFINE_PPT_VALUE)
#undef VEXO_DEFINE_PPT_VALUE

#define VEXO_DEFINE_PPT_RECORD(index, Name, Type, guarded)                     \
  int32_t ProcessParameterTable::Set##Name(const Type* value) {                \
    return WriteEntry(index, value ? std::make_shared<Type>(*value) : nullptr, \
                      guarded);                                                \
  }                                                                            \
  std::shared_ptr<const Type> ProcessParameterTable::Get##Name() {             \
    return std::static_pointer_cast<const Type>(ReadEntry(index));             \
  }
VEXO_PROCESS_PARAMETER_RECORDS(VEXO_DEFINE_PPT_RECORD)
#undef VEXO_DEFINE_PPT_RECORD

int32_t ProcessParameterTable::SetDefaultDeviceId(
    const std::string& device_id) {
  if (device_id.empty())
    return -1;
  return WriteEntry(kDefaultDeviceIdIndex,
                    std::make_shared<std::string>(device_id), true);
}

std::string GetDeviceId() {
  std::lock_guard<std::mutex> lock(DeviceIdMutex());
  if (auto cached = std::static_pointer_cast<const std::string>(
          ReadEntry(kDeviceIdCacheIndex)))
    return *cached;
  std::string id = persistentcache_get_value(kDeviceIdKey);
  if (id.empty())
    id = NewDeviceId();
  // Also when read from the cache: the first use in a process renews it.
  persistentcache_set_value(kDeviceIdKey, id, 0, -1);
  WriteEntry(kDeviceIdCacheIndex, std::make_shared<std::string>(id), false);
  return id;
}

std::shared_ptr<const std::string> GetDefaultDeviceId() {
  if (auto value = std::static_pointer_cast<const std::string>(
          ReadEntry(kDefaultDeviceIdIndex)))
    return value;
  WriteEntry(kDefaultDeviceIdIndex,
             std::make_shared<std::string>(GetDeviceId()), false);
  return ReadOr<std::string>(kDefaultDeviceIdIndex, std::string());
}

bool EngineHasFacade(const EngineProperties* store) {
  if (!store)
    return false;
  return EngineContextRegistry::GetComponentOfOwner(
             kSlotEngineProperties, store, kSlotEngine) != nullptr;
}

}  // namespace vexo
