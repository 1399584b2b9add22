/*
 * Node messages: a message type plus numbered, typed fields. Texts stored
 * with set_text/emplace_text, and tag-10 values stored with set, are owned by
 * the field map (their octets are copied), so a message stays valid after
 * the caller's storage is gone; copies share the text storage.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/media/nbr_message_value.h"

namespace nbr {

class NBRNode;

// Well-known field ids.
enum NBRMessageFieldId : int32_t {
  kFieldPipelineId = 3,
  kFieldMediaKind = 8,
  kFilterKeyMessageType = 12,
  kFieldNodeTag = 4002,
};

class NBRMessageFieldMap {
 public:
  NBRMessageFieldMap();

  std::optional<bool> get_bool(int32_t id) const;
  std::optional<uint16_t> get_uint16(int32_t id) const;
  std::optional<int32_t> get_int(int32_t id) const;
  std::optional<uint32_t> get_uint32(int32_t id) const;
  std::optional<int64_t> get_int64(int32_t id) const;
  std::optional<uint64_t> get_uint64(int32_t id) const;
  std::optional<float> get_float(int32_t id) const;
  std::optional<double> get_double(int32_t id) const;
  std::optional<const void*> get_data(int32_t id) const;
  // The text of a tag-10 field (size octets), or nullopt.
  std::optional<std::string> get_text(int32_t id) const;
  // The text of a tag-11 field holding a string object, or nullopt.
  std::optional<std::string> get_string(int32_t id) const;

  // The value slot of `id`, inserting an int32 0 when absent.
  NbrMessageValue& operator[](int32_t id);
  void set(int32_t id, const NbrMessageValue& value);
  void set_text(int32_t id, const std::string& text);
  void emplace_text(int32_t id, const std::string& text);
  bool contains(int32_t id) const { return values_.count(id) != 0; }
  void erase(int32_t id);
  void clear();
  size_t size() const { return values_.size(); }

  const NbrMessageValue* find(int32_t id) const;
  const std::unordered_map<int32_t, NbrMessageValue>& values() const {
    return values_;
  }

 private:
  const NbrMessageValue* FindTagged(int32_t id, int32_t tag) const;
  void StoreText(int32_t id, std::string text);

  std::unordered_map<int32_t, NbrMessageValue> values_;
  // Owned octets of the tag-10 fields.
  std::unordered_map<int32_t, std::shared_ptr<const std::string>> texts_;
};

class NBRMessage {
 public:
  explicit NBRMessage(int32_t type = 0, NBRNode* sender = nullptr)
      : type_(type), sender_(sender) {}
  virtual ~NBRMessage() = default;
  NBRMessage(const NBRMessage&) = default;
  NBRMessage& operator=(const NBRMessage&) = default;

  int32_t type() const { return type_; }
  void set_type(int32_t type) { type_ = type; }
  NBRNode* sender() const { return sender_; }
  void set_sender(NBRNode* sender) { sender_ = sender; }
  int64_t reserved() const { return reserved_; }
  void set_reserved(int64_t v) { reserved_ = v; }

  NBRMessageFieldMap& fields() { return fields_; }
  const NBRMessageFieldMap& fields() const { return fields_; }
  const NbrMessageValue* find_value(int32_t id) const {
    return fields_.find(id);
  }

 private:
  int32_t type_;
  NBRNode* sender_;
  int64_t reserved_ = 0;
  NBRMessageFieldMap fields_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_H_
