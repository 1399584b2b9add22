/*
 * NBRNetRtpFrameReferenceFinder gives every assembled frame its identity
 * before the frame buffer sees it: a 64-bit picture id, a spatial layer and
 * up to five referenced picture ids. Frames whose references cannot be
 * resolved yet are stashed (one queue per simulcast index 0..3) and retried
 * whenever a frame is handed off or padding arrives; frames that can never
 * be resolved are dropped, which returns their slots to the packet buffer.
 *
 * Two families of frames:
 * - frames whose first packet carries a valid frame descriptor: references
 *   come from the descriptor (explicit differences, one difference, or a
 *   model of dependency lists or temporal layers announced by a key frame);
 *   the descriptor's simulcast index drives stream switches, which happen
 *   only on a key frame of the new index;
 * - generic frames: references follow from the packet sequence numbers of
 *   the groups of pictures (GoP) that start at key frames, in plain mode or
 *   in declared-reference mode (a delta frame may name the frame it
 *   continues through the reference-frame timestamp extension).
 *
 * Not thread-safe: the node serializes every call under its reference-finder
 * lock, and the complete-frame callback runs on that thread.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_RTP_FRAME_REFERENCE_FINDER_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_RTP_FRAME_REFERENCE_FINDER_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "media_engine/audio_jitter_buffer/sequence_order.h"
#include "media_engine/video_jitter_buffer/assembled_frame.h"

namespace nbr {

// The frame descriptor fields the finder reads, under their own names (the
// RTP layer's record names them after the extension's bits).
struct NBRFrameDescriptorView {
  bool valid = false;
  bool from_frame_marking = false;
  bool index_is_simulcast = false;
  uint8_t temporal_id = 0;
  uint8_t layer_index = 0;
  uint8_t frame_type = 3;
  uint64_t picture_id = 0;
  const std::vector<std::vector<uint8_t>>* model = nullptr;
  const std::vector<uint8_t>* dependencies = nullptr;
  int64_t dependency_diff = 0;
  bool has_own_seq_num = false;
  uint16_t own_seq_num = 0;
  uint8_t max_temporal_layer = 0;

  static NBRFrameDescriptorView Of(const NBRVideoFrameDescriptor& d);
};

class OnCompleteFrameCallback {
 public:
  virtual ~OnCompleteFrameCallback() = default;
  virtual void OnCompleteFrame(std::unique_ptr<AssembledFrame> frame) = 0;
};

class NBRNetRtpFrameReferenceFinder {
 public:
  static constexpr int kSimulcastIndexes = 4;
  // A queue holding more than this drops its oldest frame before stashing.
  static constexpr size_t kMaxStashedFrames = 100;
  static constexpr size_t kMaxModels = 10;
  static constexpr size_t kMaxFrameInfo = 200;

  enum class Verdict { kStash = 0, kHandOff = 1, kDrop = 2 };

  // `on_complete_frame` is not owned and outlives the finder.
  explicit NBRNetRtpFrameReferenceFinder(
      OnCompleteFrameCallback* on_complete_frame);
  ~NBRNetRtpFrameReferenceFinder();
  NBRNetRtpFrameReferenceFinder(const NBRNetRtpFrameReferenceFinder&) = delete;
  NBRNetRtpFrameReferenceFinder& operator=(
      const NBRNetRtpFrameReferenceFinder&) = delete;

  void ManageFrame(std::unique_ptr<AssembledFrame> frame);
  void PaddingReceived(uint16_t seq_num, uint32_t timestamp);
  void ClearTo(uint16_t seq_num, uint32_t timestamp, int32_t simulcast_index);
  void SetEnableTsCheck(bool on);
  void SetDeclaredReferenceMode(bool on) { declared_reference_mode_ = on; }

  // Read access for the node and tests.
  int16_t current_simulcast_index() const { return current_simulcast_index_; }
  size_t StashedFrameCount(int simulcast_index) const;
  size_t ModelCount() const { return models_.size(); }

 private:
  struct Model {
    uint8_t temporal_layer_num = 0;
    std::shared_ptr<const std::vector<std::vector<uint8_t>>> model;
  };
  struct PictureIdUnwrapper {
    int64_t last_value = 0;
    std::optional<uint16_t> last_raw;
    int64_t Unwrap(uint16_t raw, uint32_t range, bool reset);
  };
  struct SeqNumUnwrapper {
    int64_t last_value = 0;
    std::optional<uint16_t> last_raw;
    int64_t Unwrap(uint16_t raw);
  };
  struct GopInfo {
    uint16_t last_picture_id = 0;
    uint16_t last_picture_id_with_padding = 0;
  };
  struct TimestampOlder {
    bool operator()(uint32_t a, uint32_t b) const {
      return IsNewerTimestamp(b, a);
    }
  };
  struct FrameInfo {
    uint32_t reference_key = 0;
    uint16_t first_seq_num = 0;
    uint16_t last_seq_num = 0;
    uint16_t continuation_seq_num = 0;
  };
  using GopBySeq = std::map<uint16_t, GopInfo, SequenceNumberOlder>;
  using GopByTimestamp = std::map<uint32_t, GopInfo, TimestampOlder>;

  static int SimulcastIndexOf(const AssembledFrame& frame);
  bool IsCleared(const AssembledFrame& frame) const;
  Verdict ManageFrameInternal(AssembledFrame* frame);
  Verdict ManageFrameDescriptor(AssembledFrame* frame,
                                const NBRFrameDescriptorView& d);
  Verdict ManageModelDelta(AssembledFrame* frame,
                           const NBRFrameDescriptorView& d);
  bool UnwrapPictureId(AssembledFrame* frame,
                       const NBRFrameDescriptorView& d,
                       bool reset);
  Verdict ManageGeneric(AssembledFrame* frame);
  // The GoP entry at or before the key (sequence number, or timestamp with
  // the timestamp check); null when none.
  GopInfo* FindGop(uint16_t seq_num, uint32_t timestamp);
  Verdict DeclaredReference(AssembledFrame* frame, GopInfo* gop);
  void TrimFrameInfo(uint32_t timestamp);
  void UpdateLastPictureIdWithPadding(uint16_t seq_num, uint32_t timestamp);
  void Stash(std::unique_ptr<AssembledFrame> frame);
  void RetryStashedFrames();

  OnCompleteFrameCallback* const on_complete_frame_;
  int16_t current_simulcast_index_ = -1;
  std::deque<std::unique_ptr<AssembledFrame>>
      stashed_frames_[kSimulcastIndexes];
  int32_t cleared_to_seq_num_ = -1;
  uint32_t cleared_to_timestamp_ = 0;
  std::map<int64_t, Model> models_;
  PictureIdUnwrapper descriptor_unwrapper_;
  PictureIdUnwrapper marking_unwrappers_[4];
  GopBySeq gop_by_seq_num_;
  GopByTimestamp gop_by_timestamp_;
  std::set<uint16_t, SequenceNumberOlder> stashed_padding_;
  SeqNumUnwrapper seq_num_unwrapper_;
  std::map<uint32_t, FrameInfo, TimestampOlder> frame_info_;
  bool declared_reference_mode_ = false;
  bool ts_check_ = false;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_RTP_FRAME_REFERENCE_FINDER_H_
