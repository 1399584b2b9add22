// Change observers of streams, tracks and sources, and the registration
// interface that every observable object of the peer-connection layer
// carries. Observers are not owned.
#ifndef PC_MEDIA_STREAM_NOTIFIER_INTERFACE_H_
#define PC_MEDIA_STREAM_NOTIFIER_INTERFACE_H_

namespace vexo {

class ObserverInterface {
 public:
  virtual void OnChanged() = 0;

 protected:
  virtual ~ObserverInterface() = default;
};

class NotifierInterface {
 public:
  virtual void RegisterObserver(ObserverInterface* observer) = 0;
  virtual void UnregisterObserver(ObserverInterface* observer) = 0;
  virtual ~NotifierInterface() = default;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_NOTIFIER_INTERFACE_H_
