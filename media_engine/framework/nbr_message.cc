#include "media_engine/framework/nbr_message.h"

namespace nbr {

NBRMessageFieldMap::NBRMessageFieldMap() {
  values_.max_load_factor(1.0f);
}

const NbrMessageValue* NBRMessageFieldMap::find(int32_t id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}

const NbrMessageValue* NBRMessageFieldMap::FindTagged(int32_t id,
                                                      int32_t tag) const {
  const NbrMessageValue* v = find(id);
  return v && v->type() == tag ? v : nullptr;
}

std::optional<bool> NBRMessageFieldMap::get_bool(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kBool);
  return v ? std::optional<bool>(v->AsBool()) : std::nullopt;
}
std::optional<uint16_t> NBRMessageFieldMap::get_uint16(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kUint16);
  return v ? std::optional<uint16_t>(v->AsUint16()) : std::nullopt;
}
std::optional<int32_t> NBRMessageFieldMap::get_int(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kInt32);
  return v ? std::optional<int32_t>(v->AsInt32()) : std::nullopt;
}
std::optional<uint32_t> NBRMessageFieldMap::get_uint32(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kUint32);
  return v ? std::optional<uint32_t>(v->AsUint32()) : std::nullopt;
}
std::optional<int64_t> NBRMessageFieldMap::get_int64(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kInt64);
  return v ? std::optional<int64_t>(v->AsInt64()) : std::nullopt;
}
std::optional<uint64_t> NBRMessageFieldMap::get_uint64(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kUint64);
  return v ? std::optional<uint64_t>(v->AsUint64()) : std::nullopt;
}
std::optional<float> NBRMessageFieldMap::get_float(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kFloat);
  return v ? std::optional<float>(v->AsFloat()) : std::nullopt;
}
std::optional<double> NBRMessageFieldMap::get_double(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kDouble);
  return v ? std::optional<double>(v->AsDouble()) : std::nullopt;
}
std::optional<const void*> NBRMessageFieldMap::get_data(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kData);
  return v ? std::optional<const void*>(v->AsData()) : std::nullopt;
}

std::optional<std::string> NBRMessageFieldMap::get_text(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kData);
  if (!v)
    return std::nullopt;
  const char* p = static_cast<const char*>(v->AsData());
  return p ? std::string(p, static_cast<size_t>(v->size())) : std::string();
}

std::optional<std::string> NBRMessageFieldMap::get_string(int32_t id) const {
  const NbrMessageValue* v = FindTagged(id, NbrMessageValue::kObject);
  if (!v)
    return std::nullopt;
  auto text = dynamic_cast<const NbrStringMessageObject*>(v->object().get());
  return text ? std::optional<std::string>(text->text()) : std::nullopt;
}

NbrMessageValue& NBRMessageFieldMap::operator[](int32_t id) {
  auto it = values_.find(id);
  if (it != values_.end())
    return it->second;
  return values_.emplace(id, NbrMessageValue::FromInt32(0)).first->second;
}

void NBRMessageFieldMap::set(int32_t id, const NbrMessageValue& value) {
  if (value.type() == NbrMessageValue::kData) {
    // Own the octets: the value may point into the caller's storage or into
    // a field of this map that is about to be replaced.
    const char* p = static_cast<const char*>(value.AsData());
    StoreText(id, p ? std::string(p, static_cast<size_t>(value.size()))
                    : std::string());
    return;
  }
  texts_.erase(id);
  values_[id] = value;
}

void NBRMessageFieldMap::set_text(int32_t id, const std::string& text) {
  StoreText(id, text);
}

void NBRMessageFieldMap::StoreText(int32_t id, std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  values_[id] = NbrMessageValue::FromData(owned->c_str(), owned->size());
  texts_[id] = std::move(owned);
}

void NBRMessageFieldMap::emplace_text(int32_t id, const std::string& text) {
  if (!contains(id))
    set_text(id, text);
}

void NBRMessageFieldMap::erase(int32_t id) {
  values_.erase(id);
  texts_.erase(id);
}

void NBRMessageFieldMap::clear() {
  values_.clear();
  texts_.clear();
}

}  // namespace nbr
