#include "pc/media_stream/media_stream_track.h"

namespace vexo {

void CreateTrackWithoutSsrcs(const std::vector<std::string>& stream_ids,
                             const std::string& track_id,
                             const std::vector<RidDescription>& rids,
                             std::vector<StreamParams>* tracks) {
  if (track_id.empty() || stream_ids.empty())
    return;
  StreamParams track;
  track.id = track_id;
  track.set_stream_ids(stream_ids);
  track.rids = rids;
  tracks->push_back(track);
}

void AppendStream(std::vector<StreamParams>* streams,
                  const StreamParams& stream) {
  streams->push_back(stream);
}

}  // namespace vexo
