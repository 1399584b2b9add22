#include "media_engine/transport/nbr_reliable_message_observer.h"

#include <exception>
#include <memory>
#include <utility>

#include <json/json.h>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_reliable_message_observer {

// A member read as text: strings as they are, numbers and booleans
// converted; false for anything else (missing members included).
bool ReadTextMember(const Json::Value& root,
                    const char* key,
                    std::string* out) {
  const Json::Value& value = root[key];
  if (!value.isString() && !value.isNumeric() && !value.isBool())
    return false;
  *out = value.asString();
  return true;
}

}  // namespace nbr_reliable_message_observer

NBRReliableMessageObserver::NBRReliableMessageObserver(
    NBRReliableMessageChannel* channel)
    : channel_(channel) {
  if (channel_) {
    channel_->set_receive_handler(
        [this](const std::string& text) { receive(text); });
  }
}

NBRReliableMessageObserver::~NBRReliableMessageObserver() {
  if (channel_) {
    channel_->set_receive_handler(nullptr);
    channel_ = nullptr;
  }
  std::lock_guard<std::mutex> lock(handler_mutex_);
  handler_ = nullptr;
}

void NBRReliableMessageObserver::set_handler(Handler handler) {
  std::lock_guard<std::mutex> lock(handler_mutex_);
  handler_ = std::move(handler);
}

bool NBRReliableMessageObserver::has_handler() const {
  std::lock_guard<std::mutex> lock(handler_mutex_);
  return static_cast<bool>(handler_);
}

std::string NBRReliableMessageObserver::BuildWireText(const std::string& type,
                                                      const std::string& data) {
  Json::Value root(Json::objectValue);
  root["type"] = type;
  root["data"] = data;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  builder["commentStyle"] = "None";
  builder["emitUTF8"] = false;
  return Json::writeString(builder, root) + "\n";
}

bool NBRReliableMessageObserver::send(const std::string& type,
                                      const std::string& data) {
  if (!channel_)
    return false;
  channel_->send(BuildWireText(type, data), nullptr);
  return true;
}

void NBRReliableMessageObserver::receive(const std::string& text) {
  Json::Value root;
  bool parsed = false;
  try {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    parsed =
        reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception&) {
    // Nesting beyond the reader's limit: treated like any unreadable text.
    parsed = false;
  }
  if (!parsed) {
    RTC_LOG(LS_WARNING) << "Failed Parse Reliable Message";
    return;
  }
  std::string type;
  std::string data;
  if (!root.isObject() ||
      !nbr_reliable_message_observer::ReadTextMember(root, "type", &type) ||
      !nbr_reliable_message_observer::ReadTextMember(root, "data", &data)) {
    RTC_LOG(LS_WARNING) << "Reliable Message Format Error";
    return;
  }
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(handler_mutex_);
    handler = handler_;
  }
  if (handler)
    handler(type, data);
}

}  // namespace nbr
