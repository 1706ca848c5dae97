// The dialog templates, in dialog units, controls in template order.
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "res/dialog_ids.h"

namespace {

// Holds the program's dialogs as constant data: one array of control rows per dialog, and a
// closing table that ties each array to a name, a caption, a rectangle, a style and a row count. A
// row gives the control's kind, text, id, position, size and style, the last built from the shared
// constants, with WS_GROUP added where a new group starts. Row order carries meaning: it settles
// which radio buttons belong together and which control a shared id finds.
constexpr std::uint32_t DIALOG_STYLE = 0x80C80080;  // popup, caption, system menu, modal frame
constexpr std::uint32_t CHILD = WS_CHILD | WS_VISIBLE;
// Has no WS_TABSTOP, so the Tab key passes over the frame and goes to the controls drawn inside
// it.
constexpr std::uint32_t GROUP_BOX = CHILD | BS_GROUPBOX;
// Choosing an auto radio button clears the others of its group, and a group runs from one control
// with WS_GROUP to the next. The first button of each set therefore adds WS_GROUP in its row;
// without it the set could join the one before.
constexpr std::uint32_t RADIO = CHILD | BS_AUTORADIOBUTTON | WS_TABSTOP;
constexpr std::uint32_t CHECK = CHILD | BS_AUTOCHECKBOX | WS_TABSTOP;
// WS_GROUP makes each label end the group before it. In kModeItems the "Code:" label closes the
// run of mode buttons this way.
constexpr std::uint32_t LEFT_TEXT = CHILD | SS_LEFT | WS_GROUP;
constexpr std::uint32_t RIGHT_TEXT = CHILD | SS_RIGHT | WS_GROUP;
constexpr std::uint32_t HSCROLL_BAR = CHILD | SBS_HORZ | WS_TABSTOP;
// WS_GROUP cuts the closing buttons off from the controls above. BUTTON lacks it, so the plain
// buttons that follow stay in the group this one opens.
constexpr std::uint32_t DEFAULT_BUTTON = CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP;
constexpr std::uint32_t BUTTON = CHILD | BS_PUSHBUTTON | WS_TABSTOP;
constexpr std::uint32_t EDIT = CHILD | ES_LEFT | WS_BORDER | WS_TABSTOP;
// Without ES_AUTOHSCROLL a field takes no more text than fits its width. A horizontal dialog unit
// is a quarter of an average character, so the 13-unit fields of the calculator show about three
// characters and need the scrolling for longer numbers.
constexpr std::uint32_t SCROLLING_EDIT = EDIT | ES_AUTOHSCROLL;

// The two colour depths form one radio group, while the eye channels are check boxes and can be
// combined freely. The frames leave small gaps: "Left Eye Image" starts at 42 and is 51 high, so
// it ends at 93, and the next frame starts at 95. A new row means moving all that lies below it.
const DialogItemTemplate kSettingsItems[] = {
    {"button", "Output Color Depth", -1, 3, 1, 81, 39, GROUP_BOX},
    {"button", "256 Colors", IDC_SETTINGS_256_COLORS, 12, 13, 55, 12, RADIO | WS_GROUP},
    {"button", "16.8M Colors", IDC_SETTINGS_16M_COLORS, 12, 25, 55, 12, RADIO},
    {"button", "Left Eye Image", -1, 3, 42, 81, 51, GROUP_BOX},
    {"button", "Redscale", IDC_SETTINGS_LEFT_RED, 12, 54, 55, 12, CHECK | WS_GROUP},
    {"button", "Greenscale", IDC_SETTINGS_LEFT_GREEN, 12, 66, 55, 12, CHECK},
    {"button", "Bluescale", IDC_SETTINGS_LEFT_BLUE, 12, 78, 55, 12, CHECK},
    {"button", "Right Eye Image", -1, 3, 95, 81, 51, GROUP_BOX},
    {"button", "Redscale", IDC_SETTINGS_RIGHT_RED, 12, 107, 55, 12, CHECK | WS_GROUP},
    {"button", "Greenscale", IDC_SETTINGS_RIGHT_GREEN, 12, 119, 55, 12, CHECK},
    {"button", "Bluescale", IDC_SETTINGS_RIGHT_BLUE, 12, 131, 55, 12, CHECK},
    {"button", "Image Intensity", -1, 88, 1, 107, 60, GROUP_BOX},
    {"static", "Left Eye", -1, 98, 14, 30, 8, LEFT_TEXT},
    {"static", "Right Eye", -1, 98, 37, 32, 8, LEFT_TEXT},
    {"static", "100%", IDC_SETTINGS_LEFT_INTENSITY_LABEL, 167, 14, 19, 8, RIGHT_TEXT},
    {"scrollbar", "", IDC_SETTINGS_LEFT_INTENSITY, 98, 23, 88, 9, HSCROLL_BAR},
    {"static", "100%", IDC_SETTINGS_RIGHT_INTENSITY_LABEL, 167, 37, 19, 8, RIGHT_TEXT},
    {"scrollbar", "", IDC_SETTINGS_RIGHT_INTENSITY, 98, 46, 88, 9, HSCROLL_BAR},
    {"button", "RGB Scale Factor", -1, 88, 63, 107, 83, GROUP_BOX},
    {"static", "Red", -1, 98, 76, 16, 8, LEFT_TEXT},
    {"static", "Green", -1, 98, 99, 22, 8, LEFT_TEXT},
    {"static", "Blue", -1, 98, 122, 18, 8, LEFT_TEXT},
    {"static", "100%", IDC_SETTINGS_RED_LABEL, 167, 76, 19, 8, RIGHT_TEXT},
    {"scrollbar", "", IDC_SETTINGS_RED, 98, 85, 88, 9, HSCROLL_BAR},
    {"static", "100%", IDC_SETTINGS_GREEN_LABEL, 167, 99, 19, 8, RIGHT_TEXT},
    {"scrollbar", "", IDC_SETTINGS_GREEN, 98, 108, 88, 9, HSCROLL_BAR},
    {"static", "100%", IDC_SETTINGS_BLUE_LABEL, 167, 122, 19, 8, RIGHT_TEXT},
    {"scrollbar", "", IDC_SETTINGS_BLUE, 98, 131, 88, 9, HSCROLL_BAR},
    {"button", "Depth", -1, 3, 148, 192, 27, GROUP_BOX},
    {"static", "Image Offset:", -1, 13, 161, 47, 9, LEFT_TEXT},
    // Shares its id with "Defaults" below and comes first, so a lookup of the id finds the bar.
    {"scrollbar", "", IDC_SETTINGS_OFFSET, 66, 161, 103, 9, HSCROLL_BAR},
    {"static", "-40", IDC_SETTINGS_OFFSET_LABEL, 171, 161, 16, 8, RIGHT_TEXT},
    {"button", "Ok", IDOK, 203, 5, 32, 14, DEFAULT_BUTTON},
    {"button", "Defaults", IDC_SETTINGS_DEFAULTS, 203, 28, 32, 14, BUTTON},
    {"button", "Cancel", IDCANCEL, 203, 51, 32, 14, BUTTON},
};

// Contains three separate radio groups: the modes from "Grey" to the "Code:" label, the glasses
// from "Red/Blue" to the "Vertical Shift:" label, and the fit from "Top Left" to "Crop". Each ends
// at the next row with WS_GROUP, so a radio button added outside its run would clear the wrong
// neighbours.
const DialogItemTemplate kModeItems[] = {
    {"button", "Mode", -1, 3, 1, 78, 78, GROUP_BOX},
    {"button", "Grey", IDC_MODE_GRAY, 12, 13, 60, 12, RADIO | WS_GROUP},
    {"button", "Half Colour", IDC_MODE_HALF_COLOR, 12, 25, 60, 12, RADIO},
    {"button", "Colour", IDC_MODE_COLOR, 12, 37, 60, 12, RADIO},
    {"button", "Dubois", IDC_MODE_DUBOIS, 12, 49, 60, 12, RADIO},
    {"static", "Code:", -1, 12, 64, 20, 8, LEFT_TEXT},
    {"edit", "", IDC_MODE_CODE, 34, 62, 40, 12, SCROLLING_EDIT | WS_GROUP},
    {"button", "Glasses", -1, 85, 1, 84, 78, GROUP_BOX},
    {"button", "Red/Blue", IDC_MODE_RED_BLUE, 94, 13, 66, 12, RADIO | WS_GROUP},
    {"button", "Red/Green", IDC_MODE_RED_GREEN, 94, 25, 66, 12, RADIO},
    {"button", "Red/Cyan", IDC_MODE_RED_CYAN, 94, 37, 66, 12, RADIO},
    {"button", "Green/Magenta", IDC_MODE_GREEN_MAGENTA, 94, 49, 66, 12, RADIO},
    {"button", "Amber/Blue", IDC_MODE_AMBER_BLUE, 94, 61, 66, 12, RADIO},
    {"button", "Framing", -1, 3, 81, 166, 53, GROUP_BOX},
    {"static", "Vertical Shift:", -1, 12, 94, 50, 8, LEFT_TEXT},
    {"scrollbar", "", IDC_MODE_VSHIFT, 64, 93, 80, 9, HSCROLL_BAR},
    {"static", "0", IDC_MODE_VSHIFT_LABEL, 146, 94, 16, 8, RIGHT_TEXT},
    {"static", "Fit:", -1, 12, 108, 16, 8, LEFT_TEXT},
    {"button", "Top Left", IDC_MODE_FIT_TOP_LEFT, 30, 106, 44, 12, RADIO | WS_GROUP},
    {"button", "Centre", IDC_MODE_FIT_CENTER, 76, 106, 44, 12, RADIO},
    {"button", "Crop", IDC_MODE_CROP, 12, 119, 44, 12, CHECK | WS_GROUP},
    {"button", "Align", IDC_MODE_ALIGN, 76, 119, 44, 12, CHECK},
    {"button", "Ghost Compensation (% Leak)", -1, 3, 136, 166, 26, GROUP_BOX},
    {"static", "Left:", -1, 12, 147, 20, 8, LEFT_TEXT},
    {"edit", "", IDC_MODE_GHOST_LEFT, 34, 145, 36, 12, SCROLLING_EDIT},
    {"static", "Right:", -1, 84, 147, 24, 8, LEFT_TEXT},
    {"edit", "", IDC_MODE_GHOST_RIGHT, 110, 145, 36, 12, SCROLLING_EDIT},
    {"button", "Ok", IDOK, 177, 5, 32, 14, DEFAULT_BUTTON},
    {"button", "Cancel", IDCANCEL, 177, 28, 32, 14, BUTTON},
};

// Patterns may be as long as a slot path, so the pattern fields scroll.
const DialogItemTemplate kBatchItems[] = {
    {"static", "Left Eye Images (i.e. \"C:\\LEFT*.TGA\"):", -1, 4, 5, 136, 8, LEFT_TEXT},
    {"edit", "", IDC_BATCH_LEFT, 8, 15, 124, 12, SCROLLING_EDIT},
    {"static", "Right Eye Images (i.e. \"C:\\RGHT*.TGA\"):", -1, 4, 32, 136, 8, LEFT_TEXT},
    {"edit", "", IDC_BATCH_RIGHT, 8, 42, 124, 12, SCROLLING_EDIT},
    {"static", "Anaglyph Images (i.e. \"C:\\GLYF*.TGA\"):", -1, 4, 60, 136, 8, LEFT_TEXT},
    {"edit", "", IDC_BATCH_ANAGLYPH, 8, 70, 124, 12, SCROLLING_EDIT},
    {"button", "Begin", IDOK, 18, 90, 40, 14, DEFAULT_BUTTON},
    {"button", "Cancel", IDCANCEL, 84, 90, 40, 14, BUTTON},
    {"button", "Confirm each pair", IDC_BATCH_CONFIRM, 18, 108, 106, 10, CHECK},
};

// Cancel is the only button and also the default one, so Enter stops the run just as a click does.
const DialogItemTemplate kBatchProgressItems[] = {
    {"static", "", IDC_PROGRESS_COUNT, 8, 8, 184, 8, LEFT_TEXT},
    {"static", "", IDC_PROGRESS_PAIR, 8, 20, 184, 8, LEFT_TEXT},
    {"button", "Cancel", IDCANCEL, 80, 34, 40, 14, DEFAULT_BUTTON},
};

// Only the first radio button has WS_GROUP, so all eight make one choice across both frames:
// picking "Left Eye Above" clears "Left Eye Left". WS_GROUP on a button in the second frame would
// allow one choice in each.
const DialogItemTemplate kStereoItems[] = {
    {"button", "Side by Side", -1, 3, 1, 92, 62, GROUP_BOX},
    {"button", "Left Eye Left", IDC_STEREO_SBSL, 10, 13, 80, 12, RADIO | WS_GROUP},
    {"button", "Left Eye Right", IDC_STEREO_SBSR, 10, 25, 80, 12, RADIO},
    {"button", "Half Width, Left Eye Left", IDC_STEREO_SBS2L, 10, 37, 80, 12, RADIO},
    {"button", "Half Width, Left Eye Right", IDC_STEREO_SBS2R, 10, 49, 80, 12, RADIO},
    {"button", "Above and Below", -1, 99, 1, 92, 62, GROUP_BOX},
    {"button", "Left Eye Above", IDC_STEREO_ABL, 106, 13, 80, 12, RADIO},
    {"button", "Left Eye Below", IDC_STEREO_ABR, 106, 25, 80, 12, RADIO},
    {"button", "Half Height, Left Above", IDC_STEREO_AB2L, 106, 37, 80, 12, RADIO},
    {"button", "Half Height, Left Below", IDC_STEREO_AB2R, 106, 49, 80, 12, RADIO},
    {"button", "Ok", IDOK, 199, 5, 32, 14, DEFAULT_BUTTON},
    {"button", "Cancel", IDCANCEL, 199, 28, 32, 14, BUTTON},
};

// The six result lines are static texts with ids of their own, so a procedure can reach them,
// while the fixed labels share -1. Each is 43 units wide, which has to hold the axis letter as
// well as the number.
const DialogItemTemplate kCalcItems[] = {
    {"button", "Viewpoint Parameters", -1, 3, 1, 138, 43, GROUP_BOX},
    {"static", "Focus Distance:", -1, 12, 16, 54, 8, LEFT_TEXT},
    {"static", "Convergence Angle:", -1, 12, 30, 67, 8, LEFT_TEXT},
    {"static", "X", -1, 99, 16, 16, 8, LEFT_TEXT},
    {"static", "Degrees", -1, 99, 30, 31, 8, LEFT_TEXT},
    {"edit", "", IDC_CALC_DISTANCE, 84, 14, 13, 12, SCROLLING_EDIT},
    {"edit", "", IDC_CALC_ANGLE, 84, 28, 13, 12, SCROLLING_EDIT},
    {"button", "Original Camera Location", -1, 3, 45, 138, 31, GROUP_BOX},
    {"static", "X:", -1, 13, 61, 8, 8, LEFT_TEXT},
    {"static", "Y:", -1, 58, 61, 8, 8, LEFT_TEXT},
    {"static", "Z:", -1, 103, 61, 8, 8, LEFT_TEXT},
    {"edit", "", IDC_CALC_CAMERA_X, 23, 59, 23, 12, SCROLLING_EDIT},
    {"edit", "", IDC_CALC_CAMERA_Y, 68, 59, 23, 12, SCROLLING_EDIT},
    {"edit", "", IDC_CALC_CAMERA_Z, 113, 59, 23, 12, SCROLLING_EDIT},
    {"button", "Point of Focus", -1, 3, 77, 138, 31, GROUP_BOX},
    {"static", "X:", -1, 13, 93, 8, 8, LEFT_TEXT},
    {"static", "Y:", -1, 58, 93, 8, 8, LEFT_TEXT},
    {"static", "Z:", -1, 103, 93, 8, 8, LEFT_TEXT},
    {"edit", "", IDC_CALC_FOCUS_X, 23, 91, 23, 12, SCROLLING_EDIT},
    {"edit", "", IDC_CALC_FOCUS_Y, 68, 91, 23, 12, SCROLLING_EDIT},
    {"edit", "", IDC_CALC_FOCUS_Z, 113, 91, 23, 12, SCROLLING_EDIT},
    {"button", "Camera Location", -1, 146, 1, 66, 107, GROUP_BOX},
    {"static", "Left Eye Image:", -1, 151, 17, 53, 8, LEFT_TEXT},
    {"static", "X:", IDC_CALC_LEFT_X, 160, 28, 43, 8, LEFT_TEXT},
    {"static", "Y:", IDC_CALC_LEFT_Y, 160, 37, 43, 8, LEFT_TEXT},
    {"static", "Z:", IDC_CALC_LEFT_Z, 160, 46, 43, 8, LEFT_TEXT},
    {"static", "Right Eye Image:", -1, 151, 64, 56, 8, LEFT_TEXT},
    {"static", "X:", IDC_CALC_RIGHT_X, 160, 75, 43, 8, LEFT_TEXT},
    {"static", "Y:", IDC_CALC_RIGHT_Y, 160, 84, 43, 8, LEFT_TEXT},
    {"static", "Z:", IDC_CALC_RIGHT_Z, 160, 93, 43, 8, LEFT_TEXT},
    {"button", "Calculate", IDOK, 56, 115, 37, 14, DEFAULT_BUTTON},
    {"button", "Exit", IDCANCEL, 123, 115, 37, 14, BUTTON},
};

// For a static control with SS_ICON the text is the name of an icon, here the one that
// res/icon_telk.cpp supplies, so the two names must change together. The second row has the same
// rectangle and draws a black frame around the icon.
const DialogItemTemplate kAboutItems[] = {
    {"static", "TELK", -1, 8, 8, 21, 20, CHILD | SS_ICON},
    {"static", "", -1, 8, 8, 21, 20, CHILD | SS_BLACKFRAME},
    {"static", "3-D Red/Blue Anaglyph Generator", -1, 36, 8, 124, 8, LEFT_TEXT},
    {"static", "V.1.0", IDC_ABOUT_VERSION, 36, 20, 124, 8, LEFT_TEXT},
    {"static", "TELK Software", IDC_ABOUT_PUBLISHER, 36, 32, 124, 8, LEFT_TEXT},
    {"button", "Ok", IDOK, 66, 48, 32, 14, DEFAULT_BUTTON},
};

// Takes the array by reference so that N is deduced from its type: kBatchProgressItems has three
// rows and gives 3. Added rows are counted without further edits, and passing a pointer does not
// compile.
template <int N>
constexpr int Count(const DialogItemTemplate (&)[N]) {
  return N;
}

}  // namespace

// A const at namespace scope is private to its file unless declared extern, which is why the word
// stands on a definition. Two entries share the caption "Batch Process", so only the first field
// tells the dialogs apart. The rectangle must enclose the rows: in "AboutDlgBox" the button ends
// at 48 + 14 = 62, within the height of 68.
extern const DialogTemplate kDialogTemplates[] = {
    {"SettingsDlgBox", "Conversion Settings", 5, 26, 242, 182, DIALOG_STYLE, kSettingsItems,
     Count(kSettingsItems)},
    {"ModeDlgBox", "Anaglyph Mode", 5, 26, 214, 166, DIALOG_STYLE, kModeItems, Count(kModeItems)},
    {"BatchDlgBox", "Batch Process", 21, 19, 142, 124, DIALOG_STYLE, kBatchItems,
     Count(kBatchItems)},
    {"BatchProgressDlgBox", "Batch Process", 21, 19, 200, 54, DIALOG_STYLE, kBatchProgressItems,
     Count(kBatchProgressItems)},
    {"StereoLayoutDlgBox", "Stereo Layout", 10, 20, 236, 68, DIALOG_STYLE, kStereoItems,
     Count(kStereoItems)},
    {"CalcDlgBox", "Viewpoint Calculator", 4, 14, 216, 133, DIALOG_STYLE, kCalcItems,
     Count(kCalcItems)},
    {"AboutDlgBox", "About Orvanel", 20, 20, 164, 68, DIALOG_STYLE, kAboutItems,
     Count(kAboutItems)},
};
// Worked out here because sizeof needs the array's full bound, which the initialiser above
// supplies.
extern const int kDialogTemplateCount = sizeof kDialogTemplates / sizeof kDialogTemplates[0];
