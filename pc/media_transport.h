// An optional alternative media path of a JSEP transport: it reports its
// state changes to one registered observer. In namespace vexo::pc because
// the engine layer has its own vexo::MediaTransport (encoded media input).
#ifndef PC_MEDIA_TRANSPORT_H_
#define PC_MEDIA_TRANSPORT_H_

#include <cstdint>

namespace vexo {
namespace pc {

class MediaTransportStateObserver {
 public:
  virtual ~MediaTransportStateObserver() = default;
  virtual void OnStateChanged(int32_t state) = 0;
};

class MediaTransport {
 public:
  virtual ~MediaTransport() = default;

  // Null unregisters.
  virtual void SetMediaTransportStateObserver(
      MediaTransportStateObserver* observer) {
    observer_ = observer;
  }

 protected:
  void ReportState(int32_t state) {
    if (observer_)
      observer_->OnStateChanged(state);
  }

 private:
  MediaTransportStateObserver* observer_ = nullptr;
};

}  // namespace pc
}  // namespace vexo

#endif  // PC_MEDIA_TRANSPORT_H_
