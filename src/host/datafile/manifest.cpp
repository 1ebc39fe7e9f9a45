#include "host/datafile/manifest.h"

#include <map>
#include <sstream>
#include <vector>

#include "files/input_file.h"
#include "files/printable_text.h"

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
  fields.push_back({"title", &Manifest::title, false});
  fields.push_back({"menu", &Manifest::menu, false});
  fields.push_back({"hidden-picture", &Manifest::hidden_picture, false});
  fields.push_back({"sprites", &Manifest::sprites, false});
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

// Item k (1..8) when `key` is "itemK-title", else 0.
// The item of a song key ("item3" is 3), or 0 for any other key.
int ItemKeyNumber(const std::string& key) {
  for (int k = 1; k <= 8; ++k) {
    if (key == "item" + std::to_string(k)) return k;
  }
  return 0;
}

int TitleKeyItem(const std::string& key) {
  for (int k = 1; k <= 8; ++k) {
    if (key == "item" + std::to_string(k) + "-title") return k;
  }
  return 0;
}

// A title's text: in double quotes as it stands (so it may hold '#' and keep its spaces), with
// \" for a quote and \\ for a backslash, else up to a comment. False when a quote is left open or
// text follows the closing quote.
bool TitleValue(const std::string& raw, std::string& title) {
  const std::string text = Trim(raw);
  if (text.empty() || text[0] != '"') {
    title = Trim(text.substr(0, text.find('#')));
    return true;
  }
  title.clear();
  for (size_t at = 1; at < text.size(); ++at) {
    const char c = text[at];
    // A backslash before any other character stands for itself, as in titles written before
    // quotes could be escaped.
    if (c == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\')) {
      title += text[++at];
    } else if (c == '"') {
      const std::string rest = Trim(text.substr(at + 1));
      return rest.empty() || rest[0] == '#';
    } else {
      title += c;
    }
  }
  return false;
}

// The problem with a title's characters, or "" when the menu can draw every one.
std::string TitleCharacterProblem(const std::string& title) {
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      return "a title has printable ASCII characters only (the menu's font has no others), not \"" +
             files::PrintableText(title) + "\"";
    }
  }
  return "";
}

// A title in double quotes, with quotes and backslashes escaped, as TitleValue reads it.
std::string QuotedTitle(const std::string& title) {
  std::string quoted = "\"";
  for (const char c : title) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

bool ReadManifest(const std::filesystem::path& path, Manifest& manifest, std::string* error) {
  // A manifest is a few dozen lines; 64 KiB leaves room for any comments.
  constexpr uint64_t kLargestManifest = 64 * 1024;
  std::vector<uint8_t> bytes;
  const files::InputRead read = files::ReadInputFile(path, {kLargestManifest, "a manifest"}, bytes);
  if (!read.ok) {
    *error = read.error;
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::istringstream in{std::string(files::WithoutByteOrderMark(text))};
  manifest = Manifest{};
  const std::filesystem::path folder = path.parent_path();
  std::vector<std::string> problems;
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
      problems.push_back(where + "expected \"key = path\"");
      continue;
    }
    const std::string key = Trim(text.substr(0, equals));
    const std::string value = Trim(text.substr(equals + 1));
    if (const int item = TitleKeyItem(key); item != 0) {
      std::string title;
      if (!TitleValue(line.substr(line.find('=') + 1), title)) {
        problems.push_back(where + "\"" + key + "\": a title in quotes ends at its closing quote");
      } else if (const std::string problem = TitleCharacterProblem(title); !problem.empty()) {
        problems.push_back(where + "\"" + key + "\": " + problem);
      } else if (seen[key]++ > 0) {
        problems.push_back(where + "\"" + key + "\" given twice");
      } else {
        manifest.titles[static_cast<size_t>(item - 1)] = title;
      }
      continue;
    }
    if (key == "menu-titles") {
      if (value != "drawn" && value != "picture") {
        problems.push_back(where + "\"menu-titles\" is \"drawn\" or \"picture\", not \"" + value +
                           "\"");
      } else if (seen[key]++ > 0) {
        problems.push_back(where + "\"" + key + "\" given twice");
      } else {
        manifest.titles_in_menu_picture = value == "picture";
      }
      continue;
    }
    std::filesystem::path* field = FieldFor(manifest, key);
    if (field == nullptr) {
      problems.push_back(where + "unknown key \"" + key + "\"");
    } else if (value.empty()) {
      problems.push_back(where + "\"" + key + "\" names no file");
    } else if (seen[key]++ > 0) {
      problems.push_back(where + "\"" + key + "\" given twice");
    } else {
      *field = folder / value;
      if (const int item = ItemKeyNumber(key); item != 0)
        manifest.item_values[static_cast<size_t>(item - 1)] = value;
    }
  }
  for (int k = 1; k <= 8; ++k) {
    const std::string key = "item" + std::to_string(k);
    if (manifest.items[static_cast<size_t>(k - 1)].empty() && seen.count(key) == 0)
      problems.push_back(path.string() + ": no song for " + key);
  }
  for (const Field& field : Fields()) {
    if (field.required && (manifest.*field.path).empty() && seen.count(field.key) == 0)
      problems.push_back(path.string() + ": no \"" + field.key + "\"");
  }
  error->clear();
  for (const std::string& problem : problems)
    *error += (error->empty() ? "" : "\n") + problem;
  return problems.empty();
}

std::string ManifestText(const Manifest& manifest) {
  std::ostringstream out;
  out << "# Harps & Bells data file: `harpsbells pack` reads this.\n";
  out << "# Songs of the menu items 1..8 (left column top to bottom, then the right column).\n";
  for (int k = 1; k <= 8; ++k) {
    const auto index = static_cast<size_t>(k - 1);
    out << "item" << k << " = " << manifest.items[index].string() << "\n";
    if (manifest.titles[index])
      out << "item" << k << "-title = " << QuotedTitle(*manifest.titles[index]) << "\n";
  }
  out << "hidden-song = " << manifest.hidden_song.string() << "\n";
  out << "# PNGs: title 320x254, menu 320x195, hidden picture 320x158, sprite sheet 47x19.\n";
  if (manifest.menu.empty()) {
    out << "# The menu is drawn with the titles above; \"menu = FILE\" names a picture to draw\n"
           "# them on, and \"menu-titles = picture\" says that the picture carries its own.\n";
  }
  if (manifest.titles_in_menu_picture) out << "menu-titles = picture\n";
  for (const Field& field : Fields()) {
    if (std::string(field.key) == "hidden-song") continue;
    const std::filesystem::path& value = manifest.*field.path;
    if (!value.empty()) out << field.key << " = " << value.string() << "\n";
  }
  return out.str();
}

}  // namespace datafile
