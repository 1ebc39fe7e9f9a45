#include "host/video/video_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "machine/audio_capture.h"

namespace host {

namespace {

constexpr int kIoBufferBytes = 1 << 16;
// Two seconds between key frames: a player seeks within that.
constexpr int kKeyFrameDistance = 2 * kVideoFramesPerSecond;
// For an encoder that takes any number of samples per frame.
constexpr int kVariableSoundFrame = 4096;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The staged file's descriptor as libavformat's output.
struct Descriptor {
  int fd = -1;
  int error_number = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteBytes(void* opaque, const uint8_t* bytes, int count) {
#else
int WriteBytes(void* opaque, uint8_t* bytes, int count) {
#endif
  auto* out = static_cast<Descriptor*>(opaque);
  int done = 0;
  while (done < count) {
    const ssize_t written = write(out->fd, bytes + done, static_cast<size_t>(count - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      out->error_number = written < 0 ? errno : ENOSPC;
      return AVERROR(out->error_number);
    }
    done += static_cast<int>(written);
  }
  return count;
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<Descriptor*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat status {};
    return fstat(out->fd, &status) == 0 ? status.st_size : AVERROR(errno);
  }
  const off_t position = lseek(out->fd, offset, whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : position;
}

// The sample format the encoder takes that keeps 16-bit samples best: 16-bit itself, else floats.
AVSampleFormat SoundFormatFor(const AVCodec& codec) {
  const AVSampleFormat preferred[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT};
  for (AVSampleFormat wanted : preferred) {
    for (const AVSampleFormat* offered = codec.sample_fmts;
         offered && *offered != AV_SAMPLE_FMT_NONE; ++offered) {
      if (*offered == wanted) return wanted;
    }
  }
  return AV_SAMPLE_FMT_NONE;
}

void SetEncoderOptions(const char* encoder, AVDictionary** options) {
  const std::string name = encoder;
  if (name == "libx264rgb") {
    av_dict_set(options, "preset", "ultrafast", 0);
    av_dict_set(options, "qp", "0", 0);
  } else if (name == "libx264") {
    // Measured on a 60 s disk run at 1280x960: "veryfast" costs about 25 s of CPU, "ultrafast"
    // with CABAC, deblocking and 8x8 transforms put back about 14 s, for a file about 1.5 times
    // as large. Scaled pixel art is flat areas and hard edges, which CRF 18 keeps clean.
    av_dict_set(options, "preset", "ultrafast", 0);
    av_dict_set(options, "x264-params", "cabac=1:deblock=1:8x8dct=1", 0);
    av_dict_set(options, "crf", "18", 0);
  } else if (name == "libvpx-vp9") {
    // Constant quality with VP9's realtime speed steps; a slower deadline costs many times more.
    av_dict_set(options, "deadline", "realtime", 0);
    av_dict_set(options, "cpu-used", "8", 0);
    av_dict_set(options, "crf", "30", 0);
    av_dict_set(options, "b", "0", 0);
    av_dict_set(options, "row-mt", "1", 0);
  }
}

}  // namespace

struct VideoWriter::Parts {
  Descriptor out;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* convert = nullptr;
  int sound_frame_size = 0;
  std::vector<int16_t> pending_sound;  // interleaved, fewer than one encoder frame's worth

  ~Parts() {
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&sound);
    av_frame_free(&picture);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_free_context(format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

VideoWriter::VideoWriter(files::StagedFile& file, const VideoSettings& settings)
    : file_(file), settings_(settings), parts_(std::make_unique<Parts>()) {}

VideoWriter::~VideoWriter() = default;

std::unique_ptr<VideoWriter> VideoWriter::Create(files::StagedFile& file, const VideoFormat& format,
                                                 const VideoSettings& settings,
                                                 std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  std::unique_ptr<VideoWriter> writer(new VideoWriter(file, settings));
  if (!writer->Open(format)) {
    *error = writer->failure_;
    return nullptr;
  }
  return writer;
}

bool VideoWriter::Fail(const std::string& what, int code) {
  if (failure_.empty()) {
    if (parts_->out.error_number != 0)
      failure_ = std::strerror(parts_->out.error_number);
    else
      failure_ = code == 0 ? what : what + ": " + AvError(code);
  }
  return false;
}

bool VideoWriter::Open(const VideoFormat& format) {
  Parts& p = *parts_;
  int code = avformat_alloc_output_context2(&p.format, nullptr, format.container, nullptr);
  if (code < 0) return Fail(std::string("this FFmpeg cannot write ") + format.container, code);
  p.out.fd = file_.descriptor();
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  p.io = buffer
             ? avio_alloc_context(buffer, kIoBufferBytes, 1, &p.out, nullptr, WriteBytes, SeekBytes)
             : nullptr;
  if (!p.io) {
    av_free(buffer);
    return Fail("out of memory", 0);
  }
  // A pipe or a device cannot be sought: the container is then written in one pass.
  const bool seekable = lseek(p.out.fd, 0, SEEK_CUR) >= 0;
  p.io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  p.format->pb = p.io;
  p.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  const bool global_header = (p.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  // The picture.
  const char* video_name = settings_.lossless ? "libx264rgb" : format.video_codec;
  if (settings_.lossless && std::string(format.video_codec) != "libx264")
    return Fail("a lossless video is H.264: its file's name ends in .mp4 or .mkv", 0);
  const AVCodec* video_codec = avcodec_find_encoder_by_name(video_name);
  if (!video_codec) return Fail(std::string("this FFmpeg has no ") + video_name + " encoder", 0);
  p.video = avcodec_alloc_context3(video_codec);
  if (!p.video) return Fail("out of memory", 0);
  p.video->width = settings_.size.width_px;
  p.video->height = settings_.size.height_px;
  p.video->time_base = {1, kVideoFramesPerSecond};
  p.video->framerate = {kVideoFramesPerSecond, 1};
  p.video->gop_size = kKeyFrameDistance;
  p.video->pix_fmt = settings_.lossless ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
  if (!settings_.lossless) {
    // Converted with BT.709's matrix into the video range, and labelled so.
    p.video->color_range = AVCOL_RANGE_MPEG;
    p.video->colorspace = AVCOL_SPC_BT709;
    p.video->color_primaries = AVCOL_PRI_BT709;
    p.video->color_trc = AVCOL_TRC_BT709;
  }
  if (global_header) p.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  SetEncoderOptions(video_name, &options);
  code = avcodec_open2(p.video, video_codec, &options);
  av_dict_free(&options);
  if (code < 0) return Fail(std::string("cannot start the ") + video_name + " encoder", code);
  p.video_stream = avformat_new_stream(p.format, nullptr);
  if (!p.video_stream) return Fail("out of memory", 0);
  p.video_stream->time_base = p.video->time_base;
  p.video_stream->avg_frame_rate = p.video->framerate;
  avcodec_parameters_from_context(p.video_stream->codecpar, p.video);

  // The sound.
  const AVCodec* audio_codec = avcodec_find_encoder_by_name(format.audio_codec);
  if (!audio_codec)
    return Fail(std::string("this FFmpeg has no ") + format.audio_codec + " encoder", 0);
  p.audio = avcodec_alloc_context3(audio_codec);
  if (!p.audio) return Fail("out of memory", 0);
  p.audio->sample_fmt = SoundFormatFor(*audio_codec);
  if (p.audio->sample_fmt == AV_SAMPLE_FMT_NONE)
    return Fail(std::string("the ") + format.audio_codec + " encoder takes no usable samples", 0);
  p.audio->sample_rate = static_cast<int>(machine::kHostSampleRateHz);
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&p.audio->ch_layout, &stereo);
  p.audio->time_base = {1, p.audio->sample_rate};
  if (std::string(format.audio_codec) == "aac") p.audio->bit_rate = 192000;
  if (std::string(format.audio_codec) == "libopus") p.audio->bit_rate = 160000;
  if (global_header) p.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  code = avcodec_open2(p.audio, audio_codec, nullptr);
  if (code < 0)
    return Fail(std::string("cannot start the ") + format.audio_codec + " encoder", code);
  p.audio_stream = avformat_new_stream(p.format, nullptr);
  if (!p.audio_stream) return Fail("out of memory", 0);
  p.audio_stream->time_base = p.audio->time_base;
  avcodec_parameters_from_context(p.audio_stream->codecpar, p.audio);
  const bool any_size = (audio_codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  p.sound_frame_size =
      any_size || p.audio->frame_size <= 0 ? kVariableSoundFrame : p.audio->frame_size;

  // Frames reused from one picture or block of sound to the next.
  p.picture = av_frame_alloc();
  p.sound = av_frame_alloc();
  p.packet = av_packet_alloc();
  if (!p.picture || !p.sound || !p.packet) return Fail("out of memory", 0);
  p.picture->format = p.video->pix_fmt;
  p.picture->width = p.video->width;
  p.picture->height = p.video->height;
  if ((code = av_frame_get_buffer(p.picture, 0)) < 0) return Fail("out of memory", code);
  p.sound->format = p.audio->sample_fmt;
  p.sound->sample_rate = p.audio->sample_rate;
  p.sound->nb_samples = p.sound_frame_size;
  av_channel_layout_copy(&p.sound->ch_layout, &stereo);
  if ((code = av_frame_get_buffer(p.sound, 0)) < 0) return Fail("out of memory", code);
  if (!settings_.lossless) {
    p.convert =
        sws_getContext(p.video->width, p.video->height, AV_PIX_FMT_RGB24, p.video->width,
                       p.video->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (!p.convert) return Fail("cannot convert the pictures to YUV", 0);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(p.convert, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }

  AVDictionary* muxer_options = nullptr;
  if (!seekable && std::string(format.container) == "mp4")
    av_dict_set(&muxer_options, "movflags", "frag_keyframe+empty_moov", 0);
  code = avformat_write_header(p.format, &muxer_options);
  av_dict_free(&muxer_options);
  if (code < 0) return Fail("cannot start the file", code);
  return true;
}

bool VideoWriter::AddPicture(const uint8_t* rgb) {
  if (!failure_.empty()) return false;
  Parts& p = *parts_;
  // The encoder may still hold the last picture: then this one gets a buffer of its own.
  const int code = av_frame_make_writable(p.picture);
  if (code < 0) return Fail("out of memory", code);
  const int row_bytes = settings_.size.width_px * 3;
  if (settings_.lossless) {
    for (int y = 0; y < settings_.size.height_px; ++y) {
      std::memcpy(p.picture->data[0] + static_cast<ptrdiff_t>(y) * p.picture->linesize[0],
                  rgb + static_cast<ptrdiff_t>(y) * row_bytes, static_cast<size_t>(row_bytes));
    }
  } else {
    const uint8_t* planes[1] = {rgb};
    const int strides[1] = {row_bytes};
    sws_scale(p.convert, planes, strides, 0, settings_.size.height_px, p.picture->data,
              p.picture->linesize);
  }
  return SendPicture();
}

bool VideoWriter::RepeatPicture() {
  if (!failure_.empty()) return false;
  if (pictures_ == 0) return Fail("no picture to repeat", 0);
  return SendPicture();
}

bool VideoWriter::SendPicture() {
  Parts& p = *parts_;
  p.picture->pts = pictures_++;
  const int code = avcodec_send_frame(p.video, p.picture);
  if (code < 0) return Fail("cannot encode a picture", code);
  return Drain(true);
}

bool VideoWriter::AddSound(const int16_t* frames, size_t frame_count) {
  if (!failure_.empty()) return false;
  Parts& p = *parts_;
  p.pending_sound.insert(p.pending_sound.end(), frames, frames + frame_count * 2);
  const size_t whole = static_cast<size_t>(p.sound_frame_size);
  while (p.pending_sound.size() >= whole * 2) {
    if (!EncodeSoundFrame(whole)) return false;
    p.pending_sound.erase(p.pending_sound.begin(),
                          p.pending_sound.begin() + static_cast<ptrdiff_t>(whole * 2));
  }
  return true;
}

bool VideoWriter::EncodeSoundFrame(size_t frame_count) {
  Parts& p = *parts_;
  int code = av_frame_make_writable(p.sound);
  if (code < 0) return Fail("out of memory", code);
  p.sound->nb_samples = static_cast<int>(frame_count);
  const int16_t* in = p.pending_sound.data();
  constexpr float kFullScale = 32768.0f;
  switch (p.audio->sample_fmt) {
    case AV_SAMPLE_FMT_S16:
      std::memcpy(p.sound->data[0], in, frame_count * 2 * sizeof(int16_t));
      break;
    case AV_SAMPLE_FMT_FLTP: {
      auto* left = reinterpret_cast<float*>(p.sound->data[0]);
      auto* right = reinterpret_cast<float*>(p.sound->data[1]);
      for (size_t i = 0; i < frame_count; ++i) {
        left[i] = in[i * 2] / kFullScale;
        right[i] = in[i * 2 + 1] / kFullScale;
      }
      break;
    }
    default: {
      auto* out = reinterpret_cast<float*>(p.sound->data[0]);
      for (size_t i = 0; i < frame_count * 2; ++i)
        out[i] = in[i] / kFullScale;
      break;
    }
  }
  p.sound->pts = sound_frames_;
  sound_frames_ += static_cast<int64_t>(frame_count);
  code = avcodec_send_frame(p.audio, p.sound);
  if (code < 0) return Fail("cannot encode the sound", code);
  return Drain(false);
}

bool VideoWriter::Drain(bool video) {
  Parts& p = *parts_;
  AVCodecContext* codec = video ? p.video : p.audio;
  AVStream* stream = video ? p.video_stream : p.audio_stream;
  for (;;) {
    int code = avcodec_receive_packet(codec, p.packet);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return Fail("cannot encode", code);
    av_packet_rescale_ts(p.packet, codec->time_base, stream->time_base);
    p.packet->stream_index = stream->index;
    code = av_interleaved_write_frame(p.format, p.packet);
    if (code < 0) return Fail("cannot write", code);
  }
}

bool VideoWriter::Close() {
  if (closed_) return failure_.empty();
  closed_ = true;
  if (!failure_.empty()) return false;
  Parts& p = *parts_;
  // The last sound, shorter than an encoder frame: as it is where the encoder takes a short
  // last frame, else filled with silence.
  const size_t left_over = p.pending_sound.size() / 2;
  if (left_over > 0) {
    const bool short_last =
        (p.audio->codec->capabilities &
         (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    const size_t count = short_last ? left_over : static_cast<size_t>(p.sound_frame_size);
    p.pending_sound.resize(count * 2, 0);
    if (!EncodeSoundFrame(count)) return false;
    sound_frames_ -= static_cast<int64_t>(count - left_over);
    p.pending_sound.clear();
  }
  for (bool video : {true, false}) {
    const int code = avcodec_send_frame(video ? p.video : p.audio, nullptr);
    if (code < 0) return Fail("cannot finish the encoding", code);
    if (!Drain(video)) return false;
  }
  int code = av_write_trailer(p.format);
  if (code < 0) return Fail("cannot finish the file", code);
  avio_flush(p.io);
  if (p.io->error < 0) return Fail("cannot write", p.io->error);
  return true;
}

std::optional<StagedVideo> OpenStagedVideo(const std::filesystem::path& file,
                                           const VideoSettings& settings, std::string* error) {
  const std::optional<VideoFormat> format = VideoFormatFor(file, error);
  if (!format) return std::nullopt;
  StagedVideo video;
  video.staged = files::StagedFile::Create(file, error);
  if (!video.staged) return std::nullopt;
  video.writer = VideoWriter::Create(*video.staged, *format, settings, error);
  if (!video.writer) {
    *error = "cannot write " + file.string() + ": " + *error;
    return std::nullopt;
  }
  return video;
}

}  // namespace host
