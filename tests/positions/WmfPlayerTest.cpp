// The metafile player: the demo's maps against reference images, the drawing state on small
// made-up metafiles, and damaged files.
//
// TAVRIN_UPDATE_REFERENCES=1 rewrites the reference images (look at them before committing).
// The test sees only the fonts of tests/support/PictureFonts.conf.in, so the labels are drawn
// with DejaVu Sans whatever the machine has installed in place of the maps' "Arial".

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "positions/wmf/WmfPlayer.h"

using tavrin::WmfPicture;

namespace {

const QString kDemo = TAVRIN_DEMO_DIR;
const QString kReferences = TAVRIN_WMF_REFERENCE_DIR;

QImage Render(const WmfPicture& picture, int width, int height,
              WmfPicture::PlayResult* result = nullptr) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  WmfPicture::PlayResult r = picture.Play(painter, QRectF(0, 0, width, height));
  painter.end();
  if (result) *result = r;
  return image;
}

// Share of pixels where some channel differs by more than a quarter of its range.
double DifferingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1.0;
  long long differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
          std::abs(qBlue(p) - qBlue(q)) > 64)
        ++differing;
    }
  return double(differing) / (double(a.width()) * a.height());
}

TEST(WmfDemoMaps, RenderLikeTheirReferenceImages) {
  const bool update = std::getenv("TAVRIN_UPDATE_REFERENCES") != nullptr;
  for (const char* name : {"HOLDER9", "STDBLOCK", "THINSECT"}) {
    SCOPED_TRACE(name);
    WmfPicture picture;
    ASSERT_TRUE(picture.LoadFile(kDemo + "/" + name + ".WMF")) << picture.Error();
    EXPECT_TRUE(picture.ChecksumValid());
    const int width = 400;
    const int height = qRound(width * picture.Frame().height() / picture.Frame().width());
    WmfPicture::PlayResult result;
    const QImage image = Render(picture, width, height, &result);
    EXPECT_TRUE(result.complete) << result.problem;
    EXPECT_EQ(result.recordsSkipped, 0);
    const QString reference = kReferences + "/" + name + ".png";
    if (update) image.save(reference);
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << reference.toStdString();
    // Anti-aliasing moves a few edge pixels; a lost outline or a label in the wrong place, or
    // another font, changes far more.
    EXPECT_LT(DifferingShare(image, expected), 0.0004);
  }
}

// The comparison is sharp enough to see a lost outline or a shifted label.
TEST(WmfDemoMaps, ComparisonSeesALostPenAndAMovedLabel) {
  WmfPicture picture;
  ASSERT_TRUE(picture.LoadFile(kDemo + "/HOLDER9.WMF"));
  const QImage good = Render(picture, 400, 400);
  QImage noOutline = good, movedText = good;
  {
    QPainter p(&noOutline);
    p.setPen(QPen(QColor(0xb9, 0xbe, 0xc6), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(80.5, 80.5), 34.5, 34.5);  // hole 1's outline painted over
  }
  {
    QPainter p(&movedText);
    p.drawImage(QPointF(124, 108), good.copy(QRect(118, 100, 20, 20)));  // label "1" moved
  }
  EXPECT_GT(DifferingShare(good, noOutline), 0.0004);
  EXPECT_GT(DifferingShare(good, movedText), 0.0004);
}

// ---- made-up metafiles ----

// Writes a placeable metafile of 100 x 100 logical units record by record.
class WmfWriter {
 public:
  WmfWriter& Record(std::uint16_t function, std::vector<std::int16_t> words) {
    Put32(static_cast<std::uint32_t>(3 + words.size()));
    Put16(function);
    for (std::int16_t w : words) Put16(static_cast<std::uint16_t>(w));
    return *this;
  }
  WmfWriter& Raw(std::uint16_t function, const QByteArray& bytes) {
    Put32(static_cast<std::uint32_t>(3 + (bytes.size() + 1) / 2));
    Put16(function);
    body_.append(bytes);
    if (bytes.size() % 2) body_.append('\0');
    return *this;
  }
  static std::vector<std::int16_t> Color(QRgb c) {
    return {static_cast<std::int16_t>(qRed(c) | (qGreen(c) << 8)),
            static_cast<std::int16_t>(qBlue(c))};
  }
  WmfWriter& Pen(int style, int width, QRgb c) {
    auto w = std::vector<std::int16_t>{static_cast<std::int16_t>(style),
                                       static_cast<std::int16_t>(width), 0};
    for (auto v : Color(c)) w.push_back(v);
    return Record(0x02FA, w);
  }
  WmfWriter& Brush(int style, QRgb c, int hatch = 0) {
    auto w = std::vector<std::int16_t>{static_cast<std::int16_t>(style)};
    for (auto v : Color(c)) w.push_back(v);
    w.push_back(static_cast<std::int16_t>(hatch));
    return Record(0x02FC, w);
  }
  WmfWriter& Append(const QByteArray& bytes) {
    body_.append(bytes);
    return *this;
  }
  WmfWriter& Select(int i) { return Record(0x012D, {static_cast<std::int16_t>(i)}); }
  WmfWriter& Rect(int l, int t, int r, int b) {
    return Record(0x041B, {static_cast<std::int16_t>(b), static_cast<std::int16_t>(r),
                           static_cast<std::int16_t>(t), static_cast<std::int16_t>(l)});
  }
  QByteArray Bytes(int objects = 8, int right = 100, int bottom = 100) const {
    QByteArray out;
    auto put16 = [&out](std::uint16_t v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const std::uint16_t header[10] = {0xCDD7,
                                      0x9AC6,
                                      0,
                                      0,
                                      0,
                                      static_cast<std::uint16_t>(right),
                                      static_cast<std::uint16_t>(bottom),
                                      1440,
                                      0,
                                      0};
    std::uint16_t sum = 0;
    for (std::uint16_t h : header) {
      put16(h);
      sum ^= h;
    }
    put16(sum);
    const std::uint32_t total = 9 + static_cast<std::uint32_t>(body_.size() / 2) + 3;
    for (std::uint16_t h :
         {std::uint16_t(1), std::uint16_t(9), std::uint16_t(0x0300), std::uint16_t(total & 0xFFFF),
          std::uint16_t(total >> 16), static_cast<std::uint16_t>(objects), std::uint16_t(0),
          std::uint16_t(0), std::uint16_t(0)})
      put16(h);
    out.append(body_);
    out.append(QByteArray("\x03\0\0\0\0\0", 6));  // the closing record
    return out;
  }

 private:
  void Put16(std::uint16_t v) { body_.append(char(v & 0xFF)).append(char(v >> 8)); }
  void Put32(std::uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(static_cast<std::uint16_t>(v >> 16));
  }
  QByteArray body_;
};

QByteArray Text(const char* s) {
  return QByteArray(s);
}

// A 24-bit DIB, bottom-up: rows[0] is the top row as seen.
QByteArray Dib(const std::vector<std::vector<QRgb>>& rows) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  QByteArray d;
  auto put = [&d](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d.append(char((v >> (8 * i)) & 0xFF));
  };
  put(40, 4), put(w, 4), put(h, 4), put(1, 2), put(24, 2), put(0, 4), put(0, 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  for (int y = h - 1; y >= 0; --y) {
    int n = 0;
    for (QRgb c : rows[y]) put(qBlue(c) | (qGreen(c) << 8) | (qRed(c) << 16), 3), n += 3;
    while (n % 4) d.append('\0'), ++n;
  }
  return d;
}
QByteArray Words(std::vector<std::int16_t> words, const QByteArray& tail = {}) {
  QByteArray b;
  for (std::int16_t w : words) b.append(char(w & 0xFF)).append(char((w >> 8) & 0xFF));
  return b + tail;
}

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF,
               kBlack = 0xFF000000, kYellow = 0xFFFFFF00;

struct Probe {
  int x, y;  // in the 100 x 100 picture drawn on 100 x 100 pixels
  QRgb expected;
};
struct DrawingCase {
  const char* name;
  std::function<void(WmfWriter&)> records;
  std::vector<Probe> probes;
};

class WmfDrawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(WmfDrawing, DrawsWhatTheRecordsSay) {
  WmfWriter w;
  GetParam().records(w);
  WmfPicture picture;
  ASSERT_TRUE(picture.Load(w.Bytes())) << picture.Error();
  WmfPicture::PlayResult result;
  const QImage image = Render(picture, 100, 100, &result);
  EXPECT_TRUE(result.complete) << result.problem;
  for (const Probe& p : GetParam().probes)
    EXPECT_EQ(QColor(image.pixel(p.x, p.y)).name().toStdString(),
              QColor(p.expected).name().toStdString())
        << "at " << p.x << "," << p.y;
}

const DrawingCase kDrawingCases[] = {
    {"ObjectsTakeTheLowestFreeSlot",
     [](WmfWriter& w) {
       w.Pen(5, 0, kBlack).Brush(0, kRed);  // slots 0 and 1
       w.Record(0x01F0, {0});               // slot 0 free again
       w.Brush(0, kBlue);                   // takes slot 0
       w.Brush(0, kGreen);                  // slot 2
       w.Select(0).Rect(0, 0, 50, 100).Select(2).Rect(50, 0, 100, 100);
     },
     {{25, 50, kBlue}, {75, 50, kGreen}}},
    {"RestoringTheSavedStateBringsBackItsBrush",
     [](WmfWriter& w) {
       w.Pen(5, 0, kBlack).Brush(0, kRed).Brush(0, kBlue).Select(0).Select(1);
       w.Record(0x001E, {}).Select(2).Rect(0, 0, 50, 100);  // SAVEDC, blue
       w.Record(0x0127, {-1}).Rect(50, 0, 100, 100);        // RESTOREDC: red again
     },
     {{25, 50, kBlue}, {75, 50, kRed}}},
    {"WindowOriginAndExtentMapToTheFrame",
     [](WmfWriter& w) {
       // Logical 1000..1200 across, and Y upwards: the rectangle lands in the bottom-right
       // quarter.
       w.Record(0x020B, {2000, 1000}).Record(0x020C, {-200, 200});
       w.Pen(5, 0, kBlack).Brush(0, kRed).Select(0).Select(1).Rect(1100, 1900, 1200, 1800);
     },
     {{75, 75, kRed}, {25, 25, kWhite}, {75, 25, kWhite}}},
    {"AZeroExtentIsIgnored",
     [](WmfWriter& w) {
       w.Record(0x020C, {0, 100});
       w.Pen(5, 0, kBlack).Brush(0, kRed).Select(0).Select(1).Rect(0, 0, 50, 50);
     },
     {{25, 25, kRed}, {75, 75, kWhite}}},
    {"ClipRectanglesIntersectAndExclude",
     [](WmfWriter& w) {
       w.Record(0x0416, {100, 80, 0, 20});  // INTERSECTCLIPRECT 20..80 across
       w.Record(0x0415, {60, 60, 40, 40});  // EXCLUDECLIPRECT the middle
       w.Pen(5, 0, kBlack).Brush(0, kRed).Select(0).Select(1).Rect(0, 0, 100, 100);
     },
     {{10, 50, kWhite}, {30, 50, kRed}, {50, 50, kWhite}, {90, 50, kWhite}}},
    {"HatchedBrushOverOpaqueBackground",
     [](WmfWriter& w) {
       w.Record(0x0201, WmfWriter::Color(kYellow));
       w.Record(0x0102, {2});  // OPAQUE
       w.Pen(5, 0, kBlack).Brush(2, kBlue, 0).Select(0).Select(1).Rect(0, 0, 100, 100);
     },
     // Horizontal hatch lines every 8 pixels; between them the background colour.
     {{50, 3, kBlue}, {50, 4, kYellow}, {50, 10, kYellow}, {50, 11, kBlue}}},
    {"NullBrushLeavesTheInside",
     [](WmfWriter& w) {
       w.Pen(0, 4, kBlue).Brush(1, kRed).Select(0).Select(1).Rect(10, 10, 90, 90);
     },
     {{50, 50, kWhite}, {10, 50, kBlue}}},
    {"PolyPolygonAlternateLeavesTheInnerRingEmptyWindingFillsIt",
     [](WmfWriter& w) {
       w.Pen(5, 0, kBlack).Brush(0, kRed).Select(0).Select(1);
       const std::vector<std::int16_t> rings = {2,   4,  4,  0,  0,  40, 0,  40, 100, 0,
                                                100, 10, 10, 30, 10, 30, 90, 10, 90};
       w.Record(0x0538, rings);  // ALTERNATE by default
       w.Record(0x0106, {2});    // WINDING
       std::vector<std::int16_t> moved = rings;
       for (std::size_t i = 3; i < moved.size(); i += 2) moved[i] += 55;
       w.Record(0x0538, moved);
     },
     {{5, 50, kRed}, {20, 50, kWhite}, {60, 50, kRed}, {75, 50, kRed}}},
    {"PieFillsTheQuarterBetweenItsRadials",
     [](WmfWriter& w) {
       w.Pen(5, 0, kBlack).Brush(0, kBlue).Select(0).Select(1);
       // From the right (start) counter-clockwise to the top (end).
       w.Record(0x081A, {0, 50, 50, 100, 100, 100, 0, 0});
     },
     {{70, 30, kBlue}, {30, 30, kWhite}, {30, 70, kWhite}, {70, 70, kWhite}}},
    {"StretchedBitmapKeepsItsRowsTheRightWayUp",
     [](WmfWriter& w) {
       // STRETCHDIB: rop SRCCOPY, colours from the table, source 2 x 2, target 100 x 100.
       w.Raw(0x0F43, Words({0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 100, 0, 0},
                           Dib({{kRed, kGreen}, {kBlue, kYellow}})));
     },
     {{10, 10, kRed}, {90, 10, kGreen}, {10, 90, kBlue}, {90, 90, kYellow}}},
    {"BitBltRasterOperations",
     [](WmfWriter& w) {
       w.Pen(5, 0, kBlack).Brush(0, kYellow).Select(0).Select(1).Rect(0, 0, 100, 100);
       // SRCAND of a blue-white bitmap: yellow AND blue is black, AND white stays yellow.
       w.Raw(0x0940, Words({0x00C6, 0x0088, 0, 0, 1, 2, 0, 0}, Dib({{kBlue, kWhite}})));
       // SRCINVERT of red over yellow at the bottom: green.
       w.Raw(0x0940, Words({0x0046, 0x0066, 0, 0, 1, 1, 50, 0}, Dib({{kRed}})));
     },
     {{0, 0, kBlack}, {1, 0, kYellow}, {0, 50, kGreen}}},
    {"EscapesAndUnknownRecordsAreSkippedBySize",
     [](WmfWriter& w) {
       w.Record(0x0626, {15, 4, 1, 2});  // ESCAPE
       w.Record(0x7777, {1, 2, 3, 4, 5});
       w.Pen(5, 0, kBlack).Brush(0, kRed).Select(0).Select(1).Rect(0, 0, 100, 100);
     },
     {{50, 50, kRed}}},
    {"OpaqueTextRectangleTakesTheBackgroundColour",
     [](WmfWriter& w) {
       w.Record(0x0201, WmfWriter::Color(kBlue));
       // EXTTEXTOUT at 10,10 with ETO_OPAQUE and a rectangle 0,0..100,50 and no text.
       w.Record(0x0A32, {10, 10, 0, 2, 0, 0, 100, 50});
     },
     {{50, 25, kBlue}, {50, 75, kWhite}}},
};

INSTANTIATE_TEST_SUITE_P(Records, WmfDrawing, ::testing::ValuesIn(kDrawingCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Ink bounds of what a text record draws.
QRect InkOf(const QImage& image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
  return ink;
}

QImage TextPicture(int align, int escapement, const QByteArray& spacing = {}) {
  WmfWriter w;
  // Font: 20 units em height, Arial (drawn with the tests' pinned font).
  QByteArray font = Words({-20, 0, static_cast<std::int16_t>(escapement), 0, 400, 0, 0, 0});
  font.append("Arial");
  font.append(QByteArray(32 - 5, '\0'));
  w.Raw(0x02FB, font).Select(0);
  w.Record(0x0102, {1});  // TRANSPARENT
  w.Record(0x012E, {static_cast<std::int16_t>(align)});
  if (spacing.isEmpty()) {
    w.Raw(0x0521, Words({4}, Text("HHHH")) + Words({50, 50}));
  } else {
    w.Raw(0x0A32, Words({50, 50, 4, 0}, Text("HHHH")) + spacing);
  }
  WmfPicture picture;
  EXPECT_TRUE(picture.Load(w.Bytes()));
  return Render(picture, 100, 100);
}

TEST(WmfText, AlignmentPlacesTheTextAroundItsReferencePoint) {
  const QRect topLeft = InkOf(TextPicture(0, 0));  // TA_TOP | TA_LEFT
  EXPECT_GE(topLeft.top(), 50);
  EXPECT_LE(topLeft.top(), 56);
  EXPECT_NEAR(topLeft.left(), 51, 2);
  const QRect baseline = InkOf(TextPicture(24, 0));  // TA_BASELINE
  EXPECT_NEAR(baseline.bottom(), 49, 1);
  const QRect centred = InkOf(TextPicture(6 | 8, 0));  // TA_CENTER | TA_BOTTOM
  EXPECT_NEAR(centred.center().x(), 50, 2);
  EXPECT_LT(centred.bottom(), 50);
  // The em height is 20 units: capitals about 14 high.
  EXPECT_NEAR(topLeft.height(), 14, 3);
}

TEST(WmfText, EscapementTurnsTheLineAndSpacingArraysPlaceEachCharacter) {
  const QRect upright = InkOf(TextPicture(24, 0));
  const QRect turned = InkOf(TextPicture(24, 900));  // 90 degrees: reads upwards
  EXPECT_GT(turned.height(), turned.width());
  EXPECT_LT(turned.bottom(), 51);
  EXPECT_GT(upright.width(), upright.height());
  // Four characters 12 units apart: the line is 3 steps plus one character wide.
  const QRect spaced = InkOf(TextPicture(24, 0, Words({12, 12, 12, 12})));
  EXPECT_NEAR(spaced.width(), 36 + upright.width() / 4, 3);
}

TEST(WmfPen, WidthZeroIsOnePixelWhateverTheScale) {
  for (int width : {0, 10}) {
    WmfWriter w;
    w.Record(0x020C, {10, 10});  // 10 logical units across 100 pixels
    w.Pen(0, width, kBlack).Select(0);
    w.Record(0x0214, {5, 0}).Record(0x0213, {5, 10});  // MOVETO, LINETO across the middle
    WmfPicture picture;
    ASSERT_TRUE(picture.Load(w.Bytes()));
    const QImage image = Render(picture, 100, 100);
    int dark = 0;
    for (int y = 0; y < 100; ++y) dark += qGray(image.pixel(50, y)) < 128;
    if (width == 0)
      EXPECT_LE(dark, 2);
    else
      EXPECT_NEAR(dark, 100, 2);  // 10 units thick is the whole picture
  }
}

// ---- budgets ----

// An 8-bit run-length-compressed DIB of width x height pixels, every row one colour: a few
// bytes a row however wide the bitmap. rows = false leaves out the rows (only the end mark).
QByteArray Rle8Dib(int width, int height, bool rows = true) {
  QByteArray bits;
  if (rows) {
    for (int y = 0; y < height; ++y) {
      for (int left = width; left > 0; left -= 255)
        bits.append(char(std::min(left, 255))).append('\1');
      bits.append('\0').append('\0');  // end of row
    }
  }
  bits.append('\0').append('\1');  // end of bitmap
  QByteArray d;
  auto put = [&d](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d.append(char((v >> (8 * i)) & 0xFF));
  };
  put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(8, 2), put(1, 4);  // BI_RLE8
  put(static_cast<std::uint32_t>(bits.size()), 4), put(0, 4), put(0, 4), put(2, 4), put(0, 4);
  put(0x000000, 4), put(0xFF0000, 4);  // colour table (blue, green, red, 0): black, red
  return d + bits;
}

// An uncompressed 1-bit DIB, all zero bits.
QByteArray MonoDib(int width, int height) {
  QByteArray d;
  auto put = [&d](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d.append(char((v >> (8 * i)) & 0xFF));
  };
  put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(1, 2), put(0, 4);
  put(0, 4), put(0, 4), put(0, 4), put(2, 4), put(0, 4);
  put(0x000000, 4), put(0xFFFFFF, 4);
  return d + QByteArray(((width + 31) / 32) * 4 * height, '\0');
}

// Draws a bitmap whole onto the 10 x 10 units at (0, 60), out of the probes' way.
void StretchDib(WmfWriter& w, const QByteArray& dib, int width, int height) {
  w.Raw(0x0F43, Words({0x0020, 0x00CC, 0, static_cast<std::int16_t>(height),
                       static_cast<std::int16_t>(width), 0, 0, 10, 10, 60, 0},
                      dib));
}

// Each file draws a red square, then exceeds one budget, then would draw a blue square: the
// play stops at the record that exceeds, shows the red square and not the blue one, and says
// so once in its result.
TEST(WmfBudget, APictureBeyondABudgetStopsThereAndShowsWhatCameBefore) {
  struct Case {
    const char* name;
    std::function<void(WmfWriter&)> beyond;
    int recordsPlayed;  // counted by hand: the red square's three records and what follows
    long long bitmapPixels;
    int mostObjectsAlive;
  } cases[] = {
      {"a pattern brush of a compressed 4096 x 4096 bitmap",
       [](WmfWriter& w) {
         w.Raw(0x0142, Words({5, 0}, Rle8Dib(4096, 4096, false)));
       },
       3, 0, 1},
      {"an uncompressed bitmap one column wider than 2048 x 2048",
       [](WmfWriter& w) { StretchDib(w, MonoDib(2049, 2048), 2049, 2048); }, 3, 0, 1},
      {"ten draws of a compressed 1024 x 1024 bitmap",
       [](WmfWriter& w) {
         const QByteArray dib = Rle8Dib(1024, 1024);
         for (int i = 0; i < 10; ++i) StretchDib(w, dib, 1024, 1024);
       },
       3 + 8, 8LL * 1024 * 1024, 1},
      {"1025 pens never deleted",
       [](WmfWriter& w) {
         for (int i = 0; i < 1025; ++i) w.Pen(0, 1, kBlack);
       },
       3 + 1023, 0, 1024},
      {"20000 records",
       [](WmfWriter& w) {
         for (int i = 0; i < 20000; ++i) w.Record(0x0102, {1});
       },
       20000, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WmfWriter w;
    w.Brush(0, kRed).Select(0).Rect(10, 10, 40, 40);
    c.beyond(w);
    w.Brush(0, kBlue).Select(1).Rect(60, 60, 90, 90);
    WmfPicture picture;
    ASSERT_TRUE(picture.Load(w.Bytes(65535)));
    WmfPicture::PlayResult result;
    const QImage image = Render(picture, 100, 100, &result);
    EXPECT_TRUE(result.overBudget);
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.problem.empty());
    EXPECT_EQ(result.recordsPlayed, c.recordsPlayed);
    EXPECT_EQ(result.recordsSkipped, 0);
    EXPECT_EQ(result.bitmapPixels, c.bitmapPixels);
    EXPECT_EQ(result.mostObjectsAlive, c.mostObjectsAlive);
    EXPECT_EQ(image.pixel(25, 25), kRed);
    EXPECT_EQ(image.pixel(75, 75), kWhite);
  }
}

// Right at each budget a picture still plays whole.
TEST(WmfBudget, APictureAtEveryBudgetPlaysWhole) {
  struct Case {
    const char* name;
    std::function<void(WmfWriter&)> records;
    long long bitmapPixels;
    int mostObjectsAlive;
  } cases[] = {
      {"a pattern brush of a compressed 2048 x 2048 bitmap, filling a square",
       [](WmfWriter& w) {
         w.Raw(0x0142, Words({5, 0}, Rle8Dib(2048, 2048))).Select(0).Rect(10, 10, 40, 40);
       },
       2048LL * 2048, 1},
      {"eight draws of a compressed 1024 x 1024 bitmap",
       [](WmfWriter& w) {
         const QByteArray dib = Rle8Dib(1024, 1024);
         for (int i = 0; i < 8; ++i) StretchDib(w, dib, 1024, 1024);
       },
       8LL * 1024 * 1024, 0},
      {"1024 pens at once, then 5000 made and deleted one by one",
       [](WmfWriter& w) {
         for (int i = 0; i < 1024; ++i) w.Pen(0, 1, kBlack);
         for (int i = 0; i < 1024; ++i) w.Record(0x01F0, {static_cast<std::int16_t>(i)});
         for (int i = 0; i < 5000; ++i) w.Pen(0, 1, kBlack).Record(0x01F0, {0});
       },
       0, 1024},
      {"19999 records and the closing one",
       [](WmfWriter& w) {
         for (int i = 0; i < 19999; ++i) w.Record(0x0102, {1});
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WmfWriter w;
    c.records(w);
    WmfPicture picture;
    ASSERT_TRUE(picture.Load(w.Bytes(65535)));
    WmfPicture::PlayResult result;
    const QImage image = Render(picture, 100, 100, &result);
    EXPECT_TRUE(result.complete) << result.problem;
    EXPECT_FALSE(result.overBudget);
    EXPECT_EQ(result.recordsSkipped, 0);
    EXPECT_EQ(result.bitmapPixels, c.bitmapPixels);
    EXPECT_EQ(result.mostObjectsAlive, c.mostObjectsAlive);
  }
  // The pattern is the bitmap's colour (index 1, red), not the black of a lost brush.
  WmfWriter w;
  w.Raw(0x0142, Words({5, 0}, Rle8Dib(2048, 2048))).Select(0).Rect(10, 10, 40, 40);
  WmfPicture picture;
  ASSERT_TRUE(picture.Load(w.Bytes()));
  EXPECT_EQ(Render(picture, 100, 100).pixel(25, 25), kRed);
}

// The demo's maps are far inside every budget.
TEST(WmfBudget, TheDemoMapsPlayWithinTheirBudgets) {
  for (const char* name : {"HOLDER9", "STDBLOCK", "THINSECT"}) {
    SCOPED_TRACE(name);
    WmfPicture picture;
    ASSERT_TRUE(picture.LoadFile(kDemo + "/" + name + ".WMF")) << picture.Error();
    WmfPicture::PlayResult result;
    Render(picture, 200, 200, &result);
    EXPECT_TRUE(result.complete) << result.problem;
    EXPECT_FALSE(result.overBudget);
    EXPECT_EQ(result.mostObjectsAlive, 4);  // pen, brush, font and one more, counted in the files
  }
}

// ---- damaged files ----

TEST(WmfDamage, HeadersThatCannotBeAMetafileAreRefused) {
  const QByteArray good = WmfWriter().Rect(0, 0, 10, 10).Bytes();
  QByteArray badChecksum = good;
  badChecksum[20] = char(badChecksum[20] ^ 0x55);
  struct Case {
    const char* name;
    QByteArray data;
    bool loads;
  } cases[] = {
      {"empty", QByteArray(), false},
      {"text", QByteArray("hello, this is not a picture at all"), false},
      {"header cut short", good.left(30), false},
      {"zero width frame", WmfWriter().Bytes(8, 0, 100), false},
      {"no records", good.left(40), false},
      {"wrong checksum still plays", badChecksum, true},
  };
  for (const Case& c : cases) {
    WmfPicture picture;
    EXPECT_EQ(picture.Load(c.data), c.loads) << c.name;
    EXPECT_EQ(picture.Error().empty(), c.loads) << c.name;
  }
  WmfPicture picture;
  ASSERT_TRUE(picture.Load(badChecksum));
  EXPECT_FALSE(picture.ChecksumValid());
}

TEST(WmfDamage, TruncatedAtEveryRecordBoundaryGivesAPartialPicture) {
  QFile file(kDemo + "/THINSECT.WMF");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray data = file.readAll();
  std::vector<qsizetype> cuts;
  for (qsizetype pos = 22 + 18; pos + 6 <= data.size();) {
    cuts.push_back(pos);
    cuts.push_back(pos + 3);  // inside the record's size
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + pos);
    const std::uint32_t words = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
    cuts.push_back(pos + words);  // half-way through the record
    pos += 2 * static_cast<qsizetype>(words);
  }
  int partial = 0;
  for (qsizetype cut : cuts) {
    WmfPicture picture;
    if (!picture.Load(data.left(cut))) continue;
    WmfPicture::PlayResult result;
    Render(picture, 40, 32, &result);
    partial += !result.complete;
    EXPECT_FALSE(result.problem.empty());
  }
  EXPECT_GT(partial, 500);
}

TEST(WmfDamage, LyingRecordsAreSkippedOrEndThePlay) {
  const QByteArray hugeDib =
      Words({40, 0, 30000, 0, 30000, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::function<void(WmfWriter&)> records;
    bool complete;
  } cases[] = {
      {"size below the header",
       [](WmfWriter& w) {
         w.Append(Words({1, 0, 0x041B})).Rect(0, 0, 1, 1);
       },
       false},
      {"size past the end",
       [](WmfWriter& w) {
         w.Append(Words({0x7FFF, 0x7FFF, 0x041B, 1}));
       },
       false},
      {"object indices out of range",
       [](WmfWriter& w) { w.Select(999).Select(-1).Record(0x01F0, {500}).Rect(0, 0, 5, 5); }, true},
      {"polygon count beyond its record",
       [](WmfWriter& w) {
         w.Record(0x0324, {32767, 1, 1}).Record(0x0538, {-1, 5, 5});
       },
       true},
      {"text count beyond its record",
       [](WmfWriter& w) {
         w.Record(0x0521, {30000, 1});
       },
       true},
      {"bitmap of 900 million pixels",  // beyond the budget of a bitmap: the play stops
       [&hugeDib](WmfWriter& w) {
         w.Raw(0x0F43, Words({0x0020, 0x00CC, 0, 10, 10, 0, 0, 100, 100, 0, 0}, hugeDib));
       },
       false},
      {"restore without save and endless saves",
       [](WmfWriter& w) {
         w.Record(0x0127, {-1}).Record(0x0127, {5});
         for (int i = 0; i < 5000; ++i) w.Record(0x001E, {});
       },
       true},
      {"an extent that maps outside any screen",
       [](WmfWriter& w) {
         w.Record(0x020C, {1, 1}).Record(0x020E, {32767, 32767});
         w.Pen(1, 0, kBlack).Select(0).Record(0x0214, {-32768, -32768});
         w.Record(0x0213, {32767, 32767}).Rect(-32768, -32768, 32767, 32767);
       },
       true},
  };
  for (const Case& c : cases) {
    WmfWriter w;
    c.records(w);
    WmfPicture picture;
    ASSERT_TRUE(picture.Load(w.Bytes())) << c.name;
    WmfPicture::PlayResult result;
    Render(picture, 50, 50, &result);
    EXPECT_EQ(result.complete, c.complete) << c.name << ": " << result.problem;
  }
}

}  // namespace
