// Test doubles of the video decode node's tests: a scripted decoder whose
// sub-factory lists and creates it, an upstream that hands queued units to
// pulls like the video jitter buffer, a sink node and a message recorder.
#ifndef TESTS_VIDEO_NODES_VIDEO_DECODE_TEST_DOUBLES_H_
#define TESTS_VIDEO_NODES_VIDEO_DECODE_TEST_DOUBLES_H_

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"
#include "video/decoder/nbr_video_decoder.h"

namespace nbr {
namespace video_decode_test {

// What the scripted decoders of one sub-factory do, shared with the test.
struct DecoderScript {
  std::mutex mutex;
  int32_t init_result = 0;
  int32_t decode_result = 0;
  // Deliver a picture per decoded unit (false: the decoder keeps them).
  bool deliver = true;
  // Deliver on the decoder's own thread (like a hardware decoder).
  bool own_thread = false;
  bool refuse_create = false;
  int32_t reorder_hint = 1;
  std::vector<uint32_t> created;  // configuration words
  std::vector<int64_t> decoded;   // unit timestamps (ns)
  std::vector<int32_t> delivered_results;
  int32_t live = 0;
  // Run inside decode() before the picture is handed out (e.g. to move an
  // injected clock by the time the decode takes).
  std::function<void()> while_decoding;
};

class ScriptedDecoder : public NBRVideoDecoder {
 public:
  ScriptedDecoder(std::shared_ptr<DecoderScript> script,
                  bool hardware,
                  const char* name)
      : script_(std::move(script)), hardware_(hardware), name_(name) {
    std::lock_guard<std::mutex> lock(script_->mutex);
    ++script_->live;
  }
  ~ScriptedDecoder() override {
    release();
    std::lock_guard<std::mutex> lock(script_->mutex);
    --script_->live;
  }
  int32_t init(const NBRVideoDecoderSettings& settings) override {
    settings_ = settings;
    std::lock_guard<std::mutex> lock(script_->mutex);
    if (script_->init_result == 0 && script_->own_thread && !worker_) {
      running_ = true;
      worker_ = std::make_unique<std::thread>([this] { Deliver(); });
    }
    return script_->init_result;
  }
  int32_t release() override {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      running_ = false;
    }
    queue_cv_.notify_all();
    if (worker_) {
      worker_->join();
      worker_.reset();
    }
    return 0;
  }
  int32_t decode(const NBRBuffer* unit) override {
    bool deliver = false;
    bool own_thread = false;
    int32_t result = 0;
    {
      std::lock_guard<std::mutex> lock(script_->mutex);
      script_->decoded.push_back(unit->timestamp_ns());
      deliver = script_->deliver;
      own_thread = script_->own_thread;
      result = script_->decode_result;
    }
    if (script_->while_decoding)
      script_->while_decoding();
    if (result != 0 || !deliver)
      return result;
    const NBREncodedVideoInfo* info = unit->encoded_video_info();
    auto picture =
        NBRVideoFrame::CreateI420(info->width > 0 ? info->width : 16,
                                  info->height > 0 ? info->height : 16);
    picture->set_timestamp_ns(unit->timestamp_ns());
    if (own_thread) {
      {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.push_back(std::move(picture));
      }
      queue_cv_.notify_all();
      return 0;
    }
    Hand(std::move(picture));
    return 0;
  }
  NBRVideoDecoderInfo info() const override {
    NBRVideoDecoderInfo info;
    info.is_hardware = hardware_;
    info.implementation_name = name_;
    std::lock_guard<std::mutex> lock(script_->mutex);
    info.reorder_hint = script_->reorder_hint;
    return info;
  }
  const NBRVideoDecoderSettings& settings() const { return settings_; }
  // Errors reported from the decoder's side.
  void ReportError(int32_t code) {
    if (callback())
      callback()->on_decode_error(code);
  }

 private:
  void Hand(std::unique_ptr<NBRVideoFrame> picture) {
    const int32_t result =
        callback() ? callback()->on_decoded_image(std::move(picture)) : -1;
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->delivered_results.push_back(result);
  }
  void Deliver() {
    std::unique_lock<std::mutex> lock(queue_mutex_);
    while (true) {
      queue_cv_.wait(lock, [this] { return !running_ || !queue_.empty(); });
      if (queue_.empty())
        return;
      auto picture = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Hand(std::move(picture));
      lock.lock();
    }
  }

  std::shared_ptr<DecoderScript> script_;
  const bool hardware_;
  const char* const name_;
  NBRVideoDecoderSettings settings_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::unique_ptr<NBRVideoFrame>> queue_;
  bool running_ = false;
  std::unique_ptr<std::thread> worker_;
};

class ScriptedSubFactory : public NBRVideoDecoderFactoryInterface {
 public:
  ScriptedSubFactory(std::vector<uint32_t> configs,
                     std::shared_ptr<DecoderScript> script,
                     bool hardware,
                     const char* name)
      : configs_(std::move(configs)),
        script_(std::move(script)),
        hardware_(hardware),
        name_(name) {}
  std::vector<uint32_t> supported_configs() override { return configs_; }
  std::unique_ptr<NBRVideoDecoder> create(uint32_t config) override {
    {
      std::lock_guard<std::mutex> lock(script_->mutex);
      script_->created.push_back(config);
      if (script_->refuse_create)
        return nullptr;
    }
    return std::make_unique<ScriptedDecoder>(script_, hardware_, name_);
  }

 private:
  std::vector<uint32_t> configs_;
  std::shared_ptr<DecoderScript> script_;
  const bool hardware_;
  const char* const name_;
};

// Hands queued units to pulls, writing the wait hint like the jitter
// buffer; counts the pulls and remembers the last key-frame flag.
class UnitSource : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pulls;
    last_key_frame_requested = request.key_frame_requested;
    if (auto* pull = dynamic_cast<const VideoPullRequest*>(&request))
      const_cast<VideoPullRequest*>(pull)->wait_ms = wait_hint;
    if (units_.empty())
      return 1003;
    out = std::move(units_.front());
    units_.pop_front();
    return 0;
  }
  void Add(std::unique_ptr<NBRBuffer> unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    units_.push_back(std::move(unit));
  }
  size_t left() {
    std::lock_guard<std::mutex> lock(mutex_);
    return units_.size();
  }
  int pulls = 0;
  bool last_key_frame_requested = false;
  int64_t wait_hint = 0;

 private:
  std::mutex mutex_;
  std::deque<std::unique_ptr<NBRBuffer>> units_;
};

class FrameSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    if (while_pushing)
      while_pushing();
    std::lock_guard<std::mutex> lock(mutex);
    frames.emplace_back(static_cast<NBRVideoFrame*>(buffer.release()));
    cv.notify_all();
    return 0;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
  // Waits (without a time limit of its own; ctest's timeout bounds it) for
  // n frames.
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return frames.size() >= n; });
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::unique_ptr<NBRVideoFrame>> frames;
  // Run as each frame arrives, before it is kept; set before the frames
  // flow.
  std::function<void()> while_pushing;
};

class MessageLog : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(message);
    return 0;
  }
  int Count(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const NBRMessage& m : messages)
      n += m.type() == type ? 1 : 0;
    return n;
  }
  std::vector<NBRMessage> Of(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<NBRMessage> out;
    for (const NBRMessage& m : messages) {
      if (m.type() == type)
        out.push_back(m);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    messages.clear();
  }
  std::mutex mutex;
  std::vector<NBRMessage> messages;
};

}  // namespace video_decode_test
}  // namespace nbr

#endif  // TESTS_VIDEO_NODES_VIDEO_DECODE_TEST_DOUBLES_H_
