// The video sink of one played public stream: the engine calls it with the
// stream's frames (I420) on its media thread, and it hands each one to its
// owner, which delivers it to JavaScript as "onPublicStreamVideoFrame".
//
// Ownership: the owning video object keeps its sinks in a list, at most one
// per stream id, and destroys a sink only after the engine was told to stop
// using it (or the engine is gone). The engine's release() only writes a
// line: a sink never frees itself.
#ifndef NODE_ADDON_VEXO_DAREVURO_SINK_H_
#define NODE_ADDON_VEXO_DAREVURO_SINK_H_

#include <string>

#include "vexortc/vexo_rtc_media_defines.h"

class VexoDAREvuro;

class VexoDAREvuroSink : public vexortc::IVideoSink {
 public:
  // Keeps `stream_id` and `owner` (not owned, outlives the sink); writes
  // "create VideoSink".
  VexoDAREvuroSink(const std::string& stream_id, VexoDAREvuro* owner);
  // Writes "VexoDAREvuroSink destructure" to the standard output.
  ~VexoDAREvuroSink() override;

  VexoDAREvuroSink(const VexoDAREvuroSink&) = delete;
  VexoDAREvuroSink& operator=(const VexoDAREvuroSink&) = delete;

  // Hands the frame to the owner's onPublicStreamVideoFrame with the stream
  // id; answers false. Engine thread; the frame is valid during the call.
  bool onFrame(vexortc::IVideoFrame* video_frame) override;
  // Writes its entry line; answers 0 (no rendering delay).
  int getRenderElapse() override;
  // The engine no longer uses the sink: writes its entry line only.
  void release() override;

  const std::string& stream_id() const { return stream_id_; }

 private:
  const std::string stream_id_;
  VexoDAREvuro* const owner_;
};

#endif  // NODE_ADDON_VEXO_DAREVURO_SINK_H_
