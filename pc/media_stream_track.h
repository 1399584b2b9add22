// What the session-description layer needs of the media-stream tracks: the
// track id, shared ownership, and the relay of the track's first packet to
// one receiver (the media stream that holds it). Also the two helpers that
// build a section's track records without SSRCs.
#ifndef PC_MEDIA_STREAM_TRACK_H_
#define PC_MEDIA_STREAM_TRACK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "pc/stream_params.h"

namespace vexo {

// Receives a track's first packet: track id, kind ("audio", "video") and a
// value chosen by the track.
class TrackFirstPacketReceiver {
 public:
  virtual void OnFirstPacketArrived(const std::string& track_id,
                                    const std::string& kind,
                                    int64_t value) = 0;

 protected:
  virtual ~TrackFirstPacketReceiver() = default;
};

class MediaStreamTrackInterface : public rtc::RefCountInterface {
 public:
  virtual std::string kind() const = 0;
  virtual std::string id() const = 0;
  // Not owned; replaces the previous receiver; null clears it.
  virtual void SetFirstPacketReceived(TrackFirstPacketReceiver* receiver) = 0;
  // Reports the first packet to the receiver when one is set.
  virtual void OnFirstPacket(int64_t value) = 0;
};

// Appends one record (id = track id, the stream ids and RIDs, no SSRC) when
// both the track id and the stream id list are non-empty.
void CreateTrackWithoutSsrcs(const std::vector<std::string>& stream_ids,
                             const std::string& track_id,
                             const std::vector<RidDescription>& rids,
                             std::vector<StreamParams>* tracks);
void AppendStream(std::vector<StreamParams>* streams,
                  const StreamParams& stream);

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_TRACK_H_
