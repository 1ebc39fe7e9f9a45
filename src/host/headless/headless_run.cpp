#include "host/headless/headless_run.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "files/input_file.h"
#include "files/interrupt_catch.h"
#include "files/printable_text.h"
#include "files/staged_file.h"
#include "host/console/text_echo.h"
#include "host/files/wav_writer.h"
#include "host/headless/key_script.h"
#include "host/headless/progress_line.h"
#include "host/headless/script_player.h"
#include "host/pc/disk_run.h"
#include "host/png/png_writer.h"
#include "host/video/video_recording.h"

namespace host {

namespace {

bool ReadScript(const std::string& path, KeyScript* script) {
  if (path.empty()) return true;
  std::vector<uint8_t> bytes;
  const files::InputRead read =
      files::ReadInputFile(path, {kLargestKeyScriptBytes, "a key script"}, bytes);
  if (!read.ok) {
    std::cerr << "harpsbells: cannot use the key script: " << read.error << "\n";
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::istringstream in{std::string(files::WithoutByteOrderMark(text))};
  bytes = {};
  std::string error;
  auto parsed = ParseKeyScript(in, &error);
  if (!parsed) {
    std::cerr << "harpsbells: " << files::PrintableText(path + ": " + error) << "\n";
    return false;
  }
  *script = std::move(*parsed);
  return true;
}

}  // namespace

int RunHeadless(const machine::MachineSettings& settings, const HeadlessOptions& options) {
  // Everything the command line names is checked before the run starts.
  KeyScript steps;
  if (!ReadScript(options.keys_file, &steps)) return 2;
  uint64_t end_clocks = machine::kNever;
  if (options.until_seconds) {
    const auto clocks = SecondsToClocks(*options.until_seconds);
    if (!clocks) {
      std::cerr << "harpsbells: --until wants emulated seconds, such as 12 or 2.5\n";
      return 2;
    }
    end_clocks = *clocks;
  }

  // A signal ends the run at once; the staged WAV (and any shot or configuration file being
  // written) is removed and the old files stay as they were.
  files::InterruptCatch interrupt(files::InterruptCatch::Stop::kAtOnce);
  DiskRun run(settings, options.level);
  TextEcho echo(stdout);
  echo.Follow(run.pc().console());
  std::unique_ptr<files::StagedFile> staged;
  std::unique_ptr<WavWriter> wav;
  bool write_failed = false;
  if (!options.wav_file.empty()) {
    std::string error;
    staged = files::StagedFile::Create(options.wav_file, &error);
    if (staged)
      wav = WavWriter::Create(staged->descriptor(), machine::kHostSampleRateHz, 2, &error);
    if (!wav) {
      std::cerr << "harpsbells: " << (staged ? "cannot write " + options.wav_file + ": " : "")
                << error << "\n";
      return 1;
    }
  }
  std::unique_ptr<VideoRecording> video;
  if (!options.video_file.empty()) {
    std::string error;
    video = VideoRecording::Start(run.pc(), options.video_file, options.video, &error);
    if (!video) {
      std::cerr << "harpsbells: " << error << "\n";
      return 1;
    }
  }
  if (wav || video) {
    // One conversion for both files, so that the video's sound is the WAV's to the bit.
    run.pc().audio().set_sink([&](const float* frames, size_t count) {
      const int16_t* samples = run.output().ToPcm16(frames, count);
      if (wav && !wav->Write(samples, count)) write_failed = true;
      if (video) video->Heard(samples, count);
    });
  }
  std::unique_ptr<ProgressLine> progress;
  if (video) progress = std::make_unique<ProgressLine>(run.pc(), end_clocks);
  const std::filesystem::path shots_dir = options.shots_dir;
  auto write_shot = [&shots_dir](const std::string& file, const machine::DisplayFrame& frame,
                                 std::string* error) {
    return WritePng(shots_dir / file, frame, error);
  };
  ScriptPlayer script(run.pc(), std::move(steps), write_shot, end_clocks);

  const int exit_code = run.Run();
  if (progress) progress->Finish();
  echo.Finish();
  run.pc().FlushAudio();
  if (video) {
    std::string error;
    if (!video->Finish(&error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return 1;
    }
  }
  if (run.output().clamped_samples() > 0) {
    std::cerr << "harpsbells: " << run.output().clamped_samples()
              << " samples of the sound lay past full scale and were clamped\n";
  }
  if (wav) {
    std::string error;
    const bool closed = wav->Close();
    if (write_failed || !closed) {
      std::cerr << "harpsbells: cannot write " << options.wav_file << ": "
                << (wav->failure().empty() ? "the disk refused it" : wav->failure()) << "\n";
      return 1;
    }
    if (!staged->Commit(&error)) {
      std::cerr << "harpsbells: " << error << "\n";
      return 1;
    }
  }
  if (!script.shot_error().empty()) {
    std::cerr << "harpsbells: " << script.shot_error() << "\n";
    return 1;
  }
  return exit_code;
}

}  // namespace host
