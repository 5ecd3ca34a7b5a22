#include "shell/WindowPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace tavrin {

namespace {

PlaceRect Intersection(const PlaceRect& a, const PlaceRect& b) {
  int x = std::max(a.X, b.X), y = std::max(a.Y, b.Y);
  int right = std::min(a.Right(), b.Right()), bottom = std::min(a.Bottom(), b.Bottom());
  if (right <= x || bottom <= y) return {};
  return {x, y, right - x, bottom - y};
}

bool Inside(const PlaceRect& r, const PlaceRect& area) {
  return r.X >= area.X && r.Y >= area.Y && r.Right() <= area.Right() && r.Bottom() <= area.Bottom();
}

}  // namespace

PlaceRect PlaceCentred(const PlaceRect& area, int w, int h) {
  return {area.X + (area.W - w) / 2, area.Y + (area.H - h) / 2, w, h};
}

PlaceRect PlaceClearOf(const PlaceRect& usual, const PlaceRect& area, const PlaceRect& kept) {
  if (!usual.Intersects(kept)) return usual;
  // In order of preference where two are equally near: below the rows keeps the window over the
  // main window's lower part, which the operator watches least.
  const PlaceRect candidates[] = {
      {usual.X, kept.Bottom(), usual.W, usual.H},
      {usual.X, kept.Y - usual.H, usual.W, usual.H},
      {kept.Right(), usual.Y, usual.W, usual.H},
      {kept.X - usual.W, usual.Y, usual.W, usual.H},
  };
  const PlaceRect* best = nullptr;
  int bestDistance = 0;
  for (const PlaceRect& c : candidates) {
    if (!Inside(c, area)) continue;
    int distance = std::abs(c.X - usual.X) + std::abs(c.Y - usual.Y);
    if (!best || distance < bestDistance) {
      best = &c;
      bestDistance = distance;
    }
  }
  return best ? *best : usual;
}

bool PlaceIsOnAScreen(const PlaceRect& remembered, const std::vector<PlaceRect>& screens) {
  if (remembered.IsEmpty()) return false;
  const PlaceRect band{remembered.X, remembered.Y, remembered.W,
                       std::min(remembered.H, kGrabHeight)};
  const int needW = std::min(remembered.W, kGrabWidth);
  for (const PlaceRect& screen : screens) {
    PlaceRect on = Intersection(band, screen);
    if (on.W >= needW && on.H >= band.H) return true;
  }
  return false;
}

PlaceRect PlaceFitted(const PlaceRect& remembered, const std::vector<PlaceRect>& screens) {
  const PlaceRect* home = nullptr;
  long long most = -1;
  for (const PlaceRect& screen : screens) {
    PlaceRect on = Intersection(remembered, screen);
    long long overlap = static_cast<long long>(on.W) * on.H;
    if (overlap > most) {
      most = overlap;
      home = &screen;
    }
  }
  PlaceRect fitted = remembered;
  if (home) {
    fitted.W = std::min(fitted.W, home->W);
    fitted.H = std::min(fitted.H, home->H);
  }
  return fitted;
}

}  // namespace tavrin
