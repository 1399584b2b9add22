/*
 * Messages carried over the reliable message channel: a type name plus a
 * data text. Each message class turns its fields into that text and back.
 *   0 "MultiSliceStream"  NBRMultiSliceStreamValue
 *   1 "RSCP"              NBRStreamMetadataValue (demand report, received
 *                         only)
 *   2 "VideoChangeCodec"  NBRVideoChangeCodecValue
 * Parsing never throws. A demand report that is not valid JSON is refused; a
 * root other than an array is an empty report; members of another JSON kind
 * than expected read as 0 or empty text.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_RELIABLE_MESSAGE_VALUE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_RELIABLE_MESSAGE_VALUE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "media_engine/framework/nbr_message.h"

namespace nbr {

enum NBRReliableMessageType : int32_t {
  kReliableMultiSliceStream = 0,
  kReliableStreamMetadata = 1,
  kReliableVideoChangeCodec = 2,
};

extern const char kMultiSliceStreamTypeName[];  // "MultiSliceStream"
extern const char kStreamMetadataTypeName[];    // "RSCP"
extern const char kVideoChangeCodecTypeName[];  // "VideoChangeCodec"

class NBRReliableMessage {
 public:
  virtual ~NBRReliableMessage() = default;
  virtual int32_t type_id() const = 0;
  // The data text sent for this message.
  virtual std::string serialize() const = 0;
  // True when the received data text was accepted.
  virtual bool parse(const std::string& text) = 0;
};

// Shared form of the two boolean messages. serialize always sends "true":
// the decode node sends these messages with `flag` false and peers expect
// "true".
class NBRBoolReliableMessageValue : public NBRReliableMessage {
 public:
  std::string serialize() const override { return "true"; }
  // Exactly "true" or "false"; anything else is refused.
  bool parse(const std::string& text) override;

  bool flag = false;
};

class NBRMultiSliceStreamValue : public NBRBoolReliableMessageValue {
 public:
  int32_t type_id() const override { return kReliableMultiSliceStream; }
};

class NBRVideoChangeCodecValue : public NBRBoolReliableMessageValue {
 public:
  int32_t type_id() const override { return kReliableVideoChangeCodec; }
};

// The demand report: a JSON array of entries {"StreamIds": text,
// "Metadata": {"SubvideoIndex", "VideoIndex", "Subscribers",
// "VideoKbpsHist", "VideoFpsHist"}}. Each parse resets the bitmask; the
// first entry of a layer index gives that layer's values.
class NBRStreamMetadataValue : public NBRReliableMessage {
 public:
  int32_t type_id() const override { return kReliableStreamMetadata; }
  // This side never sends demand reports.
  std::string serialize() const override { return std::string(); }
  bool parse(const std::string& text) override;

  // On-demand bitmask: bit n for every entry with sub-stream index n < 32.
  uint32_t subvideo_mask = 0;
  std::string stream_id;
  std::map<uint32_t, int32_t> video_kbps;
  std::map<uint32_t, int32_t> video_fps;
  std::map<uint32_t, int32_t> video_subscribers;
};

// The value class of a type id, or null for unknown ids.
std::unique_ptr<NBRReliableMessage> CreateReliableMessageValue(int32_t type_id);

// Field key of the reliable message object in a node message.
constexpr int32_t kReliableMessageObjectField = 1030;

// Fills `out` for the reliable message path: its type and source node, field
// 3 = the pipeline id and field 1030 = the address of `value`, which the
// caller keeps alive while the message is dispatched (synchronously).
void MakeReliableMessageNodeMessage(NBRMessage* out,
                                    NBRReliableMessage* value,
                                    uint32_t pipeline_id,
                                    NBRNode* source,
                                    int32_t message_type);
// The object of field 1030; null when absent or not a pointer.
NBRReliableMessage* ReliableMessageObjectOf(const NBRMessage& message);

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_RELIABLE_MESSAGE_VALUE_H_
