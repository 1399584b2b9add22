// Copies an application's live transcoding into the engine's live
// transcoding parameter object through its setters, before the facades
// start or update a live transcoding.
#ifndef SDK_OBJC_VEXO_RTC_TRANSCODER_PARAM_FILLER_H_
#define SDK_OBJC_VEXO_RTC_TRANSCODER_PARAM_FILLER_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace vexo {

// Fills `param` from `transcoding`: address, mixing type (1 for any
// expected mixing type but 0), room, user, the advanced and authentication
// blocks (when set and writable as JSON), video (codec 3 for exactly
// "H265", else 0; bitrates in kbps), audio (profile 1 and 2 kept, else 0)
// and the layout with one region per value region. A nil transcoding or nil
// parts read as zeros and nil. The image data of regions is referenced, not
// copied: `transcoding` must outlive the use of `param`. Null `param`: one
// log line, nothing else.
void FillTranscoderParam(VexoRTCLiveTranscoding* transcoding,
                         vexortc::ITranscoderParam* param);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_TRANSCODER_PARAM_FILLER_H_
