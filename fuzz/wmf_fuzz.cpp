// Fuzz target of the metafile player: any bytes are loaded and, when they pass the header
// checks, played onto a small image. Nothing may crash, hang or allocate without bound.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "positions/wmf/WmfPlayer.h"

// The font library keeps its caches until the process ends; that is not a leak of the player.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fonts need a GUI application; the offscreen platform needs no display.
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "wmf_fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  tavrin::WmfPicture picture;
  if (!picture.Load(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))))
    return 0;
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  picture.Play(painter, QRectF(0, 0, 64, 48));
  return 0;
}
