// FeedbackList: the node feedback the ICE connection manager collects
// (nodes that failed or that the service moved the client away from) and
// sends with the next access request or as a "scheduleMessage". Records
// older than 600 seconds are never sent. Used on the signaling queue only.
#ifndef ROOM_CONNECTION_FEEDBACK_LIST_H_
#define ROOM_CONNECTION_FEEDBACK_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace vexo {

struct FeedbackRecord {
  int64_t time_s = 0;  // Wall-clock seconds.
  std::string feedback_ip;
  std::string feedback_media_id;
  std::string type;
  std::string server_status;
  std::vector<std::string> detail;
};

class FeedbackList {
 public:
  static constexpr int64_t kMaxAgeS = 600;

  void Add(FeedbackRecord record) { records_.push_back(std::move(record)); }
  void Clear() { records_.clear(); }
  const std::vector<FeedbackRecord>& records() const { return records_; }
  // Some record is at most 600 seconds old at `now_s`.
  bool HasRecent(int64_t now_s) const;
  // The array of the recent records, in list order; false (and `*out`
  // untouched) when none is recent.
  bool ToJson(int64_t now_s, Json::Value* out) const;
  // The compact text of that array; empty when none is recent.
  std::string ToJsonText(int64_t now_s) const;

 private:
  std::vector<FeedbackRecord> records_;
};

}  // namespace vexo

#endif  // ROOM_CONNECTION_FEEDBACK_LIST_H_
