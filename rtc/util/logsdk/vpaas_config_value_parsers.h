// The value parsers of the server configuration's key tables: each takes the
// JSON value found at the end of a row's member path and returns the typed
// value it stands for, or nothing when the value is not of the row's kind.
// They never throw and never log: the configuration dispatcher that walks
// the document logs the rows it leaves out.
#ifndef RTC_UTIL_LOGSDK_VPAAS_CONFIG_VALUE_PARSERS_H_
#define RTC_UTIL_LOGSDK_VPAAS_CONFIG_VALUE_PARSERS_H_

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/media/nbr_message_value.h"

namespace vexo {

// `true` or `false` only; delivered as type 1.
std::optional<nbr::NbrMessageValue> ParseConfigBool(const Json::Value& value);
// An integer from -2147483648 to 2147483647, or a number without fraction in
// that range; delivered as type 3.
std::optional<nbr::NbrMessageValue> ParseConfigInt32(const Json::Value& value);
// An integer from 0 to 4294967295, or a number without fraction in that
// range; delivered as type 4.
std::optional<nbr::NbrMessageValue> ParseConfigUint32(const Json::Value& value);
// Any number, as a 32-bit float; delivered as type 7.
std::optional<nbr::NbrMessageValue> ParseConfigFloat(const Json::Value& value);
// A string; delivered as an owned string object (type 11).
std::optional<nbr::NbrMessageValue> ParseConfigString(const Json::Value& value);

// Field readers of the record parsers. Each looks `name` up in `object`
// (nothing is found in a value that is not an object) and, when the member
// has the field's kind, stores it in `field` and returns true; otherwise
// the field keeps its value.
bool ReadConfigField(const Json::Value& object, const char* name, bool* field);
bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     int32_t* field);
bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     double* field);
bool ReadConfigField(const Json::Value& object, const char* name, float* field);
bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     std::string* field);
// A list of int32: an array whose elements are all int32 values.
bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     std::vector<int32_t>* field);

// Adapts a parser to the converter of a configuration dispatcher row.
template <std::optional<nbr::NbrMessageValue> (*Parse)(const Json::Value&)>
bool ConvertConfigValue(const Json::Value& value, nbr::NbrMessageValue* out) {
  std::optional<nbr::NbrMessageValue> parsed = Parse(value);
  if (!parsed)
    return false;
  *out = std::move(*parsed);
  return true;
}

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_VPAAS_CONFIG_VALUE_PARSERS_H_
