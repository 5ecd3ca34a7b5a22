// Where new windows open and when a remembered place is used again; the expected rectangles are
// worked out by hand from the screens and the main window's position rows.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "shell/WindowPlacement.h"

namespace tavrin {
void PrintTo(const PlaceRect& r, std::ostream* os) {
  *os << "{" << r.X << "," << r.Y << "," << r.W << "," << r.H << "}";
}
}  // namespace tavrin

using namespace tavrin;

namespace {

// A 1920 x 1080 screen less a 30-pixel panel; the main window centred, its two rows at y 357-397.
const PlaceRect kFullHd{0, 0, 1920, 1050};
const PlaceRect kRows{595, 357, 729, 40};

TEST(WindowPlacement, NewWindowsKeepClearOfThePositionRows) {
  struct Case {
    const char* what;
    PlaceRect usual, area, kept, expected;
  } cases[] = {
      {"a usual place clear of the rows stays",
       {100, 500, 400, 300},
       kFullHd,
       kRows,
       {100, 500, 400, 300}},
      // Centred 600 x 530: (1920-600)/2 = 660, (1050-530)/2 = 260, over the rows. Below
      // (y 397, 137 away) fits; above (y -173) and beside (x 1324 to 1924, x -5) do not.
      {"the move window goes below the rows",
       PlaceCentred(kFullHd, 600, 530),
       kFullHd,
       kRows,
       {660, 397, 600, 530}},
      // y 300-400: below is y 397 (97 away), above is 357-100 = 257 (43 away).
      {"above when that is nearer", {810, 300, 300, 100}, kFullHd, kRows, {810, 257, 300, 100}},
      // 500 x 900 centred at (710, 75): too tall for below (397+900) or above (357-900); right
      // at x 1324 is 614 away, left at 595-500 = 95 is 615 away.
      {"beside the rows when too tall for below or above",
       PlaceCentred(kFullHd, 500, 900),
       kFullHd,
       kRows,
       {1324, 75, 500, 900}},
      // 1920 x 1080 at twice the scale: 960 x 510 free, the main window nearly filling it.
      {"no room: the usual place stands",
       PlaceCentred({0, 0, 960, 510}, 600, 450),
       {0, 0, 960, 510},
       {115, 80, 729, 40},
       {180, 30, 600, 450}},
      {"no rows (main window not shown)", {660, 260, 600, 530}, kFullHd, {}, {660, 260, 600, 530}},
      // A second screen to the right: centred at 1920+(1280-400)/2 = 2360, (1024-300)/2 = 362.
      {"on a second screen",
       PlaceCentred({1920, 0, 1280, 1024}, 400, 300),
       {1920, 0, 1280, 1024},
       {2200, 350, 700, 40},
       {2360, 390, 400, 300}},
      {"rows touching the window's top edge are not covered",
       {700, 397, 300, 200},
       kFullHd,
       kRows,
       {700, 397, 300, 200}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceClearOf(c.usual, c.area, c.kept), c.expected) << c.what;
}

TEST(WindowPlacement, ARememberedPlaceIsUsedWhileItsTitleBarIsOnAScreen) {
  const std::vector<PlaceRect> screens{kFullHd, {1920, 0, 1280, 1024}};
  struct Case {
    const char* what;
    PlaceRect remembered;
    bool usable;
  } cases[] = {
      {"wholly on the first screen", {100, 100, 400, 300}, true},
      {"on a screen that is gone", {-2000, 100, 400, 300}, false},
      // Its top band: 20 pixels on the first screen, 380 on the second.
      {"across two screens", {1900, 100, 400, 300}, true},
      // 3200 - 3150 = 50 pixels of the band on the second screen, fewer than 64.
      {"too little to grab at the right edge", {3150, 100, 400, 300}, false},
      {"title bar above the screen's top", {100, -10, 400, 300}, false},
      {"below the bottom of both screens", {100, 1040, 400, 300}, false},
      {"a small window wholly at the edge", {3160, 100, 40, 20}, true},
      {"nothing remembered", {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceIsOnAScreen(c.remembered, screens), c.usable) << c.what;
}

TEST(WindowPlacement, ARememberedSizeIsBoundedByItsScreen) {
  const std::vector<PlaceRect> screens{kFullHd, {1920, 0, 1280, 1024}};
  // Overlaps 1820 x 950 of the first screen and 680 x 924 of the second: the first holds it.
  EXPECT_EQ(PlaceFitted({100, 100, 2500, 1200}, screens), (PlaceRect{100, 100, 1920, 1050}));
  EXPECT_EQ(PlaceFitted({2000, 50, 800, 600}, screens), (PlaceRect{2000, 50, 800, 600}));
  // Mostly on the second, smaller screen: 1280 x 1024 there and 20 x 1050 on the first.
  EXPECT_EQ(PlaceFitted({1900, 0, 1320, 1050}, screens), (PlaceRect{1900, 0, 1280, 1024}));
}

}  // namespace
