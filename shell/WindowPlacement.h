#pragma once
// Where the program's windows open: the arithmetic only, in screen pixels (no widgets), so that
// it can be checked on any screen layout.

#include <vector>

namespace tavrin {

struct PlaceRect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  int Right() const { return X + W; }
  int Bottom() const { return Y + H; }
  bool IsEmpty() const { return W <= 0 || H <= 0; }
  bool Intersects(const PlaceRect& other) const {
    return !IsEmpty() && !other.IsEmpty() && X < other.Right() && other.X < Right() &&
           Y < other.Bottom() && other.Y < Bottom();
  }
  bool operator==(const PlaceRect&) const = default;
};

// A window of size w x h centred in area (the odd pixel to the right and below).
PlaceRect PlaceCentred(const PlaceRect& area, int w, int h);

// Where a new window goes: its usual place unless that covers the kept rectangle (the main
// window's live position rows); then the nearest place of the same size, straight below, above,
// right or left of the kept rectangle, that lies wholly in area. When no such place exists the
// screen has no room, and the usual place stands.
PlaceRect PlaceClearOf(const PlaceRect& usual, const PlaceRect& area, const PlaceRect& kept);

// Whether a remembered place can be used again: the band at its top, where its title bar is
// grabbed, lies on one of the screens' areas, at least kGrabWidth wide (or the whole window
// when narrower) and kGrabHeight high (or the whole window when lower).
inline constexpr int kGrabWidth = 64;
inline constexpr int kGrabHeight = 24;
bool PlaceIsOnAScreen(const PlaceRect& remembered, const std::vector<PlaceRect>& screens);

// A remembered place made to fit the screen area that holds most of it: the size no larger than
// the area, the position unchanged.
PlaceRect PlaceFitted(const PlaceRect& remembered, const std::vector<PlaceRect>& screens);

}  // namespace tavrin
