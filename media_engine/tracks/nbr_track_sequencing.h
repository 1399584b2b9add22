/*
 * What the four track kinds share of linking, state sequencing and
 * release: a chain of two or three pipelines (the network transport
 * pipeline at one end) and the order in which the network entry and the
 * track's own pipelines change state.
 *
 * Worker-thread only, like the tracks.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TRACK_SEQUENCING_H_
#define MEDIA_ENGINE_TRACKS_NBR_TRACK_SEQUENCING_H_

#include <stdint.h>

#include <functional>
#include <string>

namespace nbr {

class NBRPipeline;

// Links upstream -> middle and, with a third pipeline, middle -> last.
// A linked track only logs "track with name <name> has already linked!".
// When the second link fails the first is undone. Returns the result and
// sets `*linked`.
bool NBRTrackLinkChain(const std::string& name,
                       bool* linked,
                       NBRPipeline* first,
                       NBRPipeline* second,
                       NBRPipeline* third);
// Unlinks the pairs of the chain in linking order when linked.
void NBRTrackUnlinkChain(bool* linked,
                         NBRPipeline* first,
                         NBRPipeline* second,
                         NBRPipeline* third);

struct NBRTrackStateStep {
  // Log text before the id, e.g. "NBRAudioSendTrack::set_state, id:".
  const char* log_text = "";
  uint32_t id = 0;
  bool send_kind = false;
  NBRPipeline* net = nullptr;
  // The own pipelines: audio kinds one, video kinds two (the second is set
  // only when the first is absent or answered 0).
  NBRPipeline* own_first = nullptr;
  NBRPipeline* own_second = nullptr;
  // Audio kinds: the pipeline's preparation for kNull or kReady.
  std::function<void(int32_t state)> prepare;
};

// Logs, then moves the network entry and the own pipelines in the kind's
// order; 1 without the network pipeline ("config or net_pipeline is
// nullptr"), else the own pipelines' result.
int32_t NBRTrackSetState(const NBRTrackStateStep& step,
                         bool has_config,
                         int32_t state);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TRACK_SEQUENCING_H_
