// The installed Objective-C header include/vexortc/objc/VexoRTCEngineKit.h
// declares the framework's classes again, without their internals: this
// file sees only that header (as an application does) and checks against
// the classes the framework registers that every method it declares exists
// with the same types, so a call an application compiles reaches the method
// it meant.
#import "vexortc/objc/VexoRTCEngineKit.h"

#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <string>
#include <vector>

// Adopts the header's method protocol, which registers it with the runtime
// (GCC's runtime answers for registered protocols only); it implements
// nothing.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wprotocol"
@interface VexoPublicHeaderProbe : NSObject <VexoRTCEngineKitMethods>
@end
@implementation VexoPublicHeaderProbe
@end
#pragma clang diagnostic pop

// A delegate of every method of the header's VexoRTCEngineDelegate.
@interface VexoPublicHeaderDelegate : NSObject <VexoRTCEngineDelegate>
@end
@implementation VexoPublicHeaderDelegate
- (void)rtcEngine:(VexoRTCEngineKit*)engine onWarning:(NSInteger)warningCode {
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine onError:(NSInteger)errorCode {
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    connectionChangedToState:(NSInteger)state {
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onRoomStateChanged:(NSString*)roomId
               withUid:(NSString*)uid
                 state:(NSInteger)state
             extraInfo:(NSString*)extraInfo {
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
     onUserJoined:(VexoRTCUserInfo*)userInfo
          elapsed:(NSInteger)elapsed {
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
      onUserLeave:(NSString*)uid
           reason:(NSUInteger)reason {
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onLeaveRoomWithStats:(VexoRTCRoomStats*)stats {
}
@end

namespace {

// The probe's registered protocol named `name`, or nil.
Protocol* RegisteredProtocol(const char* name) {
  unsigned int count = 0;
  Protocol** list =
      class_copyProtocolList([VexoPublicHeaderProbe class], &count);
  Protocol* found = nil;
  for (unsigned int i = 0; i < count; ++i) {
    if (std::string(protocol_getName(list[i])) == name)
      found = list[i];
  }
  free(list);
  return found;
}

// A type encoding without the frame offsets and sizes, which say nothing
// about the types.
std::string TypesOnly(const char* encoding) {
  std::string types;
  for (const char* c = encoding ? encoding : ""; *c; ++c) {
    if (*c < '0' || *c > '9')
      types += *c;
  }
  return types;
}

// Every method of `protocol` (required or optional, instance or class) is
// one of `cls` with the same types; false when `protocol` has none.
void ExpectImplementedWithTheirTypes(Protocol* protocol, Class cls) {
  ASSERT_NE(protocol, nil);
  ASSERT_NE(cls, Nil);
  int checked = 0;
  for (BOOL required : {YES, NO}) {
    for (BOOL instance : {YES, NO}) {
      unsigned int count = 0;
      struct objc_method_description* methods =
          protocol_copyMethodDescriptionList(protocol, required, instance,
                                             &count);
      for (unsigned int i = 0; i < count; ++i) {
        const char* name = sel_getName(methods[i].name);
        Method method = instance ? class_getInstanceMethod(cls, methods[i].name)
                                 : class_getClassMethod(cls, methods[i].name);
        ++checked;
        if (!method) {
          ADD_FAILURE() << class_getName(cls) << " has no "
                        << (instance ? "-" : "+") << name;
          continue;
        }
        EXPECT_EQ(TypesOnly(methods[i].types),
                  TypesOnly(method_getTypeEncoding(method)))
            << (instance ? "-" : "+") << name;
      }
      free(methods);
    }
  }
  EXPECT_GT(checked, 0) << protocol_getName(protocol);
}

TEST(PublicObjcHeaderTest, KitMethodsExistWithTheHeadersTypes) {
  ExpectImplementedWithTheirTypes(RegisteredProtocol("VexoRTCEngineKitMethods"),
                                  objc_getClass("VexoRTCEngineKit"));
}

// The kit forwards each delegate method (it adopts the protocol itself), so
// its methods carry the types the framework sends the delegate; an
// application's delegate compiled against the header has the header's
// (the runtime lists no optional protocol methods, so a delegate of the
// header's methods stands for them).
TEST(PublicObjcHeaderTest, DelegateMethodsHaveTheFrameworksTypes) {
  Class kit = objc_getClass("VexoRTCEngineKit");
  unsigned int count = 0;
  Method* methods =
      class_copyMethodList([VexoPublicHeaderDelegate class], &count);
  EXPECT_EQ(count, 7u);
  for (unsigned int i = 0; i < count; ++i) {
    SEL selector = method_getName(methods[i]);
    Method framework = class_getInstanceMethod(kit, selector);
    if (!framework) {
      ADD_FAILURE() << "no -" << sel_getName(selector);
      continue;
    }
    EXPECT_EQ(TypesOnly(method_getTypeEncoding(methods[i])),
              TypesOnly(method_getTypeEncoding(framework)))
        << "-" << sel_getName(selector);
  }
  free(methods);
}

// The value classes: the header's properties are the classes' accessors,
// and the header's instance variables are the classes' (same names, types
// and order), so the instances an application allocates have their size.
TEST(PublicObjcHeaderTest, ValueClassesMatchTheHeader) {
  struct Case {
    Class cls;
    const char* ivars;
    std::vector<const char*> selectors;
  } cases[] = {
      {[VexoRTCUserInfo class],
       "_userId @\"NSString\" _extraInfo @\"NSString\" ",
       {"userId", "setUserId:", "extraInfo", "setExtraInfo:"}},
      {[VexoRTCAudioFrame class],
       "_buffer @\"NSData\" _samples i _channel q _sampleRate q ",
       {"buffer", "setBuffer:", "samples", "setSamples:", "channel",
        "setChannel:", "sampleRate", "setSampleRate:"}},
  };
  for (const Case& c : cases) {
    unsigned int count = 0;
    Ivar* ivars = class_copyIvarList(c.cls, &count);
    std::string text;
    for (unsigned int i = 0; i < count; ++i) {
      text += std::string(ivar_getName(ivars[i])) + " " +
              ivar_getTypeEncoding(ivars[i]) + " ";
    }
    free(ivars);
    EXPECT_EQ(text, c.ivars) << class_getName(c.cls);
    for (const char* selector : c.selectors) {
      EXPECT_TRUE([c.cls instancesRespondToSelector:sel_registerName(selector)])
          << class_getName(c.cls) << " " << selector;
    }
  }
  // A frame made and filled through the header's declarations.
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  VexoRTCAudioFrame* frame = [[[VexoRTCAudioFrame alloc] init] autorelease];
  frame.samples = 480;
  frame.sampleRate = 48000;
  EXPECT_EQ(frame.samples, 480);
  EXPECT_EQ(frame.sampleRate, 48000);
  [pool drain];
}

}  // namespace
