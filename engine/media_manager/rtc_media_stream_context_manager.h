// The engine layer's index of the media streams that exist: stream ids,
// stream keys, stream indexes and receive-stream numbers mapped to the
// shared description of each local and each receive stream, so that code
// holding only one identifier (frame observers, the recorder, key-frame
// requests) finds the stream. It keeps no media.
#ifndef ENGINE_MEDIA_MANAGER_RTC_MEDIA_STREAM_CONTEXT_MANAGER_H_
#define ENGINE_MEDIA_MANAGER_RTC_MEDIA_STREAM_CONTEXT_MANAGER_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "room/media_stream_description.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// The text of a receive stream key: user id, "@", room id, "_of_#", then
// "SCR" for stream index 1 and "CAM" for any other index, then "#". Null
// texts count as empty.
std::string StreamKeyText(const vexortc::RemoteStreamKey& key);
// The key of a description: its room id, user id and stream index; the
// texts point into the description.
vexortc::RemoteStreamKey StreamKeyOf(
    const audio_tracks::MediaStreamDescription& d);

class RTCMediaSteramContextManager {
 public:
  using MediaStreamDescription = audio_tracks::MediaStreamDescription;

  RTCMediaSteramContextManager() = default;
  RTCMediaSteramContextManager(const RTCMediaSteramContextManager&) = delete;
  RTCMediaSteramContextManager& operator=(const RTCMediaSteramContextManager&) =
      delete;

  // A stream id already present changes nothing; the first stream of each
  // index is the one found by index.
  void AddLocalStreamContext(std::shared_ptr<MediaStreamDescription> d);
  std::shared_ptr<MediaStreamDescription> GetLocalStreamContext(
      const std::string& stream_id);
  std::shared_ptr<MediaStreamDescription> GetLocalStreamContextByIndex(
      int stream_index);
  // Erases the id and the entry of its index, whichever stream that holds.
  void RemoveLocalStreamContext(const std::string& stream_id);

  // By id, then by key.
  void AddReceiveStream(std::shared_ptr<MediaStreamDescription> d);
  // By key only.
  void AddReceiveStream(const vexortc::RemoteStreamKey& key,
                        std::shared_ptr<MediaStreamDescription> d);
  std::shared_ptr<MediaStreamDescription> GetReceiveStreamContext(
      const std::string& stream_id);
  std::shared_ptr<MediaStreamDescription> GetReceiveStreamContextByKey(
      const vexortc::RemoteStreamKey& key);
  // By id and by key.
  void RemoveReceiveStream(const std::string& stream_id);
  // By key only: the id entry stays.
  void RemoveReceiveStream(const vexortc::RemoteStreamKey& key);

  // The older face of the same index (the frame-data registry, the room's
  // stream table): a stream id entered again takes the new record (local:
  // its index entry too; remote: its key entry too).
  using MediaStreamRecord = MediaStreamDescription;
  void AddLocalStream(const MediaStreamRecord& record);
  void AddRemoteStream(const MediaStreamRecord& record);
  // The local and the remote stream of the id.
  void RemoveStream(const std::string& stream_id);
  // Only the remote stream of the id (by id and key).
  void RemoveRemoteStream(const std::string& stream_id) {
    RemoveReceiveStream(stream_id);
  }
  std::shared_ptr<const MediaStreamRecord> FindLocalStream(
      const std::string& stream_id) {
    return GetLocalStreamContext(stream_id);
  }
  std::shared_ptr<const MediaStreamRecord> FindRemoteStream(
      const std::string& stream_id) {
    return GetReceiveStreamContext(stream_id);
  }
  // The local stream bound to the handle, else the remote one; empty when
  // the handle is unbound or its stream is gone.
  std::shared_ptr<const MediaStreamRecord> FindStreamByHandle(int handle);
  // A later binding of the same handle replaces the earlier one.
  void BindHandle(const std::string& stream_id, int handle);

  // Stores or replaces the key text of a number.
  void SetReceiveStreamNumber(const std::string& stream_key, int number);
  // Empty when the number is unknown or its key names no stream now.
  std::shared_ptr<MediaStreamDescription> GetReceiveStreamContextByNumber(
      int number);

 private:
  using Description = std::shared_ptr<MediaStreamDescription>;

  std::recursive_mutex mutex_;
  std::map<std::string, Description> local_by_id_;
  std::map<int, Description> local_by_index_;
  std::map<std::string, Description> receive_by_id_;
  std::map<std::string, Description> receive_by_key_;
  std::map<int, std::string> receive_key_by_number_;
  std::map<int, std::string> handles_;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_RTC_MEDIA_STREAM_CONTEXT_MANAGER_H_
