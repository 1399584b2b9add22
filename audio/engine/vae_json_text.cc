#include "audio/engine/vae_json_text.h"

#include <json/json.h>

namespace vexo {

std::string VaeOrderedJson::quote(const std::string& value) {
  return Json::valueToQuotedString(value.c_str());
}

void VaeOrderedJson::key(const std::string& name) {
  if (!body_.empty())
    body_ += ",";
  body_ += quote(name);
  body_ += ":";
}

VaeOrderedJson& VaeOrderedJson::add(const std::string& name,
                                    const std::string& value) {
  key(name);
  body_ += quote(value);
  return *this;
}

VaeOrderedJson& VaeOrderedJson::add(const std::string& name,
                                    const char* value) {
  return add(name, std::string(value ? value : ""));
}

VaeOrderedJson& VaeOrderedJson::add(const std::string& name, int64_t value) {
  key(name);
  body_ += std::to_string(value);
  return *this;
}

VaeOrderedJson& VaeOrderedJson::add(const std::string& name, bool value) {
  key(name);
  body_ += value ? "true" : "false";
  return *this;
}

VaeOrderedJson& VaeOrderedJson::add_raw(const std::string& name,
                                        const std::string& json) {
  key(name);
  body_ += json;
  return *this;
}

}  // namespace vexo
