#include "sdk/objc/vexo_rtc_objc_values.h"

#include <atomic>

namespace vexo {
namespace {

std::atomic<int64_t> objc_value_objects_alive{0};

}  // namespace

int64_t ObjcValueObjectsAlive() {
  return objc_value_objects_alive.load();
}

void CountObjcValueObject(int delta) {
  objc_value_objects_alive.fetch_add(delta);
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

@implementation VexoRTCAudioFormat
@synthesize sampleRate = _sampleRate;
@synthesize channel = _channel;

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

@implementation VexoDAREvuroFrameInfo
@synthesize width = _width;
@synthesize height = _height;
@synthesize rotation = _rotation;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCUser
@synthesize userId = _userId;
@synthesize metaData = _metaData;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_userId release];
  [_metaData release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCUserInfo
@synthesize userId = _userId;
@synthesize extraInfo = _extraInfo;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_userId release];
  [_extraInfo release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCSysStats
@synthesize cpu_cores = _cpu_cores;
@synthesize cpu_app_usage = _cpu_app_usage;
@synthesize cpu_total_usage = _cpu_total_usage;
@synthesize memory_usage = _memory_usage;
@synthesize full_memory = _full_memory;
@synthesize total_memory_usage = _total_memory_usage;
@synthesize free_memory = _free_memory;
@synthesize memory_ratio = _memory_ratio;
@synthesize total_memory_ratio = _total_memory_ratio;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCSourceWantedData
@synthesize width = _width;
@synthesize height = _height;
@synthesize frameRate = _frameRate;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRecordingInfo
@synthesize filePath = _filePath;
@synthesize codecType = _codecType;
@synthesize width = _width;
@synthesize height = _height;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_filePath release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRecordingProgress
@synthesize duration = _duration;
@synthesize fileSize = _fileSize;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCAudioPropertiesInfo
@synthesize linearVolume = _linearVolume;
@synthesize nonlinearVolume = _nonlinearVolume;
@synthesize vad = _vad;
@synthesize spectrum = _spectrum;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_spectrum release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCLocalAudioPropertiesInfo
@synthesize streamIndex = _streamIndex;
@synthesize audioPropertiesInfo = _audioPropertiesInfo;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_audioPropertiesInfo release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRemoteAudioPropertiesInfo
@synthesize streamKey = _streamKey;
@synthesize audioPropertiesInfo = _audioPropertiesInfo;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_streamKey release];
  [_audioPropertiesInfo release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCAudioVolumeInfo
@synthesize uid = _uid;
@synthesize linearVolume = _linearVolume;
@synthesize nonlinearVolume = _nonlinearVolume;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_uid release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRoomStats
@synthesize duration = _duration;
@synthesize txBytes = _txBytes;
@synthesize rxBytes = _rxBytes;
@synthesize txKbitrate = _txKbitrate;
@synthesize rxKbitrate = _rxKbitrate;
@synthesize txAudioKBitrate = _txAudioKBitrate;
@synthesize rxAudioKBitrate = _rxAudioKBitrate;
@synthesize txVideoKBitrate = _txVideoKBitrate;
@synthesize rxVideoKBitrate = _rxVideoKBitrate;
@synthesize txScreenKBitrate = _txScreenKBitrate;
@synthesize rxScreenKBitrate = _rxScreenKBitrate;
@synthesize userCount = _userCount;
@synthesize txLostrate = _txLostrate;
@synthesize rxLostrate = _rxLostrate;
@synthesize rtt = _rtt;
@synthesize txJitter = _txJitter;
@synthesize rxJitter = _rxJitter;
@synthesize tx_cellular_kbitrate = _tx_cellular_kbitrate;
@synthesize rx_cellular_kbitrate = _rx_cellular_kbitrate;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCLocalAudioStats
@synthesize audioLossRate = _audioLossRate;
@synthesize sentKBitrate = _sentKBitrate;
@synthesize recordSampleRate = _recordSampleRate;
@synthesize statsInterval = _statsInterval;
@synthesize rtt = _rtt;
@synthesize numChannels = _numChannels;
@synthesize sentSampleRate = _sentSampleRate;
@synthesize jitter = _jitter;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCLocalVideoStats
@synthesize sentKBitrate = _sentKBitrate;
@synthesize inputFrameRate = _inputFrameRate;
@synthesize sentFrameRate = _sentFrameRate;
@synthesize encoderOutputFrameRate = _encoderOutputFrameRate;
@synthesize rendererOutputFrameRate = _rendererOutputFrameRate;
@synthesize statsInterval = _statsInterval;
@synthesize videoLossRate = _videoLossRate;
@synthesize rtt = _rtt;
@synthesize encodedBitrate = _encodedBitrate;
@synthesize encodedFrameWidth = _encodedFrameWidth;
@synthesize encodedFrameHeight = _encodedFrameHeight;
@synthesize encodedFrameCount = _encodedFrameCount;
@synthesize codecType = _codecType;
@synthesize isScreen = _isScreen;
@synthesize jitter = _jitter;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCLocalStreamStats
@synthesize is_screen = _is_screen;
@synthesize tx_quality = _tx_quality;
@synthesize rx_quality = _rx_quality;
@synthesize audio_stats = _audio_stats;
@synthesize video_stats = _video_stats;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_audio_stats release];
  [_video_stats release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRemoteAudioStats
@synthesize audioLossRate = _audioLossRate;
@synthesize receivedKBitrate = _receivedKBitrate;
@synthesize e2eDelay = _e2eDelay;
@synthesize rtt = _rtt;
@synthesize total_rtt = _total_rtt;
@synthesize stallCount = _stallCount;
@synthesize stallDuration = _stallDuration;
@synthesize playoutSampleRate = _playoutSampleRate;
@synthesize statsInterval = _statsInterval;
@synthesize quality = _quality;
@synthesize jitterBufferDelay = _jitterBufferDelay;
@synthesize numChannels = _numChannels;
@synthesize receivedSampleRate = _receivedSampleRate;
@synthesize frozenRate = _frozenRate;
@synthesize concealedSamples = _concealedSamples;
@synthesize concealmentEvent = _concealmentEvent;
@synthesize decSampleRate = _decSampleRate;
@synthesize decDuration = _decDuration;
@synthesize jitter = _jitter;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRemoteVideoStats
@synthesize width = _width;
@synthesize height = _height;
@synthesize videoLossRate = _videoLossRate;
@synthesize receivedKBitrate = _receivedKBitrate;
@synthesize decoderOutputFrameRate = _decoderOutputFrameRate;
@synthesize renderOutputFrameRate = _renderOutputFrameRate;
@synthesize receivedFrameRate = _receivedFrameRate;
@synthesize stallCount = _stallCount;
@synthesize stallDuration = _stallDuration;
@synthesize e2eDelay = _e2eDelay;
@synthesize isScreen = _isScreen;
@synthesize statsInterval = _statsInterval;
@synthesize rtt = _rtt;
@synthesize frozenRate = _frozenRate;
@synthesize codecType = _codecType;
@synthesize jitter = _jitter;
@synthesize videoIndex = _videoIndex;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRemoteStreamStats
@synthesize uid = _uid;
@synthesize is_screen = _is_screen;
@synthesize tx_quality = _tx_quality;
@synthesize rx_quality = _rx_quality;
@synthesize audio_stats = _audio_stats;
@synthesize video_stats = _video_stats;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_uid release];
  [_audio_stats release];
  [_video_stats release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCRemoteStreamSwitchEvent
@synthesize uid = _uid;
@synthesize isScreen = _isScreen;
@synthesize beforeVideoIndex = _beforeVideoIndex;
@synthesize afterVideoIndex = _afterVideoIndex;
@synthesize beforeVideoEnabled = _beforeVideoEnabled;
@synthesize afterVideoEnabled = _afterVideoEnabled;
@synthesize reason = _reason;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_uid release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoDAREvuroSolution
@synthesize videoSize = _videoSize;
@synthesize frameRate = _frameRate;
@synthesize maxKbps = _maxKbps;
@synthesize encoderPreference = _encoderPreference;

- (instancetype)init {
  if ((self = [super init])) {
    _encoderPreference = 1;
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

- (NSString*)description {
  return
      [NSString stringWithFormat:
                    @"width: %.0f, height: %.0f, frameRate: %zd, maxKbps: %zd",
                    _videoSize.width, _videoSize.height, _frameRate, _maxKbps];
}

- (BOOL)isValid {
  return _maxKbps > 0 && _frameRate > 0 && _videoSize.width > 0 &&
         _videoSize.height > 0;
}

@end

@implementation VexoRTCStreamEx
@synthesize userId = _userId;
@synthesize isScreen = _isScreen;
@synthesize hasAudio = _hasAudio;
@synthesize hasVideo = _hasVideo;
@synthesize videoStreamDescriptions = _videoStreamDescriptions;
@synthesize maxVideoStreamDescription = _maxVideoStreamDescription;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_userId release];
  [_videoStreamDescriptions release];
  [_maxVideoStreamDescription release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCSubscribeConfig
@synthesize isScreen = _isScreen;
@synthesize subscribeVideo = _subscribeVideo;
@synthesize subscribeAudio = _subscribeAudio;
@synthesize videoIndex = _videoIndex;
@synthesize svcLayer = _svcLayer;
@synthesize width = _width;
@synthesize height = _height;
@synthesize subVideoIndex = _subVideoIndex;
@synthesize framerate = _framerate;

- (instancetype)init {
  if ((self = [super init])) {
    _subVideoIndex = -1;
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation VexoRTCNetworkQualityStats
@synthesize uid = _uid;
@synthesize lossRatio = _lossRatio;
@synthesize rtt = _rtt;
@synthesize totalBandwidth = _totalBandwidth;
@synthesize txQuality = _txQuality;
@synthesize rxQuality = _rxQuality;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_uid release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation ForwardStreamStateInfo
@synthesize roomId = _roomId;
@synthesize state = _state;
@synthesize error = _error;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_roomId release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end

@implementation ForwardStreamEventInfo
@synthesize roomId = _roomId;
@synthesize event = _event;

- (instancetype)init {
  if ((self = [super init])) {
    vexo::objc_value_objects_alive.fetch_add(1);
  }
  return self;
}

- (void)dealloc {
  [_roomId release];
  vexo::objc_value_objects_alive.fetch_sub(1);
  [super dealloc];
}

@end
