// The I/O thread "rtc_http_thread" of the HTTP clients: one Boost.Asio I/O
// context served by one thread, shared by the clients of one owner (the
// signaling manager, the log report service).
//
// Start creates the context and the thread once (later calls do nothing
// while it runs); Stop stops the context (pending handlers no longer run),
// joins the thread and drops the context; a later Start makes a fresh one;
// the destructor stops. Clients are made on it only after Start and are
// stopped and destroyed before Stop. Clients hold the context by shared
// pointer, so their sockets outlive neither it nor a stop: a handler that was
// pending at Stop never runs. Start and Stop may be called from any thread
// except the I/O thread itself (Stop from there only stops the context).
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

  // Starts the thread; true (also when it already runs). Throws the
  // standard thread-creation error (std::system_error) when the thread
  // cannot be made.
  bool Start();
  // Stops and joins the thread; nothing when not started.
  void Stop();
  bool running() const;
  // The running context; empty before Start and after Stop.
  std::shared_ptr<boost::asio::io_context> GetIoContext() const;
  std::shared_ptr<boost::asio::io_context> context() const {
    return GetIoContext();
  }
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
