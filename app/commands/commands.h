// The commands of the main window's menu that open dialogs of their own: Open and Save, the
// conversion settings, the anaglyph mode, batch processing and the viewpoint calculator. WNDPROC
// calls the six commands; the rest is here for the tests that drive the dialogs one by one.
#pragma once

#include <cstdint>
#include <string>

#include "anaglyph/ghost.h"
#include "app/engine/anaglyph_settings.h"
#include "convert/stereo.h"
#include "image/image_store.h"
#include "platform/drop.h"
#include "platform/types.h"

// 101 (SLOT_LEFT) and 102 (SLOT_RIGHT): open an image into the slot.
LRESULT OpenCommand(HWND window, std::uint8_t slot);
// The Open command's steps once a file is chosen (a full path of fewer than PATH_SIZE bytes).
LRESULT OpenChosenFile(HWND window, std::uint8_t slot, const char* path);
// WM_DROPFILES: one picture opens into the left eye when that holds no opened picture, else
// into the right; two or more open the first two in name order as left and right.
LRESULT DropFilesCommand(HWND window, HDROP drop);
// A failure's message: the text as it stands, and on a second line the cause that result
// (a codec's code; IMG_OK for none) and the picture's width tell.
std::string WithCause(const char* text, std::int16_t result, int width = 0);
// 104: both eyes from one file: the Open dialog, for a picture of both views the
// "StereoLayoutDlgBox" dialog, then both slots filled as two Open commands fill them.
LRESULT OpenStereoCommand(HWND window);
// Its steps once a file and, for a picture of both views, its layout are chosen (layout nullptr
// for an MPO).
LRESULT OpenChosenStereoFile(HWND window, const char* path, const StereoLayout* layout);
// The same, true when both eyes were opened; otherwise (a failure, the reduced views declined)
// the slots and menu states are as they were before.
bool OpenedStereoFile(HWND window, const char* path, const StereoLayout* layout);
// The layout a picture of both views is opened with: sbsl, sbsr for a .jps file.
StereoLayout PreselectedStereoLayout(const char* path);

// 103: save the anaglyph.
LRESULT SaveCommand(HWND window);

// Whether the anaglyph generated last has not been saved since (an open of a new eye that
// worked makes it unavailable, and so ends the question).
extern bool AnaglyphUnsaved;
// Before something that would lose that anaglyph ("closing", "opening another picture"): asks
// "Save the anaglyph before <before>?". Yes saves it (the Save dialog); true when the thing may
// go on: No, or Yes and the anaglyph was saved. Cancel, or a save that did not happen: false.
bool AnaglyphMayGo(HWND window, const char* before);
// 301: the "Conversion Settings" dialog.
LRESULT SettingsCommand(HWND window);
// 304: the "Anaglyph Mode" dialog.
LRESULT ModeCommand(HWND window);
// 303: the "Batch Process" dialog, then RunBatch or "Batch Process Aborted".
LRESULT BatchCommand(HWND window);
// 305: the "Viewpoint Calculator" dialog.
LRESULT CalculatorCommand(HWND window);
// 306: the ghost chart of the current glasses over the whole screen until a band of each eye's
// column is clicked (or Escape, or another command, leaves it).
LRESULT CalibrationCommand(HWND window);
// While the chart is shown, the main window's paint, size, click and key messages are its; answers
// whether WNDPROC must leave the message alone.
bool CalibrationMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The leaks kept for a kind of glasses (GLASSES_...): false when none are stored.
bool LoadGhostLeaks(std::uint8_t glasses, GhostSettingsRecord& leaks);
void StoreGhostLeaks(std::uint8_t glasses, const GhostSettingsRecord& leaks);
// GhostSettings := the leaks kept for the current glasses, 0 and 0 when none are.
void RestoreGhostLeaks();

// Filter lists of the Open and Save dialogs: "TGA Files (*.TGA)" first, "BMP Files (*.BMP)"
// second (CurrentFilterIndex selects one of them), then the Open dialog's pictures of today's
// formats and all files, the Save dialog's PNG and JPEG; as description and pattern pairs
// ending in an empty string.
extern const char OpenDialogFilter[];
extern const char SaveDialogFilter[];
// Size of the file name buffer of both dialogs, terminator included: a slot's Path.
inline constexpr std::size_t FILE_DIALOG_BUFFER_SIZE = PATH_SIZE;

// The Open dialog: IMG_OK with the chosen full path copied into path (PATH_SIZE bytes), or
// IMG_ABORTED with path unchanged when the user cancels.
std::int16_t OpenImageFile(HWND owner, char* path);
// The Save dialog, the descriptor prepared for 24 or 8 bits, and the writer: IMG_ABORTED when
// cancelled, otherwise the writer's result.
std::int16_t SaveAnaglyph(HWND owner, ImageDescriptor& descriptor);

// The batch conversion of the patterns in the three slots' Path fields, reported in message
// boxes owned by window. 0 when it completed, nonzero when it ended on a failure.
std::int16_t RunBatch(HWND window);

BOOL SETTINGSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL BATCHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL STEREODLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALCDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
