#include "host/datafile/layout.h"

#include <stdexcept>

namespace datafile {

const SongSlot& ItemSlot(int item) {
  for (const SongSlot& slot : kItemSlots) {
    if (slot.item == item) return slot;
  }
  throw std::out_of_range("no menu item " + std::to_string(item));
}

MenuTitlePlace TitlePlace(int item) {
  // Marker places of items 1..8; item 9, the quit item, sits below item 8 and has none. The
  // title starts 12 pixels right of the marker and 5 rows above it.
  constexpr int kMarkerX[kQuitItem] = {18, 18, 18, 18, 18, 166, 166, 166, 166};
  constexpr int kMarkerY[kQuitItem] = {55, 75, 95, 115, 135, 55, 75, 95, 115};
  return {kMarkerX[item - 1] + 12, kMarkerY[item - 1] - 5};
}

}  // namespace datafile
