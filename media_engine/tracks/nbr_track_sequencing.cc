#include "media_engine/tracks/nbr_track_sequencing.h"

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"

namespace nbr {
namespace nbr_track_sequencing {

void LogLinkFailed(NBRPipeline* upstream, NBRPipeline* downstream) {
  RTC_LOG_M(LM_ENGINE, LS_ERROR)
      << "link " << (upstream ? upstream->name() : std::string()) << " and "
      << (downstream ? downstream->name() : std::string()) << " failed";
}

bool LinkPair(NBRPipeline* upstream, NBRPipeline* downstream) {
  return upstream && downstream && upstream->link(downstream);
}

void NetworkStep(NBRPipeline* net, uint32_t id, int32_t state) {
  if (auto* transport = dynamic_cast<NBRNetTransportPipeline*>(net))
    transport->set_receive_active(id, state);
}

int32_t OwnStep(const NBRTrackStateStep& step, int32_t state) {
  if (step.prepare) {
    // Audio kinds: one pipeline with its preparation.
    if (!step.own_first)
      return 0;
    if (state == kNull || state == kReady)
      step.prepare(state);
    return step.own_first->set_state(state);
  }
  int32_t result = 0;
  if (step.own_first)
    result = step.own_first->set_state(state);
  if (result == 0 && step.own_second)
    result = step.own_second->set_state(state);
  return result;
}

}  // namespace nbr_track_sequencing

bool NBRTrackLinkChain(const std::string& name,
                       bool* linked,
                       NBRPipeline* first,
                       NBRPipeline* second,
                       NBRPipeline* third) {
  if (*linked) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "track with name " << name << " has already linked!";
    return true;
  }
  *linked = nbr_track_sequencing::LinkPair(first, second);
  if (!*linked) {
    nbr_track_sequencing::LogLinkFailed(first, second);
    return false;
  }
  if (third) {
    *linked = nbr_track_sequencing::LinkPair(second, third);
    if (!*linked) {
      nbr_track_sequencing::LogLinkFailed(second, third);
      first->unlink(second);
      return false;
    }
  }
  return true;
}

void NBRTrackUnlinkChain(bool* linked,
                         NBRPipeline* first,
                         NBRPipeline* second,
                         NBRPipeline* third) {
  if (!*linked)
    return;
  if (first && second)
    first->unlink(second);
  if (second && third)
    second->unlink(third);
  *linked = false;
}

int32_t NBRTrackSetState(const NBRTrackStateStep& step,
                         bool has_config,
                         int32_t state) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << step.log_text << step.id << " state:" << NBRStateName(state);
  if (!has_config || !step.net) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "config or net_pipeline is nullptr";
    return 1;
  }
  int32_t result = 0;
  if (state == kPlaying) {
    if (step.send_kind) {
      if (auto* transport = dynamic_cast<NBRNetTransportPipeline*>(step.net))
        transport->update_send_side_params();
      nbr_track_sequencing::NetworkStep(step.net, step.id, state);
      result = nbr_track_sequencing::OwnStep(step, state);
    } else {
      result = nbr_track_sequencing::OwnStep(step, state);
      nbr_track_sequencing::NetworkStep(step.net, step.id, state);
    }
  } else if (step.send_kind) {
    result = nbr_track_sequencing::OwnStep(step, state);
    nbr_track_sequencing::NetworkStep(step.net, step.id, state);
  } else {
    nbr_track_sequencing::NetworkStep(step.net, step.id, state);
    result = nbr_track_sequencing::OwnStep(step, state);
  }
  return result;
}

}  // namespace nbr
