#pragma once
// FFmpeg (libavformat, libavcodec, libavutil, libswresample) is opened the
// first time something is decoded, encoded or resampled, not when the
// library is loaded: with its codec and network dependencies it would cost
// more start-up time than the player's first window. Every call goes
// through the table below; the headers' inline helpers and macros need no
// entry. An entry point checks LoadFfmpeg() before it starts and fails with
// BASS_ERROR_NOTAVAIL when FFmpeg cannot be loaded.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "LazyLibrary.h"

#define BASS_FFMPEG_FUNCTIONS(X)                                                                              \
    /* libavutil */                                                                                           \
    X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_read) X(av_audio_fifo_size)                  \
    X(av_audio_fifo_write) X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) \
    X(av_dict_get) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_unref) X(av_freep)    \
    X(av_get_bytes_per_sample) X(av_log_set_level) X(av_malloc) X(av_rescale) X(av_rescale_q)                 \
    X(av_samples_alloc) X(av_samples_set_silence)                                                             \
    /* libswresample */                                                                                       \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)                      \
    /* libavcodec */                                                                                          \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) X(avcodec_alloc_context3) \
    X(avcodec_find_encoder_by_name) X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2)         \
    X(avcodec_parameters_from_context) X(avcodec_parameters_to_context) X(avcodec_receive_frame)             \
    X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet)                                    \
    /* libavformat */                                                                                         \
    X(av_find_best_stream) X(av_guess_format) X(av_interleaved_write_frame) X(av_probe_input_format2)         \
    X(av_read_frame) X(av_seek_frame) X(av_write_trailer) X(avformat_alloc_context)                           \
    X(avformat_alloc_output_context2) X(avformat_close_input) X(avformat_find_stream_info)                    \
    X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input) X(avformat_write_header)           \
    X(avio_alloc_context) X(avio_closep) X(avio_context_free) X(avio_flush) X(avio_open)

namespace bass {

struct FfmpegFunctions {
    BASS_FFMPEG_FUNCTIONS(LAZYLOAD_POINTER)
};

// Loads FFmpeg on the first call (and quietens its logging: damaged files
// would flood stderr). nullptr when it cannot be loaded; the reason is
// written to stderr once.
const FfmpegFunctions *LoadFfmpeg();

// The table, where LoadFfmpeg() has already succeeded: inside a decoder,
// an encoder or a resampler that exists.
inline const FfmpegFunctions &Ffmpeg() { return *LoadFfmpeg(); }

}  // namespace bass
