/*
 * NBRAudioReceivePipeline (type 5): one subscribed audio stream from the
 * network transport pipeline through packet recovery "PkRc", the optional
 * payload decryption "NEncD" and the audio jitter buffer "NAJb" to the audio
 * engine's output stream, which pulls encoded frames through
 * NBRAudioOutputStreamSink (or, in mode 2, to the external output node
 * "AESO").
 *
 * The sink's pull_audio and on_frame run on the audio engine's playout
 * thread; the first-frame flag they share with the hooks is atomic.
 * message_handler runs under the message manager's handler lock;
 * construction and hooks run on the track's thread.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_AUDIO_RECEIVE_PIPELINE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_AUDIO_RECEIVE_PIPELINE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/media/vae_audio_types.h"
#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace nbr {

class NBRAudioReceivePipeline;
class NBRAudioRecvSubpipelineContext;

// The format the output stream is given: 48 kHz mono Opus, 20 ms.
VaeAudioFormat NBRAudioReceiveStreamFormat();

class NBRAudioOutputStreamSink : public VexoAudioOutputStreamSink,
                                 public VexoAudioFrameObserver {
 public:
  NBRAudioOutputStreamSink(NBRAudioReceivePipeline* pipeline,
                           NBRAudioRecvSubpipelineContext* subpipeline,
                           NBRAudioFrameReceiver* receiver);
  ~NBRAudioOutputStreamSink() override;

  // The pull's result (1001 when the port is inactive or unlinked).
  int32_t pull_audio(VaeAudioBuffer* buffer,
                     VaeAudioPullRequest* request) override;
  int32_t on_frame(VexoAudioOutputStream* stream,
                   const VaeAudioFrame& frame) override;

  NBRInputPort* input_port() { return &input_port_; }
  void clear_first_frame() { first_frame_seen_.store(false); }
  int64_t last_frame_timestamp_us() const { return last_timestamp_us_; }

 private:
  NBRAudioReceivePipeline* const pipeline_;
  NBRAudioRecvSubpipelineContext* const subpipeline_;
  NBRAudioFrameReceiver* const receiver_;
  NBRInputPort input_port_;
  std::atomic<bool> first_frame_seen_{false};
  // Written and read on the playout thread only.
  int64_t last_timestamp_us_ = 0;
};

// Mode 2: the receiver of the encoded units the external output node hands
// the stream's proxy; shows each to the stream's audio frame receiver.
class NBRReceivedEncodedAudioTap : public NBREncodedAudioReceiver {
 public:
  explicit NBRReceivedEncodedAudioTap(NBRAudioFrameReceiver* receiver)
      : receiver_(receiver) {}
  void on_encoded_audio(std::unique_ptr<NBRBuffer> buffer) override;

 private:
  NBRAudioFrameReceiver* const receiver_;
};

class NBRAudioReceivePipeline : public NBRPipeline,
                                public NBRReceivePipelineEndpoint {
 public:
  NBRAudioReceivePipeline(
      NBRNodeFactoryRegistry* registry,
      NBRGlobalContext* context,
      const std::string& name,
      NBRMessageManager* message_manager,
      std::shared_ptr<NBRAudioReceivePipelineConfig> config);
  ~NBRAudioReceivePipeline() override;

  // Message type 10: field 13 (bool) becomes output-stream option 30003.
  int32_t on_message(const NBRMessage& message) override;
  bool message_handler(const NBRMessage& message);
  void release_input_port_by_pipeline_id(uint32_t pipeline_id) override;
  bool link(NBRPipeline* other) override;
  void unlink(NBRPipeline* other) override;

  void prepare_ready();
  void release_null();

  NBRInputPort* create_receive_input_port() override;
  const NBRPipelineConfig& receive_config() const override { return *config_; }

  NBRAudioOutputStreamSink* sink() const { return sink_.get(); }
  NBRNode* packet_recovery() const { return packet_recovery_; }
  NBRNode* jitter_buffer() const { return jitter_buffer_; }

 private:
  NBRMessageFilter OwnFilter() const;

  std::shared_ptr<NBRAudioReceivePipelineConfig> config_;
  NBRNode* packet_recovery_ = nullptr;
  NBRNode* jitter_buffer_ = nullptr;
  std::unique_ptr<NBRAudioOutputStreamSink> sink_;
  // Mode 2 with an audio frame receiver: in the proxy's encoded receiver
  // slot until the pipeline goes.
  std::unique_ptr<NBRReceivedEncodedAudioTap> received_tap_;
  NBRAudioRecvSubpipelineContext* subpipeline_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_AUDIO_RECEIVE_PIPELINE_H_
