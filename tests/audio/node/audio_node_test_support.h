// Fixtures shared by the audio node tests: a pipeline that carries an audio
// engine context, a message recorder and a node that collects what is
// pushed into it.
#ifndef TESTS_AUDIO_NODE_AUDIO_NODE_TEST_SUPPORT_H_
#define TESTS_AUDIO_NODE_AUDIO_NODE_TEST_SUPPORT_H_

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/node/nbr_audio_node_context.h"
#include "audio/va_audio_aux_manager.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {
namespace test {

// An audio pipeline as the engine builds it: it carries the context record.
class ContextPipeline : public NBRPipeline, public AudioPipelineContextSource {
 public:
  ContextPipeline(NBRNodeFactoryRegistry* registry,
                  NBRGlobalContext* global,
                  NBRMessageManager* manager,
                  const NBRPipelineDescription* description,
                  AudioPipelineContext* context)
      : NBRPipeline(registry, global, "audio", manager, description),
        context_(context) {}
  AudioPipelineContext* audio_pipeline_context() const override {
    return context_;
  }

 private:
  AudioPipelineContext* context_;
};

// Records messages; can hold the sending thread on one message type until
// released, to stall a node's worker thread at a known point.
class MessageRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    std::unique_lock<std::mutex> lock(mutex_);
    messages_.push_back(message);
    cond_.notify_all();
    if (message.type() == hold_type_) {
      held_ = true;
      cond_.notify_all();
      cond_.wait(lock, [this] { return !holding_; });
    }
    return 0;
  }
  void Hold(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_type_ = type;
    holding_ = true;
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(20),
                          [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    hold_type_ = -1;
    cond_.notify_all();
  }
  std::vector<NBRMessage> Of(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<NBRMessage> out;
    for (const NBRMessage& m : messages_) {
      if (m.type() == type)
        out.push_back(m);
    }
    return out;
  }
  bool WaitCount(int32_t type, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(20), [&] {
      size_t count = 0;
      for (const NBRMessage& m : messages_)
        count += m.type() == type ? 1 : 0;
      return count >= n;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<NBRMessage> messages_;
  int32_t hold_type_ = -1;
  bool holding_ = false;
  bool held_ = false;
};

// Collects the buffers pushed into it.
class BufferSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    buffers_.push_back(std::move(buffer));
    cond_.notify_all();
    return 0;
  }
  // Waits (bounded) until `n` buffers arrived.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(20),
                          [&] { return buffers_.size() >= n; });
  }
  std::vector<std::unique_ptr<NBRBuffer>> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(buffers_);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return buffers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::unique_ptr<NBRBuffer>> buffers_;
};

// A raw-audio buffer carrying interleaved `pcm` as its frame.
inline std::unique_ptr<NBRBuffer>
RawAudioBuffer(const std::vector<int16_t>& pcm, int32_t rate, size_t channels) {
  auto memory = std::make_shared<NBRAudioFrameMemory>();
  memory->frame()->UpdateData(pcm.data(), pcm.size() * sizeof(int16_t),
                              NBRAudioFrame::kInt16, rate, channels);
  memory->frame()->set_vad_activity(NBRAudioFrame::kVadActive);
  std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(kRawAudio);
  buffer->append_shared_memory(memory);
  return buffer;
}

}  // namespace test
}  // namespace nbr

#endif  // TESTS_AUDIO_NODE_AUDIO_NODE_TEST_SUPPORT_H_
