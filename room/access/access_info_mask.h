// Masking of access answers before any log line or telemetry event: node
// keys, certificate fingerprints, ICE credentials and KCP tokens become
// "***". The answer itself is never changed.
#ifndef ROOM_ACCESS_ACCESS_INFO_MASK_H_
#define ROOM_ACCESS_ACCESS_INFO_MASK_H_

#include <string>

namespace vexo {

// A JSON object text: the compact text of a masked copy followed by one line
// feed. Any other text is returned unchanged (nothing in it can be
// recognised as a key).
std::string MaskAccessInfo(const std::string& text);

}  // namespace vexo

#endif  // ROOM_ACCESS_ACCESS_INFO_MASK_H_
