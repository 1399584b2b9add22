/*
 * The congestion controller nodes of the network transport pipeline: the
 * send-side controller "SSCC" (factory "sender_side_congestion_controller",
 * one input port per send stream or simulcast index, its output to the
 * transport node; nbr_net_sendside_congestioncontroller_node.h) and the
 * per-stream receive-side controller ("remote_congestion_controller", see
 * nbr_net_remote_controller_node.h).
 */
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_CONGESTION_CONTROLLER_NODES_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_CONGESTION_CONTROLLER_NODES_H_

#include "media_engine/congestion_control/nbr_net_remote_controller_node.h"
#include "media_engine/congestion_control/nbr_net_sendside_congestioncontroller_node.h"

namespace nbr {

// The names the pipelines use.
using NBRSenderSideCongestionControllerSettings = SendSideCcNodeOptions;
using NBRSenderSideCongestionControllerNodeFactory =
    NBRNetSendSideCongestionControllerNodeFactory;
using NBRRemoteCongestionControllerSettings = RemoteNodeCreationRecord;
using NBRRemoteCongestionControllerNodeFactory =
    NBRNetRemoteControllerNodeFactory;

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_CONGESTION_CONTROLLER_NODES_H_
