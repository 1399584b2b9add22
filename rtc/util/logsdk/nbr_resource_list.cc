#include "rtc/util/logsdk/nbr_resource_list.h"

#include <json/json.h>

#include <limits>
#include <memory>

#include "base/engine/engine_utils.h"

namespace vexo {

const char kResourceListPath[] = "/rtc_resource/v1/resources/files";

namespace {

bool IsInt32(const Json::Value& value) {
  // A number written with a fraction or exponent is no integer, even when
  // its value is whole.
  return (value.type() == Json::intValue || value.type() == Json::uintValue) &&
         value.isInt();
}

bool ReadFileEntry(const Json::Value& file, ResourceFileEntry* entry) {
  if (!file.isObject())
    return false;
  const Json::Value& url = file["url"];
  if (!url.isString())
    return false;
  entry->url = url.asString();
  const Json::Value& versions = file["versions"];
  if (!versions.isArray())
    return false;
  for (const Json::Value& version : versions) {
    if (version.isString())
      entry->versions.push_back(version.asString());
  }
  const Json::Value& hash = file["hash"];
  if (hash.isObject()) {
    const Json::Value& type = hash["type"];
    const Json::Value& value = hash["value"];
    if (!type.isString() || !value.isString())
      return false;
    entry->sha256 = type.asString() == "SHA256";
    entry->hash = value.asString();
  }
  const Json::Value& params = file["params"];
  if (params.isObject()) {
    for (const std::string& key : params.getMemberNames()) {
      const Json::Value& value = params[key];
      // Objects and arrays have no text form: such a parameter is left out.
      if (value.isObject() || value.isArray())
        continue;
      entry->params[key] = value.isNull() ? std::string() : value.asString();
    }
  }
  const Json::Value& encrypt_type = file["encrypt_type"];
  if (encrypt_type.isString())
    entry->encrypt_type = encrypt_type.asString();
  const Json::Value& compress_type = file["compress_type"];
  if (compress_type.isString())
    entry->compress_type = compress_type.asString();
  const Json::Value& size_byte = file["size_byte"];
  if (IsInt32(size_byte))
    entry->size_byte = size_byte.asInt();
  return true;
}

}  // namespace

std::string ResourceTypeName(int32_t type) {
  static const std::map<int32_t, std::string>* const kNames =
      new std::map<int32_t, std::string>{
          {0, "model"}, {1, "compent"}, {2, "testresource"}};
  auto it = kNames->find(type);
  return it == kNames->end() ? std::string() : it->second;
}

std::string BuildResourceListBody(const std::string& name, int32_t type) {
  Json::Value body(Json::objectValue);
  body["name"] = name;
  body["proto_version"] = "1";
  body["type"] = type;
  return JsonToText(body);
}

std::vector<std::pair<std::string, std::string>> BuildResourceListHeaders(
    const std::string& device_id,
    const std::string& app_id,
    const std::string& version,
    const std::map<std::string, std::string>& extra) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"X-Ra-Did", device_id},
      {"X-Ra-Appid", app_id},
      {"Content-Type", "application/json"}};
  if (!version.empty())
    headers.emplace_back("version", version);
  for (const auto& entry : extra)
    headers.push_back(entry);
  return headers;
}

bool ParseResourceList(const std::string& body, ResourceList* list) {
  if (!list)
    return false;
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors))
      return false;
  } catch (const std::exception&) {
    return false;
  }
  if (!root.isObject())
    return false;
  const Json::Value& name = root["name"];
  const Json::Value& type = root["type"];
  const Json::Value& files = root["files"];
  if (!name.isString() || !IsInt32(type) || !files.isArray())
    return false;
  ResourceList parsed;
  parsed.name = name.asString();
  parsed.type = type.asInt();
  for (const Json::Value& file : files) {
    ResourceFileEntry entry;
    if (!ReadFileEntry(file, &entry))
      return false;
    parsed.files.push_back(std::move(entry));
  }
  *list = std::move(parsed);
  return true;
}

}  // namespace vexo
