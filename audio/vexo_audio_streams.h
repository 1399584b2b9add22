/*
 * The audio engine's streams as the media pipelines use them: the input
 * stream (audio/engine/vae_input_stream_impl.h), the output stream
 * (audio/engine/vae_output_stream_impl.h) and the aux stream
 * (audio/engine/vae_aux_stream_impl.h).
 */
#ifndef AUDIO_VEXO_AUDIO_STREAMS_H_
#define AUDIO_VEXO_AUDIO_STREAMS_H_

#include "audio/engine/vae_aux_stream_impl.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/engine/vae_output_stream_impl.h"

#endif  // AUDIO_VEXO_AUDIO_STREAMS_H_
