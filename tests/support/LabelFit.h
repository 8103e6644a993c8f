// The label-fit check of a page or dialog, of this process or of another
// program: every visible label's, check box's, radio button's, push
// button's, owner-drawn button's and group box's text, and the text a combo
// box shows, fits the control in the control's own font (a box's text
// beside its box, a caption clear of the button's edges), and no two visible
// controls overlap. Another program's controls are measured inside it by
// the hook module zephlabelfit.dll, which must sit beside the test program
// (it is built there).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "LabelFitMeasure.h"

namespace zephtest {

// A control whose text the layout it must keep cannot hold: left out of the
// fit check (not of the overlap check), with the reason.
struct FitException {
  int id;
  const char* why;
};

// Owner-drawn buttons draw their caption as text, on one line in the font
// they answer WM_GETFONT with, in their whole client; the ones named here
// keep side px clear of each end and top px below the top edge.
struct DrawnText {
  std::vector<int> ids;
  int side = 0;
  int top = 0;
};

struct FitOptions {
  bool overlap = true;
  std::vector<FitException> except;
  // Also every visible descendant that has children of its own (a page in
  // a frame, a panel in a page), each over its own children.
  bool nested = false;
  // The owner-drawn buttons with margins of their own.
  DrawnText drawn;
};

// The window's visible children as measured by their owner; false, with
// the reason, when they could not be.
bool MeasureControls(HWND window, std::vector<FitRecord>& out, std::string& error);

// What does not fit or overlaps: the control's id (the first one's of two
// that overlap) and a message.
struct FitProblem {
  int id;
  std::string message;
};
std::vector<FitProblem> FitProblems(const std::vector<FitRecord>& controls, const FitOptions& options = {});

// Adds a GoogleTest failure for each control that does not fit or overlaps
// another; what names the window in the messages.
void CheckLabelFit(HWND window, const std::string& what, const FitOptions& options = {});

}  // namespace zephtest
