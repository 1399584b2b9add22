#include "node/addon/vexo_darevuro_sink.h"

#include <stdio.h>

#include "node/addon/vexo_darevuro.h"
#include "node/support/om_log.h"

VexoDAREvuroSink::VexoDAREvuroSink(const std::string& stream_id,
                                   VexoDAREvuro* owner)
    : stream_id_(stream_id), owner_(owner) {
  OMLog::Printf(kOMLogInfo, "create VideoSink");
}

VexoDAREvuroSink::~VexoDAREvuroSink() {
  printf("VexoDAREvuroSink destructure\n");
  fflush(stdout);
}

bool VexoDAREvuroSink::onFrame(vexortc::IVideoFrame* video_frame) {
  owner_->onPublicStreamVideoFrame(stream_id_.c_str(), video_frame);
  return false;
}

int VexoDAREvuroSink::getRenderElapse() {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", "getRenderElapse", __LINE__);
  return 0;
}

void VexoDAREvuroSink::release() {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", "release", __LINE__);
}
