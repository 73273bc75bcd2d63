// What the program costs when it has nothing to do, and how it looks.
//
// Runs the real main loop with a frame, its menu bar and three tiled document
// windows, an application callback that only counts idle events, for a few
// seconds at the pace the program keeps when nothing polls a camera; then
// prints the process's CPU time over wall time against the 0.3 % ceiling an
// idle program on a laptop battery must stay under, and the main loop's
// wake-ups per second against the ceiling of 10.  `--busy` measures the pace of
// a running exposure instead (an idle event at least every 10 ms: the longest
// gap between two is printed).
//
//   bench_idle_cpu [seconds]        measure for that many seconds (default 3)
//   bench_idle_cpu --busy [seconds] the same at the pace of a running exposure
//   bench_idle_cpu --look shot.png  save the screen, File menu open, and stop
//
// Measuring starts one second after start-up, once the windows have painted.
// Run --look under xvfb-run to see the program as a user would.
#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/ticks.h"
#include "toolkit/idle_rate.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_internal.h"

namespace {

using namespace quillet;

struct Run {
  double seconds = 3.0;
  std::string lookPath;
  uint32_t start = 0;
  uint32_t lastIdle = 0;
  uint32_t longestGap = 0;
  long idles = 0;
  long gapsOver10 = 0;  // gaps longer than the 10 ms the camera polling needs
  bool menuOpened = false;
  bool measuring = false;
  bool busy = false;
  double cpuAtStart = 0;
  uint64_t wakeUpsAtStart = 0;
  std::chrono::steady_clock::time_point wallAtStart;
};
Run g_run;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each document paints a gradient and its name, so the look shows real repaints.
int32_t DocumentCallback(int16_t event, Window* window, int32_t, int32_t) {
  if (event != EVT_UPDATE) return 1;
  QImage* image = BackingImage(window);
  if (!image) return 1;
  QPainter painter(image);
  QLinearGradient gradient(0, 0, image->width(), image->height());
  gradient.setColorAt(0, QColor(10, 10, 40));
  gradient.setColorAt(1, QColor(90, 110, 160));
  painter.fillRect(image->rect(), gradient);
  char title[256];
  painter.setPen(Qt::white);
  painter.drawText(image->rect(), Qt::AlignCenter, QString::fromUtf8(GetWindowTitle(window, title)));
  PresentBackingImage(window, image->rect());
  return 1;
}

int32_t ApplicationCallback(int16_t event, Window*, int32_t, int32_t) {
  Run& run = g_run;
  switch (event) {
    case EVT_STARTUP: {
      Window* frame = CreateFrameWindow(WK_FRAME, "Quillet public beta release 1.0b1", 0, 0, 0, 0, 1);
      SetWindowListMenu(GetMenuBarMenu(6));
      MaximizeWindow(frame);
      const char* titles[] = {"M42.fit", "NGC 7000.fit", "Jupiter.jpg"};
      for (const char* title : titles) {
        Window* window =
            CreateDocumentWindow(WK_IMAGE, title, 0, 0, 0, 0, 0, WF_DOCUMENT, nullptr, DocumentCallback);
        ShowSizeGrip(window);
        SelectWindow(window);
      }
      TileDocumentWindows();
      run.start = GetTickCount();
      return 1;
    }
    case EVT_IDLE: {
      // The pace the application keeps: quiet unless an exposure polls.
      SetIdleInterval(run.busy ? kBusyIdleMilliseconds : kQuietIdleMilliseconds);
      const uint32_t now = GetTickCount();
      if (!run.lookPath.empty()) {
        if (!run.menuOpened && now - run.start > 1000) {
          run.menuOpened = true;
          QMenu* file = QtMenuOf(GetMenuBarMenu(1));
          QWidget* frame = PlatformWidget(GetMainWindow());
          file->popup(frame->mapToGlobal(QPoint(0, frame->property("menuBarHeight").toInt() + 24)));
        } else if (run.menuOpened && now - run.start > 1600) {
          QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(run.lookPath));
          RequestQuit(0);
        }
        return 1;
      }
      if (!run.measuring) {
        if (now - run.start < 1000) return 1;  // let the windows settle and paint
        run.measuring = true;
        run.start = run.lastIdle = now;
        run.cpuAtStart = ProcessCpuSeconds();
        run.wakeUpsAtStart = CountMainLoopWakeUps();
        run.wallAtStart = std::chrono::steady_clock::now();
        return 1;
      }
      if (now - run.lastIdle > run.longestGap) run.longestGap = now - run.lastIdle;
      if (now - run.lastIdle > 10) ++run.gapsOver10;
      run.lastIdle = now;
      ++run.idles;
      if (now - run.start >= run.seconds * 1000) RequestQuit(0);
      return 1;
    }
    default:
      return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--look") == 0 && i + 1 < argc)
      g_run.lookPath = argv[++i];
    else if (std::strcmp(argv[i], "--busy") == 0)
      g_run.busy = true;
    else
      g_run.seconds = std::atof(argv[i]) > 0 ? std::atof(argv[i]) : g_run.seconds;
  }
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  InitToolkit(nullptr);
  RunEventLoop(ApplicationCallback);
  if (!g_run.lookPath.empty()) return 0;
  const double cpu = ProcessCpuSeconds() - g_run.cpuAtStart;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - g_run.wallAtStart).count();
  const double share = cpu / wall;
  const double wakeUps = (CountMainLoopWakeUps() - g_run.wakeUpsAtStart) / wall;
  const double ceiling = g_run.busy ? 0.03 : 0.003;
  std::printf("%s program: %.3f%% of one core (%.3f s CPU over %.2f s), ceiling %.1f%%, ratio to ceiling %.3f\n",
              g_run.busy ? "exposing" : "idle", share * 100, cpu, wall, ceiling * 100, share / ceiling);
  std::printf("wake-ups: %.1f per second%s\n", wakeUps,
              g_run.busy ? "" : ", ceiling 10 per second");
  std::printf("idle events: %ld (%.1f per second), longest gap %u ms, %ld gaps over 10 ms\n", g_run.idles,
              g_run.idles / wall, g_run.longestGap, g_run.gapsOver10);
  return 0;
}
