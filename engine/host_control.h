#pragma once

// The executable's top-level window, for the application's window options where that window
// belongs to the executable rather than to Qt (Windows). Sizes are logical pixels.
#include "quorvia_engine.h"

#include <cstdint>
#include <string>

// Whether the top-level window belongs to the executable (Windows) rather than to Qt; only then
// does the view need embedding and the application these functions to manage its window.
bool hostOwnsWindow();
// The top-level window that holds a view's native window.
QuorviaNativeWindow hostWindowOf(QuorviaNativeWindow view);

// Out of the minimised or maximised state, without showing a hidden window.
void hostRestore(QuorviaNativeWindow window);
void hostResize(QuorviaNativeWindow window, int width, int height);
// Centred in the work area of its monitor.
void hostCenter(QuorviaNativeWindow window);
void hostSetMinimumSize(QuorviaNativeWindow window, int width, int height);
void hostSetTitle(QuorviaNativeWindow window, const std::string& title);
void hostShow(QuorviaNativeWindow window);
void hostFocus(QuorviaNativeWindow window);

// Answers the window's messages that these settings need (the minimum size while sizing).
bool hostHandleMessage(QuorviaNativeWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                       intptr_t* result);
