#include "host/datafile/manifest.h"

#include <map>
#include <sstream>
#include <vector>

#include "host/files/input_file.h"

namespace datafile {

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

struct Field {
  const char* key;
  std::filesystem::path Manifest::*path;
  bool required;
};

std::vector<Field> Fields() {
  std::vector<Field> fields;
  fields.push_back({"hidden-song", &Manifest::hidden_song, true});
  fields.push_back({"title", &Manifest::title, true});
  fields.push_back({"menu", &Manifest::menu, true});
  fields.push_back({"hidden-picture", &Manifest::hidden_picture, true});
  fields.push_back({"sprites", &Manifest::sprites, true});
  fields.push_back({"title-stored", &Manifest::title_stored, false});
  fields.push_back({"menu-stored", &Manifest::menu_stored, false});
  fields.push_back({"hidden-picture-stored", &Manifest::hidden_picture_stored, false});
  return fields;
}

std::filesystem::path* FieldFor(Manifest& manifest, const std::string& key) {
  for (int k = 1; k <= 8; ++k) {
    if (key == "item" + std::to_string(k)) return &manifest.items[static_cast<size_t>(k - 1)];
  }
  for (const Field& field : Fields()) {
    if (key == field.key) return &(manifest.*field.path);
  }
  return nullptr;
}

}  // namespace

bool ReadManifest(const std::filesystem::path& path, Manifest& manifest, std::string* error) {
  std::vector<uint8_t> bytes;
  const host::InputRead read =
      host::ReadInputFile(path, {kLargestManifestBytes, "a manifest"}, bytes);
  if (!read.ok) {
    *error = read.error;
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  manifest = Manifest{};
  const std::filesystem::path folder = path.parent_path();
  std::map<std::string, int> seen;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = Trim(line.substr(0, line.find('#')));
    if (text.empty()) continue;
    const size_t equals = text.find('=');
    const std::string where = path.string() + ":" + std::to_string(number) + ": ";
    if (equals == std::string::npos) {
      *error = where + "expected \"key = path\"";
      return false;
    }
    const std::string key = Trim(text.substr(0, equals));
    const std::string value = Trim(text.substr(equals + 1));
    std::filesystem::path* field = FieldFor(manifest, key);
    if (field == nullptr) {
      *error = where + "unknown key \"" + key + "\"";
      return false;
    }
    if (value.empty()) {
      *error = where + "\"" + key + "\" names no file";
      return false;
    }
    if (seen[key]++ > 0) {
      *error = where + "\"" + key + "\" given twice";
      return false;
    }
    *field = folder / value;
  }
  for (int k = 1; k <= 8; ++k) {
    if (manifest.items[static_cast<size_t>(k - 1)].empty()) {
      *error = path.string() + ": no song for item" + std::to_string(k);
      return false;
    }
  }
  for (const Field& field : Fields()) {
    if (field.required && (manifest.*field.path).empty()) {
      *error = path.string() + ": no \"" + field.key + "\"";
      return false;
    }
  }
  return true;
}

std::string ManifestText(const Manifest& manifest) {
  std::ostringstream out;
  out << "# Harps & Bells data file: `harpsbells pack` reads this.\n";
  out << "# Songs of the menu items 1..8 (left column top to bottom, then the right column).\n";
  for (int k = 1; k <= 8; ++k)
    out << "item" << k << " = " << manifest.items[static_cast<size_t>(k - 1)].string() << "\n";
  out << "hidden-song = " << manifest.hidden_song.string() << "\n";
  out << "# Indexed PNGs: title 320x254, menu 320x195, hidden picture 320x158, sprite sheet.\n";
  for (const Field& field : Fields()) {
    if (std::string(field.key) == "hidden-song") continue;
    const std::filesystem::path& value = manifest.*field.path;
    if (!value.empty()) out << field.key << " = " << value.string() << "\n";
  }
  return out.str();
}

}  // namespace datafile
