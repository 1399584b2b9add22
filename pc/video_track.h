// The least form of the video media-stream track: an id and the relay of
// its first packet (kind "video").
#ifndef PC_VIDEO_TRACK_H_
#define PC_VIDEO_TRACK_H_

#include <string>

#include "base/rtc/scoped_refptr.h"
#include "pc/media_stream_track.h"

namespace vexo {

class VideoTrack : public MediaStreamTrackInterface {
 public:
  static rtc::scoped_refptr<VideoTrack> Create(const std::string& id);

  std::string kind() const override { return "video"; }
  std::string id() const override { return id_; }
  void SetFirstPacketReceived(TrackFirstPacketReceiver* receiver) override {
    first_packet_receiver_ = receiver;
  }
  void OnFirstPacket(int64_t value) override;

 protected:
  explicit VideoTrack(const std::string& id) : id_(id) {}
  ~VideoTrack() override = default;

 private:
  std::string id_;
  TrackFirstPacketReceiver* first_packet_receiver_ = nullptr;
};

}  // namespace vexo

#endif  // PC_VIDEO_TRACK_H_
