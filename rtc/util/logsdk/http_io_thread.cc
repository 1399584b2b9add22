#include "rtc/util/logsdk/http_io_thread.h"

#include <pthread.h>

#include <algorithm>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace vexo {

HttpIoThread::HttpIoThread() = default;

HttpIoThread::~HttpIoThread() {
  Stop();
}

bool HttpIoThread::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (context_)
    return true;
  auto context = std::make_shared<boost::asio::io_context>(1);
  // A thread that cannot be made leaves the object stopped.
  thread_ = std::thread([context] {
    pthread_setname_np(pthread_self(), "rtc_http_thread");
    auto work = boost::asio::make_work_guard(*context);
    boost::system::error_code ignored;
    context->run(ignored);
  });
  context_ = context;
  thread_id_ = thread_.get_id();
  return true;
}

void HttpIoThread::Stop() {
  std::shared_ptr<boost::asio::io_context> context;
  std::thread thread;
  std::vector<std::weak_ptr<HttpIoObject>> objects;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    context.swap(context_);
    thread.swap(thread_);
    objects.swap(objects_);
    thread_id_ = std::thread::id();
  }
  if (!context)
    return;
  context->stop();
  if (thread.joinable()) {
    // Stopped from a handler on the I/O thread: joining would wait for
    // itself, so the thread is detached. It holds the context by shared
    // pointer (its lambda's copy) and nothing of this object, and leaves
    // run once the handler under way returns, so it may outlive this
    // object safely. Every other stop joins it.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
  // Pending handlers hold their objects, and the objects hold the context:
  // release the objects' I/O so that dropping the context destroys it.
  for (auto& weak : objects) {
    if (auto object = weak.lock())
      object->ReleaseIo();
  }
}

void HttpIoThread::Register(std::weak_ptr<HttpIoObject> object) {
  std::lock_guard<std::mutex> lock(mutex_);
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [](const std::weak_ptr<HttpIoObject>& weak) {
                                  return weak.expired();
                                }),
                 objects_.end());
  objects_.push_back(std::move(object));
}

bool HttpIoThread::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return context_ != nullptr;
}

std::shared_ptr<boost::asio::io_context> HttpIoThread::GetIoContext() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return context_;
}

bool HttpIoThread::IsCurrent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return context_ && thread_id_ == std::this_thread::get_id();
}

}  // namespace vexo
