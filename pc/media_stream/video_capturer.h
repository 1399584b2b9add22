// A source of captured video frames handed to the peer connection factory.
#ifndef PC_VIDEO_CAPTURER_H_
#define PC_VIDEO_CAPTURER_H_

namespace vexo {

class VideoCapturer {
 public:
  virtual ~VideoCapturer() = default;
};

}  // namespace vexo

#endif  // PC_VIDEO_CAPTURER_H_
