#pragma once
// A player for Windows metafiles (WMF, with or without the placeable header): draws the
// picture's records onto a QPainter so that the picture fills a given rectangle.
//
// The files come from outside the program (drawing programs, old installations), so the player
// trusts nothing in them: every length is checked against the record that holds it, objects
// and saved states are bounded, and a damaged file gives a message and at most a partial
// picture.
//
// A few bytes can also ask for much work (a run-length-compressed bitmap of millions of pixels,
// thousands of draws of it), so a play keeps to budgets: a picture that exceeds one stops there,
// shows what it drew until then, and says so in its result.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <string>

class QPainter;

namespace tavrin {

class WmfPicture {
 public:
  // Budgets of one play, far above what a stage map needs (the demo's maps play fewer than
  // 1000 records with at most 4 objects alive and no bitmap) and small enough that a picture
  // exceeding them stops within tens of milliseconds and megabytes.
  static constexpr long long kMaxBitmapPixels = 2048LL * 2048;       // one bitmap, decoded
  static constexpr long long kMaxPlayPixels = 2 * kMaxBitmapPixels;  // all bitmaps of a play
  static constexpr int kMaxObjectsAlive = 1024;
  static constexpr int kMaxRecords = 20000;

  // Reads and checks the headers. False, with Error() saying why, when the data is not a
  // metafile that can be played.
  bool Load(const QByteArray& data);
  bool LoadFile(const QString& path);

  bool IsLoaded() const { return !records_.isEmpty(); }
  const std::string& Error() const { return error_; }
  // The picture's frame in its own logical units (the placeable header's bounding box, or
  // the first window origin and extent of a file without that header).
  QRectF Frame() const { return frame_; }
  // Logical units per inch of the placeable header; 0 when the file has no such header.
  int UnitsPerInch() const { return unitsPerInch_; }
  // False when the placeable header's checksum does not match (the picture still plays).
  bool ChecksumValid() const { return checksumValid_; }

  // What a play did.
  struct PlayResult {
    bool complete = true;  // false: the records ended early or a record was damaged
    std::string problem;   // the first damage found, empty when complete
    int recordsPlayed = 0;
    int recordsSkipped = 0;  // unknown, unsupported or unreadable records
    // True when the play stopped at a budget: the picture is too large or complex to show
    // whole (complete is then false and problem names the budget).
    bool overBudget = false;
    long long bitmapPixels = 0;  // bitmap pixels decoded
    int mostObjectsAlive = 0;
  };
  // Draws the picture so that its frame fills target (in the painter's present coordinates).
  // Safe on any thread for pictures that are not changed meanwhile: a play reads only the
  // picture's own data and the painter it is given.
  PlayResult Play(QPainter& painter, const QRectF& target) const;
  // Plays started in this process, by any picture on any thread (for tests that check a
  // picture is not drawn again without need).
  static long long PlaysStarted();

 private:
  QByteArray records_;  // from the first record after the headers to the end of the data
  int objectCount_ = 0;
  QRectF frame_;
  int unitsPerInch_ = 0;
  bool checksumValid_ = true;
  std::string error_;
};

}  // namespace tavrin
