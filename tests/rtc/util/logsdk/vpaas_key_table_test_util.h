// Helpers of the key table tests: documents that carry one value under a
// member path, the maps the configuration store builds from them, and the
// sample values with the kinds that accept them.
#ifndef TESTS_RTC_UTIL_LOGSDK_VPAAS_KEY_TABLE_TEST_UTIL_H_
#define TESTS_RTC_UTIL_LOGSDK_VPAAS_KEY_TABLE_TEST_UTIL_H_

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/config/nbr_config_dispatcher_impl.h"
#include "rtc/util/logsdk/nbr_vpaas_config.h"

namespace vexo {
namespace vpaas_key_table_test {

enum class Kind { kBool, kInt32, kUint32, kFloat, kString, kRecord, kTable };

// One row of a key table as the tests transcribe it.
struct Row {
  std::vector<std::string> path;
  int32_t key;
  Kind kind;
};

// The JSON text of a document holding `value_json` under `path`.
inline std::string DocumentWith(const std::vector<std::string>& path,
                                const std::string& value_json) {
  Json::Value value;
  Json::Reader reader;
  reader.parse(value_json, value);
  Json::Value root(Json::objectValue);
  Json::Value* at = &root;
  for (const std::string& name : path)
    at = &(*at)[name];
  *at = value;
  return Json::FastWriter().write(root);
}

// The map that the store builds for the key observer's table from `text`.
template <typename KeyObserver>
nbr::NBRMessageFieldMap MapOf(const std::string& text) {
  NBRVpaasConfig store("key_table_test");
  auto observer = std::make_shared<KeyObserver>();
  store.AddKeyObserver(observer);
  store.SetConfigText(text);
  return store.GetParsedConfig(observer->GetObserverId());
}

// Sample values, each with the primitive kinds that accept it.
struct Sample {
  const char* json;
  bool is_bool, is_int32, is_uint32, is_float, is_string;
};
inline const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"true", true, false, false, false, false},
      {"false", true, false, false, false, false},
      {"1", false, true, true, true, false},
      {"-1", false, true, false, true, false},
      {"3.0", false, true, true, true, false},
      {"1.5", false, false, false, true, false},
      {"2147483647", false, true, true, true, false},
      {"2147483648", false, false, true, true, false},
      {"-2147483648", false, true, false, true, false},
      {"-2147483649", false, false, false, true, false},
      {"4294967295", false, false, true, true, false},
      {"4294967296", false, false, false, true, false},
      {"\"7\"", false, false, false, false, true},
      {"\"\"", false, false, false, false, true},
      {"null", false, false, false, false, false},
      {"{}", false, false, false, false, false},
      {"[]", false, false, false, false, false},
      {"[1]", false, false, false, false, false},
      {"{\"a\": 1}", false, false, false, false, false},
  };
  return samples;
}

inline bool Accepts(Kind kind, const Sample& sample) {
  switch (kind) {
    case Kind::kBool:
      return sample.is_bool;
    case Kind::kInt32:
      return sample.is_int32;
    case Kind::kUint32:
      return sample.is_uint32;
    case Kind::kFloat:
      return sample.is_float;
    case Kind::kString:
      return sample.is_string;
    default:
      return false;
  }
}

// The type tag of each primitive kind's values.
inline int32_t TagOf(Kind kind) {
  switch (kind) {
    case Kind::kBool:
      return nbr::NbrMessageValue::kBool;
    case Kind::kInt32:
      return nbr::NbrMessageValue::kInt32;
    case Kind::kUint32:
      return nbr::NbrMessageValue::kUint32;
    case Kind::kFloat:
      return nbr::NbrMessageValue::kFloat;
    default:
      return nbr::NbrMessageValue::kObject;
  }
}

inline std::vector<std::string> PathOf(const nbr::NBRConfigEntry& entry) {
  std::vector<std::string> path;
  for (const char* name : entry.path)
    path.push_back(name ? name : "<null>");
  return path;
}

}  // namespace vpaas_key_table_test
}  // namespace vexo

#endif  // TESTS_RTC_UTIL_LOGSDK_VPAAS_KEY_TABLE_TEST_UTIL_H_
