// Test doubles of the encode node tests: a scripted encoder (and its
// factory) that records what the node asks of it and answers with small
// H.264 units, on the encode thread or on a thread of its own, and a sink
// that keeps the encoded units the node pushes.
#ifndef TESTS_VIDEO_NODES_VIDEO_ENCODE_TEST_DOUBLES_H_
#define TESTS_VIDEO_NODES_VIDEO_ENCODE_TEST_DOUBLES_H_

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/encoder/nbr_video_encoder.h"
#include "video/encoder/nbr_video_encoder_factory.h"

namespace nbr {
namespace video_encode_test {

// Polls `done` until it holds (bounded by ctest's timeout): the encode node
// works on its own thread.
inline void WaitUntil(const std::function<bool()>& done) {
  while (!done())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct EncoderScript {
  std::mutex mutex;
  std::condition_variable cv;
  // What the node did.
  std::vector<uint32_t> created;
  int init_calls = 0;
  int release_calls = 0;
  VideoEncoderSettings last_settings;
  std::vector<int32_t> frame_types;
  std::vector<int64_t> frame_timestamps_us;
  std::vector<std::pair<int32_t, int32_t>> rates;
  std::vector<std::pair<int32_t, int32_t>> qps;
  std::vector<int32_t> parameters;
  // How the encoder answers.
  bool refuse_create = false;
  int32_t init_result = 0;
  int32_t encode_result = 0;
  bool produce = true;
  // Units are delivered by a thread of the encoder's own.
  bool async = false;
  // Encode waits while set.
  bool hold = false;
  // Delta frames alternate reference / non-reference slices.
  bool alternate_reference = false;
  // Changes each unit before delivery.
  std::function<void(NBRBuffer*)> shape;
  VideoEncoderInfo info;

  int encode_calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(frame_types.size());
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    cv.notify_all();
  }
};

class ScriptedEncoder : public NBRVideoEncoder {
 public:
  explicit ScriptedEncoder(std::shared_ptr<EncoderScript> script)
      : script_(std::move(script)) {}
  ~ScriptedEncoder() override { StopWorker(); }

  int32_t InitEncode(const VideoEncoderSettings& settings) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    ++script_->init_calls;
    script_->last_settings = settings;
    return script_->init_result;
  }
  int32_t Release() override {
    StopWorker();
    std::lock_guard<std::mutex> lock(script_->mutex);
    ++script_->release_calls;
    return 0;
  }
  int32_t Encode(const NBRVideoFrame* frame, int32_t frame_type) override {
    bool produce;
    bool async;
    bool alternate;
    std::function<void(NBRBuffer*)> shape;
    {
      std::unique_lock<std::mutex> lock(script_->mutex);
      script_->cv.wait(lock, [&] { return !script_->hold; });
      script_->frame_types.push_back(frame_type);
      script_->frame_timestamps_us.push_back(frame->timestamp_us());
      if (script_->encode_result != 0)
        return script_->encode_result;
      produce = script_->produce;
      async = script_->async;
      alternate = script_->alternate_reference;
      shape = script_->shape;
    }
    if (!produce)
      return 0;
    const bool key = frame_type == 1 || count_ == 0;
    const bool reference = !alternate || (count_ % 2) == 0;
    ++count_;
    const uint8_t nal = key ? 0x65 : (reference ? 0x41 : 0x01);
    const uint8_t bytes[] = {0, 0, 0, 1, nal, 0x88, 0x84, 0x21, 0x40, 0x11};
    auto unit = NBRBuffer::Create(kEncodedVideo);
    unit->set_timestamp_ns(frame->timestamp_ns());
    NBREncodedVideoInfo* info = unit->encoded_video_info();
    info->picture_type = key ? 1 : (frame_type == 5 ? 5 : 2);
    info->codec_type = 0;
    info->width = frame->width();
    info->height = frame->height();
    unit->append_memory(StreamMemory::FromAnnexB(bytes, sizeof(bytes)));
    if (shape)
      shape(unit.get());
    if (!async) {
      callback()->on_encoded_image(std::move(unit));
      return 0;
    }
    std::lock_guard<std::mutex> lock(worker_mutex_);
    if (!worker_) {
      running_ = true;
      worker_ = std::make_unique<std::thread>([this] { Deliver(); });
    }
    pending_.push_back(std::move(unit));
    worker_cv_.notify_all();
    return 0;
  }
  int32_t SetRates(int32_t bitrate_bps, int32_t framerate) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->rates.emplace_back(bitrate_bps, framerate);
    return 0;
  }
  int32_t SetQp(int32_t qp_min, int32_t qp_max) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->qps.emplace_back(qp_min, qp_max);
    return 0;
  }
  void GetEncoderInfo(VideoEncoderInfo* info) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    *info = script_->info;
  }
  int32_t SetParameter(int32_t id, const void*, int32_t) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->parameters.push_back(id);
    return 0;
  }

 private:
  void Deliver() {
    std::unique_lock<std::mutex> lock(worker_mutex_);
    while (true) {
      worker_cv_.wait(lock, [&] { return !running_ || !pending_.empty(); });
      if (pending_.empty())
        return;
      std::unique_ptr<NBRBuffer> unit = std::move(pending_.front());
      pending_.pop_front();
      lock.unlock();
      callback()->on_encoded_image(std::move(unit));
      lock.lock();
    }
  }
  void StopWorker() {
    std::unique_ptr<std::thread> worker;
    {
      std::lock_guard<std::mutex> lock(worker_mutex_);
      running_ = false;
      worker_cv_.notify_all();
      worker = std::move(worker_);
    }
    if (worker)
      worker->join();
  }

  std::shared_ptr<EncoderScript> script_;
  int count_ = 0;
  std::mutex worker_mutex_;
  std::condition_variable worker_cv_;
  std::deque<std::unique_ptr<NBRBuffer>> pending_;
  bool running_ = false;
  std::unique_ptr<std::thread> worker_;
};

class ScriptedEncoderFactory : public NBRVideoEncoderFactoryBase {
 public:
  explicit ScriptedEncoderFactory(std::shared_ptr<EncoderScript> script)
      : script_(std::move(script)) {}
  std::vector<uint32_t> supported_formats() override {
    return {kEncoderH264SwBaselineOpenH264};
  }
  std::unique_ptr<NBRVideoEncoder> create_encoder(uint32_t config) override {
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->created.push_back(config);
    if (script_->refuse_create)
      return nullptr;
    return std::make_unique<ScriptedEncoder>(script_);
  }
  void set_hardware_context(std::shared_ptr<void>) override {}
  void set_flag(uint8_t) override {}
  void set_value(int64_t) override {}

 private:
  std::shared_ptr<EncoderScript> script_;
};

// Keeps every unit pushed to it, with its payload copied out of the
// encoder's stream-memory pool (which a held unit would exhaust).
class UnitSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    if (!buffer->memories().empty()) {
      if (const StreamMemory* m = buffer->memory(0)->as_stream_memory()) {
        std::unique_ptr<StreamMemory> copy =
            StreamMemory::FromAnnexB(m->data(), m->size());
        buffer->memories().clear();
        buffer->append_memory(std::move(copy));
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    units_.push_back(std::move(buffer));
    return 0;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return units_.size();
  }
  void WaitFor(size_t n) {
    WaitUntil([&] { return count() >= n; });
  }
  std::vector<std::unique_ptr<NBRBuffer>> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(units_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<NBRBuffer>> units_;
};

}  // namespace video_encode_test
}  // namespace nbr

#endif  // TESTS_VIDEO_NODES_VIDEO_ENCODE_TEST_DOUBLES_H_
