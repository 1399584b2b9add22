/*
 * The video tees of the encode pipeline: the metric tee node in front of a
 * stream's encoder and metric node.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_VIDEO_TEE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_VIDEO_TEE_H_

#include "media_engine/video/nbr_video_metric_tee_node.h"
#include "media_engine/video/nbr_video_tee_node.h"

#endif  // MEDIA_ENGINE_PIPELINES_NBR_VIDEO_TEE_H_
