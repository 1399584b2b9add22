// Which fields of the stream information message (StreamsInfoMessage, the
// body of the media-statistics event, event key 44) the server's field
// filter may leave out. The filter is asked only about fields numbered 1006
// and higher; a few of those (the computed total delay 1007, 1015, 1021,
// 1022, 1049 to 1058 and 1112) are always copied, and so is every field
// below 1006.
#ifndef RTC_UTIL_LOGSDK_STREAMS_INFO_FIELD_FILTER_H_
#define RTC_UTIL_LOGSDK_STREAMS_INFO_FIELD_FILTER_H_

namespace vexo {

// The event key whose body is the stream information message.
constexpr int kStreamsInfoEventKey = 44;

// The lowest field number that the field filter is asked about.
constexpr int kStreamsInfoFirstFilteredField = 1006;

// True when the writer asks the field filter whether `field_number` of the
// stream information message is disabled before copying it; false for the
// fields that are always copied.
constexpr bool StreamsInfoFieldAsksFilter(int field_number) {
  if (field_number < kStreamsInfoFirstFilteredField)
    return false;
  if (field_number == 1007 || field_number == 1015 || field_number == 1021 ||
      field_number == 1022 || field_number == 1112)
    return false;
  if (field_number >= 1049 && field_number <= 1058)
    return false;
  return true;
}

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_STREAMS_INFO_FIELD_FILTER_H_
