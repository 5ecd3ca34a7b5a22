#pragma once
// Where the program's windows open, and where the operator last put each of them (per user,
// across runs).

#include <QRect>
#include <functional>

class QWidget;

namespace tavrin {

enum class WindowSizing { Fixed, Remembered };

// Places a window that is about to be shown: where the operator last put it (and at that size,
// with WindowSizing::Remembered) while that place lies on a screen; otherwise centred on its
// screen, moved clear of the kept area when the screen has room. From then on remembers where
// the operator moves the window (or to what size). The window's object name is its key.
void PlaceWindow(QWidget* window, WindowSizing sizing);

// The screen rectangle that new windows keep clear of (the main window's live position rows);
// an empty rectangle when there is none. The owner, whose rows they are, is placed without it.
void SetKeptClearArea(QWidget* owner, std::function<QRect()> area);

// Writes the places not yet written (the program ends without destroying its windows).
void SaveWindowPlaces();

}  // namespace tavrin
