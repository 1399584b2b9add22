// A source of captured video frames handed to the peer connection factory.
#ifndef PC_MEDIA_STREAM_VIDEO_CAPTURER_H_
#define PC_MEDIA_STREAM_VIDEO_CAPTURER_H_

namespace vexo {

class VideoCapturer {
 public:
  virtual ~VideoCapturer() = default;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_VIDEO_CAPTURER_H_
