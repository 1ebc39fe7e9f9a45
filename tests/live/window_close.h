#pragma once
#include <string>

// Asks an X window to close as a window manager's close button does (WM_DELETE_WINDOW). False
// when the display cannot be opened.
bool RequestWindowClose(const std::string& display, unsigned long window);
