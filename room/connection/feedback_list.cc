#include "room/connection/feedback_list.h"

#include <json/json.h>

namespace vexo {

bool FeedbackList::HasRecent(int64_t now_s) const {
  for (const FeedbackRecord& record : records_) {
    if (now_s - record.time_s <= kMaxAgeS)
      return true;
  }
  return false;
}

bool FeedbackList::ToJson(int64_t now_s, Json::Value* out) const {
  if (!HasRecent(now_s))
    return false;
  Json::Value list(Json::arrayValue);
  for (const FeedbackRecord& record : records_) {
    if (now_s - record.time_s > kMaxAgeS)
      continue;
    Json::Value entry(Json::objectValue);
    entry["feedbackIP"] = record.feedback_ip;
    entry["feedbackMediaID"] = record.feedback_media_id;
    Json::Value reason_root(Json::objectValue);
    reason_root["type"] = record.type;
    Json::Value reason(Json::objectValue);
    if (!record.server_status.empty()) {
      reason["serverStatus"] = record.server_status;
      Json::Value detail(Json::arrayValue);
      for (const std::string& text : record.detail)
        detail.append(text);
      reason["detail"] = detail;
    }
    reason_root["reason"] = reason;
    entry["feedbackReason"] = reason_root;
    list.append(entry);
  }
  *out = list;
  return true;
}

std::string FeedbackList::ToJsonText(int64_t now_s) const {
  Json::Value list;
  if (!ToJson(now_s, &list))
    return std::string();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, list);
}

}  // namespace vexo
