#include "host/datafile/data_file.h"

#include <algorithm>
#include <system_error>

#include "host/datafile/indexed_png.h"
#include "host/datafile/layout.h"
#include "host/datafile/module_length.h"
#include "host/datafile/pictures.h"
#include "host/datafile/run_length.h"
#include "host/datafile/song_check.h"
#include "host/files/input_file.h"
#include "host/files/staged_file.h"

namespace datafile {

namespace {

PackOutcome Refusal(std::string message) {
  PackOutcome outcome;
  outcome.refused = true;
  outcome.error = std::move(message);
  return outcome;
}

PackOutcome Failure(std::string message) {
  PackOutcome outcome;
  outcome.error = std::move(message);
  return outcome;
}

std::string ItemName(int item) {
  return "item " + std::to_string(item);
}

struct StoredPicture {
  const PictureKind* kind;
  std::filesystem::path Manifest::*png;
  std::filesystem::path Manifest::*stored;
  const char* file_stem;  // for unpack
};

const StoredPicture kPictures[] = {
    {&kTitlePicture, &Manifest::title, &Manifest::title_stored, "title"},
    {&kMenuPicture, &Manifest::menu, &Manifest::menu_stored, "menu"},
    {&kHiddenPicture, &Manifest::hidden_picture, &Manifest::hidden_picture_stored, "hidden"},
};

bool SameImage(const IndexedImage& a, const IndexedImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels && a.rgb == b.rgb;
}

// The picture's stored bytes: kept from the data file it came from while the PNG still shows
// them (another packer may have packed its runs differently), else packed from the PNG.
bool PictureBytes(const StoredPicture& picture, const Manifest& manifest,
                  std::vector<uint8_t>& stored, PackOutcome& outcome) {
  const std::filesystem::path& png = manifest.*picture.png;
  IndexedImage image;
  std::string error;
  if (!ReadIndexedPng(png, image, &error)) {
    outcome = Failure(error);
    return false;
  }
  const std::filesystem::path& kept = manifest.*picture.stored;
  if (!kept.empty()) {
    std::vector<uint8_t> bytes;
    const host::InputRead read =
        host::ReadInputFile(kept, {StoredBytes(*picture.kind), "the picture's budget"}, bytes);
    if (!read.ok && !read.too_large) {
      outcome = read.unfit ? Refusal(read.error) : Failure(read.error);
      return false;
    }
    if (read.ok && bytes.size() == StoredBytes(*picture.kind) &&
        SameImage(DecodePicture(*picture.kind, bytes), image)) {
      stored = std::move(bytes);
      return true;
    }
  }
  if (!EncodePicture(*picture.kind, image, stored, &error)) {
    outcome = Refusal(error + " (" + png.string() + ")");
    return false;
  }
  const std::string warning = UnshownColoursWarning(*picture.kind, image);
  if (!warning.empty()) outcome.warnings.push_back(warning + " (" + png.string() + ")");
  return true;
}

void Place(std::vector<uint8_t>& bytes, uint32_t offset, const std::vector<uint8_t>& part) {
  std::copy(part.begin(), part.end(), bytes.begin() + offset);
}

// The song's bytes cut from its slot: as far as the module reaches, and never short of the
// last non-zero byte, so that packing them again restores the slot exactly.
std::vector<uint8_t> SongFromSlot(std::span<const uint8_t> slot) {
  size_t end = std::min(ModuleLength(slot), slot.size());
  const auto last = std::find_if(slot.rbegin(), slot.rend(), [](uint8_t b) { return b != 0; });
  end = std::max(end, static_cast<size_t>(slot.rend() - last));
  return {slot.begin(), slot.begin() + static_cast<ptrdiff_t>(end)};
}

// unpack fills its folder with regular files: a link or a pipe already at a name is replaced,
// never written through.
bool WriteUnpacked(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                   std::string* error) {
  return host::WriteWholeFile(path, bytes, error, host::TargetEntry::kRegularFile);
}

}  // namespace

PackOutcome BuildDataFile(const Manifest& manifest, std::vector<uint8_t>& bytes) {
  PackOutcome outcome;
  std::string error;
  bytes.assign(kHiddenSongOffset, 0);

  for (const SongSlot& slot : kItemSlots) {
    const std::filesystem::path& path = manifest.items[static_cast<size_t>(slot.item - 1)];
    std::vector<uint8_t> song;
    const host::InputRead read = host::ReadInputFile(path, {slot.size_bytes, "its slot"}, song);
    if (read.too_large) {
      return Refusal(
          ItemName(slot.item) + " (" + path.string() + ") is " + std::to_string(read.size) +
          " bytes, " + std::to_string(read.size - slot.size_bytes) + " bytes over its slot of " +
          std::to_string(slot.size_bytes) + " bytes at offset " + std::to_string(slot.offset));
    }
    if (!read.ok) return read.unfit ? Refusal(read.error) : Failure(read.error);
    if (song.empty()) return Refusal(ItemName(slot.item) + " (" + path.string() + ") is empty");
    Place(bytes, slot.offset, song);
  }

  for (const StoredPicture& picture : kPictures) {
    std::vector<uint8_t> stored;
    if (!PictureBytes(picture, manifest, stored, outcome)) return outcome;
    Place(bytes, picture.kind->offset, stored);
  }

  IndexedImage sheet;
  std::vector<uint8_t> sprites;
  if (!ReadIndexedPng(manifest.sprites, sheet, &error)) return Failure(error);
  if (!EncodeSprites(sheet, sprites, &error))
    return Refusal(error + " (" + manifest.sprites.string() + ")");
  Place(bytes, kSpriteSheetOffset, sprites);

  std::vector<uint8_t> hidden_song;
  const host::InputRead read = host::ReadInputFile(
      manifest.hidden_song, {kLargestSongBytes, "the emulated PC's conventional memory"},
      hidden_song);
  if (!read.ok) return read.unfit ? Refusal(read.error) : Failure(read.error);
  if (hidden_song.empty())
    return Refusal("the hidden song (" + manifest.hidden_song.string() + ") is empty");
  bytes.insert(bytes.end(), hidden_song.begin(), hidden_song.end());

  bool host_failure = false;
  for (const SongSlot& slot : kItemSlots) {
    if (!SongLoadsAt(bytes, slot.offset, &error, &host_failure)) {
      if (host_failure) return Failure(error);
      return Refusal(ItemName(slot.item) + " (" +
                     manifest.items[static_cast<size_t>(slot.item - 1)].string() +
                     ") does not load as a module: " + error);
    }
  }
  if (!SongLoadsAt(bytes, kHiddenSongOffset, &error, &host_failure)) {
    if (host_failure) return Failure(error);
    return Refusal("the hidden song (" + manifest.hidden_song.string() +
                   ") does not load as a module: " + error);
  }
  outcome.ok = true;
  return outcome;
}

PackOutcome UnpackDataFile(const std::vector<uint8_t>& bytes, const std::filesystem::path& folder) {
  if (bytes.size() < kHiddenSongOffset) {
    return Refusal("the file is " + std::to_string(bytes.size()) +
                   " bytes; a data file holds at least " + std::to_string(kHiddenSongOffset) +
                   " bytes before its hidden song");
  }
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) return Failure("cannot create " + folder.string());

  const std::span<const uint8_t> all(bytes);
  Manifest manifest;
  std::string error;
  for (const SongSlot& slot : kItemSlots) {
    const std::vector<uint8_t> song = SongFromSlot(all.subspan(slot.offset, slot.size_bytes));
    const std::string name = "item" + std::to_string(slot.item) + ModuleExtension(song);
    if (!WriteUnpacked(folder / name, song, &error)) return Failure(error);
    manifest.items[static_cast<size_t>(slot.item - 1)] = name;
  }
  const std::vector<uint8_t> hidden_song(bytes.begin() + kHiddenSongOffset, bytes.end());
  manifest.hidden_song = "hidden" + ModuleExtension(hidden_song);
  if (!WriteUnpacked(folder / manifest.hidden_song, hidden_song, &error)) return Failure(error);

  for (const StoredPicture& picture : kPictures) {
    const std::span<const uint8_t> stored =
        all.subspan(picture.kind->offset, StoredBytes(*picture.kind));
    const IndexedImage image = DecodePicture(*picture.kind, stored);
    const std::string png = std::string(picture.file_stem) + ".png";
    if (!WriteIndexedPng(folder / png, image, &error, host::TargetEntry::kRegularFile))
      return Failure(error);
    manifest.*picture.png = png;
    std::vector<uint8_t> repacked;
    const bool same = EncodePicture(*picture.kind, image, repacked, &error) &&
                      std::equal(repacked.begin(), repacked.end(), stored.begin(), stored.end());
    if (!same) {
      const std::string kept = std::string(picture.file_stem) + ".stored";
      if (!WriteUnpacked(folder / kept, stored, &error)) return Failure(error);
      manifest.*picture.stored = kept;
    }
  }

  const IndexedImage menu =
      DecodePicture(kMenuPicture, all.subspan(kMenuPictureOffset, StoredBytes(kMenuPicture)));
  const IndexedImage sheet =
      DecodeSprites(all.subspan(kSpriteSheetOffset, kSpriteSheetBytes), menu.rgb);
  manifest.sprites = "sprites.png";
  if (!WriteIndexedPng(folder / manifest.sprites, sheet, &error, host::TargetEntry::kRegularFile))
    return Failure(error);

  const std::string text = ManifestText(manifest);
  if (!WriteUnpacked(folder / "manifest",
                     {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &error))
    return Failure(error);
  PackOutcome outcome;
  outcome.ok = true;
  return outcome;
}

}  // namespace datafile
