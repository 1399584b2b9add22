// The least form of the audio media-stream track: an id and the relay of
// its first packet (kind "audio").
#ifndef PC_AUDIO_TRACK_H_
#define PC_AUDIO_TRACK_H_

#include <string>

#include "base/rtc/scoped_refptr.h"
#include "pc/media_stream_track.h"

namespace vexo {

class AudioTrack : public MediaStreamTrackInterface {
 public:
  static rtc::scoped_refptr<AudioTrack> Create(const std::string& id);

  std::string kind() const override { return "audio"; }
  std::string id() const override { return id_; }
  void SetFirstPacketReceived(TrackFirstPacketReceiver* receiver) override {
    first_packet_receiver_ = receiver;
  }
  void OnFirstPacket(int64_t value) override;

 protected:
  explicit AudioTrack(const std::string& id) : id_(id) {}
  ~AudioTrack() override = default;

 private:
  std::string id_;
  TrackFirstPacketReceiver* first_packet_receiver_ = nullptr;
};

}  // namespace vexo

#endif  // PC_AUDIO_TRACK_H_
