#include "sdk/objc/vexo_rtc_objc_values.h"

#include <atomic>

namespace vexo {
namespace {

std::atomic<int64_t> objc_value_objects_alive{0};

}  // namespace

int64_t ObjcValueObjectsAlive() {
  return objc_value_objects_alive.load();
}

}  // namespace vexo

@implementation VexoRTCAudioFrame
@synthesize buffer = _buffer;
@synthesize samples = _samples;
@synthesize channel = _channel;
@synthesize sampleRate = _sampleRate;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  [_buffer release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRemoteStreamKey
@synthesize userId = _userId;
@synthesize roomId = _roomId;
@synthesize streamIndex = _streamIndex;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  [_userId release];
  [_roomId release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCFrameExtendedData
@synthesize frameType = _frameType;
@synthesize extendedData = _extendedData;
@synthesize extendedDataLen = _extendedDataLen;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  [_extendedData release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoDAREvuroFrame
@synthesize format = _format;
@synthesize contentType = _contentType;
@synthesize time = _time;
@synthesize stride = _stride;
@synthesize strideInPixels = _strideInPixels;
@synthesize width = _width;
@synthesize height = _height;
@synthesize textureBuf = _textureBuf;
@synthesize dataBuf = _dataBuf;
@synthesize cropLeft = _cropLeft;
@synthesize cropTop = _cropTop;
@synthesize cropRight = _cropRight;
@synthesize cropBottom = _cropBottom;
@synthesize rotation = _rotation;
@synthesize flip = _flip;
@synthesize cameraId = _cameraId;
@synthesize extendedData = _extendedData;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  [_dataBuf release];
  [_extendedData release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCEncodedVideoFrame
@synthesize codecType = _codecType;
@synthesize pictureType = _pictureType;
@synthesize timestampUs = _timestampUs;
@synthesize timestampDtsUs = _timestampDtsUs;
@synthesize width = _width;
@synthesize height = _height;
@synthesize rotation = _rotation;
@synthesize data = _data;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  [_data release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRectangle
@synthesize x = _x;
@synthesize y = _y;
@synthesize width = _width;
@synthesize height = _height;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCFaceDetectionResult
@synthesize detectResult = _detectResult;
@synthesize imageWidth = _imageWidth;
@synthesize imageHeight = _imageHeight;
@synthesize faces = _faces;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  [_faces release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCExpressionDetectInfo
@synthesize age = _age;
@synthesize boyProb = _boyProb;
@synthesize attractive = _attractive;
@synthesize happyScore = _happyScore;
@synthesize sadScore = _sadScore;
@synthesize angryScore = _angryScore;
@synthesize surpriseScore = _surpriseScore;
@synthesize arousal = _arousal;
@synthesize valence = _valence;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCExpressionDetectResult
@synthesize detectResult = _detectResult;
@synthesize faceCount = _faceCount;
@synthesize detectInfo = _detectInfo;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  [_detectInfo release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCAudioMixingConfig
@synthesize type = _type;
@synthesize playCount = _playCount;
@synthesize position = _position;
@synthesize callbackOnProgressInterval = _callbackOnProgressInterval;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation Position
@synthesize x = _x;
@synthesize y = _y;
@synthesize z = _z;

- (instancetype)init {
  if ((self = [super init]))
    vexo::objc_value_objects_alive.fetch_add(1);
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end
