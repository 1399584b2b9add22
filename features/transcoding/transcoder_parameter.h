// The live transcoding parameter (ITranscoderParam) and its JSON body:
//   {"action", "mixingType": 0|1, "roomId", "type", "userId",
//    "transcodeMeta": {"advancedConfig"?, "audio", "authInfo"?,
//      "control": {"protocol": "2.0"},
//      "layout": {"app_data", "canvas": {"bgnd"}, "regions": [...] or null},
//      "transcode": {"url"}, "video"}}
// written by flatten and read back by inflatten. Image octets of image
// regions never go into this body.
#ifndef FEATURES_TRANSCODING_TRANSCODER_PARAMETER_H_
#define FEATURES_TRANSCODING_TRANSCODER_PARAMETER_H_

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_transcoder_param.h"

namespace vexo {

class TranscoderParam : public vexortc::ITranscoderParam {
 public:
  TranscoderParam() = default;
  ~TranscoderParam() override = default;
  TranscoderParam(const TranscoderParam&) = delete;
  TranscoderParam& operator=(const TranscoderParam&) = delete;

  const char* getRoomId() override;
  const char* getExtraText() override;
  const char* getJsonContent() override;
  int32_t getRegionCount() override;
  const char* getBackgroundColor() override;
  void setRoomId(const char* room_id) override;
  void setJsonContent(const char* json) override;
  void setExtraText(const char* text) override;
  const char* flatten(const char* type, const char* action) override;
  int32_t getMixingType() override;
  const char* getUserId() override;
  const char* getUrl() override;
  const char* getAppData() override;
  vexortc::TranscodingAudioConfig getAudioConfig() override;
  vexortc::TranscodingVideoConfig getVideoConfig() override;
  vexortc::TranscoderLayoutRegion getRegion(int32_t index) override;
  const char* getAdvancedConfig() override;
  const char* getAuthInfo() override;
  void setMixingType(int32_t type) override;
  void setUserId(const char* user_id) override;
  void setUrl(const char* url) override;
  void setAudioConfig(const vexortc::TranscodingAudioConfig* config) override;
  void setVideoConfig(const vexortc::TranscodingVideoConfig* config) override;
  void setLayout(const vexortc::TranscoderLayoutRegion* regions,
                 int32_t count,
                 const char* background_color,
                 const char* app_data) override;
  void setAdvancedConfig(const char* json) override;
  void setAuthInfo(const char* json) override;
  vexortc::ITranscoderParam* inflatten(const char* json) override;
  void resetToDefault() override;

 private:
  // A region with its own copies of the two texts; `has_uid`/`has_room_id`
  // keep a null text null.
  struct Region {
    std::string uid;
    std::string room_id;
    bool has_uid = false;
    bool has_room_id = false;
    vexortc::TranscoderLayoutRegion numbers;
  };

  // Stores `json` into `block` when it parses as a JSON object; otherwise
  // logs `warning` and leaves the block absent.
  void SetBlock(const char* json,
                Json::Value* block,
                const char* function,
                const char* warning);
  const char* BlockText(const Json::Value& block, std::string* text);

  std::mutex mutex_;
  int32_t mixing_type_ = 0;
  std::string extra_text_;
  std::string room_id_;
  std::string user_id_;
  std::string url_;
  std::string json_content_;
  std::string background_color_;
  std::vector<Region> regions_;
  std::string app_data_;
  vexortc::TranscodingAudioConfig audio_;
  vexortc::TranscodingVideoConfig video_;
  Json::Value advanced_config_;
  Json::Value auth_info_;
  std::string advanced_config_text_;
  std::string auth_info_text_;
};

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_TRANSCODER_PARAMETER_H_
