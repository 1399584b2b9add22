#include "voice/dsp/delay_line.h"

#include <stdint.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "voice/dsp/dsp_log.h"

namespace nbr {

DelayLine* delay_line_create(size_t channels, size_t max_delay) {
  // The rings hold channels x (max_delay + 1) floats; refuse sizes whose
  // product does not fit before asking the allocator.
  const size_t capacity = max_delay + 1;
  if (capacity == 0 ||
      (channels != 0 && capacity > SIZE_MAX / sizeof(float) / channels)) {
    LogDspError("DelayLine", "delay_line_create",
                "refused size, channels=%zu max_delay=%zu", channels,
                max_delay);
    return nullptr;
  }
  DelayLine* line = new (std::nothrow) DelayLine;
  if (line == nullptr) {
    LogDspError("DelayLine", "delay_line_create", "allocation failed");
    return nullptr;
  }
  try {
    line->rings.assign(channels * capacity, 0.0f);
  } catch (const std::exception&) {
    LogDspError("DelayLine", "delay_line_create",
                "allocation failed, channels=%zu max_delay=%zu", channels,
                max_delay);
    delete line;
    return nullptr;
  }
  line->channels = channels;
  line->capacity = capacity;
  return line;
}

void delay_line_free(DelayLine* line) {
  delete line;
}

void delay_line_process(DelayLine* line, float* const* channels, size_t n) {
  if (line == nullptr || n == 0) {
    return;
  }
  const size_t capacity = line->capacity;
  size_t write_pos = line->write_pos;
  size_t read_pos = line->read_pos;
  for (size_t c = 0; c < line->channels; ++c) {
    float* ring = line->rings.data() + c * capacity;
    float* x = channels[c];
    write_pos = line->write_pos;
    read_pos = line->read_pos;
    for (size_t i = 0; i < n; ++i) {
      ring[write_pos] = x[i];
      x[i] = ring[read_pos];
      if (++write_pos == capacity) {
        write_pos = 0;
      }
      if (++read_pos == capacity) {
        read_pos = 0;
      }
    }
  }
  if (line->channels == 0) {
    write_pos = (write_pos + n) % capacity;
    read_pos = (read_pos + n) % capacity;
  }
  line->write_pos = write_pos;
  line->read_pos = read_pos;
}

void delay_line_clear(DelayLine* line) {
  if (line != nullptr) {
    std::fill(line->rings.begin(), line->rings.end(), 0.0f);
  }
}

size_t delay_line_set_delay(DelayLine* line, size_t delay) {
  if (line == nullptr) {
    return 0;
  }
  delay = std::min(delay, line->capacity - 1);
  line->read_pos = (line->capacity + line->write_pos - delay) % line->capacity;
  return delay;
}

size_t delay_line_delay(const DelayLine* line) {
  if (line == nullptr) {
    return 0;
  }
  return (line->capacity + line->write_pos - line->read_pos) % line->capacity;
}

}  // namespace nbr
