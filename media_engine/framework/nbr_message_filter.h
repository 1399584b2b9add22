/*
 * NBRMessageFilter: a small ordered map of numbered typed values that selects
 * messages; key 12 stands for the message type. Filters are totally ordered
 * (entry by entry: key, tag, value) so that the message manager can key its
 * subscriptions by them. Tag-10 entries own a copy of their octets.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_FILTER_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_FILTER_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "base/media/nbr_message_value.h"

namespace nbr {

class NBRMessage;

class NBRMessageFilter {
 public:
  NBRMessageFilter() = default;
  // A filter with the single entry 12 = type.
  explicit NBRMessageFilter(int32_t message_type);
  static NBRMessageFilter Create(int32_t message_type);

  // Stores a copy of the value (tags 0 and 9 are refused with an error log).
  NBRMessageFilter& add(int32_t key, const NbrMessageValue& value);
  NBRMessageFilter& add_text(int32_t key, const std::string& text);

  bool matches(const NBRMessage& message) const;
  bool is_subset_of(const NBRMessageFilter& other) const;
  std::string to_string() const;

  static int compare(const NBRMessageFilter& a, const NBRMessageFilter& b);
  bool operator<(const NBRMessageFilter& o) const {
    return compare(*this, o) < 0;
  }
  bool operator>(const NBRMessageFilter& o) const {
    return compare(*this, o) > 0;
  }
  bool operator==(const NBRMessageFilter& o) const {
    return compare(*this, o) == 0;
  }
  bool operator!=(const NBRMessageFilter& o) const {
    return compare(*this, o) != 0;
  }

  const std::map<int32_t, NbrMessageValue>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::map<int32_t, NbrMessageValue> entries_;
  std::map<int32_t, std::shared_ptr<const std::string>> texts_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_MESSAGE_FILTER_H_
