#ifndef BASE_ENGINE_PROPERTY_STORE_H_
#define BASE_ENGINE_PROPERTY_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/engine/reader_writer_gate.h"

namespace vexo {

// A fixed-size table of shared, type-erased values addressed by index, safe
// for concurrent readers and writers. The store knows nothing of the types;
// typed accessors of its users cast the values back.
class PropertyStore {
 public:
  using Value = std::shared_ptr<void>;

  // `count` empty entries (at least 1).
  explicit PropertyStore(size_t count);
  // One entry per initial value (at least 1).
  explicit PropertyStore(std::vector<Value> initial);
  PropertyStore(const PropertyStore&) = delete;
  PropertyStore& operator=(const PropertyStore&) = delete;

  // 0 when stored, -1 when the index is out of range.
  int32_t Set(uint32_t index, Value value);
  // The entry, or `fallback` when the index is out of range or it is empty.
  Value GetRef(uint32_t index, const Value& fallback);
  // The entry, or the result of `make_default` (run under the read side; it
  // must not write to this store).
  Value Get(uint32_t index, const std::function<Value()>& make_default);
  // The entry at index modulo the number of entries, empty or not.
  Value GetWrapped(uint32_t index);

  template <typename T>
  std::shared_ptr<T> GetAs(uint32_t index) {
    return std::static_pointer_cast<T>(GetRef(index, nullptr));
  }

  size_t size() const { return entries_.size(); }

 private:
  ReaderWriterGate gate_;
  std::vector<Value> entries_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_PROPERTY_STORE_H_
