// Control ids of the dialog templates (res/dialogs.cpp), as the dialog procedures and the tests
// name them: IDC_<dialog>_<control>. Ids are per dialog, so the same number recurs across
// dialogs. Controls without an id (labels, group boxes) have -1 in the templates.
#pragma once

// Every dialog's default and cancelling buttons are the platform's IDOK and IDCANCEL.
#include "platform/message_box.h"

// "SettingsDlgBox".
inline constexpr int IDC_SETTINGS_256_COLORS = 101;
inline constexpr int IDC_SETTINGS_16M_COLORS = 102;
inline constexpr int IDC_SETTINGS_LEFT_RED = 103;  // then green (104) and blue (105)
inline constexpr int IDC_SETTINGS_LEFT_GREEN = 104;
inline constexpr int IDC_SETTINGS_LEFT_BLUE = 105;
inline constexpr int IDC_SETTINGS_RIGHT_RED = 106;  // then green (107) and blue (108)
inline constexpr int IDC_SETTINGS_RIGHT_GREEN = 107;
inline constexpr int IDC_SETTINGS_RIGHT_BLUE = 108;
inline constexpr int IDC_SETTINGS_LEFT_INTENSITY_LABEL = 109;
inline constexpr int IDC_SETTINGS_RIGHT_INTENSITY_LABEL = 110;
inline constexpr int IDC_SETTINGS_LEFT_INTENSITY = 111;
inline constexpr int IDC_SETTINGS_RIGHT_INTENSITY = 112;
inline constexpr int IDC_SETTINGS_RED_LABEL = 113;
inline constexpr int IDC_SETTINGS_GREEN_LABEL = 114;
inline constexpr int IDC_SETTINGS_BLUE_LABEL = 115;
inline constexpr int IDC_SETTINGS_RED = 116;
inline constexpr int IDC_SETTINGS_GREEN = 117;
inline constexpr int IDC_SETTINGS_BLUE = 118;
inline constexpr int IDC_SETTINGS_OFFSET_LABEL = 119;
// The offset bar and "Defaults" share an id; the bar comes first in the template, so a lookup
// finds the bar and the button reaches the procedure only as a command.
inline constexpr int IDC_SETTINGS_OFFSET = 120;
inline constexpr int IDC_SETTINGS_DEFAULTS = 120;

// "ModeDlgBox": the mode (Grey, Half Colour, Colour, Dubois, in the order of the MODE_ numbers)
// and the glasses (in the order of the GLASSES_ numbers).
inline constexpr int IDC_MODE_GRAY = 101;
inline constexpr int IDC_MODE_HALF_COLOR = 102;
inline constexpr int IDC_MODE_COLOR = 103;
inline constexpr int IDC_MODE_DUBOIS = 104;
inline constexpr int IDC_MODE_RED_BLUE = 105;
inline constexpr int IDC_MODE_RED_GREEN = 106;
inline constexpr int IDC_MODE_RED_CYAN = 107;
inline constexpr int IDC_MODE_GREEN_MAGENTA = 108;
inline constexpr int IDC_MODE_AMBER_BLUE = 109;
// Framing: the right eye's vertical shift (a bar of -50..50 and its label), the fit of eyes of
// different sizes, the crop to what both eyes cover and the automatic alignment.
inline constexpr int IDC_MODE_VSHIFT = 110;
inline constexpr int IDC_MODE_VSHIFT_LABEL = 111;
inline constexpr int IDC_MODE_FIT_TOP_LEFT = 112;
inline constexpr int IDC_MODE_FIT_CENTER = 113;
inline constexpr int IDC_MODE_CROP = 114;
inline constexpr int IDC_MODE_ALIGN = 115;
// Ghost compensation: the leak of each eye's filter in percent, kept per kind of glasses.
inline constexpr int IDC_MODE_GHOST_LEFT = 116;
inline constexpr int IDC_MODE_GHOST_RIGHT = 117;
// One of ffmpeg's stereo3d codes (arcd ...) in place of the mode and glasses buttons.
inline constexpr int IDC_MODE_CODE = 118;

// "BatchDlgBox": the three pattern fields.
inline constexpr int IDC_BATCH_LEFT = 101;
inline constexpr int IDC_BATCH_RIGHT = 102;
inline constexpr int IDC_BATCH_ANAGLYPH = 103;
inline constexpr int IDC_BATCH_CONFIRM = 104;  // "Confirm each pair", checked when it opens

// "BatchProgressDlgBox": the pairs of a run without a box per pair, and Cancel.
inline constexpr int IDC_PROGRESS_COUNT = 101;  // "Converting pair 2 of 5"
inline constexpr int IDC_PROGRESS_PAIR = 102;   // the last pair's "Left: ...   Right: ..." text

// "StereoLayoutDlgBox": how a picture holds both views, in the order of StereoLayout (sbsl,
// sbsr, sbs2l, sbs2r, abl, abr, ab2l, ab2r).
inline constexpr int IDC_STEREO_SBSL = 101;
inline constexpr int IDC_STEREO_SBSR = 102;
inline constexpr int IDC_STEREO_SBS2L = 103;
inline constexpr int IDC_STEREO_SBS2R = 104;
inline constexpr int IDC_STEREO_ABL = 105;
inline constexpr int IDC_STEREO_ABR = 106;
inline constexpr int IDC_STEREO_AB2L = 107;
inline constexpr int IDC_STEREO_AB2R = 108;

// "CalcDlgBox": IDOK is "Calculate", IDCANCEL "Exit".
inline constexpr int IDC_CALC_DISTANCE = 101;
inline constexpr int IDC_CALC_ANGLE = 102;
inline constexpr int IDC_CALC_CAMERA_X = 103;
inline constexpr int IDC_CALC_CAMERA_Y = 104;
inline constexpr int IDC_CALC_CAMERA_Z = 105;
inline constexpr int IDC_CALC_FOCUS_X = 106;
inline constexpr int IDC_CALC_FOCUS_Y = 107;  // shown, but plays no part; there is no 108
inline constexpr int IDC_CALC_FOCUS_Z = 109;
// The six results: left eye X, Y, Z, then right eye X, Y, Z.
inline constexpr int IDC_CALC_LEFT_X = 110;
inline constexpr int IDC_CALC_LEFT_Y = 111;
inline constexpr int IDC_CALC_LEFT_Z = 112;
inline constexpr int IDC_CALC_RIGHT_X = 113;
inline constexpr int IDC_CALC_RIGHT_Y = 114;
inline constexpr int IDC_CALC_RIGHT_Z = 115;

// "AboutDlgBox".
inline constexpr int IDC_ABOUT_VERSION = 101;
inline constexpr int IDC_ABOUT_PUBLISHER = 102;
