// What the add-on asks of the platform: the default folder of its log and
// the conversion of raw 32-bit pictures (screen thumbnails, window icons)
// into PNG pictures written as base64 text.
#ifndef NODE_SUPPORT_SDKTOOL_H_
#define NODE_SUPPORT_SDKTOOL_H_

#include <stdint.h>

#include <string>

// The default log folder: the home folder (HOME, else the password
// database) followed by "/.vexortc/zolvan/electron". The folder is not
// created.
std::string getDocPath();

// Base64 PNG (one line) of `height` rows of `width` pixels whose octets lie
// in memory as blue, green, red, alpha, with premultiplied alpha (32-bit
// little-endian words, alpha first). Rows start every size / height octets,
// so a stride wider than 4 * width is honoured. The empty text for a null
// buffer, a width or height of 0 or less, or a size below
// height * 4 * width.
std::string argb2Image(const uint8_t* data,
                       uint32_t size,
                       int32_t width,
                       int32_t height);

// The same for pixels whose octets lie as red, green, blue, alpha, with
// premultiplied alpha (32-bit big-endian words, alpha last).
std::string rgba2Image(const uint8_t* data,
                       uint32_t size,
                       int32_t width,
                       int32_t height);

#endif  // NODE_SUPPORT_SDKTOOL_H_
