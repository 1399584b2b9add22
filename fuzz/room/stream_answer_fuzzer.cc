// The stream answers of the signaling server as the publisher and the
// subscriber read them: the relayed SDP of publish and subscribe
// acknowledgements, the answer record made of it, and the source SSRCs the
// publisher reads from an SDP.
//
// Input: one octet choosing the reader; for 0 and 1 the acknowledgement body
// (publish, subscribe) follows, for 2 a media stream id up to the first line
// feed and then the SDP.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_message.h"
#include "room/streams/stream_publisher.h"

namespace {

bool ParseBody(const std::string& text, Json::Value* body) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), body, &errors) &&
         body->isObject();
}

template <typename Ack>
void ReadAck(const std::string& text) {
  Json::Value body;
  if (!ParseBody(text, &body))
    return;
  Ack ack;
  ack.Parse(body);
  const vexo::RemoteAnswer answer = vexo::ParseRemoteAnswer(ack.relayMessage);
  if (answer.sdp != ack.relayMessage.sdp ||
      answer.type != ack.relayMessage.type)
    __builtin_trap();
  // The relayed record writes and reads back as itself.
  vexo::SignalingSdp again;
  vexo::SignalingSdp::FromJson(&again,
                               vexo::SignalingSdp::ToJson(ack.relayMessage));
  if (again.sdp != ack.relayMessage.sdp ||
      again.sequenceId != ack.relayMessage.sequenceId)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      ReadAck<vexo::PublishAck>(text);
      break;
    case 1:
      ReadAck<vexo::SubscribeAck>(text);
      break;
    default: {
      const size_t split = text.find('\n');
      const std::string id = text.substr(0, split);
      const std::string sdp =
          split == std::string::npos ? std::string() : text.substr(split + 1);
      const vexo::SourceSsrcs ssrcs = vexo::ParsePublishSourceSsrcs(sdp, id);
      // Every SSRC chosen is one the SDP names (0 stands for none).
      for (uint32_t ssrc :
           {ssrcs.audio, ssrcs.audioRtx, ssrcs.video, ssrcs.videoRtx}) {
        if (ssrc != 0 && sdp.find(std::to_string(ssrc)) == std::string::npos)
          __builtin_trap();
      }
      if (ssrcs.sourceKind != "ssrc")
        __builtin_trap();
      vexo::SourceSsrcs::ToJson(ssrcs);
      break;
    }
  }
  return 0;
}
