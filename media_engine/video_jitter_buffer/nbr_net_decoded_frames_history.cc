#include "media_engine/video_jitter_buffer/nbr_net_decoded_frames_history.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

NBRNetDecodedFramesHistory::NBRNetDecodedFramesHistory(int32_t window_size)
    : window_size_(std::max<int32_t>(window_size, 1)) {}

NBRNetDecodedFramesHistory::~NBRNetDecodedFramesHistory() = default;

int32_t NBRNetDecodedFramesHistory::PictureIdToIndex(int64_t id) const {
  int64_t m = id % window_size_;
  if (m < 0)
    m += window_size_;
  return static_cast<int32_t>(m);
}

void NBRNetDecodedFramesHistory::InsertDecoded(const FrameKey& key,
                                               uint32_t rtp_timestamp,
                                               uint16_t last_seq_num) {
  last_decoded_key_ = std::make_shared<FrameKey>(key);
  last_decoded_timestamp_ = rtp_timestamp;
  last_decoded_seq_num_ = last_seq_num;

  const int64_t p = key.picture_id;
  const int32_t d = PictureIdToIndex(p);
  const size_t layer = key.spatial_layer;
  if (layer >= layers_.size()) {
    layers_.resize(layer + 1);
    for (auto& l : layers_) {
      if (l.buffer.empty())
        l.buffer.assign(window_size_, false);
    }
  }
  LayerHistory& history = layers_[layer];
  const int64_t q = history.last_picture_id;
  // Only a forward step clears the ids skipped since the last insert; a
  // repeated or older id would otherwise wipe the whole window.
  if (q != -1 && p > q) {
    if (p - q >= window_size_) {
      std::fill(history.buffer.begin(), history.buffer.end(), false);
    } else {
      const int32_t c = PictureIdToIndex(q);
      if (c < d) {
        std::fill(history.buffer.begin() + c + 1, history.buffer.begin() + d,
                  false);
      } else {
        std::fill(history.buffer.begin() + c + 1, history.buffer.end(), false);
        std::fill(history.buffer.begin(), history.buffer.begin() + d, false);
      }
    }
  }
  history.buffer[d] = true;
  history.last_picture_id = (q == -1 || p > q) ? p : q;
}

bool NBRNetDecodedFramesHistory::WasDecoded(const FrameKey& key) const {
  const size_t layer = key.spatial_layer;
  if (layer >= layers_.size())
    return false;
  const LayerHistory& history = layers_[layer];
  const int64_t p = key.picture_id;
  const int64_t q = history.last_picture_id;
  if (p <= q - window_size_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Referencing a frame out of the history window. Assuming it was "
           "undecoded to avoid artifacts.";
    return false;
  }
  if (p > q)
    return false;
  return history.buffer[PictureIdToIndex(p)];
}

void NBRNetDecodedFramesHistory::Clear() {
  for (auto& l : layers_) {
    std::fill(l.buffer.begin(), l.buffer.end(), false);
    l.last_picture_id = -1;
  }
  last_decoded_key_.reset();
  last_decoded_timestamp_ = 0;
  last_decoded_seq_num_ = 0;
}

}  // namespace nbr
