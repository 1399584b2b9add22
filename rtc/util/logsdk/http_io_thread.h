// The I/O thread "rtc_http_thread" of the HTTP clients: one Boost.Asio I/O
// context served by one thread.
//
// Start creates the context and the thread once (later calls do nothing
// while it runs); Stop stops the context, joins the thread and drops the
// context; the destructor stops. Clients hold the context by shared pointer,
// so their sockets outlive neither it nor a stop: a handler that was pending
// at Stop never runs. Start and Stop may be called from any thread except
// the I/O thread itself (Stop from there only stops the context).
#ifndef RTC_UTIL_LOGSDK_HTTP_IO_THREAD_H_
#define RTC_UTIL_LOGSDK_HTTP_IO_THREAD_H_

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace boost {
namespace asio {
class io_context;
}  // namespace asio
}  // namespace boost

namespace vexo {

// An object with sockets or timers on the I/O context. When the thread
// stops, ReleaseIo runs on the stopping thread (the I/O thread has been
// joined, so nothing runs concurrently) and must drop every I/O object and
// its reference to the context, so the context can be destroyed.
class HttpIoObject {
 public:
  virtual ~HttpIoObject() = default;
  virtual void ReleaseIo() = 0;
};

class HttpIoThread {
 public:
  HttpIoThread();
  ~HttpIoThread();
  HttpIoThread(const HttpIoThread&) = delete;
  HttpIoThread& operator=(const HttpIoThread&) = delete;

  void Start();
  void Stop();
  bool running() const;
  // The running context; empty when stopped.
  std::shared_ptr<boost::asio::io_context> context() const;
  // True on the I/O thread.
  bool IsCurrent() const;
  // Keeps `object` to be released at the next Stop.
  void Register(std::weak_ptr<HttpIoObject> object);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<boost::asio::io_context> context_;
  std::thread thread_;
  std::thread::id thread_id_;
  std::vector<std::weak_ptr<HttpIoObject>> objects_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_HTTP_IO_THREAD_H_
