// What the SCTP stack hands the data channel transport: notifications
// (association changes, stream resets with their stream lists) and message
// pieces with a payload protocol id. The first octet chooses a notification
// or a data piece (and whether it ends its message), the next four the
// payload protocol id; the rest is the notification or piece itself. Every
// read must stay within the octets given, whatever the lengths inside claim.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <usrsctp.h>

#include "base/rtc/copy_on_write_buffer.h"
#include "pc/data_channel/sctp_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No thread and no DTLS transport: nothing is sent, events only.
  static vexo::UsrsctpTransport* transport = [] {
    auto* t = new vexo::UsrsctpTransport(nullptr, nullptr);
    for (int sid = 0; sid < 8; ++sid)
      t->OpenStream(sid);
    return t;
  }();
  if (size < 5)
    return 0;
  const int flags =
      (data[0] & 1 ? MSG_NOTIFICATION : 0) | (data[0] & 2 ? MSG_EOR : 0);
  const uint32_t ppid = static_cast<uint32_t>(data[1]) << 24 |
                        static_cast<uint32_t>(data[2]) << 16 |
                        static_cast<uint32_t>(data[3]) << 8 | data[4];
  const uint16_t sid = static_cast<uint16_t>(data[0] >> 2);
  transport->OnInboundData_n(sid, ppid, flags,
                             rtc::CopyOnWriteBuffer(data + 5, size - 5));
  // Streams closed by a reset come back for the next input.
  for (int s = 0; s < 8; ++s)
    transport->OpenStream(s);
  return 0;
}
