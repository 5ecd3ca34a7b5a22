// Plays stage-map metafiles for scripts/bench-maps:
//   map_bench FILE WIDTH HEIGHT REPEAT
// loads FILE, plays it REPEAT times onto a WIDTH x HEIGHT image and prints one line:
//   <milliseconds per play> <kilobytes of peak memory the plays added> <over budget 0|1>
//   <milliseconds of CPU per play>
// (the CPU time is the figure to hold against a budget on a machine that is busy otherwise)

#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "positions/wmf/WmfPlayer.h"

namespace {

double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 5) {
    std::fputs("usage: map_bench FILE WIDTH HEIGHT REPEAT\n", stderr);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), repeat = std::atoi(argv[4]);
  tavrin::WmfPicture picture;
  if (!picture.LoadFile(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "%s: %s\n", argv[1], picture.Error().c_str());
    return 1;
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  // The image and one painter are there before the measurement starts: what the plays add is
  // the player's own memory.
  { QPainter warm(&image); }
  const long before = PeakKilobytes();
  bool overBudget = false;
  const double cpuStart = CpuMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) {
    image.fill(Qt::white);
    QPainter painter(&image);
    overBudget = picture.Play(painter, QRectF(0, 0, width, height)).overBudget;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuMilliseconds() - cpuStart;
  std::printf("%.3f %ld %d %.3f\n", ms / repeat, PeakKilobytes() - before, overBudget ? 1 : 0,
              cpu / repeat);
  return 0;
}
