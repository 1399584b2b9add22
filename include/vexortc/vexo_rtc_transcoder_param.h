// The parameter of a live transcoding task: the target room and user, the
// push address, audio and video output settings, the canvas layout and two
// free-form JSON blocks. The application makes one with
// createTranscoderParam, fills it through the setters and hands it to the
// start and update calls of live transcoding; the engine turns it into the
// JSON body sent to the service (flatten) and reads such bodies back
// (inflatten).
#ifndef VEXORTC_VEXO_RTC_TRANSCODER_PARAM_H_
#define VEXORTC_VEXO_RTC_TRANSCODER_PARAM_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_export.h"

namespace vexortc {

struct TranscodingAudioConfig {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  // kbit/s.
  int32_t kBitRate = 0;
  // 0 AAC-LC, 1 HE-AAC v1, 2 HE-AAC v2.
  int32_t profile = 0;
};

struct TranscodingVideoConfig {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  // Key-frame interval.
  int32_t gop = 0;
  // kbit/s.
  int32_t kBitRate = 0;
  // 0 H.264, 3 H.265.
  int32_t codec = 0;
  bool lowLatency = false;
};

struct TranscoderLayoutRegionDataParam {
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
};

// One region of the canvas. Positions and sizes are fractions of the
// canvas. An image region (type 1) takes its picture from `data`: image
// width x image height pixels of 4 octets, rows packed; the octets stay the
// caller's.
struct TranscoderLayoutRegion {
  const char* uid = nullptr;
  const char* roomId = nullptr;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float alpha = 0;
  int32_t zOrder = 0;
  bool localUser = false;
  bool screenStream = false;
  int32_t contentControl = 0;
  // 1 crop to cover, 2 fit inside, other values stretch.
  int32_t renderMode = 0;
  // 1 image region, other values stream region.
  int32_t type = 0;
  const uint8_t* data = nullptr;
  TranscoderLayoutRegionDataParam dataParam;
};

// Texts returned by the getters point into the object and stay valid until
// that field changes or the object is deleted. Every operation but
// setAdvancedConfig, setAuthInfo and resetToDefault holds the object's lock.
class ITranscoderParam {
 public:
  // The room whose streams are mixed ("" until set).
  virtual const char* getRoomId() = 0;
  // The application's extra text sent with the parameter.
  virtual const char* getExtraText() = 0;
  // The JSON text last set or made by flatten.
  virtual const char* getJsonContent() = 0;
  // The number of layout regions.
  virtual int32_t getRegionCount() = 0;
  // The layout's background colour ("#RRGGBB").
  virtual const char* getBackgroundColor() = 0;
  // Setters of the three texts above; null stores "".
  virtual void setRoomId(const char* room_id) = 0;
  virtual void setJsonContent(const char* json) = 0;
  virtual void setExtraText(const char* text) = 0;
  // Writes the parameter as the JSON body of a "controlMessage" request with
  // the given type and action, keeps it as the JSON content and returns it.
  virtual const char* flatten(const char* type, const char* action) = 0;
  // Where the mixing runs (see setMixingType).
  virtual int32_t getMixingType() = 0;
  // The user id the mixed stream is pushed as.
  virtual const char* getUserId() = 0;
  // The address the mixed stream is pushed to.
  virtual const char* getUrl() = 0;
  // The application data given to setLayout.
  virtual const char* getAppData() = 0;
  // Copies of the audio and video settings of the mixed stream.
  virtual TranscodingAudioConfig getAudioConfig() = 0;
  virtual TranscodingVideoConfig getVideoConfig() = 0;
  // A region with null texts, zeros and false flags for an index outside
  // the regions.
  virtual TranscoderLayoutRegion getRegion(int32_t index) = 0;
  // The blocks as compact JSON texts, or null when absent.
  virtual const char* getAdvancedConfig() = 0;
  virtual const char* getAuthInfo() = 0;
  // 0 mixing on the server, 1 mixing on the client.
  virtual void setMixingType(int32_t type) = 0;
  // Setters of the push user id and address; null stores "".
  virtual void setUserId(const char* user_id) = 0;
  virtual void setUrl(const char* url) = 0;
  // Setters of the audio and video settings; null changes nothing.
  virtual void setAudioConfig(const TranscodingAudioConfig* config) = 0;
  virtual void setVideoConfig(const TranscodingVideoConfig* config) = 0;
  // A null colour is stored as "#000000", null application data as empty; a
  // count of 0 or less clears the regions.
  virtual void setLayout(const TranscoderLayoutRegion* regions,
                         int32_t count,
                         const char* background_color,
                         const char* app_data) = 0;
  // A text that is not a JSON object leaves the block absent.
  virtual void setAdvancedConfig(const char* json) = 0;
  // The authentication block, with the same rule.
  virtual void setAuthInfo(const char* json) = 0;
  // Fills the fields from a JSON body; the object, or null when the text is
  // not a JSON object (nothing changes then).
  virtual ITranscoderParam* inflatten(const char* json) = 0;
  // 48 kHz stereo 64 kbit/s LC audio; 30 fps, gop 60, 500 kbit/s H.264
  // low-latency video (size kept); no regions, colour "#000000".
  virtual void resetToDefault() = 0;
  // Frees the parameter (it was made by createTranscoderParam).
  virtual ~ITranscoderParam() {}
};

}  // namespace vexortc

// A new, empty parameter; the caller deletes it through the interface.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::ITranscoderParam*
createTranscoderParam();

#endif  // VEXORTC_VEXO_RTC_TRANSCODER_PARAM_H_
