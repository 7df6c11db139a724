#pragma once

// An sRGB colour with components from 0 to 1. The model keeps colours as this plain value; the
// interface turns them into QColor when it draws.
struct QBColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // Red, green and blue on the 0-255 scale (each divided by 255), alpha on the 0-1 scale as is.
  static constexpr QBColor colorWith255sRGBRed(double red, double green, double blue, double alpha) {
    return QBColor{red / 255.0, green / 255.0, blue / 255.0, alpha};
  }

  friend constexpr bool operator==(const QBColor&, const QBColor&) = default;
};

// Short form of QBColor::colorWith255sRGBRed.
constexpr QBColor colorWith255sRGB(double red, double green, double blue, double alpha) {
  return QBColor::colorWith255sRGBRed(red, green, blue, alpha);
}
