// Dispatches the input as a server-pushed configuration text to observers
// whose entries walk nested members and convert them.
#include <json/json.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/config/nbr_config_dispatcher_impl.h"

namespace {

bool FuzzAsInt(const Json::Value& value, nbr::NbrMessageValue* out) {
  if (!value.isInt())
    return false;
  *out = nbr::NbrMessageValue::FromInt32(value.asInt());
  return true;
}

bool FuzzAsBool(const Json::Value& value, nbr::NbrMessageValue* out) {
  if (!value.isBool())
    return false;
  *out = nbr::NbrMessageValue::FromBool(value.asBool());
  return true;
}

class FuzzObserver : public nbr::NBRConfigObserver {
 public:
  int32_t GetId() override { return 1; }
  const std::vector<nbr::NBRConfigEntry>& GetEntries() override {
    return entries_;
  }

 private:
  std::vector<nbr::NBRConfigEntry> entries_{
      {{"a"}, 1, &FuzzAsInt},           {{"a", "b"}, 2, &FuzzAsBool},
      {{"a", "b", "c"}, 3, &FuzzAsInt}, {{}, 4, &FuzzAsInt},
      {{"x"}, 1, &FuzzAsInt},
  };
};

class FuzzListener : public nbr::NBRConfigListener {
 public:
  void OnConfig(const nbr::NBRMessageFieldMap& config) override {
    count += config.size();
  }
  size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16)
    return 0;
  nbr::NBRConfigDispatcherImpl dispatcher(nullptr);
  dispatcher.AddObserver(std::make_shared<FuzzObserver>());
  FuzzListener listener;
  dispatcher.AddListener(1, &listener);
  dispatcher.Dispatch(std::string(reinterpret_cast<const char*>(data), size));
  dispatcher.GetLastConfig(1);
  return 0;
}
