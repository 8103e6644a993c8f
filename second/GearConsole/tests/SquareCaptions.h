// The square buttons' captions for the label-fit check: one line in the
// button's own font (its WM_GETFONT answer), centred between the two 6 px
// ends with the 6 px of air each side that the button keeps when it sizes
// itself to its caption, drawn from 5 px below the top.
#pragma once

#include <utility>
#include <vector>

#include "LabelFit.h"

inline zephtest::DrawnText SquareCaptions(std::vector<int> ids) { return {std::move(ids), 12, 5}; }
