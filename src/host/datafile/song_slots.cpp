#include "host/datafile/song_slots.h"

#include <algorithm>
#include <numeric>

namespace datafile {

std::vector<int> ItemsThatFit(uint64_t size_bytes) {
  std::vector<int> items;
  for (int item = 1; item <= kItemCount; ++item) {
    if (size_bytes <= ItemSlot(item).size_bytes) items.push_back(item);
  }
  return items;
}

std::string ItemList(const std::vector<int>& items) {
  if (items.empty()) return "no item";
  std::string text = items.size() == 1 ? "item " : "items ";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += std::to_string(items[i]);
  }
  return text;
}

std::optional<std::array<int, kItemCount>> OrderThatFits(
    const std::array<uint64_t, kItemCount>& sizes) {
  // 8! orders: few enough to try them all and keep the one that moves the fewest songs.
  std::array<int, kItemCount> order{};
  std::iota(order.begin(), order.end(), 1);
  std::optional<std::array<int, kItemCount>> best;
  int best_moved = kItemCount + 1;
  do {
    int moved = 0;
    bool fits = true;
    for (int item = 1; item <= kItemCount && fits; ++item) {
      const int song = order[static_cast<size_t>(item - 1)];
      fits = sizes[static_cast<size_t>(song - 1)] <= ItemSlot(item).size_bytes;
      if (song != item) ++moved;
    }
    if (fits && moved < best_moved) {
      best = order;
      best_moved = moved;
    }
  } while (std::next_permutation(order.begin(), order.end()));
  return best;
}

}  // namespace datafile
