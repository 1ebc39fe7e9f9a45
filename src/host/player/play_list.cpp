/*
 * Expands command-line arguments into one flat file list. Reader::Add sends each path to a folder
 * walk, a playlist read or the list unchanged, and each playlist entry comes back through Add one
 * level deeper. Entries that are left out are recorded as text lines in the same PlayList.
 * ShuffledOrder, ParseShard, InShard and FilesOfShard then choose the play order and the share of
 * that list to play.
 */
#include "host/player/play_list.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <system_error>

namespace host {

namespace {

namespace fs = std::filesystem;

// Playlists that name playlists stop here, so that two naming each other end.
constexpr int kMaxPlaylistDepth = 8;

std::string Lowered(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "scheme://...": a URL, which a playlist entry is never fetched as.
bool LooksLikeUrl(const std::string& entry) {
  const size_t colon = entry.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  return std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

class Reader {
 public:
  explicit Reader(PlayList& list) : list_(list) {}

  // A failed file-system check counts as "no", so a path that cannot be examined falls through to
  // the plain list, where loading it reports the cause; a folder whose name ends in .m3u is walked
  // as a folder.
  void Add(const fs::path& path, int depth) {
    std::error_code failure;
    if (fs::is_directory(path, failure)) {
      AddFolder(path);
    } else if (IsPlaylistName(path) && fs::is_regular_file(path, failure)) {
      AddPlaylist(path, depth);
    } else {
      list_.files.push_back(path);
    }
  }

 private:
  // Every file under the folder, hidden ones aside, in name order; playlists in it are not
  // followed, since their songs are in the folder already or were left out on purpose.
  void AddFolder(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code failure;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        failure);
    // The walk stops at the first error and keeps what it found up to then.
    for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
      const bool hidden = it->path().filename().string().starts_with(".");
      if (hidden) {
        // Hidden folders are not entered at all, so nothing beneath them is listed either.
        if (it->is_directory(failure)) it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file(failure) && !IsPlaylistName(it->path())) found.push_back(it->path());
    }
    if (failure)
      list_.skipped.push_back("skipped part of " + folder.string() + ": " + failure.message());
    // Sorting the collected paths, rather than keeping directory order, gives the same list on
    // every file system; path comparison goes element by element, so a/b.mod comes before
    // a/c/d.mod.
    std::sort(found.begin(), found.end());
    list_.files.insert(list_.files.end(), found.begin(), found.end());
  }

  void AddPlaylist(const fs::path& playlist, int depth) {
    // Depth is 0 for a playlist given as an argument and grows by one for each playlist inside it,
    // so playlists at depths 0 to 7 are read and a ninth level is refused.
    if (depth >= kMaxPlaylistDepth) {
      list_.skipped.push_back("skipped " + playlist.string() + ": playlists nested too deep");
      return;
    }
    std::ifstream in(playlist, std::ios::binary);
    if (!in) {
      list_.skipped.push_back("skipped " + playlist.string() + ": cannot read it");
      return;
    }
    const fs::path folder = playlist.parent_path();
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      // Three marker bytes that some editors put at the very start of a file are dropped, and only
      // from the first line, so the first entry's path does not begin with them.
      if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
      first = false;
      // Trailing CR, spaces and tabs are removed, so files with CRLF line ends and padded lines
      // give the same path.
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
      const size_t start = line.find_first_not_of(" \t");
      // Leading blanks are skipped before the test, so an indented '#' line is skipped too.
      if (start == std::string::npos || line[start] == '#') continue;  // blank, comment, #EXTINF
      line.erase(0, start);
      if (LooksLikeUrl(line)) {
        list_.skipped.push_back("skipped " + line + " in " + playlist.string() +
                                ": a URL, and playlist entries are only read as files");
        continue;
      }
      const fs::path entry(line);
      // Relative entries resolve against the playlist's own folder, not the working directory:
      // "x.mod" in /m/list.m3u becomes /m/x.mod.
      Add(entry.is_absolute() ? entry : folder / entry, depth + 1);
    }
  }

  PlayList& list_;
};

}  // namespace

bool IsPlaylistName(const std::filesystem::path& file) {
  const std::string extension = Lowered(file.extension().string());
  return extension == ".m3u" || extension == ".m3u8";
}

PlayList ReadPlayList(const std::vector<std::string>& arguments) {
  PlayList list;
  Reader reader(list);
  for (const std::string& argument : arguments)
    reader.Add(argument, 0);
  return list;
}

std::vector<size_t> ShuffledOrder(size_t count, uint64_t seed) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i)
    order[i] = i;
  // Fisher-Yates on the standard 64-bit Mersenne twister, whose output the standard fixes, so
  // one seed gives one order with every library (its distributions are not fixed).
  std::mt19937_64 random(seed);
  for (size_t i = count; i > 1; --i) {
    // The remainder picks j in 0..i-1, so place i-1 swaps with any place not yet fixed, itself
    // included; a count of 0 or 1 returns the order unchanged.
    const size_t j = static_cast<size_t>(random() % i);
    std::swap(order[i - 1], order[j]);
  }
  return order;
}

std::optional<Shard> ParseShard(const std::string& text) {
  const size_t slash = text.find('/');
  // The slash needs text on both sides, so "/3", "2/" and "3" are refused.
  if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return std::nullopt;
  auto number = [](const std::string& digits) -> std::optional<uint32_t> {
    // At most nine digits, so value*10 stays within uint32_t; 999999999 is the largest value
    // accepted.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
  };
  const auto index = number(text.substr(0, slash));
  const auto count = number(text.substr(slash + 1));
  // "2/3" gives {2, 3}; "0/3" and "4/3" are refused, and so is any count of 0.
  if (!index || !count || *index < 1 || *index > *count) return std::nullopt;
  return Shard{*index, *count};
}

bool InShard(size_t index, Shard shard) {
  // K is 1-based and the index is 0-based: for 2/3, entries 1, 4, 7 and so on belong. A count of 0
  // matches nothing.
  return shard.count != 0 && index % shard.count == shard.index - 1;
}

std::vector<std::filesystem::path> FilesOfShard(const std::vector<std::filesystem::path>& files,
                                                Shard shard) {
  std::vector<std::filesystem::path> part;
  for (size_t i = 0; i < files.size(); ++i) {
    if (InShard(i, shard)) part.push_back(files[i]);
  }
  return part;
}

}  // namespace host
