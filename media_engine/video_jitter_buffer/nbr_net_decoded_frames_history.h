/*
 * NBRNetDecodedFramesHistory remembers, per spatial layer, which frames of a
 * window of recent picture ids were handed out for decoding, and the key,
 * RTP timestamp and last sequence number of the last one. No lock: the frame
 * buffer calls it under its own mutex.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_DECODED_FRAMES_HISTORY_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_DECODED_FRAMES_HISTORY_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "media_engine/video_jitter_buffer/frame_key.h"

namespace nbr {

class NBRNetDecodedFramesHistory {
 public:
  explicit NBRNetDecodedFramesHistory(int32_t window_size);
  ~NBRNetDecodedFramesHistory();

  // Picture ids are expected not to decrease per layer; an id at or behind
  // the layer's last one only sets its own bit.
  void InsertDecoded(const FrameKey& key,
                     uint32_t rtp_timestamp,
                     uint16_t last_seq_num);
  // False for ids outside the window (with a warning), above the last
  // inserted one, or of a layer never inserted.
  bool WasDecoded(const FrameKey& key) const;
  void Clear();

  std::shared_ptr<FrameKey> GetLastDecodedFrameKey() const {
    return last_decoded_key_;
  }
  uint32_t GetLastDecodedTimestamp() const { return last_decoded_timestamp_; }
  uint16_t GetLastDecodedSeqNum() const { return last_decoded_seq_num_; }

 private:
  struct LayerHistory {
    std::vector<bool> buffer;
    int64_t last_picture_id = -1;
  };

  int32_t PictureIdToIndex(int64_t id) const;

  const int32_t window_size_;
  std::vector<LayerHistory> layers_;
  std::shared_ptr<FrameKey> last_decoded_key_;
  uint32_t last_decoded_timestamp_ = 0;
  uint16_t last_decoded_seq_num_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_DECODED_FRAMES_HISTORY_H_
