#include "media_engine/tracks/nbr_track_params.h"

namespace nbr {

namespace nbr_video_content_type_source {

class FixedContentTypeSource : public NBRVideoContentTypeSource {
 public:
  explicit FixedContentTypeSource(bool screencast) : screencast_(screencast) {}
  uint8_t content_type(uint32_t /*pipeline_id*/) override {
    return screencast_ ? 1 : 0;
  }

 private:
  const bool screencast_;
};

}  // namespace nbr_video_content_type_source

std::shared_ptr<NBRVideoContentTypeSource> NBRMakeFixedContentTypeSource(
    bool screencast) {
  return std::make_shared<
      nbr_video_content_type_source::FixedContentTypeSource>(screencast);
}

}  // namespace nbr
