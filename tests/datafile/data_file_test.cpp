// pack and unpack: the layout's offsets, the byte-for-byte round trip (also of a data file
// packed by another tool), and the refusals with their slot and overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/datafile/data_file.h"
#include "host/datafile/indexed_png.h"
#include "host/datafile/layout.h"
#include "host/datafile/manifest.h"
#include "host/datafile/pictures.h"
#include "host/datafile/run_length.h"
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
const char* const kHiddenSong = "android-commando_hiscore.mod";

// A flat picture in horizontal bands with a little detail, as the screens' art is.
IndexedImage BandedPicture(int rows, int colours, uint8_t seed) {
  IndexedImage image;
  image.width = datafile::kScreenWidth;
  image.height = rows;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool detail = (x / 8 + y / 4 + seed) % 11 == 0;
      image.pixels.push_back(static_cast<uint8_t>((y / 12 + (detail ? 5 : 0) + seed) % colours));
    }
  }
  for (size_t i = 0; i < image.rgb.size(); ++i)
    image.rgb[i] = datafile::VgaLevelToPng(static_cast<uint8_t>((i * 11 + seed) % 64));
  return image;
}

// Pixels that no run helps with.
IndexedImage NoisePicture(int rows) {
  IndexedImage image = BandedPicture(rows, 64, 0);
  uint32_t state = 1;
  for (uint8_t& pixel : image.pixels) {
    state = state * 1664525u + 1013904223u;
    pixel = static_cast<uint8_t>((state >> 24) % 64);
  }
  return image;
}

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
  ASSERT_TRUE(datafile::WriteIndexedPng(path, image, &error)) << error;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A folder holding a manifest, its songs and its pictures.
struct DiskFolder {
  TempDir dir;
  datafile::Manifest manifest;

  DiskFolder() {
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
    WritePng(dir.path() / "title.png", BandedPicture(datafile::kTitleRows, 32, 1));
    WritePng(dir.path() / "menu.png", BandedPicture(datafile::kMenuRows, 64, 2));
    WritePng(dir.path() / "hidden.png", BandedPicture(datafile::kHiddenRows, 64, 3));
    WritePng(dir.path() / "sprites.png", SpriteSheet());
    Save();
  }

  void Save() const { WriteText(dir.path() / "manifest", datafile::ManifestText(manifest)); }

  datafile::PackOutcome Pack(std::vector<uint8_t>& bytes) const {
    datafile::Manifest read;
    std::string error;
    EXPECT_TRUE(datafile::ReadManifest(dir.path() / "manifest", read, &error)) << error;
    return datafile::BuildDataFile(read, bytes);
  }
};

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

TEST(DataFile, PackPutsEverySongAndPictureAtItsOffset) {
  DiskFolder folder;
  std::vector<uint8_t> bytes;
  const auto outcome = folder.Pack(bytes);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const std::vector<uint8_t> hidden = ReadWholeFile(folder.dir.path() / "hidden.mod");
  ASSERT_EQ(bytes.size(), datafile::kHiddenSongOffset + hidden.size());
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
  const IndexedImage menu = BandedPicture(datafile::kMenuRows, 64, 2);
  const auto decoded = datafile::UnpackRuns(
      std::span(bytes).subspan(datafile::kMenuPictureOffset, datafile::kMenuPictureBudget),
      menu.pixels.size());
  EXPECT_EQ(decoded.pixels, menu.pixels);
  EXPECT_EQ(bytes[datafile::kMenuPaletteOffset + 5], datafile::PngLevelToVga(menu.rgb[5]));
  // Sprite 3 (the lit load lamp) starts at byte 72 of the sheet with its top left pixel.
  const IndexedImage sheet = SpriteSheet();
  EXPECT_EQ(bytes[datafile::kSpriteSheetOffset + 72], sheet.pixels[7 * sheet.width + 0]);
  EXPECT_EQ(bytes[datafile::kSpriteSheetOffset + 398], sheet.pixels[14 * sheet.width + 24]);
}

TEST(DataFile, UnpackThenPackGivesTheSameFileByteForByte) {
  DiskFolder folder;
  const std::filesystem::path first = folder.dir.path() / "first.h&b";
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
  EXPECT_EQ(ReadWholeFile(second), ReadWholeFile(first));
  // The songs come out as the files that went in, pictures need no stored copy.
  EXPECT_EQ(ReadWholeFile(out.path() / "disk" / "item4.mod"),
            ReadWholeFile(folder.dir.path() / "song4.mod"));
  EXPECT_EQ(ReadWholeFile(out.path() / "disk" / "hidden.mod"),
            ReadWholeFile(folder.dir.path() / "hidden.mod"));
  EXPECT_FALSE(std::filesystem::exists(out.path() / "disk" / "menu.stored"));
}

TEST(DataFile, ADataFileFromAnotherPackerComesBackExactly) {
  DiskFolder folder;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(folder.Pack(bytes).ok);
  // Bytes this packer never writes: junk after the title's runs, a palette level above 63,
  // the menu's runs split differently, and a non-zero byte in a song slot's padding.
  bytes[datafile::kTitlePictureOffset + datafile::kTitlePictureBudget - 1] = 0x55;
  bytes[datafile::kHiddenPaletteOffset + 10] = 0xC0;
  const IndexedImage menu = BandedPicture(datafile::kMenuRows, 64, 2);
  std::vector<uint8_t> literal_menu;
  for (size_t at = 0; at < menu.pixels.size(); at += 100) {
    literal_menu.push_back(99);
    literal_menu.insert(literal_menu.end(), menu.pixels.begin() + at,
                        menu.pixels.begin() + at + 100);
  }
  literal_menu.resize(datafile::kMenuPictureBudget);  // cut: the rest stays 0 on the screen
  std::copy(literal_menu.begin(), literal_menu.end(), bytes.begin() + datafile::kMenuPictureOffset);
  const datafile::SongSlot& item2 = datafile::ItemSlot(2);
  bytes[item2.offset + item2.size_bytes - 3] = 0xAA;

  TempDir out;
  ASSERT_TRUE(datafile::UnpackDataFile(bytes, out.path()).ok);
  EXPECT_TRUE(std::filesystem::exists(out.path() / "title.stored"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "menu.stored"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "hidden.stored"));
  datafile::Manifest manifest;
  std::string error;
  ASSERT_TRUE(datafile::ReadManifest(out.path() / "manifest", manifest, &error)) << error;
  std::vector<uint8_t> again;
  const auto outcome = datafile::BuildDataFile(manifest, again);
  ASSERT_TRUE(outcome.ok) << outcome.error;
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

TEST(DataFile, PackRefusesWhatDoesNotFitOrLoad) {
  struct Case {
    std::string name;
    std::function<void(DiskFolder&)> spoil;
    std::vector<std::string> message_parts;
  };
  const size_t noise_bytes = datafile::PackRuns(NoisePicture(datafile::kMenuRows).pixels).size();
  const Case cases[] = {
      {"a song one byte over its slot",
       [](DiskFolder& f) {
         f.dir.Write("big.mod", std::vector<uint8_t>(37943, 0));
         f.manifest.items[1] = "big.mod";
       },
       {"item 2 (", "big.mod) is 37943 bytes, 1 bytes over its slot of 37942 bytes"}},
      {"a song far over its slot",
       [](DiskFolder& f) { f.manifest.items[6] = "song4.mod"; },
       {"item 7 (", "is 110456 bytes, 87882 bytes over its slot of 22574 bytes"}},
      {"a song that is no module",
       [](DiskFolder& f) {
         f.dir.Write("text.mod", std::vector<uint8_t>(3000, 'x'));
         f.manifest.items[4] = "text.mod";
       },
       {"item 5 (", "text.mod) does not load as a module: "}},
      {"a hidden song that is refused",
       [](DiskFolder& f) {
         std::vector<uint8_t> vxtune(2000, 0);
         std::copy_n("VXTUNE", 6, vxtune.begin());
         f.dir.Write("vx.mod", vxtune);
         f.manifest.hidden_song = "vx.mod";
       },
       {"the hidden song (", "does not load as a module: format recognised but not supported"}},
      {"a menu picture over its budget",
       [](DiskFolder& f) {
         WritePng(f.dir.path() / "menu.png", NoisePicture(datafile::kMenuRows));
       },
       {"menu picture packs to " + std::to_string(noise_bytes) + " bytes, " +
            std::to_string(noise_bytes - datafile::kMenuPictureBudget) +
            " bytes over its budget of 31873 bytes",
        "menu.png"}},
      {"a title of the wrong size",
       [](DiskFolder& f) { WritePng(f.dir.path() / "title.png", BandedPicture(200, 32, 1)); },
       {"title picture is 320x200, not 320x254"}},
  };
  for (const Case& c : cases) {
    DiskFolder folder;
    c.spoil(folder);
    folder.Save();
    std::vector<uint8_t> bytes;
    const auto outcome = folder.Pack(bytes);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_TRUE(outcome.refused) << c.name;
    for (const std::string& part : c.message_parts)
      EXPECT_NE(outcome.error.find(part), std::string::npos) << c.name << ": " << outcome.error;
  }
}

TEST(DataFile, PackWarnsOfColoursTheScreenNeverUploads) {
  DiskFolder folder;
  IndexedImage title = BandedPicture(datafile::kTitleRows, 32, 1);
  title.pixels[5000] = 40;  // the title fades colours 0..31 only
  WritePng(folder.dir.path() / "title.png", title);
  std::vector<uint8_t> bytes;
  const auto outcome = folder.Pack(bytes);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_NE(outcome.warnings[0].find("title picture uses colour 40, but its screen shows colours "
                                     "0..31 only"),
            std::string::npos)
      << outcome.warnings[0];
}

TEST(DataFile, PackCommandRefusesWithStatusTwoAndWritesNothing) {
  DiskFolder folder;
  WritePng(folder.dir.path() / "hidden.png", NoisePicture(datafile::kHiddenRows));
  const std::filesystem::path out = folder.dir.path() / "out.h&b";
  const auto result = RunHarpsbells("pack " + Quoted(folder.dir.path() / "manifest") + " -o " +
                                    Quoted(out) + " 2>&1");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output.rfind("harpsbells pack: hidden picture packs to ", 0), 0u)
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(out));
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
  };
  for (const Case& c : cases) {
    WriteText(dir.path() / "manifest", c.text);
    datafile::Manifest manifest;
    std::string error;
    EXPECT_FALSE(datafile::ReadManifest(dir.path() / "manifest", manifest, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
