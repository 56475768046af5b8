// FFmpeg behind the movie player: probe, pictures, sound.
#include "platform/movie/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace ql::movie {

namespace {

// The buffer has the size FFmpeg defines for its messages, and av_strerror writes a generic text
// even for codes it doesn't know.
std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The libraries' own log would print to standard error past the game's log; their failures
// reach the game as return codes, logged once by the player.
void quietLibraries() {
  // The log level is global to the process, so it is set once, even when several threads open
  // files together.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// FFmpeg's free functions take the address of a pointer in order to null it. Here that is the
// by-value parameter, which is enough because the unique_ptr gives up its own copy.
struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

// With findStreams false, the packet-reading scan runs only if the header lacks a length or
// streams, which keeps probing cheap. Decoding passes true because codecs need complete stream
// parameters.
FormatPtr openFormat(const std::string& path, bool findStreams, std::string* error) {
  quietLibraries();
  AVFormatContext* raw = nullptr;
  if (const int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); r < 0) {
    if (error) *error = avError(r);
    return nullptr;
  }
  // Ownership starts here, so the early return below closes the input. When avformat_open_input
  // fails there is nothing to close.
  FormatPtr format(raw);
  if (findStreams || format->duration <= 0 || format->nb_streams == 0) {
    if (const int r = avformat_find_stream_info(format.get(), nullptr); r < 0) {
      if (error) *error = avError(r);
      return nullptr;
    }
  }
  return format;
}

// The decoder of a stream of the given type: its index, or -1 (and *error).
int openCodec(AVFormatContext* format, AVMediaType type, CodecPtr& codec, std::string* error) {
  const AVCodec* decoder = nullptr;
  // The two -1 arguments leave the stream choice to FFmpeg, with no wanted or related stream. A
  // negative result is itself an error code, hence the two error texts.
  const int index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) {
    if (error) *error = index < 0 ? avError(index) : "no decoder";
    return -1;
  }
  // The context goes straight into the caller's pointer, so on a later failure the caller's
  // CodecPtr still frees it.
  codec.reset(avcodec_alloc_context3(decoder));
  if (!codec) {
    if (error) *error = "out of memory";
    return -1;
  }
  // The stream's parameters have to be in the context before avcodec_open2, as decoders read their
  // setup data from it.
  avcodec_parameters_to_context(codec.get(), format->streams[index]->codecpar);
  if (const int r = avcodec_open2(codec.get(), decoder, nullptr); r < 0) {
    if (error) *error = avError(r);
    return -1;
  }
  return index;
}

// Receives the next frame of stream index, feeding packets as the decoder asks; false at the
// end of the stream or on a decoding error.
bool nextFrame(AVFormatContext* format, AVCodecContext* codec, int index, AVPacket* packet, AVFrame* frame,
               bool& flushed) {
  // Receiving comes before sending because one packet can yield several frames. EAGAIN means the
  // decoder wants input; other codes, end of stream included, finish the loop. The caller keeps
  // flushed between calls, since draining can spread over many of them.
  for (;;) {
    const int r = avcodec_receive_frame(codec, frame);
    if (r == 0) return true;
    if (r != AVERROR(EAGAIN) || flushed) return false;
    const int read = av_read_frame(format, packet);
    if (read < 0) {
      // A null packet switches the decoder to draining. The loop then goes on receiving until the
      // held frames are out, and flushed stops further reads.
      avcodec_send_packet(codec, nullptr);  // drain what the decoder still holds
      flushed = true;
      continue;
    }
    // The send result is not looked at, so a packet the decoder rejects is skipped and reading
    // goes on.
    if (packet->stream_index == index) avcodec_send_packet(codec, packet);
    // av_read_frame hands over a reference each time, so packets of other streams are released
    // too.
    av_packet_unref(packet);
  }
}

}  // namespace

namespace {
// Clears info first, so it can be called again after a deeper scan. streamLength becomes the
// longest stream in seconds: a duration of 90000 with time base 1/30000 gives 3. The first video
// stream supplies the size.
void readStreams(const AVFormatContext* format, MovieInfo& info, double& streamLength) {
  info = {};
  streamLength = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->duration > 0)
      streamLength = std::max(streamLength, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !info.hasVideo) {
      info.hasVideo = true;
      info.width = stream->codecpar->width;
      info.height = stream->codecpar->height;
    } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      info.hasAudio = true;
    }
  }
}
}  // namespace

// Tries the header alone first and scans packets only where something is missing. info may already
// be filled in when the result is false, so callers go by the return value.
bool probe(const std::string& path, MovieInfo& info, std::string* error) {
  FormatPtr format = openFormat(path, false, error);
  if (!format) return false;
  double streamLength = 0;
  readStreams(format.get(), info, streamLength);
  // Some containers leave the picture size to the stream's first packets.
  if (info.hasVideo && (info.width <= 0 || info.height <= 0)) {
    if (const int r = avformat_find_stream_info(format.get(), nullptr); r < 0) {
      if (error) *error = avError(r);
      return false;
    }
    readStreams(format.get(), info, streamLength);
  }
  // The container's length is in AV_TIME_BASE units, a million per second, so 2500000 gives 2.5.
  // An unknown length is negative and falls back to the longest stream.
  info.duration = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : streamLength;
  if (!info.hasVideo && !info.hasAudio) {
    if (error) *error = "no picture or sound stream";
    return false;
  }
  if (!(info.duration > 0)) {
    if (error) *error = "no length";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Pictures

struct PictureDecoder::State {
  // Members are destroyed in reverse order, so the codec goes before the format it was set up
  // from. The scaler is a raw pointer freed in the destructor, where null is allowed.
  FormatPtr format;
  CodecPtr codec;
  int index = -1;
  double timeBase = 0;
  FramePtr frame{av_frame_alloc()};
  PacketPtr packet{av_packet_alloc()};
  SwsContext* scaler = nullptr;
  bool flushed = false;
  bool pending = false;  // frame holds a decoded picture not yet shown
  // Set at the end or on a decoding error and not cleared again, so decodeNext stops touching the
  // file.
  bool ended = false;
  bool shownAny = false;
  double pendingAt = 0;
  ~State() { sws_freeContext(scaler); }
};

PictureDecoder::PictureDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined here, where State is a complete type, as unique_ptr needs that to delete it.
PictureDecoder::~PictureDecoder() = default;

std::unique_ptr<PictureDecoder> PictureDecoder::open(const std::string& path, std::string* error) {
  auto s = std::make_unique<State>();
  s->format = openFormat(path, true, error);
  if (!s->format) return nullptr;
  s->index = openCodec(s->format.get(), AVMEDIA_TYPE_VIDEO, s->codec, error);
  if (s->index < 0) return nullptr;
  if (s->codec->width <= 0 || s->codec->height <= 0) {
    if (error) *error = "picture without a size";
    return nullptr;
  }
  s->timeBase = av_q2d(s->format->streams[s->index]->time_base);
  return std::unique_ptr<PictureDecoder>(new PictureDecoder(std::move(s)));
}

int PictureDecoder::width() const { return s_->codec->width; }
int PictureDecoder::height() const { return s_->codec->height; }

// Overwrites the single frame buffer, so pictureAt calls it only when no picture is pending.
bool PictureDecoder::decodeNext() {
  if (s_->ended) return false;
  if (!nextFrame(s_->format.get(), s_->codec.get(), s_->index, s_->packet.get(), s_->frame.get(), s_->flushed)) {
    s_->ended = true;
    return false;
  }
  const std::int64_t pts = s_->frame->best_effort_timestamp;
  // Ticks times time base gives seconds: 512 at 1/12800 is 0.04. A frame without a time stamp
  // takes the previous frame's time and is due together with it.
  s_->pendingAt = pts == AV_NOPTS_VALUE ? s_->pendingAt : static_cast<double>(pts) * s_->timeBase;
  s_->pending = true;
  return true;
}

// Moves forward only, converting each due picture so that the latest remains in out. With pictures
// at 0, 0.04, 0.08 and 0.12 and t = 0.1, the first three are converted and the fourth stays
// pending for a later call. False means out was not changed; an earlier t does not rewind.
bool PictureDecoder::pictureAt(double t, Image& out) {
  bool changed = false;
  for (;;) {
    if (!s_->pending && !decodeNext()) break;
    // The first picture shows from the start, whatever its time stamp.
    if (s_->shownAny && s_->pendingAt > t) break;
    AVFrame* f = s_->frame.get();
    // The cached scaler is reused while size and pixel format stay the same and replaced when they
    // change, so a stream may switch format midway. Input and output sizes are equal; only the
    // pixel format is converted.
    s_->scaler = sws_getCachedContext(s_->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                      f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s_->scaler) break;
    out.width = f->width;
    out.height = f->height;
    out.rgba.resize(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height) * 4);
    std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
    // Rows are packed at four bytes a pixel, matching the resize above, while the source uses its
    // own linesize.
    int strides[4] = {f->width * 4, 0, 0, 0};
    sws_scale(s_->scaler, f->data, f->linesize, 0, f->height, planes, strides);
    s_->pending = false;
    s_->shownAny = true;
    changed = true;
  }
  return changed;
}

// ---------------------------------------------------------------------------------------------
// Sound

std::vector<float> decodeSound(const std::string& path, int rate, std::string* error, double maxSeconds, bool* cut) {
  std::vector<float> samples;
  // Cleared before anything can fail, so the early returns report no cut.
  if (cut) *cut = false;
  FormatPtr format = openFormat(path, true, error);
  if (!format) return samples;
  CodecPtr codec;
  const int index = openCodec(format.get(), AVMEDIA_TYPE_AUDIO, codec, error);
  if (index < 0) return samples;
  // Output is one channel of floats, so samples.size() / rate is the length in seconds.
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* resampler = nullptr;
  if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, rate, &codec->ch_layout, codec->sample_fmt,
                          codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(resampler) < 0) {
    swr_free(&resampler);
    if (error) *error = "sound cannot be converted";
    return samples;
  }
  // The cap in samples; the stated length (when within it) sizes the buffer once.
  const std::size_t most = static_cast<std::size_t>(std::clamp(maxSeconds, 0.0, 1e6) * rate);
  // One extra second leaves slack for an understated length. At rate 48000 a stated 2 seconds
  // reserves 144000 floats, or fewer if the cap is lower. This only saves reallocations; the loop
  // below sets the real size.
  if (format->duration > 0) {
    const double stated = static_cast<double>(format->duration) / AV_TIME_BASE;
    samples.reserve(std::min(most, static_cast<std::size_t>(std::min(stated + 1.0, 1e6) * rate)));
  }
  bool full = false;
  // Converts into the room left under the cap; what does not fit is dropped and ends the read.
  auto convert = [&](const std::uint8_t** in, int count, int want) {
    // The buffer grows by the upper estimate and then shrinks to what swr_convert delivered, or
    // back to at on an error. With most 100, at 90 and want 30, only 10 are requested and full
    // ends the loops.
    const std::size_t at = samples.size();
    if (at + static_cast<std::size_t>(want) > most) {
      want = static_cast<int>(most - at);
      full = true;
    }
    if (want <= 0) return 0;
    samples.resize(at + static_cast<std::size_t>(want));
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + at);
    const int got = swr_convert(resampler, &out, want, in, count);
    samples.resize(at + static_cast<std::size_t>(got > 0 ? got : 0));
    return got;
  };
  FramePtr frame(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  bool flushed = false;
  while (!full && nextFrame(format.get(), codec.get(), index, packet.get(), frame.get(), flushed)) {
    // An upper bound that includes samples still held from earlier frames, so the output has room
    // for them.
    const int room = swr_get_out_samples(resampler, frame->nb_samples);
    if (room <= 0) continue;
    // extended_data also reaches the planes of planar sound with more channels than data has
    // pointers for.
    convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples, room);
  }
  // What the resampler still holds.
  while (!full) {
    // Null input makes the resampler flush. The estimate can stay positive with nothing left to
    // give, so a conversion that yields no samples also ends the loop.
    const int pending = swr_get_out_samples(resampler, 0);
    if (pending <= 0 || convert(nullptr, 0, std::min(pending, 4096)) <= 0) break;
  }
  swr_free(&resampler);
  if (cut) *cut = full;
  return samples;
}

}  // namespace ql::movie
