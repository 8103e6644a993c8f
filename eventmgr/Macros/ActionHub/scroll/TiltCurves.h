// The tilt transform: an analog tilt amount (-127 to 127) turned into a
// scroll strength through one of the response curves "ie" (web documents),
// "thumb" (thumb moves) and "rough" (timed steps). It is the optional
// "Pelorin.dll"'s "Transform" when that library is there, else the
// library's own table look-up, whose tables "tiltwheelcurves.xml" in the
// program's folder may replace. Bound once, on the event manager's thread.
#pragma once

#include <windows.h>

namespace orn {

using TiltTransformFn = short (*)(short amount, const wchar_t* kind);

constexpr int kTiltCurveLength = 127;

// Binds the transform once per process; later calls do nothing.
void BindTiltTransform();
// The bound transform, null before BindTiltTransform.
TiltTransformFn TiltTransform();
// Reads the curve file: each accepted list replaces the table it names.
void LoadTiltCurves();
// The table a curve text gives: a null text, or one that does not hold
// exactly 127 values, gives the current table. A new table is the
// caller's, made with new[].
const short* ParseTiltCurve(const short* current, const wchar_t* text);
short TiltCurveLookup(short amount, const wchar_t* kind);
// The tables read from the file are freed; the defaults are in force again.
void ResetTiltCurves();

}  // namespace orn
