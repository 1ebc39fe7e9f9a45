#pragma once
// --video, --video-size and --video-lossless, for the disk's runs and render.
#include <CLI/CLI.hpp>
#include <string>

#include "host/video/video_writer.h"

namespace host {

struct VideoOptions {
  std::string file;  // empty: no video
  std::string size = "1280x960";
  bool lossless = false;

  // `what` ends the --video help line: what the video shows.
  void AddTo(CLI::App& command, const std::string& what);
  // False with `error` set for a choice the file's format cannot take.
  bool Check(std::string* error) const;
  // The size has been checked by the option's own check.
  VideoSettings settings() const;
};

}  // namespace host
