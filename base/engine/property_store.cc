#include "base/engine/property_store.h"

#include <utility>

namespace vexo {

PropertyStore::PropertyStore(size_t count) : entries_(count == 0 ? 1 : count) {}

PropertyStore::PropertyStore(std::vector<Value> initial)
    : entries_(std::move(initial)) {
  if (entries_.empty())
    entries_.resize(1);
}

int32_t PropertyStore::Set(uint32_t index, Value value) {
  GateWriteScope scope(gate_);
  if (index >= entries_.size())
    return -1;
  if (entries_[index] != value)
    entries_[index] = std::move(value);
  return 0;
}

PropertyStore::Value PropertyStore::GetRef(uint32_t index,
                                           const Value& fallback) {
  GateReadScope scope(gate_);
  if (index < entries_.size() && entries_[index])
    return entries_[index];
  return fallback;
}

PropertyStore::Value PropertyStore::Get(
    uint32_t index,
    const std::function<Value()>& make_default) {
  GateReadScope scope(gate_);
  if (index < entries_.size() && entries_[index])
    return entries_[index];
  return make_default ? make_default() : nullptr;
}

PropertyStore::Value PropertyStore::GetWrapped(uint32_t index) {
  GateReadScope scope(gate_);
  return entries_[index % entries_.size()];
}

}  // namespace vexo
