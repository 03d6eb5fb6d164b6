// CoreMath::Vector2<T> and Vector3Of<T> (Vector3 for three floats): the engine's small vector values with
// their XML form (attributes "x", "y", "z"). Used by transforms, cameras, colliders, tile maps and tweens.
#pragma once

namespace pugi {
class xml_node;
}

namespace CoreMath {

template <class T>
struct Vector2 {
  T x{};
  T y{};

  constexpr Vector2() = default;
  constexpr Vector2(T x_value, T y_value) : x(x_value), y(y_value) {}

  // A vector read from the element (see LoadFromData); (0, 0) for an empty element.
  static Vector2 CreateFromData(pugi::xml_node node);
  // Reads "x" and "y", 0 when missing. An empty element is a failed check and leaves the vector.
  void LoadFromData(pugi::xml_node node);
  // Appends the attributes "x", "y" in this order.
  void SaveToData(pugi::xml_node node) const;

  friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
  friend constexpr Vector2 operator+(const Vector2& l, const Vector2& r) { return {T(l.x + r.x), T(l.y + r.y)}; }
  friend constexpr Vector2 operator-(const Vector2& l, const Vector2& r) { return {T(l.x - r.x), T(l.y - r.y)}; }
  friend constexpr Vector2 operator*(const Vector2& v, T s) { return {T(v.x * s), T(v.y * s)}; }
};

template <class T>
struct Vector3Of {
  T x{};
  T y{};
  T z{};

  constexpr Vector3Of() = default;
  constexpr Vector3Of(T x_value, T y_value, T z_value) : x(x_value), y(y_value), z(z_value) {}

  // A vector read from the element (see LoadFromData); (0, 0, 0) for an empty element.
  static Vector3Of CreateFromData(pugi::xml_node node);
  // Reads "x", "y" and "z", 0 (false) when missing. An empty element is a failed check and leaves the vector.
  void LoadFromData(pugi::xml_node node);
  // Appends the attributes "x", "y", "z" in this order.
  void SaveToData(pugi::xml_node node) const;

  friend constexpr bool operator==(const Vector3Of&, const Vector3Of&) = default;
  friend constexpr Vector3Of operator+(const Vector3Of& l, const Vector3Of& r) {
    return {T(l.x + r.x), T(l.y + r.y), T(l.z + r.z)};
  }
  friend constexpr Vector3Of operator-(const Vector3Of& l, const Vector3Of& r) {
    return {T(l.x - r.x), T(l.y - r.y), T(l.z - r.z)};
  }
  friend constexpr Vector3Of operator*(const Vector3Of& v, T s) { return {T(v.x * s), T(v.y * s), T(v.z * s)}; }
};

using Vector3 = Vector3Of<float>;

// The element types the engine reads and writes; their members are built in Vector.cpp.
extern template struct Vector2<int>;
extern template struct Vector2<float>;
extern template struct Vector3Of<float>;
extern template struct Vector3Of<int>;
extern template struct Vector3Of<bool>;

}  // namespace CoreMath
