// The menu bar of the main window, "MainMenu", with the items' initial states.
#include "platform/menu.h"
#include "platform/resources.h"

namespace {

constexpr std::uint16_t POPUP = MF_POPUP;
constexpr std::uint16_t SEPARATOR = MF_SEPARATOR;
constexpr std::uint16_t GRAYED = MF_GRAYED;
constexpr std::uint16_t END = MENU_END;

const MenuItemTemplate kMainMenu[] = {
    {POPUP, 0, "&File"},
    {0, 101, "Open &Left Eye Image..."},
    {0, 102, "Open &Right Eye Image"},
    {SEPARATOR, 0, nullptr},
    {GRAYED, 103, "&Save Anaglyph"},
    {SEPARATOR, 0, nullptr},
    {END, 109, "E&xit"},
    {POPUP, 0, "&View"},
    {GRAYED, 201, "View &Left Eye Image"},
    {GRAYED, 202, "View &Right Eye Image"},
    {GRAYED | END, 203, "View &Anaglyph"},
    {POPUP, 0, "&Convert"},
    {0, 301, "&Settings..."},
    {GRAYED, 302, "&Generate Anaglyph"},
    {SEPARATOR, 0, nullptr},
    {0, 305, "&Viewpoint Calculator..."},
    {SEPARATOR, 0, nullptr},
    {END, 303, "&Batch Process..."},
    {POPUP | END, 0, "&Help"},
    {0, 901, "&Index"},
    {SEPARATOR, 0, nullptr},
    {END, 999, "&About..."},
};

}  // namespace

extern const MenuTemplate kMainMenuTemplate = {"MainMenu", kMainMenu,
                                               sizeof kMainMenu / sizeof kMainMenu[0]};
