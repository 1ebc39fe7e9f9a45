#include "host/datafile/data_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <system_error>

#include "files/input_file.h"
#include "files/staged_file.h"
#include "host/datafile/default_pictures.h"
#include "host/datafile/layout.h"
#include "host/datafile/menu_titles.h"
#include "host/datafile/module_length.h"
#include "host/datafile/pictures.h"
#include "host/datafile/run_length.h"
#include "host/datafile/screen_colours.h"
#include "host/datafile/song_check.h"
#include "host/datafile/song_slots.h"
#include "host/png/indexed_png.h"
#include "host/png/picture_file.h"
#include "machine/constants.h"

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

// A song check that could not run is the host's failure, reported alone in place of the
// problems (the first one is enough); true when `load` is one.
bool NoteCheckFailure(const SongLoad& load, PackOutcome& outcome) {
  if (load.check_failure.empty()) return false;
  if (outcome.error.empty()) outcome.error = load.check_failure;
  return true;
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
// them (another packer may have packed its runs differently), else packed from the PNG with its
// colours in the entries its screen shows. A picture the manifest leaves out is `drawn`.
// Problems with the picture go to `problems`; false when there are any.
// Whether any pixel is in one of the item titles' entries (32..49).
bool ShowsItemTitles(const IndexedImage& menu) {
  return std::any_of(menu.pixels.begin(), menu.pixels.end(),
                     [](uint8_t index) { return index >= 32 && index <= 49; });
}

// `titles`, when given, are drawn on the menu picture the manifest names.
bool PictureBytes(const StoredPicture& picture, const Manifest& manifest, const IndexedImage& drawn,
                  const ScreenColours& screen, const PackChoices& choices,
                  const std::array<std::string, kItemCount>* titles, std::vector<uint8_t>& stored,
                  PackOutcome& outcome) {
  const std::filesystem::path& png = manifest.*picture.png;
  const std::string where = std::string(picture.kind->name) + " (" + png.string() + "): ";
  PictureFile file;
  file.indexed = true;
  file.image = drawn;
  std::string error;
  if (!png.empty() && !ReadPictureFile(png, file, &error)) {
    outcome.problems.push_back(where + error);
    return false;
  }
  if (file.image.width != kScreenWidth || file.image.height != picture.kind->rows) {
    outcome.problems.push_back(
        where + "is " + std::to_string(file.image.width) + "x" + std::to_string(file.image.height) +
        ", not " + std::to_string(kScreenWidth) + "x" + std::to_string(picture.kind->rows));
    return false;
  }
  IndexedImage titled = file.image;
  if (titles != nullptr && file.indexed) DrawMenuTitles(titled, *titles);
  const std::filesystem::path& kept = manifest.*picture.stored;
  if (!png.empty() && !kept.empty() && file.indexed) {
    std::vector<uint8_t> bytes;
    const files::InputRead read =
        files::ReadInputFile(kept, {StoredBytes(*picture.kind), "a stored picture"}, bytes);
    if (!read.ok) {
      outcome.problems.push_back(where + read.error);
      return false;
    }
    if (bytes.size() == StoredBytes(*picture.kind) &&
        SameImage(DecodePicture(*picture.kind, bytes), titled)) {
      stored = std::move(bytes);
      return true;
    }
  }
  const FittedPicture fitted = FitToScreen(screen, file, choices.reduce_colours);
  if (!fitted.ok) {
    outcome.problems.push_back(where + fitted.problem);
    return false;
  }
  if (!fitted.note.empty()) outcome.warnings.push_back(where + fitted.note);
  IndexedImage image = fitted.image;
  if (titles != nullptr) DrawMenuTitles(image, *titles);
  if (picture.kind == &kMenuPicture && manifest.titles_in_menu_picture && !ShowsItemTitles(image)) {
    outcome.problems.push_back(
        where +
        "\"menu-titles = picture\", but the picture has no title in the entries 32..49 "
        "the menu shows and highlights them in: draw the titles in those entries, or "
        "leave menu-titles out to have them drawn");
    return false;
  }
  if (!EncodePicture(*picture.kind, image, stored, &error)) {
    outcome.problems.push_back(where + error);
    return false;
  }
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

// Songs larger than this are measured, not read: none fits a slot or the emulated PC's memory.
constexpr uint64_t kLargestSongRead = machine::kConventionalEndAddress;

// Reads a song file; false with `what` saying why when it cannot be read or is no file. A file
// larger than `kLargestSongRead` is measured, not read: `song` stays empty.
bool ReadSongFile(const std::filesystem::path& path, std::vector<uint8_t>& song, uint64_t& size,
                  std::string* what) {
  const files::InputRead read =
      files::ReadInputFile(path, {kLargestSongRead, "the emulated PC's memory"}, song);
  size = read.size;
  if (read.ok || read.too_large) return true;
  *what = read.error;
  return false;
}

// What keeps the hidden song from loading on the disk, or nothing. It is loaded as the hidden
// screen loads it after each item's song (of those that fit and load) and after itself, for the
// heap the song before leaves behind.
std::string HiddenSongProblem(const std::array<std::vector<uint8_t>, kItemCount>& songs,
                              const std::vector<uint8_t>& hidden_song, uint64_t hidden_size,
                              PackOutcome& outcome) {
  const std::string too_big = "is " + std::to_string(hidden_size) +
                              " bytes and does not fit the memory the disk has free when it "
                              "loads the hidden song";
  if (hidden_song.size() != hidden_size) return too_big;
  const SongLoad alone = LoadSongAlone(hidden_song);
  if (NoteCheckFailure(alone, outcome)) return "";
  if (!alone.loaded && alone.error != songdata::LoadErrorCode::OutOfMemory)
    return "does not load as a module: " + alone.reason;

  std::vector<uint8_t> image(kHiddenSongOffset, 0);
  std::vector<uint32_t> previous = {kHiddenSongOffset};
  for (const SongSlot& slot : kItemSlots) {
    const std::vector<uint8_t>& song = songs[static_cast<size_t>(slot.item - 1)];
    if (song.empty()) continue;
    Place(image, slot.offset, song);
    previous.push_back(slot.offset);
  }
  image.insert(image.end(), hidden_song.begin(), hidden_song.end());
  std::optional<HiddenSongLoad> worst;
  for (uint32_t offset : previous) {
    const HiddenSongLoad hidden = LoadHiddenSongAfter(image, offset, kHiddenSongOffset);
    if (NoteCheckFailure(hidden.load, outcome)) return "";
    if (hidden.load.loaded) continue;
    if (hidden.load.error != songdata::LoadErrorCode::OutOfMemory)
      return "does not load as a module: " + hidden.load.reason;
    if (!worst || hidden.largest_free_bytes < worst->largest_free_bytes) worst = hidden;
  }
  if (!worst) return "";
  return too_big + " (" + std::to_string(worst->free_bytes) + " bytes, the largest piece " +
         std::to_string(worst->largest_free_bytes) +
         " bytes, for its patterns in 2048-byte blocks and its samples in blocks of up to " +
         "65520 bytes); a smaller module fits";
}

// When songs are too big for their own slots: the order of the manifest's songs that fits
// every slot, or that there is none.
std::string OrderAdvice(const Manifest& manifest, const std::array<uint64_t, kItemCount>& sizes) {
  const auto order = OrderThatFits(sizes);
  if (!order) return "no order of these eight songs fits the slots; a smaller song is needed";
  std::string advice = "the songs fit in this order:";
  for (int item = 1; item <= kItemCount; ++item) {
    const int song = (*order)[static_cast<size_t>(item - 1)];
    const auto index = static_cast<size_t>(song - 1);
    // The path as the manifest gives it, so that the advice can be pasted back.
    const std::string path = manifest.item_values[index].empty()
                                 ? manifest.items[index].filename().string()
                                 : manifest.item_values[index];
    advice += std::string(item > 1 ? "," : "") + " item" + std::to_string(item) + " = " + path;
  }
  return advice;
}

// The titles the menu is drawn with: the manifest's title lines, else each module's own name,
// else its file name. Titles that do not fit are problems; names cut to fit are warnings.
std::array<std::string, kItemCount> MenuTitles(const Manifest& manifest,
                                               const std::array<std::string, kItemCount>& names,
                                               PackOutcome& outcome) {
  std::array<std::string, kItemCount> titles;
  for (int item = 1; item <= kItemCount; ++item) {
    const auto index = static_cast<size_t>(item - 1);
    const std::string where = ItemName(item) + " (" + manifest.items[index].string() + "): ";
    if (manifest.titles[index]) {
      titles[index] = *manifest.titles[index];
      const std::string problem = TitleProblem(titles[index]);
      if (!problem.empty()) outcome.problems.push_back(where + problem);
      continue;
    }
    DerivedTitle derived = TitleFromSongName(names[index]);
    std::string source = "the module's name \"" + names[index] + "\"";
    if (derived.text.empty()) {
      derived = TitleFromFileName(manifest.items[index]);
      source = "the file name";
    }
    if (derived.cut) {
      outcome.warnings.push_back(where + "title \"" + derived.text + "\" is cut from " + source +
                                 " to " + std::to_string(derived.text.size()) +
                                 " characters (its place has " + std::to_string(kTitleRoom) +
                                 "); an item" + std::to_string(item) + "-title line gives another");
    }
    titles[index] = derived.text;
  }
  return titles;
}

PackOutcome Refused(PackOutcome outcome) {
  outcome.refused = true;
  outcome.error = outcome.problems.size() == 1
                      ? outcome.problems.front()
                      : std::to_string(outcome.problems.size()) + " problems";
  return outcome;
}

// The item songs that fit their slots and load alone (the others empty), with the modules' own
// names; every problem with them goes to `outcome`.
struct ItemSongs {
  std::array<std::vector<uint8_t>, kItemCount> bytes;
  std::array<std::string, kItemCount> names;
};

ItemSongs CheckItemSongs(const Manifest& manifest, PackOutcome& outcome) {
  ItemSongs songs;
  std::array<uint64_t, kItemCount> sizes{};
  bool all_read = true;
  bool any_too_big = false;
  for (int item = 1; item <= kItemCount; ++item) {
    const auto index = static_cast<size_t>(item - 1);
    const std::string where = ItemName(item) + " (" + manifest.items[index].string() + "): ";
    std::vector<uint8_t>& song = songs.bytes[index];
    std::string what;
    if (!ReadSongFile(manifest.items[index], song, sizes[index], &what)) {
      outcome.problems.push_back(where + what);
      all_read = false;
      continue;
    }
    const SongSlot& slot = ItemSlot(item);
    const bool too_big = sizes[index] > slot.size_bytes;
    if (too_big) {
      any_too_big = true;
      outcome.problems.push_back(where + "is " + std::to_string(sizes[index]) + " bytes, " +
                                 std::to_string(sizes[index] - slot.size_bytes) +
                                 " bytes over its slot of " + std::to_string(slot.size_bytes) +
                                 " bytes; it fits the slot of " +
                                 ItemList(ItemsThatFit(sizes[index])));
    }
    if (song.size() != sizes[index]) continue;  // too big to be read at all
    const SongLoad load = LoadSongAlone(song);
    if (!load.loaded && !NoteCheckFailure(load, outcome))
      outcome.problems.push_back(where + "does not load as a module: " + load.reason);
    songs.names[index] = load.song_name;
    if (!load.loaded || too_big) song.clear();
  }
  if (all_read && any_too_big) outcome.problems.push_back(OrderAdvice(manifest, sizes));
  return songs;
}

std::vector<uint8_t> CheckHiddenSong(const Manifest& manifest, const ItemSongs& songs,
                                     PackOutcome& outcome) {
  std::vector<uint8_t> song;
  uint64_t size = 0;
  std::string what;
  const std::string where = "hidden song (" + manifest.hidden_song.string() + "): ";
  if (!ReadSongFile(manifest.hidden_song, song, size, &what)) {
    outcome.problems.push_back(where + what);
  } else if (const std::string problem = HiddenSongProblem(songs.bytes, song, size, outcome);
             !problem.empty()) {
    outcome.problems.push_back(where + problem);
  }
  return song;
}

// The sprite sheet, the manifest's or the default one, and its stored bytes.
IndexedImage CheckSpriteSheet(const Manifest& manifest, std::vector<uint8_t>& stored,
                              PackOutcome& outcome) {
  IndexedImage sheet = DrawSpriteSheet();
  std::string error;
  const std::string where = "sprite sheet (" + manifest.sprites.string() + "): ";
  if (!manifest.sprites.empty() && !ReadIndexedPng(manifest.sprites, sheet, &error)) {
    outcome.problems.push_back(where + error);
    sheet = DrawSpriteSheet();  // the menu's checks still need a sheet of the right size
  } else if (!EncodeSprites(sheet, stored, &error)) {
    outcome.problems.push_back(where + error);
    sheet = DrawSpriteSheet();
  } else if (const std::string problem = SpriteSheetProblem(sheet); !problem.empty()) {
    outcome.problems.push_back(where + problem);
  }
  return sheet;
}

bool AnyTitleLine(const Manifest& manifest) {
  return std::any_of(manifest.titles.begin(), manifest.titles.end(),
                     [](const std::optional<std::string>& title) { return title.has_value(); });
}

}  // namespace

// unpack fills its folder with regular files: a link or a pipe already at a name is replaced,
// never written through.
bool WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    std::string* error) {
  return files::WriteWholeFile(path, bytes, error, files::TargetEntry::kRegularFile);
}

PackOutcome BuildDataFile(const Manifest& manifest, std::vector<uint8_t>& bytes,
                          const PackChoices& choices) {
  PackOutcome outcome;
  const ItemSongs songs = CheckItemSongs(manifest, outcome);
  const std::vector<uint8_t> hidden_song = CheckHiddenSong(manifest, songs, outcome);

  // The sheet first: the menu's fixed entries are those its sprites use.
  std::vector<uint8_t> sprites;
  const IndexedImage sheet = CheckSpriteSheet(manifest, sprites, outcome);
  // The titles are drawn on the menu, the default one or a given one, unless the manifest says
  // that its menu picture carries its own.
  const bool draw_titles = manifest.menu.empty() || !manifest.titles_in_menu_picture;
  const std::array<std::string, kItemCount> titles =
      draw_titles ? MenuTitles(manifest, songs.names, outcome)
                  : std::array<std::string, kItemCount>{};
  const std::array<IndexedImage, std::size(kPictures)> drawn = {
      manifest.title.empty() ? DrawTitlePicture() : IndexedImage{},
      manifest.menu.empty() ? DrawMenuPicture(titles) : IndexedImage{},
      manifest.hidden_picture.empty() ? DrawHiddenPicture() : IndexedImage{},
  };
  std::array<std::vector<uint8_t>, std::size(kPictures)> pictures;
  for (size_t i = 0; i < std::size(kPictures); ++i) {
    const bool titles_on_given_menu =
        kPictures[i].kind == &kMenuPicture && !manifest.menu.empty() && draw_titles;
    PictureBytes(kPictures[i], manifest, drawn[i], ColoursOf(*kPictures[i].kind, sheet), choices,
                 titles_on_given_menu ? &titles : nullptr, pictures[i], outcome);
  }
  if (!draw_titles && AnyTitleLine(manifest)) {
    outcome.warnings.push_back(
        "the title lines are not drawn: \"menu-titles = picture\" says the menu picture (" +
        manifest.menu.string() + ") carries its own");
  }
  if (!outcome.error.empty()) return Failure(outcome.error);
  if (!outcome.problems.empty()) return Refused(std::move(outcome));

  bytes.assign(kHiddenSongOffset, 0);
  for (const SongSlot& slot : kItemSlots)
    Place(bytes, slot.offset, songs.bytes[static_cast<size_t>(slot.item - 1)]);
  for (size_t i = 0; i < std::size(kPictures); ++i)
    Place(bytes, kPictures[i].kind->offset, pictures[i]);
  Place(bytes, kSpriteSheetOffset, sprites);
  bytes.insert(bytes.end(), hidden_song.begin(), hidden_song.end());

  // Each song also loads where the disk finds it, followed by its slot's zeros.
  for (const SongSlot& slot : kItemSlots) {
    const SongLoad load = LoadSongAt(bytes, slot.offset);
    if (NoteCheckFailure(load, outcome)) return Failure(outcome.error);
    if (!load.loaded) {
      outcome.problems.push_back(ItemName(slot.item) + " (" +
                                 manifest.items[static_cast<size_t>(slot.item - 1)].string() +
                                 "): does not load as a module in its slot: " + load.reason);
    }
  }
  if (!outcome.problems.empty()) return Refused(std::move(outcome));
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
  if (failure) return Failure("cannot create " + folder.string() + ": " + failure.message());

  const std::span<const uint8_t> all(bytes);
  Manifest manifest;
  std::string error;
  for (const SongSlot& slot : kItemSlots) {
    const std::vector<uint8_t> song = SongFromSlot(all.subspan(slot.offset, slot.size_bytes));
    const std::string name = "item" + std::to_string(slot.item) + ModuleExtension(song);
    if (!WriteWholeFile(folder / name, song, &error)) return Failure(error);
    manifest.items[static_cast<size_t>(slot.item - 1)] = name;
  }
  const std::vector<uint8_t> hidden_song(bytes.begin() + kHiddenSongOffset, bytes.end());
  manifest.hidden_song = "hidden" + ModuleExtension(hidden_song);
  if (!WriteWholeFile(folder / manifest.hidden_song, hidden_song, &error)) return Failure(error);

  for (const StoredPicture& picture : kPictures) {
    const std::span<const uint8_t> stored =
        all.subspan(picture.kind->offset, StoredBytes(*picture.kind));
    const IndexedImage image = DecodePicture(*picture.kind, stored);
    const std::string png = std::string(picture.file_stem) + ".png";
    if (!WriteIndexedPng(folder / png, image, &error, files::TargetEntry::kRegularFile))
      return Failure(error);
    manifest.*picture.png = png;
    std::vector<uint8_t> repacked;
    const bool same = EncodePicture(*picture.kind, image, repacked, &error) &&
                      std::equal(repacked.begin(), repacked.end(), stored.begin(), stored.end());
    if (picture.kind == &kMenuPicture) {
      // Titles that drawing again leaves as they are go into the manifest as title lines (and a
      // default menu as no picture at all); a menu whose titles are its own art says so.
      const auto titles = ReadMenuTitles(image);
      IndexedImage redrawn = image;
      if (titles) DrawMenuTitles(redrawn, *titles);
      if (titles && SameImage(redrawn, image)) {
        for (size_t i = 0; i < titles->size(); ++i)
          manifest.titles[i] = (*titles)[i];
        if (same && SameImage(DrawMenuPicture(*titles), image)) manifest.menu.clear();
      } else {
        manifest.titles_in_menu_picture = true;
      }
    }
    if (!same) {
      const std::string kept = std::string(picture.file_stem) + ".stored";
      if (!WriteWholeFile(folder / kept, {stored.begin(), stored.end()}, &error))
        return Failure(error);
      manifest.*picture.stored = kept;
    }
  }

  const IndexedImage menu =
      DecodePicture(kMenuPicture, all.subspan(kMenuPictureOffset, StoredBytes(kMenuPicture)));
  const IndexedImage sheet =
      DecodeSprites(all.subspan(kSpriteSheetOffset, kSpriteSheetBytes), menu.rgb);
  manifest.sprites = "sprites.png";
  if (!WriteIndexedPng(folder / manifest.sprites, sheet, &error, files::TargetEntry::kRegularFile))
    return Failure(error);

  const std::string text = ManifestText(manifest);
  if (!WriteWholeFile(folder / "manifest", {text.begin(), text.end()}, &error))
    return Failure(error);
  PackOutcome outcome;
  outcome.ok = true;
  return outcome;
}

}  // namespace datafile
