// Feeds one received reliable message text to an observer; the (type, data)
// pair it yields is handed to every message class's parser, as the node
// would for a registered type.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "media_engine/framework/nbr_reliable_message_value.h"
#include "media_engine/transport/nbr_reliable_message_observer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nbr::NBRReliableMessageObserver observer;
  observer.set_handler([](const std::string&, const std::string& text) {
    for (int32_t id = 0; id < 3; ++id) {
      auto message = nbr::CreateReliableMessageValue(id);
      if (message)
        message->parse(text);
    }
  });
  const std::string text(reinterpret_cast<const char*>(data), size);
  observer.receive(text);
  // The raw input as a demand report too, so the fuzzer need not learn the
  // outer object first.
  nbr::NBRStreamMetadataValue report;
  report.parse(text);
  return 0;
}
