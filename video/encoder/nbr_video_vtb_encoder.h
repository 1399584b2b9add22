// The platform's hardware encoder. These machines have no hardware encoder
// and no counterpart of the platform's compression sessions, so there is no
// hardware encoder object here: the hardware sub-factory lists and creates
// none (see nbr_video_encoder_factory), and the VexoVC1 probe answers false.
// What stays is the process-wide registry of live hardware encoders that an
// output callback of a platform encoder consults before it touches the
// encoder it was given.
#ifndef VIDEO_ENCODER_NBR_VIDEO_VTB_ENCODER_H_
#define VIDEO_ENCODER_NBR_VIDEO_VTB_ENCODER_H_

namespace nbr {

class NBRVideoEncoder;

void register_vtb_encoder(const NBRVideoEncoder* encoder);
bool is_vtb_encoder_alive(const NBRVideoEncoder* encoder);
void unregister_vtb_encoder(const NBRVideoEncoder* encoder);

// Whether the platform can encode VexoVC1 in hardware: never here.
bool VtbSupportsVexoVC1Encode();

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_VTB_ENCODER_H_
