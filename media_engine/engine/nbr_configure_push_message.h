/*
 * NBRConfigurePushMessage: the message that tells one node by name that the
 * engine configuration changed and it should read its settings again. Type
 * 4000, no sender, flag 0, and the one value 4002: the node's name as data
 * without a terminating zero (the message keeps its own copy of the name).
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_CONFIGURE_PUSH_MESSAGE_H_
#define MEDIA_ENGINE_ENGINE_NBR_CONFIGURE_PUSH_MESSAGE_H_

#include <stdint.h>

#include <string>
#include <string_view>

#include "media_engine/framework/nbr_message.h"

namespace nbr {

class NBRConfigurePushMessage : public NBRMessage {
 public:
  static constexpr int32_t kType = 4000;
  static constexpr int32_t kNameKey = 4002;

  explicit NBRConfigurePushMessage(std::string_view name) : NBRMessage(kType) {
    fields().set(kNameKey, NbrMessageValue::FromData(name.data(), name.size()));
  }

  // The node name a push message addresses; empty when `message` is not a
  // push message or carries no name.
  static std::string NodeName(const NBRMessage& message) {
    if (message.type() != kType)
      return std::string();
    const NbrMessageValue* value = message.find_value(kNameKey);
    if (!value || value->type() != NbrMessageValue::kData || !value->AsData())
      return std::string();
    return std::string(static_cast<const char*>(value->AsData()),
                       static_cast<size_t>(value->size()));
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_CONFIGURE_PUSH_MESSAGE_H_
