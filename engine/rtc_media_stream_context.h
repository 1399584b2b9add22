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

struct MediaStreamRecord {
  std::string stream_id;
  std::string room_id;
  std::string user_id;
  int stream_index = 0;  // 0 main, 1 screen.
};

class RtcMediaStreamContext {
 public:
  void AddLocalStream(const MediaStreamRecord& record);
  void AddRemoteStream(const MediaStreamRecord& record);
  void RemoveStream(const std::string& stream_id);
  // Only the remote record of the id (a local stream of the same id stays).
  void RemoveRemoteStream(const std::string& stream_id);

  std::shared_ptr<const MediaStreamRecord> FindLocalStream(
      const std::string& stream_id);
  std::shared_ptr<const MediaStreamRecord> FindRemoteStream(
      const std::string& stream_id);
  std::shared_ptr<const MediaStreamRecord> FindStreamByHandle(int handle);
  // A later binding of the same handle replaces the earlier one.
  void BindHandle(const std::string& stream_id, int handle);

 private:
  std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<const MediaStreamRecord>> local_;
  std::map<std::string, std::shared_ptr<const MediaStreamRecord>> remote_;
  std::map<int, std::string> handles_;
};

}  // namespace vexo

#endif  // ENGINE_RTC_MEDIA_STREAM_CONTEXT_H_
