#pragma once

// Hiding the pointer while it rests over a full-screen picture: a blank override cursor that the
// next mouse move anywhere in the application takes away.
namespace idlecursor {
void hideUntilMouseMoves();
void stopHiding();
bool isHidden();
}  // namespace idlecursor
