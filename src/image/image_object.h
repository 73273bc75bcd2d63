// ImageObject: a small geometric record attached to an Image — the selection, a
// found or marked star, a fitted profile — and the Image's list of them.
//
// Invariants:
// - Bounds are inclusive signed 16-bit pixel positions.  For rectangles and ellipses
//   the corners are sorted (left <= right, top <= bottom); a line keeps its two end
//   points in the order given.
// - Only rectangles cover pixels: rows from top to bottom, each from left to right.
// - The name holds at most 47 characters and a terminator.
// - Value slots are 0..15; reading outside gives 0.0 and writing outside is ignored.
// - An Image's list is singly linked through `next`, newest first, and
//   `objectCount` always equals its length.
#pragma once

#include <cstdint>

namespace quillet {

struct Image;

enum ObjectKind : int16_t {
  OBJECT_LINE = 1,
  OBJECT_RECTANGLE = 2,
  OBJECT_ELLIPSE = 3,
};

constexpr int kObjectNameCapacity = 48;  // 47 characters and a terminator
constexpr int kObjectValueSlots = 16;

// Value slots with a fixed meaning.
enum ObjectSlot : int {
  SLOT_STDDEV = 9,  // in the second values: standard deviation of the selection
  SLOT_BACKGROUND = 10,
  SLOT_AMPLITUDE = 11,
  SLOT_CENTER_X = 12,  // real column, pixel centres at whole numbers
  SLOT_CENTER_Y = 13,  // real row
  SLOT_WIDTH = 14,     // profile sigma
};

struct ImageObject {
  ObjectKind kind;
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
  char name[kObjectNameCapacity];
  double values[kObjectValueSlots];
  double secondValues[kObjectValueSlots];
  ImageObject* next;
};

// A zero-filled object with sorted corners (lines keep their order); nullptr when
// memory runs out.
ImageObject* NewImageObject(ObjectKind kind, int16_t left, int16_t top, int16_t right, int16_t bottom);
void FreeImageObject(ImageObject* object);

// Walks a rectangle's pixel rows from top to bottom.  Start with *cursor = 0; each
// call stores the next (row, first column, last column) and gives true, and gives
// false when the rows are done or the object is not a rectangle.
bool NextRectangleRow(const ImageObject* object, int32_t* cursor, int16_t* row,
                      int16_t* firstColumn, int16_t* lastColumn);
// True when the object is a rectangle and the pixel lies within its inclusive bounds.
bool ObjectContains(const ImageObject* object, int16_t column, int16_t row);

double GetObjectValue(const ImageObject* object, int slot);
void SetObjectValue(ImageObject* object, int slot, double value);
double GetObjectSecondValue(const ImageObject* object, int slot);
void SetObjectSecondValue(ImageObject* object, int slot, double value);
const char* GetObjectName(const ImageObject* object);
void SetObjectName(ImageObject* object, const char* name);  // keeps at most 47 characters
ImageObject* GetNextObject(const ImageObject* object);
void SetNextObject(ImageObject* object, ImageObject* next);
ObjectKind GetObjectKind(const ImageObject* object);
void SetObjectKind(ImageObject* object, ObjectKind kind);
void GetObjectBounds(const ImageObject* object, int16_t* left, int16_t* top, int16_t* right,
                     int16_t* bottom);
// Sets the bounds with the same sorting rule as NewImageObject.
void SetObjectBounds(ImageObject* object, int16_t left, int16_t top, int16_t right, int16_t bottom);

// The Image's object list.
ImageObject* GetImageObjects(const Image* image);
int32_t GetImageObjectCount(const Image* image);
// Puts the object at the head of the list.
void AddImageObject(Image* image, ImageObject* object);
// Unlinks the object if it is in the list (it is not freed); otherwise changes nothing.
void RemoveImageObject(Image* image, ImageObject* object);
// Frees every object of the list.
void ClearImageObjects(Image* image);

}  // namespace quillet
