// The source tree keeps its layers: every quoted include goes to the same folder, to a folder of
// a lower layer (the table in docs/ARCHITECTURE.md), or to a folder of the same layer without a
// loop between folders; and no two units (a .h and its .cpp) include each other round a cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A unit is a source path relative to the source root without its extension: "machine/pic".
using Graph = std::map<std::string, std::set<std::string>>;

struct SourceTree {
  Graph units;    // unit -> the units its .h and .cpp include
  Graph folders;  // folder -> the other folders its units include
};

std::string FolderOf(const std::string& unit) {
  const size_t slash = unit.rfind('/');
  return slash == std::string::npos ? "" : unit.substr(0, slash);
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Includes that name no file under the root (generated headers) are left out.
SourceTree ReadTree(const fs::path& root) {
  SourceTree tree;
  const std::regex include_line(R"re(^\s*#\s*include\s+"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string unit = fs::relative(entry.path(), root).replace_extension().generic_string();
    tree.units[unit];
    std::istringstream lines(Slurp(entry.path()));
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
      if (!std::regex_search(line, match, include_line)) continue;
      const fs::path included = match[1].str();
      if (!fs::is_regular_file(root / included)) continue;
      const std::string target = fs::path(included).replace_extension().generic_string();
      if (target == unit) continue;
      tree.units[unit].insert(target);
      if (FolderOf(target) != FolderOf(unit)) tree.folders[FolderOf(unit)].insert(FolderOf(target));
    }
  }
  return tree;
}

// One cycle of the graph as "a -> b -> a", or nothing when it has none.
std::optional<std::string> FindCycle(const Graph& graph) {
  enum class Mark { kNone, kOpen, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::optional<std::string> found;
  std::function<void(const std::string&)> visit = [&](const std::string& node) {
    marks[node] = Mark::kOpen;
    path.push_back(node);
    const auto edges = graph.find(node);
    if (edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (found) break;
        if (marks[next] == Mark::kOpen) {
          std::string cycle;
          for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
            cycle += *at + " -> ";
          found = cycle + next;
        } else if (marks[next] == Mark::kNone) {
          visit(next);
        }
      }
    }
    path.pop_back();
    marks[node] = Mark::kDone;
  };
  for (const auto& [node, edges] : graph) {
    if (!found && marks[node] == Mark::kNone) visit(node);
  }
  return found;
}

// The layers from the table under "## Layers": each row's folders (`src/x`), the first row the
// highest. A folder belongs to the row naming it or its nearest named parent.
std::map<std::string, int> ReadLayerTable(const std::string& architecture) {
  std::map<std::string, int> layer_of;
  const size_t start = architecture.find("## Layers");
  if (start == std::string::npos) return layer_of;
  std::istringstream lines(architecture.substr(start));
  std::string line;
  std::vector<std::vector<std::string>> rows;
  const std::regex folder(R"(`src/([a-z_/]+)`)");
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    const size_t second_bar = line.find('|', 1);
    const size_t third_bar = line.find('|', second_bar + 1);
    if (second_bar == std::string::npos || third_bar == std::string::npos) continue;
    const std::string cell = line.substr(second_bar, third_bar - second_bar);
    std::vector<std::string> row;
    for (std::sregex_iterator at(cell.begin(), cell.end(), folder), end; at != end; ++at)
      row.push_back((*at)[1].str());
    if (!row.empty()) rows.push_back(row);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    for (const std::string& name : rows[i])
      layer_of[name] = static_cast<int>(rows.size() - i);
  }
  return layer_of;
}

std::optional<int> LayerOf(const std::map<std::string, int>& table, std::string folder) {
  while (true) {
    const auto found = table.find(folder);
    if (found != table.end()) return found->second;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    folder.resize(slash);
  }
}

// Every break of the layering, one line each.
std::vector<std::string> LayerProblems(const SourceTree& tree,
                                       const std::map<std::string, int>& table) {
  std::vector<std::string> problems;
  if (const auto cycle = FindCycle(tree.units))
    problems.push_back("units include round: " + *cycle);
  Graph same_layer;
  for (const auto& [unit, _] : tree.units) {
    if (!LayerOf(table, FolderOf(unit)))
      problems.push_back(unit + " is in a folder the layer table does not name");
  }
  for (const auto& [from, targets] : tree.folders) {
    const auto from_layer = LayerOf(table, from);
    for (const std::string& to : targets) {
      const auto to_layer = LayerOf(table, to);
      if (!from_layer || !to_layer) continue;
      if (*to_layer > *from_layer)
        problems.push_back(from + " includes " + to + ", a higher layer");
      if (*to_layer == *from_layer) same_layer[from].insert(to);
    }
  }
  if (const auto cycle = FindCycle(same_layer))
    problems.push_back("folders include round: " + *cycle);
  return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

TEST(Layers, TheSourceTreeKeepsItsLayers) {
  const fs::path root = HB_SOURCE_DIR;  // the project folder
  const std::map<std::string, int> table = ReadLayerTable(Slurp(root / "docs/ARCHITECTURE.md"));
  ASSERT_GE(table.size(), 5u) << "no layer table found in docs/ARCHITECTURE.md";
  const SourceTree tree = ReadTree(root / "src");
  ASSERT_GT(tree.units.size(), 100u) << "the sources were not found under " << root;
  EXPECT_EQ(Joined(LayerProblems(tree, table)), "");
}

// A small tree with each kind of break shows that the check finds it.
class LayersFixture : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root_.path() / path).parent_path());
    std::ofstream(root_.path() / path) << text;
  }
  std::vector<std::string> Problems() {
    const std::string table =
        "## Layers\n\n| layer | folders | what |\n|---|---|---|\n"
        "| top | `src/top` and its subfolders | a |\n| middle | `src/left`, `src/right` | b |\n"
        "| bottom | `src/base` | c |\n";
    return LayerProblems(ReadTree(root_.path()), ReadLayerTable(table));
  }
  testing_support::TempDir root_;
};

TEST_F(LayersFixture, CleanTreeHasNoProblems) {
  Write("base/clock.h", "#include <vector>\n");
  Write("left/a.h", "#include \"base/clock.h\"\n");
  Write("right/b.cpp", "#include \"left/a.h\"\n#include \"generated/font.h\"\n");
  Write("top/sub/c.cpp", "#include \"right/b.h\"\n#include \"base/clock.h\"\n");
  Write("right/b.h", "");
  EXPECT_EQ(Joined(Problems()), "");
}

TEST_F(LayersFixture, FindsEachBreak) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string problem;
  };
  const Case cases[] = {
      {"an include up the layers",
       {{"base/clock.cpp", "#include \"top/window.h\"\n"}, {"top/window.h", ""}},
       "base includes top, a higher layer\n"},
      {"units round a cycle",
       {{"left/a.h", ""},
        {"left/a.cpp", "#include \"left/b.h\"\n"},
        {"left/b.h", "#include \"left/c.h\"\n"},
        {"left/c.h", ""},
        {"left/c.cpp", "  #  include \"left/a.h\"\n"}},
       "units include round: left/a -> left/b -> left/c -> left/a\n"},
      {"folders of one layer round a loop",
       {{"left/a.cpp", "#include \"right/b.h\"\n"},
        {"right/b.h", ""},
        {"right/c.cpp", "#include \"left/d.h\"\n"},
        {"left/d.h", ""}},
       "folders include round: left -> right -> left\n"},
      {"a folder without a layer",
       {{"stray/e.cpp", ""}},
       "stray/e is in a folder the layer table does not name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_.path());
    fs::create_directories(root_.path());
    for (const auto& [path, text] : c.files)
      Write(path, text);
    EXPECT_EQ(Joined(Problems()), c.problem);
  }
}

}  // namespace
