/*
 * NBRReliableMessageObserver: one per transport, around the transport's
 * reliable message channel. It turns outgoing (type name, data) pairs into
 * the wire text, a JSON object {"data": ..., "type": ...} in styled form,
 * and received wire texts back into pairs for its handler.
 *
 * The handler is set once (by the reliable message node at its first link)
 * and is called on the channel's thread.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_RELIABLE_MESSAGE_OBSERVER_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_RELIABLE_MESSAGE_OBSERVER_H_

#include <functional>
#include <mutex>
#include <string>

#include "media_engine/transport/nbr_reliable_message_channel.h"

namespace nbr {

class NBRReliableMessageObserver {
 public:
  using Handler =
      std::function<void(const std::string& type, const std::string& data)>;

  // Registers with `channel` (not owned, may be null) to receive its texts.
  explicit NBRReliableMessageObserver(
      NBRReliableMessageChannel* channel = nullptr);
  // Unregisters from the channel before the handler goes away.
  virtual ~NBRReliableMessageObserver();

  NBRReliableMessageObserver(const NBRReliableMessageObserver&) = delete;
  NBRReliableMessageObserver& operator=(const NBRReliableMessageObserver&) =
      delete;

  void set_handler(Handler handler);
  bool has_handler() const;

  // False without a channel; otherwise hands the wire text to the channel.
  bool send(const std::string& type, const std::string& data);
  // Parses one wire text and passes (type, data) to the handler.
  void receive(const std::string& text);

  // The wire text of one message: styled JSON, members in name order, three
  // spaces of indentation, a line feed after the closing brace.
  static std::string BuildWireText(const std::string& type,
                                   const std::string& data);

 private:
  NBRReliableMessageChannel* channel_;
  mutable std::mutex handler_mutex_;
  Handler handler_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_RELIABLE_MESSAGE_OBSERVER_H_
