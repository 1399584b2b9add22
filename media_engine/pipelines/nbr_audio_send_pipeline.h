/*
 * NBRAudioSendPipeline (type 4): one published audio stream from the audio
 * engine's input stream (or, in mode 2, the external input node "AESI")
 * through the packetizer "NPP", the optional payload encryption "NEnc" and
 * the FEC generator "NFG" to the shared network transport pipeline.
 *
 * NBRAudioInputStreamSink is installed on the input stream and turns every
 * encoded frame into an encoded-audio buffer; it runs on the audio engine's
 * delivering thread and reads the encoder parameters without a lock. The
 * codec-fallback request is an atomic flag set elsewhere and cleared here.
 * Construction, link, unlink and the hooks run on the track's thread.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_AUDIO_SEND_PIPELINE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_AUDIO_SEND_PIPELINE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/media/vae_audio_types.h"
#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace nbr {

class NBRAudioSendPipeline;
class NBRAudioSendSubpipelineContext;
class NBRNetworkContext;
struct NBRAudioEncoderParams;
struct NBRNegotiatedCodec;

// Selects the audio codec of a send stream again from the codec list of its
// send context and writes the choice into the send context's encoder
// parameters and the network context. The media engine installs the
// engine configuration's selection (NBRInstallAudioCodecSelector) when it
// is initialised; without one a fallback request is logged and dropped.
using NBRAudioCodecSelector =
    std::function<void(NBRGlobalContext* context,
                       NBRAudioSendSubpipelineContext* send_context,
                       NBRNetworkContext* network_context)>;
void NBRSetAudioCodecSelector(NBRAudioCodecSelector selector);
// Installs select_audio_codec with the global context's audio send
// settings and the send context's description codecs.
void NBRInstallAudioCodecSelector();

// The format the encoder parameters ask for (20 ms frames, both bitrates
// from the parameters).
VaeAudioFormat NBRDesiredAudioFormat(const NBRAudioEncoderParams& params);

class NBRAudioInputStreamSink : public VexoAudioInputStreamSink {
 public:
  NBRAudioInputStreamSink(NBRAudioSendPipeline* pipeline,
                          NBRAudioSendSubpipelineContext* subpipeline,
                          NBRGlobalContext* global,
                          NBRNetworkContext* network);
  ~NBRAudioInputStreamSink() override;

  int32_t on_push_audio_buffer(VexoAudioInputStream* stream,
                               const VaeAudioBuffer& buffer) override;

  NBROutputPort* output_port() { return &output_port_; }
  uint32_t rejected_count() const { return rejected_.load(); }
  uint32_t allocation_failures() const { return alloc_failures_.load(); }

  // Frames (20 ms each: 5 s) for which the highest reported loss is held as
  // the encoder's expected loss before a lower report replaces it.
  static constexpr int32_t kHeldLossFrames = 250;

 private:
  NBRAudioSendPipeline* const pipeline_;
  NBRAudioSendSubpipelineContext* const subpipeline_;
  NBRGlobalContext* const global_;
  NBRNetworkContext* const network_;
  NBROutputPort output_port_;
  std::atomic<uint32_t> rejected_{0};
  std::atomic<uint32_t> alloc_failures_{0};
  // The expected loss from the far end's reports: the highest report, held
  // for kHeldLossFrames frames, and the value last written into the
  // stream's option 10009 (its default is 0). Touched only on the thread
  // that delivers the frames.
  int32_t held_loss_ = 0;
  int32_t frames_since_held_ = 0;
  int32_t written_loss_ = 0;
};

// Stands in the sink slot of the stream's proxy in front of the external
// input node: each unit the node takes is shown to the stream's audio frame
// receiver as sent. The node empties the slot when it goes, so no push
// reaches the tap after that.
class NBRSentEncodedAudioTap : public NBREncodedAudioPushSink {
 public:
  NBRSentEncodedAudioTap(NBREncodedAudioPushSink* node,
                         NBRAudioFrameReceiver* receiver)
      : node_(node), receiver_(receiver) {}
  int32_t kind() const override { return node_->kind(); }
  int32_t push(std::unique_ptr<NBRBuffer> buffer) override;

 private:
  NBREncodedAudioPushSink* const node_;
  NBRAudioFrameReceiver* const receiver_;
};

class NBRAudioSendPipeline : public NBRPipeline {
 public:
  NBRAudioSendPipeline(NBRNodeFactoryRegistry* registry,
                       NBRGlobalContext* context,
                       const std::string& name,
                       NBRMessageManager* message_manager,
                       std::shared_ptr<NBRAudioSendPipelineConfig> config);
  ~NBRAudioSendPipeline() override;

  void release_output_port_by_pipeline_id(uint32_t pipeline_id) override;
  // Accepts only the network transport pipeline.
  bool link(NBRPipeline* other) override;
  void unlink(NBRPipeline* other) override;

  // Hooks the audio send track calls before kReady and before kNull.
  void prepare_ready();
  void release_null();

  NBRAudioInputStreamSink* sink() const { return sink_.get(); }
  NBRNode* packetizer() const { return packetizer_; }
  NBRNode* fec_generator() const { return fec_generator_; }
  const NBRAudioSendPipelineConfig& config() const { return *config_; }

 private:
  void ConfigureInputStream();

  std::shared_ptr<NBRAudioSendPipelineConfig> config_;
  NBRNode* packetizer_ = nullptr;
  NBRNode* fec_generator_ = nullptr;
  std::unique_ptr<NBRAudioInputStreamSink> sink_;
  // Mode 2 with an audio frame receiver; outlives the input node.
  std::unique_ptr<NBRSentEncodedAudioTap> sent_tap_;
  std::shared_ptr<VexoAudioInputStream> input_stream_;
  NBRAudioSendSubpipelineContext* subpipeline_ = nullptr;
  NBRNetworkContext* network_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_AUDIO_SEND_PIPELINE_H_
