#include "pc/peer_connection/vpaas_config_text.h"

#include <json/json.h>

#include <exception>
#include <memory>

#include "rtc/util/logsdk/engine_services.h"

namespace vexo {

bool ValidateJsonObjectText(std::string* destination,
                            const std::string& candidate) {
  if (!destination || candidate.empty())
    return false;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // The reader throws on documents nested beyond its stack limit.
  try {
    if (!reader->parse(candidate.data(), candidate.data() + candidate.size(),
                       &root, &errors)) {
      return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  if (!root.isObject())
    return false;
  *destination = candidate;
  return true;
}

std::string CopyConfigText(const std::string& text) {
  return std::string(text);
}

void AssignConfigText(std::string* destination, const std::string& text) {
  if (destination)
    destination->assign(text);
}

VpaasConfigText::VpaasConfigText(const EngineContextRef& engine)
    : engine_(engine) {
  if (std::shared_ptr<EngineVpaasConfig> config =
          GetEngineVpaasConfig(engine_)) {
    ValidateJsonObjectText(&text_, config->GetConfigText());
  }
}

VpaasConfigText::~VpaasConfigText() = default;

}  // namespace vexo
