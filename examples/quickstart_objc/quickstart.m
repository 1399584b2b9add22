// The smallest complete call of an Objective-C application of CorvaneRTC:
// an engine kit that knows the service, a delegate printing the room and
// connection states, a join, one second of a tone pushed as external audio,
// a leave and the engine's destruction.
//
// Usage: quickstart_objc HOST:PORT [CA_FILE]
// HOST:PORT is the service's HTTPS address; CA_FILE, when the service's
// certificate is not signed by an authority the system trusts, is the CA
// certificate that signed it (PEM).
#import <Foundation/Foundation.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#import "vexortc/objc/VexoRTCEngineKit.h"

// The delegate's methods run on the engine's callback thread, never on the
// main thread: they only print and store the join's answer.
@interface QuickstartDelegate : NSObject <VexoRTCEngineDelegate> {
 @public
  NSCondition* _condition;
  BOOL _answered;
  BOOL _left;
  NSInteger _joinState;
}
@end

@implementation QuickstartDelegate
- (instancetype)init {
  if ((self = [super init]))
    _condition = [[NSCondition alloc] init];
  return self;
}
- (void)dealloc {
  [_condition release];
  [super dealloc];
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onRoomStateChanged:(NSString*)roomId
               withUid:(NSString*)uid
                 state:(NSInteger)state
             extraInfo:(NSString*)extraInfo {
  printf("room %s user %s state %ld %s\n", [roomId UTF8String],
         [uid UTF8String], (long)state,
         extraInfo ? [extraInfo UTF8String] : "");
  fflush(stdout);
  [_condition lock];
  _joinState = state;
  _answered = YES;
  [_condition broadcast];
  [_condition unlock];
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    connectionChangedToState:(NSInteger)state {
  printf("connection state %ld\n", (long)state);
  fflush(stdout);
}
// Engine errors, such as -1085 when the service's certificate is not
// trusted; +getErrorDescription: tells what to do.
- (void)rtcEngine:(VexoRTCEngineKit*)engine onError:(NSInteger)errorCode {
  printf("error %ld: %s\n", (long)errorCode,
         [[VexoRTCEngineKit getErrorDescription:errorCode] UTF8String]);
  fflush(stdout);
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onLeaveRoomWithStats:(VexoRTCRoomStats*)stats {
  [_condition lock];
  _left = YES;
  [_condition broadcast];
  [_condition unlock];
}
// The join's answer: 0 joined, an error code otherwise; -1 when none came
// within `seconds`.
- (NSInteger)waitForJoin:(NSTimeInterval)seconds {
  NSDate* deadline = [NSDate dateWithTimeIntervalSinceNow:seconds];
  [_condition lock];
  while (!_answered && [_condition waitUntilDate:deadline]) {
  }
  NSInteger state = _answered ? _joinState : -1;
  [_condition unlock];
  return state;
}
// Waits up to `seconds` for the leave's event.
- (BOOL)waitForLeave:(NSTimeInterval)seconds {
  NSDate* deadline = [NSDate dateWithTimeIntervalSinceNow:seconds];
  [_condition lock];
  while (!_left && [_condition waitUntilDate:deadline]) {
  }
  BOOL left = _left;
  [_condition unlock];
  return left;
}
@end

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: quickstart_objc HOST:PORT [CA_FILE]\n");
    return 2;
  }
  // No automatic reference counting on this runtime: a pool collects the
  // autoreleased objects, and what alloc made is released below.
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  // 1. The engine's HTTPS requests verify the service through OpenSSL's
  //    default trust store; a private CA is added with SSL_CERT_FILE.
  if (argc > 2)
    setenv("SSL_CERT_FILE", argv[2], 1);
  // 2. One kit with its own engine; the parameters name the service's
  //    configuration and access hosts.
  NSString* host = [NSString stringWithUTF8String:argv[1]];
  NSDictionary* parameters =
      [NSDictionary dictionaryWithObjectsAndKeys:[NSArray arrayWithObject:host],
                                                 @"config_hosts",
                                                 [NSArray arrayWithObject:host],
                                                 @"access_hosts", nil];
  QuickstartDelegate* delegate = [[QuickstartDelegate alloc] init];
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] initWithAppId:@"quickstart"
                                                         delegate:delegate
                                                       parameters:parameters];
  printf("CorvaneRTC %s\n", [[VexoRTCEngineKit getSdkVersion] UTF8String]);
  // 3. The application pushes its own audio instead of a microphone
  //    (0 is the external source).
  [kit setAudioSourceType:0];
  // 4. Join the room "quickstart" as user "alice". The token comes from the
  //    application's server; the local test service accepts this one.
  VexoRTCUserInfo* user = [[[VexoRTCUserInfo alloc] init] autorelease];
  user.userId = @"alice";
  NSString* token = [kit getDefaultTokenWithAppid:@"quickstart"
                                      ChannelName:@"quickstart"
                                           UserID:@"alice"];
  NSInteger result = [kit joinRoomByKey:token
                                 roomId:@"quickstart"
                            roomProfile:0
                               userInfo:user];
  if (result == 0)
    result = [delegate waitForJoin:30];
  if (result == 0) {
    // 5. Publish and push one second of a 440 Hz tone in 10 ms frames.
    [kit publish];
    int16_t samples[480];
    int taken = 0;
    for (int block = 0; block < 100; ++block) {
      NSAutoreleasePool* frame_pool = [[NSAutoreleasePool alloc] init];
      for (int i = 0; i < 480; ++i)
        samples[i] =
            (int16_t)(8000 * sin(2 * M_PI * 440 * (block * 480 + i) / 48000.0));
      VexoRTCAudioFrame* frame = [[[VexoRTCAudioFrame alloc] init] autorelease];
      frame.buffer = [NSData dataWithBytes:samples length:sizeof(samples)];
      frame.samples = 480;
      frame.channel = 1;
      frame.sampleRate = 48000;
      if ([kit pushExternalAudioFrame:frame] == 0)
        ++taken;
      [frame_pool drain];
      usleep(10000);
    }
    printf("pushed 100 frames, %d taken\n", taken);
    // 6. Leave the room; the delegate hears of it.
    [kit leaveRoom];
    [delegate waitForLeave:10];
    printf("left the room\n");
  } else {
    fprintf(stderr, "the join failed: %ld (%s)\n", (long)result,
            [[VexoRTCEngineKit getErrorDescription:result] UTF8String]);
  }
  // 7. Destroy the engine (not from inside a delegate call); no event
  //    arrives after this returns. Then release what alloc made.
  [kit destroyEngine];
  [kit release];
  [delegate release];
  [pool drain];
  return result == 0 ? 0 : 1;
}
