#include "node/support/params_mask.h"

#include <json/json.h>

#include <memory>

std::string MaskParametersForLog(const std::string& parameters) {
  if (parameters.empty())
    return parameters;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  bool parsed = false;
  try {
    parsed =
        reader->parse(parameters.data(), parameters.data() + parameters.size(),
                      &root, &errors);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || !root.isObject()) {
    return "<unparsable text of " + std::to_string(parameters.size()) +
           " octets>";
  }
  if (root.isMember("rtc.proxy_info")) {
    Json::Value& proxies = root["rtc.proxy_info"];
    if (proxies.isObject()) {
      for (const char* kind : {"http", "https", "socks5"}) {
        if (proxies.isMember(kind) && proxies[kind].isObject() &&
            proxies[kind].isMember("password"))
          proxies[kind]["password"] = "******";
      }
    } else {
      proxies = "******";
    }
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}
