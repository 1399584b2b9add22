#ifndef BASE_RTC_REF_COUNTED_OBJECT_H_
#define BASE_RTC_REF_COUNTED_OBJECT_H_

#include <utility>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"

namespace rtc {

// A new counted `T` held by a scoped_refptr:
//   scoped_refptr<Foo> foo = make_ref_counted<Foo>(args...);
template <typename T, typename... Args>
scoped_refptr<T> make_ref_counted(Args&&... args) {
  return scoped_refptr<T>(new RefCountedObject<T>(std::forward<Args>(args)...));
}

}  // namespace rtc

#endif  // BASE_RTC_REF_COUNTED_OBJECT_H_
