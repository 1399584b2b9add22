#include "media_engine/net/encryption/nbr_net_encryption_node.h"

#include <limits.h>
#include <string.h>

#include <utility>
#include <vector>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/net/encryption/nbr_net_aes_encryption_interface.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/video/nbr_video_stream_helper.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace nbr {
namespace nbr_net_encryption_node {

bool EnStartsWithStartCode(const NBRCpuMemory& block) {
  const uint8_t* d = block.data();
  const size_t n = block.size();
  if (!d)
    return false;
  return (n >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1) ||
         (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1);
}

// A CPU copy of `size` octets at `data`; null when allocation fails.
std::shared_ptr<NBRCpuMemory> EnCopy(const uint8_t* data, size_t size) {
  auto copy = std::make_shared<NBRCpuMemory>(size);
  if (size > 0 && (!copy->mutable_data() || !copy->append(data, size)))
    return nullptr;
  return copy;
}

}  // namespace nbr_net_encryption_node

namespace ennode = nbr_net_encryption_node;

NBRNetEncryptionNode::NBRNetEncryptionNode(
    NBRNodeFactory* factory,
    const NBRNetEncryptionSettings& settings)
    : NBRNode(factory),
      encrypt_(settings.encrypt),
      clock_(settings.clock ? settings.clock
                            : std::make_shared<NbrSteadyClock>()) {
  const std::vector<uint8_t> key(settings.key.begin(), settings.key.end());
  processor_ = CreateEncryptionProcessor(
      settings.encryption_type, key, settings.encrypt, settings.custom_handler);
}

NBRNetEncryptionNode::~NBRNetEncryptionNode() = default;

int32_t NBRNetEncryptionNode::on_state_change(int32_t /*from*/, int32_t to) {
  if (to != kReady)
    return 0;
  NBRGlobalContext* context = NodePipelineContext(this);
  if (!context)
    return 1;
  statistics_ = pipeline()
                    ? context->find_network_statistics(
                          static_cast<uint32_t>(pipeline()->pipeline_id()))
                    : nullptr;
  return 0;
}

std::shared_ptr<NBRCpuMemory> NBRNetEncryptionNode::Run(
    const std::shared_ptr<NBRCpuMemory>& in) {
  return encrypt_ ? processor_->Encrypt(in) : processor_->Decrypt(in);
}

std::unique_ptr<NBRBuffer> NBRNetEncryptionNode::Process(
    std::unique_ptr<NBRBuffer> buffer) {
  if (!buffer)
    return nullptr;
  const int64_t start_ns = clock_->NowNs();
  if (buffer->kind() == kEncodedVideo) {
    // The cipher works on CPU memory: a stream memory's payload is copied
    // into one first.
    buffer = CloneMediaUnitStreamBuffers(std::move(buffer)).release();
    if (!buffer || buffer->memories().empty() || !buffer->memory(0) ||
        !buffer->memory(0)->as_cpu_memory()) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "encryption: video frame without a bitstream block dropped";
      return nullptr;
    }
    std::shared_ptr<NBRMemory>& block = buffer->memory_ref(0);
    std::shared_ptr<NBRCpuMemory> input(block, block->as_cpu_memory());
    std::shared_ptr<NBRCpuMemory> output = Run(input);
    if (!output)
      return nullptr;
    block = output;
    if (encrypt_) {
      buffer->encoded_video_info()->encrypted = 1;
    } else if (output != input && ennode::EnStartsWithStartCode(*output)) {
      // The clear bitstream is Annex B again: a stream memory with its NAL
      // units listed.
      NBREncodedVideoUnit clear(std::move(buffer));
      buffer = MakeStreamMemoryMediaUnit(&clear);
      if (!buffer)
        return nullptr;
    }
  } else if (buffer->kind() == kRtpPacket) {
    NBRNetRtpPacket packet(std::move(buffer));
    if (!packet.valid())
      return nullptr;
    // The payload region alone; header and extensions stay clear.
    std::shared_ptr<NBRCpuMemory> input =
        ennode::EnCopy(packet.payload(), packet.payload_size());
    if (!input) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "encryption: payload copy failed";
      return nullptr;
    }
    std::shared_ptr<NBRCpuMemory> output = Run(input);
    if (!output)
      return nullptr;
    if (output != input && !packet.SetPayloadMemory(output)) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "encryption: payload of " << output->size()
          << " octets does not fit the packet, dropped";
      return nullptr;
    }
    buffer = packet.Release();
  } else {
    return nullptr;
  }
  if (statistics_) {
    const int64_t elapsed_ms = (clock_->NowNs() - start_ns) / 1000000;
    statistics_->recovery.encryption_time_ms.Update(
        static_cast<int32_t>(elapsed_ms > INT_MAX ? INT_MAX : elapsed_ms));
  }
  return buffer;
}

int32_t NBRNetEncryptionNode::on_push(NBRInputPort* /*port*/,
                                      std::unique_ptr<NBRBuffer>& buffer) {
  if (state() != kPlaying) {
    buffer.reset();
    return kEncryptionDropped;
  }
  NBROutputPort* output = first_output_port();
  if (processor_) {
    buffer = Process(std::move(buffer));
    if (!buffer)
      return kEncryptionDropped;
  }
  if (!output) {
    buffer.reset();
    return kTransferNotCarried;
  }
  return output->push(buffer);
}

int32_t NBRNetEncryptionNode::on_pull(NBROutputPort* /*port*/,
                                      std::unique_ptr<NBRBuffer>& out,
                                      const NBRPullRequest& request) {
  NBRInputPort* input = first_input_port();
  if (!input)
    return kTransferNotCarried;
  const int32_t result = input->pull(out, request);
  if (processor_ && out) {
    out = Process(std::move(out));
    if (!out)
      return kEncryptionDropped;
  }
  return result;
}

int32_t NBRNetEncryptionNode::on_push_batch(NBRInputPort* port,
                                            NBRBufferBatch& batch) {
  int32_t first_error = 0;
  for (auto& buffer : batch) {
    const int32_t result = on_push(port, buffer);
    if (result != 0 && first_error == 0)
      first_error = result;
  }
  batch.clear();
  return first_error;
}

NBRCustomEncryptionAdapter::NBRCustomEncryptionAdapter(
    std::string stream_id,
    vexortc::IEncryptHandler* handler,
    bool video)
    : stream_id_(std::move(stream_id)), handler_(handler), video_(video) {}

std::shared_ptr<NBRCpuMemory> NBRCustomEncryptionAdapter::Encrypt(
    const std::shared_ptr<NBRCpuMemory>& input) {
  return Call(input, true);
}

std::shared_ptr<NBRCpuMemory> NBRCustomEncryptionAdapter::Decrypt(
    const std::shared_ptr<NBRCpuMemory>& input) {
  return Call(input, false);
}

std::shared_ptr<NBRCpuMemory> NBRCustomEncryptionAdapter::Call(
    const std::shared_ptr<NBRCpuMemory>& in,
    bool encrypt) {
  if (!handler_ || !in || in->size() > INT_MAX - kCustomEncryptionSlack)
    return nullptr;
  const size_t capacity = in->size() + kCustomEncryptionSlack;
  auto out = std::make_shared<NBRCpuMemory>(capacity);
  if (!out->mutable_data())
    return nullptr;
  static const uint8_t kNoOctets[1] = {0};
  const uint8_t* data = in->data() ? in->data() : kNoOctets;
  const int size = static_cast<int>(in->size());
  const int written =
      encrypt ? handler_->onEncryptRawData(data, size, out->mutable_data(),
                                           static_cast<int>(capacity))
              : handler_->onDecryptRawData(data, size, out->mutable_data(),
                                           static_cast<int>(capacity));
  if (written <= 0 || static_cast<size_t>(written) > capacity)
    return nullptr;
  out->set_size(static_cast<uint64_t>(written));
  return out;
}

std::shared_ptr<NBREncryptionProcessor> NBRCustomEncryptionAdapter::ForTrack(
    int32_t track_kind,
    const std::string& stream_id,
    vexortc::IEncryptHandler* handler) {
  if (!handler || track_kind < 0 || track_kind > 3)
    return nullptr;
  return std::make_shared<NBRCustomEncryptionAdapter>(stream_id, handler,
                                                      track_kind >= 2);
}

void InstallEncryptionNodeFactories() {
  NBRInstallNodeFactoryMaker("net_encryption", [] {
    return std::make_unique<NBRNetEncryptionNodeFactory>();
  });
}

}  // namespace nbr
