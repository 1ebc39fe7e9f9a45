// pack and unpack: the layout's offsets, the byte-for-byte round trip (also of a data file
// packed by another tool), and the refusals with their slot and overflow.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/datafile/data_file.h"
#include "host/datafile/default_pictures.h"
#include "host/datafile/layout.h"
#include "host/datafile/manifest.h"
#include "host/datafile/menu_titles.h"
#include "host/datafile/pictures.h"
#include "host/datafile/run_length.h"
#include "host/png/indexed_png.h"
#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using datafile::IndexedImage;
using testing_support::ReadWholeFile;
using testing_support::RunHarpsbells;
using testing_support::TempDir;
using testing_support::TestDataFile;

// Songs from tests/data/modules that fit the slots of items 1..8, and the hidden song.
const char* const kItemSongs[8] = {"SCANNER.MOD",
                                   "high-score.mod",
                                   "AnarchyMenu1.mod",
                                   "CREWCOMM.MOD",
                                   "android-commando_hiscore.mod",
                                   "high-score.mod",
                                   "AnarchyMenu1.mod",
                                   "SCANNER.MOD"};
// The hidden song goes in as hidden.mod. The first test expects the data file to end exactly where
// this file ends, so its length sets the data file's total size: kHiddenSongOffset plus its bytes.
const char* const kHiddenSong = "android-commando_hiscore.mod";

// A flat picture in horizontal bands with a little detail, as the screens' art is.
IndexedImage BandedPicture(int rows, int colours, uint8_t seed) {
  IndexedImage image;
  image.width = datafile::kScreenWidth;
  image.height = rows;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Every eleventh 8x4 block along a diagonal gets shifted entries, which breaks up the long
      // runs. For example, seed 0 at x 0..7 and y 0..3 gives (0 + 0 + 0) % 11 == 0, so that block
      // uses entry (0 + 5 + 0) % colours = 5.
      const bool detail = (x / 8 + y / 4 + seed) % 11 == 0;
      // The entry changes every 12 rows, and the sum is taken modulo colours, so every pixel stays
      // below colours. A count of 30 therefore keeps the art out of entries 32..49, which a later
      // test relies on.
      image.pixels.push_back(static_cast<uint8_t>((y / 12 + (detail ? 5 : 0) + seed) % colours));
    }
  }
  // The whole palette is filled, including entries no pixel uses. Each level starts as a 6-bit VGA
  // value, (i * 11 + seed) % 64, and is turned into its PNG level, so the stored palette byte for
  // any entry can be predicted.
  for (size_t i = 0; i < image.rgb.size(); ++i)
    image.rgb[i] = datafile::VgaLevelToPng(static_cast<uint8_t>((i * 11 + seed) % 64));
  return image;
}

// Pixels that no run helps with.
IndexedImage NoisePicture(int rows) {
  // The banded picture is used only for its width, height and palette. Every pixel is overwritten
  // below.
  IndexedImage image = BandedPicture(rows, 64, 0);
  uint32_t state = 1;
  for (uint8_t& pixel : image.pixels) {
    // This is a linear congruential step. The top byte modulo 64 picks entries 0..63 with almost
    // no repeats, so run packing cannot shorten the pixels and the picture goes over its budget.
    state = state * 1664525u + 1013904223u;
    pixel = static_cast<uint8_t>((state >> 24) % 64);
  }
  return image;
}

// A menu of one's own: the banded art with the default titles drawn in their entries.
IndexedImage OwnMenu() {
  // The art uses entries 0..63, and the default titles are drawn over it. That is why DiskFolder
  // can set titles_in_menu_picture for this menu.
  IndexedImage menu = BandedPicture(datafile::kMenuRows, 64, 2);
  datafile::DrawMenuTitles(menu, datafile::kDefaultTitles);
  return menu;
}

// Entries cycle through 0..59, so the pixel at any index is easy to predict. The refusal test
// moves two pixels to 70 and 71 to get the sprite-sheet complaint.
IndexedImage SpriteSheet() {
  IndexedImage sheet;
  sheet.width = datafile::kSpriteSheetWidth;
  sheet.height = datafile::kSpriteSheetHeight;
  for (int i = 0; i < sheet.width * sheet.height; ++i)
    sheet.pixels.push_back(static_cast<uint8_t>(i % 60));
  return sheet;
}

void WritePng(const std::filesystem::path& path, const IndexedImage& image) {
  std::string error;
  // A failing ASSERT inside a void helper returns only from this helper. The calling test keeps
  // running, so a failed write also shows up as later failures.
  ASSERT_TRUE(datafile::WriteIndexedPng(path, image, &error)) << error;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement. The file
  // is therefore complete before anything reads it.
  std::ofstream(path) << text;
}

// A folder holding a manifest, its songs and its pictures.
struct DiskFolder {
  TempDir dir;
  datafile::Manifest manifest;

  DiskFolder() {
    // The songs are copied under the plain names song1.mod..song8.mod. Tests can then swap or
    // replace entries in manifest.items without renaming any files.
    for (int k = 0; k < 8; ++k) {
      const std::string name = "song" + std::to_string(k + 1) + ".mod";
      std::filesystem::copy_file(TestDataFile(std::string("modules/") + kItemSongs[k]),
                                 dir.path() / name);
      manifest.items[static_cast<size_t>(k)] = name;
    }
    std::filesystem::copy_file(TestDataFile(std::string("modules/") + kHiddenSong),
                               dir.path() / "hidden.mod");
    manifest.hidden_song = "hidden.mod";
    manifest.title = "title.png";
    manifest.menu = "menu.png";
    manifest.hidden_picture = "hidden.png";
    manifest.sprites = "sprites.png";
    // Art that carries its own titles.
    manifest.titles_in_menu_picture = true;
    // Each picture has its own screen's row count. The title keeps to 32 entries and the hidden
    // picture to 64; 64 is the free-entry count a later refusal names.
    WritePng(dir.path() / "title.png", BandedPicture(datafile::kTitleRows, 32, 1));
    WritePng(dir.path() / "menu.png", OwnMenu());
    WritePng(dir.path() / "hidden.png", BandedPicture(datafile::kHiddenRows, 64, 3));
    WritePng(dir.path() / "sprites.png", SpriteSheet());
    // The constructor ends by saving, so a fresh folder packs as it is. A test that changes
    // manifest must call Save again, because packing reads only the file.
    Save();
  }

  // Writes the in-memory Manifest to disk through ManifestText. Pack never reads the member
  // directly.
  void Save() const { WriteText(dir.path() / "manifest", datafile::ManifestText(manifest)); }

  // Packing goes through the manifest text on disk, as the command line does. If ReadManifest
  // fails, the EXPECT records it, and BuildDataFile still runs on whatever was read.
  datafile::PackOutcome Pack(std::vector<uint8_t>& bytes) const {
    datafile::Manifest read;
    std::string error;
    EXPECT_TRUE(datafile::ReadManifest(dir.path() / "manifest", read, &error)) << error;
    return datafile::BuildDataFile(read, bytes);
  }
};

// A disk from songs only: the default pictures, the menu titled from the modules.
struct SongsOnlyFolder : DiskFolder {
  // Clearing every picture name and dropping titles_in_menu_picture leaves pack to draw the
  // default pictures. The PNGs written by the base constructor stay in the folder unused.
  SongsOnlyFolder() {
    manifest.title.clear();
    manifest.menu.clear();
    manifest.hidden_picture.clear();
    manifest.sprites.clear();
    manifest.titles_in_menu_picture = false;
    Save();
  }
};

IndexedImage MenuOf(const std::vector<uint8_t>& bytes) {
  // Decodes exactly the menu's stored bytes from their offset. Tests then compare what a data file
  // would show, not the PNG that went in.
  return datafile::DecodePicture(
      datafile::kMenuPicture,
      std::span(bytes).subspan(datafile::kMenuPictureOffset,
                               datafile::StoredBytes(datafile::kMenuPicture)));
}

// An 8-bit RGB PNG of 0xRRGGBB pixels.
void WriteRgbPng(const std::filesystem::path& path, int width, int height,
                 const std::vector<uint32_t>& colours) {
  // The file must be open before png_init_io. A failed ASSERT returns from this helper only.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Three bytes a pixel: red from bits 16..23, green from 8..15 and blue from 0..7. For example,
  // 0xC04040 is written as 0xC0, 0x40, 0x40. colours must hold width * height values, row by row.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colours[static_cast<size_t>(y) * width + x];
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(c >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(c);
    }
    png_write_row(png, row.data());
  }
  // The PNG stream is finished and both libpng structs are freed before the file is closed.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

uint32_t ColourAt(const IndexedImage& image, size_t pixel) {
  // Three rgb bytes an entry, so entry 5 reads rgb[15..17]. Comparing colours rather than entries
  // lets a test accept a palette that pack has rearranged.
  const size_t at = static_cast<size_t>(image.pixels[pixel]) * 3;
  return (uint32_t{image.rgb[at]} << 16) | (uint32_t{image.rgb[at + 1]} << 8) | image.rgb[at + 2];
}

std::vector<uint32_t> Colours(const IndexedImage& image) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < image.pixels.size(); ++i)
    colours.push_back(ColourAt(image, i));
  return colours;
}

// Bands of `count` different colours across a picture.
std::vector<uint32_t> ColourBands(int width, int height, int count) {
  std::vector<uint32_t> colours;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Steps of 8 in red and 64 in green stay apart in the VGA's 6-bit levels.
      const auto band = static_cast<uint32_t>(x * count / width);
      colours.push_back((band % 32 * 8) << 16 | (band / 32 * 64) << 8 | 0x40);
    }
  }
  return colours;
}

bool SameImage(const IndexedImage& a, const IndexedImage& b) {
  // The palette is compared too. Two pictures that look the same but use different entries are not
  // the same image.
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels && a.rgb == b.rgb;
}

std::string Quoted(const std::filesystem::path& path) {
  // The command runs through a shell, as its 2>&1 shows. The single quotes stop the shell from
  // splitting a path or treating the '&' in names such as first.h&b as an operator.
  return "'" + path.string() + "'";
}

TEST(DataFile, PackPutsEverySongAndPictureAtItsOffset) {
  DiskFolder folder;
  std::vector<uint8_t> bytes;
  const auto outcome = folder.Pack(bytes);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const std::vector<uint8_t> hidden = ReadWholeFile(folder.dir.path() / "hidden.mod");
  // The data file stops right after the hidden song, so the hidden song is the last thing stored
  // and nothing follows it.
  ASSERT_EQ(bytes.size(), datafile::kHiddenSongOffset + hidden.size());
  // Each song is stored from its slot's offset, and the rest of slot.size_bytes after it must be
  // zero. Item numbers are 1-based, hence items[item - 1].
  for (const datafile::SongSlot& slot : datafile::kItemSlots) {
    const auto song = ReadWholeFile(folder.dir.path() /
                                    folder.manifest.items[static_cast<size_t>(slot.item - 1)]);
    EXPECT_TRUE(std::equal(song.begin(), song.end(), bytes.begin() + slot.offset))
        << "item " << slot.item;
    EXPECT_TRUE(std::all_of(bytes.begin() + slot.offset + song.size(),
                            bytes.begin() + slot.offset + slot.size_bytes,
                            [](uint8_t b) { return b == 0; }))
        << "item " << slot.item << " is followed by zeros up to the next song";
  }
  EXPECT_TRUE(
      std::equal(hidden.begin(), hidden.end(), bytes.begin() + datafile::kHiddenSongOffset));

  // The menu picture decodes from its offset, and its palette follows its budget.
  const IndexedImage menu = OwnMenu();
  // Only menu.pixels.size() pixels are decoded from the budget, so anything after the runs is
  // ignored here.
  const auto decoded = datafile::UnpackRuns(
      std::span(bytes).subspan(datafile::kMenuPictureOffset, datafile::kMenuPictureBudget),
      menu.pixels.size());
  EXPECT_EQ(decoded.pixels, menu.pixels);
  // The palette is stored as three levels an entry, in rgb's order, each turned into its 6-bit VGA
  // level. Byte 5 is therefore entry 1's blue.
  EXPECT_EQ(bytes[datafile::kMenuPaletteOffset + 5], datafile::PngLevelToVga(menu.rgb[5]));
  // Sprite 3 (the lit load lamp) starts at byte 72 of the sheet with its top left pixel.
  const IndexedImage sheet = SpriteSheet();
  // The sheet is not stored in its row order. The pixel at row 7, column 0 lands at byte 72, and
  // the one at row 14, column 24 at byte 398.
  EXPECT_EQ(bytes[datafile::kSpriteSheetOffset + 72], sheet.pixels[7 * sheet.width + 0]);
  EXPECT_EQ(bytes[datafile::kSpriteSheetOffset + 398], sheet.pixels[14 * sheet.width + 24]);
}

TEST(DataFile, UnpackThenPackGivesTheSameFileByteForByte) {
  DiskFolder folder;
  const std::filesystem::path first = folder.dir.path() / "first.h&b";
  // 2>&1 folds error output into the captured output, so a clean pack is checked to print nothing
  // at all.
  auto result = RunHarpsbells("pack " + Quoted(folder.dir.path() / "manifest") + " -o " +
                              Quoted(first) + " 2>&1");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");

  TempDir out;
  result = RunHarpsbells("unpack " + Quoted(first) + " " + Quoted(out.path() / "disk") + " 2>&1");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const std::filesystem::path second = out.path() / "second.h&b";
  result = RunHarpsbells("pack " + Quoted(out.path() / "disk" / "manifest") + " -o " +
                         Quoted(second) + " 2>&1");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // The second pack starts only from what unpack wrote. Equal bytes show that unpack kept
  // everything pack needs.
  EXPECT_EQ(ReadWholeFile(second), ReadWholeFile(first));
  // The songs come out as the files that went in, pictures need no stored copy.
  EXPECT_EQ(ReadWholeFile(out.path() / "disk" / "item4.mod"),
            ReadWholeFile(folder.dir.path() / "song4.mod"));
  EXPECT_EQ(ReadWholeFile(out.path() / "disk" / "hidden.mod"),
            ReadWholeFile(folder.dir.path() / "hidden.mod"));
  // A picture that pack itself would encode the same way gets no .stored file. The next test shows
  // that foreign bytes do get one.
  EXPECT_FALSE(std::filesystem::exists(out.path() / "disk" / "menu.stored"));
}

TEST(DataFile, ADataFileFromAnotherPackerComesBackExactly) {
  DiskFolder folder;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(folder.Pack(bytes).ok);
  // Bytes this packer never writes: junk after the title's runs, a palette level above 63,
  // the menu's runs split differently, and a non-zero byte in a song slot's padding.
  bytes[datafile::kTitlePictureOffset + datafile::kTitlePictureBudget - 1] = 0x55;
  // 0xC0 is above the 63 a VGA level can hold, so no palette built from a PNG can give it back.
  bytes[datafile::kHiddenPaletteOffset + 10] = 0xC0;
  const IndexedImage menu = OwnMenu();
  std::vector<uint8_t> literal_menu;
  // The same pixels, each 100 preceded by the byte 99: a split this packer would not choose. The
  // test needs only that the result comes back exactly.
  for (size_t at = 0; at < menu.pixels.size(); at += 100) {
    literal_menu.push_back(99);
    literal_menu.insert(literal_menu.end(), menu.pixels.begin() + at,
                        menu.pixels.begin() + at + 100);
  }
  literal_menu.resize(datafile::kMenuPictureBudget);  // cut: the rest stays 0 on the screen
  std::copy(literal_menu.begin(), literal_menu.end(), bytes.begin() + datafile::kMenuPictureOffset);
  const datafile::SongSlot& item2 = datafile::ItemSlot(2);
  // Three bytes before the end of item 2's slot is padding that pack writes as zero, so only a
  // stored copy can bring this byte back.
  bytes[item2.offset + item2.size_bytes - 3] = 0xAA;

  TempDir out;
  ASSERT_TRUE(datafile::UnpackDataFile(bytes, out.path()).ok);
  // The title, menu and hidden areas each had foreign bytes put in above, and each now gets a
  // .stored file.
  EXPECT_TRUE(std::filesystem::exists(out.path() / "title.stored"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "menu.stored"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "hidden.stored"));
  datafile::Manifest manifest;
  std::string error;
  ASSERT_TRUE(datafile::ReadManifest(out.path() / "manifest", manifest, &error)) << error;
  std::vector<uint8_t> again;
  const auto outcome = datafile::BuildDataFile(manifest, again);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // The rebuilt file equals the altered bytes, junk and padding included, not what this packer
  // would write from the PNGs.
  EXPECT_EQ(again, bytes);

  // Once the PNG is edited, the stored bytes give way to the PNG.
  IndexedImage edited = BandedPicture(datafile::kTitleRows, 32, 9);
  WritePng(out.path() / "title.png", edited);
  ASSERT_TRUE(datafile::BuildDataFile(manifest, again).ok);
  const auto title = datafile::UnpackRows(
      std::span(again).subspan(datafile::kTitlePictureOffset, datafile::kTitlePictureBudget),
      datafile::kScreenWidth, datafile::kTitleRows);
  EXPECT_EQ(title.pixels, edited.pixels);
}

// A 4-channel module of one empty pattern and `samples` samples of `words` words each.
std::vector<uint8_t> ModuleWithSamples(int samples, uint16_t words) {
  // The header is 1084 bytes, followed by one pattern of 64 rows x 4 channels x 4 bytes = 1024.
  // Sample data follows as 0x10 bytes.
  std::vector<uint8_t> module(1084 + 1024, 0);
  for (int q = 0; q < samples; ++q) {
    // Sample records start after the 20-byte name, at 30 bytes each. Bytes 22..23 hold the length
    // in words, high byte first.
    uint8_t* record = module.data() + 20 + 30 * q;
    record[22] = static_cast<uint8_t>(words >> 8);
    record[23] = static_cast<uint8_t>(words & 0xFF);
    record[25] = 64;  // volume
    record[29] = 1;   // loop length 1: no loop
  }
  module[950] = 1;  // song length
  std::copy_n("M.K.", 4, module.begin() + 1080);
  // The size is 2108 + samples * words * 2. One sample of 17918 words gives 2108 + 35836 = 37944,
  // and four of 60000 give 482108, the sizes the refusals report.
  module.resize(module.size() + static_cast<size_t>(samples) * words * 2, 0x10);
  return module;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::filesystem::path> Listing(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    files.push_back(entry.path());
  // Sorting lets two listings compare equal whenever the same paths exist, whatever order the
  // directory walk returned.
  std::sort(files.begin(), files.end());
  return files;
}

// Manifests with several faults each: pack names every one in one run, each with its item or
// picture and file, exits with 2 and leaves nothing behind.
TEST(DataFile, PackReportsEveryProblemAtOnceAndWritesNothing) {
  struct Case {
    std::string name;
    std::function<void(DiskFolder&)> spoil;
    // Each problem: where it is (item or picture) and what is wrong, parts of one line.
    std::vector<std::pair<std::string, std::string>> problems;
  };
  // The noise menu's packed size is computed here, so the expected overflow follows PackRuns
  // rather than a fixed number.
  const size_t noise_bytes = datafile::PackRuns(NoisePicture(datafile::kMenuRows).pixels).size();
  const Case cases[] = {
      {"songs: missing, text, oversized, refused format",
       [](DiskFolder& f) {
         f.manifest.items[0] = "missing.mod";
         f.dir.Write("notes.txt", std::vector<uint8_t>(28, 'x'));
         f.manifest.items[2] = "notes.txt";
         // song4.mod is put in item 7, whose slot is smaller: 110456 bytes against 22574, which is
         // 87882 over.
         f.manifest.items[6] = "song4.mod";
         std::vector<uint8_t> vxtune(2000, 0);
         std::copy_n("VXTUNE", 6, vxtune.begin());
         f.dir.Write("vx.mod", vxtune);
         f.manifest.hidden_song = "vx.mod";
       },
       {{"item 1 (", "missing.mod): cannot read "},
        {"item 3 (", "notes.txt): does not load as a module: file ended early"},
        {"item 7 (",
         "song4.mod): is 110456 bytes, 87882 bytes over its slot of 22574 bytes; "
         "it fits the slot of items 4, 5 and 8"},
        {"hidden song (",
         "vx.mod): does not load as a module: format recognised but not supported"}}},
      {"a song two bytes over, and the songs fit in another order",
       [](DiskFolder& f) {
         f.dir.Write("big.mod", ModuleWithSamples(1, 17918));
         f.manifest.items[1] = "big.mod";
         // Swapping items 1 and 5 leaves a set of songs that fits in some order, so pack also
         // prints that order, with big.mod moved to item 3.
         std::swap(f.manifest.items[0], f.manifest.items[4]);
       },
       {{"item 2 (",
         "big.mod): is 37944 bytes, 2 bytes over its slot of 37942 bytes; it fits "
         "the slot of items 1, 3, 4, 5, 6 and 8"},
        {"the songs fit in this order: ",
         "item1 = song5.mod, item2 = song3.mod, item3 = big.mod, item4 = song4.mod, "
         "item5 = song1.mod, item6 = song6.mod, item7 = song7.mod, item8 = song8.mod"}}},
      {"pictures: wrong size, over budget, missing; a title too long",
       [](DiskFolder& f) {
         WritePng(f.dir.path() / "title.png", BandedPicture(200, 32, 1));
         WritePng(f.dir.path() / "hidden.png", NoisePicture(datafile::kHiddenRows));
         f.manifest.sprites = "nosprites.png";
         f.manifest.menu.clear();
         // Seventeen characters is one more than the 16 a title's place on the menu holds.
         f.manifest.titles[3] = "Seventeen letters";
       },
       {{"title picture (", "title.png): is 320x200, not 320x254"},
        {"hidden picture (", "hidden.png): packs to "},
        {"sprite sheet (", "nosprites.png): cannot read "},
        {"item 4 (",
         "title \"Seventeen letters\" is 17 characters; its place on the menu has "
         "room for 16"}}},
      {"a hidden song too big for the memory the disk has, a menu over its budget",
       [](DiskFolder& f) {
         f.dir.Write("huge.mod", ModuleWithSamples(4, 60000));
         f.manifest.hidden_song = "huge.mod";
         WritePng(f.dir.path() / "menu.png", NoisePicture(datafile::kMenuRows));
       },
       {{"hidden song (",
         "huge.mod): is 482108 bytes and does not fit the memory the disk has "
         "free when it loads the hidden song ("},
        {"menu picture (", "menu.png): packs to " + std::to_string(noise_bytes) + " bytes, " +
                               std::to_string(noise_bytes - datafile::kMenuPictureBudget) +
                               " bytes over its budget of 31873 bytes"}}},
      {"pictures: a reordered palette with too many colours, true colour with too many, "
       "sprites outside the menu's entries",
       [](DiskFolder& f) {
         IndexedImage title = BandedPicture(datafile::kTitleRows, 32, 1);
         for (size_t i = 0; i < title.pixels.size(); i += 7)
           title.pixels[i] = static_cast<uint8_t>(200 + i % 40);  // colours of their own
         // rgb[i] = i gives entry e the levels 3e, 3e+1 and 3e+2 modulo 256. Since 3 is odd, these
         // differ for all 256 entries, so entries 200..239 match no shown entry exactly.
         for (size_t i = 0; i < title.rgb.size(); ++i)
           title.rgb[i] = static_cast<uint8_t>(i);
         WritePng(f.dir.path() / "title.png", title);
         WriteRgbPng(f.dir.path() / "hidden.png", datafile::kScreenWidth, datafile::kHiddenRows,
                     ColourBands(datafile::kScreenWidth, datafile::kHiddenRows, 90));
         IndexedImage sheet = SpriteSheet();
         // Pixel 0, and the pixel at row 7, column 1, move to entries 70 and 71. The complaint
         // lists both.
         sheet.pixels[0] = 70;
         sheet.pixels[7 * sheet.width + 1] = 71;
         WritePng(f.dir.path() / "sprites.png", sheet);
       },
       {{"title picture (",
         "title.png): uses entries 200..239, which its screen never shows, "
         "and its colours cannot be moved onto shown entries: "},
        {"hidden picture (",
         "hidden.png): is a true-colour picture of 90 colours besides the "
         "screen's fixed ones, more than its 64 free entries; an indexed "
         "PNG keeping to them, or pack --reduce-colours, fits"},
        {"sprite sheet (",
         "sprites.png): sprites use entries 70, 71 of the menu palette, which "
         "the menu never shows"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh, valid folder, so only that case's faults are reported.
    DiskFolder folder;
    c.spoil(folder);
    folder.Save();
    // If the listing after pack is unchanged, the refused pack left neither its output nor any
    // temporary file behind.
    const auto before = Listing(folder.dir.path());
    const std::filesystem::path out = folder.dir.path() / "out.h&b";
    const auto result = RunHarpsbells("pack " + Quoted(folder.dir.path() / "manifest") + " -o " +
                                      Quoted(out) + " 2>&1");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(Listing(folder.dir.path()), before) << "nothing is left behind";
    std::vector<std::string> lines = Lines(result.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "harpsbells pack: nothing written");
    // The summary line is removed so that only problem lines are counted: one line for each
    // problem, none split and none repeated.
    lines.pop_back();
    EXPECT_EQ(lines.size(), c.problems.size()) << result.output;
    for (const auto& [where, what] : c.problems) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& line) {
                                // rfind at position 0 checks that the line starts with the prefix
                                // plus where. what may appear anywhere after it, so the path
                                // printed between them need not be known.
                                return line.rfind("harpsbells pack: " + where, 0) == 0 &&
                                       line.find(what) != std::string::npos;
                              }))
          << where << what << "\n"
          << result.output;
    }
    const auto checked =
        RunHarpsbells("pack --check " + Quoted(folder.dir.path() / "manifest") + " 2>&1");
    EXPECT_EQ(checked.exit_status, 2);
    EXPECT_EQ(checked.output, result.output) << "--check finds the same";
  }
}

TEST(DataFile, PackCountsEachProblemOnce) {
  DiskFolder folder;
  folder.manifest.items[0] = "missing.mod";
  folder.dir.Write("notes.txt", std::vector<uint8_t>(28, 'x'));
  folder.manifest.items[2] = "notes.txt";
  WritePng(folder.dir.path() / "title.png", BandedPicture(200, 32, 1));
  folder.Save();
  std::vector<uint8_t> bytes;
  const auto outcome = folder.Pack(bytes);
  // Three problems are counted: two items and the title's size. error gives only the count.
  EXPECT_TRUE(outcome.refused);
  ASSERT_EQ(outcome.problems.size(), 3u) << outcome.error;
  EXPECT_EQ(outcome.error, "3 problems");
}

TEST(DataFile, PackMovesColoursTheScreenNeverShowsWhereThatIsExact) {
  DiskFolder folder;
  IndexedImage title = BandedPicture(datafile::kTitleRows, 32, 1);
  title.pixels[5000] = 40;  // the title fades entries 0..31 only; 40 holds the colour of 3
  // Entry 40 gets entry 3's exact colour, so moving it onto 3 keeps the look, and pack warns
  // instead of refusing.
  std::copy_n(title.rgb.begin() + 3 * 3, 3, title.rgb.begin() + 40 * 3);
  WritePng(folder.dir.path() / "title.png", title);
  std::vector<uint8_t> bytes;
  const auto outcome = folder.Pack(bytes);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_NE(outcome.warnings[0].find("title.png): uses entries 40, which its screen never shows; "
                                     "its colours are moved onto shown entries, exactly"),
            std::string::npos)
      << outcome.warnings[0];
  const auto shown = datafile::DecodePicture(
      datafile::kTitlePicture,
      std::span(bytes).subspan(datafile::kTitlePictureOffset,
                               datafile::StoredBytes(datafile::kTitlePicture)));
  // Every stored pixel is now below 32. Because Colours compares looks, pixel 5000 still shows
  // entry 3's colour.
  EXPECT_LT(*std::max_element(shown.pixels.begin(), shown.pixels.end()), 32);
  EXPECT_EQ(Colours(shown), Colours(title));
}

TEST(DataFile, ManifestErrorsNameTheLine) {
  TempDir dir;
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"item1 = a.mod\nitem9 = b.mod\n", "manifest:2: unknown key \"item9\""},
      {"# songs\nitem1 a.mod\n", "manifest:2: expected \"key = path\""},
      {"item1 = a.mod\nitem1 = b.mod\n", "manifest:2: \"item1\" given twice"},
      {"item1 =\n", "manifest:1: \"item1\" names no file"},
      {"item1 = a.mod\n", "no song for item2"},
      {"item1-title = \"Open quote\n",
       "manifest:1: \"item1-title\": a title in quotes ends at "
       "its closing quote"},
      {"item1-title = \"A\" B\n",
       "manifest:1: \"item1-title\": a title in quotes ends at its "
       "closing quote"},
      {"item1-title = \"A\\\"\n",  // the quote is escaped, so none closes the title
       "manifest:1: \"item1-title\": a title in quotes ends at its closing quote"},
      {"\nitem1-title = \"Tab\there\"\n",
       "manifest:2: \"item1-title\": a title has printable ASCII characters only (the menu's font "
       "has no others), not \"Tab\\x09here\""},
      {"item2-title = \"Bell\a\x1b[2J\"\n", "manifest:1: \"item2-title\": a title has printable"},
      {"item3-title = Caf\xc3\xa9\n", "manifest:1: \"item3-title\": a title has printable"},
      {"item4-title = \"\xff\"\n", "manifest:1: \"item4-title\": a title has printable"},
  };
  for (const Case& c : cases) {
    WriteText(dir.path() / "manifest", c.text);
    datafile::Manifest manifest;
    std::string error;
    EXPECT_FALSE(datafile::ReadManifest(dir.path() / "manifest", manifest, &error)) << c.text;
    // Only a substring is checked, because error can carry other messages too. For example, "item1
    // = a.mod" also leaves no song for item2.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Every bad line at once.
  WriteText(dir.path() / "manifest", "item1 a.mod\nitem9 = b.mod\nitem2 =\n");
  datafile::Manifest manifest;
  std::string error;
  EXPECT_FALSE(datafile::ReadManifest(dir.path() / "manifest", manifest, &error));
  for (const char* part : {"manifest:1: expected", "manifest:2: unknown key",
                           "manifest:3: \"item2\" "
                           "names no file",
                           "no song for item3", "no \"hidden-song\""})
    EXPECT_NE(error.find(part), std::string::npos) << part << "\n" << error;
}

TEST(DataFile, TheExampleManifestPacks) {
  // HB_DEFAULT_DISK_DIR comes from the build. The example manifest must pass --check with exit
  // status 0.
  const std::filesystem::path example =
      std::filesystem::path(HB_DEFAULT_DISK_DIR) / "example.manifest";
  const auto result = RunHarpsbells("pack --check " + Quoted(example) + " 2>&1");
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

// The modules' own names where they have one (SCANNER.MOD and CREWCOMM.MOD have none, so their
// file names), trimmed of their padding.
const std::array<std::string, 8> kTitlesFromTheSongs = {
    "song1", "high-score", "an1", "song4", "Commando Hiscore", "high-score", "an1", "song8"};

TEST(OwnDisk, SongsOnlyManifestTitlesTheMenuFromTheModulesAndUnpacksToTitles) {
  SongsOnlyFolder folder;
  std::vector<uint8_t> bytes;
  const auto outcome = folder.Pack(bytes);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // No warnings: every title derived from a module fits its place without being cut.
  EXPECT_TRUE(outcome.warnings.empty());
  EXPECT_TRUE(SameImage(MenuOf(bytes), datafile::DrawMenuPicture(kTitlesFromTheSongs)));
  const auto title = datafile::DecodePicture(
      datafile::kTitlePicture,
      std::span(bytes).subspan(datafile::kTitlePictureOffset,
                               datafile::StoredBytes(datafile::kTitlePicture)));
  EXPECT_TRUE(SameImage(title, datafile::DrawTitlePicture()));

  TempDir out;
  ASSERT_TRUE(datafile::UnpackDataFile(bytes, out.path()).ok);
  const auto text = ReadWholeFile(out.path() / "manifest");
  const std::string manifest_text(text.begin(), text.end());
  EXPECT_NE(manifest_text.find("item5-title = \"Commando Hiscore\"\n"), std::string::npos)
      << manifest_text;
  // Unpack writes no menu line for a default menu, so the repack draws it again from the title
  // lines.
  EXPECT_EQ(manifest_text.find("\nmenu ="), std::string::npos) << manifest_text;
  datafile::Manifest manifest;
  std::string error;
  ASSERT_TRUE(datafile::ReadManifest(out.path() / "manifest", manifest, &error)) << error;
  std::vector<uint8_t> again;
  ASSERT_TRUE(datafile::BuildDataFile(manifest, again).ok);
  EXPECT_EQ(again, bytes);
}

// Titles with quotes, backslashes and '#' go out through unpack and come back through pack as
// they were, and the disk they make is the same byte for byte.
TEST(OwnDisk, TitlesWithQuotesAndBackslashesSurviveUnpackAndPack) {
  SongsOnlyFolder folder;
  // Every title is at most 16 characters and mixes quotes, backslashes, '#' and '='. ManifestText
  // has to write them so that ReadManifest returns the same strings.
  folder.manifest.titles = {"Say \"Hi\"",  "C:\\",   "\"",       "\\\"",
                            "Song #1 = a", "a\\\\b", "\\\\\"\"", "'=' \\n"};
  folder.Save();
  std::vector<uint8_t> bytes;
  const auto outcome = folder.Pack(bytes);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  std::array<std::string, 8> titles;
  for (size_t i = 0; i < titles.size(); ++i)
    titles[i] = *folder.manifest.titles[i];
  ASSERT_TRUE(SameImage(MenuOf(bytes), datafile::DrawMenuPicture(titles)));

  TempDir out;
  ASSERT_TRUE(datafile::UnpackDataFile(bytes, out.path()).ok);
  datafile::Manifest manifest;
  std::string error;
  ASSERT_TRUE(datafile::ReadManifest(out.path() / "manifest", manifest, &error)) << error;
  for (size_t i = 0; i < titles.size(); ++i)
    EXPECT_EQ(manifest.titles[i].value_or("(none)"), titles[i]);
  std::vector<uint8_t> again;
  ASSERT_TRUE(datafile::BuildDataFile(manifest, again).ok);
  EXPECT_EQ(again, bytes);
}

// A backslash before anything but a quote or a backslash stands for itself.
TEST(DataFile, ATitlesLoneBackslashStandsForItself) {
  TempDir dir;
  WriteText(dir.path() / "manifest", "item1-title = \"AC\\DC\"\nitem2-title = AC\\\"DC\n");
  datafile::Manifest manifest;
  std::string error;
  // No songs are given, so the read fails here. The titles it did parse are still checked.
  datafile::ReadManifest(dir.path() / "manifest", manifest, &error);
  EXPECT_EQ(manifest.titles[0].value_or("(none)"), "AC\\DC");
  EXPECT_EQ(manifest.titles[1].value_or("(none)"), "AC\\\"DC");  // unquoted: as it stands
}

TEST(OwnDisk, ATitleLineChangesOnlyItsItemsPartOfTheMenu) {
  SongsOnlyFolder folder;
  std::vector<uint8_t> before;
  ASSERT_TRUE(folder.Pack(before).ok);
  folder.manifest.titles[2] = "Song #3";  // '#' survives in quotes
  folder.Save();
  std::vector<uint8_t> after;
  const auto outcome = folder.Pack(after);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const IndexedImage a = MenuOf(before);
  const IndexedImage b = MenuOf(after);
  // TitlePlace gives item 3's top-left corner. The box allowed below is 16 characters of 8 pixels
  // wide and 16 rows high, edges included.
  const datafile::MenuTitlePlace place = datafile::TitlePlace(3);
  int changed = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const size_t at = static_cast<size_t>(y) * a.width + x;
      if (a.pixels[at] == b.pixels[at]) continue;
      ++changed;
      EXPECT_TRUE(x >= place.x && x <= place.x + 16 * 8 && y >= place.y && y <= place.y + 16)
          << "pixel (" << x << ", " << y << ") changed outside item 3's title";
    }
  }
  // More than 50 changed pixels show that the new title was really drawn. The equal palette shows
  // that only pixels moved.
  EXPECT_GT(changed, 50);
  EXPECT_EQ(a.rgb, b.rgb);
  auto titles = kTitlesFromTheSongs;
  titles[2] = "Song #3";
  EXPECT_TRUE(SameImage(b, datafile::DrawMenuPicture(titles)));
}

TEST(OwnDisk, ASongsOnlyDiskPlaysTheTour) {
  SongsOnlyFolder folder;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(folder.Pack(bytes).ok);
  TempDir run;
  run.Write("SONGS.H&B", bytes);
  // Item 5 first, Up Up Enter (item 3), Right Enter (item 8), the hidden screen and back,
  // Down to the quit item and Enter.
  WriteText(run.path() / "script.txt",
            "0.5 Enter\n10 Up Up\n11.5 Enter\n15 Right Enter\n19 W I Z\n25 shot hidden\n"
            "26 Esc\n31 shot menu\n36 Down\n37 Enter\n");
  const std::string d = Quoted(run.path());
  const auto result = RunHarpsbells("--headless --dir " + d + " --keys " + d +
                                    "/script.txt --shots " + d + " --wav " + d + "/out.wav 2>&1");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(std::filesystem::exists(run.path() / "hidden.png"));
  EXPECT_TRUE(std::filesystem::exists(run.path() / "menu.png"));
  // Sound in every stretch of the tour: item 5, item 3, item 8 and the hidden song.
  const std::vector<uint8_t> wav = ReadWholeFile(run.path() / "out.wav");
  for (const double at : {8.0, 13.0, 17.5, 24.0}) {
    // The samples follow a 44-byte header, at 48000 frames a second and 4 bytes a frame. For
    // example, 8.0 s starts at 44 + 384000 * 4 = 1536044.
    const size_t first = 44 + static_cast<size_t>(at * 48000) * 4;
    ASSERT_LT(first + 48000 * 4, wav.size());
    bool sound = false;
    for (size_t i = first; i < first + 48000 * 4 && !sound; i += 2)
      sound = (wav[i] | wav[i + 1] << 8) != 0;
    EXPECT_TRUE(sound) << "silence at " << at << " s";
  }
}

TEST(OwnDisk, TitlesFromModuleNamesLoseTheirPaddingAndDecoration) {
  struct Case {
    std::string name;
    std::string title;
    bool cut;
  };
  const Case cases[] = {
      {"  -=Cool Song=-     ", "Cool Song", false},
      {"***HELLO***", "HELLO", false},
      {"an1  \x01\xff  remix  ", "an1 remix", false},
      {"a very long module name", "a very long", true},
      {"abcdefghijklmnopqrst", "abcdefghijklmnop", true},
      {"     ", "", false},
  };
  for (const Case& c : cases) {
    // A cut keeps whole words when a space falls within 16 characters: "a very long modu" drops
    // back to "a very long". With no space, the first 16 letters stay.
    const auto derived = datafile::TitleFromSongName(c.name);
    EXPECT_EQ(derived.text, c.title) << c.name;
    EXPECT_EQ(derived.cut, c.cut) << c.name;
  }
  EXPECT_EQ(datafile::TitleFromFileName("dir/in_game_1.mod").text, "in game 1");
  EXPECT_NE(datafile::TitleProblem("Caf\xc3\xa9").find("a character the menu's font lacks"),
            std::string::npos);
  EXPECT_EQ(datafile::TitleProblem("Sixteen letters!"), "");
}

// The default menu with entries 0..last in reverse order (e at last - e), as an editor may
// reorder its palette.
IndexedImage ReorderedDefaultMenu(int last) {
  IndexedImage menu = datafile::DrawMenuPicture(datafile::kDefaultTitles);
  IndexedImage reordered = menu;
  for (uint8_t& pixel : reordered.pixels)
    pixel = static_cast<uint8_t>(last - pixel);
  // Only entries 0..last are mirrored. With last 63, entries 64..255 keep the default menu's
  // colours.
  for (int e = 0; e <= last; ++e) {
    for (size_t c = 0; c < 3; ++c)
      reordered.rgb[static_cast<size_t>(last - e) * 3 + c] =
          menu.rgb[static_cast<size_t>(e) * 3 + c];
  }
  return reordered;
}

// The menu a data file shows, for a picture that looks like the default menu: every pixel in
// the same colour, and every pixel the machinery relies on (sprites' entries, item titles and
// the highlight's looks) in the same entry.
void ExpectShowsTheDefaultMenu(const std::vector<uint8_t>& bytes) {
  const IndexedImage expected = datafile::DrawMenuPicture(datafile::kDefaultTitles);
  const IndexedImage shown = MenuOf(bytes);
  EXPECT_EQ(Colours(shown), Colours(expected));
  // The pinned entries. A pixel drawn in one of these, or in the title entries 32..49, must keep
  // its entry, not just its colour.
  const std::set<int> fixed = {16, 17, 20, 22, 30, 31, 50, 51, 52, 54, 55, 56, 57, 58};
  int pinned = 0;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    const int entry = expected.pixels[i];
    if (fixed.count(entry) != 0 || (entry >= 32 && entry <= 49)) {
      ++pinned;
      ASSERT_EQ(shown.pixels[i], entry) << "pixel " << i;
    }
  }
  // Requiring more than 1000 pinned pixels keeps the check from passing on a picture with almost
  // none of them.
  EXPECT_GT(pinned, 1000);
}

TEST(OwnDisk, AReorderedOrTrueColourMenuIsPlacedByColourExactly) {
  {
    SCOPED_TRACE("reordered palette");
    SongsOnlyFolder folder;
    WritePng(folder.dir.path() / "menu.png", ReorderedDefaultMenu(255));
    folder.manifest.menu = "menu.png";
    folder.manifest.titles_in_menu_picture = true;  // the default menu's titles are in it
    folder.Save();
    std::vector<uint8_t> bytes;
    const auto outcome = folder.Pack(bytes);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_NE(outcome.warnings[0].find("menu.png): uses entries 197, 198, 200, 203, 206..223, "),
              std::string::npos)
        << outcome.warnings[0];
    EXPECT_NE(outcome.warnings[0].find(", which its screen never shows; its colours are moved "
                                       "onto shown entries, exactly"),
              std::string::npos)
        << outcome.warnings[0];
    ExpectShowsTheDefaultMenu(bytes);
  }
  {
    SCOPED_TRACE("palette reordered within the shown entries");
    SongsOnlyFolder folder;
    // Reversed within 0..63, every entry stays shown, so nothing is moved for visibility. The
    // warning is about the sprites' entries instead, and the pinned entries still come out in
    // place.
    WritePng(folder.dir.path() / "menu.png", ReorderedDefaultMenu(63));
    folder.manifest.menu = "menu.png";
    folder.manifest.titles_in_menu_picture = true;  // the default menu's titles are in it
    folder.Save();
    std::vector<uint8_t> bytes;
    const auto outcome = folder.Pack(bytes);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_NE(outcome.warnings[0].find("menu.png): shows the sprites in other entries than the "
                                       "sprite sheet's"),
              std::string::npos)
        << outcome.warnings[0];
    ExpectShowsTheDefaultMenu(bytes);
  }
  {
    SCOPED_TRACE("true colour");
    SongsOnlyFolder folder;
    const IndexedImage menu = datafile::DrawMenuPicture(datafile::kDefaultTitles);
    // The same look with no palette at all. Pack places the colours by matching them and warns
    // about nothing.
    WriteRgbPng(folder.dir.path() / "menu.png", menu.width, menu.height, Colours(menu));
    folder.manifest.menu = "menu.png";
    folder.manifest.titles_in_menu_picture = true;  // the default menu's titles are in it
    folder.Save();
    std::vector<uint8_t> bytes;
    const auto outcome = folder.Pack(bytes);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(outcome.warnings.empty());
    ExpectShowsTheDefaultMenu(bytes);
  }
}

TEST(OwnDisk, ATrueColourPictureWithTooManyColoursIsReducedOnRequest) {
  SongsOnlyFolder folder;
  WriteRgbPng(folder.dir.path() / "hidden.png", datafile::kScreenWidth, datafile::kHiddenRows,
              ColourBands(datafile::kScreenWidth, datafile::kHiddenRows, 100));
  folder.manifest.hidden_picture = "hidden.png";
  folder.Save();
  datafile::Manifest manifest;
  std::string error;
  ASSERT_TRUE(datafile::ReadManifest(folder.dir.path() / "manifest", manifest, &error));
  std::vector<uint8_t> bytes;
  const auto refused = datafile::BuildDataFile(manifest, bytes);
  ASSERT_EQ(refused.problems.size(), 1u);
  EXPECT_NE(refused.problems[0].find("is a true-colour picture of 100 colours besides the "
                                     "screen's fixed ones, more than its 64 free entries"),
            std::string::npos)
      << refused.problems[0];
  // With reduce_colours, pack merges the 100 colours down to 64 and warns instead of refusing.
  // Every stored pixel then sits below 64.
  const auto reduced = datafile::BuildDataFile(manifest, bytes, {.reduce_colours = true});
  ASSERT_TRUE(reduced.ok) << reduced.error;
  ASSERT_EQ(reduced.warnings.size(), 1u);
  EXPECT_NE(reduced.warnings[0].find("reduced from 100 colours to 64"), std::string::npos)
      << reduced.warnings[0];
  const auto hidden = datafile::DecodePicture(
      datafile::kHiddenPicture,
      std::span(bytes).subspan(datafile::kHiddenPictureOffset,
                               datafile::StoredBytes(datafile::kHiddenPicture)));
  EXPECT_LT(*std::max_element(hidden.pixels.begin(), hidden.pixels.end()), 64);
}

TEST(OwnDisk, MenuItemColoursFollowTheLookOfTheirFourEntries) {
  SongsOnlyFolder folder;
  IndexedImage menu = datafile::DrawMenuPicture(datafile::kDefaultTitles);
  for (size_t e = 32; e <= 49; ++e) {
    menu.rgb[e * 3] = 255;  // red items in the file, which the highlight would undo
    menu.rgb[e * 3 + 1] = menu.rgb[e * 3 + 2] = 0;
  }
  menu.rgb[30 * 3 + 1] = 200;  // a greener item look
  WritePng(folder.dir.path() / "menu.png", menu);
  folder.manifest.menu = "menu.png";
  folder.manifest.titles_in_menu_picture = true;  // the default menu's titles are in it
  folder.Save();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(folder.Pack(bytes).ok);
  const uint8_t* palette = bytes.data() + datafile::kMenuPaletteOffset;
  // Items 1..9 own the entry pairs 2 * item + 30 and 2 * item + 31, from 32 and 33 up to 48 and
  // 49. Item 5's pair copies entries 22 and 20; every other item's pair copies 30 and 31.
  for (int item = 1; item <= 9; ++item) {
    const int text = item == 5 ? 22 : 30;
    const int shadow = item == 5 ? 20 : 31;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(palette[(2 * item + 30) * 3 + c], palette[text * 3 + c]) << "item " << item;
      EXPECT_EQ(palette[(2 * item + 31) * 3 + c], palette[shadow * 3 + c]) << "item " << item;
    }
  }
  EXPECT_EQ(palette[30 * 3 + 1], datafile::PngLevelToVga(200));
}

// A menu picture of one's own gets the titles drawn on it, from the title lines or the modules,
// unless the manifest says that it carries its own; one that says so but shows none is refused.
TEST(OwnDisk, AGivenMenuPictureKeepsTheDrawnTitlesUnlessItCarriesItsOwn) {
  SongsOnlyFolder plain;
  std::vector<uint8_t> default_menu_disk;
  ASSERT_TRUE(plain.Pack(default_menu_disk).ok);
  // The titles pack draws on the default menu, read back from its pixels. They are the reference
  // for the drawn menu below.
  const auto titles = datafile::ReadMenuTitles(MenuOf(default_menu_disk));
  ASSERT_TRUE(titles);

  SongsOnlyFolder folder;
  // Art in entries 0..29: nothing in the titles' entries 32..49.
  WritePng(folder.dir.path() / "menu.png", BandedPicture(datafile::kMenuRows, 30, 4));
  folder.manifest.menu = "menu.png";
  folder.Save();
  std::vector<uint8_t> bytes;
  const auto drawn = folder.Pack(bytes);
  ASSERT_TRUE(drawn.ok) << drawn.error;
  EXPECT_EQ(datafile::ReadMenuTitles(MenuOf(bytes)), titles);

  // Unpacked, the menu comes back as the picture with title lines, and packs to the same bytes.
  TempDir out;
  ASSERT_TRUE(datafile::UnpackDataFile(bytes, out.path()).ok);
  const std::vector<uint8_t> text = ReadWholeFile(out.path() / "manifest");
  const std::string manifest_text(text.begin(), text.end());
  EXPECT_NE(manifest_text.find("menu = menu.png"), std::string::npos) << manifest_text;
  EXPECT_NE(manifest_text.find("item1-title = "), std::string::npos) << manifest_text;
  EXPECT_EQ(manifest_text.find("menu-titles"), std::string::npos) << manifest_text;
  datafile::Manifest again;
  std::string error;
  ASSERT_TRUE(datafile::ReadManifest(out.path() / "manifest", again, &error)) << error;
  std::vector<uint8_t> repacked;
  ASSERT_TRUE(datafile::BuildDataFile(again, repacked).ok);
  EXPECT_EQ(repacked, bytes);

  // Claiming the picture's own titles for art that has nothing in entries 32..49 is refused with
  // exactly one problem.
  folder.manifest.titles_in_menu_picture = true;
  folder.Save();
  const auto refused = folder.Pack(bytes);
  EXPECT_FALSE(refused.ok);
  ASSERT_EQ(refused.problems.size(), 1u) << refused.error;
  EXPECT_NE(refused.problems[0].find("menu.png): \"menu-titles = picture\", but the picture has "
                                     "no title in the entries 32..49"),
            std::string::npos)
      << refused.problems[0];
}

// A disk whose menu carries its titles as art (no text the font draws) unpacks to
// "menu-titles = picture", and packs back to the same bytes.
TEST(OwnDisk, AMenuWithItsOwnTitlesUnpacksSo) {
  DiskFolder folder;
  IndexedImage art = BandedPicture(datafile::kMenuRows, 30, 2);
  // A 90x10 block in entry 40 puts something in the title entries that is not text the font draws.
  for (int y = 50; y < 60; ++y) {
    for (int x = 30; x < 120; ++x)
      art.pixels[static_cast<size_t>(y * art.width + x)] = 40;  // item 5's title entry
  }
  WritePng(folder.dir.path() / "menu.png", art);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(folder.Pack(bytes).ok);
  TempDir out;
  ASSERT_TRUE(datafile::UnpackDataFile(bytes, out.path()).ok);
  const std::vector<uint8_t> text = ReadWholeFile(out.path() / "manifest");
  EXPECT_NE(std::string(text.begin(), text.end()).find("\nmenu-titles = picture\n"),
            std::string::npos);
  datafile::Manifest again;
  std::string error;
  ASSERT_TRUE(datafile::ReadManifest(out.path() / "manifest", again, &error)) << error;
  std::vector<uint8_t> repacked;
  ASSERT_TRUE(datafile::BuildDataFile(again, repacked).ok);
  EXPECT_EQ(repacked, bytes);
}

// pack in one round: the manifest's own mistakes and what its files hold; the order that fits in
// the manifest's own paths; --check says what packs.
TEST(OwnDisk, PackSaysEverythingInOneRoundInTheManifestsOwnPaths) {
  DiskFolder folder;
  std::filesystem::create_directory(folder.dir.path() / "songs");
  for (int k = 1; k <= 8; ++k) {
    const std::string name = "song" + std::to_string(k) + ".mod";
    // The songs move into songs/, so the suggested order must print the paths exactly as the
    // manifest gives them.
    std::filesystem::rename(folder.dir.path() / name, folder.dir.path() / "songs" / name);
    folder.manifest.items[static_cast<size_t>(k - 1)] = "songs/" + name;
  }
  folder.dir.Write("songs/big.mod", ModuleWithSamples(1, 17918));
  folder.manifest.items[1] = "songs/big.mod";
  std::swap(folder.manifest.items[0], folder.manifest.items[4]);
  folder.Save();
  const std::filesystem::path manifest = folder.dir.path() / "manifest";
  { std::ofstream(manifest, std::ios::app) << "colour = blue\n"; }
  const auto result = RunHarpsbells("pack --check " + Quoted(manifest) + " 2>&1");
  EXPECT_EQ(result.exit_status, 2) << result.output;
  EXPECT_NE(result.output.find("unknown key \"colour\""), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("big.mod): is 37944 bytes, 2 bytes over"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("the songs fit in this order: item1 = songs/song5.mod, item2 = "
                               "songs/song3.mod, item3 = songs/big.mod"),
            std::string::npos)
      << result.output;

  DiskFolder good;
  const auto checked =
      RunHarpsbells("pack --check " + Quoted(good.dir.path() / "manifest") + " 2>/dev/null");
  EXPECT_EQ(checked.exit_status, 0);
  EXPECT_NE(checked.output.find(" packs into a data file of "), std::string::npos)
      << checked.output;
  EXPECT_NE(checked.output.find("nothing written (--check)"), std::string::npos) << checked.output;
}

// info on a data file lists its nine songs: offset, title, format and duration.
TEST(OwnDisk, InfoOnADataFileListsItsNineSongs) {
  DiskFolder folder;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(folder.Pack(bytes).ok);
  folder.dir.Write("songs.h&b", bytes);
  const auto result = RunHarpsbells("info " + Quoted(folder.dir.path() / "songs.h&b"));
  EXPECT_EQ(result.exit_status, 0) << result.output;
  int lines = 0;
  // One line for each song: items 1..8 plus the hidden song.
  for (char c : result.output)
    lines += c == '\n';
  EXPECT_EQ(lines, 9) << result.output;
  const datafile::SongSlot& item1 = datafile::ItemSlot(1);
  EXPECT_NE(result.output.find("item 1 at offset " + std::to_string(item1.offset) + ": \""),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("hidden song at offset " +
                               std::to_string(datafile::kHiddenSongOffset) + ": \""),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(", duration: "), std::string::npos) << result.output;
}

}  // namespace
