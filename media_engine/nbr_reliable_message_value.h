/*
 * Values carried over the reliable-message channel: a type name plus a
 * text. Each value class turns its fact into that text and back.
 *   0 "MultiSliceStream"  NBRMultiSliceStreamValue
 *   1 "RSCP"              NBRStreamMetadataValue (received only)
 *   2 "VideoChangeCodec"  NBRVideoChangeCodecValue
 * Parsing never throws: a text that is not valid JSON (or whose root is not
 * an array) is refused; members of the wrong JSON type are logged and
 * skipped.
 */
#ifndef MEDIA_ENGINE_NBR_RELIABLE_MESSAGE_VALUE_H_
#define MEDIA_ENGINE_NBR_RELIABLE_MESSAGE_VALUE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "media_engine/nbr_message.h"

namespace nbr {

enum NBRReliableMessageType : int32_t {
  kReliableMultiSliceStream = 0,
  kReliableStreamMetadata = 1,
  kReliableVideoChangeCodec = 2,
};

extern const char kMultiSliceStreamTypeName[];  // "MultiSliceStream"
extern const char kStreamMetadataTypeName[];    // "RSCP"
extern const char kVideoChangeCodecTypeName[];  // "VideoChangeCodec"

class NBRReliableMessageValue {
 public:
  virtual ~NBRReliableMessageValue() = default;
  virtual int32_t type_id() const = 0;
  virtual std::string to_string() const = 0;
  // True when the received text was accepted.
  virtual bool from_string(const std::string& text) = 0;
};

// Shared form of the two boolean values. to_string always sends "true": the
// decode node sends these values with `flag` false and peers expect "true".
class NBRBoolReliableMessageValue : public NBRReliableMessageValue {
 public:
  std::string to_string() const override { return "true"; }
  // Exactly "true" or "false"; anything else is refused.
  bool from_string(const std::string& text) override;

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

class NBRStreamMetadataValue : public NBRReliableMessageValue {
 public:
  int32_t type_id() const override { return kReliableStreamMetadata; }
  // This side never sends metadata.
  std::string to_string() const override { return std::string(); }
  bool from_string(const std::string& text) override;

  uint32_t subvideo_mask = 0;
  std::string stream_id;
  std::map<uint32_t, int32_t> video_kbps;
  std::map<uint32_t, int32_t> video_fps;
  std::map<uint32_t, int32_t> video_subscribers;
};

// The value class of a type id, or null for unknown ids.
std::unique_ptr<NBRReliableMessageValue> CreateReliableMessageValue(
    int32_t type_id);

// Field key of the reliable message object in a node message.
constexpr int32_t kReliableMessageObjectField = 1030;

// Fills `out` for the reliable message path: its type and source node, field
// 3 = the pipeline id and field 1030 = the address of `value`, which the
// caller keeps alive while the message is dispatched (synchronously).
void MakeReliableMessageNodeMessage(NBRMessage* out,
                                    NBRReliableMessageValue* value,
                                    uint32_t pipeline_id,
                                    NBRNode* source,
                                    int32_t message_type);
// The object of field 1030; null when absent or not a pointer.
NBRReliableMessageValue* ReliableMessageObjectOf(const NBRMessage& message);

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_RELIABLE_MESSAGE_VALUE_H_
