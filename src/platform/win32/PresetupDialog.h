/* The built-in preparation dialog: the resource that the engine carries and its controls. Plain macros, so
   that the resource compiler reads this file too. */
#pragma once

#define TW_PRESETUP_DIALOG "DLG_PRESETUP"
#define TW_PRESETUP_ICON 100
#define TW_PRESETUP_BAR 101
#define TW_PRESETUP_TEXT 102
