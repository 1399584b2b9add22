// The VexoVC1 side of the Annex B to length-prefixed conversion: format
// descriptions from the VPS, SPS and PPS of an access unit, and sample
// buffers of the unit without them (see nbr_h264_nalu_rewriter.h).
#ifndef VIDEO_DECODER_NBR_VEXOVC1_NALU_REWRITER_H_
#define VIDEO_DECODER_NBR_VEXOVC1_NALU_REWRITER_H_

#include <stddef.h>
#include <stdint.h>

#include "video/decoder/core_media.h"

namespace nbr {

// The description of the unit's VPS and the two units after it (as SPS and
// PPS); null without a VPS (no log), on an older system (no log) or on
// failure.
core_media::CMVideoFormatDescriptionRef MakeVexoVC1FormatDescription(
    const uint8_t* annexb,
    size_t length);

// The sample buffer of the unit without its VPS, SPS and PPS.
bool BuildVexoVC1SampleBuffer(
    const uint8_t* annexb,
    size_t length,
    const core_media::CMVideoFormatDescriptionRef& format,
    const core_media::CMMemoryPoolRef& pool,
    core_media::CMSampleBufferRef* out_sample_buffer);

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VEXOVC1_NALU_REWRITER_H_
