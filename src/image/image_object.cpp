// ImageObjects and an Image's list of them.
#include "image/image_object.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "image/image.h"

namespace quillet {

namespace {
bool ValidSlot(int slot) { return slot >= 0 && slot < kObjectValueSlots; }
}  // namespace

ImageObject* NewImageObject(ObjectKind kind, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  ImageObject* object = AllocateRecord<ImageObject>();
  if (!object) return nullptr;
  object->kind = kind;
  SetObjectBounds(object, left, top, right, bottom);
  return object;
}

void FreeImageObject(ImageObject* object) { FreeMemory(object); }

bool NextRectangleRow(const ImageObject* object, int32_t* cursor, int16_t* row, int16_t* firstColumn,
                      int16_t* lastColumn) {
  if (object->kind != OBJECT_RECTANGLE || *cursor < 0) return false;
  // The cursor counts rows from the top in 32 bits, so a rectangle reaching row
  // 32767 ends there instead of wrapping to -32768.
  int32_t next = object->top + *cursor;
  if (next > object->bottom) return false;
  *row = static_cast<int16_t>(next);
  *firstColumn = object->left;
  *lastColumn = object->right;
  ++*cursor;
  return true;
}

bool ObjectContains(const ImageObject* object, int16_t column, int16_t row) {
  return object->kind == OBJECT_RECTANGLE && column >= object->left && column <= object->right &&
         row >= object->top && row <= object->bottom;
}

double GetObjectValue(const ImageObject* object, int slot) { return ValidSlot(slot) ? object->values[slot] : 0.0; }
void SetObjectValue(ImageObject* object, int slot, double value) {
  if (ValidSlot(slot)) object->values[slot] = value;
}
double GetObjectSecondValue(const ImageObject* object, int slot) {
  return ValidSlot(slot) ? object->secondValues[slot] : 0.0;
}
void SetObjectSecondValue(ImageObject* object, int slot, double value) {
  if (ValidSlot(slot)) object->secondValues[slot] = value;
}

const char* GetObjectName(const ImageObject* object) { return object->name; }
void SetObjectName(ImageObject* object, const char* name) {
  std::size_t length = strnlen(name, kObjectNameCapacity - 1);
  std::memmove(object->name, name, length);
  object->name[length] = '\0';
}

ImageObject* GetNextObject(const ImageObject* object) { return object->next; }
void SetNextObject(ImageObject* object, ImageObject* next) { object->next = next; }
ObjectKind GetObjectKind(const ImageObject* object) { return object->kind; }
void SetObjectKind(ImageObject* object, ObjectKind kind) { object->kind = kind; }

void GetObjectBounds(const ImageObject* object, int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) {
  *left = object->left;
  *top = object->top;
  *right = object->right;
  *bottom = object->bottom;
}

void SetObjectBounds(ImageObject* object, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // A line's end points keep their order: it runs from the first to the second.
  if (object->kind != OBJECT_LINE) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  object->left = left;
  object->top = top;
  object->right = right;
  object->bottom = bottom;
}

ImageObject* GetImageObjects(const Image* image) { return image->objects; }
int32_t GetImageObjectCount(const Image* image) { return image->objectCount; }

void AddImageObject(Image* image, ImageObject* object) {
  object->next = image->objects;
  image->objects = object;
  ++image->objectCount;
}

void RemoveImageObject(Image* image, ImageObject* object) {
  for (ImageObject** link = &image->objects; *link; link = &(*link)->next) {
    if (*link == object) {
      *link = object->next;
      --image->objectCount;
      return;
    }
  }
}

void ClearImageObjects(Image* image) {
  ImageObject* object = image->objects;
  while (object) {
    ImageObject* next = object->next;
    FreeImageObject(object);
    object = next;
  }
  image->objects = nullptr;
  image->objectCount = 0;
}

}  // namespace quillet
