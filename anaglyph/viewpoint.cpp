#include "anaglyph/viewpoint.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// Half the angle in radians is A * PI / 360, with PI as the calculator always took it.
constexpr double CALCULATOR_PI = 3.14159;
constexpr float MAX_FOCUS_DISTANCE = 999.0f;
constexpr float MAX_CONVERGENCE_ANGLE = 45.0f;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the number at the start of text: digits [. digits] [e [sign] digits], at least one
// digit before the exponent; 0 when there is none.
std::size_t NumberLength(const char* text, std::size_t size) {
  std::size_t i = 0, digits = 0;
  while (i < size && IsDigit(text[i])) ++i, ++digits;
  if (i < size && text[i] == '.') {
    ++i;
    while (i < size && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < size && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < size && IsDigit(text[j])) {
      while (j < size && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

float ToFloat(double value) {
  // A double outside the float range has no float value; it becomes an infinity.
  constexpr double largest = std::numeric_limits<float>::max();
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

float ReadViewpointNumber(const char* text) {
  std::size_t size = 0;
  while (size < VIEWPOINT_FIELD_SIZE - 1 && text[size] != '\0') ++size;
  std::size_t i = 0;
  while (i < size && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t length = NumberLength(text + i, size - i);
  if (length == 0) return 0.0f;
  double value = 0.0;
  const std::from_chars_result parsed = std::from_chars(text + i, text + i + length, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Fifteen characters reach beyond a double only through the exponent: a negative one gives
    // zero, a positive one an infinity, as the C conversion does.
    const char* exponent = static_cast<const char*>(std::memchr(text + i, 'e', length));
    if (exponent == nullptr)
      exponent = static_cast<const char*>(std::memchr(text + i, 'E', length));
    value =
        exponent != nullptr && exponent[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (parsed.ec != std::errc()) {
    return 0.0f;
  }
  return ToFloat(negative ? -value : value);
}

const char* UndefinedViewpointReason(const ViewpointInput& input) {
  if (std::isnan(input.Distance)) return "the focus distance factor is not a number";
  if (!(input.Distance > 0.0f)) return "the focus distance factor must be above 0";
  if (!(input.Distance < MAX_FOCUS_DISTANCE)) return "the focus distance factor must be below 999";
  if (std::isnan(input.Angle)) return "the angle is not a number";
  if (!(input.Angle > 0.0f)) return "the angle must be above 0 degrees";
  if (!(input.Angle < MAX_CONVERGENCE_ANGLE)) return "the angle must be below 45 degrees";
  const float dx = (input.FocusX - input.CameraX) * input.Distance;
  const float dz = (input.FocusZ - input.CameraZ) * input.Distance;
  if (dx == 0.0f && dz == 0.0f) {
    // Only X and Z count: a focus point straight above or below the camera is no direction.
    return input.FocusX == input.CameraX && input.FocusZ == input.CameraZ
               ? "the camera stands on the point of focus"
               : "the camera stands too close to the point of focus";
  }
  return nullptr;
}

bool CalculateViewpoint(const ViewpointInput& input, ViewpointEyes& eyes) {
  if (UndefinedViewpointReason(input) != nullptr) return false;
  const float dx = (input.FocusX - input.CameraX) * input.Distance;
  const float dz = (input.FocusZ - input.CameraZ) * input.Distance;
  const double theta = static_cast<double>(input.Angle) * CALCULATOR_PI / 360.0;
  const double t = std::tan(theta);
  eyes.LeftX = ToFloat(input.CameraX - dz * t);
  eyes.LeftY = input.CameraY;
  eyes.LeftZ = ToFloat(input.CameraZ + dx * t);
  eyes.RightX = ToFloat(input.CameraX + dz * t);
  eyes.RightY = input.CameraY;
  eyes.RightZ = ToFloat(input.CameraZ - dx * t);
  return true;
}

std::string ViewpointLabel(char axis, float value) {
  char number[400];
  const std::to_chars_result written = std::to_chars(
      number, number + sizeof number, static_cast<double>(value), std::chars_format::fixed, 3);
  std::string digits(number, written.ptr);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), ' ');
  return std::string(1, axis) + ": " + digits + "  ";
}
