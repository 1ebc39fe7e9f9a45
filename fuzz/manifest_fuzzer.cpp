// A manifest from arbitrary bytes: read without fault, every problem on a line of its own, and
// every line of a problem shown safely once escaped; a manifest that reads writes back to text
// that reads to the same manifest.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"

#include "files/printable_text.h"
#include "host/datafile/manifest.h"

namespace {

using fuzz_support::Require;

bool SameManifest(const datafile::Manifest& a, const datafile::Manifest& b) {
  return a.items == b.items && a.titles == b.titles && a.hidden_song == b.hidden_song &&
         a.title == b.title && a.menu == b.menu && a.hidden_picture == b.hidden_picture &&
         a.sprites == b.sprites && a.title_stored == b.title_stored &&
         a.menu_stored == b.menu_stored && a.hidden_picture_stored == b.hidden_picture_stored &&
         a.titles_in_menu_picture == b.titles_in_menu_picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path scratch = fuzz_support::MakeScratchDir();
  const std::filesystem::path path = scratch / "manifest";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  datafile::Manifest manifest;
  std::string error;
  const bool read = datafile::ReadManifest(path, manifest, &error);
  const std::string shown = files::PrintableText(error);
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte >= 0x20 && byte != 0x7F, "a control character reaches the terminal");
  }
  if (!read) return 0;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << datafile::ManifestText(manifest);
  datafile::Manifest again;
  Require(datafile::ReadManifest(path, again, &error), "the written manifest does not read");
  Require(SameManifest(manifest, again), "the written manifest reads differently");
  return 0;
}
