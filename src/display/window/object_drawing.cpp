// Objects over the picture; see object_drawing.h.
//
// Drawn in passes: the black edges of every marker, then the white markers,
// then the names (each with its black edge).  Edges first keeps a neighbour's
// edge from cutting through a white circle already drawn.
#include "display/window/object_drawing.h"

#include <cstdint>

#include "base/memory.h"
#include "display/label_placement.h"
#include "display/window/image_window.h"
#include "toolkit/drawing.h"

namespace quillet {
namespace {

// A name sits this fraction of 3σ right of and below the centre.
constexpr double kNameOffset = 0.7072135785007072;
// Width of the black edge under a white line, on each side.
constexpr int16_t kEdge = 1;

// Where one object falls in the window.
struct ObjectMarks {
  const char* name;
  int32_t cx, cy;          // centre
  int32_t x0, y0, x1, y1;  // corners of the circle's square, 3σ from the centre
  int32_t nx, ny;          // top-left of the name
};

bool FitsPort(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

bool Touch(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int16_t Short(int32_t value) { return static_cast<int16_t>(value); }

ObjectMarks MarksOf(Window* window, const ImageObject* object) {
  const double x = GetObjectValue(object, SLOT_CENTER_X), y = GetObjectValue(object, SLOT_CENTER_Y);
  const double r = 3.0 * GetObjectValue(object, SLOT_WIDTH);
  ObjectMarks m;
  m.name = GetObjectName(object);
  RealImageToWindowPoint(window, x, y, &m.cx, &m.cy);
  RealImageToWindowPoint(window, x - r, y - r, &m.x0, &m.y0);
  RealImageToWindowPoint(window, x + r, y + r, &m.x1, &m.y1);
  RealImageToWindowPoint(window, x + kNameOffset * r, y + kNameOffset * r, &m.nx, &m.ny);
  return m;
}

// The pixels the marker covers with its edge: the circle is drawn in the box
// (x0, y0)..(x1 + 1, y1 + 1) and the edge widens its pen by one on each side.
Rect MarkerBox(const ObjectMarks& m) { return {m.x0 - kEdge, m.y0 - kEdge, m.x1 + 1 + kEdge, m.y1 + 1 + kEdge}; }

// Text widths for one painting.  Measuring every name as a whole lays out
// text once per object, which with thousands of objects costs more than all
// the rest of a painting; a name of plain characters is measured instead as
// the sum of its characters' widths, each measured once.  Kerned pairs make
// that sum a pixel or so wider than the text at most, which only leaves a
// little more room around the name.
struct TextWidths {
  int16_t character[128];  // -1: not measured yet
  int16_t lineHeight;
};

void StartTextWidths(TextWidths* widths) {
  for (int16_t& w : widths->character) w = -1;
  MeasureText("0", 0, nullptr, &widths->lineHeight);
}

int16_t NameWidth(TextWidths* widths, const char* name) {
  int32_t sum = 0;
  for (const char* c = name; *c; ++c) {
    const auto code = static_cast<unsigned char>(*c);
    if (code >= 128) {
      int16_t whole = 0;
      MeasureText(name, 0, &whole, nullptr);
      return whole;
    }
    if (widths->character[code] < 0) MeasureText(c, 1, &widths->character[code], nullptr);
    sum += widths->character[code];
  }
  return static_cast<int16_t>(sum < INT16_MAX ? sum : INT16_MAX);
}

Rect NameBox(TextWidths* widths, const ObjectMarks& m) {
  const int16_t width = m.name ? NameWidth(widths, m.name) : 0;
  if (width <= 0) return {0, 0, 0, 0};
  return {m.nx - kEdge, m.ny - kEdge, m.nx + width + kEdge, m.ny + widths->lineHeight + kEdge};
}

bool FitsPort(const Rect& box) {
  return FitsPort(box.left) && FitsPort(box.top) && FitsPort(box.right) && FitsPort(box.bottom);
}

// A marker narrower than this, in pixels, gets a black disc behind it for its
// edge instead of a black ring: as plain to see at that size, and at
// reductions, where thousands of markers can be in view, far cheaper to draw.
constexpr int32_t kLeastRingedMarker = 8;

bool IsSmall(const Rect& marker) { return marker.right - marker.left < kLeastRingedMarker; }

// The circle and, with centroids shown, the cross, in the present pen.
void DrawMarker(const ObjectMarks& m, bool centroid) {
  if (!FitsPort(MarkerBox(m))) return;  // larger than the port's coordinates can hold
  if (centroid) {
    DrawLine(Short(m.x0), Short(m.cy), Short(m.x1 - 1), Short(m.cy));
    DrawLine(Short(m.cx), Short(m.y0), Short(m.cx), Short(m.y1 - 1));
  }
  DrawEllipse(Short(m.x0), Short(m.y0), Short(m.x1 + 1), Short(m.y1 + 1));
}

// The black disc behind a small marker, filling its box.
void DrawBackdrop(const Rect& marker) {
  if (!FitsPort(marker)) return;
  DrawEllipse(Short(marker.left), Short(marker.top), Short(marker.right), Short(marker.bottom));
}

// The name in white with a black edge: the text drawn black one pixel away in
// each of the eight directions, then white in its place.
void DrawName(const ObjectMarks& m) {
  if (!FitsPort(m.nx - kEdge) || !FitsPort(m.ny - kEdge)) return;  // the name starts off the port
  SetDrawingColor(BlackColor);
  for (int16_t dy = -kEdge; dy <= kEdge; ++dy)
    for (int16_t dx = -kEdge; dx <= kEdge; ++dx)
      if (dx || dy) DrawTextAt(m.name, 0, Short(m.nx + dx), Short(m.ny + dy));
  SetDrawingColor(WhiteColor);
  DrawTextAt(m.name, 0, Short(m.nx), Short(m.ny));
}

// The object arrays of one painting.
struct Layout {
  ObjectMarks* marks = nullptr;
  Rect* markers = nullptr;
  Rect* names = nullptr;
  uint8_t* shown = nullptr;
};

void FreeLayout(Layout* layout) {
  FreeMemory(layout->marks);
  FreeMemory(layout->markers);
  FreeMemory(layout->names);
  FreeMemory(layout->shown);
}

// Fills the layout for the image's objects in list order; false when memory
// runs short.
bool LayOut(Window* window, const Image* image, int32_t count, bool withNames, Layout* layout) {
  // Zero-filled: an entry the list didn't fill is an empty box, drawn nowhere.
  layout->marks = AllocateElements<ObjectMarks>(static_cast<size_t>(count));
  layout->markers = AllocateElements<Rect>(static_cast<size_t>(count));
  layout->names = AllocateElements<Rect>(static_cast<size_t>(count));
  layout->shown = AllocateElements<uint8_t>(static_cast<size_t>(count));
  if (!layout->marks || !layout->markers || !layout->names || !layout->shown) return false;
  TextWidths widths;
  if (withNames) StartTextWidths(&widths);
  int32_t i = 0;
  for (const ImageObject* o = GetImageObjects(image); o && i < count; o = GetNextObject(o), ++i) {
    layout->marks[i] = MarksOf(window, o);
    layout->markers[i] = MarkerBox(layout->marks[i]);
    if (withNames) layout->names[i] = NameBox(&widths, layout->marks[i]);
  }
  if (!withNames) return true;
  const Rect pixels = {0, 0, GetImageWidth(image), GetImageHeight(image)};
  Rect picture;
  ImageToWindowRect(window, &pixels, &picture);
  return PlaceObjectNames(layout->markers, layout->names, count, &picture, layout->shown);
}

}  // namespace

void DrawImageObjects(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  const int32_t count = GetImageObjectCount(record->view.image);
  if (count <= 0) return;
  const bool centroids = record->displayFlags & SHOW_CENTROIDS;
  const bool names = record->displayFlags & SHOW_NAMES;
  Layout layout;
  if (!LayOut(window, record->view.image, count, names, &layout)) {
    FreeLayout(&layout);
    return;
  }
  Rect area;
  GetImageAreaRect(window, &area);
  auto markerSeen = [&](int32_t i) { return Touch(layout.markers[i], area); };
  SetDrawingColors(BlackColor, 0, 1);
  for (int32_t i = 0; i < count; ++i)
    if (markerSeen(i) && IsSmall(layout.markers[i])) DrawBackdrop(layout.markers[i]);
  SetDrawingColors(BlackColor, 1 + 2 * kEdge, 0);
  for (int32_t i = 0; i < count; ++i)
    if (markerSeen(i) && !IsSmall(layout.markers[i])) DrawMarker(layout.marks[i], centroids);
  SetDrawingColors(WhiteColor, 1, 0);
  for (int32_t i = 0; i < count; ++i)
    if (markerSeen(i)) DrawMarker(layout.marks[i], centroids);
  for (int32_t i = 0; i < count; ++i)
    if (layout.shown[i] && Touch(layout.names[i], area)) DrawName(layout.marks[i]);
  FreeLayout(&layout);
}

}  // namespace quillet
