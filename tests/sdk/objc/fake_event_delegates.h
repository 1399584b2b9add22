// Fake delegates of the event bridges' tests. Each answers
// respondsToSelector: YES only for the selectors it was told to implement
// (all of its methods when told none) and records every call as one line
// "selector args"; a call of a selector it did not offer is recorded with
// the prefix "UNASKED ". The last call's first argument and last object
// argument are kept (the object retained) for closer looks. Safe to call
// from any thread.
#ifndef TESTS_SDK_OBJC_FAKE_EVENT_DELEGATES_H_
#define TESTS_SDK_OBJC_FAKE_EVENT_DELEGATES_H_

#import <Foundation/Foundation.h>

#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sdk/objc/vexo_rtc_event_delegates.h"

@interface VexoFakeEventDelegate : NSObject <VexoRTCMonitorDelegate> {
 @public
  std::mutex* _mutex;
  std::set<std::string>* _offered;
  std::vector<std::string>* _calls;
  id _lastFirst;   // Not retained: compared by address only.
  id _lastObject;  // Retained.
  BOOL _console;   // What isConsole answers.
}
// Offers only `selectors` (every method when empty).
- (instancetype)initOffering:(const std::vector<const char*>&)selectors;
- (std::vector<std::string>)calls;
// Records one call of `selector` (what every fake method does).
- (void)record:(SEL)selector
          args:(const std::string&)args
         first:(id)first
        object:(id)object;
- (void)clearCalls;
- (id)lastFirst;
// Retained and autoreleased.
- (id)lastObject;
@end

#endif  // TESTS_SDK_OBJC_FAKE_EVENT_DELEGATES_H_
