#include "host/datafile/layout.h"

#include <stdexcept>

namespace datafile {

const SongSlot& ItemSlot(int item) {
  for (const SongSlot& slot : kItemSlots) {
    if (slot.item == item) return slot;
  }
  throw std::out_of_range("no menu item " + std::to_string(item));
}

}  // namespace datafile
