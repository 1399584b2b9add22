/*
 * Error lines of the signal-processing primitives and processors of
 * voice/dsp/: "[VexoVoice][<object>][::<function>] <message>" at error level
 * through the voice library's log entry. Creation refusals log every time
 * (creation is rare); per-frame refusals pass a flag of their own so that a
 * stream of bad frames logs once.
 */
#ifndef VOICE_DSP_DSP_LOG_H_
#define VOICE_DSP_DSP_LOG_H_

#include <atomic>

namespace nbr {

void LogDspError(const char* object,
                 const char* function,
                 const char* format,
                 ...) __attribute__((format(printf, 3, 4)));

// As LogDspError, only when `logged` was still false (it is set).
void LogDspErrorOnce(std::atomic<bool>* logged,
                     const char* object,
                     const char* function,
                     const char* format,
                     ...) __attribute__((format(printf, 4, 5)));

}  // namespace nbr

#endif  // VOICE_DSP_DSP_LOG_H_
