// The public-stream parameter (IPublicStreamParam) and its JSON document of
// type "publicstream":
//   {"action", "publicStreamID", "publicStreamMeta": {"audio", "video",
//    "layout": {"canvas": {"bgColor", "bgImage"}, "interpolationMode",
//    "layoutMode", "regions": [...] or null}}, "type": "publicstream"}
// written by flatten, read by inflatten and validated by checkParameter.
// The room id is read from a document's root "roomId" but never written.
// Every operation holds the object's mutex.
#ifndef FEATURES_TRANSCODING_PUBLIC_STREAM_PARAM_H_
#define FEATURES_TRANSCODING_PUBLIC_STREAM_PARAM_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_public_stream.h"

namespace vexo {

class PublicStreamParam : public vexortc::IPublicStreamParam {
 public:
  PublicStreamParam() = default;
  ~PublicStreamParam() override = default;
  PublicStreamParam(const PublicStreamParam&) = delete;
  PublicStreamParam& operator=(const PublicStreamParam&) = delete;

  const char* getRoomId() override;
  const char* getExtraText() override;
  const char* getJsonContent() override;
  int32_t getRegionCount() override;
  const char* getBackgroundColor() override;
  void setRoomId(const char* room_id) override;
  void setJsonContent(const char* json) override;
  void setExtraText(const char* text) override;
  const char* flatten(const char* type, const char* action) override;
  int32_t getLayoutMode() override;
  int32_t getInterpolationMode() override;
  const char* getBackgroundImage() override;
  vexortc::PublicStreamAudioConfig getAudioConfig() override;
  vexortc::PublicStreamVideoConfig getVideoConfig() override;
  vexortc::PublicStreamRegion getRegion(int32_t index) override;
  void setInterpolationMode(int32_t mode) override;
  void setBackgroundImage(const char* image) override;
  void setAudioConfig(const vexortc::PublicStreamAudioConfig* config) override;
  void setVideoConfig(const vexortc::PublicStreamVideoConfig* config) override;
  void setLayout(const vexortc::PublicStreamRegion* regions,
                 int32_t count,
                 const char* background_color,
                 int32_t layout_mode) override;
  vexortc::IPublicStreamParam* inflatten(const char* json) override;
  bool checkParameter(const char* json) override;

  // The engine's own copy carries the stream id beside the interface.
  const char* getPublicStreamId();
  void setPublicStreamId(const char* id);

 private:
  struct Region {
    std::string user_id;
    std::string room_id;
    std::string alternate_image;
    vexortc::PublicStreamRegion numbers;
  };

  std::mutex mutex_;
  std::string room_id_;
  std::string json_content_;
  std::string extra_text_;
  std::string public_stream_id_;
  int32_t interpolation_mode_ = 0;
  std::string background_color_;
  std::string background_image_;
  int32_t layout_mode_ = 0;
  std::vector<Region> regions_;
  vexortc::PublicStreamAudioConfig audio_;
  vexortc::PublicStreamVideoConfig video_;
};

// 1 to 128 characters, each an ASCII digit or letter, "-", ".", "@" or "_".
bool IsValidPublicStreamParamId(const std::string& id);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_PUBLIC_STREAM_PARAM_H_
