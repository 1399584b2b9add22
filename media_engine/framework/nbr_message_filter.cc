#include "media_engine/framework/nbr_message_filter.h"

#include <inttypes.h>
#include <stdio.h>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_message.h"

namespace nbr {

NBRMessageFilter::NBRMessageFilter(int32_t message_type) {
  entries_[kFilterKeyMessageType] = NbrMessageValue::FromInt32(message_type);
}

NBRMessageFilter NBRMessageFilter::Create(int32_t message_type) {
  return NBRMessageFilter(message_type);
}

NBRMessageFilter& NBRMessageFilter::add(int32_t key,
                                        const NbrMessageValue& value) {
  if (value.type() == NbrMessageValue::kNone ||
      value.type() == NbrMessageValue::kPointer) {
    RTC_LOG(LS_ERROR) << "unsupport key:" << key
                      << ", value_type: " << value.type();
    return *this;
  }
  texts_.erase(key);
  if (value.type() == NbrMessageValue::kData) {
    // Keep our own copy: the filter outlives the caller's octets.
    const char* p = static_cast<const char*>(value.AsData());
    auto owned = std::make_shared<const std::string>(
        p ? std::string(p, static_cast<size_t>(value.size())) : std::string());
    entries_[key] = NbrMessageValue::FromData(owned->data(), owned->size());
    texts_[key] = std::move(owned);
    return *this;
  }
  entries_[key] = value;
  return *this;
}

NBRMessageFilter& NBRMessageFilter::add_text(int32_t key,
                                             const std::string& text) {
  return add(key, NbrMessageValue::FromData(text.data(), text.size()));
}

bool NBRMessageFilter::matches(const NBRMessage& message) const {
  if (message.fields().size() + 1 < entries_.size())
    return false;
  for (const auto& entry : entries_) {
    if (entry.first == kFilterKeyMessageType) {
      if (entry.second.AsInt32() != message.type())
        return false;
      continue;
    }
    const NbrMessageValue* field = message.find_value(entry.first);
    if (!field || NbrMessageValue::Compare(entry.second, *field) != 0)
      return false;
  }
  return true;
}

bool NBRMessageFilter::is_subset_of(const NBRMessageFilter& other) const {
  if (other.entries_.size() < entries_.size())
    return false;
  for (const auto& entry : entries_) {
    auto it = other.entries_.find(entry.first);
    if (it == other.entries_.end() ||
        NbrMessageValue::Compare(entry.second, it->second) != 0)
      return false;
  }
  return true;
}

std::string NBRMessageFilter::to_string() const {
  std::string out = "[";
  char buf[64];
  for (const auto& entry : entries_) {
    const NbrMessageValue& v = entry.second;
    out += "{" + std::to_string(entry.first) + ":{";
    switch (v.type()) {
      case NbrMessageValue::kBool:
        out += std::string("B,") + (v.AsBool() ? "1" : "0");
        break;
      case NbrMessageValue::kUint16:
        out += "U16," + std::to_string(v.AsUint16());
        break;
      case NbrMessageValue::kInt32:
        out += "I," + std::to_string(v.AsInt32());
        break;
      case NbrMessageValue::kUint32:
        out += "U32," + std::to_string(v.AsUint32());
        break;
      case NbrMessageValue::kInt64:
        out += "I64," + std::to_string(v.AsInt64());
        break;
      case NbrMessageValue::kFloat:
        snprintf(buf, sizeof(buf), "%g", static_cast<double>(v.AsFloat()));
        out += std::string("F,") + buf;
        break;
      case NbrMessageValue::kDouble:
        snprintf(buf, sizeof(buf), "%g", v.AsDouble());
        out += std::string("D,") + buf;
        break;
      default:
        break;
    }
    out += "}},";
  }
  out += "]";
  return out;
}

int NBRMessageFilter::compare(const NBRMessageFilter& a,
                              const NBRMessageFilter& b) {
  auto ia = a.entries_.begin();
  auto ib = b.entries_.begin();
  for (; ia != a.entries_.end() && ib != b.entries_.end(); ++ia, ++ib) {
    if (ia->first != ib->first)
      return ia->first < ib->first ? -1 : 1;
    if (ia->second.type() != ib->second.type())
      return ia->second.type() < ib->second.type() ? -1 : 1;
    int c = NbrMessageValue::Compare(ia->second, ib->second);
    if (c != 0)
      return c < 0 ? -1 : 1;
  }
  if (ia == a.entries_.end() && ib == b.entries_.end())
    return 0;
  return ia == a.entries_.end() ? -1 : 1;
}

}  // namespace nbr
