// The menu bar of the main window, "MainMenu", with the items' initial states.
#include "platform/menu.h"
#include "platform/resources.h"
#include "res/menu_ids.h"

namespace {

// Describes the main menu and its keyboard shortcuts as constant tables. The menu tree is written
// as a flat list, in which flags mark where a submenu opens and where a level ends, and each
// command row carries the number sent when it is chosen. The key table refers to the same numbers
// and bears the same name as the menu.
constexpr std::uint16_t POPUP = MF_POPUP;
constexpr std::uint16_t SEPARATOR = MF_SEPARATOR;
constexpr std::uint16_t GRAYED = MF_GRAYED;
constexpr std::uint16_t END = MENU_END;

// A POPUP row opens a submenu made of the rows after it, up to and including the one with END.
// "&Help" has both flags: it is the last entry of the bar itself, and its own rows still follow
// until "&About...". A row added after an END row would land one level up.
const MenuItemTemplate kMainMenu[] = {
    {POPUP, 0, "&File"},
    {0, IDM_OPEN_LEFT, "Open &Left Eye Image..."},
    {0, IDM_OPEN_RIGHT, "Open &Right Eye Image"},
    {0, IDM_OPEN_STEREO, "Open Stereo &File..."},
    {SEPARATOR, 0, nullptr},
    {GRAYED, IDM_SAVE, "&Save Anaglyph"},
    {SEPARATOR, 0, nullptr},
    {END, IDM_EXIT, "E&xit"},
    {POPUP, 0, "&View"},
    {GRAYED, IDM_VIEW_LEFT, "View &Left Eye Image"},
    {GRAYED, IDM_VIEW_RIGHT, "View &Right Eye Image"},
    {GRAYED, IDM_VIEW_ANAGLYPH, "View &Anaglyph"},
    {SEPARATOR, 0, nullptr},
    {0, IDM_ZOOM_IN, "Zoom &In"},
    {0, IDM_ZOOM_OUT, "Zoom &Out"},
    {0, IDM_ACTUAL_SIZE, "Actual &Size"},
    {0, IDM_FIT_WINDOW, "&Fit to Window"},
    {SEPARATOR, 0, nullptr},
    {END, IDM_LIVE_PREVIEW, "Live &Preview"},
    {POPUP, 0, "&Convert"},
    {0, IDM_SETTINGS, "&Settings..."},
    {0, IDM_MODE, "&Mode..."},
    {0, IDM_CALIBRATE, "Glasses &Calibration..."},
    {GRAYED, IDM_GENERATE, "&Generate Anaglyph"},
    {SEPARATOR, 0, nullptr},
    {0, IDM_CALCULATOR, "&Viewpoint Calculator..."},
    {SEPARATOR, 0, nullptr},
    {END, IDM_BATCH, "&Batch Process..."},
    {POPUP | END, 0, "&Help"},
    {0, IDM_HELP_INDEX, "&Index"},
    {SEPARATOR, 0, nullptr},
    {END, IDM_ABOUT, "&About..."},
};

}  // namespace

extern const MenuTemplate kMainMenuTemplate = {"MainMenu", kMainMenu,
                                               sizeof kMainMenu / sizeof kMainMenu[0]};

namespace {

// Shown in the menus; the menu states still decide what a key can do.
const AcceleratorTemplate kMainKeys[] = {
    {IDM_OPEN_LEFT, "Ctrl+O"},  {IDM_OPEN_RIGHT, "Ctrl+Shift+O"}, {IDM_SAVE, "Ctrl+S"},
    {IDM_EXIT, "Ctrl+Q"},       {IDM_GENERATE, "Ctrl+G"},         {IDM_HELP_INDEX, "F1"},
    {IDM_ZOOM_IN, "Ctrl++"},    {IDM_ZOOM_OUT, "Ctrl+-"},         {IDM_ACTUAL_SIZE, "Ctrl+0"},
    {IDM_FIT_WINDOW, "Ctrl+9"},
};

}  // namespace

// The count comes from the array's size, so a new key needs only its row.
extern const AcceleratorTable kMainKeysTable = {"MainMenu", kMainKeys,
                                                sizeof kMainKeys / sizeof kMainKeys[0]};
