#include "rtc/util/logsdk/vpaas_config_value_parsers.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace vpaas_config_value_parsers {

// The member `name` of `object`; null when `object` is no object or lacks
// it.
const Json::Value* FindConfigMember(const Json::Value& object,
                                    const char* name) {
  if (!object.isObject())
    return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}

}  // namespace vpaas_config_value_parsers

std::optional<nbr::NbrMessageValue> ParseConfigBool(const Json::Value& value) {
  if (!value.isBool())
    return std::nullopt;
  return nbr::NbrMessageValue::FromBool(value.asBool());
}

std::optional<nbr::NbrMessageValue> ParseConfigInt32(const Json::Value& value) {
  // isInt() also takes a real without fraction inside the int32 range.
  if (!value.isInt())
    return std::nullopt;
  return nbr::NbrMessageValue::FromInt32(value.asInt());
}

std::optional<nbr::NbrMessageValue> ParseConfigUint32(
    const Json::Value& value) {
  if (!value.isUInt())
    return std::nullopt;
  return nbr::NbrMessageValue::FromUint32(value.asUInt());
}

std::optional<nbr::NbrMessageValue> ParseConfigFloat(const Json::Value& value) {
  // Booleans are no numbers here.
  if (!value.isNumeric())
    return std::nullopt;
  return nbr::NbrMessageValue::FromFloat(static_cast<float>(value.asDouble()));
}

std::optional<nbr::NbrMessageValue> ParseConfigString(
    const Json::Value& value) {
  if (!value.isString())
    return std::nullopt;
  std::string text = value.asString();
  const size_t size = text.size();
  return nbr::NbrMessageValue::FromObject(
      std::make_shared<nbr::NbrStringMessageObject>(std::move(text)), size);
}

bool ReadConfigField(const Json::Value& object, const char* name, bool* field) {
  const Json::Value* member =
      vpaas_config_value_parsers::FindConfigMember(object, name);
  if (!member || !member->isBool())
    return false;
  *field = member->asBool();
  return true;
}

bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     int32_t* field) {
  const Json::Value* member =
      vpaas_config_value_parsers::FindConfigMember(object, name);
  if (!member || !member->isInt())
    return false;
  *field = member->asInt();
  return true;
}

bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     double* field) {
  const Json::Value* member =
      vpaas_config_value_parsers::FindConfigMember(object, name);
  if (!member || !member->isNumeric())
    return false;
  *field = member->asDouble();
  return true;
}

bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     float* field) {
  const Json::Value* member =
      vpaas_config_value_parsers::FindConfigMember(object, name);
  if (!member || !member->isNumeric())
    return false;
  *field = static_cast<float>(member->asDouble());
  return true;
}

bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     std::string* field) {
  const Json::Value* member =
      vpaas_config_value_parsers::FindConfigMember(object, name);
  if (!member || !member->isString())
    return false;
  *field = member->asString();
  return true;
}

bool ReadConfigField(const Json::Value& object,
                     const char* name,
                     std::vector<int32_t>* field) {
  const Json::Value* member =
      vpaas_config_value_parsers::FindConfigMember(object, name);
  if (!member || !member->isArray())
    return false;
  std::vector<int32_t> values;
  values.reserve(member->size());
  for (const Json::Value& element : *member) {
    if (!element.isInt())
      return false;
    values.push_back(element.asInt());
  }
  *field = std::move(values);
  return true;
}

}  // namespace vexo
