// The parameter of a public stream: a mix of users' streams that the media
// server lays out on a canvas and publishes under a public stream id. The
// application makes one with createPublicStreamParam, fills it through the
// setters or through its JSON text (setJsonContent, then inflatten), passes
// it with the stream id to startPushPublicStream or updatePublicStreamParam
// and deletes it afterwards; the engine keeps no reference to it.
#ifndef VEXORTC_VEXO_RTC_PUBLIC_STREAM_H_
#define VEXORTC_VEXO_RTC_PUBLIC_STREAM_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_export.h"

namespace vexortc {

struct PublicStreamAudioConfig {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
};

struct PublicStreamVideoConfig {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  int32_t bitrate = 0;
};

// The part of the source picture a region shows, as fractions.
struct SourceCrop {
  float locationX = 0;
  float locationY = 0;
  float widthProportion = 0;
  float heightProportion = 0;
};

// One layout region: whose stream goes where on the canvas. Positions and
// sizes are fractions of the canvas.
struct PublicStreamRegion {
  const char* userId = nullptr;
  const char* roomId = nullptr;
  const char* alternateImage = nullptr;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float alpha = 0;
  int32_t zOrder = 0;
  int32_t streamType = 0;
  int32_t mediaType = 0;
  int32_t renderMode = 0;
  SourceCrop sourceCrop;
};

// Texts returned by the getters point into the object and stay valid until
// the field changes or the object is deleted. Every operation holds the
// object's lock.
class IPublicStreamParam {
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
  // Writes the parameter as its JSON text (type "publicstream" whatever
  // `type` says), keeps it as the JSON content and returns it.
  virtual const char* flatten(const char* type, const char* action) = 0;
  // The layout mode given to setLayout.
  virtual int32_t getLayoutMode() = 0;
  // The frame interpolation mode.
  virtual int32_t getInterpolationMode() = 0;
  // The background image URL ("" for none).
  virtual const char* getBackgroundImage() = 0;
  // Copies of the audio and video settings of the mixed stream.
  virtual PublicStreamAudioConfig getAudioConfig() = 0;
  virtual PublicStreamVideoConfig getVideoConfig() = 0;
  // A region with empty texts and zeros for an index outside the regions.
  virtual PublicStreamRegion getRegion(int32_t index) = 0;
  // Setters of the values above; a null text stores "", a null config
  // changes nothing.
  virtual void setInterpolationMode(int32_t mode) = 0;
  virtual void setBackgroundImage(const char* image) = 0;
  virtual void setAudioConfig(const PublicStreamAudioConfig* config) = 0;
  virtual void setVideoConfig(const PublicStreamVideoConfig* config) = 0;
  // A null colour is stored as "#000000"; a count of 0 or less clears the
  // regions.
  virtual void setLayout(const PublicStreamRegion* regions,
                         int32_t count,
                         const char* background_color,
                         int32_t layout_mode) = 0;
  // Fills the fields from a JSON text; the object on success, null on
  // failure (fields read before the failure keep their new values).
  virtual IPublicStreamParam* inflatten(const char* json) = 0;
  // Whether a JSON text is a valid public-stream document.
  virtual bool checkParameter(const char* json) = 0;
  // Frees the parameter (it was made by createPublicStreamParam).
  virtual ~IPublicStreamParam() {}
};

}  // namespace vexortc

// A new, empty parameter; the caller deletes it through the interface.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IPublicStreamParam*
createPublicStreamParam();

#endif  // VEXORTC_VEXO_RTC_PUBLIC_STREAM_H_
