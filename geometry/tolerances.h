#pragma once

// The fixed tolerances behind every geometric decision of the kernel.
// Comparisons against them are strict unless a caller documents otherwise.
inline constexpr double EPS = 0.001;         // coordinates, point on plane, perpendicularity
inline constexpr double EPS2 = 1e-6;         // squared distances, near-zero lengths
inline constexpr double EPS_DET = 1e-10;     // singular matrices
inline constexpr double HUGE_COORD = 1e30;   // bounds of an empty bounding box

// |a - b| < EPS, the kernel's "within EPS".
inline bool NearEps(double a, double b) { return a - b < EPS && b - a < EPS; }
