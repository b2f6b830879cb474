#include "host_control.h"

// Here the top-level window is a Qt window in this process, which the application manages itself.

bool hostOwnsWindow() {
    return false;
}

QuorviaNativeWindow hostWindowOf(QuorviaNativeWindow view) {
    return view;
}

void hostRestore(QuorviaNativeWindow) {}
void hostResize(QuorviaNativeWindow, int, int) {}
void hostCenter(QuorviaNativeWindow) {}
void hostSetMinimumSize(QuorviaNativeWindow, int, int) {}
void hostSetTitle(QuorviaNativeWindow, const std::string&) {}
void hostShow(QuorviaNativeWindow) {}
void hostFocus(QuorviaNativeWindow) {}

bool hostHandleMessage(QuorviaNativeWindow, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    return false;
}
