// A stats object of any type name holding just the members a test adds, of
// any kind, defined or not: the shape of a report from a peer whose objects
// lack members, carry undefined ones, or carry them with another kind than
// the statistics model declares.
#ifndef TESTS_STATS_STREAM_STATS_LOOSE_STATS_H_
#define TESTS_STATS_STREAM_STATS_LOOSE_STATS_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "stats/model/rtc_stats.h"

namespace vexo {
namespace loose_stats {

class LooseStats : public RTCStats {
 public:
  // `type` must outlive the object (a literal).
  LooseStats(const std::string& id, const char* type)
      : RTCStats(id, 0), type_(type) {}

  // Adds an undefined member; `name` must outlive the object.
  template <typename T>
  RTCStatsMember<T>& AddUndefined(const char* name) {
    auto member = std::make_unique<RTCStatsMember<T>>(name);
    RTCStatsMember<T>& added = *member;
    members_.push_back(std::move(member));
    return added;
  }
  // Adds a defined member.
  template <typename T>
  RTCStatsMember<T>& Add(const char* name, T value) {
    RTCStatsMember<T>& added = AddUndefined<T>(name);
    added = std::move(value);
    return added;
  }

  // Objects of this type are never copied by the code under test.
  std::unique_ptr<RTCStats> copy() const override { return nullptr; }
  const char* type() const override { return type_; }

 protected:
  std::vector<const RTCStatsMemberBase*> CollectMembers(
      size_t additional_capacity) const override {
    std::vector<const RTCStatsMemberBase*> members;
    members.reserve(members_.size() + additional_capacity);
    for (const auto& member : members_)
      members.push_back(member.get());
    return members;
  }

 private:
  const char* type_;
  std::vector<std::unique_ptr<RTCStatsMemberBase>> members_;
};

}  // namespace loose_stats
}  // namespace vexo

#endif  // TESTS_STATS_STREAM_STATS_LOOSE_STATS_H_
