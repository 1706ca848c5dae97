// What an open may change, kept until it is known to have worked: the eye slots with their
// pixel blocks, the menu states, the slot shown and its scroll position. A failed, refused or
// cancelled open puts everything back, so the user loses nothing to it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "image/image_store.h"
#include "platform/types.h"

// The given eye slots' menu items grayed, the views unchecked and the window repainted at the
// top left, as an open does before loading.
void EmptyEyes(HWND window, std::initializer_list<std::uint8_t> slots);

class KeptEyes {
 public:
  // Moves the eye slots given aside: they are empty until Restore or the end of the open.
  KeptEyes(HWND window, std::initializer_list<std::uint8_t> slots);
  // An open that worked: the kept pictures are released.
  ~KeptEyes();
  KeptEyes(const KeptEyes&) = delete;
  KeptEyes& operator=(const KeptEyes&) = delete;

  // Whatever the open left in the eye slots is freed and the kept state is back, repainted.
  void Restore();

 private:
  HWND window_;
  std::unique_ptr<ImageSlot> eyes_[2];
  std::vector<std::pair<unsigned, unsigned>> menu_;  // item, state
  std::uint8_t currentSlot_;
  std::int16_t scrollX_, scrollY_;
  bool restored_ = false;
};
