#include "sdk/objc/ns_image.h"

#include <cstring>

@implementation NSImage

@synthesize size = _size;
@synthesize pixels = _pixels;
@synthesize byteOrder = _byteOrder;
@synthesize pixelsWide = _pixelsWide;
@synthesize pixelsHigh = _pixelsHigh;

- (instancetype)initWithPixels:(const uint8_t*)rows
                         width:(NSInteger)width
                        height:(NSInteger)height
                   bytesPerRow:(NSInteger)bytesPerRow
                     byteOrder:(VexoImageByteOrder)byteOrder {
  if (!rows || width <= 0 || height <= 0 || bytesPerRow < 4 * width) {
    [self release];
    return nil;
  }
  if ((self = [super init])) {
    const size_t row_octets = static_cast<size_t>(4 * width);
    NSMutableData* pixels =
        [[NSMutableData alloc] initWithLength:row_octets * height];
    uint8_t* destination = static_cast<uint8_t*>([pixels mutableBytes]);
    for (NSInteger row = 0; row < height; ++row) {
      memcpy(destination + row * row_octets, rows + row * bytesPerRow,
             row_octets);
    }
    _pixels = pixels;
    _size = CGSizeMake(static_cast<double>(width), static_cast<double>(height));
    _byteOrder = byteOrder;
    _pixelsWide = width;
    _pixelsHigh = height;
  }
  return self;
}

- (void)dealloc {
  [_pixels release];
  [super dealloc];
}

@end
