// NSImage for the Objective-C API on this platform, which has no AppKit: a
// picture's size in points (one point per pixel) and its own copy of the
// pixels, 8 bits per component with premultiplied alpha, in the byte order
// it was made with. An image made with -init is empty (size 0 by 0, no
// pixels).
#ifndef SDK_OBJC_NS_IMAGE_H_
#define SDK_OBJC_NS_IMAGE_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

#include "sdk/objc/core_graphics.h"

// The order of the four octets of a pixel in memory.
typedef NS_ENUM(NSInteger, VexoImageByteOrder) {
  VexoImageByteOrderBGRA = 0,  // blue, green, red, alpha
  VexoImageByteOrderRGBA = 1,  // red, green, blue, alpha
};

@interface NSImage : NSObject {
  CGSize _size;
  NSData* _pixels;
  VexoImageByteOrder _byteOrder;
  NSInteger _pixelsWide;
  NSInteger _pixelsHigh;
}
// An image of `width` by `height` pixels whose rows are copied from
// `rows`, `bytes_per_row` octets apart (at least 4 x width); nil for a
// size not above 0, a null pointer or rows shorter than 4 x width.
- (instancetype)initWithPixels:(const uint8_t*)rows
                         width:(NSInteger)width
                        height:(NSInteger)height
                   bytesPerRow:(NSInteger)bytesPerRow
                     byteOrder:(VexoImageByteOrder)byteOrder;
// The size in points (0 by 0 for an empty image).
@property(nonatomic, readonly) CGSize size;
// The pixels, tightly packed (4 x width octets per row, top row first);
// nil for an empty image.
@property(nonatomic, readonly) NSData* pixels;
@property(nonatomic, readonly) VexoImageByteOrder byteOrder;
@property(nonatomic, readonly) NSInteger pixelsWide;
@property(nonatomic, readonly) NSInteger pixelsHigh;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_NS_IMAGE_H_
