// The windowing layer the desktop program is written against. One set of declarations, two
// backends chosen at link time: orvanel_platform_qt (the product) and orvanel_platform_headless
// (tests; see platform/headless/script.h).
#pragma once

#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/dir_search.h"
#include "platform/drop.h"
#include "platform/file_dialog.h"
#include "platform/help.h"
#include "platform/memory_blocks.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/scroll.h"
#include "platform/stored_values.h"
#include "platform/text.h"
#include "platform/types.h"
#include "platform/window.h"
