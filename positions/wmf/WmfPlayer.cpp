/*
 * Plays a Windows metafile onto a QPainter, scaled into a target rectangle. WmfPicture::Load reads
 * the optional placeable header and the metafile header, finds the picture's frame (from the
 * placeable header, or else from the first window extent record), and keeps the records that
 * follow. Play builds a Player for each call; the Player walks the records in order and keeps
 * device-context state (pen, brush, font, mapping, clip, current point) plus a table of created
 * objects, and it turns each drawing record into painter calls. Budgets on records, live objects
 * and bitmap pixels can stop a play early, and a damaged or unsupported record is skipped by its
 * declared size and counted. The painter's state is saved before each play and restored after it.
 */
#include "positions/wmf/WmfPlayer.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <queue>
#include <vector>

namespace tavrin {

namespace {

// Record functions.
enum : std::uint16_t {
  kEof = 0x0000,
  kRealizePalette = 0x0035,
  kSetPalEntries = 0x0037,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetRelAbs = 0x0105,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kSetTextCharExtra = 0x0108,
  kSaveDc = 0x001E,
  kRestoreDc = 0x0127,
  kInvertRegion = 0x012A,
  kPaintRegion = 0x012B,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kResizePalette = 0x0139,
  kDibCreatePatternBrush = 0x0142,
  kSetLayout = 0x0149,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetTextJustification = 0x020A,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kFillRegion = 0x0228,
  kSetMapperFlags = 0x0231,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kCreatePalette = 0x00F7,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kFloodFill = 0x0419,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kFrameRegion = 0x0429,
  kAnimatePalette = 0x0436,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kExtFloodFill = 0x0548,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kEscape = 0x0626,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kBitBlt = 0x0922,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B23,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
};

// Load tests for this value in the first four bytes, and that test alone decides whether the
// 22-byte placeable header is read.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
// Holds the placeable header's checksum word at byte 20; the standard metafile header starts right
// after it.
constexpr int kPlaceableSize = 22;
// Caps saved_ so that a file repeating save records cannot grow memory without bound; any save
// beyond the cap is skipped.
constexpr int kMaxSavedStates = 1024;
// The object table's capacity when the header's object count is zero, and the ceiling for any
// larger count.
constexpr int kMaxObjects = 65535;
// Equal to the per-bitmap budget, so DecodeDib refuses exactly the sizes that ChargePixels
// refuses.
constexpr qint64 kMaxImagePixels = WmfPicture::kMaxBitmapPixels;
// Device coordinates beyond this are a damaged file, not a drawing: such primitives are skipped
// so that a lying extent cannot make the painter work on kilometre-long lines.
constexpr double kMaxDeviceCoordinate = 4.0e6;

// Little-endian reads; the caller must make sure the bytes exist.
std::uint16_t U16At(const uchar* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32At(const uchar* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The parameters of one record, read by 16-bit word index. Reading past the record's end marks
// the record as damaged and gives 0.
class Params {
 public:
  // Does not own the bytes: it points into the records buffer for the length of one Play call.
  Params(const uchar* data, qsizetype bytes) : data_(data), bytes_(bytes) {}
  qsizetype Bytes() const { return bytes_; }
  qsizetype Words() const { return bytes_ / 2; }
  const uchar* Data() const { return data_; }
  bool Damaged() const { return damaged_; }
  void MarkDamaged() { damaged_ = true; }
  // Once set, the damaged flag stays set. For example, word 3 with words 2 on a 4-word record
  // gives 3 + 2 > 4, so the record is marked damaged and Has returns false.
  bool Has(qsizetype word, qsizetype words = 1) {
    if (word < 0 || words < 0 || word + words > Words()) {
      damaged_ = true;
      return false;
    }
    return true;
  }
  // Out of range gives 0, so a handler can read all its words first and then check Damaged once.
  std::uint16_t U(qsizetype word) { return Has(word) ? U16At(data_ + 2 * word) : 0; }
  std::int16_t I(qsizetype word) { return static_cast<std::int16_t>(U(word)); }
  std::uint32_t U32(qsizetype word) { return Has(word, 2) ? U32At(data_ + 2 * word) : 0; }
  QColor Color(qsizetype word) {
    // A COLORREF: red, green, blue, then a flag byte (palette forms are taken as RGB).
    if (!Has(word, 2)) return Qt::black;
    const uchar* p = data_ + 2 * word;
    return QColor(p[0], p[1], p[2]);
  }

 private:
  const uchar* data_;
  qsizetype bytes_;
  bool damaged_ = false;
};

// The width is in logical units; 0 or less means one device pixel (see MakePen).
struct PenObject {
  int style = 0;  // PS_SOLID
  double width = 0;
  QColor color = Qt::black;
};
// Only the low four bits of a pen's style hold these values; bits 8 to 15 carry the cap and join
// (see MakePen).
enum PenStyle { kPsSolid = 0, kPsDash, kPsDot, kPsDashDot, kPsDashDotDot, kPsNull, kPsInsideFrame };

struct BrushObject {
  int style = 0;  // BS_SOLID
  QColor color = Qt::white;
  int hatch = 0;
  QImage pattern;
  bool monoPattern = false;  // 0 bits take the text colour, 1 bits the background colour
};
// MakeBrush also treats style 6 as a pattern; any other value it does not name draws a solid
// colour.
enum BrushStyle { kBsSolid = 0, kBsNull = 1, kBsHatched = 2, kBsPattern = 3, kBsDibPattern = 5 };

// The meaning of the height's sign is settled in Text; a weight of 0 becomes 400 there.
struct FontObject {
  int height = 0;
  int width = 0;
  int escapement = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charset = 0;
  int pitchAndFamily = 0;
  QString face;
};

// Only the member that matches kind carries meaning. kNone marks a free slot, and ObjectAt returns
// null for it.
struct GdiObject {
  enum Kind { kNone, kPen, kBrush, kFont, kPalette, kRegion } kind = kNone;
  PenObject pen;
  BrushObject brush;
  FontObject font;
  // Inclusive QRects: CreateRegion takes 1 off the exclusive right and bottom edges.
  std::vector<QRect> region;  // logical rectangles
};

// Device-context state, saved and restored whole.
struct DcState {
  PenObject pen;
  BrushObject brush;
  FontObject font;
  QColor textColor = Qt::black;
  QColor bkColor = Qt::white;
  int bkMode = 2;  // OPAQUE
  int textAlign = 0;
  int polyFillMode = 1;  // ALTERNATE
  int rop2 = 13;         // R2_COPYPEN
  int charExtra = 0;
  QPointF current;
  QPointF windowOrg{0, 0};
  // The extents start at 1 and the records can only set them to non-zero values, so Mapping never
  // divides by zero.
  QPointF windowExt{1, 1};
  QPointF viewportOrg{0, 0};
  QPointF viewportExt{1, 1};
  // These flags choose which of Mapping's three branches is used; ScaleWindowExt and
  // ScaleViewportExt change an extent without setting them.
  bool windowExtSet = false;
  bool viewportExtSet = false;
  // Kept in target pixels rather than logical units, so a later change of mapping does not move
  // it.
  QRegion clip;  // in the target's coordinates
};

// Text of the ANSI code pages: Windows-1252 for the western sets, Latin-1 for the others.
QString DecodeText(const uchar* p, int count, int charset) {
  static const char16_t k1252[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  const bool western = charset == 0 || charset == 1;
  QString text;
  text.reserve(count);
  for (int i = 0; i < count; ++i) {
    const uchar c = p[i];
    if (western && c >= 0x80 && c < 0xA0)
      text.append(QChar(k1252[c - 0x80]));
    else
      text.append(QChar(c));
  }
  return text;
}

// The pixels a device-independent bitmap's header asks for (width times height, whatever its
// compression); -1 when the header cannot be read.
qint64 DibPixels(const uchar* dib, qsizetype bytes) {
  // Fewer than 12 bytes cannot even hold the header size.
  if (bytes < 12) return -1;
  const std::uint32_t headerSize = U32At(dib);
  // The 12-byte header has a 16-bit width and a signed 16-bit height. The absolute value is taken
  // because a negative height only sets the row order.
  if (headerSize == 12)
    return qint64(U16At(dib + 4)) * std::abs(static_cast<std::int16_t>(U16At(dib + 6)));
  // Otherwise the header must be between 40 and 124 bytes long and lie wholly inside the data.
  if (headerSize < 40 || headerSize > 124 || bytes < headerSize) return -1;
  const qint64 width = static_cast<std::int32_t>(U32At(dib + 4));
  const qint64 height = static_cast<std::int32_t>(U32At(dib + 8));
  // Width 100 and height -50 give 5000. A negative width gives -1, which ChargePixels charges as
  // nothing and DecodeDib then refuses.
  return width < 0 ? -1 : width * std::llabs(height);
}

// A device-independent bitmap (header, colour table, bits) as an image; null when the bitmap is
// damaged, unsupported or too large.
QImage DecodeDib(const uchar* dib, qsizetype bytes, int colorUsage) {
  if (bytes < 12) return {};
  const std::uint32_t headerSize = U32At(dib);
  qint64 width = 0, height = 0;
  int bitCount = 0;
  std::uint32_t compression = 0;
  qint64 colors = 0;
  int entrySize = 4;
  qint64 masks = 0;
  // The 12-byte header uses 3-byte colour entries, and its table length follows from the bit count
  // alone.
  if (headerSize == 12) {
    width = U16At(dib + 4);
    height = static_cast<std::int16_t>(U16At(dib + 6));
    bitCount = U16At(dib + 10);
    entrySize = 3;
    if (bitCount <= 8) colors = qint64(1) << bitCount;
  } else if (headerSize >= 40 && headerSize <= 124 && bytes >= headerSize) {
    width = static_cast<std::int32_t>(U32At(dib + 4));
    height = static_cast<std::int32_t>(U32At(dib + 8));
    bitCount = U16At(dib + 14);
    compression = U32At(dib + 16);
    const std::uint32_t used = U32At(dib + 32);
    // Uses the colour count stored at byte 32; when it is 0, an 8-bit bitmap gets 1 << 8 = 256
    // entries and one above 8 bits gets none.
    colors = used != 0 ? used : (bitCount <= 8 ? (qint64(1) << bitCount) : 0);
    // With a 40-byte header, compressions 3 and 6 put 12 or 16 bytes of masks between the header
    // and the colour table.
    if (headerSize == 40 && (compression == 3 || compression == 6))
      masks = compression == 3 ? 12 : 16;
  } else {
    return {};
  }
  // Refuses pixel counts above the budget before any allocation; a zero height has no rows.
  if (width <= 0 || height == 0 || width * std::llabs(height) > kMaxImagePixels) return {};
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return {};
  // No bitmap of 8 bits or fewer needs more than 256 entries.
  if (colors > 256 && bitCount <= 8) colors = 256;
  if (colors > 65536) return {};
  // Usage 1 means 16-bit palette indexes in place of colours, so each entry takes 2 bytes.
  const qint64 tableBytes = colors * (colorUsage == 1 ? 2 : entrySize);
  const qint64 bitsOffset = headerSize + masks + tableBytes;
  if (bitsOffset > bytes) return {};
  // Uncompressed rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
  // bytes a row, which all the rows must fit into.
  if (compression == 0 || compression == 3) {
    const qint64 stride = ((width * bitCount + 31) / 32) * 4;
    if (stride * std::llabs(height) > bytes - bitsOffset) return {};
  }

  // Rebuilt as a BMP file; palette-index colour tables (no palette here) become a grey ramp.
  QByteArray file;
  QByteArray body;
  // The index table is replaced by the same number of grey entries at the colour entry size; 4
  // colours give greys 0, 85, 170 and 255.
  if (colorUsage == 1 && colors > 0) {
    body.append(reinterpret_cast<const char*>(dib), headerSize + masks);
    for (qint64 i = 0; i < colors; ++i) {
      const char grey = static_cast<char>(colors > 1 ? i * 255 / (colors - 1) : 0);
      body.append(grey).append(grey).append(grey);
      if (entrySize == 4) body.append('\0');
    }
    // The bits follow the new table, which can differ in length from the index table, so offBits
    // below uses entrySize rather than tableBytes.
    body.append(reinterpret_cast<const char*>(dib + bitsOffset), bytes - bitsOffset);
  } else {
    body = QByteArray(reinterpret_cast<const char*>(dib), bytes);
  }
  // A 14-byte file header, then the info header, the masks and the colour table. Without usage 1,
  // colors * entrySize equals tableBytes, so it is the same offset as in the source.
  const qint64 offBits = 14 + headerSize + masks + colors * entrySize;
  const qint64 fileSize = 14 + body.size();
  // The file header is "BM" followed by three little-endian 32-bit values: the file size, a zero,
  // and the offset of the bits.
  file.append("BM");
  for (qint64 v : {fileSize, qint64(0), offBits})
    for (int b = 0; b < 4; ++b) file.append(static_cast<char>((v >> (8 * b)) & 0xFF));
  file.append(body);
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  reader.setAllocationLimit(32);  // megabytes; a bitmap within the budget needs 16
  QImage image = reader.read();
  if (image.isNull()) return {};
  // All decoded bitmaps and patterns end up in one premultiplied format before drawing.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Made fresh for each play. It holds the painter, the current device-context state, the saved
// states, the object table and the budgets spent so far.
class Player {
 public:
  Player(QPainter& painter, const QRectF& frame, const QRectF& target, int objectCount)
      : p_(painter), frame_(frame), target_(target) {
    // A header count of zero, or one above kMaxObjects, gives a table of kMaxObjects slots.
    capacity_ = objectCount > 0 ? std::min(objectCount, kMaxObjects) : kMaxObjects;
    // base_ is the caller's transform at the start. Every mapping is composed onto it, and the
    // clip is set while it is in force, so clip regions are in target coordinates.
    base_ = painter.worldTransform();
    // The starting clip, and the clip that SelectClipRegion falls back to when it gets no region.
    whole_ = QRegion(target.toAlignedRect());
    dc_.clip = whole_;
    ApplyClip();
  }

  // Each record is a 32-bit size in words, a 16-bit function, then the parameters; the loop needs
  // at least those 6 header bytes.
  WmfPicture::PlayResult Run(const QByteArray& records) {
    WmfPicture::PlayResult result;
    const auto* data = reinterpret_cast<const uchar*>(records.constData());
    const qsizetype size = records.size();
    qsizetype pos = 0;
    bool ended = false;
    while (pos + 6 <= size) {
      // Records played and records skipped count alike against the budget.
      if (result.recordsPlayed + result.recordsSkipped >= WmfPicture::kMaxRecords) {
        overBudget_ = "more than " + std::to_string(WmfPicture::kMaxRecords) + " records";
        break;
      }
      const std::uint32_t words = U32At(data + pos);
      const std::uint16_t function = U16At(data + pos + 4);
      // A size below 3 words cannot hold the record's own header, and the next record's position
      // is then unknown, so the play stops.
      if (words < 3) {
        result.problem = "record at byte " + std::to_string(pos) + " has a size below its header";
        break;
      }
      // Worked in 64 bits so that a huge word count cannot wrap the comparison.
      if (static_cast<quint64>(words) * 2 > static_cast<quint64>(size - pos)) {
        result.problem = "record at byte " + std::to_string(pos) + " runs past the end of the file";
        break;
      }
      const qsizetype bytes = static_cast<qsizetype>(words) * 2;
      if (function == kEof) {
        ended = true;
        break;
      }
      // The parameters exclude the 6-byte header.
      Params params(data + pos + 6, bytes - 6);
      // A record counts as played only if its handler accepted it and read nothing past its end.
      const bool played = Play(function, params) && !params.Damaged();
      if (!overBudget_.empty()) break;  // the record that would exceed a budget is not played
      if (played)
        ++result.recordsPlayed;
      else
        ++result.recordsSkipped;
      // Advances by the declared size, however many words the handler read, which is how unknown
      // records are stepped over.
      pos += bytes;
    }
    result.bitmapPixels = pixels_;
    result.mostObjectsAlive = mostAlive_;
    if (!overBudget_.empty()) {
      result.overBudget = true;
      result.problem = "it stops at byte " + std::to_string(pos) + ": " + overBudget_;
    }
    // A missing end record is reported only when nothing else was.
    if (!ended && result.problem.empty()) result.problem = "the file ends without its last record";
    // An overrun budget or a structural problem leaves the picture incomplete even when the end
    // record was reached.
    result.complete = ended && result.problem.empty();
    return result;
  }

 private:
  // ---- coordinates ----
  // Logical units to the target's coordinates.
  QTransform Mapping() const {
    // With a viewport extent, the window-to-viewport ratio scales the picture and the viewport is
    // taken in frame units. With only a window extent, the window rectangle fills the frame. With
    // neither, logical units are frame units and only the origins shift. Example: window extent
    // (1000, 500), frame (0, 0, 1000, 500), target (0, 0, 200, 100), origins 0: sx = 1 and fx =
    // 0.2, so logical (500, 250) lands at target (100, 50).
    const DcState& s = dc_;
    double sx = 1, sy = 1, dx = 0, dy = 0;
    if (s.viewportExtSet) {
      sx = s.viewportExt.x() / s.windowExt.x();
      sy = s.viewportExt.y() / s.windowExt.y();
      dx = s.viewportOrg.x() - s.windowOrg.x() * sx;
      dy = s.viewportOrg.y() - s.windowOrg.y() * sy;
    } else if (s.windowExtSet) {
      // The window rectangle is the picture's frame.
      sx = frame_.width() / s.windowExt.x();
      sy = frame_.height() / s.windowExt.y();
      dx = frame_.left() + s.viewportOrg.x() - s.windowOrg.x() * sx;
      dy = frame_.top() + s.viewportOrg.y() - s.windowOrg.y() * sy;
    } else {
      dx = s.viewportOrg.x() - s.windowOrg.x();
      dy = s.viewportOrg.y() - s.windowOrg.y();
    }
    // Frame units to target pixels. Load refuses a frame of zero width or height, so these
    // divisions are defined.
    const double fx = target_.width() / frame_.width();
    const double fy = target_.height() / frame_.height();
    return QTransform(sx * fx, 0, 0, sy * fy, target_.left() + (dx - frame_.left()) * fx,
                      target_.top() + (dy - frame_.top()) * fy);
  }
  // The mapping is applied first, then the caller's transform.
  QTransform World() const { return Mapping() * base_; }
  // Primitives whose mapped bounds are not finite, or lie beyond kMaxDeviceCoordinate, are
  // refused.
  bool Reasonable(const QRectF& logical) const {
    const QRectF r = Mapping().mapRect(logical);
    for (double v : {r.left(), r.right(), r.top(), r.bottom()})
      if (!std::isfinite(v) || std::abs(v) > kMaxDeviceCoordinate) return false;
    return true;
  }
  // Logical units per device unit along each axis, for pen widths and fonts.
  double ScaleX() const {
    const QTransform w = World();
    return std::hypot(w.m11(), w.m12());
  }
  double ScaleY() const {
    const QTransform w = World();
    return std::hypot(w.m21(), w.m22());
  }

  // The clip is set under base_ because it is in target coordinates; the painter keeps it in place
  // when Begin later changes the transform.
  void ApplyClip() {
    p_.setWorldTransform(base_);
    p_.setClipRegion(dc_.clip, Qt::ReplaceClip);
  }

  // ---- drawing tools ----
  QPen MakePen() const {
    const PenObject& pen = dc_.pen;
    const int style = pen.style & 0x0F;
    if (style == kPsNull) return Qt::NoPen;
    QPen q(RopColor(pen.color));
    if (pen.width <= 0) {
      q.setWidthF(0);  // one device pixel
    } else {
      q.setWidthF(pen.width);
    }
    // Dashed styles exist only for thin pens; wider ones draw solid.
    if (pen.width <= 1 && style >= kPsDash && style <= kPsDashDotDot) {
      // Qt measures dash patterns in pen widths, so the four patterns keep their proportions for
      // thin pens.
      static const QList<qreal> patterns[] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
      q.setDashPattern(patterns[style - kPsDash]);
    }
    // Bits 8 to 11 select the end cap (0x100 square, 0x200 flat, otherwise round), and bits 12 to
    // 15 select the join.
    switch (pen.style & 0x0F00) {
      case 0x0100:
        q.setCapStyle(Qt::SquareCap);
        break;
      case 0x0200:
        q.setCapStyle(Qt::FlatCap);
        break;
      default:
        q.setCapStyle(Qt::RoundCap);
    }
    switch (pen.style & 0xF000) {
      case 0x1000:
        q.setJoinStyle(Qt::BevelJoin);
        break;
      case 0x2000:
        q.setJoinStyle(Qt::MiterJoin);
        break;
      default:
        q.setJoinStyle(Qt::RoundJoin);
    }
    return q;
  }
  // Must match the dash condition in MakePen, since StrokePath uses it to decide whether to paint
  // the gaps.
  bool PenIsStyled() const {
    const int style = dc_.pen.style & 0x0F;
    return dc_.pen.width <= 1 && style >= kPsDash && style <= kPsDashDotDot;
  }

  QBrush MakeBrush(const BrushObject& b) const {
    switch (b.style) {
      case kBsNull:
        return Qt::NoBrush;
      case kBsHatched: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                 Qt::FDiagPattern, Qt::BDiagPattern,
                                                 Qt::CrossPattern, Qt::DiagCrossPattern};
        // The hatch index is clamped so that an out-of-range value cannot read past the table.
        QBrush q(RopColor(b.color), hatches[std::clamp(b.hatch, 0, 5)]);
        q.setTransform(DeviceSizedPattern());
        return q;
      }
      case kBsPattern:
      case kBsDibPattern:
      case 6: {
        // A pattern brush without a usable image paints solid black.
        if (b.pattern.isNull()) return QBrush(RopColor(Qt::black));
        QImage image = b.pattern;
        // The colours are taken at drawing time, so a text or background colour set after the
        // brush was selected still changes a monochrome pattern.
        if (b.monoPattern) {
          image = image.convertToFormat(QImage::Format_Indexed8);
          if (image.colorCount() >= 2) {
            image.setColor(0, dc_.textColor.rgb());
            image.setColor(1, dc_.bkColor.rgb());
          }
        }
        QBrush q(image);
        q.setTransform(DeviceSizedPattern());
        return q;
      }
      default:
        return QBrush(RopColor(b.color));
    }
  }
  // Patterns are laid out in device pixels, whatever the mapping.
  QTransform DeviceSizedPattern() const {
    const QTransform w = World();
    return QTransform(w.m11(), w.m12(), w.m21(), w.m22(), 0, 0).inverted();
  }

  // Only the black and white raster operations change the colour; the inverting ones are set up in
  // Begin.
  QColor RopColor(const QColor& c) const {
    if (dc_.rop2 == 1) return Qt::black;   // R2_BLACK
    if (dc_.rop2 == 16) return Qt::white;  // R2_WHITE
    return c;
  }
  // Sets up the painter for a primitive; false when the raster operation draws nothing.
  bool Begin() {
    if (dc_.rop2 == 11) return false;  // R2_NOP
    p_.setWorldTransform(World());
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (dc_.rop2 == 7) p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (dc_.rop2 == 6) p_.setCompositionMode(QPainter::RasterOp_NotDestination);
    p_.setBackgroundMode(dc_.bkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
    p_.setBackground(dc_.bkColor);
    p_.setRenderHint(QPainter::Antialiasing, true);
    return true;
  }

  // Fills and outlines a shape with the current brush and pen.
  void DrawShape(const QPainterPath& path, bool fill = true) {
    if (!Reasonable(path.boundingRect())) {
      skipped_ = true;
      return;
    }
    if (!Begin()) return;
    if (fill) p_.fillPath(path, MakeBrush(dc_.brush));
    StrokePath(path);
  }
  void StrokePath(const QPainterPath& path) {
    if ((dc_.pen.style & 0x0F) == kPsNull) return;
    // The gap colour is stroked first and the dashed pen on top of it.
    if (PenIsStyled() && dc_.bkMode == 2) {
      // Opaque background: the gaps of a dashed line show the background colour.
      QPen gaps(dc_.bkColor, dc_.pen.width <= 0 ? 0 : dc_.pen.width);
      p_.strokePath(path, gaps);
    }
    p_.strokePath(path, MakePen());
  }

  // ---- records ----
  bool Play(std::uint16_t function, Params& a);
  // A new object takes the lowest free slot; a full table loses it, as the system's own
  // player does.
  void CreateObject(const GdiObject& object) {
    const int alive = static_cast<int>(objects_.size() - freed_.size());
    if (alive >= WmfPicture::kMaxObjectsAlive) {
      overBudget_ =
          "more than " + std::to_string(WmfPicture::kMaxObjectsAlive) + " objects at once";
      return;
    }
    if (!freed_.empty()) {
      objects_[static_cast<std::size_t>(freed_.top())] = object;
      freed_.pop();
    } else if (static_cast<int>(objects_.size()) < capacity_) {
      objects_.push_back(object);
    } else {
      return;
    }
    mostAlive_ = std::max(mostAlive_, alive + 1);
  }
  // The slot keeps its place in objects_, so the table never shrinks; only the freed heap records
  // that it is free.
  void FreeObject(int index) {
    objects_[static_cast<std::size_t>(index)] = GdiObject{};
    freed_.push(index);
  }
  // Null for an index outside the table or for a freed slot.
  GdiObject* ObjectAt(int index) {
    if (index < 0 || index >= static_cast<int>(objects_.size())) return nullptr;
    GdiObject& o = objects_[static_cast<std::size_t>(index)];
    return o.kind == GdiObject::kNone ? nullptr : &o;
  }
  // Words 100, 200, 10, 20 give left 20, top 10, right 200 and bottom 100: a 180 by 90 rectangle.
  // normalized() keeps the size positive when a file swaps the corners.
  QRectF RectLTRB(Params& a, int word) {  // bottom, right, top, left order in the record
    const double bottom = a.I(word), right = a.I(word + 1), top = a.I(word + 2),
                 left = a.I(word + 3);
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
  }
  void ArcShape(Params& a, std::uint16_t function);
  void Text(QPointF ref, const uchar* chars, int count, const std::vector<int>* dx, int options,
            std::optional<QRectF> rect);
  void Bitmap(const uchar* dib, qsizetype bytes, int colorUsage, QRectF dest, QRectF src,
              std::uint32_t rop, bool srcFromBottom);
  void PatternBlt(QRectF dest, std::uint32_t rop);
  // Charges the pixels of a bitmap about to be decoded; false, with the budget named, when
  // the bitmap or the play would exceed its budget.
  bool ChargePixels(qint64 pixels) {
    if (pixels > WmfPicture::kMaxBitmapPixels) {
      overBudget_ = "a bitmap of " + std::to_string(pixels) + " pixels";
      return false;
    }
    if (pixels_ + std::max<qint64>(pixels, 0) > WmfPicture::kMaxPlayPixels) {
      overBudget_ =
          "bitmaps of more than " + std::to_string(WmfPicture::kMaxPlayPixels) + " pixels in all";
      return false;
    }
    pixels_ += std::max<qint64>(pixels, 0);
    return true;
  }
  // A logical rectangle as target pixels, limited to the target (the clip never leaves it).
  QRect TargetPixels(const QRectF& logical) const {
    const QRectF r = Mapping().mapRect(logical).intersected(QRectF(whole_.boundingRect()));
    return r.isValid() ? r.toRect() : QRect();
  }
  // Intersecting and excluding only ever shrink the clip; it grows again only through a region
  // selection or RestoreDc.
  void SetClipRect(const QRectF& logical, bool exclude) {
    const QRegion r(TargetPixels(logical));
    dc_.clip = exclude ? dc_.clip.subtracted(r) : dc_.clip.intersected(r);
    ApplyClip();
  }
  QRegion RegionPixels(const GdiObject& region) const {
    QRegion pixels;
    for (const QRect& r : region.region) pixels += TargetPixels(QRectF(r));
    return pixels;
  }
  // Unlike RegionPixels, this stays in logical units, for filling through the world transform.
  QPainterPath RegionPath(const GdiObject& region) const {
    QPainterPath path;
    for (const QRect& r : region.region) path.addRect(QRectF(r));
    return path;
  }

  QPainter& p_;
  QRectF frame_;
  QRectF target_;
  QTransform base_;
  DcState dc_;
  std::vector<DcState> saved_;
  std::vector<GdiObject> objects_;
  // A min-heap, so CreateObject reuses the lowest freed index first.
  std::priority_queue<int, std::vector<int>, std::greater<int>> freed_;
  int capacity_ = 0;
  QRegion whole_;
  // Reset at the start of each record; helpers set it when they refuse a primitive, and Play then
  // returns false.
  bool skipped_ = false;
  // Budgets: what has been spent, and which one was exceeded (empty while none).
  qint64 pixels_ = 0;
  int mostAlive_ = 0;
  std::string overBudget_;
};

// Returns true when the record was applied. False makes Run count it as skipped, and so does a
// read past the record's end that the handler did not check itself.
bool Player::Play(std::uint16_t function, Params& a) {
  skipped_ = false;
  DcState& s = dc_;
  switch (function) {
    case kSetBkMode:
      s.bkMode = a.U(0);
      break;
    case kSetBkColor:
      s.bkColor = a.Color(0);
      break;
    case kSetTextColor:
      s.textColor = a.Color(0);
      break;
    case kSetTextAlign:
      s.textAlign = a.U(0);
      break;
    case kSetPolyFillMode:
      s.polyFillMode = a.U(0);
      break;
    case kSetRop2:
      s.rop2 = a.U(0);
      break;
    case kSetTextCharExtra:
      s.charExtra = a.I(0);
      break;
    case kSetMapMode:
    case kSetRelAbs:
    case kSetStretchBltMode:
    case kSetTextJustification:
    case kSetMapperFlags:
    case kSetLayout:
    case kSelectPalette:
    case kRealizePalette:
    case kSetPalEntries:
    case kResizePalette:
    case kAnimatePalette:
      // No effect on a true-colour picture.
      break;
    case kSetWindowOrg:
      // These records store y before x, so words 1 and 0 give x and y.
      s.windowOrg = QPointF(a.I(1), a.I(0));
      break;
    case kSetWindowExt: {
      const double y = a.I(0), x = a.I(1);
      // A zero extent is refused: the record is skipped and the previous extent stays.
      if (x == 0 || y == 0) return false;  // a zero extent maps nothing
      s.windowExt = QPointF(x, y);
      s.windowExtSet = true;
      break;
    }
    case kSetViewportOrg:
      s.viewportOrg = QPointF(a.I(1), a.I(0));
      break;
    case kSetViewportExt: {
      const double y = a.I(0), x = a.I(1);
      if (x == 0 || y == 0) return false;
      s.viewportExt = QPointF(x, y);
      s.viewportExtSet = true;
      break;
    }
    case kOffsetWindowOrg:
      s.windowOrg += QPointF(a.I(1), a.I(0));
      break;
    case kOffsetViewportOrg:
      s.viewportOrg += QPointF(a.I(1), a.I(0));
      break;
    case kScaleWindowExt:
    case kScaleViewportExt: {
      // The parameters are y denominator, y numerator, x denominator, then x numerator; an extent
      // of 1000 with 1/2 becomes 500. Any zero is refused, so an extent never becomes zero.
      const double yDen = a.I(0), yNum = a.I(1), xDen = a.I(2), xNum = a.I(3);
      if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0) return false;
      QPointF& ext = function == kScaleWindowExt ? s.windowExt : s.viewportExt;
      ext = QPointF(ext.x() * xNum / xDen, ext.y() * yNum / yDen);
      break;
    }
    case kSaveDc:
      if (saved_.size() >= kMaxSavedStates) return false;
      saved_.push_back(s);
      break;
    case kRestoreDc: {
      // With three saves: n = -1 gives index 2, which restores the latest and leaves two; n = 1
      // gives index 0, which restores the first and drops all of them. The restored clip is
      // applied again.
      const int n = a.I(0);
      // Negative: relative to the latest save; positive: the n-th save from the first.
      const long long index =
          n < 0 ? static_cast<long long>(saved_.size()) + n : static_cast<long long>(n) - 1;
      if (a.Damaged() || n == 0 || index < 0 || index >= static_cast<long long>(saved_.size()))
        return false;
      dc_ = saved_[static_cast<std::size_t>(index)];
      saved_.resize(static_cast<std::size_t>(index));
      ApplyClip();
      break;
    }
    case kCreatePenIndirect: {
      GdiObject o;
      o.kind = GdiObject::kPen;
      o.pen.style = a.U(0);
      // The width comes from word 1 only, and the colour from words 3 and 4.
      o.pen.width = a.I(1);
      o.pen.color = a.Color(3);
      if (a.Damaged()) return false;
      CreateObject(o);
      break;
    }
    case kCreateBrushIndirect: {
      GdiObject o;
      o.kind = GdiObject::kBrush;
      o.brush.style = a.U(0);
      o.brush.color = a.Color(1);
      o.brush.hatch = a.U(3);
      if (a.Damaged()) return false;
      // Pattern styles need a bitmap that this record does not carry, so they and any style above
      // 6 become solid in the record's colour.
      if (o.brush.style == kBsPattern || o.brush.style == kBsDibPattern || o.brush.style > 6)
        o.brush.style = kBsSolid;  // no bitmap in this record
      CreateObject(o);
      break;
    }
    case kCreateFontIndirect: {
      GdiObject o;
      o.kind = GdiObject::kFont;
      FontObject& f = o.font;
      f.height = a.I(0);
      f.width = a.I(1);
      f.escapement = a.I(2);
      f.weight = a.I(4);
      if (a.Damaged()) return false;
      // Flag bytes 10 to 13 and byte 17 are read only when 18 bytes are present; the face name
      // starts at byte 18 and stops at a zero byte or after 32 bytes.
      const uchar* b = a.Data();
      const qsizetype n = a.Bytes();
      if (n >= 18) {
        f.italic = b[10] != 0;
        f.underline = b[11] != 0;
        f.strikeOut = b[12] != 0;
        f.charset = b[13];
        f.pitchAndFamily = b[17];
      }
      // Each byte is taken as one Latin-1 character.
      for (qsizetype i = 18; i < n && i < 18 + 32 && b[i] != 0; ++i) f.face.append(QChar(b[i]));
      CreateObject(o);
      break;
    }
    case kCreatePalette:
    case kCreateRegion: {
      GdiObject o;
      o.kind = function == kCreatePalette ? GdiObject::kPalette : GdiObject::kRegion;
      if (function == kCreateRegion) {
        // Header of 10 words, then the scans: count, top, bottom, count pairs of left/right,
        // count again.
        const int scans = a.I(5);
        qsizetype w = 11;
        for (int i = 0; i < scans && a.Has(w, 3); ++i) {
          const int count = a.U(w), top = a.I(w + 1), bottom = a.I(w + 2);
          if (!a.Has(w + 3, count + 1)) break;
          for (int k = 0; k + 1 < count; k += 2) {
            const int left = a.I(w + 3 + k), right = a.I(w + 4 + k);
            // Empty spans are dropped.
            if (right > left && bottom > top)
              o.region.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
          }
          w += 3 + count + 1;
        }
      }
      // A palette holds nothing here; it is stored so that the indexes of later objects line up.
      CreateObject(o);
      break;
    }
    case kCreatePatternBrush: {
      // An old device-dependent bitmap: width, height, bytes per row, planes, bits per pixel,
      // then 22 bytes the drawing ignores, then the rows. Only monochrome ones are read.
      GdiObject o;
      o.kind = GdiObject::kBrush;
      o.brush.style = kBsSolid;
      o.brush.color = Qt::black;
      // Only a bitmap with one plane and one bit per pixel, no larger than 64 by 64, and with all
      // its rows inside the record is decoded. Any other still creates a solid black brush, so the
      // object indexes stay aligned.
      const int w = a.I(1), h = a.I(2), rowBytes = a.I(3);
      const uchar* b = a.Data();
      if (!a.Damaged() && a.Bytes() >= 32 && b[8] == 1 && b[9] == 1 && w > 0 && h > 0 && w <= 64 &&
          h <= 64 && rowBytes >= (w + 7) / 8 && 32 + rowBytes * h <= a.Bytes()) {
        // A refusal sets overBudget_, and Run stops before counting this record.
        if (!ChargePixels(qint64(w) * h)) return false;
        QImage image(w, h, QImage::Format_Mono);
        image.setColorCount(2);
        image.setColor(0, qRgb(0, 0, 0));
        image.setColor(1, qRgb(255, 255, 255));
        for (int y = 0; y < h; ++y)
          std::copy_n(b + 32 + y * rowBytes, (w + 7) / 8, image.scanLine(y));
        o.brush.style = kBsPattern;
        o.brush.pattern = image;
        o.brush.monoPattern = true;
      }
      CreateObject(o);
      break;
    }
    case kDibCreatePatternBrush: {
      GdiObject o;
      o.kind = GdiObject::kBrush;
      o.brush.style = kBsDibPattern;
      // Word 0 is the style (the brush is set up as a DIB pattern whatever it says) and word 1 the
      // colour usage; the bitmap starts at byte 4.
      const int usage = a.U(1);
      if (a.Bytes() > 4) {
        if (!ChargePixels(DibPixels(a.Data() + 4, a.Bytes() - 4))) return false;
        o.brush.pattern = DecodeDib(a.Data() + 4, a.Bytes() - 4, usage);
      }
      // An undecodable bitmap still creates a brush, a solid black one.
      if (o.brush.pattern.isNull()) {
        o.brush.style = kBsSolid;
        o.brush.color = Qt::black;
      }
      CreateObject(o);
      break;
    }
    case kSelectObject: {
      // Selecting copies the object into the state, which is why deleting it later leaves the
      // selection in use.
      GdiObject* o = ObjectAt(a.U(0));
      if (!o) return false;
      switch (o->kind) {
        case GdiObject::kPen:
          s.pen = o->pen;
          break;
        case GdiObject::kBrush:
          s.brush = o->brush;
          break;
        case GdiObject::kFont:
          s.font = o->font;
          break;
        case GdiObject::kRegion:
          s.clip = RegionPixels(*o);
          ApplyClip();
          break;
        default:
          break;
      }
      break;
    }
    case kSelectClipRegion: {
      GdiObject* o = ObjectAt(a.U(0));
      // A missing index or a non-region resets the clip to the whole target, and the record still
      // counts as played.
      s.clip = (o && o->kind == GdiObject::kRegion) ? RegionPixels(*o) : whole_;
      ApplyClip();
      break;
    }
    case kDeleteObject: {
      GdiObject* o = ObjectAt(a.U(0));
      if (!o) return false;
      FreeObject(a.U(0));  // what is selected stays in use
      break;
    }
    case kIntersectClipRect:
    case kExcludeClipRect:
      if (a.Damaged() || !a.Has(0, 4)) return false;
      SetClipRect(RectLTRB(a, 0), function == kExcludeClipRect);
      break;
    case kOffsetClipRgn: {
      // The offset is scaled by the mapping's scale only, without the translation, and rounded to
      // whole pixels. Whatever moves outside the target is lost when the clip is cut to whole_.
      const QTransform m = Mapping();
      const double dx = a.I(1) * m.m11(), dy = a.I(0) * m.m22();
      if (std::abs(dx) > kMaxDeviceCoordinate || std::abs(dy) > kMaxDeviceCoordinate) return false;
      s.clip =
          s.clip.translated(static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)))
              .intersected(whole_);
      ApplyClip();
      break;
    }
    case kMoveTo:
      // Nothing is checked here; a damaged record is still counted as skipped by Run.
      s.current = QPointF(a.I(1), a.I(0));
      break;
    case kLineTo: {
      const QPointF to(a.I(1), a.I(0));
      if (a.Damaged()) return false;
      // The current point moves to the end even when DrawShape refuses the line.
      QPainterPath path(s.current);
      path.lineTo(to);
      s.current = to;
      DrawShape(path, false);
      break;
    }
    case kPolyline:
    case kPolygon: {
      const int count = a.I(0);
      // Two words per point after the count. Fill mode 2 fills by winding; any other value fills
      // by odd-even.
      if (count < 0 || !a.Has(1, 2LL * count)) return false;
      QPolygonF polygon;
      polygon.reserve(count);
      for (int i = 0; i < count; ++i) polygon.append(QPointF(a.I(1 + 2 * i), a.I(2 + 2 * i)));
      QPainterPath path;
      path.setFillRule(s.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
      path.addPolygon(polygon);
      if (function == kPolygon) path.closeSubpath();
      // A polyline is stroked only; a polygon is closed and filled.
      DrawShape(path, function == kPolygon);
      break;
    }
    case kPolyPolygon: {
      // All the counts come first and then all the points: for two polygons of 3 and 4 points, the
      // counts are at words 1 and 2, the first polygon starts at word 3 and the second at 3 + 6 =
      // 9.
      const int polygons = a.U(0);
      if (!a.Has(1, polygons)) return false;
      qsizetype w = 1 + polygons;
      QPainterPath path;
      path.setFillRule(s.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
      for (int k = 0; k < polygons; ++k) {
        const int count = a.U(1 + k);
        if (!a.Has(w, 2LL * count)) return false;
        QPolygonF polygon;
        polygon.reserve(count);
        for (int i = 0; i < count; ++i) polygon.append(QPointF(a.I(w + 2 * i), a.I(w + 2 * i + 1)));
        path.addPolygon(polygon);
        path.closeSubpath();
        w += 2LL * count;
      }
      DrawShape(path);
      break;
    }
    case kRectangle: {
      if (!a.Has(0, 4)) return false;
      QPainterPath path;
      path.addRect(RectLTRB(a, 0));
      DrawShape(path);
      break;
    }
    case kRoundRect: {
      if (!a.Has(0, 6)) return false;
      // Word 1 is the corner ellipse's width and word 0 its height. They are halved into radii and
      // limited to half the rectangle.
      const double h = std::abs(a.I(0)), w = std::abs(a.I(1));
      const QRectF r = RectLTRB(a, 2);
      QPainterPath path;
      path.addRoundedRect(r, std::min(w / 2, r.width() / 2), std::min(h / 2, r.height() / 2));
      DrawShape(path);
      break;
    }
    case kEllipse: {
      if (!a.Has(0, 4)) return false;
      QPainterPath path;
      path.addEllipse(RectLTRB(a, 0));
      DrawShape(path);
      break;
    }
    case kArc:
    case kPie:
    case kChord:
      if (!a.Has(0, 8)) return false;
      ArcShape(a, function);
      break;
    // Drawn in target coordinates under base_, floored to a whole pixel and filled without the
    // raster operation.
    case kSetPixel: {
      const QColor c = a.Color(0);
      const QPointF at(a.I(3), a.I(2));
      if (a.Damaged() || !Reasonable(QRectF(at, at))) return false;
      p_.setWorldTransform(base_);
      p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
      const QPointF d = Mapping().map(at);
      p_.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), c);
      break;
    }
    case kTextOut: {
      const int count = a.I(0);
      const qsizetype words = (count + 1) / 2;
      if (count < 0 || !a.Has(1, words + 2)) return false;
      // The string is padded to whole words and y comes before x: count 5 takes 3 words (1 to 3),
      // so y is at word 4 and x at word 5.
      const QPointF ref(a.I(2 + words), a.I(1 + words));
      Text(ref, a.Data() + 2, count, nullptr, 0, std::nullopt);
      break;
    }
    case kExtTextOut: {
      const QPointF ref(a.I(1), a.I(0));
      const int count = a.I(2);
      const int options = a.U(3);
      qsizetype w = 4;
      std::optional<QRectF> rect;
      if (options & 0x0006) {  // ETO_OPAQUE or ETO_CLIPPED: a rectangle follows
        if (!a.Has(w, 4)) return false;
        const double left = a.I(w), top = a.I(w + 1), right = a.I(w + 2), bottom = a.I(w + 3);
        // Here the rectangle is stored left, top, right, bottom, unlike the order RectLTRB reads.
        rect = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
        w += 4;
      }
      if (a.Damaged() || count < 0 || !a.Has(w, (count + 1) / 2)) return false;
      const uchar* chars = a.Data() + 2 * w;
      w += (count + 1) / 2;
      std::vector<int> dx;
      // Character spacing is used only when all count entries are present; otherwise the font's
      // own advances apply.
      if (count > 0 && a.Words() >= w + count) {
        dx.reserve(count);
        for (int i = 0; i < count; ++i) dx.push_back(a.I(w + i));
      }
      Text(ref, chars, count, dx.empty() ? nullptr : &dx, options, rect);
      break;
    }
    case kStretchDib: {
      if (!a.Has(0, 11)) return false;
      // The 32-bit operation, then the usage, then source height, width, y and x, then destination
      // height, width, y and x; the bitmap starts at byte 22. Only this record counts its source
      // rows from the bottom.
      const std::uint32_t rop = a.U32(0);
      const int usage = a.U(2);
      const QRectF src(a.I(6), a.I(5), a.I(4), a.I(3));
      const QRectF dest(a.I(10), a.I(9), a.I(8), a.I(7));
      Bitmap(a.Data() + 22, a.Bytes() - 22, usage, dest, src, rop, true);
      break;
    }
    case kDibStretchBlt: {
      const std::uint32_t rop = a.U32(0);
      // A record of exactly 11 parameter words carries no bitmap.
      if (a.Words() == 11) {  // no bitmap: a pattern operation
        PatternBlt(QRectF(a.I(10), a.I(9), a.I(8), a.I(7)), rop);
        break;
      }
      if (!a.Has(0, 10)) return false;
      const QRectF src(a.I(5), a.I(4), a.I(3), a.I(2));
      const QRectF dest(a.I(9), a.I(8), a.I(7), a.I(6));
      Bitmap(a.Data() + 20, a.Bytes() - 20, 0, dest, src, rop, false);
      break;
    }
    case kDibBitBlt: {
      const std::uint32_t rop = a.U32(0);
      if (a.Words() == 9) {
        PatternBlt(QRectF(a.I(8), a.I(7), a.I(6), a.I(5)), rop);
        break;
      }
      if (!a.Has(0, 8)) return false;
      // A bit-block copy uses one size for both the source and the destination.
      const double h = a.I(4), w = a.I(5);
      const QRectF src(a.I(3), a.I(2), w, h);
      const QRectF dest(a.I(7), a.I(6), w, h);
      Bitmap(a.Data() + 16, a.Bytes() - 16, 0, dest, src, rop, false);
      break;
    }
    case kPatBlt:
      if (!a.Has(0, 6)) return false;
      PatternBlt(QRectF(a.I(5), a.I(4), a.I(3), a.I(2)), a.U32(0));
      break;
    case kFillRegion:
    case kPaintRegion: {
      // Word 0 is the region; a fill record's word 1 is the brush, while a paint record uses the
      // selected brush.
      GdiObject* region = ObjectAt(a.U(0));
      if (!region || region->kind != GdiObject::kRegion) return false;
      BrushObject brush = s.brush;
      if (function == kFillRegion) {
        GdiObject* b = ObjectAt(a.U(1));
        if (!b || b->kind != GdiObject::kBrush) return false;
        brush = b->brush;
      }
      const QPainterPath path = RegionPath(*region);
      if (!Reasonable(path.boundingRect()) || !Begin()) return false;
      // Region fills have hard pixel edges, so the antialiasing that Begin turns on is switched
      // off again.
      p_.setRenderHint(QPainter::Antialiasing, false);
      p_.fillPath(path, MakeBrush(brush));
      break;
    }
    case kEscape:
      // Printer escapes and embedded comments carry nothing for the screen.
      return true;
    default:
      // Unknown or unsupported (flood fills, device-dependent bitmaps, region frames and
      // inversions): skipped by its size.
      return false;
  }
  // False when a helper refused the primitive during this record.
  return !skipped_;
}

// The end point is in words 0 and 1, the start in 2 and 3, and the box in 4 to 7. A box of no size
// draws nothing, yet the record counts as played.
void Player::ArcShape(Params& a, std::uint16_t function) {
  const QPointF end(a.I(1), a.I(0));
  const QPointF start(a.I(3), a.I(2));
  const QRectF box = RectLTRB(a, 4);
  if (box.width() <= 0 || box.height() <= 0) return;
  // Angles in the target's coordinates, counter-clockwise as seen, measured on the ellipse's
  // own parameter so that the radial lines through start and end meet it where they should.
  const QTransform m = Mapping();
  const QRectF dbox = m.mapRect(box);
  const QPointF c = dbox.center();
  // Dividing by the half-axes turns the angle into the ellipse's parameter, and y is negated
  // because target y grows downward: on a circle, a point to the right gives 0 and one straight
  // above gives 90.
  const auto angle = [&](QPointF p) {
    const QPointF d = m.map(p) - c;
    return std::atan2(-d.y() / (dbox.height() / 2), d.x() / (dbox.width() / 2)) * 180.0 /
           std::numbers::pi;
  };
  const double a0 = angle(start);
  // The sweep is always in (0, 360], so a start equal to the end gives a full ellipse.
  double sweep = angle(end) - a0;
  while (sweep <= 0) sweep += 360;
  QPainterPath path;
  if (function == kPie) {
    path.moveTo(c);  // the arc then starts with the radial line to its start
  } else {
    path.arcMoveTo(dbox, a0);
  }
  path.arcTo(dbox, a0, sweep);
  if (function != kArc) path.closeSubpath();
  // Built in target coordinates; drawn through the inverse mapping like every shape.
  DrawShape(m.inverted().map(path), function != kArc);
}

// Takes the reference point (or the current point when bit 0 of the alignment is set), fills the
// opaque rectangle, builds a font scaled to the device, measures the advances, aligns the string
// and draws it with rotation by the escapement.
void Player::Text(QPointF ref, const uchar* chars, int count, const std::vector<int>* dx,
                  int options, std::optional<QRectF> rect) {
  DcState& s = dc_;
  const bool updateCp = (s.textAlign & 1) != 0;
  if (updateCp) ref = s.current;
  if (!Reasonable(QRectF(ref, ref)) || (rect && !Reasonable(*rect))) {
    skipped_ = true;
    return;
  }
  if (!Begin()) return;
  if (rect && (options & 0x0002)) p_.fillRect(*rect, s.bkColor);  // ETO_OPAQUE
  if (count == 0) return;

  const FontObject& f = s.font;
  const double sx = ScaleX(), sy = ScaleY();
  if (sx <= 0 || sy <= 0 || !std::isfinite(sx) || !std::isfinite(sy)) return;
  QFont font;
  if (!f.face.isEmpty()) font.setFamilies({f.face});
  switch ((f.pitchAndFamily >> 4) & 0x0F) {
    case 1:
      font.setStyleHint(QFont::Serif);
      break;
    case 3:
      font.setStyleHint(QFont::Monospace);
      break;
    case 4:
      font.setStyleHint(QFont::Cursive);
      break;
    case 5:
      font.setStyleHint(QFont::Decorative);
      break;
    default:
      font.setStyleHint(QFont::SansSerif);
  }
  font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeOut);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  // The em size on the device: a negative height is the em itself, a positive one the whole
  // character cell.
  double em = f.height == 0 ? 12.0 : std::abs(f.height) * sy;
  if (f.height > 0) {
    QFont probe = font;
    probe.setPixelSize(100);
    const QFontMetricsF pm(probe);
    if (pm.height() > 0) em *= 100.0 / pm.height();
  }
  // Capped at four times the larger side of the target plus 16, so a huge height cannot ask for a
  // giant font.
  em = std::min(em, std::max(target_.height(), target_.width()) * 4 + 16);
  if (em < 0.5) return;  // too small to see
  // The pixel size must be a whole number, and k carries the fraction: an em of 17.4 gives pixel
  // 17 and k of about 1.02.
  const int pixel = std::max(1, static_cast<int>(std::lround(em)));
  font.setPixelSize(pixel);
  const double k = em / pixel;
  const QFontMetricsF fm(font, p_.device());
  double stretch = 1;
  if (f.width != 0 && fm.averageCharWidth() > 0)
    stretch = std::abs(f.width) * sx / (fm.averageCharWidth() * k);
  stretch = std::clamp(stretch, 0.05, 20.0);

  const QString text = DecodeText(chars, count, f.charset);
  // Character positions along the baseline in device units.
  std::vector<double> x(static_cast<std::size_t>(text.size()) + 1, 0.0);
  for (qsizetype i = 0; i < text.size(); ++i) {
    // From the spacing array in logical units when given; otherwise the font's advance, scaled,
    // plus the extra character spacing.
    const double advance = dx && static_cast<std::size_t>(i) < dx->size()
                               ? (*dx)[static_cast<std::size_t>(i)] * sx
                               : fm.horizontalAdvance(text.at(i)) * k * stretch + s.charExtra * sx;
    x[static_cast<std::size_t>(i) + 1] = x[static_cast<std::size_t>(i)] + advance;
  }
  const double width = x.back();
  double x0 = 0;
  // Bits 1 and 2 of the alignment: 2 puts the reference at the right end, 6 at the centre, and
  // anything else at the left.
  switch (s.textAlign & 0x06) {
    case 2:  // TA_RIGHT
      x0 = -width;
      break;
    case 6:  // TA_CENTER
      x0 = -width / 2;
      break;
    default:
      break;
  }
  const double ascent = fm.ascent() * k, descent = fm.descent() * k;
  // Bits 3 and 4: both set put the reference on the baseline, 8 alone at the bottom, and neither
  // at the top of the cell.
  double baseline = ascent;            // TA_TOP
  if ((s.textAlign & 0x18) == 0x18) {  // TA_BASELINE
    baseline = 0;
  } else if ((s.textAlign & 0x18) == 8) {  // TA_BOTTOM
    baseline = -descent;
  }

  const QPointF origin = World().map(ref);
  QTransform local;
  local.translate(origin.x(), origin.y());
  // The escapement is in tenths of a degree, counter-clockwise as seen, so it is negated for the
  // painter's downward y.
  local.rotate(-f.escapement / 10.0);
  p_.save();
  if (rect && (options & 0x0004)) {  // ETO_CLIPPED
    p_.setWorldTransform(World());
    p_.setClipRect(*rect, Qt::IntersectClip);
  }
  p_.setWorldTransform(local);
  // In opaque mode a box of the background colour goes behind the text, unless the opaque
  // rectangle has already been filled.
  if (s.bkMode == 2 && !(rect && (options & 0x0002)))
    p_.fillRect(QRectF(x0, baseline - ascent, width, ascent + descent), s.bkColor);
  p_.setFont(font);
  p_.setPen(RopColor(s.textColor));
  p_.setBackgroundMode(Qt::TransparentMode);
  QTransform glyphs = local;
  // The glyph transform scales by k * stretch across and k down, so the positions are divided by
  // the same factors.
  glyphs.scale(k * stretch, k);
  p_.setWorldTransform(glyphs);
  const bool spaced = dx != nullptr || s.charExtra != 0;
  // With explicit spacing each character is placed at its computed position; otherwise one call
  // lets the font place the characters itself.
  if (spaced) {
    for (qsizetype i = 0; i < text.size(); ++i)
      p_.drawText(QPointF((x0 + x[static_cast<std::size_t>(i)]) / (k * stretch), baseline / k),
                  QString(text.at(i)));
  } else {
    p_.drawText(QPointF(x0 / (k * stretch), baseline / k), text);
  }
  p_.restore();
  // Moves the current point by the string's width converted back to logical x.
  if (updateCp) s.current.rx() += (std::abs(World().m11()) > 0 ? width / World().m11() : 0);
}

void Player::Bitmap(const uchar* dib, qsizetype bytes, int colorUsage, QRectF dest, QRectF src,
                    std::uint32_t rop, bool srcFromBottom) {
  if (bytes <= 0 || !Reasonable(dest)) {
    skipped_ = true;
    return;
  }
  // Charged before decoding, so a bitmap over budget is never allocated.
  if (!ChargePixels(DibPixels(dib, bytes))) return;
  QImage image = DecodeDib(dib, bytes, colorUsage);
  if (image.isNull()) {
    skipped_ = true;
    return;
  }
  // The source rectangle, from the top; a bottom-up bitmap counts its rows from the bottom.
  QRectF source = src.normalized();
  // A positive height means the rows are stored bottom-up: with 100 rows, a source at top 10 with
  // height 20 counted from the bottom moves to top 70.
  const bool bottomUp =
      bytes >= 12 && (U32At(dib) == 12 ? static_cast<std::int16_t>(U16At(dib + 6))
                                       : static_cast<std::int32_t>(U32At(dib + 8))) > 0;
  if (srcFromBottom && bottomUp) source.moveTop(image.height() - source.top() - source.height());
  source = source.intersected(QRectF(image.rect()));
  if (source.isEmpty()) {
    skipped_ = true;
    return;
  }
  // A negative destination size mirrors the image, and the source is flipped to match: with width
  // 100, source columns 10 to 30 become 70 to 90.
  if (dest.width() < 0 || dest.height() < 0)
    image = image.mirrored(dest.width() < 0, dest.height() < 0);
  if (dest.width() < 0) source.moveLeft(image.width() - source.right());
  if (dest.height() < 0) source.moveTop(image.height() - source.bottom());
  dest = dest.normalized();
  p_.setWorldTransform(World());
  p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  // Raster operations that use the source map to composition modes; those that use only the
  // pattern or the destination go to PatternBlt; the rest draw as a plain copy.
  switch (rop) {
    case 0x008800C6:  // SRCAND
      mode = QPainter::RasterOp_SourceAndDestination;
      break;
    case 0x00EE0086:  // SRCPAINT
      mode = QPainter::RasterOp_SourceOrDestination;
      break;
    case 0x00660046:  // SRCINVERT
      mode = QPainter::RasterOp_SourceXorDestination;
      break;
    case 0x00440328:  // SRCERASE
      mode = QPainter::RasterOp_SourceAndNotDestination;
      break;
    case 0x001100A6:  // NOTSRCERASE
      mode = QPainter::RasterOp_NotSourceAndNotDestination;
      break;
    case 0x00BB0226:  // MERGEPAINT
      mode = QPainter::RasterOp_NotSourceOrDestination;
      break;
    case 0x00330008:  // NOTSRCCOPY
      image.invertPixels();
      break;
    case 0x00000042:  // BLACKNESS
    case 0x00FF0062:  // WHITENESS
    case 0x00550009:  // DSTINVERT
    case 0x00F00021:  // PATCOPY
    case 0x005A0049:  // PATINVERT
      PatternBlt(dest, rop);
      return;
    default:  // SRCCOPY and the rest
      break;
  }
  p_.setCompositionMode(mode);
  p_.drawImage(dest, image, source);
  // Put back so the next record starts from normal drawing.
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Only the black, white, destination-invert, pattern-invert and pattern-copy operations are drawn;
// any other operation is skipped.
void Player::PatternBlt(QRectF dest, std::uint32_t rop) {
  dest = dest.normalized();
  if (!Reasonable(dest)) {
    skipped_ = true;
    return;
  }
  p_.setWorldTransform(World());
  p_.setRenderHint(QPainter::Antialiasing, false);
  switch (rop) {
    case 0x00000042:
      p_.fillRect(dest, Qt::black);
      break;
    case 0x00FF0062:
      p_.fillRect(dest, Qt::white);
      break;
    case 0x00550009:  // DSTINVERT
      p_.setCompositionMode(QPainter::RasterOp_NotDestination);
      p_.fillRect(dest, Qt::white);
      break;
    case 0x005A0049:  // PATINVERT
      p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p_.fillRect(dest, MakeBrush(dc_.brush));
      break;
    case 0x00F00021:  // PATCOPY
      p_.fillRect(dest, MakeBrush(dc_.brush));
      break;
    default:
      skipped_ = true;
  }
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

// Clears the previous picture first, so a failed load leaves nothing loaded. The placeable
// header's checksum is the XOR of its first ten words compared with the eleventh; a mismatch is
// only recorded and does not refuse the file.
bool WmfPicture::Load(const QByteArray& data) {
  *this = WmfPicture{};
  const auto* d = reinterpret_cast<const uchar*>(data.constData());
  const qsizetype size = data.size();
  qsizetype pos = 0;
  bool placeable = false;
  if (size >= 4 && U32At(d) == kPlaceableKey) {
    if (size < kPlaceableSize) {
      error_ = "The file ends inside its picture header";
      return false;
    }
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= U16At(d + 2 * i);
    checksumValid_ = sum == U16At(d + 20);
    const double left = static_cast<std::int16_t>(U16At(d + 6));
    const double top = static_cast<std::int16_t>(U16At(d + 8));
    const double right = static_cast<std::int16_t>(U16At(d + 10));
    const double bottom = static_cast<std::int16_t>(U16At(d + 12));
    unitsPerInch_ = U16At(d + 14);
    frame_ = QRectF(QPointF(left, top), QPointF(right, bottom));
    placeable = true;
    pos = kPlaceableSize;
  }
  // The standard header is 18 bytes: type 1 or 2, a header size of 9 words, one of two versions,
  // and the object count at byte 10.
  if (size - pos < 18) {
    error_ = "The file is too short to be a Windows metafile";
    return false;
  }
  const std::uint16_t type = U16At(d + pos);
  const std::uint16_t headerWords = U16At(d + pos + 2);
  const std::uint16_t version = U16At(d + pos + 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) {
    error_ = "The file is not a Windows metafile";
    return false;
  }
  objectCount_ = U16At(d + pos + 10);
  pos += 18;
  // An origin record is used only if it comes before the first extent record; the scan stops at
  // that extent, at the end record or at a malformed size.
  if (!placeable) {
    // Without the placeable header the frame is the first window origin and extent.
    QPointF org(0, 0);
    bool haveExt = false;
    for (qsizetype r = pos; r + 10 <= size;) {
      const std::uint32_t words = U32At(d + r);
      const std::uint16_t function = U16At(d + r + 4);
      if (words < 3 || static_cast<quint64>(words) * 2 > static_cast<quint64>(size - r)) break;
      if (function == kEof) break;
      if (words >= 5 && function == kSetWindowOrg)
        org = QPointF(static_cast<std::int16_t>(U16At(d + r + 8)),
                      static_cast<std::int16_t>(U16At(d + r + 6)));
      if (words >= 5 && function == kSetWindowExt) {
        const double y = static_cast<std::int16_t>(U16At(d + r + 6));
        const double x = static_cast<std::int16_t>(U16At(d + r + 8));
        frame_ = QRectF(org, QSizeF(x, y));
        haveExt = true;
        break;
      }
      r += static_cast<qsizetype>(words) * 2;
    }
    if (!haveExt) {
      error_ = "The metafile does not say the size of its picture";
      return false;
    }
  }
  // Refused here so that Mapping never divides by a zero frame side.
  if (frame_.width() == 0 || frame_.height() == 0) {
    error_ = "The metafile's picture has no width or no height";
    frame_ = QRectF();
    return false;
  }
  // Everything after the header, end record included, which is what Run reads.
  records_ = data.mid(pos);
  if (records_.isEmpty()) {
    error_ = "The metafile holds no drawing";
    return false;
  }
  return true;
}

bool WmfPicture::LoadFile(const QString& path) {
  QFile file(path);
  // Stage pictures are small; a file beyond this size is not one.
  constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;
  if (!file.open(QIODevice::ReadOnly)) {
    *this = WmfPicture{};
    error_ = "Cannot open " + path.toStdString() + ": " + file.errorString().toStdString();
    return false;
  }
  if (file.size() > kMaxFileSize) {
    *this = WmfPicture{};
    error_ = path.toStdString() + " is too large for a picture";
    return false;
  }
  const bool ok = Load(file.readAll());
  // Load's message gets the path appended.
  if (!ok) error_ += " (" + path.toStdString() + ")";
  return ok;
}

namespace {
// Counts every Play call on any picture, refused ones included; atomic so that plays on different
// threads can count without a lock.
std::atomic<long long> g_playsStarted{0};
}  // namespace

long long WmfPicture::PlaysStarted() {
  return g_playsStarted.load();
}

// An empty target or an unloaded picture gives an incomplete result with its reason and draws
// nothing. The save and restore keep the player's transform, clip and composition changes from
// reaching the caller's painter.
WmfPicture::PlayResult WmfPicture::Play(QPainter& painter, const QRectF& target) const {
  ++g_playsStarted;
  PlayResult result;
  if (!IsLoaded() || target.isEmpty()) {
    result.complete = false;
    result.problem = IsLoaded() ? "nothing to draw into" : "no picture loaded";
    return result;
  }
  painter.save();
  // A frame given right to left or bottom to top draws mirrored, as the header asks.
  Player player(painter, frame_, target, objectCount_);
  result = player.Run(records_);
  painter.restore();
  return result;
}

}  // namespace tavrin
