// The math functions: smallest and largest, rounding and flooring, random integers, the time as text, and the
// qoMath:: family (pi, angle and depth conversions, abs, trigonometry, square root).
// Registered by CVarParserMgr::RegisterFuncs_Math.
#include <cmath>

#include "81.Components/Transform/Transform.h"
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"
#include "89.Misc/Helper.h"

namespace qor {

namespace {

using namespace funcs;
using Calc::TokenType;

// The transform component's depth factors, single-precision constants widened to double.
constexpr float kLayerToZ = qor::CTransform::get_layer_to_z_multiplier();
constexpr float kZToLayer = qor::CTransform::get_z_to_layer_multiplier();

// The arc cosine of -1 is pi in double precision. Deg, Rad and qoMath::pi all take it from here,
// so a script that mixes them works with one and the same value.
double Pi() { return std::acos(-1.0); }

// ---- one number in, one number out ----

using UnaryFormula = double (*)(double);

// Exactly one number; the formula's value as a FLOAT.
template <UnaryFormula formula>
TokenPtr FloatOfOne(const Args& args, Calc::VarParser& varparser) {
  // The count is tested before args[0] is touched. As the formula is a template argument, each
  // instance is a plain function with the signature the registration table needs.
  if (args.size() != 1 || !IsNumber(args[0])) return InvalidInput(varparser);
  // The domain is not checked: the square root of -1 or the arc sine of 2 comes out as NaN and is
  // handed on as a FLOAT.
  return Float(formula(args[0]->number));
}

// Radians to degrees: pi / 2 is divided by pi to 0.5, then multiplied to 90.
double Deg(double x) { return x / Pi() * 180.0; }
// Degrees to radians, the inverse of Deg: 90 gives pi * 90 / 180, which is pi / 2.
double Rad(double x) { return Pi() * x / 180.0; }
double RToZ(double x) { return x * static_cast<double>(kLayerToZ); }
double ZToR(double x) { return x * static_cast<double>(kZToLayer); }
// The standard functions are overloaded for several floating types; these wrappers give FloatOfOne
// one function of exactly the type UnaryFormula. Angles are in radians, so a script holding
// degrees converts them with qoMath::rad first.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
// The inverse functions answer in radians too: asin and atan from -pi/2 to pi/2, acos from 0 to
// pi.
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Sqrt(double x) { return std::sqrt(x); }

TokenPtr process_qoMath_pi(const Args& args, Calc::VarParser& varparser) {
  if (!args.empty()) return InvalidInput(varparser);
  return Float(Pi());
}

// Kept apart from FloatOfOne because its result is built by Number and not by Float.
TokenPtr process_qoMath_abs(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !IsNumber(args[0])) return InvalidInput(varparser);
  return Number(std::fabs(args[0]->number));
}

TokenPtr process_qoMath_atan2(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 2 || !AllNumbers(args)) return InvalidInput(varparser);
  // The order is y, then x, as in the standard function: (1, 0) gives pi / 2 and (1, -1) gives 3 *
  // pi / 4.
  return Float(std::atan2(args[0]->number, args[1]->number));
}

// Rounding happens in single precision: the argument becomes a float first.
TokenPtr process_qoRoundToInteger(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !IsNumber(args[0])) return InvalidInput(varparser);
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The float step can decide the result:
  // 0.49999999 becomes 0.5f and so rounds to 1.
  return Integer(static_cast<double>(std::round(static_cast<float>(args[0]->number))));
}

TokenPtr process_qoFloor(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !IsNumber(args[0])) return InvalidInput(varparser);
  // Floors toward minus infinity, so -1.5 gives -2. The same float step applies as in
  // qoRoundToInteger: 2.99999999 becomes 3.0f and gives 3.
  return Integer(static_cast<double>(std::floor(static_cast<float>(args[0]->number))));
}

// ---- several numbers ----

template <bool take_larger>
TokenPtr Extreme(const Args& args, Calc::VarParser& varparser) {
  // The empty test protects the read of args[0] that starts the search.
  if (!AllNumbers(args) || args.empty()) return InvalidInput(varparser);
  double value = args[0]->number;
  for (size_t i = 1; i < args.size(); ++i) {
    const double candidate = args[i]->number;
    // The comparison is strict, so the first of equal values stays. For qoMin(3, 1, 2) the value
    // goes from 3 to 1 and 2 leaves it there.
    if (take_larger ? candidate > value : candidate < value) value = candidate;
  }
  return Number(value);
}

TokenPtr process_qoMin(const Args& args, Calc::VarParser& varparser) { return Extreme<false>(args, varparser); }
TokenPtr process_qoMax(const Args& args, Calc::VarParser& varparser) { return Extreme<true>(args, varparser); }

// A count other than two gives UNDEFINED without a message.
TokenPtr process_qoRandom(const Args& args, Calc::VarParser& varparser) {
  // The types are tested before the count: three numbers give UNDEFINED, while two arguments with
  // a string among them are invalid input.
  if (!AllNumbers(args)) return InvalidInput(varparser);
  if (args.size() != 2) return Undefined();
  return Integer(NHelper::GetRandomVar(AsInt(*args[0]), AsInt(*args[1])));
}

TokenPtr process_qoTimeNow(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !Is(args[0], TokenType::STRING)) return InvalidInput(varparser);
  return Text(NHelper::getTime(TextOf(*args[0])));
}

}  // namespace

void CVarParserMgr::RegisterFuncs_Math() {
  const std::pair<const wchar_t*, BuiltinFunction> functions[] = {
      {L"qoTimeNow", process_qoTimeNow},
      {L"qoRandom", process_qoRandom},
      {L"qoMin", process_qoMin},
      {L"qoMax", process_qoMax},
      {L"qoRoundToInteger", process_qoRoundToInteger},
      {L"qoFloor", process_qoFloor},
  };
  for (const auto& [name, function] : functions) _functions.emplace(name, function);

  const std::pair<const wchar_t*, BuiltinFunction> math_functions[] = {
      {L"pi", process_qoMath_pi},       {L"deg", FloatOfOne<Deg>},     {L"rad", FloatOfOne<Rad>},
      {L"r_to_z", FloatOfOne<RToZ>},    {L"z_to_r", FloatOfOne<ZToR>}, {L"abs", process_qoMath_abs},
      {L"sin", FloatOfOne<Sin>},        {L"cos", FloatOfOne<Cos>},     {L"tan", FloatOfOne<Tan>},
      {L"asin", FloatOfOne<Asin>},      {L"acos", FloatOfOne<Acos>},   {L"atan", FloatOfOne<Atan>},
      {L"atan2", process_qoMath_atan2}, {L"sqrt", FloatOfOne<Sqrt>},
  };
  // The prefix is joined here, so the table holds short words: "pi" is registered as "qoMath::pi".
  for (const auto& [word, function] : math_functions) _functions.emplace(tstring(L"qoMath") + L"::" + word, function);
}

}  // namespace qor
