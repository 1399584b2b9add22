/*
 * NBRReliableMessageChannel: the reliable message channel a media transport
 * offers. Texts sent on it arrive at the far end unaltered and in order; the
 * channel calls the receive handler on its own thread for every text it
 * receives.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_RELIABLE_MESSAGE_CHANNEL_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_RELIABLE_MESSAGE_CHANNEL_H_

#include <functional>
#include <string>

namespace nbr {

class NBRReliableMessageChannel {
 public:
  using Completion = std::function<void(bool sent)>;
  using ReceiveHandler = std::function<void(const std::string& text)>;

  virtual ~NBRReliableMessageChannel() = default;

  // Sends one text; `done` (may be empty) tells whether it went out.
  virtual void send(const std::string& text, Completion done) = 0;
  // Replaces the receive handler; an empty function unregisters.
  virtual void set_receive_handler(ReceiveHandler handler) = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_RELIABLE_MESSAGE_CHANNEL_H_
