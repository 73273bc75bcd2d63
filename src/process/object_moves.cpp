// Moving objects with the samples; see object_moves.h.
#include "process/object_moves.h"

#include <cmath>
#include <cstring>

#include "image/image_object.h"

namespace quillet {
namespace {

int16_t Clamp16(double value, int32_t low, int32_t high) {
  if (!(value >= low)) return static_cast<int16_t>(low);
  if (value > high) return static_cast<int16_t>(high);
  return static_cast<int16_t>(value);
}

}  // namespace

void MoveImageObjects(Image* image, const PixelMap& map) {
  const auto& a = map.matrix;
  const double determinant = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  if (!(std::isfinite(determinant) && determinant != 0.0)) return;
  const double inverse[2][2] = {{a[1][1] / determinant, -a[0][1] / determinant},
                                {-a[1][0] / determinant, a[0][0] / determinant}};
  const double scale = 1.0 / std::sqrt(std::fabs(determinant));
  const int32_t columns = GetImageWidth(image), rows = GetImageHeight(image);
  ImageObject* object = GetImageObjects(image);
  while (object) {
    ImageObject* next = GetNextObject(object);
    const double dx = GetObjectValue(object, SLOT_CENTER_X) - map.offset[0];
    const double dy = GetObjectValue(object, SLOT_CENTER_Y) - map.offset[1];
    const double x = inverse[0][0] * dx + inverse[0][1] * dy, y = inverse[1][0] * dx + inverse[1][1] * dy;
    if (!(x >= -0.5 && y >= -0.5 && x < columns - 0.5 && y < rows - 0.5)) {
      RemoveImageObject(image, object);
      FreeImageObject(object);
    } else {
      const double width = GetObjectValue(object, SLOT_WIDTH) * scale;
      SetObjectValue(object, SLOT_CENTER_X, x);
      SetObjectValue(object, SLOT_CENTER_Y, y);
      SetObjectValue(object, SLOT_WIDTH, width);
      // A profile object's rectangle: 3 widths around the centre, clipped.
      const double r = width > 0.0 ? 3.0 * width : 0.0;
      SetObjectBounds(object, Clamp16(std::floor(x - r + 0.5), 0, columns - 1),
                      Clamp16(std::floor(y - r + 0.5), 0, rows - 1), Clamp16(std::ceil(x + r - 0.5), 0, columns - 1),
                      Clamp16(std::ceil(y + r - 0.5), 0, rows - 1));
    }
    object = next;
  }
}

bool CopyObjectList(const ImageObject* list, ImageObject** copy) {
  *copy = nullptr;
  ImageObject** tail = copy;
  for (const ImageObject* object = list; object; object = GetNextObject(object)) {
    ImageObject* made = NewImageObject(object->kind, object->left, object->top, object->right, object->bottom);
    if (!made) {
      FreeObjectList(*copy);
      *copy = nullptr;
      return false;
    }
    std::memcpy(made, object, sizeof *made);
    made->next = nullptr;
    *tail = made;
    tail = &made->next;
  }
  return true;
}

void FreeObjectList(ImageObject* list) {
  while (list) {
    ImageObject* next = list->next;
    FreeImageObject(list);
    list = next;
  }
}

}  // namespace quillet
