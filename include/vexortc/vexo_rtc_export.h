// Export macro of the CorvaneRTC framework: the C exports and the public
// vexortc interfaces carry it; everything else stays hidden in the library.
#ifndef VEXORTC_VEXO_RTC_EXPORT_H_
#define VEXORTC_VEXO_RTC_EXPORT_H_

#define VEXO_RTC_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define VEXO_RTC_EXTERN_C extern "C"
#else
#define VEXO_RTC_EXTERN_C
#endif

#endif  // VEXORTC_VEXO_RTC_EXPORT_H_
