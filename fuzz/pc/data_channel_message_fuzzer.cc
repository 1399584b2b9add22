// Data channel control messages from the network: the input is read as an
// OPEN and as an OPEN_ACK; a parsed OPEN is written again and must parse to
// the same label and configuration. The same octets then reach a data
// channel awaiting OPEN_ACK, as control and as data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/data_channel/data_channel.h"
#include "pc/data_channel/sctp_utils.h"

namespace {

class DataChannelFuzzProvider : public vexo::DataChannelProvider {
 public:
  bool SendData(const vexo::DataSendParams&,
                const rtc::CopyOnWriteBuffer&,
                vexo::DataSendResult*) override {
    return true;
  }
  bool ConnectDataChannel(vexo::DataChannel*) override { return true; }
  void DisconnectDataChannel(vexo::DataChannel*) override {}
  void AddSctpDataStream(int) override {}
  void RemoveSctpDataStream(int) override {}
  bool IsReadyToSend() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rtc::CopyOnWriteBuffer payload(data, size);
  vexo::IsOpenMessage(payload);
  vexo::ParseOpenAckMessage(payload);

  std::string label;
  vexo::DataChannelInit config;
  if (vexo::ParseOpenMessage(payload, &label, &config)) {
    rtc::CopyOnWriteBuffer written;
    if (!vexo::WriteOpenMessage(label, config, &written))
      abort();
    std::string label_again;
    vexo::DataChannelInit config_again;
    if (!vexo::ParseOpenMessage(written, &label_again, &config_again))
      abort();
    // Types the writer does not produce read as reliable; the writer maps
    // every parsed record onto one of its six types, whose reading is the
    // same record again.
    if (label_again != label || config_again.protocol != config.protocol ||
        config_again.ordered != config.ordered)
      abort();
    if (config.maxRetransmits >= 0 &&
        config_again.maxRetransmits != config.maxRetransmits)
      abort();
  }

  DataChannelFuzzProvider provider;
  vexo::DataChannelInit open_config;
  open_config.id = 1;
  rtc::scoped_refptr<vexo::DataChannel> channel = vexo::DataChannel::Create(
      &provider, vexo::DataChannelKind::kSctp, "fuzz", open_config);
  if (!channel)
    abort();
  channel->OnWritable(true);
  vexo::DataReceiveParams params;
  params.sid = 1;
  params.type = vexo::DataMessageType::kControl;
  channel->OnIncomingData(params, payload);
  params.type = vexo::DataMessageType::kBinary;
  channel->OnIncomingData(params, payload);
  channel->Close();
  return 0;
}
