// The viewpoint calculation: where the left and right cameras of a stereo pair stand, from one
// camera position, a point of focus, a focus distance factor and a convergence angle.
#pragma once

#include <cstddef>
#include <string>

// Fields are read into buffers of this size: at most 15 characters count.
inline constexpr std::size_t VIEWPOINT_FIELD_SIZE = 16;
inline constexpr char VIEWPOINT_UNDEFINED[] = "-: Undefined";
// The dialog opens with these.
inline constexpr float DEFAULT_FOCUS_DISTANCE = 1.0f;
inline constexpr float DEFAULT_CONVERGENCE_ANGLE = 2.0f;

// The number at the start of text, from its first 15 characters: leading white space, an
// optional sign, digits with an optional decimal point and exponent; 0 when text does not begin
// with a number, and what follows the number is ignored. Independent of the locale. A value
// beyond the range of a float becomes an infinity of its sign.
float ReadViewpointNumber(const char* text);

struct ViewpointInput {
  float CameraX, CameraY, CameraZ;
  float FocusX, FocusZ;  // the focus point's Y plays no part
  float Distance;        // focus distance factor, 0 < D < 999
  float Angle;           // convergence angle in degrees, 0 < A < 45
};

struct ViewpointEyes {
  float LeftX, LeftY, LeftZ;
  float RightX, RightY, RightZ;
};

// False (eyes untouched) when the result is undefined: D or A out of their open ranges, or the
// camera and the focus point the same in X and Z.
bool CalculateViewpoint(const ViewpointInput& input, ViewpointEyes& eyes);

// Why the view of input is undefined ("the camera stands on the point of focus" ...), or nullptr
// when CalculateViewpoint gives one.
const char* UndefinedViewpointReason(const ViewpointInput& input);

// "X: %8.3f  " with the axis letter given, independent of the locale.
std::string ViewpointLabel(char axis, float value);
