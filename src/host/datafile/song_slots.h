#pragma once
// Which slots a song of a given size fits, and an order of the eight songs that fits them all,
// for pack's advice when a song is too big for its own slot.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/datafile/layout.h"

namespace datafile {

// The menu items (1..8) whose slots hold `size_bytes`, in menu order.
std::vector<int> ItemsThatFit(uint64_t size_bytes);
// "items 1, 3 and 8", "item 4", or "no item".
std::string ItemList(const std::vector<int>& items);

// Song sizes of items 1..8 (at [k-1]). For each item, the item whose song to put there (at
// [k-1]), moving as few songs as possible; nothing when no order fits.
std::optional<std::array<int, kItemCount>> OrderThatFits(
    const std::array<uint64_t, kItemCount>& sizes);

}  // namespace datafile
