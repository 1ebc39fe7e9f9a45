#pragma once
// The modules a command is given: files, folders (every file under them, in name order) and
// M3U/M3U8 playlists (one path a line, relative to the playlist's folder), read as plain paths.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct PlayList {
  std::vector<std::filesystem::path> files;
  // One line for each entry left out, saying which and why.
  std::vector<std::string> skipped;
};

// The arguments in order, each folder and playlist replaced by the files it names. A name that
// is nothing on disk stays in the list, so that loading it says why it does not play.
PlayList ReadPlayList(const std::vector<std::string>& arguments);

// True for a name ending in .m3u or .m3u8, in any case.
bool IsPlaylistName(const std::filesystem::path& file);

// The indices 0..count-1 in an order drawn from `seed`: the same seed, the same order.
std::vector<size_t> ShuffledOrder(size_t count, uint64_t seed);

// "K/N": the K-th of N parts, 1 <= K <= N; nothing when the text is not that.
struct Shard {
  uint32_t index = 1;
  uint32_t count = 1;
};
std::optional<Shard> ParseShard(const std::string& text);
// Whether the list's `index`-th entry (0-based) belongs to the shard.
bool InShard(size_t index, Shard shard);
// The files of one shard: every N-th file from the K-th on, so that every part gets a share
// of a sorted collection's folders and the N parts hold every file exactly once.
std::vector<std::filesystem::path> FilesOfShard(const std::vector<std::filesystem::path>& files,
                                                Shard shard);

}  // namespace host
