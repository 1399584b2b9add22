/*
 * NBRVideoScreenAutoAnalysis: the screen auto analysis of a screen send
 * stream, which may replace frames and wish for a picture size and frame
 * rate. This build carries no quality control: it initialises, hands every
 * buffer on unchanged, stays off and has no value.
 */
#ifndef VIDEO_NBR_VIDEO_SCREEN_AUTO_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_SCREEN_AUTO_ANALYSIS_H_

#include <stdint.h>

#include <memory>

namespace nbr {

class NBRBuffer;
class NBRVideoPreAnalysisNode;

class NBRVideoScreenAutoAnalysis {
 public:
  explicit NBRVideoScreenAutoAnalysis(NBRVideoPreAnalysisNode* node);
  virtual ~NBRVideoScreenAutoAnalysis();

  virtual bool Init();
  // The buffer to push on in place of `buffer`.
  virtual std::unique_ptr<NBRBuffer> Process(std::unique_ptr<NBRBuffer> buffer);
  virtual bool enabled() const;
  virtual bool is_on() const;
  virtual bool has_value() const;
  virtual int32_t value() const;
  NBRVideoPreAnalysisNode* node() const { return node_; }

 private:
  NBRVideoPreAnalysisNode* const node_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_SCREEN_AUTO_ANALYSIS_H_
