// The media manager's table of local and remote streams: stream id to the
// stream's record, and numeric handles bound to stream ids. Lookups hand out
// shared records; a recursive mutex guards the table.
#ifndef ENGINE_RTC_MEDIA_STREAM_CONTEXT_H_
#define ENGINE_RTC_MEDIA_STREAM_CONTEXT_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vexo {

struct StreamRecord {
  std::string stream_id;
  std::string room_id;
  std::string user_id;
  int stream_index = 0;  // 0 main, 1 screen.
};

class RtcMediaStreamContext {
 public:
  void AddLocalStream(const StreamRecord& record);
  void AddRemoteStream(const StreamRecord& record);
  void RemoveStream(const std::string& stream_id);

  std::shared_ptr<const StreamRecord> FindLocalStream(
      const std::string& stream_id);
  std::shared_ptr<const StreamRecord> FindRemoteStream(
      const std::string& stream_id);
  std::shared_ptr<const StreamRecord> FindStreamByHandle(int handle);
  // A later binding of the same handle replaces the earlier one.
  void BindHandle(const std::string& stream_id, int handle);

 private:
  std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<const StreamRecord>> local_;
  std::map<std::string, std::shared_ptr<const StreamRecord>> remote_;
  std::map<int, std::string> handles_;
};

}  // namespace vexo

#endif  // ENGINE_RTC_MEDIA_STREAM_CONTEXT_H_
